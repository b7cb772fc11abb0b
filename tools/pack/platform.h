#pragma once
// The few operating-system calls the packer needs, for Linux and Windows.
// Text crossing this layer is UTF-8; std::filesystem paths are built from it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// fopen that takes any path (the wide call on Windows); errno on failure.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);
// 64-bit seek; false on failure.
bool Seek(std::FILE* file, std::int64_t offset);

// Last-write time as a Windows FILETIME (UTC, 100 ns since 1601-01-01);
// false when it cannot be read. Times before 1601 come out negative; times
// beyond the 64-bit range stop at its end.
bool LastWriteFileTime(const std::filesystem::path& path, std::int64_t& fileTime);
// A Unix time (seconds and nanoseconds since 1970) in the same count, saturated.
std::int64_t FileTimeFromUnix(std::int64_t seconds, long nanoseconds);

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
