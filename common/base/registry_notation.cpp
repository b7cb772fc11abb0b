#include "registry_notation.h"

#include "message_boxes.h"
#include "scoped_resources.h"
#include "text_utilities.h"

#include <cstring>
#include <memory>

namespace {

TString& ProgramKeyText() {
    static TString key;
    return key;
}

TString& NodeText() {
    static TString node = TEXT("Quilln");
    return node;
}

std::unique_ptr<TRegistryAccess>& SharedObject() {
    static std::unique_ptr<TRegistryAccess> shared;
    return shared;
}

const TCHAR* WithoutLeadingBackslash(const TString& key) {
    return key.c_str() + (!key.empty() && key[0] == TEXT('\\') ? 1 : 0);
}

void RemoveTrailingBackslash(TString& text) {
    if (!text.empty() && text.back() == TEXT('\\')) text.pop_back();
}

void RemoveLeadingBackslash(TString& text) {
    if (!text.empty() && text[0] == TEXT('\\')) text.erase(0, 1);
}

// Exception messages are 8-bit (code page 1252) in both builds.
std::string Narrow(const TString& text) {
#ifdef UNICODE
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(1252, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(length, '\0');
    WideCharToMultiByte(1252, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
#else
    return text;
#endif
}

[[noreturn]] void InvalidType(const TString& name) {
    throw ERegistryException(Narrow(TEXT("Ungültiger Datentyp für '") + name + TEXT("'")));
}

struct TRootLetter {
    TCHAR Letter;
    HKEY Root;
    const TCHAR* Prefix;
    bool WithProject;
};

const TRootLetter kRootLetters[] = {
    {TEXT('A'), HKEY_CURRENT_USER, TEXT("\\Software\\Kestrel\\Brisk.Exe\\Projects\\"), true},
    {TEXT('C'), HKEY_CLASSES_ROOT, TEXT(""), false},
    {TEXT('E'), HKEY_CURRENT_USER, TEXT("\\Software\\Kestrel"), false},
    {TEXT('F'), HKEY_CURRENT_USER, TEXT("\\Software\\Microsoft\\Windows\\Currentversion\\Explorer\\Shell Folders"),
     false},
    {TEXT('H'), HKEY_LOCAL_MACHINE, TEXT("\\Software\\Kestrel\\Brisk.Exe"), false},
    {TEXT('K'), HKEY_LOCAL_MACHINE, TEXT("\\Software\\Classes"), false},
    {TEXT('M'), HKEY_LOCAL_MACHINE, TEXT(""), false},
    {TEXT('P'), HKEY_LOCAL_MACHINE, TEXT("\\Software\\Kestrel\\Brisk.Exe\\Projects\\"), true},
    {TEXT('R'), HKEY_LOCAL_MACHINE, TEXT("\\Software\\Kestrel"), false},
    {TEXT('U'), HKEY_CURRENT_USER, TEXT(""), false},
    {TEXT('V'), HKEY_LOCAL_MACHINE, TEXT("\\Software\\Microsoft\\Windows\\Currentversion"), false},
    {TEXT('Z'), HKEY_CURRENT_USER, TEXT("\\Software\\Classes"), false},
};

// Resolves a path for the read and write operations: a root-less path is appended to the program key.
TRegistryPath KeyOfPath(const TString& path) {
    TRegistryPath resolved = ParseRegistryPath(path);
    if (!resolved.HasRootLetter) resolved.Key += path;
    return resolved;
}

// Prepares the shared object for one operation.
TRegistryAccess& Registry(HKEY root, REGSAM access) {
    TRegistryAccess& registry = SharedRegistry();
    registry.CloseKey();
    registry.RootKey = root;
    registry.Access = access;
    return registry;
}

// Deletes name below parent, its subkeys first (the last one first). The
// parent is a handle of the 32-bit view; RegDeleteKey keeps to that view.
bool DeleteKeyTree(HKEY parent, const TString& name) {
    HKEY opened = nullptr;
    // The key is closed before it is deleted.
    if (OpenRegistryKey(parent, name.c_str(), KEY_READ | DELETE, &opened) == ERROR_SUCCESS) {
        const TRegistryKey key(opened);
        DWORD count = 0;
        RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr);
        for (DWORD i = count; i-- > 0;) {
            TCHAR sub[256];
            DWORD length = 256;
            if (RegEnumKeyEx(key.Get(), i, sub, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                DeleteKeyTree(key.Get(), sub);
        }
    }
    return RegDeleteKey(parent, name.c_str()) == ERROR_SUCCESS;
}

}  // namespace

LONG OpenRegistryKey(HKEY root, const TCHAR* path, REGSAM access, HKEY* key) {
    return RegOpenKeyEx(root, path, 0, access | KEY_WOW64_32KEY, key);
}

LONG CreateRegistryKey(HKEY root, const TCHAR* path, REGSAM access, HKEY* key) {
    return RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access | KEY_WOW64_32KEY, nullptr, key,
                          nullptr);
}

LONG DeleteRegistryKey(HKEY root, const TString& path) {
    // RegDeleteKey keeps to the view of the parent's handle; RegDeleteKeyEx
    // would do the same but is missing before Vista.
    const size_t split = path.rfind(TEXT('\\'));
    const TString parentPath = split == TString::npos ? TString() : path.substr(0, split);
    const TString name = split == TString::npos ? path : path.substr(split + 1);
    // An empty name would delete the parent itself.
    if (name.empty()) return ERROR_INVALID_PARAMETER;
    HKEY opened = nullptr;
    const LONG status = OpenRegistryKey(root, parentPath.c_str(), KEY_ENUMERATE_SUB_KEYS | DELETE, &opened);
    if (status != ERROR_SUCCESS) return status;
    const TRegistryKey parent(opened);
    return RegDeleteKey(parent.Get(), name.c_str());
}

void SetProgramKey(const TString& key) {
    ProgramKeyText() = key;
    SharedRegistry();
}

const TString& ProgramKey() { return ProgramKeyText(); }

void SetRegistryNode(const TString& node) { NodeText() = node.substr(0, 11); }

const TString& RegistryNode() { return NodeText(); }

void ReleaseSharedRegistry() { SharedObject().reset(); }

TRegistryAccess& SharedRegistry() {
    auto& shared = SharedObject();
    if (!shared) shared = std::make_unique<TRegistryAccess>();
    return *shared;
}

TRegistryPath ParseRegistryPath(const TString& path, const TString& projectName) {
    TRegistryPath result;
    if (!HasRootLetter(path)) {
        result.Key = TEXT("\\Software\\") + ProgramKey();
        return result;
    }
    result.HasRootLetter = true;
    const TCHAR letter = UpCaseAnsi(path[0]);
    result.Key = path.substr(1);
    for (const TRootLetter& entry : kRootLetters) {
        if (entry.Letter != letter) continue;
        result.Root = entry.Root;
        result.Key = entry.Prefix + (entry.WithProject ? projectName : TString()) + result.Key;
        break;
    }
    return result;
}

bool TRegistryAccess::OpenKey(const TString& key, bool canCreate) {
    CloseKey();
    HKEY opened = nullptr;
    LONG status;
    if (canCreate)
        status = CreateRegistryKey(RootKey, WithoutLeadingBackslash(key), Access, &opened);
    else
        status = OpenRegistryKey(RootKey, WithoutLeadingBackslash(key), Access, &opened);
    if (status != ERROR_SUCCESS) return false;
    current_ = opened;
    return true;
}

void TRegistryAccess::CloseKey() {
    if (current_) RegCloseKey(current_);
    current_ = nullptr;
}

bool TRegistryAccess::ValueExists(const TString& name) const {
    return current_ && RegQueryValueEx(current_, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

TString TRegistryAccess::ReadString(const TString& name) const {
    DWORD type = 0, size = 0;
    if (!current_ || RegQueryValueEx(current_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) InvalidType(name);
    TString text(size / sizeof(TCHAR) + 1, TEXT('\0'));
    size = DWORD(text.size() * sizeof(TCHAR));
    if (RegQueryValueEx(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    text.resize(std::char_traits<TCHAR>::length(text.c_str()));
    return text;
}

int TRegistryAccess::ReadInteger(const TString& name) const {
    DWORD type = 0, value = 0, size = sizeof(value);
    if (!current_) return 0;
    const LONG status = RegQueryValueEx(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) InvalidType(name);
    return static_cast<int>(value);
}

bool TRegistryAccess::WriteString(const TString& name, const TString& text) const {
    return current_ && RegSetValueEx(current_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     DWORD((text.size() + 1) * sizeof(TCHAR))) == ERROR_SUCCESS;
}

bool TRegistryAccess::WriteInteger(const TString& name, int value) const {
    const DWORD data = static_cast<DWORD>(value);
    return current_ && RegSetValueEx(current_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                     sizeof(data)) == ERROR_SUCCESS;
}

bool TRegistryAccess::DeleteValue(const TString& name) const {
    return current_ && RegDeleteValue(current_, name.c_str()) == ERROR_SUCCESS;
}

std::vector<TString> TRegistryAccess::SubKeyNames() const {
    std::vector<TString> names;
    for (DWORD i = 0; current_; ++i) {
        TCHAR name[256];
        DWORD length = 256;
        if (RegEnumKeyEx(current_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

bool TRegistryAccess::KeyInfo(DWORD& subKeys, DWORD& values) const {
    return current_ && RegQueryInfoKey(current_, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                       nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistryAccess::DeleteKey(const TString& key) {
    CloseKey();
    TString name = WithoutLeadingBackslash(key);
    while (!name.empty() && name.back() == TEXT('\\')) name.pop_back();
    // An empty name would mean the root key and everything below it.
    if (name.empty() || name[0] == TEXT('\\')) return false;
    const size_t split = name.rfind(TEXT('\\'));
    HKEY opened = nullptr;
    if (OpenRegistryKey(RootKey, split == TString::npos ? TEXT("") : name.substr(0, split).c_str(),
                        KEY_ENUMERATE_SUB_KEYS | DELETE, &opened) != ERROR_SUCCESS)
        return false;
    const TRegistryKey parent(opened);
    return DeleteKeyTree(parent.Get(), split == TString::npos ? name : name.substr(split + 1));
}

TString ReadRegString(const TString& path, const TString& valueName, const TString& defaultValue) {
    TRegistryPath key = KeyOfPath(path);
    TRegistryAccess& registry = Registry(key.Root, KEY_READ);
    bool open = registry.OpenKey(key.Key, false);
    if (!open && !key.Key.empty() && key.Key.back() == TEXT('\\')) {
        key.Key.pop_back();
        open = registry.OpenKey(key.Key, false);
    }
    TString text;
    if (open && registry.ValueExists(valueName)) text = registry.ReadString(valueName);
    return text.empty() ? defaultValue : text;
}

int ReadRegInteger(const TString& path, const TString& valueName, int defaultValue) {
    const TRegistryPath key = KeyOfPath(path);
    TRegistryAccess& registry = Registry(key.Root, KEY_READ);
    if (registry.OpenKey(key.Key, true) && registry.ValueExists(valueName)) return registry.ReadInteger(valueName);
    return defaultValue;
}

bool WriteRegString(const TString& path, const TString& valueName, const TString& text) {
    const TRegistryPath key = KeyOfPath(path);
    TRegistryAccess& registry = Registry(key.Root, KEY_ALL_ACCESS);
    if (!registry.OpenKey(key.Key, true)) return false;
    registry.WriteString(valueName, text);
    registry.CloseKey();
    return true;
}

bool WriteRegInteger(const TString& path, const TString& valueName, int value) {
    const TRegistryPath key = KeyOfPath(path);
    TRegistryAccess& registry = Registry(key.Root, KEY_ALL_ACCESS);
    if (!registry.OpenKey(key.Key, true)) return false;
    registry.WriteInteger(valueName, value);
    registry.CloseKey();
    return true;
}

bool ReadRegistryValue(HKEY root, const TString& keyPath, TString& value) {
    value.clear();
    HKEY key = nullptr;
    TString valueName;
    if (OpenRegistryKey(root, keyPath.c_str(), KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        key = nullptr;
        const size_t split = keyPath.rfind(TEXT('\\'));
        // The parent key (its trailing backslash dropped: the same key) and the last element as value name.
        const TString parent = split == TString::npos ? TString() : keyPath.substr(0, split);
        valueName = split == TString::npos ? keyPath : keyPath.substr(split + 1);
        if (OpenRegistryKey(root, parent.c_str(), KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    }
    const TRegistryKey opened(key);
    constexpr DWORD kCapacity = 255;
    TCHAR buffer[kCapacity + 1] = {};
    DWORD size = kCapacity * sizeof(TCHAR);
    const bool read = RegQueryValueEx(opened.Get(), valueName.c_str(), nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS;
    if (read) value = buffer;
    return read;
}

TString LookupNodeValue(const TString& name, bool ask) {
    const TString key = (TEXT("Software\\") + RegistryNode() + TEXT("\\") + name).substr(0, 80);
    for (;;) {
        TCHAR buffer[254] = {};
        LONG size = sizeof(buffer);
        HKEY opened = nullptr;
        if (OpenRegistryKey(HKEY_CURRENT_USER, key.c_str(), KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS) {
            const LONG status = RegQueryValue(TRegistryKey(opened).Get(), nullptr, buffer, &size);
            if (status == ERROR_SUCCESS) {
                buffer[253] = TEXT('\0');
                return buffer;
            }
        }
        if (!ask) return {};
        const TString missing = TEXT("In der Registry ist kein Wert für\rHKEY_CURRENT_USER\\");
        if (MsgQuestion(missing + key + TEXT(" enthalten.\rWollen Sie diesen jetzt eintragen?"),
                        ApplicationWindow()) == IDYES)
            continue;
        if (MsgQuestion(missing + name + TEXT(" enthalten.\rTragen Sie diesen mit RegEdit ein!"),
                        ApplicationWindow()) != IDYES)
            return {};
    }
}

bool ReadRegistryPathValue(const TString& path, const TString& projectName, TString& value, bool dropTrailing) {
    TRegistryPath resolved = ParseRegistryPath(path, projectName);
    if (dropTrailing) RemoveTrailingBackslash(resolved.Key);
    RemoveLeadingBackslash(resolved.Key);
    ReadRegistryValue(resolved.Root, resolved.Key, value);
    return !value.empty();
}

bool LookupRegistryName(const TString& name, const TString& projectName, bool ask, TString& value) {
    if (!ParseRegistryPath(name, projectName).HasRootLetter) {
        value = LookupNodeValue(name, ask);
        if (!value.empty() && value != TEXT("?")) return true;
        return ReadRegistryPathValue(TEXT("R\\") + name, projectName, value, true);
    }
    return ReadRegistryPathValue(name, projectName, value, true);
}
