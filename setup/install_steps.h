#pragma once
// The steps an installation is made of, as the run sequence of the install
// engine calls them: copying, downloads, registry, fonts, programs, group,
// shortcut, uninstall entry, clean-up and sub-projects. Each step that has
// not been built yet fails loudly: it raises instead of pretending success.
#include "directory_placeholders.h"
#include "exception.h"

#include <string>

class TScriptInstall;

class TInstallSteps {
public:
    virtual ~TInstallSteps() = default;

    // Phases before the parts; false when the phase failed.
    virtual bool CopyWinFiles(TScriptInstall&) { NotBuilt("CopyWinFiles"); }
    virtual bool CopyWinSystemFiles(TScriptInstall&) { NotBuilt("CopyWinSystemFiles"); }
    virtual bool CopyWinSystem32Files(TScriptInstall&) { NotBuilt("CopyWinSystem32Files"); }
    virtual bool ExecProgs(TScriptInstall&) { NotBuilt("ExecProgs"); }
    virtual bool InstallFonts(TScriptInstall&) { NotBuilt("InstallFonts"); }
    // Makes the project's program group; gives its folder.
    virtual std::string MakeGroup(TScriptInstall&, const std::string& /*groupName*/) { NotBuilt("MakeGroup"); }

    // Steps of one part (part name in capitals).
    // Register, Register n, RegisterX n of the part.
    virtual void WriteRegisterEntries(TScriptInstall&, const std::string& /*part*/, const TPartFolders&) {
        NotBuilt("WriteRegisterEntries");
    }
    // URLDir n; false when a download failed.
    virtual bool Downloads(TScriptInstall&, const std::string& /*part*/, const TPartFolders&) { NotBuilt("Downloads"); }
    // Copies the part's files; countOnly counts them as unchanged without copying.
    virtual bool CopyFilesOf(TScriptInstall&, const std::string& /*part*/, const TPartFolders&, bool /*countOnly*/) {
        NotBuilt("CopyFilesOf");
    }
    virtual void RegisterExtension(TScriptInstall&, const std::string& /*part*/, const TPartFolders&) {
        NotBuilt("RegisterExtension");
    }
    virtual void WriteUninstallEntry(TScriptInstall&, const std::string& /*part*/, const TPartFolders&) {
        NotBuilt("WriteUninstallEntry");
    }
    virtual void MakeIcon(TScriptInstall&, const std::string& /*part*/, const TPartFolders&,
                          const std::string& /*mainGroupFolder*/) {
        NotBuilt("MakeIcon");
    }
    // Runs the sub-project script in its own modal window; 1 when that
    // window closed with OK, 2 otherwise.
    virtual int RunSubProject(TScriptInstall&, const std::string& /*part*/, const std::string& /*scriptPath*/) {
        NotBuilt("RunSubProject");
    }

    // The entries of the Register section, written after every part.
    virtual void WriteRegisterSection(TScriptInstall&) { NotBuilt("WriteRegisterSection"); }
    // The DelExt clean-up after the parts.
    virtual void SetAsideUnusedFiles(TScriptInstall&) { NotBuilt("SetAsideUnusedFiles"); }

protected:
    [[noreturn]] static void NotBuilt(const char* step) {
        throw Exception(std::string("Installationsschritt ") + step + " ist noch nicht verfügbar.");
    }
};
