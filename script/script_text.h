#pragma once
// The text type of the script vocabulary, without Windows: 8-bit (code page
// 1252) for Setup, the packer and the host tests, UTF-16 for Erasor (compiled
// with UNICODE). It is the programs' TString in either build.
#include <string>

#ifdef UNICODE
using TScriptChar = wchar_t;
#define SCRIPT_TEXT(text) L##text
#else
using TScriptChar = char;
#define SCRIPT_TEXT(text) text
#endif

using TScriptString = std::basic_string<TScriptChar>;
