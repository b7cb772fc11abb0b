#pragma once
// A fresh, empty folder under the Windows temporary folder for one test;
// removed with everything in it when the object goes out of scope.
#include <windows.h>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Folder path with a trailing backslash.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

    // Writes bytes exactly as given (no line-end translation).
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string path_;
};

// The names in a folder (with a trailing backslash), sorted, without "." and "..".
std::vector<std::string> NamesIn(const std::string& folder);
