#pragma once
// Paths of the running program, computed once at start.
#include "tstring.h"

// Full path of the running program file (at most 260 characters).
const TString& ExePath();
// Folder of ExePath with a trailing backslash.
const TString& ExeDir();
