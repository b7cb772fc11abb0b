#pragma once
// At most one update of a progress display per interval. Under Wine every
// repaint and every look at the message queue is a round trip to the window
// system; thousands of small files would spend more time there than on their
// bytes. An update passed over stays pending, so that its owner can show the
// last state once the work ends or before a question.
#include <windows.h>

// Milliseconds between two updates of a progress display: smooth to the eye.
constexpr DWORD kProgressInterval = 40;

class TProgressThrottle {
public:
    explicit TProgressThrottle(DWORD interval = kProgressInterval) : Interval(interval) {}

    // 0 shows every update.
    DWORD Interval;

    // True when an update is to be shown now: a final one, the first one, or
    // one an interval after the last shown. Otherwise the update is pending.
    bool Due(bool final = false);
    // True, once, when an update was passed over since the last one shown;
    // its owner shows the present state then.
    bool TakePending();
    // The next update is shown as a first one; nothing is pending.
    void Restart();

private:
    bool started_ = false;
    bool pending_ = false;
    DWORD shownAt_ = 0;  // tick count of the last update shown
};
