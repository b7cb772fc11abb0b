#include "registry_probe.h"

std::string RegistryText(HKEY root, const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<missing>";
    BYTE data[1024] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(handle, name.empty() ? nullptr : name.c_str(), nullptr, &type, data, &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return "<missing>";
    if (type == REG_DWORD) return "dword:" + std::to_string(*reinterpret_cast<DWORD*>(data));
    return reinterpret_cast<char*>(data);
}

std::string ShellFolderPath(const std::string& common, const std::string& user) {
    const char key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    std::string folder = RegistryText(HKEY_LOCAL_MACHINE, key, common);
    if (folder == "<missing>" || folder.empty()) folder = RegistryText(HKEY_CURRENT_USER, key, user);
    return folder == "<missing>" ? std::string() : folder;
}
