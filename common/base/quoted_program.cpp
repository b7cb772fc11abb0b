#include "quoted_program.h"

namespace {

TCHAR LowerAscii(TCHAR c) { return c >= TEXT('A') && c <= TEXT('Z') ? TCHAR(c - TEXT('A') + TEXT('a')) : c; }

bool EndsWithProgramExtension(const TString& command, size_t end) {
    static const TCHAR* const kExtensions[] = {TEXT(".exe"), TEXT(".com"), TEXT(".bat"), TEXT(".cmd")};
    if (end < 5) return false;
    for (const TCHAR* extension : kExtensions) {
        bool same = true;
        for (size_t i = 0; i < 4 && same; ++i) same = LowerAscii(command[end - 4 + i]) == extension[i];
        if (same) return true;
    }
    return false;
}

}  // namespace

size_t UnquotedProgramLength(const TString& command, bool iconForm) {
    if (command.empty() || command[0] == TEXT('"')) return 0;
    if (iconForm) {
        // The index is the number after the last comma.
        const size_t comma = command.rfind(TEXT(','));
        if (comma == TString::npos) return command.size();
        size_t digit = comma + 1;
        if (digit < command.size() && command[digit] == TEXT('-')) ++digit;
        const bool index =
            digit < command.size() && command.find_first_not_of(TEXT("0123456789"), digit) == TString::npos;
        return index ? comma : command.size();
    }
    for (size_t end = 1; end <= command.size(); ++end)
        if ((end == command.size() || command[end] == TEXT(' ')) && EndsWithProgramExtension(command, end)) return end;
    return 0;
}

TString QuotedProgram(const TString& command, bool iconForm) {
    const size_t length = UnquotedProgramLength(command, iconForm);
    if (length == 0 || command.find(TEXT(' ')) >= length) return command;
    return TEXT("\"") + command.substr(0, length) + TEXT("\"") + command.substr(length);
}

TString CommandInFolder(const TString& folder, const TString& command) {
    if (!command.empty() && command[0] == TEXT('"')) return TEXT("\"") + folder + command.substr(1);
    return QuotedProgram(folder + command);
}
