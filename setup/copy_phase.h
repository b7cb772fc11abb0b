#pragma once
// The copying steps of the install engine: the Windows folder phases before
// the parts and the copy phase of each part with its delete list, file list,
// macro files and the files it declares its own. The single-file decisions
// are the file handler's.
#include "install_steps.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class THttpClient;

// Beside "tocopy.txt" in a web folder: the digests, in the form sha256sum writes.
inline constexpr char kDigestListName[] = "tocopy.sha256";

// The base is virtual so that one steps class can combine this with the other step units.
class TCopySteps : public virtual TInstallSteps {
public:
    bool CopyWinFiles(TScriptInstall& engine) override;
    bool CopyWinSystemFiles(TScriptInstall& engine) override;
    bool CopyWinSystem32Files(TScriptInstall& engine) override;
    bool CopyFilesOf(TScriptInstall& engine, const std::string& part, const TPartFolders& folders,
                     bool countOnly) override;
    // The URLDir n web folders: fetches the files their "tocopy.txt" lists
    // when the local copy is older or differs in size. With URLSha n the
    // folder's "tocopy.sha256" must have that digest, and the list and every
    // file fetched must have the digests it gives.
    bool Downloads(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) override;

    // DelExt: moves files of the installation's folders that it did not
    // handle and whose extension is listed into an "old" folder.
    void SetAsideUnusedFiles(TScriptInstall& engine) override;

    TCopySteps();
    ~TCopySteps() override;

    // Windows and system folder with "\"; empty means the running system's.
    // Tests point them at scratch folders.
    std::string WindowsFolder;
    std::string SystemFolder;
    // Made on the first download; tests may set their own.
    std::unique_ptr<THttpClient> Http;

private:
    std::string WinFolder() const;
    std::string SysFolder() const;
    enum class TListOutcome {
        Done,       // every listed file is in place
        Failed,     // some were not copied; the user let the list go on
        Cancelled,  // the user ended the list in a warning
        Stopped,    // the stop flag ended it
    };
    // digests: name as listed -> SHA-256, when the web folder is verified.
    TListOutcome FetchListed(TScriptInstall& engine, const std::string& part, const TPartFolders& folders,
                             const std::string& address, const std::vector<std::string>& lines,
                             const std::map<std::string, std::string>* digests);
};

// Copies a text file line by line with its macros (%DIR%, %CD%, ...)
// expanded; unless overrideNewer, asks before replacing a newer destination.
void CopyMacroFile(TScriptInstall& engine, const std::string& source, const std::string& dest, bool overrideNewer);

// One macro line expanded; sourcePath gives %CD% and %SELFDIR%, targetFolder
// (with "\") the %DIR% family; projectName is for %§...% registry tokens.
std::string ExpandMacroLine(std::string line, const std::string& sourcePath, const std::string& targetFolder,
                            const std::string& projectName);

// Adds the existing entries matching the part's Hold n to HandledFiles.
void AddHoldFiles(TScriptInstall& engine, const std::string& copyDestination, const std::string& part);
