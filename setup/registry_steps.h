#pragma once
// The install steps that change the system outside the target folder:
// registry entries, file types, the uninstall entry, program groups,
// shortcuts, fonts and the programs started before the parts.
//
// The base is virtual so that a final steps class can inherit these together
// with the copy steps: struct TSetupSteps : TCopySteps, TRegistrySteps {};
#include "install_steps.h"
#include "tstring.h"

#include <string>

// Writes text as REG_SZ below root: the last "\" after the first character
// separates key and value name (empty name: the default value). A key that
// cannot be opened writes nothing; errors are shown and passed over.
void SetRegistryString(HKEY root, const std::string& path, const std::string& text);
// The same with REG_DWORD.
void SetRegistryInteger(HKEY root, const std::string& path, int value);

// One "key path=value" entry of Register, Register n or RegisterX n of part.
void WriteRegisterEntry(TScriptInstall& engine, const std::string& entry, const std::string& part);

class TRegistrySteps : public virtual TInstallSteps {
public:
    bool ExecProgs(TScriptInstall& engine) override;
    bool InstallFonts(TScriptInstall& engine) override;
    std::string MakeGroup(TScriptInstall& engine, const std::string& groupName) override;
    void WriteRegisterEntries(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) override;
    void RegisterExtension(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) override;
    void WriteUninstallEntry(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) override;
    void MakeIcon(TScriptInstall& engine, const std::string& part, const TPartFolders& folders,
                  const std::string& mainGroupFolder) override;
    void WriteRegisterSection(TScriptInstall& engine) override;
};
