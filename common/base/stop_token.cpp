#include "stop_token.h"

namespace {

// A plain pointer: set before any constructor of the window layer may register.
void (*stopPump)() = nullptr;

}  // namespace

TStopToken UserStop;

void SetStopPump(void (*pump)()) { stopPump = pump; }

bool TStopToken::Poll() const {
    if (stopPump) stopPump();
    return Requested();
}
