#include "program_paths.h"

#include "file_utilities.h"
#include "message_boxes.h"

namespace {

// A system folder from getter, with a trailing backslash; empty when longer than maxLength.
template <typename Getter>
TString SystemFolder(Getter getter, UINT maxLength) {
    TCHAR buffer[MAX_PATH + 1] = {};
    const UINT length = getter(buffer, maxLength + 1);
    return length == 0 || length > maxLength ? TString() : WithBackslash(buffer);
}

}  // namespace

const TString& ExePath() {
    static const TString path = [] {
        TCHAR buffer[MAX_PATH + 1] = {};
        GetModuleFileName(nullptr, buffer, MAX_PATH);
        return TString(buffer);
    }();
    return path;
}

const TString& ExeDir() {
    static const TString folder = ExtractFilePath(ExePath());
    return folder;
}

bool IsCompleteWindowsPath(const TString& folder) {
    TString path = folder;
    if (!path.empty() && path.back() == TEXT('\\')) path.pop_back();
    const TCHAR drive = path.empty() ? 0 : static_cast<TCHAR>(path[0] | 0x20);
    return path.size() >= 4 && drive >= TEXT('a') && drive <= TEXT('z') && path[1] == TEXT(':') &&
           path[2] == TEXT('\\');
}

const TString& WinDir() {
    static const TString folder = [] {
        TString path = SystemFolder(GetWindowsDirectory, 145);
        if (!IsCompleteWindowsPath(path))
            MsgWarning(TEXT("Windows-Pfad fehlerhaft oder unvollständig"), ApplicationWindow());
        return path;
    }();
    return folder;
}

const TString& SysDir() {
    static const TString folder = SystemFolder(GetSystemDirectory, 250);
    return folder;
}
