#pragma once
// The program files of the running processes, as the checks for programs
// that must not run during an installation or removal read them.
#include "tstring.h"

#include <vector>

// Adds the full file name (at most 300 characters) of the program of every
// process that can be opened (at most 1024 process ids); others are passed
// over. The image name is asked for where the system has the call, so that a
// 32-bit program sees 64-bit ones too; the first module's name otherwise.
void ListRunningModules(std::vector<TString>& list);
