// The copying steps of the install engine.
#include "copy_phase.h"

#include "download_list.h"
#include "resource.h"

#include "application.h"
#include "exception.h"
#include "scoped_resources.h"
#include "file_entries.h"
#include "file_handler.h"
#include "file_utilities.h"
#include "http_download.h"
#include "install_engine.h"
#include "list_numbers.h"
#include "message_boxes.h"
#include "program_paths.h"
#include "registry_placeholders.h"
#include "sha256.h"
#include "stop_token.h"
#include "text_utilities.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// A folder of that name, or a failing query, counts as no file. A mask with wildcards is no valid
// name for the query, so it gives false too.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Splits after the last "\": the folder part keeps it, the rest is the mask.
void SplitFolderAndMask(const std::string& value, std::string& folder, std::string& mask) {
    const std::size_t slash = value.rfind('\\');
    folder = slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
    mask = value.substr(folder.size());
}

// Gives true without writing when the file already has the wanted state. The other attributes are
// carried over unchanged.
bool SetReadOnly(const std::string& path, bool readOnly) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    return wanted == attributes || SetFileAttributesA(path.c_str(), wanted);
}

void ChangeReadOnly(const std::string& path, bool readOnly) {
    if (!SetReadOnly(path, readOnly)) MsgInfo("FileSetAttr\r" + path + ": " + IntToStr(GetLastError()));
}

// A Windows folder phase: each entry (a mask, possibly below a subfolder of
// the source root) is copied into the folder the destination rule picks.
// The rule may change mode and report for its entry.
bool CopyProjectList(TScriptInstall& engine, const char* stem, const char* obsoleteStem,
                     const std::function<std::string(std::string& value, std::uint8_t& mode, bool& report)>& rule) {
    bool result = true;
    int counter = 0;
    // The stems used here have no rule of their own in list_numbers.h, so three digits count and
    // the list is read to 999 at most. The first empty entry ends it earlier.
    const int last = LastListNumber(stem);
    for (int n = 1; n <= last; ++n) {
        // Looked at before the test for an empty value, so a script that has WinSys1 but no Win1
        // still gets the message. The entries under the supported stem are copied all the same;
        // just the result turns false.
        if (obsoleteStem && !engine.ProjectListEntry(obsoleteStem, n).empty()) {
            MsgInfo("WinSys#= now unsupported, use Win#= or WSys#= !");
            result = false;
        }
        std::string value = engine.ProjectListEntry(stem, n);
        if (value.empty()) break;
        // Mode and report start afresh for each entry, so what the rule changes for one does not
        // carry over to the next.
        std::uint8_t mode = kCopyAsk;
        bool report = engine.ReportMissing;
        // The rule must run before the split: it may cut a mark off the value, which would
        // otherwise end up in the mask.
        const std::string destination = rule(value, mode, report);
        std::string folder, mask;
        SplitFolderAndMask(value, folder, mask);
        const TOutcome copied =
            engine.Files->CopyFiles(engine.SourceRoot + folder, destination, report, counter, mode, mask);
        // A failed entry spoils the result but the next one is still tried; a stop ends the list.
        if (copied != TOutcome::Done) result = false;
        if (copied == TOutcome::Stopped) break;
        if (UserStop.Poll()) {
            result = false;
            break;
        }
    }
    return result;
}

// Cancel stops the installation.
void Warn(const std::string& text) {
    if (MsgWarning(TPlainText{text}) == IDCANCEL) UserStop.Request();
}

std::string Upper(std::string text) {
    UpperAnsi(text);
    return text;
}

// The path with "." and ".." levels resolved; as given when that fails.
std::string FullPathOf(const std::string& path) {
    char full[MAX_PATH * 2];
    // GetFullPathNameA gives the needed size instead of the length when the buffer is too small,
    // and has then not filled it. The path need not exist.
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length == 0 || length >= sizeof full ? path : std::string(full, length);
}

}  // namespace

// Defined here, where THttpClient is a complete type: destroying the client that Http owns needs
// that.
TCopySteps::TCopySteps() = default;
TCopySteps::~TCopySteps() = default;

std::string TCopySteps::WinFolder() const { return WindowsFolder.empty() ? WinDir() : WindowsFolder; }
std::string TCopySteps::SysFolder() const { return SystemFolder.empty() ? SysDir() : SystemFolder; }

