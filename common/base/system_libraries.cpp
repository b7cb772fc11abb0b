#include "system_libraries.h"

#include <windows.h>

#include <delayimp.h>

namespace {

FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary) return nullptr;
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    const size_t name = lstrlenA(info->szDll);
    if (length == 0 || length + 1 + name >= MAX_PATH) return nullptr;
    path[length] = '\\';
    lstrcpyA(path + length + 1, info->szDll);
    // The delay-load helper would search the program's folder when this gave
    // nothing; a library the system folder lacks is better missed.
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 0, nullptr);
    return reinterpret_cast<FARPROC>(module);
}

}  // namespace

void UseSystemLibrariesOnly() {
    __pfnDliNotifyHook2 = LoadFromSystemFolder;
    // Libraries that system code loads later (and their dependencies) are
    // then searched in the system folder only, where the system has the call.
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    const auto restrict = reinterpret_cast<TSetDefaultDllDirectories>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (restrict) restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
