#include "start_lock.h"

#include "text_utilities.h"

#include <algorithm>
#include <string>

namespace {

// Inherited by every program the installer starts.
const char kLevelVariable[] = "KESTREL_INST_LEVEL";

}  // namespace

TStartLock::TStartLock() {
    char value[8] = {};
    const DWORD length = GetEnvironmentVariableA(kLevelVariable, value, sizeof value);
    if (length == 1 && value[0] >= '1' && value[0] <= '9') level_ = std::min(value[0] - '0' + 1, MaxLevel);
}

TStartLock::~TStartLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
}

bool TStartLock::Acquire() {
    if (held_) return true;
    if (!mutex_) {
        const std::string name = "Global\\Kestrel_inst" + (level_ > 1 ? IntToStr(level_) : std::string());
        mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
        // Someone else's object of that name, not to be waited on: as busy.
        if (!mutex_) return false;
    }
    // Abandoned: its flow was killed; the folder is emptied anyway.
    const DWORD state = WaitForSingleObject(mutex_, 0);
    held_ = state == WAIT_OBJECT_0 || state == WAIT_ABANDONED;
    return held_;
}

void TStartLock::PassOn() const { SetEnvironmentVariableA(kLevelVariable, IntToStr(level_).c_str()); }
