#include "progress_throttle.h"

bool TProgressThrottle::Due(bool final) {
    const DWORD now = GetTickCount();
    if (!final && started_ && now - shownAt_ < Interval) {
        pending_ = true;
        return false;
    }
    started_ = true;
    pending_ = false;
    shownAt_ = now;
    return true;
}

bool TProgressThrottle::TakePending() {
    if (!pending_) return false;
    pending_ = false;
    shownAt_ = GetTickCount();
    return true;
}

void TProgressThrottle::Restart() {
    started_ = false;
    pending_ = false;
}
