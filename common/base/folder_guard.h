#pragma once
// What the removal engine may touch: never a folder the system or other
// products depend on, and never a folder reached through a link. The installer
// refuses the same folders as a target.
#include "tstring.h"

#include <vector>

// Folders no phase deletes files in, removes or walks: drive roots, the
// Windows and system folders, the program-files folders with their Common
// Files, the ProgramData root, the profile root and its standard shell
// folders (also in their common forms), the temporary folder root.
class TProtectedFolders {
public:
    // The folders of this system.
    static TProtectedFolders OfSystem();

    void Add(const TString& folder);
    // folder is normalised (see NormalizedFolder).
    bool Contains(const TString& folder) const;

private:
    std::vector<TString> folders_;  // comparable forms
};

// The Start menus, the user's and everyone's, normalised: where the installer
// makes its program groups and shortcuts.
std::vector<TString> StartMenuFolders();

// True when the normalised folder, or any folder between it and its drive
// root, is a symbolic link or junction (or cannot be looked at).
bool IsOnLinkPath(const TString& folder);
