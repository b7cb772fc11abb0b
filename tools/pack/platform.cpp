#include "platform.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ErrorText(int error) { return std::strerror(error); }

#ifdef _WIN32

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool Seek(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }

bool LastWriteFileTime(const std::filesystem::path& path, std::uint64_t& fileTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    fileTime = std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)); }

std::filesystem::path ProgramPath() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

std::vector<std::string> Arguments(int, char**) {
    // argv holds ANSI text; the wide command line keeps every character.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; wide && i < count; ++i)
        result.push_back(PathToUtf8(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return result;
}

#else

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool Seek(std::FILE* file, std::int64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }

constexpr std::int64_t FileTimeTicksPerSecond = 10'000'000;
constexpr std::int64_t FileTimeUnixEpoch = 116'444'736'000'000'000;  // 1970-01-01 as a FILETIME

bool LastWriteFileTime(const std::filesystem::path& path, std::uint64_t& fileTime) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    const std::int64_t ticks = std::int64_t(info.st_mtim.tv_sec) * FileTimeTicksPerSecond +
                               info.st_mtim.tv_nsec / 100 + FileTimeUnixEpoch;
    fileTime = ticks < 0 ? 0 : std::uint64_t(ticks);
    return true;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO); }

std::filesystem::path ProgramPath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

#endif

}  // namespace platform