bool TCopySteps::CopyWinFiles(TScriptInstall& engine) {
    engine.Trace("CopyWinFiles");
    const std::string destination = WinFolder();
    return CopyProjectList(engine, ScriptKey::Win, ScriptKey::WinSys,
                           [&](std::string&, std::uint8_t&, bool&) { return destination; });
}

bool TCopySteps::CopyWinSystemFiles(TScriptInstall& engine) {
    engine.Trace("CopyWinSystemFiles");
    const std::string windows = WinFolder();
    return CopyProjectList(engine, ScriptKey::WSys, nullptr, [&](std::string& value, std::uint8_t&, bool&) {
        // A file that already stands in the Windows folder itself is replaced there, so no second
        // copy appears in "system\". A mask with wildcards matches no file in this test and goes
        // to "system\". The names are joined without a separator, so the folder has to end with a
        // backslash.
        return FileExists(windows + value) ? windows : windows + "system\\";
    });
}

bool TCopySteps::CopyWinSystem32Files(TScriptInstall& engine) {
    engine.Trace("CopyWinSystem32Files");
    const std::string system = SysFolder();
    return CopyProjectList(engine, ScriptKey::W32Sys, nullptr,
                           [&](std::string& value, std::uint8_t& mode, bool& report) {
                               // Missing files are reported in this phase even when the engine's
                               // ReportMissing is off.
                               report = true;
                               // "X.DLL,U" becomes "X.DLL", the installed copy is deleted and the
                               // new one is copied whatever its age. The mark has to go first, or
                               // the delete would look for a file called "X.DLL,U". A failing
                               // delete is not reported here; the copy is still tried.
                               if (EndsWith(",U", value)) {
                                   value.resize(value.size() - 2);
                                   DeleteFileA((system + value).c_str());
                                   mode = kCopyAlways;
                               }
                               return system;
                           });
}

