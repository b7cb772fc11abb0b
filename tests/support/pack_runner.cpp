/*
 * Starts the packer as a child process whose standard output and error both go to a log file,
 * waits for it to end, then reads the log back. The caller gets the command line and the output as
 * one text, and the exit code as the result.
 */
#include "pack_runner.h"

#include "program_paths.h"

#include <windows.h>

// Reads in pieces of up to 64 KiB until a read fails or gives no bytes. An empty file gives an
// empty string, which stays apart from the "<missing>" of a file that cannot be opened.
std::string ReadWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content;
}

int RunPack(const std::string& arguments, const std::string& logPath, std::string& log) {
    // The TRUE makes the log handle inheritable; without it the child could not write to the
    // handle it is given.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + ExeDir() + "Pack.exe\" " + arguments;
    // Keeps this value when the process cannot be started, and reaches the caller as -1.
    DWORD exitCode = DWORD(-1);
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                       &startup, &process)) {
        WaitForSingleObject(process.hProcess, 120000);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // Must come before ReadWhole: that open shares reading only, so it fails while a handle for
    // writing is still open here.
    CloseHandle(output);
    log = commandLine + "\n" + ReadWhole(logPath);
    return int(exitCode);
}
