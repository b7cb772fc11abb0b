#pragma once
// Writes a working pair of scripts for a publisher's folder of files: the
// install script beside the folder, and the uninstall script in a folder
// "Remove" beside it, with Setup.exe and Erasor.exe where the scripts expect
// them. The folder's parent is then what is packed.
#include <filesystem>
#include <string>
#include <vector>

struct ScaffoldOptions {
    std::filesystem::path Folder;    // the publisher's files
    std::string Name;                // the product's name, UTF-8
    std::string Exe;                 // the main program, relative to Folder (UTF-8); empty: the only .exe
    std::filesystem::path Programs;  // where Setup.exe and Erasor.exe are copied from; empty: nowhere
    std::string Version = "1.0";     // shown in Windows' program list; an update changes only this
    std::string Publisher;           // UTF-8; empty: the product's name, with a note
    bool English = false;            // the language modules Setup.ENU and Erasor.ENU go along
};

struct ScaffoldResult {
    std::vector<std::filesystem::path> Written;  // in the order written
    std::vector<std::string> Notes;              // what the publisher still has to do
};

// Throws PackError naming what is wrong, before anything is written. An
// existing file is never replaced: existing scripts stop it, an existing
// Setup.exe or Erasor.exe is kept.
ScaffoldResult WriteNewScripts(const ScaffoldOptions& options);
