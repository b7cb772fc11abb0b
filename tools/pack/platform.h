#pragma once
// The few operating-system calls the packer needs, for Linux and Windows.
// Text crossing this layer is UTF-8; std::filesystem paths are built from it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// fopen that takes any path (the wide call on Windows); errno on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);
// 64-bit seek; false on failure.
bool Seek(std::FILE* file, std::int64_t offset);

// What the packer needs to know of a file, from one status query that follows
// links.
struct FileFacts {
    enum Kind { Regular, Directory, Other } Type = Other;
    std::uint64_t Size = 0;
    std::int64_t FileTime = 0;  // as LastWriteFileTime gives it
    std::uint64_t Device = 0;   // with Inode, the file's identity where the system has one
    std::uint64_t Inode = 0;
};
// Empty on success; no_such_file_or_directory for a broken link.
std::error_code QueryFile(const std::filesystem::path& path, FileFacts& facts);
// Whether two queried paths are one file (through a hard or symbolic link).
bool SameFile(const std::filesystem::path& a, const FileFacts& aFacts, const std::filesystem::path& b,
              const FileFacts& bFacts);

// A file opened for reading; errno tells why it is not open.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const;
    // One read of up to size bytes: fewer may come before the end of the
    // file, 0 only at its end; -1 with errno set on failure.
    std::ptrdiff_t ReadSome(void* data, std::size_t size);

private:
#ifdef _WIN32
    std::FILE* file_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Last-write time as a Windows FILETIME (UTC, 100 ns since 1601-01-01);
// false when it cannot be read. Times before 1601 come out negative; times
// beyond the 64-bit range stop at its end.
bool LastWriteFileTime(const std::filesystem::path& path, std::int64_t& fileTime);
// A Unix time (seconds and nanoseconds since 1970) in the same count, saturated.
std::int64_t FileTimeFromUnix(std::int64_t seconds, long nanoseconds);

// Puts a finished file at target only when no file is there; false with errno
// set on failure (EEXIST when one is).
bool PlaceNew(const std::filesystem::path& from, const std::filesystem::path& target);

// Puts a finished file in place of target, replacing it; false with errno set on failure.
bool MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& target);

bool StdoutIsTerminal();

// Path of the running program; empty when unknown.
std::filesystem::path ProgramPath();

// The command-line arguments after the program name, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

// Text of an errno value.
std::string ErrorText(int error);

}  // namespace platform
