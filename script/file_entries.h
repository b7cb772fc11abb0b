#pragma once
// A part's File entry without its marks: a leading "|" (no report when
// nothing matches), then " /s" at the very end (the subfolders too). Setup
// and the script checker split entries only here.
#include "script_text.h"

struct TFileEntryPattern {
    TScriptString Pattern;
    bool Optional = false;
    bool Subfolders = false;
};
TFileEntryPattern SplitFileEntry(TScriptString value);
