/*
 * Creates a folder with a name of its own, gives access to files in it by plain name, and deletes
 * the whole tree in the destructor. Paths are joined by plain concatenation, so each folder string
 * needs its trailing backslash; the recursive delete and the listing both append "*" to it to
 * search.
 */
#include "temp_folder.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
// Deletes the contents before the folder, since RemoveDirectoryA takes only an empty one. Errors
// are passed over: a file that is still in use stays, and so do the folders above it.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            std::string full = folder + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full + "\\");
            } else {
                // DeleteFileA refuses a read-only file, and some tests leave such files behind.
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(full.c_str());
            }
        } while (FindNextFileA(find, &data));
        // An open search keeps the folder in use, so it has to end before the folder can be
        // removed.
        FindClose(find);
    }
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(folder.c_str());
}
}  // namespace

TempFolder::TempFolder() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // Shared by all objects of the process. Process 1234 makes kt1234_1, then kt1234_2; a name
    // left over from an earlier process with the same id only moves the loop on to the next
    // number.
    static unsigned counter = 0;
    for (;;) {
        std::ostringstream name;
        name << base << "kt" << GetCurrentProcessId() << "_" << ++counter << "\\";
        if (CreateDirectoryA(name.str().c_str(), nullptr)) {
            path_ = name.str();
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create temp folder " + name.str());
    }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

void TempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ + name, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path_ + name);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::ReadFile(const std::string& name) const {
    std::ifstream in(path_ + name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path_ + name);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TempFolder::Exists(const std::string& name) const {
    return GetFileAttributesA((path_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    // A folder that does not exist gives the same empty list as an empty folder.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // The search promises no order of its own; sorted lists can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}
