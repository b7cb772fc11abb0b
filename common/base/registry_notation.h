#pragma once
// The registry notation of scripts and command lines: a root letter, a
// backslash and a key path (M\Software\App); a path without root letter lies
// below the program key. Reads and writes by that notation, and the low-level
// look-ups that the registry placeholders use.
#include "exception.h"
#include "tstring.h"

#include <vector>

// A registry value of the wrong type met by a read.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Every key the programs open, create or delete goes through these three. They
// ask for the 32-bit registry view, which the shipped 32-bit programs get on
// 64-bit Windows anyway (HKLM\Software is Software\Wow6432Node there), so the
// 64-bit build reads and writes the very keys the shipped programs do.
// Results are those of RegOpenKeyEx and RegCreateKeyEx.
LONG OpenRegistryKey(HKEY root, const TCHAR* path, REGSAM access, HKEY* key);
LONG CreateRegistryKey(HKEY root, const TCHAR* path, REGSAM access, HKEY* key);
// Deletes a key without subkeys; a path ending in "\" is refused.
LONG DeleteRegistryKey(HKEY root, const TString& path);

struct TRegistryPath {
    HKEY Root = HKEY_CURRENT_USER;
    // Begins with "\" (a path without root letter gives "\Software\" + program key).
    TString Key;
    bool HasRootLetter = false;
};

// Program key, "Kestrel\" + program file name + "\", set once at start.
void SetProgramKey(const TString& key);
const TString& ProgramKey();

// Key below HKEY_CURRENT_USER\Software that plain placeholder names are looked
// up in: "Quilln" for Setup, Unpack and Runcheck, "Kestrel" for Erasor (at most 11 characters).
void SetRegistryNode(const TString& node);
const TString& RegistryNode();

// A text whose second character is "\" begins with a root letter.
inline bool HasRootLetter(const TString& path) { return path.size() >= 2 && path[1] == TEXT('\\'); }

// The letter table; the project name follows the prefix of A and P.
TRegistryPath ParseRegistryPath(const TString& path, const TString& projectName = TString());

// By path (a root-less path is appended to the program key). An empty value name is the default value.
TString ReadRegString(const TString& path, const TString& valueName, const TString& defaultValue);
// Creates a missing key (empty) as a side effect.
int ReadRegInteger(const TString& path, const TString& valueName, int defaultValue);
// Create missing keys; a failure is silent (false when the key could not be opened).
bool WriteRegString(const TString& path, const TString& valueName, const TString& text);
bool WriteRegInteger(const TString& path, const TString& valueName, int value);

// Reads keyPath's default value, or, when no such key exists, the value named by
// the last path element of its parent; at most 255 characters, whatever the type.
// keyPath has no leading backslash. False (and empty) when nothing was read.
bool ReadRegistryValue(HKEY root, const TString& keyPath, TString& value);

// ReadRegistryValue on a root-letter path: the resolved key path without its
// leading backslash (and, with dropTrailing, without one trailing backslash).
// True when the value is not empty.
bool ReadRegistryPathValue(const TString& path, const TString& projectName, TString& value, bool dropTrailing);

// Default value of HKEY_CURRENT_USER\Software\<node>\<name>. With ask, the user
// is asked to enter a missing value and the look-up is repeated.
TString LookupNodeValue(const TString& name, bool ask);

// Value of one placeholder name: a root-letter path, or a plain name below the
// registry node and then below HKEY_LOCAL_MACHINE\Software\Kestrel. True when
// the value is not empty.
bool LookupRegistryName(const TString& name, const TString& projectName, bool ask, TString& value);

// The shared registry-access object of the path operations: one root key, one
// open key, the access rights of the next open.
class TRegistryAccess {
public:
    TRegistryAccess() = default;
    ~TRegistryAccess() { CloseKey(); }
    TRegistryAccess(const TRegistryAccess&) = delete;
    TRegistryAccess& operator=(const TRegistryAccess&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;
    REGSAM Access = KEY_ALL_ACCESS;

    // key is absolute below RootKey (a leading "\" is ignored); closes the key open before.
    bool OpenKey(const TString& key, bool canCreate);
    void CloseKey();
    bool IsOpen() const { return current_ != nullptr; }
    HKEY CurrentKey() const { return current_; }

    bool ValueExists(const TString& name) const;
    // REG_SZ or REG_EXPAND_SZ; another type raises ERegistryException.
    TString ReadString(const TString& name) const;
    // REG_DWORD; another type raises ERegistryException.
    int ReadInteger(const TString& name) const;
    bool WriteString(const TString& name, const TString& text) const;
    bool WriteInteger(const TString& name, int value) const;
    bool DeleteValue(const TString& name) const;
    // Subkey names of the open key.
    std::vector<TString> SubKeyNames() const;
    // Numbers of subkeys and values of the open key; false when they cannot be queried.
    bool KeyInfo(DWORD& subKeys, DWORD& values) const;
    // Deletes the key below RootKey (a leading "\" ignored) with all its subkeys,
    // the last subkey first; closes the open key. Never deletes a root key itself.
    bool DeleteKey(const TString& key);

private:
    HKEY current_ = nullptr;
};

// The shared object (created on first use; SetProgramKey creates it at start).
TRegistryAccess& SharedRegistry();
// Program end.
void ReleaseSharedRegistry();
