/*
 * Checks that a stop request stays set until Reset and that Poll runs the installed pump before
 * reading it. The pump takes no argument, so the test hands it the token, and gets back what it
 * saw, through two globals.
 */
#include "stop_token.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TStopToken* pumpedToken = nullptr;
std::vector<bool> seenByPump;

// Stands in for the message pump: a Cancel press among the pending messages.
void PumpPressingCancel() {
    seenByPump.push_back(pumpedToken->Requested());
    pumpedToken->Request();
}

}  // namespace

TEST(StopTokenTest, RequestStaysUntilReset) {
    TStopToken token;
    EXPECT_FALSE(token.Requested());
    token.Request();
    token.Request();
    EXPECT_TRUE(token.Requested());
    token.Reset();
    EXPECT_FALSE(token.Requested());
}

TEST(StopTokenTest, PollRunsThePumpBeforeItReads) {
    TStopToken token;
    // No pump: Poll only reads.
    EXPECT_FALSE(token.Poll());
    token.Request();
    EXPECT_TRUE(token.Poll());
    token.Reset();

    pumpedToken = &token;
    seenByPump.clear();
    const TStopPump previous = SetStopPump(PumpPressingCancel);
    EXPECT_EQ(previous, nullptr);
    const bool polled = token.Poll();
    SetStopPump(previous);
    pumpedToken = nullptr;
    EXPECT_TRUE(polled);
    // A single false: the pump ran once, before the request that Poll then returned.
    EXPECT_EQ(seenByPump, std::vector<bool>{false});
}
