#pragma once
// Reads registry values back as the tests check what the installer wrote, and
// prepares or removes the tests' own keys. All of it looks at the registry as
// the shipped 32-bit programs see it on 64-bit Windows, through the 32-bit view
// (HKLM\Software is Software\Wow6432Node there), with calls of its own rather
// than the programs' registry unit.
#include <windows.h>

#include <string>

// A text value (REG_SZ) as it is, a number (REG_DWORD) as "dword:N";
// "<missing>" when the key or the value is absent. An empty name is the
// key's default value. view: KEY_WOW64_32KEY or KEY_WOW64_64KEY.
std::string RegistryText(HKEY root, const std::string& key, const std::string& name, REGSAM view = KEY_WOW64_32KEY);

// Whether the key exists.
bool RegistryKeyExists(HKEY root, const std::string& key, REGSAM view = KEY_WOW64_32KEY);

// True on 64-bit Windows, where the 32-bit and the 64-bit view are apart.
bool Is64BitWindows();

// Writes a text value (an empty name: the default value), creating the key.
bool SetRegistryText(HKEY root, const std::string& key, const std::string& name, const std::string& text);

// Removes the key with everything below it, or one value; missing ones are no error.
void DeleteRegistryTree(HKEY root, const std::string& key);
void DeleteRegistryValue(HKEY root, const std::string& key, const std::string& name);

// A folder of the shell: the all-users value of "Shell Folders" (such as
// "Common Programs"), or the user's (such as "Programs") when that is empty.
std::string ShellFolderPath(const std::string& common, const std::string& user);
