#pragma once
// Names that come from an archive, a download list or a script and are joined
// to a folder the program owns.
#include <string>

// A relative name that stays inside the folder it is joined to: no drive, no
// leading backslash or slash, no level made only of dots, no colon.
bool StaysInsideFolder(const std::string& name);
