#pragma once
// Paths of the running program and of Windows, computed once.
#include "tstring.h"

// Full path of the running program file (at most 260 characters).
const TString& ExePath();
// Folder of ExePath with a trailing backslash.
const TString& ExeDir();
// Windows folder with a trailing backslash (at most 145 characters). Warns
// "Windows-Pfad fehlerhaft oder unvollständig" once when it is malformed.
const TString& WinDir();
// System folder with a trailing backslash (at most 250 characters).
const TString& SysDir();
// Whether a Windows folder has the form drive letter, ":", "\" and more
// (at least 4 characters without a trailing backslash).
bool IsCompleteWindowsPath(const TString& folder);
