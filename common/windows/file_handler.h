#pragma once
// The library's file copier: copies single files, the files of a folder that
// match a mask and whole trees; decides per file by a copy mode whether to
// copy, skip or ask; never copies a placeholder file; creates destination
// folders; keeps the byte and file counters the progress display reads.
//
// Note: windows.h defines CopyFile as a macro, so the member below is named
// CopyFileA or CopyFileW; callers that include this header get the same name.
#include "outcome.h"
#include "progress_throttle.h"
#include "tstring.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TForm;
class TFileHandler;

// Kinds of OnFileDone.
constexpr int kFileSkipped = 2;
constexpr int kFileCopied = 3;

// Copy modes: 1 copies without comparing or asking; 3 and 4 compare and ask
// when the destination is newer or differs in size only; 6 compares and
// copies whenever the destination is not up to date. Any other value acts as 3.
constexpr std::uint8_t kCopyAlways = 1;
constexpr std::uint8_t kCopyAsk = 3;
constexpr std::uint8_t kCopyAskDefault = 4;
constexpr std::uint8_t kCopyUnlessUpToDate = 6;

// One block of the copy loop: 1 MiB + 1.
constexpr DWORD kCopyBufferSize = 1048577;

// A placeholder file: 24 bytes, "DUMMY$#$", the real file's FILETIME, its size (u64 LE).
constexpr std::int64_t kPlaceholderSize = 24;

// The compare program offered by the overwrite question when it exists.
inline constexpr const TCHAR* kCompareToolPath = TEXT("C:\\Programme\\wincmd\\TOTALCMD.EXE");

// Copy mode of ordinary files: 4 until an All answer makes it 1 (the installer resets it).
extern std::uint8_t DefaultCopyMode;

using TFileEvent = std::function<void(TFileHandler& sender)>;
using TFolderEvent = std::function<void(TFileHandler& sender, const TString& folder)>;
using TFileDoneEvent = std::function<void(TFileHandler& sender, int kind)>;

// A directory entry as the copy decision reads it; a missing file reads as
// size 0 and time 0.
struct TDirEntry {
    bool Exists = false;
    DWORD Attributes = 0;
    std::int64_t Time = 0;  // last write, UTC, in 100 ns units
    std::int64_t Size = 0;
};
TDirEntry ReadDirEntry(const TString& path);

// What a destination entry needs, compared with its source.
enum class TUpdateCheck : std::uint8_t {
    UpToDate,
    Copy,
    // The source is a placeholder whose recorded file is not the destination.
    PlaceholderDiffers,
};

class TFileHandler {
public:
    explicit TFileHandler(TForm* owner = nullptr);
    ~TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    std::int32_t SkippedCount = 0;
    std::int32_t CopiedCount = 0;
    std::int64_t CopiedBytes = 0;
    std::int64_t SkippedBytes = 0;
    // Bytes of the file in progress; during OnFileDone the size of the file just finished.
    std::int64_t CurrentBytes = 0;
    std::int64_t DownloadedBytes = 0;

    // The display events: OnProgress when a counter changed, OnFileStart when
    // new names were set; with a Display interval at most once per interval,
    // and then the state passed over is shown at the end of each copy, of each
    // folder of a tree and before every question, so the last name and
    // position always show. Every change fires until an owner sets an interval.
    TFileEvent OnProgress;
    TFileEvent OnFileStart;
    TProgressThrottle Display{0};
    TFolderEvent OnFolderCreated;
    TFileDoneEvent OnFileDone;  // kFileSkipped or kFileCopied

    TString SourceName;
    TString DestName;
    // Last cumulative byte count a download reported.
    std::int64_t LastWorkCount = 0;

    TForm* Owner() const { return owner_; }
    // The copy buffer, null until the first copy needs it.
    const BYTE* Buffer() const { return buffer_.get(); }

