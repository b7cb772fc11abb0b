#pragma once
// One Start flow at a time on the machine: a second one would empty the
// extraction folder under the first one's running installer. An installer
// that a Start flow's installer runs (from Setup's run list) is one level
// deeper, with a lock and a folder of its own, so it never waits for the
// flow that waits for it.
#include <windows.h>

class TStartLock {
public:
    // The level below the Start flow that started this program, or 1.
    TStartLock();
    ~TStartLock();
    TStartLock(const TStartLock&) = delete;
    TStartLock& operator=(const TStartLock&) = delete;

    // Takes the lock of this level; false while another Start flow holds it.
    bool Acquire();
    bool Held() const { return held_; }
    int Level() const { return level_; }
    // Called before the installer starts: what it starts is one level deeper.
    void PassOn() const;

    // The highest level; an installer nested deeper waits like a second one.
    static constexpr int MaxLevel = 9;

private:
    int level_ = 1;
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
