#include "windows_version.h"

#include "registry_notation.h"
#include "scoped_resources.h"
#include "text_utilities.h"

namespace {

constexpr const TCHAR* kNtKey = TEXT("Software\\Microsoft\\Windows NT\\CurrentVersion");
constexpr const TCHAR* kWindowsKey = TEXT("Software\\Microsoft\\Windows\\CurrentVersion");

bool Contains(const TString& text, const TCHAR* part) { return text.find(part) != TString::npos; }

bool ReadVersion(OSVERSIONINFO& info) {
    info = OSVERSIONINFO{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionEx(&info);
}

}  // namespace

const TCHAR* const WindowsNames[18] = {
    TEXT(""),
    TEXT("?"),
    TEXT("3"),
    TEXT("95"),
    TEXT("98"),
    TEXT("98SE"),  // 0-5
    TEXT("ME"),
    TEXT("NT"),
    TEXT("2000"),
    TEXT("XP"),
    TEXT("2003"),  // 6-10
    TEXT("Vista (32-Bit)"),
    TEXT("2008 (32 Bit)"),
    TEXT("7 (32-Bit)"),  // 11-13
    TEXT("XP (64 Bit)"),
    TEXT("Vista (64-Bit)"),
    TEXT("2008 (64-Bit)"),
    TEXT("7 (64 Bit)"),  // 14-17
};

int ClassifyWindows(const TWindowsFacts& facts) {
    if (!facts.VersionKnown) return 1;
    TString product = facts.ProductName.substr(0, 79);
    UpperAnsi(product);
    if (facts.PlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (Contains(product, TEXT("WINDOWS ME"))) return 6;
        return facts.Minor < 10 ? 3 : 4;
    }
    if (facts.PlatformId != VER_PLATFORM_WIN32_NT) return 1;
    if (!facts.NtKeyOpened) return 7;
    if (Contains(product, TEXT("WINDOWS 2000"))) return 8;
    const bool on64 = facts.Is64Bit;
    if (Contains(product, TEXT("WINDOWS XP"))) return on64 ? 14 : 9;
    if (facts.Major == 5) return 10;
    if (facts.Major == 6 && facts.Minor == 0) {
        if (Contains(product, TEXT("2008"))) return on64 ? 16 : 12;
        return on64 ? 15 : 11;
    }
    if (facts.Major == 6) return on64 ? 17 : 13;
    return 1;
}

TWindowsFacts ReadWindowsFacts() {
    TWindowsFacts facts;
    OSVERSIONINFO info;
    if (!ReadVersion(info)) return facts;
    facts.VersionKnown = true;
    facts.PlatformId = info.dwPlatformId;
    facts.Major = info.dwMajorVersion;
    facts.Minor = info.dwMinorVersion;
    facts.Is64Bit = IsWow64();
    HKEY opened = nullptr;
    const bool nt = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    if (OpenRegistryKey(HKEY_LOCAL_MACHINE, nt ? kNtKey : kWindowsKey, KEY_READ, &opened) != ERROR_SUCCESS)
        return facts;
    const TRegistryKey key(opened);
    facts.NtKeyOpened = nt;
    TCHAR product[512] = {};                      // ClassifyWindows looks at the first 79 characters
    DWORD size = sizeof product - sizeof(TCHAR);  // keeps a terminating NUL
    DWORD type = 0;
    if (RegQueryValueEx(key.Get(), TEXT("ProductName"), nullptr, &type, reinterpret_cast<BYTE*>(product), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        facts.ProductName = product;
    return facts;
}

int WindowsVersion() { return ClassifyWindows(ReadWindowsFacts()); }

const TString& CSDVersion() {
    static const TString text = [] {
        OSVERSIONINFO info;
        if (!ReadVersion(info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return TString();
        return TString(info.szCSDVersion);
    }();
    return text;
}

bool IsWow64() {
    using IsWow64Function = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64Process = reinterpret_cast<IsWow64Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandle(TEXT("kernel32")), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
