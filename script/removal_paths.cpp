/*
 * Judges which folders a removal pattern may reach and splits such patterns into their parts.
 * RecursiveFolderOf classifies the pattern with FormOfPath, resolves its folder with
 * NormalizedFolder and then applies a limit: below the base, or two levels below the drive. An
 * empty string is the refusal throughout, so callers have to test for it. The work is on text
 * alone; the disk is not asked.
 */
#include "removal_paths.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool IsDriveLetter(TScriptChar c) {
    return (c >= SCRIPT_TEXT('A') && c <= SCRIPT_TEXT('Z')) || (c >= SCRIPT_TEXT('a') && c <= SCRIPT_TEXT('z'));
}

TScriptChar AsciiUpper(TScriptChar c) {
    return c >= SCRIPT_TEXT('a') && c <= SCRIPT_TEXT('z') ? TScriptChar(c - 32) : c;
}

}  // namespace

TPathForm FormOfPath(const TScriptString& path) {
    if (path.find(SCRIPT_TEXT('/')) != TScriptString::npos) return TPathForm::Unusable;
    const size_t colon = path.find(SCRIPT_TEXT(':'));
    if (colon == TScriptString::npos) return TPathForm::Relative;
    // A colon is accepted only as the second character after a letter, and only once.
    if (colon != 1 || !IsDriveLetter(path[0]) || path.find(SCRIPT_TEXT(':'), 2) != TScriptString::npos)
        return TPathForm::Unusable;
    // "C:\x" is absolute, while "C:x" and "C:" depend on the drive's current folder.
    return path.size() > 2 && path[2] == SCRIPT_TEXT('\\') ? TPathForm::Absolute : TPathForm::DriveRelative;
}

TScriptString RemovalFolderPart(const TScriptString& path) {
    return path.substr(0, path.find_last_of(SCRIPT_TEXT("\\:")) + 1);
}

TScriptString NormalizedFolder(const TScriptString& path) {
    if (FormOfPath(path) != TPathForm::Absolute) return TScriptString();
    std::vector<TScriptString> steps;
    size_t from = 3;
    while (from <= path.size()) {
        size_t end = path.find(SCRIPT_TEXT('\\'), from);
        if (end == TScriptString::npos) end = path.size();
        const TScriptString step = path.substr(from, end - from);
        if (step == SCRIPT_TEXT("..")) {
            // ".." at the drive root stays there: "C:\..\a" gives "C:\a".
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != SCRIPT_TEXT(".")) {
            steps.push_back(step);
        }
        from = end + 1;
    }
    TScriptString folder = path.substr(0, 3);
    for (size_t i = 0; i < steps.size(); ++i) folder += (i ? SCRIPT_TEXT("\\") : SCRIPT_TEXT("")) + steps[i];
    return folder;
}

int DepthBelowDrive(const TScriptString& normalized) {
    if (normalized.size() <= 3) return 0;
    int depth = 1;
    for (size_t i = 3; i < normalized.size(); ++i)
        if (normalized[i] == SCRIPT_TEXT('\\')) ++depth;
    return depth;
}

bool IsStrictlyBelow(const TScriptString& folder, const TScriptString& base) {
    // The closing backslash keeps "C:\Apple" from counting as below "C:\App"; a drive root already
    // has one.
    const TScriptString prefix = base.size() == 3 ? base : base + SCRIPT_TEXT("\\");
    return folder.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), folder.begin(),
                      [](TScriptChar a, TScriptChar b) { return AsciiUpper(a) == AsciiUpper(b); });
}

TScriptString RecursiveFolderOf(const TScriptString& pattern, const TScriptString& base) {
    const TScriptString folderPart = RemovalFolderPart(pattern);
    switch (FormOfPath(pattern)) {
    case TPathForm::Relative: {
        const TScriptString folder = NormalizedFolder(base + SCRIPT_TEXT("\\") + folderPart);
        // With base "C:\App", "..\x\*.*" resolves to "C:\x" and is refused, as is a plain "*.*",
        // which gives the base itself.
        return IsStrictlyBelow(folder, base) ? folder : TScriptString();
    }
    case TPathForm::Absolute: {
        const TScriptString folder = NormalizedFolder(folderPart);
        // "C:\Windows\*.*" has depth 1 and is refused; "C:\Data\App\*.*" has depth 2 and passes.
        return DepthBelowDrive(folder) >= 2 ? folder : TScriptString();
    }
    default: return TScriptString();
    }
}

TDelFilesPattern SplitDelFilesSuffixes(TScriptString entry) {
    TDelFilesPattern result;
    // ",p" stands last, so it must go first: "*.tmp /s,p" becomes "*.tmp /s", then "*.tmp".
    if (entry.ends_with(SCRIPT_TEXT(",p"))) {
        entry.resize(entry.size() - 2);
        result.ReadOnly = true;
    }
    if (entry.ends_with(SCRIPT_TEXT("/s"))) {
        entry.resize(entry.size() - 2);
        entry.erase(entry.find_last_not_of(SCRIPT_TEXT(' ')) + 1);
        result.Recursive = true;
    }
    result.Pattern = std::move(entry);
    return result;
}

TScriptString WrittenRecursiveFolder(const TScriptString& pattern) {
    TScriptString folder = RemovalFolderPart(pattern);
    if (!folder.empty() && folder.back() == SCRIPT_TEXT('\\')) folder.pop_back();
    if (!folder.empty() && folder[0] == SCRIPT_TEXT('\\')) folder.erase(0, 1);
    return folder;
}
