#pragma once
// The program's command line, split the way every program of the suite reads it.
#include "tstring.h"

// n = 0: the program's full path. Otherwise the n-th argument: arguments are
// separated by characters 1 to 32; a double quote starts and ends quoting, and
// two double quotes inside quotes give one; leading empty quote pairs are
// skipped; an argument holds at most 4,096 characters. Empty when missing.
TString ParamStrOf(int n);
// The same rules on a given command line (argument 0 is its first token).
TString ParamStrOf(const TCHAR* commandLine, int n);

struct TCommandParts {
    TString Program;
    TString Parameters;
};
// A quoted program (two double quotes inside give one) loses its quotes and the
// parameters begin after the closing quote and one blank; otherwise the program
// is the text before the first blank and the parameters the text after it.
TCommandParts SplitCommand(const TString& commandLine);
