/*
 * Wraps single registry accesses: a key is opened by its path, used once and closed again, with no
 * state kept between calls. Reads take the view from the caller, while writes and deletes are
 * fixed to the 32-bit view, which is also the readers' default, so a test finds what it has
 * prepared. A failed read comes back as a marker text or false, and the deletes report nothing.
 */
#include "registry_probe.h"

std::string RegistryText(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return "<missing>";
    BYTE data[1024] = {};
    // One byte less than the zeroed buffer, so a text stored without its closing zero still ends
    // inside it. A value longer than 1023 bytes fails the query and reads as "<missing>".
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(handle, name.empty() ? nullptr : name.c_str(), nullptr, &type, data, &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return "<missing>";
    if (type == REG_DWORD) return "dword:" + std::to_string(*reinterpret_cast<DWORD*>(data));
    return reinterpret_cast<char*>(data);
}

bool RegistryKeyExists(HKEY root, const std::string& key, REGSAM view) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

bool Is64BitWindows() {
#ifdef _WIN64
    return true;
#else
    BOOL wow64 = FALSE;
    // A 32-bit program runs under WOW64 only on 64-bit Windows, so the flag answers the question
    // for this build.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

bool SetRegistryText(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
    HKEY handle = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The size counts the closing zero, as REG_SZ data should: "abc" is stored as four bytes.
    const LONG status = RegSetValueExA(handle, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

void DeleteRegistryTree(HKEY root, const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return;
    // With no subkey named, this empties the opened key but leaves the key itself. RegDeleteKeyExA
    // then removes it, which works only once no subkeys are left.
    RegDeleteTreeA(handle, nullptr);
    RegCloseKey(handle);
    RegDeleteKeyExA(root, key.c_str(), KEY_WOW64_32KEY, 0);
}

void DeleteRegistryValue(HKEY root, const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueA(handle, name.c_str());
    RegCloseKey(handle);
}

std::string ShellFolderPath(const std::string& common, const std::string& user) {
    const char key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    std::string folder = RegistryText(HKEY_LOCAL_MACHINE, key, common);
    if (folder == "<missing>" || folder.empty()) folder = RegistryText(HKEY_CURRENT_USER, key, user);
    // The marker must not pass for a path, so a folder found in neither place becomes an empty
    // string.
    return folder == "<missing>" ? std::string() : folder;
}
