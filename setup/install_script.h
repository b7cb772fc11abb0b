#pragma once
// The install script: its document, the numbering rule of its lists, the
// expansion kinds of its values and the WinVersion names. The install engine
// owns one and reads every key through it.
#include "ini_document.h"
#include "script_names.h"

#include <functional>
#include <string>
#include <vector>

// How a value is expanded before use: registry placeholders (R), directory
// placeholders (D), or both in the given order.
enum class TExpansion { None, Registry, RegistryThenDir, Dir, DirThenRegistry };

class TInstallScript {
public:
    // A missing file gives an empty script.
    explicit TInstallScript(const std::string& path);

    const std::string& Path() const { return path_; }
    // Folder of the script with its "\".
    std::string Folder() const;

    // With the document's rules: an empty value gives the default.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue = "");
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue);
    std::int64_t ReadInt64(const std::string& section, const std::string& key, std::int64_t defaultValue);
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue);
    // The value (or default) expanded by kind, dir standing for %DIR%. False
    // when a directory placeholder had no value.
    bool ReadExpanded(const std::string& section, const std::string& key, const std::string& defaultValue,
                      TExpansion kind, std::string& value, const std::string& dir = "");

    // stem + number, the number cut to the list's digits (list_numbers.h).
    static std::string ListKey(const std::string& stem, int number);
    // Entries 1, 2, ... up to the first empty one (after expansion); a list
    // of limited digits ends at its largest number.
    std::vector<std::string> ReadList(const std::string& section, const std::string& stem,
                                      TExpansion kind = TExpansion::None);

    // Told the section and key of every read when set; the programs set none.
    std::function<void(const std::string& section, const std::string& key)> OnRead;

private:
    void Reading(const std::string& section, const std::string& key) const;

    std::string path_;
    TIni document_;
};

// Expands text by kind; false when a directory placeholder had no value.
// Registry placeholders are expanded in the long form, asking for a missing
// plain name.
bool ExpandValue(std::string& text, TExpansion kind, const std::string& dir = "");

// The name WinVersion values use for a Windows version code; empty for the
// versions that WinVersion does not restrict.
std::string WinVersionName(int versionCode);
// Whether a part with this WinVersion value is installed on that version:
// an empty value, an unrestricted version, or its name anywhere in the value
// (letter case ignored).
bool WinVersionSelects(const std::string& value, int versionCode);
