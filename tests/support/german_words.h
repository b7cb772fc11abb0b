#pragma once
// What an English walk through the windows must not meet: German letters and
// words the programs' German texts use.
#include <string>
#include <vector>

// The German letters and words found in the text (code page 1252), in the list's order.
std::vector<std::string> GermanWordsIn(const std::string& text);
