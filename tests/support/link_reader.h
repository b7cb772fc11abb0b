#pragma once
// Reads a shell link (.LNK) back through the shell's link object, as the
// tests check what the installer wrote.
#include <string>

struct LinkProperties {
    std::string Path, Arguments, WorkingDir, Description, IconFile;
    int IconIndex = -1;
    int ShowCmd = -1;
};

// Loads a .LNK file into a fresh shell-link object; the thread has started COM.
bool ReadLink(const std::string& linkFile, LinkProperties& out);
