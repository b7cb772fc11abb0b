#include "file_handler.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>

#include "application.h"
#include "common_text_ids.h"
#include "exception.h"
#include "file_identity.h"
#include "file_utilities.h"
#include "folder_creation.h"
#include "forms.h"
#include "job_threads.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "owned_file.h"
#include "replacement_file.h"
#include "scoped_resources.h"
#include "stop_token.h"
#include "text_utilities.h"

std::uint8_t DefaultCopyMode = kCopyAskDefault;

namespace {

// FAT volumes store times in steps of two seconds.
constexpr std::int64_t kTwoSeconds = 20000000;

std::int64_t Join(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

FILETIME ToFileTime(std::int64_t time) {
    return FILETIME{static_cast<DWORD>(time), static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32)};
}

// Reads a placeholder's recorded size; false when the file is no placeholder.
bool ReadPlaceholder(const TString& path, std::uint64_t& recordedSize) {
    TFileHandle file(CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    LARGE_INTEGER size{};
    unsigned char bytes[kPlaceholderSize];
    DWORD got = 0;
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart != kPlaceholderSize ||
        !ReadFile(file.Get(), bytes, sizeof bytes, &got, nullptr) || got != sizeof bytes ||
        std::memcmp(bytes, "DUMMY$#$", 8) != 0)
        return false;
    recordedSize = 0;
    for (int i = 23; i >= 16; --i) recordedSize = (recordedSize << 8) | bytes[i];
    return true;
}

TString TimeText(std::int64_t time) { return FormatFileTime(time, TEXT("dd.mm.yy hh:nn:ss,zzz")); }

// FormatThousands covers 31 bits; larger sizes get their lower groups here.
TString SizeText(std::int64_t size) {
    if (size <= INT_MAX) return FormatThousands(static_cast<int>(size));
    return SizeText(size / 1000) + TEXT('.') + IntToStr(1000 + size % 1000).substr(1);
}

void AddArchiveAttribute(const TString& path) {
    const DWORD attributes = GetFileAttributes(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_ARCHIVE))
        SetFileAttributes(path.c_str(), attributes | FILE_ATTRIBUTE_ARCHIVE);
}

bool CompareToolExists() {
    const DWORD attributes = GetFileAttributes(kCompareToolPath);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

[[noreturn]] void RaiseIoError(DWORD code, const TString& path) {
    throw Exception(TString(TEXT("E/A-Fehler ")) + IntToStr(code) + TEXT("\r") + path);
}

// Attributes of a replaced file that its new content keeps.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Whether an existing file may be replaced: not read-only (Windows refuses to
// open such a file for writing; Wine run as root does not), not a folder, and
// held open by no one (the copy's own source included).
bool CanReplace(const TString& path, DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    TFileHandle probe(
        CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return probe.Valid();
}

// A write the system refused for lack of space counts as a short write.
bool IsDiskFull(DWORD code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }

// What a search or an attribute query reported; both records name the fields alike.
template <typename Data>
TDirEntry DirEntryOf(const Data& data) {
    TDirEntry entry;
    entry.Exists = true;
    entry.Attributes = data.dwFileAttributes;
    entry.Time = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    entry.Size = Join(data.nFileSizeHigh, data.nFileSizeLow);
    return entry;
}

// Waiting window messages are handled at most this often within a copy: each
// look costs a round trip to the system even when none waits, more than a
// small file's copy, while a few milliseconds are nothing to a user.
constexpr DWORD kMessageInterval = 15;

// A file up to this size that is to be created new is copied by one of the
// handler's threads, in one piece; larger ones show their progress within the file.
constexpr std::int64_t kThreadedCopyLimit = 256 * 1024;
// Copies given to the threads and not yet taken back, at most.
constexpr std::size_t kCopiesInFlight = 16;

enum class TNewCopy { Copied, Present, Failed };

// One file copied by a thread: what it needs and what became of it.
struct TThreadedCopy {
    TString Source, Dest, Name;
    TDirEntry Entry;
    std::size_t Index = 0;  // in the listing
    TNewCopy Outcome = TNewCopy::Failed;
    std::int64_t Bytes = 0;
    TFileStamp Stamp{};    // of the file created
    bool Counted = false;  // by the caller's thread
};

// Copies source to a new file dest that stands there whole or not at all, with
// the source's time. Whatever lies at dest already is left as it is (Present);
// every failure leaves nothing behind and is met again by the copy without threads.
void CopyToNewFile(TThreadedCopy& copy) {
    TFileHandle in(CreateFile(copy.Source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Valid()) return;
    bool present = false;
    TReplacementFile out(copy.Dest, [&] {
        const DWORD error = GetLastError();
        present = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return false;
    });
    if (!out.Valid()) {
        if (present) copy.Outcome = TNewCopy::Present;
        return;
    }
    const DWORD size = DWORD(std::min<std::int64_t>(copy.Entry.Size, kThreadedCopyLimit) + 1);
    const std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    for (;;) {
        DWORD got = 0, written = 0;
        if (!ReadFile(in.Get(), buffer.get(), size, &got, nullptr)) return;
        if (got == 0) break;
        if (!WriteFile(out.Get(), buffer.get(), got, &written, nullptr) || written < got) return;
        copy.Bytes += got;
    }
    const FILETIME time = ToFileTime(copy.Entry.Time);
    SetFileTime(out.Get(), nullptr, nullptr, &time);
    copy.Stamp = StampOf(out.Get());
    if (out.PutInPlace()) copy.Outcome = TNewCopy::Copied;
}

}  // namespace

TDirEntry ReadDirEntry(const TString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data)) return TDirEntry{};
    return DirEntryOf(data);
}

