#pragma once
// How a command line that the installer registers or runs names its program.
// Windows reads an unquoted "C:\Program Files\App\app.exe" as the program
// "C:\Program.exe" with arguments, so a program path with blanks must be in
// double quotes. Pure text work: the packer's script checker judges scripts
// with the same rule.
#include "tstring.h"

// Length of the program path at the start of an unquoted command line: up to
// the first blank (or the end) that follows a program extension (.exe, .com,
// .bat, .cmd), letters without case. In the icon form ("path" or
// "path,index") the program is the path. 0 when the line begins with a double
// quote or no such end is found.
size_t UnquotedProgramLength(const TString& command, bool iconForm = false);

// The command with its program path in double quotes when that path holds a
// blank and is not quoted yet; otherwise the command unchanged.
TString QuotedProgram(const TString& command, bool iconForm = false);

// A command line whose program lies in folder (a relative program, quoted or
// not): folder put in front of the program, which is then quoted as above.
TString CommandInFolder(const TString& folder, const TString& command);
