/*
 * Gives the install engine typed and expanded values from one script document. Each read first
 * reports its section and key to OnRead, then leaves defaults and conversion to the document.
 * ReadList combines the key numbering of ListKey with ReadExpanded, which hands the raw value to
 * ExpandValue. The WinVersion functions at the end need no script; they work on a value already
 * read.
 */
#include "install_script.h"

#include "directory_placeholders.h"
#include "file_utilities.h"
#include "list_numbers.h"
#include "registry_placeholders.h"
#include "text_utilities.h"

TInstallScript::TInstallScript(const std::string& path) : path_(path), document_(path) {}

std::string TInstallScript::Folder() const { return ExtractFilePath(path_); }

// Called before the lookup, so the listener also hears of keys that are missing and fall back to
// the default.
void TInstallScript::Reading(const std::string& section, const std::string& key) const {
    if (OnRead) OnRead(section, key);
}

std::string TInstallScript::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) {
    Reading(section, key);
    return document_.ReadString(section, key, defaultValue);
}

int TInstallScript::ReadInteger(const std::string& section, const std::string& key, int defaultValue) {
    Reading(section, key);
    return document_.ReadInteger(section, key, defaultValue);
}

std::int64_t TInstallScript::ReadInt64(const std::string& section, const std::string& key, std::int64_t defaultValue) {
    Reading(section, key);
    return document_.ReadInt64(section, key, defaultValue);
}

bool TInstallScript::ReadBool(const std::string& section, const std::string& key, bool defaultValue) {
    Reading(section, key);
    return document_.ReadBool(section, key, defaultValue);
}

bool TInstallScript::ReadExpanded(const std::string& section, const std::string& key, const std::string& defaultValue,
                                  TExpansion kind, std::string& value, const std::string& dir) {
    value = ReadString(section, key, defaultValue);
    return ExpandValue(value, kind, dir);
}

// Extra digits are cut from the right: for Part, with 4 digits, number 12345 gives "Part1234".
// Stems without a limit keep the whole number.
std::string TInstallScript::ListKey(const std::string& stem, int number) {
    const int digits = ListDigits(stem);
    std::string text = IntToStr(number);
    if (digits > 0 && static_cast<int>(text.size()) > digits) text.resize(digits);
    return stem + text;
}

std::vector<std::string> TInstallScript::ReadList(const std::string& section, const std::string& stem,
                                                  TExpansion kind) {
    std::vector<std::string> entries;
    // Without this bound ListKey would cut 10000 to 1000 for a list of 4 digits and read an
    // earlier entry again.
    const int last = LastListNumber(stem);
    for (int number = 1; number <= last; ++number) {
        std::string value;
        ReadExpanded(section, ListKey(stem, number), "", kind, value);
        if (value.empty()) break;
        entries.push_back(value);
    }
    return entries;
}

bool ExpandValue(std::string& text, TExpansion kind, const std::string& dir) {
    switch (kind) {
    case TExpansion::None: return true;
    case TExpansion::Registry: ExpandRegistryPlaceholders(text, "", true); return true;
    case TExpansion::RegistryThenDir:
        // Registry first, so directory placeholders that come out of a registry value are expanded
        // as well.
        ExpandRegistryPlaceholders(text, "", true);
        return ExpandDirPlaceholders(text, dir);
    case TExpansion::Dir: return ExpandDirPlaceholders(text, dir);
    case TExpansion::DirThenRegistry: {
        // The result is kept because the registry pass runs even when a directory placeholder had
        // no value.
        const bool complete = ExpandDirPlaceholders(text, dir);
        ExpandRegistryPlaceholders(text, "", true);
        return complete;
    }
    }
    return true;
}

std::string WinVersionName(int versionCode) {
    switch (versionCode) {
    case 3: return "95";
    case 4:               // 98
    case 6: return "98";  // ME
    case 7: return "NT";
    case 8: return "2000";
    case 9: return "XP";
    case 10: return "2003";
    case 11: return "Vista";
    default: return "";  // 64-bit variants, 2008, 7 and unknown systems
    }
}

// With the value "95,98", code 7 gives "NT", which is not found, so the part is left out; code 12
// has no name, so the part is installed.
bool WinVersionSelects(const std::string& value, int versionCode) {
    const std::string name = WinVersionName(versionCode);
    return value.empty() || name.empty() || PosText(name, value) > 0;
}