TFileHandler::TFileHandler(TForm* owner) : owner_(owner) {}

TFileHandler::~TFileHandler() = default;

void TFileHandler::Progress() {
    countersChanged_ = true;
    ShowDisplay(false);
}

void TFileHandler::ShowDisplay(bool final) {
    if (!Display.Due(final)) return;
    if (namesChanged_) {
        namesChanged_ = false;
        if (OnFileStart) OnFileStart(*this);
    }
    if (countersChanged_) {
        countersChanged_ = false;
        if (OnProgress) OnProgress(*this);
    }
}

void TFileHandler::FlushDisplay() {
    if (Display.TakePending()) ShowDisplay(true);
}

void TFileHandler::FileDone(int kind) {
    if (OnFileDone) OnFileDone(*this, kind);
}

void TFileHandler::EnsureBuffer() {
    if (!buffer_) buffer_.reset(new BYTE[kCopyBufferSize]);
}

void TFileHandler::PumpMessages() {
    const DWORD now = GetTickCount();
    if (pumped_ && now - lastPump_ < kMessageInterval) return;
    pumped_ = true;
    lastPump_ = now;
    Application.ProcessMessages();
}

void TFileHandler::SetNames(const TString& source, const TString& dest) {
    SourceName = source;
    DestName = dest;
    namesChanged_ = true;
    ShowDisplay(false);
}

void TFileHandler::SetSource(const TString& source) {
    SourceName = DestName = source;
    // A download's steps are shown as they come (see DownloadWork), its name first.
    namesChanged_ = true;
    ShowDisplay(true);
}

void TFileHandler::ResetCounters() {
    SkippedCount = CopiedCount = 0;
    CopiedBytes = SkippedBytes = DownloadedBytes = CurrentBytes = 0;
    countersChanged_ = true;
    ShowDisplay(true);
    SourceName.clear();
    DestName.clear();
}

void TFileHandler::DownloadWorkBegin() { LastWorkCount = 0; }

void TFileHandler::DownloadWork(std::int64_t workCount) {
    DownloadedBytes += workCount - LastWorkCount;
    // A download's end is not announced: each of its steps is shown.
    countersChanged_ = true;
    ShowDisplay(true);
    LastWorkCount = workCount;
}

// Counts files finished without the copy step; during the events their bytes are the current ones.
void TFileHandler::CountFinished(int kind, int count, std::int64_t bytes) {
    CurrentBytes = bytes;
    if (kind == kFileCopied) {
        CopiedBytes += bytes;
        CopiedCount += count;
    } else {
        SkippedBytes += bytes;
        SkippedCount += count;
    }
    FileDone(kind);
    Progress();
    CurrentBytes = 0;
}

