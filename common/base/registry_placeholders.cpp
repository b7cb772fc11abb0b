#include "registry_placeholders.h"

#include "registry_notation.h"

#include <algorithm>

namespace {

constexpr size_t kShortLimit = 255;
constexpr size_t kValueLimit = 255;
constexpr TCHAR kSection = TCHAR(0xA7);  // "§" in code page 1252 and in UTF-16

// What tells the dialects apart; the walk itself is shared.
struct TDialect {
    bool ParentSteps;          // "\.." after a placeholder goes up one folder of the value
    const TCHAR* FolderMarks;  // a name ending with one of these asks for the folder of the value
    bool PlainNames;           // plain names are looked up (otherwise they give empty text)
    bool ShortRootLetters;     // root-letter names read directly, keeping a trailing backslash
    bool ShortText;            // the text is limited to 255 characters
};

const TDialect kLong{true, TEXT(""), true, false, false};
const TDialect kShort{true, TEXT("\\"), false, true, true};
const TDialect kLauncher{false, TEXT("\\"), true, true, true};
const TDialect kUninstaller{false, TEXT("\\<"), true, false, false};

// The registry's answer to the walk.
TString RegistryValue(TRegistryLookup how, const TString& name, const TString& projectName, bool ask) {
    TString value;
    if (how == TRegistryLookup::Path)
        ReadRegistryPathValue(name, projectName, value, false);
    else if (how == TRegistryLookup::Name)
        LookupRegistryName(name, projectName, ask, value);
    return value;
}

TRegistryLookupFunction FromRegistry(const TString& projectName, bool ask) {
    return [&projectName, ask](TRegistryLookup how, const TString& name) {
        return RegistryValue(how, name, projectName, ask);
    };
}

TString Resolve(const TDialect& dialect, TString name, const TRegistryLookupFunction& lookup) {
    const bool folder = !name.empty() && TString(dialect.FolderMarks).find(name.back()) != TString::npos;
    if (folder) name.pop_back();
    const bool rootLetter = HasRootLetter(name);
    const TRegistryLookup how = rootLetter && dialect.ShortRootLetters ? TRegistryLookup::Path
                                : rootLetter || dialect.PlainNames     ? TRegistryLookup::Name
                                                                       : TRegistryLookup::Unresolved;
    TString value = lookup(how, name);
    if (folder) {
        const size_t last = value.rfind(TEXT('\\'));
        value.resize(last == TString::npos ? 0 : last);
    }
    return value;
}

void Expand(const TDialect& dialect, TString& text, const TRegistryLookupFunction& lookup) {
    if (dialect.ShortText && text.size() > kShortLimit) text.resize(kShortLimit);
    bool quoting = false;
    // What one placeholder of the original text became, with the placeholders
    // expanded inside it: like any value at most 255 characters, so that a
    // value naming itself comes to an end.
    size_t valueStart = 0, valueEnd = 0;
    const auto erase = [&](size_t at, size_t count) {
        if (at < valueEnd) valueEnd -= std::min(count, valueEnd - at);
        text.erase(at, count);
    };
    size_t p = 0;
    while (p + 1 < text.size()) {
        if (text[p] != TEXT('%')) {
            ++p;
            continue;
        }
        if (text[p + 1] == TEXT('%')) {
            erase(p, 1);
            ++p;
            continue;
        }
        if (text[p + 1] == TEXT('+')) {
            erase(p + 1, 1);
            quoting = true;
        }
        const size_t close = p + 1 < text.size() && text[p + 1] == kSection && text.size() >= p + 4
                                 ? text.find(TEXT('%'), p + 2)
                                 : TString::npos;
        if (close == TString::npos) {
            if (text[p + 1] == kSection) lookup(TRegistryLookup::Unclosed, text.substr(p));
            ++p;
            continue;
        }
        const bool nested = p >= valueStart && p < valueEnd;
        const TString name = text.substr(p + 2, close - p - 2);
        erase(p, close - p + 1);
        TString value = Resolve(dialect, name, lookup);
        while (dialect.ParentSteps && text.compare(p, 3, TEXT("\\..")) == 0) {
            erase(p, 3);
            if (!value.empty() && value.back() == TEXT('\\')) value.pop_back();
            value.resize(value.rfind(TEXT('\\')) + 1);  // npos + 1 == 0: no folder left
        }
        if (!value.empty() && value.back() == TEXT('\\') && p < text.size() && text[p] == TEXT('\\')) value.pop_back();
        if (quoting && (value.empty() || value[0] != TEXT('"'))) value = TEXT('"') + value + TEXT('"');
        if (value.size() > kValueLimit) value.resize(kValueLimit);
        text.insert(p, value);
        if (nested) {
            valueEnd = std::max(valueEnd, p) + value.size();
            if (valueEnd - valueStart > kValueLimit) {
                text.erase(valueStart + kValueLimit, valueEnd - valueStart - kValueLimit);
                valueEnd = valueStart + kValueLimit;
            }
        } else {
            valueStart = p;
            valueEnd = p + value.size();
        }
        if (dialect.ShortText && text.size() > kShortLimit) {
            text.resize(kShortLimit);
            // The cut may end inside the value: its bounds follow the text.
            valueEnd = std::min(valueEnd, text.size());
            valueStart = std::min(valueStart, valueEnd);
        }
        // An empty value leaves the next placeholder where this one began.
        if (!value.empty()) ++p;
    }
}

}  // namespace

void ExpandRegistryPlaceholders(TString& text, const TString& projectName, bool ask) {
    Expand(kLong, text, FromRegistry(projectName, ask));
}

void ExpandRegistryPlaceholdersShort(TString& text, const TString& projectName) {
    Expand(kShort, text, FromRegistry(projectName, false));
}

void ExpandRegistryPlaceholdersLauncher(TString& text) { Expand(kLauncher, text, FromRegistry(TString(), false)); }

void ExpandRegistryPlaceholdersUninstaller(TString& text, const TString& projectName, bool ask) {
    Expand(kUninstaller, text, FromRegistry(projectName, ask));
}

void ExpandRegistryPlaceholdersWith(TString& text, TRegistryDialect dialect, const TRegistryLookupFunction& lookup) {
    static const TDialect* const dialects[] = {&kLong, &kShort, &kLauncher, &kUninstaller};
    Expand(*dialects[static_cast<int>(dialect)], text, lookup);
}
