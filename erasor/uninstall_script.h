#pragma once
// The uninstall script, read through the system's profile-file interface:
// names compared without case, values trimmed, at most 2,047 characters each.
#include "tstring.h"

class TUninstallScript {
public:
    explicit TUninstallScript(const TString& path) : path_(path) {}

    const TString& Path() const { return path_; }
    TString ReadString(const TString& section, const TString& key, const TString& defaultValue = TString()) const;
    // Entry n of a numbered list ("1", "2", ...); a list ends at the first empty entry.
    TString ListEntry(const TString& section, int n) const;

private:
    TString path_;
};