void TFileHandler::AddCopied(int count, std::int64_t bytes) {
    CountFinished(kFileCopied, count, bytes);
    FlushDisplay();
}

void TFileHandler::SkipFiles(const TString& mask) {
    std::int64_t total = 0;
    const int count = CountFiles(mask, total);
    CountFinished(kFileSkipped, count, total);
    FlushDisplay();
}

void TFileHandler::Skip(std::int64_t size) {
    CountFinished(kFileSkipped, 1, size);
    PumpMessages();
    AddArchiveAttribute(DestName);
}

TUpdateCheck TFileHandler::CompareForUpdate(const TString& sourcePath, const TDirEntry& source, TDirEntry& dest,
                                            std::int64_t& size) {
    TUpdateCheck answer = TUpdateCheck::Copy;
    size = source.Size;
    std::uint64_t recorded = 0;
    if (source.Size == kPlaceholderSize && ReadPlaceholder(sourcePath, recorded)) {
        size = static_cast<std::int64_t>(recorded);
        answer = TUpdateCheck::PlaceholderDiffers;
    }
    if (size != dest.Size) return answer;
    if (dest.Time == source.Time) return TUpdateCheck::UpToDate;
    const std::int64_t later = dest.Time - source.Time;
    if (dest.Time % kTwoSeconds == 0 && later >= 0 && later <= kTwoSeconds) {
        if (answer == TUpdateCheck::PlaceholderDiffers) return TUpdateCheck::UpToDate;
        dest.Time = source.Time - 10;
        return TUpdateCheck::Copy;
    }
    return answer;
}

