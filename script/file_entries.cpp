/*
 * Takes the marks off a File entry, so "|sub\*.txt /s" gives the pattern "sub\*.txt" with both
 * flags set.
 */
#include "file_entries.h"

#include <utility>

TFileEntryPattern SplitFileEntry(TScriptString value) {
    TFileEntryPattern result;
    if (!value.empty() && value[0] == SCRIPT_TEXT('|')) {
        result.Optional = true;
        value.erase(0, 1);
    }
    if (value.ends_with(SCRIPT_TEXT(" /s"))) {
        result.Subfolders = true;
        value.resize(value.size() - 3);
    }
    result.Pattern = std::move(value);
    return result;
}
