#pragma once
// Which keys each section of the install and uninstall scripts holds, as the
// programs read them: the packer's script checker judges scripts by these
// tables, so a key the programs read is named here as well as in script_names.h.
#include "script_names.h"

#include <vector>

// A key numbered with the entries of a list of the same section: FileNoCopy3
// belongs to File3.
struct TPairedKey {
    const TScriptChar* Stem;
    const TScriptChar* List;
};

struct TSectionKeys {
    std::vector<const TScriptChar*> Plain;
    std::vector<const TScriptChar*> Lists;  // stems; how far each goes: list_numbers.h
    std::vector<TPairedKey> Paired;
};

// The install script.
const TSectionKeys& InstallProjectKeys();
const TSectionKeys& InstallPartKeys();
const TSectionKeys& RegisterSectionKeys();  // R1, R2, ...
const TSectionKeys& StopRunKeys();          // S1, S2, ...
// 1, 2, ...: [CheckRun] in both scripts, the uninstall script's lists.
const TSectionKeys& NumberedListKeys();
// The uninstall script.
const TSectionKeys& UninstallProjectKeys();
const TSectionKeys& DelFilesKeys();

// The sections each program reads besides the install script's parts, in the
// order the checker suggests them.
const std::vector<const TScriptChar*>& InstallSections();
const std::vector<const TScriptChar*>& UninstallSections();
