#include "folder_creation.h"

#include <windows.h>

#include "exception.h"
#include "text_utilities.h"

namespace {

bool IsFolder(const TString& path) {
    const DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool CreateFolderPath(const TString& path, const TFolderCreated& onCreated) {
    TString folder = path;
    if (!folder.empty() && folder.back() == TEXT('\\')) folder.pop_back();
    if (folder.size() < 3 || IsFolder(folder)) return true;
    const size_t slash = folder.rfind(TEXT('\\'));
    const TString parent = folder.substr(0, slash == TString::npos ? 0 : slash);
    if (parent.size() >= folder.size() || !CreateFolderPath(parent, onCreated)) return false;
    if (!CreateDirectory(folder.c_str(), nullptr))
        throw Exception(folder + TEXT("\rkann nicht angelegt werden (") + IntToStr(GetLastError()) + TEXT(")"));
    if (onCreated) onCreated(folder);
    return true;
}
