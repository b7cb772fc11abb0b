#pragma once
// A request to stop, set by a Cancel button or answer and polled by the loops
// that copy, unpack, download or delete. Safe to poll from job threads.
#include <atomic>

class TStopToken {
public:
    void Request() { requested_.store(true); }
    bool Requested() const { return requested_.load(); }
    void Reset() { requested_.store(false); }
    // Lets pending window messages be processed first (a Cancel press among
    // them sets the token), then gives Requested().
    bool Poll() const;

private:
    std::atomic<bool> requested_{false};
};

// What Poll runs first; the window layer registers its message pump at start.
// Without it Poll only reads the token. Gives the pump set before.
using TStopPump = void (*)();
TStopPump SetStopPump(TStopPump pump);

// The stop of the copy, download and delete steps of Setup and the common
// units: their cancel buttons and Cancel answers set it.
extern TStopToken UserStop;
