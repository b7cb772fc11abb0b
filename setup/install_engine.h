#pragma once
// The install engine of one project window: holds the install script, reads
// its keys with their defaults and expansions, and forms the folders of the
// installation.
#include "directory_placeholders.h"
#include "install_script.h"
#include "install_steps.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFormSubProj;
class TFileHandler;
class TIni;

// A file the installation dealt with: destination in capitals and the kind
// of its OnFileDone event (0 for files added without one).
struct THandledFile {
    std::string Path;
    int Kind = 0;
};

// Free bytes of a drive by its letter; -1 when it cannot be queried.
std::int64_t DriveFreeSpace(char letter);
// Full program paths of the running processes that can be queried.
std::vector<std::string> RunningProgramPaths();

class TScriptInstall {
public:
    // Without a file handler the program's shared one is used.
    explicit TScriptInstall(TFormSubProj* window, TFileHandler* files = nullptr);
    ~TScriptInstall();

    // Reads the install script (a missing file gives an empty one) and
    // proposes the target folder.
    void LoadScript(const std::string& path);

    // --- Run sequence ---
    // False when a program of the CheckRun section is running and the user
    // does not want to retry.
    bool CheckRun();
    // The whole installation into TargetFolder; memoLines gets the list of
    // copied files in talk mode 2.
    bool Install(std::string& memoLines);
    bool DoInstall();
    bool InstallPart(const std::string& partName, const std::string& mainGroupFolder);
    // The part's Cond question with its macros; true without Cond.
    bool AskCondition(const TPartFolders& folders, const std::string& part, char targetDrive);
    // 0 without Install key, 1 when the sub-project closed with OK, 2 otherwise.
    int InstallSubProject(const std::string& part);
    // The file handler's OnFileDone.
    void FileDone(TFileHandler& sender, int kind);
    void Finish();
    // Writes a folder the installation created into the install record.
    void RecordFolder(const std::string& folder);
    // An information box when TraceLevel is set; a trace with a level needs
    // that level or "9".
    void Trace(const std::string& text, char level = 0);
    void Progress(const std::string& text, const std::string& secondText = "");

    // --- Project section ---
    // Plain keys with the document's default rules.
    std::string ProjectString(const std::string& key, const std::string& defaultValue = "");
    int ProjectInteger(const std::string& key, int defaultValue);
    bool ProjectBool(const std::string& key, bool defaultValue);
    // Registry placeholders expanded: Memo, ParentGroup, RegistryNode and
    // the Project list entries.
    std::string ProjectExpanded(const std::string& key, const std::string& defaultValue = "");
    // A Project list (Part, Win, WSys, W32Sys, Exec, Font), entries expanded.
    std::vector<std::string> ProjectList(const std::string& stem);
    // One numbered Project key (WinSys n, FontName n, ...), expanded.
    std::string ProjectListEntry(const std::string& stem, int number);

    std::string HeadLine();      // default Name
    std::string ProposedPath();  // Path, default "%PDIR%\Kestrel\XXX", not expanded
    bool FromBrisk();
    std::string ScriptIPath();  // IPath as written
    std::string Group();        // default "Group= (untitled)"
    std::string ParentGroup();  // R
    int Color1();               // default $F4F1D7
    int Color2();               // default $CABB88
    // talk; the window gives its default.
    int Talk(int windowDefault);
    std::string Memo();     // R
    std::string Version();  // default "°"
    // Instit; the About box gives its own text as default.
    std::string Instit(const std::string& aboutDefault);
    // Bytes as the progress range (default 100000) and as the space needed (default 0).
    std::int64_t Bytes();
    std::int64_t NeededBytes();
    bool Need83();
    bool RestorePointWanted();
    std::string ScriptRegistryNode();  // RegistryNode, R
    std::vector<std::string> PartNames();

    // --- Part sections (the section name ignores letter case) ---
    std::string PartString(const std::string& part, const std::string& key, const std::string& defaultValue = "");
    int PartInteger(const std::string& part, const std::string& key, int defaultValue);
    bool PartBool(const std::string& part, const std::string& key, bool defaultValue);
    // The value expanded by kind with dir as %DIR%; false when a directory
    // placeholder had no value (the caller decides about the message).
    bool PartExpanded(const std::string& part, const std::string& key, const std::string& defaultValue, TExpansion kind,
                      const std::string& dir, std::string& value);
    // A part list (File, Del, Hold, URLDir, FileMacro, Register, RegisterX), not expanded.
    std::vector<std::string> PartList(const std::string& part, const std::string& stem);
    // One numbered part key, including the paired keys (FileNoCopy n, FileN n, ...).
    std::string PartListEntry(const std::string& part, const std::string& stem, int number);

    // Progress text when the part begins: its key in the Headline section, default the part name.
    std::string HeadlineText(const std::string& part);
    // Progress text of the part: its HeadLine, default the part name in capitals.
    std::string PartHeadLine(const std::string& part);
    // Name of the part's shortcut, default the part name in capitals.
    std::string ShortcutName(const std::string& part);
    // FileMacroN n, default FileMacro n.
    std::string FileMacroName(const std::string& part, int number);
    // Whether WinVersion lets the part install on the running system.
    bool WinVersionAllows(const std::string& part);

    // --- Folders ---
    // From the sibling product's record, the installs record, or Path.
    std::string DefaultTargetFolder();
    // Stores the folder with a trailing "\".
    void SetTargetFolder(const std::string& folder);
    // Dir, part target, copy destination and source folder of the part.
    TPartFolders PartFolders(const std::string& part);

    TFormSubProj* Window;
    TFileHandler* Files;
    // The steps the run sequence calls; replaced by the units that build them.
    std::unique_ptr<TInstallSteps> Steps;
    // Free space of a drive letter (the disk-space check and %DISKFREE%).
    std::function<std::int64_t(char)> FreeSpace = DriveFreeSpace;
    std::function<void(const std::string&, const std::string&)> OnProgress;
    // Given to every script LoadScript reads (TInstallScript::OnRead).
    std::function<void(const std::string& section, const std::string& key)> OnScriptRead;
    std::unique_ptr<TInstallScript> Script;
    // "Deinst.ins" in the target folder, while Install runs.
    std::unique_ptr<TIni> Record;
    // IPath with "\"; for traces.
    std::string IPath;
    std::vector<std::string> Parts;
    // Start-menu folders this installation created, and the shortcuts it made:
    // the uninstaller removes only these.
    std::vector<std::string> GroupFolders;
    std::vector<std::string> MadeLinks;
    // GroupReg of the last uninstall entry written: where MadeLinks are recorded.
    std::string LinksRecord;
    // While DoInstall runs.
    std::unique_ptr<std::vector<THandledFile>> HandledFiles;
    int Unchanged = 0;
    int Updated = 0;
    int SetAside = 0;
    int FolderNumber = 1;
    int FontNumber = 1;
    std::string* MemoLines = nullptr;
    int TalkMode = 0;
    // First character of "Diagnose", blank when missing.
    char TraceLevel = ' ';
    // Name of Project.
    std::string ProjectName;
    // Folder of the script + IPath, with "\".
    std::string SourceRoot;
    // Always ends with "\".
    std::string TargetFolder;
    // Group of Project.
    std::string GroupName;
    // False when "$MissingList.txt" lies beside the script: patterns matching nothing pass silently.
    bool ReportMissing = true;
};
