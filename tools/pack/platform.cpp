/*
 * Gives the packer one set of file calls over two systems: the helpers at the top are shared, and
 * the rest exists twice, once on the Windows API and once on POSIX, with the same results for the
 * caller. Times from both sides are FILETIME ticks of 100 nanoseconds. Opening, seeking and moving
 * leave the reason for a failure in errno, which ErrorText turns into words, while QueryFile
 * returns it as an error_code. QueryFile's facts are also what SameFile takes to compare two
 * files.
 */
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    // The char8_t string tells path that the text is UTF-8; a plain std::string would be read in
    // the ANSI code page on Windows.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ErrorText(int error) { return std::strerror(error); }

// One second is 10,000,000 ticks, so second 0 with 100 nanoseconds becomes 116444736000000001.
// Less than 100 nanoseconds is dropped. Times that do not fit give an end of the 64-bit range,
// which EntryFileTime recognises as out of bounds.
std::int64_t FileTimeFromUnix(std::int64_t seconds, long nanoseconds) {
    constexpr std::int64_t TicksPerSecond = 10'000'000;
    constexpr std::int64_t UnixEpoch = 116'444'736'000'000'000;  // 1970-01-01 as a FILETIME
    constexpr std::int64_t Largest = (std::numeric_limits<std::int64_t>::max)();
    constexpr std::int64_t Smallest = (std::numeric_limits<std::int64_t>::min)();
    // Whole seconds that keep the sum inside 64 bits, with room for the fraction.
    if (seconds > (Largest - UnixEpoch) / TicksPerSecond - 1) return Largest;
    // Here only the product can leave the range, since the epoch and the fraction added to it move
    // the sum upwards.
    if (seconds < Smallest / TicksPerSecond + 1) return Smallest;
    return seconds * TicksPerSecond + nanoseconds / 100 + UnixEpoch;
}

#ifdef _WIN32

// Mode strings are plain ASCII, so widening them character by character is enough.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
}

// long has 32 bits on Windows, so plain fseek could not reach past 2 GiB.
bool Seek(std::FILE* file, std::int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }

bool LastWriteFileTime(const std::filesystem::path& path, std::int64_t& fileTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    // The time comes as two 32-bit halves. Joined they are unsigned, so a value beyond the signed
    // range is held at its maximum instead of turning negative.
    const std::uint64_t ticks =
        std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    fileTime = std::int64_t((std::min)(ticks, std::uint64_t((std::numeric_limits<std::int64_t>::max)())));
    return true;
}

std::error_code QueryFile(const std::filesystem::path& path, FileFacts& facts) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A missing file becomes this one code, which ScanSource looks for to report a broken link.
    if (!error && !std::filesystem::exists(status)) error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error) return error;
    facts = FileFacts{};
    if (std::filesystem::is_directory(status)) {
        facts.Type = FileFacts::Directory;
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) return {};
    facts.Type = FileFacts::Regular;
    facts.Size = std::filesystem::file_size(path, error);
    if (!error && !LastWriteFileTime(path, facts.FileTime))
        error = std::error_code(int(GetLastError()), std::system_category());
    return error;
}

// The facts are not used on Windows; the files are compared through their paths, and a failed
// comparison counts as different.
bool SameFile(const std::filesystem::path& a, const FileFacts&, const std::filesystem::path& b, const FileFacts&) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : file_(OpenFile(path, "rb")) {}
ReadOnlyFile::~ReadOnlyFile() {
    if (file_) std::fclose(file_);
}
bool ReadOnlyFile::IsOpen() const { return file_ != nullptr; }
// Returns the bytes read, 0 at the end and -1 on an error, as the POSIX version does. Bytes that
// arrived before an error are given up.
std::ptrdiff_t ReadOnlyFile::ReadSome(void* data, std::size_t size) {
    const std::size_t got = std::fread(data, 1, size, file_);
    if (got < size && std::ferror(file_)) return -1;
    return std::ptrdiff_t(got);
}

// Without flags the move fails when the target exists. The Windows error is translated to errno so
// that a caller can tell EEXIST from other failures on both systems.
bool PlaceNew(const std::filesystem::path& from, const std::filesystem::path& target) {
    if (MoveFileExW(from.c_str(), target.c_str(), 0)) return true;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : error == ERROR_ACCESS_DENIED                            ? EACCES
                                                                      : EIO;
    return false;
}

// Replaces an existing target. Copying between volumes is not asked for, so both names have to be
// on the same one.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target) {
    if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)); }

std::filesystem::path ProgramPath() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    // A name that does not fit is cut and its length reported as the full buffer size, so that
    // case gives an empty path, like a failure.
    if (length == 0 || length >= buffer.size()) return {};
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

std::vector<std::string> Arguments(int, char**) {
    // argv holds ANSI text; the wide command line keeps every character.
    int count = 0;
    // The list is a single block that LocalFree releases, strings included. If the call fails,
    // wide is null, the loop does not run and the result is empty. Index 0 is the program's name
    // and is left out.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; wide && i < count; ++i) result.push_back(PathToUtf8(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return result;
}

#else

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool Seek(std::FILE* file, std::int64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }

bool LastWriteFileTime(const std::filesystem::path& path, std::int64_t& fileTime) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    fileTime = FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    return true;
}

// One stat call supplies type, size, time and identity. It follows links, so a broken one gives
// ENOENT, which ScanSource recognises through the generic category.
std::error_code QueryFile(const std::filesystem::path& path, FileFacts& facts) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::error_code(errno, std::generic_category());
    facts = FileFacts{};
    facts.Type = S_ISREG(info.st_mode)   ? FileFacts::Regular
                 : S_ISDIR(info.st_mode) ? FileFacts::Directory
                                         : FileFacts::Other;
    facts.Size = std::uint64_t(info.st_size);
    facts.FileTime = FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    facts.Device = std::uint64_t(info.st_dev);
    facts.Inode = std::uint64_t(info.st_ino);
    return {};
}

// Device and inode together identify a file, so hard links and paths through links are recognised
// without another system call. Both facts must come from a successful QueryFile.
bool SameFile(const std::filesystem::path&, const FileFacts& aFacts, const std::filesystem::path&,
              const FileFacts& bFacts) {
    return aFacts.Device == bFacts.Device && aFacts.Inode == bFacts.Inode;
}

// Reads straight from the descriptor with no stdio buffer between, since SourceReader brings a
// buffer of the right size.
ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
}
bool ReadOnlyFile::IsOpen() const { return fd_ >= 0; }
std::ptrdiff_t ReadOnlyFile::ReadSome(void* data, std::size_t size) {
    for (;;) {
        const ssize_t got = read(fd_, data, size);
        // A read interrupted by a signal before any byte arrived is tried again. The result may be
        // smaller than asked before the end is reached; only 0 means the end.
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool PlaceNew(const std::filesystem::path& from, const std::filesystem::path& target) {
    // A hard link is made only where no name is: no window for a second writer.
    if (link(from.c_str(), target.c_str()) != 0) return false;
    // The file already has its new name, so a failure to remove the old one does not count as a
    // failure of the move.
    unlink(from.c_str());
    return true;
}

// rename replaces the target in one step, so a reader finds either the old file or the new one. It
// works only within one file system.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target) {
    return std::rename(from.c_str(), target.c_str()) == 0;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO); }

std::filesystem::path ProgramPath() {
    std::error_code error;
    // The link is provided by Linux; where it cannot be read the result is an empty path.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

#endif

}  // namespace platform
