#include "stop_token.h"

namespace {

// A plain pointer: set before any constructor of the window layer may register.
TStopPump stopPump = nullptr;

}  // namespace

TStopToken UserStop;

TStopPump SetStopPump(TStopPump pump) {
    const TStopPump previous = stopPump;
    stopPump = pump;
    return previous;
}

bool TStopToken::Poll() const {
    if (stopPump) stopPump();
    return Requested();
}