// Works through one part in a fixed order: the Del entries, the File entries with their paired
// keys, the FileMacro entries, then the Hold entries. With countOnly the destination folder is not
// made, the Del entries are left out and the File entries go to SkipFiles instead of being copied.
// The result is false as soon as the folder or one File entry fails, but a plain failure does not
// keep the remaining entries from being tried.
bool TCopySteps::CopyFilesOf(TScriptInstall& engine, const std::string& part, const TPartFolders& folders,
                             bool countOnly) {
    engine.Trace("CopyFilesOf " + part + "\rSbDir=" + folders.Dir);
    engine.Trace("InstallRootDir=" + engine.SourceRoot + "\rIPath=" + engine.IPath + "\rSubDir=" + folders.Dir);
    TFileHandler& files = *engine.Files;
    const std::string& destination = folders.CopyDestination;
    // Source root + source subfolder (empty for an absolute Dir).
    const std::string& source = folders.Source;
    bool failed = false;

    if (!countOnly && !files.ForceFolder(destination)) {
        Warn(Application.LoadStr(IDS_SectionFolderNotMade, {part, destination}));
        failed = true;
    } else {
        if (!countOnly) {
            // Deleting comes before copying, so a Del mask cannot remove what the File entries are
            // about to bring. "*.old,N" hands N to EraseFiles as the latest time; without a comma
            // kAnyFileTime is passed.
            for (const std::string& entry : engine.PartList(part, ScriptKey::Del)) {
                if (UserStop.Poll()) break;
                const std::size_t comma = entry.find(',');
                const int latest = comma == std::string::npos ? kAnyFileTime : ParseIntText(entry.substr(comma + 1));
                EraseFiles(destination, entry.substr(0, comma), false, latest);
            }
        }

        int counter = 0;
        const std::vector<std::string> fileList = engine.PartList(part, ScriptKey::File);
        for (std::size_t i = 0; i < fileList.size() && !UserStop.Poll(); ++i) {
            // The position gives the entry's number: fileList[2] is File3, and FileNoCopy3,
            // FileOverride3, FileN3, Code3 and FileReadOnly3 belong to it. Entries must therefore
            // not be filtered out of the list before this loop.
            const int n = int(i) + 1;
            const TFileEntryPattern entry = SplitFileEntry(fileList[i]);
            const bool report = engine.ReportMissing && !entry.Optional;
            const bool recursive = entry.Subfolders;
            std::string folder, mask;
            SplitFolderAndMask(entry.Pattern, folder, mask);
            const std::string sourceFolder = source + folder;
            const std::string destFolder = destination + folder;
            // Tested ahead of the countOnly branch, so an entry left out of the copying is left
            // out of the counting too.
            if (engine.PartBool(part, TInstallScript::ListKey(ScriptKey::FileNoCopy, n), false)) continue;

            TOutcome copied = TOutcome::Done;
            if (!countOnly) {
                files.ForceFolder(destFolder);
                const std::uint8_t mode =
                    engine.PartInteger(part, TInstallScript::ListKey(ScriptKey::FileOverride, n), 0) == 0
                        ? DefaultCopyMode
                        : kCopyUnlessUpToDate;
                // The rules below act on the file written, which FileN renames.
                const std::string newName = engine.PartListEntry(part, ScriptKey::FileN, n);
                const std::string target = destFolder + (newName.empty() ? mask : newName);
                // A value above 0 unlocks an existing target before the copy, but only 1 locks it
                // again afterwards; with 2 the file stays writable.
                const int readOnly = engine.PartInteger(part, TInstallScript::ListKey(ScriptKey::FileReadOnly, n), 0);
                if (readOnly > 0 && FileExists(target)) ChangeReadOnly(target, false);

                // A new name takes precedence over the subfolder mark: the mask is then taken as
                // the name of one file, and neither report nor counter is used.
                if (!newName.empty())
                    copied = files.CopyOneFile(sourceFolder + mask, target, mode);
                else if (recursive)
                    copied = files.CopyTree(sourceFolder, destFolder, report, counter, mode, mask);
                else
                    copied = files.CopyFiles(sourceFolder, destFolder, report, counter, mode, mask);

                // Code names a file in the target's folder whose time the target takes over. One
                // leading digit from 1 to 9 and then one comma are dropped: "3,main.exe" gives
                // "main.exe", and "main.exe" stays as it is. A value of just "3" leaves nothing,
                // and the dates are not touched.
                std::string code = engine.PartListEntry(part, ScriptKey::Code, n);
                if (!code.empty()) {
                    if (code[0] >= '1' && code[0] <= '9') code.erase(0, 1);
                    if (!code.empty() && code[0] == ',') code.erase(0, 1);
                }
                if (!code.empty()) {
                    const std::string stamp = ExtractFilePath(target) + code;
                    const int time = FileAgeOf(stamp);
                    // Without a positive time from the named file both dates stay. Otherwise both
                    // files lose their read-only mark before their dates are set.
                    if (time > 0) {
                        SetReadOnly(stamp, false);
                        SetFileDate(stamp, time);
                        SetReadOnly(target, false);
                        SetFileDate(target, time);
                    }
                }
                // Comes last because the date step above takes the read-only mark off again, and
                // after a failed copy the target is left unlocked.
                if (readOnly == 1 && copied == TOutcome::Done) ChangeReadOnly(target, true);
            } else {
                files.SkipFiles(sourceFolder + mask);
            }
            if (copied != TOutcome::Done) failed = true;
            if (copied == TOutcome::Stopped) break;
        }

        const std::vector<std::string> macros = engine.PartList(part, ScriptKey::FileMacro);
        for (std::size_t i = 0; i < macros.size(); ++i) {
            const int n = int(i) + 1;
            CopyMacroFile(engine, source + macros[i], destination + engine.FileMacroName(part, n),
                          engine.PartBool(part, TInstallScript::ListKey(ScriptKey::FileMacroOverride, n), false));
        }
    }

    // No further warning once a stop is requested; Cancel in the earlier folder warning is such a
    // request.
    if (!UserStop.Poll() && failed) Warn(Application.LoadStr(IDS_NotFullyInstalled, {part}));
    // Runs after a failure or a stop too, so the Hold files still enter HandledFiles and do not
    // count as unused later.
    AddHoldFiles(engine, destination, part);
    return !failed;
}

