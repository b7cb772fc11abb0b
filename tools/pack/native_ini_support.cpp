// The platform calls the INI document, the file stream and the directory
// placeholders make while the script checker reads a script natively: case-insensitive comparison by the
// code page 1252 table (what the user locale does for these names), file
// dates and the file calls.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "file_stream.h"
#include "file_utilities.h"
#include "program_paths.h"
#include "registry_notation.h"
#include "text_utilities.h"

int CompareString(LCID, DWORD flags, const char* a, int aLength, const char* b, int bLength) {
    const int n = aLength < 0 ? lstrlen(a) : aLength;
    const int m = bLength < 0 ? lstrlen(b) : bLength;
    for (int i = 0; i < n && i < m; ++i) {
        char x = a[i], y = b[i];
        if (flags & NORM_IGNORECASE) {
            x = UpCaseAnsi(x);
            y = UpCaseAnsi(y);
        }
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? 1 : 3;
    }
    return n == m ? CSTR_EQUAL : (n < m ? 1 : 3);
}

int lstrlen(const char* text) {
    int n = 0;
    while (text && text[n]) ++n;
    return n;
}

int FileAgeOf(const TString&) { return -1; }

int NowAsFileDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ((local.tm_year - 80) << 25) | ((local.tm_mon + 1) << 21) | (local.tm_mday << 16) | (local.tm_hour << 11) |
           (local.tm_min << 5) | (local.tm_sec / 2);
}

// The file stream over POSIX files: a handle is the descriptor + 1, so
// that 0 stays free and -1 stays INVALID_HANDLE_VALUE.
namespace {
int Descriptor(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1; }
thread_local DWORD lastError = 0;
BOOL Done(bool ok) {
    if (!ok) lastError = static_cast<DWORD>(errno);
    return ok ? 1 : 0;
}
}  // namespace

HANDLE CreateFileA(const char* name, DWORD access, DWORD, void*, DWORD creation, DWORD, HANDLE) {
    const int flags =
        (access & GENERIC_WRITE) ? O_WRONLY | O_CREAT | (creation == CREATE_ALWAYS ? O_TRUNC : 0) : O_RDONLY;
    const int fd = open(name, flags, 0644);
    if (fd < 0) {
        lastError = static_cast<DWORD>(errno);
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* got, void*) {
    const ssize_t n = read(Descriptor(handle), buffer, size);
    if (got) *got = n < 0 ? 0 : static_cast<DWORD>(n);
    return Done(n >= 0);
}

BOOL WriteFile(HANDLE handle, const void* data, DWORD size, DWORD* written, void*) {
    const ssize_t n = write(Descriptor(handle), data, size);
    if (written) *written = n < 0 ? 0 : static_cast<DWORD>(n);
    return Done(n >= 0);
}

BOOL CloseHandle(HANDLE handle) { return Done(close(Descriptor(handle)) == 0); }

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* position, DWORD method) {
    const off_t at = lseek(Descriptor(handle), distance.QuadPart, method == FILE_CURRENT ? SEEK_CUR : SEEK_SET);
    if (position) position->QuadPart = at;
    return Done(at >= 0);
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
    struct stat status {};
    const bool ok = fstat(Descriptor(handle), &status) == 0;
    if (ok) size->QuadPart = status.st_size;
    return Done(ok);
}

DWORD GetLastError() { return lastError; }
UINT SetErrorMode(UINT) { return 0; }

// The folders behind the directory placeholders: the checker knows no user's
// machine, so every look-up gives the installer's fallback or a usual folder.
const TString& WinDir() {
    static const std::string folder = "C:\\Windows\\";
    return folder;
}

const TString& SysDir() {
    static const std::string folder = "C:\\Windows\\System32\\";
    return folder;
}

TString ReadRegString(const TString&, const TString&, const TString& defaultValue) { return defaultValue; }
