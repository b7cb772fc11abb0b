#pragma once
// Whether a folder may be the target of an installation: never a folder that
// belongs to Windows or to every program (a drive root, the Windows folder, the
// program folders, the profile folders, …), the folders the uninstaller too
// refuses to remove.
#include <windows.h>

#include <string>

// False after telling the user why, with refusal ("%s" stands for the folder)
// in an information box owned by owner.
bool AcceptTargetFolder(const std::string& folder, const std::string& refusal, HWND owner);
