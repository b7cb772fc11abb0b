#pragma once
// Reads registry values back as the tests check what the installer wrote.
#include <windows.h>

#include <string>

// A text value (REG_SZ) as it is, a number (REG_DWORD) as "dword:N";
// "<missing>" when the key or the value is absent. An empty name is the
// key's default value.
std::string RegistryText(HKEY root, const std::string& key, const std::string& name);

// A folder of the shell: the all-users value of "Shell Folders" (such as
// "Common Programs"), or the user's (such as "Programs") when that is empty.
std::string ShellFolderPath(const std::string& common, const std::string& user);