void TFileHandler::CompareWithTool(const TString& source, const TString& dest) {
    if (!CompareToolExists()) return;
    TString commandLine = TString(TEXT("\"")) + kCompareToolPath + TEXT("\" \"") + ExtractFilePath(source) +
                          TEXT("\" \"") + ExtractFilePath(dest) + TEXT("\"");
    STARTUPINFO startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (CreateProcess(kCompareToolPath, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

int TFileHandler::AskOverwrite(const TString& source, const TString& dest, TDirEntry src, TDirEntry dst) {
    for (;;) {
        const TString reason = Application.LoadStr(dst.Time > src.Time ? IDS_OverwriteNewer : IDS_OverwriteOtherSize, {dest});
        const TString text = reason + TEXT("\r\r") +
                             Application.LoadStr(IDS_OverwriteQuestion, {TimeText(dst.Time), SizeText(dst.Size),
                                                                         TimeText(src.Time), SizeText(src.Size)});
        FlushDisplay();
        const int answer = AskCopyConfirm(text, CompareToolExists());
        if (answer != IDRETRY) return answer;
        CompareWithTool(source, dest);
        // The user may have changed either file with the compare program.
        src = ReadDirEntry(source);
        dst = ReadDirEntry(dest);
    }
}

TOutcome TFileHandler::CopyFile(const TString& source, const TString& dest, std::uint8_t& mode) {
    bool inFreshFolder = false;
    return CopyFound(source, dest, ReadDirEntry(source), mode, inFreshFolder);
}

TOutcome TFileHandler::CopyFound(const TString& source, const TString& dest, const TDirEntry& src, std::uint8_t& mode,
                                 bool& inFreshFolder) {
    CurrentBytes = 0;
    SetNames(source, dest);
    if (!src.Exists || (src.Attributes & FILE_ATTRIBUTE_DIRECTORY)) return TOutcome::NotDone;
    // Where no destination exists, every mode copies a source of a size that
    // neither a missing file's nor a placeholder's comparison can match; so in
    // a folder this handler created, the file is created new at once. The
    // first one found present sends the rest of its folder through the lookup.
    if (mode != kCopyAlways && inFreshFolder && src.Size != 0 && src.Size != kPlaceholderSize) {
        if (const std::optional<TOutcome> done = CopyStep(source, dest, src, true)) return *done;
        inFreshFolder = false;
    }
    if (mode != kCopyAlways) {
        TDirEntry dst = ReadDirEntry(dest);
        std::int64_t size = 0;
        const TUpdateCheck comparison = CompareForUpdate(source, src, dst, size);
        if (comparison == TUpdateCheck::UpToDate) {
            Skip(size);
            return TOutcome::Done;
        }
        if (comparison == TUpdateCheck::PlaceholderDiffers) {
            const TString text = Application.LoadStr(IDS_PlaceholderNotUpdated,
                                                     {dest, TimeText(dst.Time), source, TimeText(src.Time)});
            FlushDisplay();
            const bool ignore = AskCancelIgnore(text) == IDIGNORE;
            // A Cancel answer sets the stop flag, so that callers further up stop too.
            if (!ignore) UserStop.Request();
            Skip(src.Size);
            return ignore ? TOutcome::NotDone : TOutcome::Stopped;
        }
        const bool older = dst.Time < src.Time || dst.Size == 0;
        if (!older && mode != kCopyUnlessUpToDate) {
            switch (AskOverwrite(source, dest, src, dst)) {
            case IDYES: break;
            case mrAll:
                mode = kCopyAlways;
                DefaultCopyMode = kCopyAlways;
                break;
            case IDCANCEL:
                UserStop.Request();
                Skip(src.Size);
                return TOutcome::Stopped;
            default:  // No
                Skip(src.Size);
                return TOutcome::Done;
            }
        }
    }
    return *CopyStep(source, dest, src, false);
}

std::optional<TOutcome> TFileHandler::CopyStep(const TString& source, const TString& dest, const TDirEntry& src,
                                               bool onlyNew) {
    CurrentBytes = 0;
    // Read sharing only: a destination that is the source itself cannot be opened below.
    TFileHandle in(CreateFile(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Valid()) return TOutcome::NotDone;
    if (src.Size == kPlaceholderSize && IsPlaceholderFile(source)) return TOutcome::NotDone;
    // The new file is written beside the old one, which stays whole until the new one is;
    // an old file that could not be replaced is found before a byte is written.
    WIN32_FILE_ATTRIBUTE_DATA old{};
    bool replacing = false, present = false;
    TReplacementFile out(dest, [&] {
        const DWORD error = GetLastError();
        if (onlyNew && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
            present = true;
            return false;
        }
        replacing = GetFileAttributesEx(dest.c_str(), GetFileExInfoStandard, &old) != 0;
        return !replacing || CanReplace(dest, old.dwFileAttributes);
    });
    if (!out.Valid()) return present ? std::nullopt : std::optional(TOutcome::NotDone);
    EnsureBuffer();
    const TScopeExit zero{[this] { CurrentBytes = 0; }};

    TOutcome result = TOutcome::Done;
    bool failed = false;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.Get(), buffer_.get(), kCopyBufferSize, &got, nullptr)) RaiseIoError(GetLastError(), source);
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(out.Get(), buffer_.get(), got, &written, nullptr) && !IsDiskFull(GetLastError()))
            RaiseIoError(GetLastError(), dest);
        CurrentBytes += got;
        Progress();
        if (written < got) {
            FlushDisplay();
            ReportNotCopied(source);
            result = TOutcome::NotDone;
            failed = true;
            break;
        }
        if (UserStop.Requested()) {
            result = TOutcome::Stopped;
            failed = true;
            break;
        }
        PumpMessages();
    }
    if (!failed) {
        // A replaced file keeps its creation time and its hidden and system marks, as one overwritten in place would.
        const FILETIME time = ToFileTime(src.Time);
        SetFileTime(out.Get(), replacing ? &old.ftCreationTime : nullptr, nullptr, &time);
        if (!out.PutInPlace()) {
            result = TOutcome::NotDone;
            failed = true;
        } else if (replacing && (old.dwFileAttributes & kKeptAttributes)) {
            // Setting attributes clears the archive mark, which every new file gets.
            SetFileAttributes(dest.c_str(), (old.dwFileAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
        }
    }
    if (!failed) CountCopied();
    CurrentBytes = 0;
    in.Close();
    // The file system gives every file it creates the archive mark: only a moved one is looked at.
    if (!failed && replacing) AddArchiveAttribute(dest);
    return result;
}

void TFileHandler::CountCopied() {
    ++CopiedCount;
    FileDone(kFileCopied);
    Progress();
    CopiedBytes += CurrentBytes;
}

bool TFileHandler::FitsThreadedCopy(std::uint8_t mode, bool inFreshFolder, const TDirEntry& src) const {
    // As in CopyFound: where no file is to be compared, a new one is created at once.
    return (mode == kCopyAlways || inFreshFolder) && !UserStop.Requested() && src.Size != 0 &&
           src.Size != kPlaceholderSize && src.Size <= kThreadedCopyLimit &&
           !(src.Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TOutcome TFileHandler::CopyOneFile(const TString& source, const TString& dest, std::uint8_t mode) {
    const TScopeExit flush{[this] { FlushDisplay(); }};
    try {
        EnsureBuffer();
        return CopyFile(source, dest, mode);
    } catch (const std::bad_alloc&) {
        throw EAbort();
    }
}

TOutcome TFileHandler::CopyFiles(const TString& sourceFolder, const TString& destFolder, bool reportMissing,
                                 int& counter, std::uint8_t mode, const TString& mask) {
    const TString from = WithBackslash(sourceFolder);
    return CopyListed(from, WithBackslash(destFolder), FoundFiles(from + mask), reportMissing, counter, mode, mask);
}

TOutcome TFileHandler::CopyListed(const TString& from, const TString& to, const std::vector<WIN32_FIND_DATA>& files,
                                  bool reportMissing, int& counter, std::uint8_t mode, const TString& mask) {
    const TScopeExit flush{[this] { FlushDisplay(); }};
    if (files.empty()) {
        if (!reportMissing) return TOutcome::Done;
        FlushDisplay();
        return ReportNotCopied(TEXT("from: ") + from + TEXT("\r") + mask) == IDOK ? TOutcome::NotDone
                                                                                  : TOutcome::Stopped;
    }
    ForceFolder(to);
    bool inFreshFolder = IsCreatedFolder(to);
    TOutcome result = TOutcome::Done;
    EnsureBuffer();
    // What became of one file, in the order listed; false when the copy stops.
    auto settle = [&](TOutcome done, const TString& name) {
        if (done == TOutcome::NotDone) {
            FlushDisplay();
            MsgInfo(TEXT("from: ") + from + TEXT("\r") + TEXT("to: ") + to + TEXT("\r") + name + TEXT(" not copied"),
                    kNoOwner);
            result = TOutcome::NotDone;
        } else if (done == TOutcome::Stopped) {
            return false;
        } else {
            ++counter;
        }
        return true;
    };
    auto copyHere = [&](std::size_t index) {
        const WIN32_FIND_DATA& found = files[index];
        const TString name = found.cFileName;
        // The search's record spares asking for the source's entry again.
        const TOutcome done = UserStop.Requested()
                                  ? TOutcome::Stopped
                                  : CopyFound(from + name, to + name, DirEntryOf(found), mode, inFreshFolder);
        return settle(done, name);
    };
    // New small files go to the threads and are counted here in the listed
    // order. A file the threads could not create new stops the threads: it
    // and every file after it are copied here, as without threads, once the
    // copies made after it are undone, so that a full disk meets the same
    // files in the same order.
    struct TRetreat {
        std::size_t Index;
        bool Present;
    };
    std::optional<TRetreat> retreat;
    TOrderedJobs<TThreadedCopy> copies({
        .Work = CopyToNewFile,
        .Settle =
            [&](TThreadedCopy& copy) {
                if (UserStop.Requested()) return false;
                if (copy.Outcome != TNewCopy::Copied) {
                    retreat = TRetreat{copy.Index, copy.Outcome == TNewCopy::Present};
                    return false;
                }
                CurrentBytes = 0;
                SetNames(copy.Source, copy.Dest);
                CurrentBytes = copy.Bytes;
                // Counted from here on: whatever an event raises, the file stays.
                copy.Counted = true;
                CountCopied();
                CurrentBytes = 0;
                PumpMessages();
                return settle(TOutcome::Done, copy.Name);
            },
        .Undo =
            [](TThreadedCopy& copy) {
                if (copy.Outcome == TNewCopy::Copied && !copy.Counted) DeleteIfStillOurs(copy.Dest, copy.Stamp);
            },
        .Meanwhile = [this] { PumpMessages(); },
        .Depth = kCopiesInFlight,
    });
    bool threaded = true;
    std::size_t next = 0;
    // After a settling stopped: false for a stop; for a retreat, the file it
    // names is copied here and the list goes on after it.
    auto afterStop = [&] {
        if (!retreat) return false;
        copies.TakeBack();
        next = retreat->Index;
        if (retreat->Present)
            inFreshFolder = false;
        else
            threaded = false;
        retreat.reset();
        return copyHere(next++);
    };
    for (;;) {
        while (next < files.size()) {
            const WIN32_FIND_DATA& found = files[next];
            const TString name = found.cFileName;
            const TDirEntry entry = DirEntryOf(found);
            // A name whose file cannot be told from its spelling is copied here, after every copy before it.
            const std::wstring key = FileIdentity(name);
            if (threaded && !key.empty() && FitsThreadedCopy(mode, inFreshFolder, entry)) {
                if (copies.MakeWay(key) &&
                    copies.Submit(
                        TThreadedCopy{
                            .Source = from + name, .Dest = to + name, .Name = name, .Entry = entry, .Index = next},
                        0, key)) {
                    ++next;
                    continue;
                }
            } else if (copies.Drain()) {
                if (!copyHere(next++)) return TOutcome::Stopped;
                continue;
            }
            if (!afterStop()) return TOutcome::Stopped;
        }
        if (copies.Drain()) break;
        if (!afterStop()) return TOutcome::Stopped;
    }
    return result;
}

TOutcome TFileHandler::CopyTree(const TString& sourceFolder, const TString& destFolder, bool reportIfNothingCopied,
                                int& counter, std::uint8_t mode, const TString& mask) {
    const int before = counter;
    const TString from = WithBackslash(sourceFolder), to = WithBackslash(destFolder);
    const TFolderListing listing = ListFolder(from, mask);
    TOutcome result = CopyListed(from, to, listing.Files, false, counter, mode, mask);
    for (const TString& name : listing.Folders) {
        const TOutcome done = CopyTree(from + name, to + name, false, counter, mode, mask);
        if (done != TOutcome::Done) result = done;
    }
    if (reportIfNothingCopied && counter == before) result = TOutcome::NotDone;
    return result;
}

bool TFileHandler::ForceFolder(const TString& path) {
    return CreateFolderPath(path, [this](const TString& folder) {
        createdFolders_.insert(FolderKey(folder));
        if (OnFolderCreated) OnFolderCreated(*this, folder);
    });
}

TString TFileHandler::FolderKey(const TString& folder) {
    TString key = WithBackslash(folder);
    CharUpperBuff(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

bool TFileHandler::IsCreatedFolder(const TString& folder) const {
    return createdFolders_.count(FolderKey(folder)) != 0;
}

bool IsPlaceholderFile(const TString& path) {
    std::uint64_t recorded = 0;
    return ReadPlaceholder(path, recorded);
}

int CountFiles(const TString& mask, std::int64_t& totalSize) {
    int count = 0;
    totalSize = 0;
    WIN32_FIND_DATA data;
    if (const TFindHandle find(FindFirstFile(mask.c_str(), &data)); find.Valid()) {
        do {
            ++count;
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                totalSize += Join(data.nFileSizeHigh, data.nFileSizeLow);
        } while (FindNextFile(find.Get(), &data));
    }
    if (count == 0) MsgInfo(TPlainText{Application.LoadStr(IDS_NotFound, {mask})});
    return count;
}

TFileHandler& SharedFileHandler() {
    static TFileHandler handler;
    return handler;
}

bool ForceFolder(const TString& path) { return SharedFileHandler().ForceFolder(path); }

TOutcome CopyOneFile(const TString& source, const TString& dest, std::uint8_t mode, const TFileEvent& progress) {
    TFileHandler& handler = SharedFileHandler();
    handler.OnProgress = progress;
    const TScopeExit remove{[&handler] { handler.OnProgress = nullptr; }};
    return handler.CopyOneFile(source, dest, mode);
}
