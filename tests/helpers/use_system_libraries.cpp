// Calls a function of each library the programs bind at run time, set up as
// the programs are. With "/plain" it loads WINHTTP.dll by its bare name
// instead, which shows whether a library planted beside it would be taken.
// Exit code 0 when every call worked.
#include <windows.h>
#include <winhttp.h>

#include <cstring>
#include <string>
#include <vector>

#include "running_programs.h"
#include "system_libraries.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (std::strstr(commandLine, "/plain")) return LoadLibraryA("WINHTTP.dll") ? 0 : 1;
    UseSystemLibrariesOnly();
    char kernel[MAX_PATH];
    GetSystemDirectoryA(kernel, MAX_PATH);
    lstrcatA(kernel, "\\kernel32.dll");
    DWORD handle = 0;
    if (GetFileVersionInfoSizeA(kernel, &handle) == 0) return 2;
    HINTERNET session = WinHttpOpen(L"Kestrel", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    if (!session) return 3;
    WinHttpCloseHandle(session);
    // The process-status functions, bound as the programs bind them.
    std::vector<std::string> programs;
    ListRunningModules(programs);
    if (programs.empty()) return 4;
    return 0;
}
