#pragma once
// Text, path and system utilities shared by the programs.
#include <string>

// Last-write time of path in the packed DOS date-time form (high word date,
// low word time with seconds in units of two, local time), as the directory
// search reports it; -1 when the path does not exist.
int FileAgeOf(const std::string& path);

// The current local time in the packed DOS date-time form.
int NowAsFileDate();
