#pragma once
// Deletes a folder with everything below it, for the benchmarks' clean-up.
#include <string>

#include "file_utilities.h"

inline void RemoveTree(const std::string& folder) {
    for (const std::string& sub : SubFolderList(folder)) RemoveTree(folder + sub + "\\");
    EraseFiles(folder, "*", true, kAnyFileTime);
    RemoveDirectoryA(folder.c_str());
}
