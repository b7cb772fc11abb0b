#include "removal_paths.h"

#include "text_utilities.h"

#include <utility>
#include <vector>

namespace {

bool IsDriveLetter(TCHAR c) { return (c >= TEXT('A') && c <= TEXT('Z')) || (c >= TEXT('a') && c <= TEXT('z')); }

}  // namespace

TPathForm FormOfPath(const TString& path) {
    if (path.find(TEXT('/')) != TString::npos) return TPathForm::Unusable;
    const size_t colon = path.find(TEXT(':'));
    if (colon == TString::npos) return TPathForm::Relative;
    if (colon != 1 || !IsDriveLetter(path[0]) || path.find(TEXT(':'), 2) != TString::npos) return TPathForm::Unusable;
    return path.size() > 2 && path[2] == TEXT('\\') ? TPathForm::Absolute : TPathForm::DriveRelative;
}

TString RemovalFolderPart(const TString& path) { return path.substr(0, path.find_last_of(TEXT("\\:")) + 1); }

TString NormalizedFolder(const TString& path) {
    if (FormOfPath(path) != TPathForm::Absolute) return TString();
    std::vector<TString> steps;
    size_t from = 3;
    while (from <= path.size()) {
        size_t end = path.find(TEXT('\\'), from);
        if (end == TString::npos) end = path.size();
        const TString step = path.substr(from, end - from);
        if (step == TEXT("..")) {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != TEXT(".")) {
            steps.push_back(step);
        }
        from = end + 1;
    }
    TString folder = path.substr(0, 3);
    for (size_t i = 0; i < steps.size(); ++i) folder += (i ? TEXT("\\") : TEXT("")) + steps[i];
    return folder;
}

int DepthBelowDrive(const TString& normalized) {
    if (normalized.size() <= 3) return 0;
    int depth = 1;
    for (size_t i = 3; i < normalized.size(); ++i)
        if (normalized[i] == TEXT('\\')) ++depth;
    return depth;
}

bool IsStrictlyBelow(const TString& folder, const TString& base) {
    const TString prefix = base.size() == 3 ? base : base + TEXT("\\");
    return folder.size() > prefix.size() && SameTextIgnoringAsciiCase(folder.substr(0, prefix.size()), prefix);
}

TString RecursiveFolderOf(const TString& pattern, const TString& base) {
    const TString folderPart = RemovalFolderPart(pattern);
    switch (FormOfPath(pattern)) {
    case TPathForm::Relative: {
        const TString folder = NormalizedFolder(base + TEXT("\\") + folderPart);
        return IsStrictlyBelow(folder, base) ? folder : TString();
    }
    case TPathForm::Absolute: {
        const TString folder = NormalizedFolder(folderPart);
        return DepthBelowDrive(folder) >= 2 ? folder : TString();
    }
    default: return TString();
    }
}

TDelFilesPattern SplitDelFilesSuffixes(TString entry) {
    TDelFilesPattern result;
    if (EndsWith(TEXT(",p"), entry)) {
        entry.resize(entry.size() - 2);
        result.ReadOnly = true;
    }
    if (EndsWith(TEXT("/s"), entry)) {
        entry.resize(entry.size() - 2);
        TrimRightBlanks(entry);
        result.Recursive = true;
    }
    result.Pattern = std::move(entry);
    return result;
}

TString WrittenRecursiveFolder(const TString& pattern) {
    TString folder = RemovalFolderPart(pattern);
    if (!folder.empty() && folder.back() == TEXT('\\')) folder.pop_back();
    if (!folder.empty() && folder[0] == TEXT('\\')) folder.erase(0, 1);
    return folder;
}
