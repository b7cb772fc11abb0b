#pragma once
// The removal engine: works through an uninstall script in fixed phases
// (confirmation, close request, running programs, remaining registrations,
// files, Start-menu groups, machine registry, installs record, user registry,
// uninstall entry). Every question and notice passes the message responder,
// so the engine runs without its window.
#include "exception.h"
#include "folder_guard.h"
#include "progress_throttle.h"
#include "registry_notation.h"
#include "stop_token.h"
#include "uninstall_script.h"

#include <functional>
#include <memory>
#include <vector>

// Raised where the script makes the program end at once; what was removed
// before stays removed. Silent as every EAbort: the notice has been shown.
class EProgramEnd : public EAbort {};

class TRemovalEngine {
public:
    TRemovalEngine();

    std::unique_ptr<TUninstallScript> ScriptIni;
    TString ProjectName;
    TRegistryAccess Registry;
    bool TestMode = false;
    // Cancel of the window; reset when a removal begins.
    TStopToken Stop;
    // Folders no phase touches (the tests add a profile of their own).
    TProtectedFolders Protected = TProtectedFolders::OfSystem();
    // Where a recorded shortcut may lie (the tests add a Start menu of their own).
    std::vector<TString> ShortcutFolders = StartMenuFolders();

    // The window's labels: the current phase (Label2) and file operation (LabelProgress).
    std::function<void(const TString&)> ShowPhase;
    std::function<void(const TString&)> ShowProgress;
    // Lets the window process its pending messages (the cancel button among them).
    std::function<void()> ProcessMessages;
    // ShowProgress at most once per interval; the first text of a phase, the
    // last one before the next phase or notice, and the final one always show.
    TProgressThrottle ProgressDisplay;

    // True when every phase ran to its end; false when the user declined, a
    // check refused, Dir is wrong or the cancel button was pressed. Raises
    // EProgramEnd, before anything is removed, for ".." and for a "/s" pattern
    // that does not name a folder strictly below Dir (or, absolute, at least
    // two levels below a drive root) or that names a protected folder.
    bool RunUninstall();
    // Shows the progress text passed over since the last one shown.
    void FlushProgress();

    // In test mode a notice, true when anything matches; otherwise EraseFiles succeeded.
    bool EraseInFolder(const TString& folder, const TString& mask, bool readOnly);
    // folder ends with "\"; subfolders first, then folder's files, then folder itself when empty.
    void EraseTree(const TString& folder, const TString& mask, bool readOnly);

private:
    // One DelFiles entry, judged before any is carried out; Folder is empty
    // when the entry names nothing the engine may touch.
    struct TDelFilesEntry {
        TString Folder, Mask;
        bool ReadOnly = false, Recursive = false;
    };

    bool CheckRunningPrograms(const TString& node);
    bool CheckRemainingRegistrations();
    bool EraseFilesPhase(const TString& node);
    // False at the end of the list; ends the program for "..", and for "/s" on a folder not strictly the product's.
    bool ReadDelFilesEntry(int n, const TString& node, const TString& baseFolder, TDelFilesEntry& result);
    void RemoveGroups();
    // Deletes the shortcuts recorded below key; false when there is no such record.
    bool DeleteRecordedLinks(const TString& key);
    // Phases 6 and 8.
    void RemoveRegistryKeys(HKEY root, const TString& section, const TString& rootName, bool valueFallback);
    void RemoveInstallsRecord();
    void RemoveUninstallEntry();
    void RemoveFolder(const TString& folder);
    void Phase(const TString& text);
    void Progress(const TString& text, bool final = false);
    void Pump();
    // False when the cancel button was pressed.
    bool PumpAndCheck();

    TString progressText_;  // the latest text given to Progress
};

// True when the folder (one trailing "\" ignored) holds nothing but "." entries; false when missing.
bool IsFolderEmpty(const TString& folder);
// True when a file or folder of that name exists; "C:" or "C:\" asks for any entry on the drive.
bool PathExists(const TString& path);
// Compares the running programs with name: whole paths with fullPath, file names
// otherwise, letters A to Z without case.
bool IsModuleRunning(const TString& name, bool fullPath);
// Subkey names of key (root-letter notation) except excepted, each followed by CR LF.
TString OtherSubKeys(const TString& key, const TString& excepted);
// The registered close request of the makers' programs, posted to all top-level windows.
void PostCloseRequest();