    // Decides and copies one file. NotDone when the source is missing, a
    // folder or a placeholder (mode 1, or Ignore answered), cannot be opened,
    // the destination cannot be created, or the disk is full. An All answer
    // sets mode and DefaultCopyMode to 1. Platform read and write errors raise.
    TOutcome CopyFile(const TString& source, const TString& dest, std::uint8_t& mode);
    // CopyFile with a private copy of the mode; lack of memory becomes EAbort.
    TOutcome CopyOneFile(const TString& source, const TString& dest, std::uint8_t mode);
    // The files of sourceFolder matching mask (system files excluded); counter
    // grows by the files done. Nothing found: Done, or with reportMissing the
    // " nicht kopiert!" dialog and NotDone (Stopped when it was closed without OK).
    TOutcome CopyFiles(const TString& sourceFolder, const TString& destFolder, bool reportMissing, int& counter,
                       std::uint8_t mode, const TString& mask);
    // CopyFiles over the tree; the last result other than Done wins. With
    // reportIfNothingCopied, NotDone when the counter did not change.
    TOutcome CopyTree(const TString& sourceFolder, const TString& destFolder, bool reportIfNothingCopied, int& counter,
                      std::uint8_t mode, const TString& mask);
    // Creates the folder and its missing parents, firing OnFolderCreated for
    // each; raises path + "\rkann nicht angelegt werden (" + error + ")".
    bool ForceFolder(const TString& path);
    // Counts the files matching mask (a path) as skipped.
    void SkipFiles(const TString& mask);
    // Counts files copied by someone else.
    void AddCopied(int count, std::int64_t bytes);
    void SetNames(const TString& source, const TString& dest);
    // For a download: both names become source, so that the display names it.
    void SetSource(const TString& source);
    void ResetCounters();
    // Fires the display events passed over since the last ones fired.
    void FlushDisplay();
    std::int64_t TotalBytes() const { return CopiedBytes + SkippedBytes + CurrentBytes + DownloadedBytes; }
    // The HTTP client's work events.
    void DownloadWorkBegin();
    void DownloadWork(std::int64_t workCount);

    // Size gets the size that counts. A destination on a FAT volume up to two
    // seconds later than a normal source is made to look older.
    static TUpdateCheck CompareForUpdate(const TString& sourcePath, const TDirEntry& source, TDirEntry& dest,
                                         std::int64_t& size);
    // Starts the compare program on the two files' folders, without waiting.
    static void CompareWithTool(const TString& source, const TString& dest);

private:
    void Progress();
    // Fires the display events that are due; final ones always are.
    void ShowDisplay(bool final);
    void FileDone(int kind);
    void CountFinished(int kind, int count, std::int64_t bytes);
    void EnsureBuffer();
    void Skip(std::int64_t size);
    // Asks until the answer is not Retry; gives IDYES, IDNO, IDCANCEL or mrAll.
    int AskOverwrite(const TString& source, const TString& dest, TDirEntry src, TDirEntry dst);
    // CopyFile with the source's entry already read.
    // inFreshFolder: dest lies in a folder this handler created where no file was found present yet.
    TOutcome CopyFound(const TString& source, const TString& dest, const TDirEntry& src, std::uint8_t& mode,
                       bool& inFreshFolder);
    // onlyNew: no outcome, and nothing done, when dest exists.
    std::optional<TOutcome> CopyStep(const TString& source, const TString& dest, const TDirEntry& src, bool onlyNew);
    // Counts the current file as copied, its bytes in CurrentBytes.
    void CountCopied();
    // Whether src goes to the threads: a small file that is to be created new.
    bool FitsThreadedCopy(std::uint8_t mode, bool inFreshFolder, const TDirEntry& src) const;
    // Application.ProcessMessages, unless it ran only a moment ago.
    void PumpMessages();
    // CopyFiles of files already listed from the folder from.
    TOutcome CopyListed(const TString& from, const TString& to, const std::vector<WIN32_FIND_DATA>& files,
                        bool reportMissing, int& counter, std::uint8_t mode, const TString& mask);
    static TString FolderKey(const TString& folder);
    bool IsCreatedFolder(const TString& folder) const;

    TForm* owner_;
    std::unique_ptr<BYTE[]> buffer_;
    bool pumped_ = false;
    bool namesChanged_ = false;         // since OnFileStart last fired
    bool countersChanged_ = false;      // since OnProgress last fired
    std::set<TString> createdFolders_;  // by FolderKey
    DWORD lastPump_ = 0;                // GetTickCount of the last PumpMessages that ran
};

// 24 bytes beginning with "DUMMY$#$".
bool IsPlaceholderFile(const TString& path);
// Entries matching mask with any attribute (folders count with size 0); when
// none matches, MsgInfo "Nicht gefunden:\r" + mask.
int CountFiles(const TString& mask, std::int64_t& totalSize);

// The program's handler without owner, made on first use.
TFileHandler& SharedFileHandler();
// ForceFolder of SharedFileHandler.
bool ForceFolder(const TString& path);
// CopyOneFile of SharedFileHandler with progress as its OnProgress for the
// duration of the copy (removed afterwards, also on error).
TOutcome CopyOneFile(const TString& source, const TString& dest, std::uint8_t mode, const TFileEvent& progress);
