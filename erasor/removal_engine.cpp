#include "removal_engine.h"

#include "application.h"
#include "file_utilities.h"
#include "folder_guard.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "notice_box.h"
#include "registry_placeholders.h"
#include "removal_paths.h"
#include "resource.h"
#include "running_programs.h"
#include "scoped_resources.h"
#include "script_names.h"
#include "text_utilities.h"

#include <algorithm>

namespace {

const TCHAR kUninstallKey[] = TEXT("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const TCHAR kInstallsKey[] = TEXT("\\Software\\Kestrel\\Installs");

// A resource text with its "%s" replaced by the arguments in order.
TString FormatText(UINT id, std::initializer_list<TString> arguments) {
    TString text = Application.LoadStr(id);
    size_t from = 0;
    for (const TString& argument : arguments) {
        const size_t at = text.find(TEXT("%s"), from);
        if (at == TString::npos) break;
        text.replace(at, 2, argument);
        // The search goes on behind the inserted text, so a "%s" inside an argument stays. "%s ->
        // %s" with "a%s" and "b" becomes "a%s -> b": from is 3 after the first round.
        from = at + argument.size();
    }
    return text;
}

TString NamePart(const TString& path) { return path.substr(ExtractFilePath(path).size()); }

// A registry path splits at backslashes only: "text/plain" is one key name.
TString KeyFolderPart(const TString& path) { return path.substr(0, path.rfind(TEXT('\\')) + 1); }

// "Software\A" splits into "Software\" and "A". Without a backslash rfind gives npos, npos + 1
// wraps to 0, the folder part is empty and the whole text is the name.
TString KeyNamePart(const TString& path) { return path.substr(KeyFolderPart(path).size()); }

// Does not return. ReadDelFilesEntry relies on the throw and has no branch for going on after a
// refused "/s" entry.
void EndForRecursion() {
    ShowNotice(
        TEXT("bei /s muss sicherheitshalber mindestens ein Unterordner\rexplizit angegeben sein, "
             "damit nicht versehentlich z. B.\ralle (auch anderen!) Programme aus dem "
             "Programme-Ordner \rgelöscht werden."));
    throw EProgramEnd();
}

bool FindAny(const TString& pattern) {
    WIN32_FIND_DATA data;
    return TFindHandle(FindFirstFile(pattern.c_str(), &data)).Valid();
}

TString WithoutTrailingBackslash(TString path) {
    if (!path.empty() && path.back() == TEXT('\\')) path.pop_back();
    return path;
}

}  // namespace

bool IsFolderEmpty(const TString& folder) {
    WIN32_FIND_DATA data;
    const TFindHandle search(FindFirstFile((WithoutTrailingBackslash(folder) + TEXT("\\*.*")).c_str(), &data));
    if (!search.Valid()) return false;
    bool empty = true;
    do {
        if (data.cFileName[0] != TEXT('.')) empty = false;
    } while (empty && FindNextFile(search.Get(), &data));
    return empty;
}

bool PathExists(const TString& path) {
    TString pattern = WithoutTrailingBackslash(path);
    // A drive root has no directory entry of its own for FindFirstFile to find, so "C:" becomes
    // "C:\*.*" and asks for its contents.
    if (pattern.size() == 2 && pattern[1] == TEXT(':')) pattern += TEXT("\\*.*");
    return FindAny(pattern);
}

bool IsModuleRunning(const TString& name, bool fullPath) {
    std::vector<TString> modules;
    ListRunningModules(modules);
    // Only the module path is cut to its file name, never name itself, so without fullPath the
    // caller has to pass a bare file name.
    for (const TString& module : modules)
        if (SameTextIgnoringAsciiCase(fullPath ? module : NamePart(module), name)) return true;
    return false;
}

TString OtherSubKeys(const TString& key, const TString& excepted) {
    const TRegistryPath path = ParseRegistryPath(key);
    // A local access object leaves the engine's Registry as it was, and KEY_READ asks for no more
    // rights than listing needs. A key that cannot be opened gives an empty text, which
    // CheckRemainingRegistrations takes as nothing left.
    TRegistryAccess registry;
    registry.RootKey = path.Root;
    registry.Access = KEY_READ;
    TString names;
    if (!registry.OpenKey(path.Key, false)) return names;
    for (const TString& name : registry.SubKeyNames())
        if (!SameTextIgnoringAsciiCase(name, excepted)) names += name + TEXT("\r\n");
    return names;
}

void PostCloseRequest() {
    // Programs that register the same text get the same message number; 0 means the registration
    // failed. Posting does not wait, so the programs may still be running when
    // CheckRunningPrograms looks.
    const UINT message = RegisterWindowMessage(TEXT("KestrelCloseApplication"));
    if (message != 0) PostMessage(HWND_BROADCAST, message, 9, 0);
}

TRemovalEngine::TRemovalEngine() { Registry.Access = KEY_ALL_ACCESS; }

void TRemovalEngine::Phase(const TString& text) {
    // The text held back belongs to the phase that is ending, so it has to be shown before the
    // throttle starts afresh.
    FlushProgress();
    ProgressDisplay.Restart();
    if (ShowPhase) ShowPhase(text);
}

void TRemovalEngine::Progress(const TString& text, bool final) {
    // Stored even when it is not due, because FlushProgress may have to show it later.
    progressText_ = text;
    if (ProgressDisplay.Due(final) && ShowProgress) ShowProgress(text);
}

void TRemovalEngine::FlushProgress() {
    if (ProgressDisplay.TakePending() && ShowProgress) ShowProgress(progressText_);
}

void TRemovalEngine::Pump() {
    if (ProcessMessages) ProcessMessages();
}

bool TRemovalEngine::PumpAndCheck() {
    Pump();
    return !Stop.Requested();
}

bool TRemovalEngine::RunUninstall() {
    // Nothing is removed without a script read.
    if (!ScriptIni) return false;
    Progress(TString(), true);
    if (ConfirmDialog(FormatText(IDS_ConfirmRemoval, {ProjectName}), {IDYES, IDNO}) != IDYES) return false;

    Stop.Reset();
    const TString node = ScriptIni->ReadString(ScriptSection::Project, ScriptKey::RegistryNode);
    PostCloseRequest();

    if (!CheckRunningPrograms(node)) return false;
    if (!CheckRemainingRegistrations()) return false;
    if (!EraseFilesPhase(node)) {
        FlushProgress();
        return false;
    }
    RemoveGroups();
    Phase(Application.LoadStr(IDS_RemovingRegistry));
    RemoveRegistryKeys(HKEY_LOCAL_MACHINE, ScriptSection::DelRegistryMachine, TEXT("HKEY_Local_Machine"), true);
    RemoveInstallsRecord();
    RemoveRegistryKeys(HKEY_CURRENT_USER, ScriptSection::DelRegistryUser, TEXT("HKEY_Current_User"), false);
    RemoveUninstallEntry();
    Progress(TString(), true);
    return true;
}

bool TRemovalEngine::CheckRunningPrograms(const TString& node) {
    for (int n = 1;; ++n) {
        if (!PumpAndCheck()) return false;
        TString program = ScriptIni->ListEntry(ScriptSection::CheckRun, n);
        if (program.empty()) return true;
        ExpandRegistryPlaceholdersUninstaller(program, node, false);
        if (!program.empty() && IsModuleRunning(program, true)) {
            ShowNotice(FormatText(IDS_FileInUse, {NamePart(program)}));
            return false;
        }
    }
}

bool TRemovalEngine::CheckRemainingRegistrations() {
    const TCHAR* const section = ScriptSection::CheckNoSubkeys;
    for (int n = 1;; ++n) {
        if (!PumpAndCheck()) return false;
        const TString key = ScriptIni->ListEntry(section, n);
        if (key.empty()) return true;
        const TString number = IntToStr(n);
        const TString others = OtherSubKeys(key, ScriptIni->ReadString(section, number + ScriptKey::KeptSubkeySuffix));
        if (others.empty()) continue;
        TString question = ScriptIni->ReadString(section, number + ScriptKey::QuestionSuffix);
        if (const int at = PosText(TEXT("%SUBKEYS%"), question); at > 0) question.replace(at - 1, 9, others);
        for (TCHAR& c : question)
            if (c == TEXT('|')) c = TEXT('\r');
        // Captioned with the application title in every language, as every box of the engine.
        if (ShowApplicationBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return false;
    }
}

bool TRemovalEngine::EraseFilesPhase(const TString& node) {
    const TCHAR* const section = ScriptSection::DelFiles;
    Phase(Application.LoadStr(IDS_DeletingFiles));
    TString base = ScriptIni->ReadString(section, ScriptKey::Dir);
    ExpandRegistryPlaceholdersUninstaller(base, node, false);
    if (LastChar(base) != TEXT('\\')) base += TEXT('\\');
    // A Dir that is no plain absolute path, or that names a folder others depend on, is wrong as well.
    const TString baseFolder = NormalizedFolder(base);
    if (base.find(TEXT(':')) == TString::npos || !PathExists(base) || baseFolder.empty() ||
        Protected.Contains(baseFolder)) {
        ShowNotice(FormatText(IDS_WrongDir, {base}));
        return false;
    }
    // Every entry is judged before the first one removes anything; a refusal
    // ends the program, so the progress passed over is shown first.
    FlushProgress();
    std::vector<TDelFilesEntry> entries;
    for (int n = 1;; ++n) {
        TDelFilesEntry entry;
        if (!ReadDelFilesEntry(n, node, baseFolder, entry)) break;
        entries.push_back(entry);
    }
    for (const TDelFilesEntry& entry : entries) {
        if (!PumpAndCheck()) return false;
        // Entries that name nothing Erasor may touch are passed over like missing folders.
        if (entry.Folder.empty() || Protected.Contains(entry.Folder) || IsOnLinkPath(entry.Folder)) continue;
        const TString folder = WithBackslash(entry.Folder);
        Progress(TEXT("EraseFiles(") + folder + TEXT(",") + entry.Mask + TEXT(")"));
        if (entry.Recursive) EraseTree(folder, entry.Mask, entry.ReadOnly);
        EraseInFolder(folder, entry.Mask, entry.ReadOnly);
        if (IsFolderEmpty(folder)) {
            Progress(TEXT("RmDir(") + folder + TEXT(")"));
            RemoveFolder(folder);
        }
    }
    return true;
}

bool TRemovalEngine::ReadDelFilesEntry(int n, const TString& node, const TString& baseFolder, TDelFilesEntry& result) {
    const TDelFilesPattern parsed = SplitDelFilesSuffixes(ScriptIni->ListEntry(ScriptSection::DelFiles, n));
    TString entry = parsed.Pattern;
    result.ReadOnly = parsed.ReadOnly;
    if (parsed.Recursive) {
        if (WrittenRecursiveFolder(entry).empty()) EndForRecursion();
        result.Recursive = true;
    }
    if (entry.empty()) return false;
    ExpandRegistryPlaceholdersUninstaller(entry, node, false);
    if (entry.find(TEXT("..")) != TString::npos) {
        ShowNotice(Application.LoadStr(IDS_NoParentFolders));
        throw EProgramEnd();
    }
    result.Mask = entry.substr(RemovalFolderPart(entry).size());
    if (result.Recursive) {
        // Judged on the folder the pattern means once expanded and joined with Dir.
        result.Folder = RecursiveFolderOf(entry, baseFolder);
        if (result.Folder.empty() || Protected.Contains(result.Folder)) EndForRecursion();
    } else if (const TPathForm form = FormOfPath(entry); form == TPathForm::Relative) {
        result.Folder = NormalizedFolder(baseFolder + TEXT("\\") + RemovalFolderPart(entry));
    } else if (form == TPathForm::Absolute) {
        result.Folder = NormalizedFolder(RemovalFolderPart(entry));
    }
    return true;
}

bool TRemovalEngine::EraseInFolder(const TString& folder, const TString& mask, bool readOnly) {
    const TString normalized = NormalizedFolder(folder);
    if (normalized.empty() || Protected.Contains(normalized)) return false;
    if (TestMode) {
        ShowNotice(TEXT("EraseFiles(\"") + folder + TEXT("\",") + mask + TEXT(")"));
        return FindAny(folder + mask);
    }
    return EraseFiles(folder, mask, readOnly, kAnyFileTime) == TOutcome::Done;
}

void TRemovalEngine::EraseTree(const TString& folder, const TString& mask, bool readOnly) {
    WIN32_FIND_DATA data;
    // The search ends before the folder's own files and the folder itself are removed.
    if (const TFindHandle search(FindFirstFile((folder + TEXT("*.*")).c_str(), &data)); search.Valid()) {
        do {
            const TString name = data.cFileName;
            // A linked folder leads outside the tree: its contents are not ours to delete.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || name == TEXT(".") || name == TEXT(".."))
                continue;
            // Nor does the walk enter a folder that others depend on.
            if (Protected.Contains(NormalizedFolder(folder + name))) continue;
            EraseTree(folder + name + TEXT("\\"), mask, readOnly);
        } while (FindNextFile(search.Get(), &data));
    }
    EraseInFolder(folder, mask, readOnly);
    if (IsFolderEmpty(folder)) RemoveFolder(folder);
}

void TRemovalEngine::RemoveFolder(const TString& folder) {
    // Keeps the window responding within a long tree; a cancel click taken in here has effect at
    // the next DelFiles entry.
    Pump();
    const TString normalized = NormalizedFolder(folder);
    if (normalized.empty() || Protected.Contains(normalized)) return;
    // The system removes only empty folders, and a failure is ignored: a folder that still holds
    // something stays. RemoveGroups relies on this and does not test for emptiness first.
    RemoveDirectory(folder.c_str());
}

void TRemovalEngine::RemoveGroups() {
    Phase(Application.LoadStr(IDS_DeletingGroups));
    for (int n = 1;; ++n) {
        const TString entry = ScriptIni->ListEntry(ScriptSection::DelGroups, n);
        if (entry.empty()) return;
        const TRegistryPath path = ParseRegistryPath(entry);
        Registry.RootKey = path.Root;
        const TString key = path.Key + TEXT("\\ProgGroup");
        // Where Setup recorded the shortcuts it made, those are deleted and
        // nothing else: a group folder holding other entries keeps them and stays.
        const bool linksRecorded = DeleteRecordedLinks(path.Key + TEXT("\\ProgLinks"));
        Registry.RootKey = path.Root;
        if (!Registry.OpenKey(key, false)) {
            // With the shortcuts recorded, no folder recorded means none was made.
            if (!linksRecorded)
                ShowNotice(TEXT("Registry: StartMenuEntry at\r") + key + TEXT("\rfrom ") + IntToStr(n) +
                           TEXT("=\rnot found."));
            continue;
        }
        for (int m = 1;; ++m) {
            const TString name = IntToStr(m);
            const TString group = Registry.ValueExists(name) ? Registry.ReadString(name) : TString();
            if (group.empty()) break;
            // A recorded folder that is not the product's own group is passed over, never emptied.
            const TString folder = NormalizedFolder(group);
            if (folder.empty() || Protected.Contains(folder) || IsOnLinkPath(folder)) continue;
            if (!linksRecorded && !EraseInFolder(WithBackslash(folder), TEXT("*.*"), false))
                ShowNotice(TEXT("Link(s) not deleted:\r") + group);
            RemoveFolder(folder);
        }
        Registry.CloseKey();
    }
}

bool TRemovalEngine::DeleteRecordedLinks(const TString& key) {
    if (!Registry.OpenKey(key, false)) return false;
    std::vector<TString> links;
    for (int m = 1;; ++m) {
        const TString name = IntToStr(m);
        const TString link = Registry.ValueExists(name) ? Registry.ReadString(name) : TString();
        if (link.empty()) break;
        links.push_back(link);
    }
    Registry.CloseKey();
    for (const TString& link : links) {
        // One shortcut file, named exactly: never a pattern, another kind of file or a folder behind a link.
        const TString folder = RemovalFolderPart(link);
        const TString name = link.substr(folder.size());
        if (name.size() < 5 || name.find_first_of(TEXT("*?")) != TString::npos ||
            lstrcmpi(name.substr(name.size() - 4).c_str(), TEXT(".lnk")) != 0)
            continue;
        const TString normalized = NormalizedFolder(folder);
        if (normalized.empty() || link.find(TEXT("..")) != TString::npos || IsOnLinkPath(normalized)) continue;
        // The record may come from the user's own registry: only a Start menu holds shortcuts to delete.
        const bool inStartMenu = std::any_of(ShortcutFolders.begin(), ShortcutFolders.end(), [&](const TString& menu) {
            return IsStrictlyBelow(normalized, menu) || lstrcmpi(normalized.c_str(), menu.c_str()) == 0;
        });
        if (!inStartMenu) continue;
        EraseInFolder(WithBackslash(normalized), name, false);
    }
    return true;
}

void TRemovalEngine::RemoveRegistryKeys(HKEY root, const TString& section, const TString& rootName,
                                        bool valueFallback) {
    Registry.RootKey = root;
    const TString notice = TEXT("DelRegistryKey ") + rootName + TEXT("\\ ");
    for (int n = 1;; ++n) {
        const TString entry = ScriptIni->ListEntry(section, n);
        if (entry.empty()) return;
        const TString folder = KeyFolderPart(entry);
        if (TestMode) {
            ShowNotice(notice + entry);
        } else if (!Registry.DeleteKey(TEXT("\\") + entry) && valueFallback) {
            // For "Software\A\B" the key "B" is tried first; if that fails, "Software\A" is opened
            // and its value "B" deleted.
            if (Registry.OpenKey(TEXT("\\") + folder, false)) Registry.DeleteValue(KeyNamePart(entry));
            Registry.CloseKey();
        }
        const TString parent = WithoutTrailingBackslash(folder);
        // An entry without a backslash lies directly below the root, and the root itself is never
        // a candidate for removal.
        if (parent.empty()) continue;
        DWORD subKeys = 0, values = 0;
        // The parent goes only when it opens, can be queried and holds neither subkeys nor values.
        // Just one level is tried: after "Software\A\B" that is "Software\A", not "Software".
        const bool unused = Registry.OpenKey(TEXT("\\") + parent, false) && Registry.KeyInfo(subKeys, values) &&
                            subKeys == 0 && values == 0;
        Registry.CloseKey();
        if (!unused) continue;
        if (TestMode)
            ShowNotice(notice + parent);
        else
            Registry.DeleteKey(TEXT("\\") + parent);
    }
}

void TRemovalEngine::RemoveInstallsRecord() {
    TRegistryAccess& registry = Registry;
    registry.RootKey = HKEY_LOCAL_MACHINE;
    if (registry.OpenKey(kInstallsKey, false))
        registry.DeleteValue(
            ScriptIni->ReadString(ScriptSection::Project, ScriptKey::Name, ScriptDefault::MissingName));
    registry.CloseKey();
}

void TRemovalEngine::RemoveUninstallEntry() {
    Registry.RootKey = HKEY_LOCAL_MACHINE;
    const TString name =
        ScriptIni->ReadString(ScriptSection::Project, ScriptKey::UnInstall, ScriptDefault::MissingName);
    // An empty name (or one of backslashes only) would be the whole uninstall list.
    if (name.find_first_not_of(TEXT('\\')) == TString::npos) return;
    if (TestMode)
        ShowNotice(
            TEXT("DelRegistryKey HKEY_Local_Machine\\ SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
            name);
    else
        Registry.DeleteKey(kUninstallKey + name);
}
