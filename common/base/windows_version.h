#pragma once
// Recognition of the Windows version by code (1 to 17) and short name.
#include "tstring.h"

// What the classification of the Windows version looks at.
struct TWindowsFacts {
    bool VersionKnown = false;  // the version query succeeded
    DWORD PlatformId = 0;       // 1 Windows family, 2 NT family
    DWORD Major = 0;
    DWORD Minor = 0;
    TString ProductName;       // "ProductName" of the family's CurrentVersion key
    bool NtKeyOpened = false;  // HKLM\Software\Microsoft\Windows NT\CurrentVersion could be opened
    bool Is64Bit = false;      // IsWow64
};

// The version code for the facts: 3 95, 4 98, 6 ME, 7 NT, 8 2000, 9 XP, 10 2003,
// 11 Vista, 12 2008, 13 7 (14 to 17: XP, Vista, 2008 and 7 on 64-bit Windows),
// 1 for a failed query or an unknown NT system.
int ClassifyWindows(const TWindowsFacts& facts);
// The facts of the running system, read anew.
TWindowsFacts ReadWindowsFacts();
// ClassifyWindows of the running system.
int WindowsVersion();
// Short names indexed by the version code.
extern const TCHAR* const WindowsNames[18];
// The service-pack text of an NT-family system (at most 128 characters), read once.
const TString& CSDVersion();
// True when the current process is a 32-bit process on 64-bit Windows.
bool IsWow64();
