#include "extraction_folder.h"

#include "exception.h"
#include "folder_creation.h"
#include "file_utilities.h"
#include "text_utilities.h"

#include <windows.h>

#include <vector>

std::string ExtractionFolder() {
    char temp[255] = {};
    GetTempPathA(254, temp);
    return LongPathName(temp) + "Kestrel_inst";
}

bool DeleteFolderTree(const std::string& folder, bool withDotNames) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // One search deletes the files and finds the sub-folders.
        std::vector<std::string> folders;
        EraseFiles(folder, "*.*", true, kAnyFileTime, [&](const WIN32_FIND_DATAA& found) {
            const std::string name = found.cFileName;
            if (name != "." && name != ".." && (withDotNames || name[0] != '.'))
                folders.push_back(WithBackslash(folder) + name);
        });
        for (const std::string& sub : folders) DeleteFolderTree(sub, withDotNames);
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return RemoveDirectoryA(folder.c_str()) || GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string FreshFolder(const std::string& folder) {
    if (!DeleteFolderTree(folder, true))
        throw Exception(folder + "\rkann nicht angelegt werden (" + IntToStr(GetLastError()) + ")");
    CreateFolderPath(folder);
    return WithBackslash(folder);
}
