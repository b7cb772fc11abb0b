#include "running_programs.h"

#include <psapi.h>

void ListRunningModules(std::vector<TString>& list) {
    DWORD ids[1024];
    DWORD bytes = 0;
    if (!EnumProcesses(ids, sizeof ids, &bytes)) return;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]);
        if (!process) continue;
        HMODULE module = nullptr;
        DWORD needed = 0;
        TCHAR name[300] = {};
        if (EnumProcessModules(process, &module, sizeof module, &needed) &&
            GetModuleFileNameEx(process, module, name, 300))
            list.emplace_back(name);
        CloseHandle(process);
    }
}
