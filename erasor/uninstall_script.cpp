/*
 * Reads the script's values by section and key; ListEntry turns its number into the key name and
 * gets the value through ReadString.
 */
#include "uninstall_script.h"

#include "text_utilities.h"

TString TUninstallScript::ReadString(const TString& section, const TString& key, const TString& defaultValue) const {
    TCHAR buffer[2048];
    const DWORD length =
        GetPrivateProfileString(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, 2048, path_.c_str());
    return TString(buffer, length);
}

TString TUninstallScript::ListEntry(const TString& section, int n) const { return ReadString(section, IntToStr(n)); }
