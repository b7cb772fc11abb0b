#pragma once
// Libraries that Windows does not always take from the system folder
// (version, WinHTTP, ...) are delay-loaded, and the programs bind them only
// through this hook: the first call loads them by their full path in the
// system folder, so a library of that name planted beside a program in a
// downloads or temporary folder is never loaded. The process-status
// functions are bound at run time (running_programs.cpp).

// Installs the hook and restricts the search path of later loads to the
// system folder; every program calls it first thing at start.
void UseSystemLibrariesOnly();
