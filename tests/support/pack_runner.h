#pragma once
// Runs our packer (Pack.exe beside the test program) as the tests' archive writer.
#include <string>

// Exit code of Pack.exe with the arguments, -1 when it did not end within two
// minutes. log receives the command line and the packer's output (kept in logPath).
int RunPack(const std::string& arguments, const std::string& logPath, std::string& log);
// The whole file; "<missing>" when it cannot be opened.
std::string ReadWhole(const std::string& path);
