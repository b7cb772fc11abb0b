#pragma once
// The message seam for a fixture: every box the code under test would show is
// recorded, and the test scripts the answers. One header for the ANSI and the
// wide tests.
#include "message_boxes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class RecordedBoxes {
public:
    using Answer = std::function<int(const TMessageRequest&)>;

    // An answer for boxes the test does not expect: it fails the test and gives result.
    static Answer Unexpected(int result) {
        return [result](const TMessageRequest& request) {
            ADD_FAILURE() << "unexpected box: " << request.Text;
            return result;
        };
    }
    // The same result for every box.
    static Answer Always(int result) {
        return [result](const TMessageRequest&) { return result; };
    }
    // The results in the order given, then OK for every further box.
    static Answer InTurn(std::vector<int> results) {
        return [results = std::move(results), next = std::size_t(0)](const TMessageRequest&) mutable {
            return next < results.size() ? results[next++] : IDOK;
        };
    }

    explicit RecordedBoxes(Answer first) : answer(std::move(first)) {}

    std::vector<TString> Texts() const {
        std::vector<TString> texts;
        for (const TMessageRequest& request : asked) texts.push_back(request.Text);
        return texts;
    }
    // The texts of the boxes of one kind, in order.
    std::vector<TString> Texts(TMessageKind kind) const {
        std::vector<TString> texts;
        for (const TMessageRequest& request : asked)
            if (request.Kind == kind) texts.push_back(request.Text);
        return texts;
    }

    std::vector<TMessageRequest> asked;
    // Tests replace it to script what the user presses.
    Answer answer;

private:
    TScopedMessageResponder responder_{[this](const TMessageRequest& request) {
        asked.push_back(request);
        return answer(request);
    }};
};
