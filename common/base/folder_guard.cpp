#include "folder_guard.h"

#include "removal_paths.h"

#include <shlobj.h>

#include <iterator>

namespace {

// Long names and one case, so that "C:\PROGRA~1" or another spelling is the folder it names.
TString Comparable(const TString& folder) {
    TString text = folder;
    TCHAR buffer[MAX_PATH * 4];
    const DWORD length = GetLongPathName(folder.c_str(), buffer, DWORD(std::size(buffer)));
    if (length > 0 && length < std::size(buffer)) text = NormalizedFolder(TString(buffer, length));
    if (text.empty()) text = folder;
    CharUpperBuff(text.data(), DWORD(text.size()));
    return text;
}

}  // namespace

TProtectedFolders TProtectedFolders::OfSystem() {
    TProtectedFolders result;
    const int shellFolders[] = {
        CSIDL_WINDOWS,
        CSIDL_SYSTEM,
        CSIDL_SYSTEMX86,
        CSIDL_PROGRAM_FILES,
        CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_PROGRAM_FILES_COMMONX86,
        CSIDL_COMMON_APPDATA,
        CSIDL_PROFILE,
        CSIDL_DESKTOPDIRECTORY,
        CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_PERSONAL,
        CSIDL_COMMON_DOCUMENTS,
        CSIDL_APPDATA,
        CSIDL_LOCAL_APPDATA,
        CSIDL_STARTMENU,
        CSIDL_COMMON_STARTMENU,
        CSIDL_PROGRAMS,
        CSIDL_COMMON_PROGRAMS,
        CSIDL_STARTUP,
        CSIDL_COMMON_STARTUP,
        CSIDL_FONTS,
    };
    for (const int id : shellFolders) {
        TCHAR path[MAX_PATH];
        if (SUCCEEDED(SHGetFolderPath(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) result.Add(path);
    }
    // What a 32-bit program on 64-bit Windows reaches besides: the 64-bit program
    // folders and, through "Sysnative", the 64-bit system folder.
    for (const TCHAR* variable : {TEXT("ProgramW6432"), TEXT("CommonProgramW6432")}) {
        TCHAR path[MAX_PATH];
        const DWORD length = GetEnvironmentVariable(variable, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) result.Add(path);
    }
    TCHAR windows[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, windows)))
        result.Add(TString(windows) + TEXT("\\Sysnative"));
    // The folder that holds every profile.
    TCHAR profile[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) {
        const TString folder = NormalizedFolder(profile);
        result.Add(folder.substr(0, folder.rfind(TEXT('\\'))));
    }
    TCHAR temp[MAX_PATH + 1];
    const DWORD length = GetTempPath(MAX_PATH + 1, temp);
    if (length > 0 && length <= MAX_PATH) result.Add(TString(temp, length));
    return result;
}

void TProtectedFolders::Add(const TString& folder) {
    const TString normalized = NormalizedFolder(folder);
    if (!normalized.empty()) folders_.push_back(Comparable(normalized));
}

bool TProtectedFolders::Contains(const TString& folder) const {
    if (DepthBelowDrive(folder) == 0) return true;
    const TString comparable = Comparable(folder);
    for (const TString& protectedFolder : folders_)
        if (comparable == protectedFolder) return true;
    return false;
}

std::vector<TString> StartMenuFolders() {
    std::vector<TString> folders;
    for (const int id : {CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU}) {
        TCHAR path[MAX_PATH];
        if (SUCCEEDED(SHGetFolderPath(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) {
            const TString folder = NormalizedFolder(path);
            if (!folder.empty()) folders.push_back(folder);
        }
    }
    return folders;
}

bool IsOnLinkPath(const TString& folder) {
    for (size_t end = folder.find(TEXT('\\'), 3);; end = folder.find(TEXT('\\'), end + 1)) {
        const TString step = folder.substr(0, end);
        if (step.size() > 3) {
            const DWORD attributes = GetFileAttributes(step.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                // A missing folder is no link, and what lies below it is missing too.
                const DWORD error = GetLastError();
                return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
            }
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        }
        if (end == TString::npos) return false;
    }
}
