#pragma once
// The program files of the running processes, as the checks for programs
// that must not run during an installation or removal read them.
#include "tstring.h"

#include <vector>

// Adds the full file name (at most 300 characters) of the first module of
// every process that can be opened for querying and reading (at most 1024
// process ids); others are passed over.
void ListRunningModules(std::vector<TString>& list);
