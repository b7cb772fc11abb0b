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
        EraseFiles(folder, "*.*", true, kAnyFileTime);
        std::vector<std::string> folders;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((WithBackslash(folder) + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." &&
                    (withDotNames || name[0] != '.'))
                    folders.push_back(WithBackslash(folder) + name);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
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
