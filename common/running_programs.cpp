#include "running_programs.h"

#include <psapi.h>

namespace {

// PROCESS_QUERY_LIMITED_INFORMATION, which older headers lack.
constexpr DWORD kQueryLimitedInformation = 0x1000;

#ifdef UNICODE
constexpr char kQueryImageName[] = "QueryFullProcessImageNameW";
#else
constexpr char kQueryImageName[] = "QueryFullProcessImageNameA";
#endif

}  // namespace

void ListRunningModules(std::vector<TString>& list) {
    // A 32-bit program reads the module list of 64-bit processes in vain;
    // the image name can be asked for from Vista on.
    using TQueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPTSTR, PDWORD);
    const auto queryImageName = reinterpret_cast<TQueryImageName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), kQueryImageName)));
    DWORD ids[1024];
    DWORD bytes = 0;
    if (!EnumProcesses(ids, sizeof ids, &bytes)) return;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        TCHAR name[300] = {};
        if (queryImageName) {
            if (HANDLE process = OpenProcess(kQueryLimitedInformation, FALSE, ids[i])) {
                DWORD length = 300;
                if (queryImageName(process, 0, name, &length)) list.emplace_back(name, length);
                CloseHandle(process);
            }
            continue;
        }
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process) continue;
        HMODULE module = nullptr;
        DWORD needed = 0;
        if (EnumProcessModules(process, &module, sizeof module, &needed) &&
            GetModuleFileNameEx(process, module, name, 300))
            list.emplace_back(name);
        CloseHandle(process);
    }
}
