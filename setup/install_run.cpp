// The run sequence of the install engine: the checks before an installation,
// the phases before the parts, the parts with their steps, and the end.
#include "install_engine.h"

#include "application.h"
#include "file_handler.h"
#include "resource.h"
#include "file_utilities.h"
#include "ini_document.h"
#include "message_boxes.h"
#include "registry_notation.h"
#include "registry_placeholders.h"
#include "running_programs.h"
#include "scoped_resources.h"
#include "stop_token.h"
#include "system_utilities.h"
#include "text_utilities.h"

#include <windows.h>
#include <psapi.h>

namespace {

// Works on its own copy, so the caller's string keeps its letter case.
std::string Upper(std::string text) {
    UpperAnsi(text);
    return text;
}

// A folder of that name counts as missing, and so does a path whose attributes cannot be read.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The colon counts as a separator too, so "C:setup.exe" gives "setup.exe"; a path that ends in a
// separator gives an empty name.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends to lines without clearing them first. When the file cannot be read, lines stay as they
// were.
bool LoadLines(const std::string& path, std::vector<std::string>& lines) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    for (std::string& line : SplitLinesAtLF(bytes)) lines.push_back(std::move(line));
    return true;
}

}  // namespace

// Takes capital letters only, so callers raise the case first; the ' ' that stands for an empty
// target folder gives -1, as does a drive that cannot be queried. The result is what the calling
// user may still use, which a disk quota can make smaller than the free space of the drive.
std::int64_t DriveFreeSpace(char letter) {
    if (letter < 'A' || letter > 'Z') return -1;
    const char root[] = {letter, ':', '\\', '\0'};
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(root, &available, &total, &free)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

std::vector<std::string> RunningProgramPaths() {
    std::vector<std::string> paths;
    ListRunningModules(paths);
    return paths;
}

// The default Steps object throws in every step, so the owner has to put a working one in its
// place before Install; TFormSubProj::CreateEngine does so.
TScriptInstall::TScriptInstall(TFormSubProj* window, TFileHandler* files)
    : Window(window), Files(files ? files : &SharedFileHandler()), Steps(std::make_unique<TInstallSteps>()) {}

// Install gives the handler its own events back, so none of the engine's stays behind.
TScriptInstall::~TScriptInstall() = default;

// Has to run before Install, and again after a successful one, because Finish releases the script.
// State of an earlier script is dropped first; the name, target folder and group are then taken
// from the new one.
void TScriptInstall::LoadScript(const std::string& path) {
    Script.reset();
    Files->ResetCounters();
    GroupFolders.clear();
    MadeLinks.clear();
    LinksRecord.clear();
    Script = std::make_unique<TInstallScript>(path);
    // Hooked up before the reads below, so that the listener hears of them as well.
    Script->OnRead = OnScriptRead;
    ReportMissing = !FileExists(Script->Folder() + "$MissingList.txt");
    SourceRoot = SourceRootOf(path, ScriptIPath());
    ProjectName = ProjectString(ScriptKey::Name);
    SetTargetFolder(DefaultTargetFolder());
    GroupName = Group();
}

void TScriptInstall::Progress(const std::string& text, const std::string& secondText) {
    if (OnProgress) OnProgress(text, secondText);
}

// A blank TraceLevel turns tracing off. Otherwise level 0 is shown at any setting, and another
// level only when it equals TraceLevel or TraceLevel is '9': with "3" in Diagnose the '3' message
// before MakeIcon appears, with "1" it does not.
void TScriptInstall::Trace(const std::string& text, char level) {
    if (TraceLevel == ' ') return;
    if (level && TraceLevel != level && TraceLevel != '9') return;
    MsgInfo(TPlainText{text}, kNoOwner);
}

// True once a whole pass over the list finds none of its programs running, which includes an empty
// list; false when the user declines to go on. The list ends at its first empty entry.
bool TScriptInstall::CheckRun() {
    Sleep(400);  // programs told to stop get time to end
    for (int n = 1;; ++n) {
        // A stop noticed here does not end the loop; BitBtnInstallNowClick looks at UserStop after
        // the return.
        UserStop.Poll();
        std::string entry =
            Script->ReadString(ScriptSection::CheckRun, TInstallScript::ListKey(ScriptKey::Numbered, n));
        if (entry.empty()) return true;
        ExpandRegistryPlaceholdersShort(entry, ProjectName);
        bool running = false;
        for (const std::string& program : RunningProgramPaths())
            if (SameTextIgnoringAsciiCase(program, entry)) running = true;
        if (!running) continue;
        if (MsgQuestion(Application.LoadStr(IDS_FileInUse, {FileNameOf(entry)})) != IDYES) return false;
        // The loop's increment makes this 1, so after a Yes every entry is tested again, including
        // those that had passed: one of their programs may have been started meanwhile.
        n = 0;
    }
}

// Prepares the run, calls DoInstall and closes the record. The address of memoLines is kept for
// DoInstall, so the string must outlive the call. After a failure the script stays loaded and
// Install can be called again; after a success it returns false until the next LoadScript.
bool TScriptInstall::Install(std::string& memoLines) {
    if (!Script) return false;  // Finish released it
    MemoLines = &memoLines;
    // Only the first character counts; a missing or empty value leaves tracing off.
    const std::string diagnose = ReadRegString("M\\Software\\Kestrel\\", "Diagnose", "");
    TraceLevel = diagnose.empty() ? ' ' : diagnose[0];

    if (Need83() && !Is8dot3Enabled()) {
        if (MsgQuestion(TPlainText{Application.LoadStr(IDS_Needs83, {ProjectName})}, kNoOwner) == IDYES) {
            // 0 lets NTFS create short names again. Both answers end this attempt with false;
            // after a Yes the program is told to terminate too.
            WriteRegInteger("M\\SYSTEM\\CurrentControlSet\\Control\\FileSystem", "NtfsDisable8dot3NameCreation", 0);
            MsgInfo(Application.LoadStr(IDS_Restart83), kNoOwner);
            Application.Terminate();
        }
        return false;
    }

    // The file handler gets back the events it had before Install set its own.
    TScopeExit restoreEvents{
        [&files = *Files, fileDone = Files->OnFileDone, folderCreated = Files->OnFolderCreated]() mutable {
            // These copies were taken when the guard was built, so it has to stand before the two
            // assignments below. It runs on every way out, exceptions included.
            files.OnFileDone = std::move(fileDone);
            files.OnFolderCreated = std::move(folderCreated);
        }};
    Files->OnFileDone = [this](TFileHandler& sender, int kind) { FileDone(sender, kind); };
    // Every folder the installation creates goes into the install record.
    Files->OnFolderCreated = [this](TFileHandler&, const std::string& folder) { RecordFolder(folder); };
    UserStop.Reset();
    Parts = PartNames();
    IPath = ScriptIPath();
    if (!IPath.empty()) IPath = WithBackslash(IPath);

    Progress("Init");
    // Opened before ForceFolder, because RecordFolder drops a folder while no record exists.
    Record = std::make_unique<TIni>(TargetFolder + "Deinst.ins");
    // The record goes with the run; its save is explicit on the normal paths,
    // so that a failed one reaches the caller.
    const TScopeExit closeRecord{[this] { Record.reset(); }};
    // Reset before the first folder can be created, so that the keys of this run start at P1.
    FolderNumber = 1;
    if (!Files->ForceFolder(TargetFolder)) {
        Record->Save();
        return false;
    }
    // Written before the installation proper, so the entry also remains when DoInstall fails.
    WriteRegString("M\\Software\\Kestrel\\Installs\\", ProjectName, TargetFolder);

    const bool result = DoInstall();
    if (result) {
        Progress("EndInstall");
        Finish();
    }
    Record->Save();
    return result;
}

// Checks the disk space, runs the fixed phases, makes the group, installs the parts in script
// order and then cleans up. The counters start at zero here, so the window's summary covers this
// run alone.
bool TScriptInstall::DoInstall() {
    Unchanged = Updated = SetAside = 0;
    FontNumber = 1;
    Trace("DoInstall1: " + Script->Path());
    DefaultCopyMode = kCopyAskDefault;

    Progress("CheckDiskSpace");
    const std::int64_t needed = NeededBytes();
    const char letter = TargetFolder.empty() ? ' ' : UpCaseAnsi(TargetFolder[0]);
    const std::int64_t free = FreeSpace(letter);
    // Strictly less: a target with exactly the needed number of bytes is refused.
    if (!(needed < free)) {
        MsgInfo(Application.LoadStr(IDS_DiskSpace, {std::string(1, letter), FormatSize(double(needed), false),
                                                    FormatSize(double(free), false)}),
                kNoOwner);
        return false;
    }

    // One row per phase, run in table order. The member pointers name virtual methods, so the call
    // reaches the overrides of the object in Steps.
    struct TPhase {
        const char* Text;
        // An empty text leaves the window's file name line as it is, while the single blank of
        // ExecProgs wipes it; see ShowProgressText.
        const char* SecondText;
        bool (TInstallSteps::*Step)(TScriptInstall&);
    };
    const TPhase phases[] = {
        {"CopyWinFiles", "", &TInstallSteps::CopyWinFiles},
        {"CopyWinSystemFiles", "", &TInstallSteps::CopyWinSystemFiles},
        {"CopyWinSystem32Files", "", &TInstallSteps::CopyWinSystem32Files},
        {"ExecProgs", " ", &TInstallSteps::ExecProgs},
        {"Fonts", "", &TInstallSteps::InstallFonts},
    };
    for (const TPhase& phase : phases) {
        Progress(phase.Text, phase.SecondText);
        const bool fonts = phase.Step == &TInstallSteps::InstallFonts;
        if (fonts) Trace("vor Fonts");
        const bool ok = (Steps.get()->*phase.Step)(*this);
        if (fonts) Trace("nach Fonts");
        // A failed phase ends the installation only together with a user stop; otherwise the next
        // phase follows.
        if (!ok && UserStop.Poll()) return false;
    }

    // Exists from here to the end of DoInstall. Files done in the phases above are counted by
    // FileDone but do not enter this list.
    HandledFiles = std::make_unique<std::vector<THandledFile>>();
    const TScopeExit dropHandled{[this] { HandledFiles.reset(); }};
    HandledFiles->reserve(8000);
    Progress("MakeGroup");
    Trace("vor MakeGroup");
    const std::string mainGroupFolder = Steps->MakeGroup(*this, GroupName);
    Trace("nach CreateGroup");

    bool result = true;
    bool stopped = false;
    for (const std::string& part : Parts) {
        // After a failed part the user decides: Yes goes on with the next part, anything else
        // makes the whole installation fail.
        if (!InstallPart(part, mainGroupFolder)) {
            if (MsgQuestionDefaultNo(Application.LoadStr(IDS_PartFailed, {part}), kNoOwner) != IDYES) {
                result = false;
                break;
            }
        }
        // A stop seen here leaves result true: Install still calls Finish, but the remaining parts
        // and the clean-up are skipped.
        if (UserStop.Poll()) {
            stopped = true;
            break;
        }
    }

    // After a stop the parts not installed would look unused.
    if (result && !stopped) Steps->SetAsideUnusedFiles(*this);

    // In this mode the copied files replace the memo's text; if none was copied, the memo stays as
    // it was. The paths are in capitals, as FileDone stores them.
    if (TalkMode == 2) {
        std::string copied;
        for (const THandledFile& file : *HandledFiles)
            if (file.Kind == kFileCopied) copied += file.Path + "\r\n";
        if (!copied.empty() && MemoLines) *MemoLines = Application.LoadStr(IDS_CopiedFiles) + "\r\n" + copied;
    }
    return result;
}

// Takes one of three ways: a sub-project in place of the part's own steps, mere counting when the
// condition failed, or the full sequence. False makes DoInstall ask whether to go on with the
// other parts.
bool TScriptInstall::InstallPart(const std::string& partName, const std::string& mainGroupFolder) {
    Progress(HeadlineText(partName));
    // The steps expect the part name in capitals.
    const std::string part = Upper(partName);
    Trace("Part " + part);
    // A part meant for other Windows versions counts as done.
    if (!WinVersionAllows(part)) return true;

    const TPartFolders folders = PartFolders(part);
    const char drive = TargetFolder.empty() ? ' ' : UpCaseAnsi(TargetFolder[0]);
    // Asked before the sub-project runs, although that runs whatever the answer; the answer then
    // decides whether its failure matters.
    const bool conditionPassed = AskCondition(folders, part, drive);
    const int subProject = InstallSubProject(part);
    const bool optional = PartBool(part, ScriptKey::Fak, false);

    bool reachedIcon = false;
    if (subProject != 0) {
        // Only a sub-project that was not closed with OK, whose condition had passed and which is
        // not marked optional, stops the installation.
        if (subProject == 2 && conditionPassed && !optional) {
            UserStop.Request();
            const std::string abortText = PartString(part, ScriptKey::AbortText);
            if (!abortText.empty()) MsgInfo(abortText, kNoOwner);
        }
    } else if (!conditionPassed) {
        Steps->CopyFilesOf(*this, part, folders, true);
    } else {
        Progress(PartHeadLine(part));
        Steps->WriteRegisterEntries(*this, part, folders);
        // toIcon means skipping ahead to the shortcut: after a failed download nothing is copied
        // and neither the extension nor the uninstall entry is written, but MakeIcon still runs.
        bool toIcon = !Steps->Downloads(*this, part, folders);
        if (!toIcon) {
            Trace("vor CopyPacked");
            if (!Steps->CopyFilesOf(*this, part, folders, false)) {
                if (UserStop.Poll()) return false;
                if (MsgQuestion(Application.LoadStr(IDS_Continue)) != IDYES) return false;
                // Going on after a failed copy also leaves out the extension and the uninstall
                // entry.
                toIcon = true;
            }
        }
        if (!toIcon) {
            Steps->RegisterExtension(*this, part, folders);
            Steps->WriteUninstallEntry(*this, part, folders);
        }
        Trace("vor MakeIcon:\r" + part + ": " + folders.Dir, '3');
        Steps->MakeIcon(*this, part, folders, mainGroupFolder);
        reachedIcon = true;
    }

    if (!UserStop.Poll()) {
        // Also reached by parts that ran as a sub-project or failed their condition.
        Steps->WriteRegisterSection(*this);
        return true;
    }
    // After a stop the part counts as done only if it got as far as its shortcut.
    return reachedIcon;
}

// Cond names a text file in the part's source folder. Its text, with the placeholders filled in,
// becomes a question, and Yes passes. A part without Cond passes unasked; a missing file fails the
// condition.
bool TScriptInstall::AskCondition(const TPartFolders& folders, const std::string& part, char targetDrive) {
    const std::string cond = PartString(part, ScriptKey::Cond);
    if (cond.empty()) return true;
    const std::string path = SourceRoot + folders.Dir + cond;
    std::vector<std::string> lines;
    if (!LoadLines(path, lines)) {
        MsgInfo(TPlainText{path + "\rnot found."});
        return false;
    }
    std::string text;
    for (std::string line : lines) {
        // The limit applies before expansion; inserted values may make the line longer.
        if (line.size() > 255) line.resize(255);
        std::size_t scan = 0;
        for (std::size_t open; (open = line.find('%', scan)) != std::string::npos;) {
            if (open + 1 < line.size() && line[open + 1] == '%') {
                // A doubled percent sign stays in the text as two characters and opens no
                // placeholder.
                scan = open + 2;
                continue;
            }
            const std::size_t close = line.find('%', open + 1);
            // A percent sign without a partner ends the search; the rest of the line stays
            // literal.
            if (close == std::string::npos) break;
            const std::string name = Upper(line.substr(open + 1, close - open - 1));
            // An unknown name is replaced by itself in capitals, without its percent signs:
            // "%foo%" becomes "FOO".
            std::string value = name;
            if (name.rfind("FSIZE ", 0) == 0) {
                // "FSIZE " has 6 characters, so "%fsize *.exe%" leaves the pattern "*.EXE", looked
                // up in the part's source folder.
                std::string pattern = name.substr(6);
                TrimLeftBlanks(pattern);
                std::int64_t total = 0;
                for (const TFileEntry& file : FileList(folders.Source + pattern, false, true))
                    if (file.Info) total += file.Info->Size;
                value = FormatSize(double(total), false);
            } else if (name.rfind("DISKFREE", 0) == 0) {
                value = FormatSize(double(FreeSpace(targetDrive)), false);
            }
            line.replace(open, close - open + 1, value);
            // Goes on behind the inserted value, so percent signs within it are not expanded. In
            // "Use %foo%" the signs are at 4 and 8; "FOO" replaces 5 characters and the search
            // resumes at 7.
            scan = open + value.size();
        }
        text += line + "\r\n";
    }
    return MsgQuestionPlain(text, kNoOwner) == IDYES;
}

// 0 means that the part has no sub-project, 1 that it closed with OK, 2 any other end. The script
// is looked up relative to this script's folder.
int TScriptInstall::InstallSubProject(const std::string& part) {
    const std::string script = PartString(part, ScriptKey::Install);
    if (script.empty()) return 0;
    return Steps->RunSubProject(*this, part, Script->Folder() + script) == 1 ? 1 : 2;
}

// The counters run from the first phase on, the list only while DoInstall keeps one.
void TScriptInstall::FileDone(TFileHandler& sender, int kind) {
    if (HandledFiles) HandledFiles->push_back({Upper(sender.DestName), kind});
    if (kind == kFileSkipped) ++Unchanged;
    if (kind == kFileCopied) ++Updated;
}

// Releases the script, so nothing may read a key afterwards; the counters and TalkMode survive for
// the window's summary. The blanks wipe both progress lines.
void TScriptInstall::Finish() {
    Progress(" ", " ");
    Parts.clear();
    Script.reset();
    Progress("Ready");
}

// Outside Install there is no record and the folder is ignored. The first two folders of a run get
// the keys P1 and P2.
void TScriptInstall::RecordFolder(const std::string& folder) {
    if (!Record) return;
    std::string key = "P";
    key += IntToStr(FolderNumber);
    Record->WriteString("Pathes", key, folder);
    ++FolderNumber;
}
