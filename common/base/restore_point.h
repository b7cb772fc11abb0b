#pragma once
// System restore points around an installation, over SRSetRestorePointW of
// the system restore library, loaded at run time. Without that library both
// calls succeed without effect.
#include "tstring.h"

#include <cstdint>

#pragma pack(push, 1)
// RESTOREPOINTINFOW as the library expects it, without gaps.
struct TRestorePointRequest {
    DWORD EventType;
    DWORD RestorePointType;
    std::int64_t SequenceNumber;
    WCHAR Description[256];
};
// STATEMGRSTATUS.
struct TRestorePointStatus {
    DWORD Status;
    std::int64_t SequenceNumber;
};
#pragma pack(pop)

constexpr DWORD kBeginSystemChange = 100;
constexpr DWORD kEndSystemChange = 101;
constexpr DWORD kApplicationInstall = 0;

// The begin request: at most 255 characters of the description, in UTF-16
// (an 8-bit text is taken in the Windows ANSI code page).
TRestorePointRequest BeginRestorePointRequest(const TString& description);

// 0 on success, else the status record's error code; sequence gets the
// restore point's number either way.
DWORD BeginRestorePoint(const TString& description, std::int64_t& sequence);
DWORD EndRestorePoint(std::int64_t sequence);