namespace {

std::string DownloadText(UINT id, const std::vector<std::string>& values = {}) {
    return Application.LoadStr(id, values);
}

// Why a listed name is not fetched, in words ("" for a good name).
std::string NameFaultText(TNameFault fault) {
    switch (fault) {
    case TNameFault::None: return std::string();
    case TNameFault::Outside: return "unzulässiger Dateiname";
    case TNameFault::Device: return DownloadText(IDS_DownloadNameDevice);
    case TNameFault::Characters: return DownloadText(IDS_DownloadNameCharacters);
    case TNameFault::TooLong: return DownloadText(IDS_DownloadNameTooLong);
    }
    return std::string();
}

// The SHA-256 of an open file from its start, as lower-case hex; "" when it cannot be read.
std::string FileSha256(HANDLE file) {
    // The handle has just been written through by the download and stands at the end of the data;
    // without going back to the start the digest would cover nothing.
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return std::string();
    TSha256 hash;
    std::vector<char> buffer(64 * 1024);
    // The block is added in the loop's step, after the tests: a read of 0 bytes leaves the loop
    // before Add, and a read error gives up the whole digest.
    for (DWORD read = 0;; hash.Add(buffer.data(), read))
        if (!ReadFile(file, buffer.data(), DWORD(buffer.size()), &read, nullptr)) return std::string();
        else if (read == 0) break;
    return hash.HexDigest();
}

// Marks an open file to be removed when its last handle closes, however the
// program ends (even killed), or takes the mark back.
bool MarkForRemoval(HANDLE file, bool remove) {
    // The handle must have been opened with DELETE access, or the call fails and gives false.
    FILE_DISPOSITION_INFO disposition{remove};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

std::string Lower(std::string text) {
    LowerAnsi(text);
    return text;
}

}  // namespace

// Checks a chain of digests before fetching: URLSha covers the digest list, the digest list covers
// "tocopy.txt" and the files named in it. Without a URLSha the digest list is not fetched and
// FetchListed gets no digests to compare. A list that is missing, does not match or is too long
// ends the function after a warning, so later addresses of the part are not tried.
bool TCopySteps::Downloads(TScriptInstall& engine, const std::string& part, const TPartFolders& folders) {
    bool result = true;
    // A Cancel in a warning ends that list only; the stop flag is set once all lists are done.
    bool cancelled = false;
    // Runs on the early returns below as well, so a Cancel during the first list still stops the
    // installation when the second one cannot be loaded.
    const TScopeExit stopAtEnd{[&cancelled] {
        if (cancelled) UserStop.Request();
    }};
    const std::vector<std::string> addresses = engine.PartList(part, ScriptKey::URLDir);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::string address = addresses[i];
        // The whole address is lowered, path included, so the server must find the folder by its
        // lower-case name. File names from the list are appended later as they are.
        LowerAnsi(address);
        if (address.empty() || address.back() != '/') address += '/';
        if (!Http) Http = std::make_unique<THttpClient>(nullptr);
        // The installer itself names the digest of the web folder's
        // "tocopy.sha256", which names the digests of the list and its files.
        const std::string expected =
            Lower(engine.PartString(part, TInstallScript::ListKey(ScriptKey::URLSha, int(i) + 1)));
        std::map<std::string, std::string> digests;
        if (!expected.empty()) {
            std::string bytes;
            Http->GetText(address + kDigestListName, "", "", &bytes);
            // Asked before the test for empty bytes, so that a stop by the user does not bring up
            // the warning that the list was not found.
            if (Http->Stopped()) return false;
            if (bytes.empty()) {
                Warn(Application.LoadStr(IDS_SectionListNotFound, {part, kDigestListName}));
                return false;
            }
            if (Sha256Hex(bytes) != expected) {
                Warn(Application.LoadStr(IDS_SectionListNotLoaded,
                                         {part, kDigestListName, DownloadText(IDS_DownloadDigestsHash)}));
                return false;
            }
            digests = ParseDigestList(bytes);
        }
        // The two results serve different ends: bytes is what the digest is taken over, the
        // returned text is what gets split into lines.
        std::string bytes;
        const std::string list = Http->GetText(address + "tocopy.txt", "", "", &bytes);
        if (Http->Stopped()) return false;
        if (list.empty()) {
            Warn(Application.LoadStr(IDS_SectionListNotFound, {part, "tocopy.txt"}));
            return false;
        }
        if (!expected.empty()) {
            const auto digest = digests.find("tocopy.txt");
            if (digest == digests.end() || digest->second != Sha256Hex(bytes)) {
                Warn(Application.LoadStr(
                    IDS_SectionListNotLoaded,
                    {part, "tocopy.txt",
                     DownloadText(digest == digests.end() ? IDS_DownloadHashMissing : IDS_DownloadHashMismatch)}));
                return false;
            }
        }
        const std::vector<std::string> lines = DownloadListLines(list);
        // The limit is checked before the first entry is handled, so a list that is too long
        // brings no files at all.
        if (lines.size() > kMaxDownloadListLines) {
            Warn(Application.LoadStr(
                IDS_SectionListNotLoaded,
                {part, "tocopy.txt",
                 DownloadText(IDS_DownloadListTooLong, {IntToStr(static_cast<long long>(kMaxDownloadListLines))})}));
            return false;
        }
        const TListOutcome outcome =
            FetchListed(engine, part, folders, address, lines, expected.empty() ? nullptr : &digests);
        result = outcome == TListOutcome::Done;
        if (outcome == TListOutcome::Cancelled) cancelled = true;
        // A stop leaves at once, while a Cancel in a warning lets the loop go on to the next
        // address.
        if (outcome == TListOutcome::Stopped) return false;
    }
    return result;
}

