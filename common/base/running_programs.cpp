#include "running_programs.h"

#include "scoped_resources.h"

#include <string>
#include <type_traits>

namespace {

// PROCESS_QUERY_LIMITED_INFORMATION, which older headers lack.
constexpr DWORD kQueryLimitedInformation = 0x1000;

#ifdef UNICODE
#define KESTREL_TEXT_SUFFIX "W"
#else
#define KESTREL_TEXT_SUFFIX "A"
#endif

// The process-status functions, bound at run time: the kernel has them from
// Windows 7 on (K32...), older systems in the library psapi.dll of the system
// folder. A program that imported them would not start on Vista.
struct TProcessStatus {
    using TEnumProcesses = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
    using TEnumProcessModules = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, DWORD*);
    using TGetModuleFileNameEx = DWORD(WINAPI*)(HANDLE, HMODULE, LPTSTR, DWORD);
    using TQueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPTSTR, PDWORD);

    TEnumProcesses EnumProcesses = nullptr;
    TEnumProcessModules EnumProcessModules = nullptr;
    TGetModuleFileNameEx GetModuleFileNameEx = nullptr;
    // The image name can be asked for from Vista on; a 32-bit program reads the
    // module list of 64-bit processes in vain.
    TQueryImageName QueryImageName = nullptr;

    bool Bind(HMODULE library, const char* prefix) {
        auto bind = [&](auto& function, const char* name) {
            const std::string full = std::string(prefix) + name;
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void*>(GetProcAddress(library, full.c_str())));
            return function != nullptr;
        };
        return library && bind(EnumProcesses, "EnumProcesses") && bind(EnumProcessModules, "EnumProcessModules") &&
               bind(GetModuleFileNameEx, "GetModuleFileNameEx" KESTREL_TEXT_SUFFIX);
    }

    TProcessStatus() {
        const HMODULE kernel = GetModuleHandleA("kernel32.dll");
        QueryImageName = reinterpret_cast<TQueryImageName>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "QueryFullProcessImageName" KESTREL_TEXT_SUFFIX)));
        if (Bind(kernel, "K32")) return;
        char path[MAX_PATH];
        const UINT length = GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length + sizeof "\\psapi.dll" > MAX_PATH) return;
        lstrcpyA(path + length, "\\psapi.dll");
        if (!Bind(LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), "")) EnumProcesses = nullptr;
    }
};

const TProcessStatus& ProcessStatus() {
    static const TProcessStatus functions;
    return functions;
}

}  // namespace

void ListRunningModules(std::vector<TString>& list) {
    const TProcessStatus& status = ProcessStatus();
    DWORD ids[1024];
    DWORD bytes = 0;
    // Without the process-status functions no program counts as running.
    if (!status.EnumProcesses || !status.EnumProcesses(ids, sizeof ids, &bytes)) return;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        TCHAR name[300] = {};
        if (status.QueryImageName) {
            if (const TKernelHandle process(OpenProcess(kQueryLimitedInformation, FALSE, ids[i])); process.Valid()) {
                DWORD length = 300;
                if (status.QueryImageName(process.Get(), 0, name, &length)) list.emplace_back(name, length);
            }
            continue;
        }
        const TKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]));
        if (!process.Valid()) continue;
        HMODULE module = nullptr;
        DWORD needed = 0;
        if (status.EnumProcessModules(process.Get(), &module, sizeof module, &needed) &&
            status.GetModuleFileNameEx(process.Get(), module, name, 300))
            list.emplace_back(name);
    }
}
