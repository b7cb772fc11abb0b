#include "command_line.h"

#include "program_paths.h"

namespace {

constexpr size_t kMaxArgument = 4096;

bool IsSeparator(TCHAR c) {
    using Unsigned = std::make_unsigned_t<TCHAR>;
    return c != 0 && static_cast<Unsigned>(c) <= TEXT(' ');
}

// Reads one argument starting at p; returns the position after it.
const TCHAR* NextArgument(const TCHAR* p, TString& argument) {
    for (;;) {
        while (IsSeparator(*p)) ++p;
        if (p[0] == TEXT('"') && p[1] == TEXT('"'))
            p += 2;
        else
            break;
    }
    argument.clear();
    auto append = [&](TCHAR c) {
        if (argument.size() < kMaxArgument) argument += c;
    };
    while (*p && !IsSeparator(*p)) {
        if (*p != TEXT('"')) {
            append(*p++);
            continue;
        }
        ++p;
        while (*p) {
            if (*p == TEXT('"')) {
                if (p[1] != TEXT('"')) break;
                ++p;
            }
            append(*p++);
        }
        if (*p) ++p;
    }
    return p;
}

}  // namespace

TString ParamStrOf(const TCHAR* commandLine, int n) {
    TString argument;
    const TCHAR* p = commandLine;
    for (int i = 0; i <= n; ++i) p = NextArgument(p, argument);
    return argument;
}

TString ParamStrOf(int n) {
    if (n == 0) return ExePath();
    return ParamStrOf(GetCommandLine(), n);
}

TCommandParts SplitCommand(const TString& commandLine) {
    TCommandParts parts;
    if (commandLine.empty() || commandLine[0] != TEXT('"')) {
        const size_t blank = commandLine.find(TEXT(' '));
        parts.Program = commandLine.substr(0, blank);
        if (blank != TString::npos) parts.Parameters = commandLine.substr(blank + 1);
        return parts;
    }
    size_t i = 1;
    for (; i < commandLine.size(); ++i) {
        if (commandLine[i] == TEXT('"')) {
            if (i + 1 >= commandLine.size() || commandLine[i + 1] != TEXT('"')) break;
            ++i;
        }
        parts.Program += commandLine[i];
    }
    ++i;  // the closing quote
    if (i < commandLine.size() && commandLine[i] == TEXT(' ')) ++i;
    if (i < commandLine.size()) parts.Parameters = commandLine.substr(i);
    return parts;
}