// Brings the part's folder up to date with the listed files. An entry passes the name check, the
// making of its folder, the test whether it is already current and the digest lookup before a
// transfer starts. After a failure the outcome stays Failed even if later entries succeed, because
// nothing sets it back to Done.
TCopySteps::TListOutcome TCopySteps::FetchListed(TScriptInstall& engine, const std::string& part,
                                                 const TPartFolders& folders, const std::string& address,
                                                 const std::vector<std::string>& lines,
                                                 const std::map<std::string, std::string>* digests) {
    TListOutcome outcome = TListOutcome::Done;
    TFileHandler& files = *engine.Files;
    engine.Progress(engine.PartHeadLine(part));
    std::string madeFolder;
    DWORD looked = GetTickCount();
    for (const std::string& line : lines) {
        // A long list leaves the window alive and can be stopped.
        if (GetTickCount() - looked >= 40) {
            looked = GetTickCount();
            if (UserStop.Poll()) return TListOutcome::Stopped;
        }
        TDownloadListEntry entry;
        ParseDownloadListLine(line, entry);
        const int time = entry.Time;
        const std::int64_t size = entry.Size;
        const std::string& name = entry.Name;
        // Gives true when the user ends the list; why is the reason, if one is known.
        auto notCopied = [&](const std::string& why) {
            // Failed is set before the question and replaced by Cancelled on Cancel. Callers must
            // break on true and go to the next line on false.
            outcome = TListOutcome::Failed;
            const std::string text = why.empty() ? Application.LoadStr(IDS_SectionNotCopied, {part, name})
                                                 : Application.LoadStr(IDS_SectionFileNotCopied, {part, name, why});
            if (MsgWarning(TPlainText{text}) != IDCANCEL) return false;
            outcome = TListOutcome::Cancelled;
            return true;
        };
        // The list comes from the network: a name that would land outside the
        // part's folder, or open a device, or that Windows refuses, is never fetched.
        if (entry.Fault != TNameFault::None) {
            if (notCopied(NameFaultText(entry.Fault))) break;
            continue;
        }
        // An absolute Dir ("\C:\...") is the part's folder itself.
        const bool absolute = !folders.Dir.empty() && folders.Dir[0] == '\\';
        const std::string local = (absolute ? folders.Target : engine.TargetFolder + folders.Dir) + entry.LocalName;
        // A listed file belongs to the installation, fetched now or before.
        if (engine.HandledFiles) engine.HandledFiles->push_back({Upper(local), 0});

        const std::string folder = local.substr(0, local.find_last_of("\\/") + 1);
        try {
            // Names may use "/" as the server needs.
            if (folder != madeFolder) ::ForceFolder(folder);
            // Remembered only after the folder was made: following entries in it skip the call,
            // while after an exception the next entry tries again.
            madeFolder = folder;
        } catch (const Exception& e) {
            if (notCopied(e.Text())) break;
            continue;
        }
        // A file is left as it is when it is not older than listed and has exactly the listed
        // size. With 500 bytes listed, a newer file of 499 bytes is fetched again.
        if (!(FileAgeOf(local) < time) && FileSize64Of(local) == size) continue;
        const std::string* digest = nullptr;
        if (digests) {
            // Looked up under the server's name, not the local one. A file without a digest is
            // refused before its transfer begins.
            const auto found = digests->find(name);
            if (found == digests->end()) {
                if (notCopied(DownloadText(IDS_DownloadHashMissing))) break;
                continue;
            }
            digest = &found->second;
        }

        engine.Progress(engine.PartHeadLine(part));
        files.SetSource(name);
        Http->OnWorkBegin = [&files] { files.DownloadWorkBegin(); };
        Http->OnWork = [&files](std::int64_t count) { files.DownloadWork(count); };
        // Fetched beside the file and put in its place only when whole, so a
        // broken transfer neither leaves a bad file nor loses the old one.
        // Never more bytes than listed are written, and the system removes
        // the partial file whatever ends the program before it is whole.
        const std::string partial = local + ".~dl";
        std::string why;
        bool fetched = false;
        // Reading is needed for the digest, writing for the transfer and DELETE for the removal
        // mark. CREATE_ALWAYS empties a partial file left from before.
        TFileHandle file(CreateFileA(partial.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) {
            why = "\"" + partial + "\" kann nicht geschrieben werden";
        } else {
            // The mark may fail, for instance on a file system without it. The transfer goes on
            // regardless, and the DeleteFileA further down then does the cleaning up.
            const bool marked = MarkForRemoval(file.Get(), true);
            fetched = Http->GetToHandle(nullptr, address + name, file.Get(), "", "", size);
            if (fetched && digest && FileSha256(file.Get()) != *digest) {
                fetched = false;
                why = DownloadText(IDS_DownloadHashMismatch);
            }
            // Taken back only once the data is complete and its digest fits. If that fails, the
            // file would vanish on closing, so the transfer counts as failed.
            if (fetched && marked) fetched = MarkForRemoval(file.Get(), false);
            // Closing carries out a removal that is still marked, and it must come before the
            // move, which works by name.
            file.Close();
        }
        // Http outlives this call, so the callbacks holding a reference to files are cleared on
        // success and failure alike.
        Http->OnWorkBegin = nullptr;
        Http->OnWork = nullptr;
        if (fetched) {
            // MoveFileExA does not replace a read-only file, so the old file's attributes are
            // reset first. This happens only when a complete new file is ready.
            SetFileAttributesA(local.c_str(), FILE_ATTRIBUTE_NORMAL);
            fetched = MoveFileExA(partial.c_str(), local.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        }
        // After a successful move the name is gone and this does nothing; otherwise it removes
        // what is left of the transfer.
        DeleteFileA(partial.c_str());
        // Asked before the failure test, so a transfer broken off by the user is not reported as a
        // file that could not be copied.
        if (Http->Stopped()) return TListOutcome::Stopped;
        if (!fetched) {
            if (notCopied(why)) break;
            continue;
        }
        ++engine.Updated;
        // Gives the file the listed time, so the next run finds it no older than the list and does
        // not fetch it again.
        SetFileDate(local, time);
    }
    return outcome;
}

// Moves files that no part handled into a folder of their own and records the handled ones in
// "cf.txt". It must run after the parts have been copied: a file not yet in HandledFiles would
// count as unused. Without DelExt nothing happens, and the record is not written either.
void TCopySteps::SetAsideUnusedFiles(TScriptInstall& engine) {
    const std::string delExt = engine.ProjectString(ScriptKey::DelExt);
    if (delExt.empty() || !engine.HandledFiles) return;
    engine.Progress("Überflüssige Dateien mit folgenden Extensionen ermitteln:", delExt);
    const std::string& target = engine.TargetFolder;
    std::vector<THandledFile>& handled = *engine.HandledFiles;
    for (const char* name : {"cf.txt", "Unused.txt", "Deinst.ins"}) handled.push_back({target + name, 0});

    std::set<std::string> handledUpper;
    std::vector<std::string> folders;
    // Only the target folder's own tree is looked through: parts in the
    // system folder or elsewhere (an absolute Dir, a TDir, "..") hand their
    // folders in too.
    const std::string targetUpper = Upper(FullPathOf(target));
    for (const THandledFile& file : handled) {
        const std::string path = Upper(FullPathOf(file.Path));
        handledUpper.insert(path);
        const std::string folder = ExtractFilePath(path);
        // Only folders that hold a handled file are searched, so a subfolder in which the
        // installation has no file is not looked into.
        if (!StartsWith(targetUpper, folder)) continue;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    const std::string unusedPath = target + "UNUSED.TXT";
    {
        std::string unused;
        for (const std::string& folder : folders) {
            for (const TFileEntry& entry : FileList(folder + "*.*", false, false)) {
                const std::string path = Upper(folder + entry.Name);
                const std::string ext = ExtractFileExt(path);
                static const std::set<std::string> kKept = {".DCU", ".DSK", ".DSM", ".OPT", ".&&&", ".$$$"};
                // These kinds are passed over whatever DelExt says, as is an extension that begins
                // with "~", such as ".~PA".
                if (kKept.count(ext) || (ext.size() > 1 && ext[1] == '~')) continue;
                if (handledUpper.count(path)) continue;
                unused += path + "\r\n";
            }
        }
        // The written list has the unused files of all other kinds; only those whose extension is
        // in DelExt are moved below.
        WriteFileBytes(unusedPath, unused);
    }

    std::vector<std::string> lines;
    {
        std::string unused;
        ReadFileBytes(unusedPath, unused);
        // The added dot closes the last extension, so whole extensions are compared: with
        // ".BAK.TMP", ".TMP." is found in ".BAK.TMP." but ".TM." is not. The lines are in capitals
        // and the search is exact, so DelExt has to arrive here in capitals too.
        const std::string listed = delExt + ".";
        for (const std::string& line : SplitLinesAtLF(unused)) {
            // A file without extension is not of a listed kind (its "." alone would match any list).
            const std::string ext = ExtractFileExt(line);
            if (!ext.empty() && listed.find(ext + ".") != std::string::npos) lines.push_back(line);
        }
    }

    if (!lines.empty()) {
        std::string oldName = "old";
        // Takes the first name that is not yet a folder, so earlier sets stay apart: with "old"
        // and "old1" present the result is "old2".
        for (int number = 1;; ++number) {
            const DWORD attributes = GetFileAttributesA((target + oldName).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
            oldName = "old" + IntToStr(number);
        }
        std::string longTarget = LongPathName(target);
        if (longTarget.empty()) longTarget = target;
        const std::string shown = WithBackslash(longTarget) + oldName + "\\";
        // The answer decides only whether the folder is opened at the end; the files are moved
        // either way.
        const bool show = MsgQuestion(
                              "In den Verzeichnissen des Projekts befanden sich Dateien,\rdie nicht (mehr) zum Projekt "
                              "gehören.\rDiese Dateien sind wohl verzichtbar.\r\rAusgesondertes zeigen?\r(" +
                                  shown + ")",
                              kNoOwner) == IDYES;
        engine.SetAside = int(lines.size());
        const std::size_t cut = targetUpper.size();
        for (const std::string& line : lines) {
            // Keeps the path below the target: "C:\APP\SUB\X.BAK" with the target "C:\App\" loses
            // 7 characters and goes to "C:\App\old\SUB\X.BAK". The cut is the length of the
            // resolved path, because the lines were made from resolved paths. The minimum keeps
            // substr from throwing on a shorter line.
            const std::string newPath = target + oldName + "\\" + line.substr(std::min(cut, line.size()));
            engine.Files->ForceFolder(ExtractFilePath(newPath));
            // MoveFileA does not overwrite, so a file of that name has to go first.
            DeleteFileA(newPath.c_str());
            MoveFileA(line.c_str(), newPath.c_str());
        }
        if (show) ShellExecuteA(nullptr, "explore", shown.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }

    std::string record;
    for (const THandledFile& file : handled) record += file.Path + "\r\n";
    WriteFileBytes(target + "cf.txt", record);
}

// Replaces the %name% marks of one line from left to right, with p as the place reached. Names are
// compared without case.
std::string ExpandMacroLine(std::string line, const std::string& sourcePath, const std::string& targetFolder,
                            const std::string& projectName) {
    std::string targetWithout = targetFolder;
    if (!targetWithout.empty() && targetWithout.back() == '\\') targetWithout.pop_back();
    std::size_t p = 0;
    while (p + 1 < line.size()) {
        if (line[p] != '%') {
            ++p;
            continue;
        }
        // A doubled sign stands for one: "50%% x" becomes "50% x", and p moves past the sign that
        // stays, so it cannot open a mark.
        if (line[p + 1] == '%') {
            line.erase(p, 1);
            ++p;
            continue;
        }
        const std::size_t close = line.find('%', p + 1);
        // A sign without a partner leaves the rest of the line as it is.
        if (close == std::string::npos) break;
        const std::string name = line.substr(p + 1, close - p - 1);
        // Names beginning with this character go to the registry placeholders, with both percent
        // signs still around them. The text put in is skipped, so it is not expanded a second
        // time.
        if (!name.empty() && name[0] == '\xA7') {
            std::string token = line.substr(p, close - p + 1);
            ExpandRegistryPlaceholders(token, projectName, true);
            line.replace(p, close - p + 1, token);
            p += token.size();
            continue;
        }
        // For the target "C:\App\", %DIR% gives "C:\App\", %DIR_% "C:\App", %_DIR_% "\App" and
        // %DRIVE% "C". The forms with 83 give the same as those without.
        const std::string key = Upper(name);
        std::string value;
        if (key == "CD")
            value = sourcePath.substr(0, 1);
        else if (key == "SELFDIR")
            value = ExtractFilePath(sourcePath);
        else if (key == "DIR" || key == "DIR83")
            value = targetFolder;
        else if (key == "DIR_" || key == "DIR83_")
            value = targetWithout;
        else if (key == "_DIR_" || key == "_DIR83_")
            value = targetWithout.size() > 2 ? targetWithout.substr(2) : std::string();
        else if (key == "DRIVE")
            value = targetFolder.substr(0, 1);
        else {
            // An unknown name stays in the line with both its signs, and the search goes on behind
            // the closing one.
            p = close + 1;
            continue;
        }
        line.replace(p, close - p + 1, value);
        ++p;
    }
    return line;
}

void CopyMacroFile(TScriptInstall& engine, const std::string& source, const std::string& dest, bool overrideNewer) {
    // Asks only when the existing file is strictly newer and the override is off; No is the
    // default answer, and declining leaves the file alone without an error.
    if (!overrideNewer && FileAgeOf(source) < FileAgeOf(dest) &&
        MsgQuestionDefaultNo(TPlainText{dest + " ist jünger.\rTrotzdem kopieren?"}) != IDYES)
        return;
    engine.Files->SetNames(source, dest);
    std::string in, out;
    const bool read = ReadFileBytes(source, in);
    for (const std::string& line : SplitLinesAtLF(in))
        out += ExpandMacroLine(line, source, engine.TargetFolder, engine.ProjectName) + "\r\n";
    // The output is built in memory first and the read is checked before the write, so a source
    // that cannot be read does not empty an existing destination. The caller is not told of a
    // failure; the message is the only sign.
    if (!read || !WriteFileBytes(dest, out)) {
        MsgInfo(TPlainText{source + " ->\r" + dest + "\rgescheitert."});
        return;
    }
    // Counts the size of the written file, which differs from the source once marks are replaced
    // and line ends become CR LF.
    engine.Files->AddCopied(1, FileSize64Of(dest));
}

// Enters files that are already on the disk and match a Hold mask into HandledFiles, so that
// SetAsideUnusedFiles leaves them where they are. Nothing is copied here, and a mask without a
// match is passed over silently.
void AddHoldFiles(TScriptInstall& engine, const std::string& copyDestination, const std::string& part) {
    for (const std::string& entry : engine.PartList(part, ScriptKey::Hold)) {
        std::string folder, mask;
        SplitFolderAndMask(entry, folder, mask);
        folder = copyDestination + folder;
        engine.Trace("AddHoldFiles:\r" + folder + mask, '9');
        WIN32_FIND_DATAA found;
        const TFindHandle search(FindFirstFileA((folder + mask).c_str(), &found));
        if (!search.Valid()) continue;
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (engine.HandledFiles) engine.HandledFiles->push_back({folder + name, 0});
        } while (FindNextFileA(search.Get(), &found));
    }
}
