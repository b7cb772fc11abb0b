#include "archive.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "archive_file.h"
#include "command_line.h"
#include "exception.h"
#include "file_identity.h"
#include "folder_creation.h"
#include "file_utilities.h"
#include "held_folder.h"
#include "job_threads.h"
#include "message_boxes.h"
#include "relative_names.h"
#include "replacement_file.h"
#include "scoped_resources.h"
#include "text_utilities.h"

namespace af = archive_format;

namespace {

[[noreturn]] void Raise(const std::string& text) { throw Exception(text); }

// An open file with the positioned reads the archive needs.
class TOpenFile : public TFileHandle {
public:
    using TFileHandle::TFileHandle;

    bool Seek(std::int64_t position) const {
        LARGE_INTEGER to;
        to.QuadPart = position;
        return position >= 0 && SetFilePointerEx(Get(), to, nullptr, FILE_BEGIN);
    }
    // -1 when the size cannot be read.
    std::int64_t Length() const {
        LARGE_INTEGER size;
        return GetFileSizeEx(Get(), &size) ? size.QuadPart : -1;
    }
    std::size_t Read(std::uint8_t* data, std::size_t count) const { return ReadFrom(Get(), data, count); }
};

// The end of the part of the file that may hold the archive. Headers that
// cannot be read are no signed image: the file is then read as a whole.
std::int64_t SearchEnd(const TOpenFile& file) {
    const std::int64_t length = file.Length();
    af::Bytes head(std::size_t(std::clamp<std::int64_t>(length, 0, af::PeHeadersProbeSize)));
    if (!file.Seek(0)) return length;
    head.resize(file.Read(head.data(), head.size()));
    return af::ArchiveSearchEnd(head, length);
}

// All the bytes, in pieces the system takes.
bool WriteWhole(HANDLE file, const af::Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

// Replaces an existing file. Windows refuses to replace a read-only file, and
// Wine run as root does not, so the attribute is cleared before, not after a
// failed try: the new file is never read-only on either.
void ClearReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

FILETIME ToFileTime(std::uint64_t value) { return FILETIME{DWORD(value), DWORD(value >> 32)}; }

// At least 8 upper-case hexadecimal digits, like "%08llX"; without the C
// library's formatter, which would add a fifth to Unpack's size.
std::string Hex8(std::uint64_t value) {
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4)
        if (shift < 32 || value >> shift) text += "0123456789ABCDEF"[(value >> shift) & 15];
    return text;
}

std::string DamageText(af::DirectoryDamage damage, std::size_t entry) {
    const std::string number = std::to_string(entry + 1);
    switch (damage) {
    case af::DirectoryDamage::DirLenTooSmall: return "Verzeichnislänge kleiner als der Verzeichniskopf";
    case af::DirectoryDamage::DirLenPastFile: return "Verzeichnis reicht über das Dateiende hinaus";
    case af::DirectoryDamage::NegativeCount: return "negative Anzahl der Einträge";
    case af::DirectoryDamage::RecordPastDirLen: return "Eintrag " + number + " reicht über das Verzeichnisende hinaus";
    case af::DirectoryDamage::NameTooLong: return "Namenslänge von Eintrag " + number + " über 255";
    case af::DirectoryDamage::OffsetOutsideFile: return "Daten von Eintrag " + number + " liegen außerhalb der Datei";
    case af::DirectoryDamage::None: break;
    }
    return af::DamageName(damage);
}

// Last write of an existing file; 0 for a missing file or a folder.
std::uint64_t ExistingFileTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

std::string DateText(std::uint64_t fileTime) { return FormatFileTime(std::int64_t(fileTime), "dd.mm.yy hh:nn:ss"); }

// A time zone moves by whole minutes, so cutting the UTC time to two seconds
// gives the local time that a 2-second file system shows.
constexpr std::uint64_t TwoSeconds = 20000000;

// In the Start flow an entry up to this size is inflated here and written by
// one of the threads, while the next ones are inflated.
constexpr std::uint64_t ThreadedWriteLimit = 1 << 20;
// Entries given to the threads and not yet settled, at most, and their bytes.
constexpr std::size_t WritesInFlight = 16;
constexpr std::size_t BytesInFlight = 4 << 20;

// One entry written by a thread, as the file Name in its held Folder.
struct TThreadedWrite {
    int Index = 0;
    std::string Target;
    const THeldFolder* Folder = nullptr;
    std::string Name;
    af::Bytes Bytes{};
    std::uint64_t FileTime = 0;
    bool Written = false;
    // The file written, which alone an undo deletes.
    std::int64_t Id = 0;
    bool Counted = false;  // by the caller's thread
};

// A new file with the entry's bytes and time, whole or not at all; whatever
// lies at the target already is left to the extraction without threads.
void WriteNewFile(TThreadedWrite& write) {
    TReplacementFile file(*write.Folder, write.Name, [] { return false; });
    if (!file.Valid() || !WriteWhole(file.Get(), write.Bytes)) return;
    af::Bytes().swap(write.Bytes);
    const FILETIME time = ToFileTime(write.FileTime);
    SetFileTime(file.Get(), nullptr, nullptr, &time);
    write.Id = FileIdOf(file.Get());
    write.Written = file.PutInPlace();
}

// Deletes a file a thread wrote and nobody counted, when it still is that file.
void UndoWrite(TThreadedWrite& write) {
    TListedEntry entry;
    if (write.Written && !write.Counted && write.Folder->Find(WideName(write.Name), entry) && entry.Id == write.Id)
        write.Folder->DeleteEntry(entry);
}

// An entry's name as its folder below the extraction folder ("" or ending
// with a backslash) and its file name, each level as the system would take it
// by path: "/" as "\", trailing dots and blanks dropped.
void SplitEntryName(const std::string& name, std::string& folder, std::string& file) {
    folder.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        std::string level = name.substr(start, end - start);
        level.erase(level.find_last_not_of(". ") + 1);
        if (end == name.size()) {
            file = level;
            return;
        }
        if (!level.empty()) folder += level + "\\";
        start = end + 1;
    }
}

}  // namespace

bool TArchive::OpenAppended() { return OpenAppended(ParamStrOf(0)); }

bool TArchive::OpenAppended(const std::string& path) {
    entries_.clear();
    TOpenFile file(OpenArchiveForReading(path));
    if (!file.Valid()) Raise(path + " kann nicht geöffnet werden.");
    ArchivePath = path;
    // A signed installer: the archive ends where its certificate table begins.
    const std::int64_t length = SearchEnd(file);

    af::Bytes tail;
    if (length > std::int64_t(af::TrailerScanSize)) {
        if (!file.Seek(length - std::int64_t(af::TrailerScanSize))) Raise("seek failed (0a)");
        tail.resize(af::TrailerScanSize);
        if (file.Read(tail.data(), tail.size()) != tail.size()) Raise("Lesefehler ZertBuffer");
    } else {
        if (!file.Seek(length - std::int64_t(af::TrailerSize))) Raise("seek failed (0)");
        tail.resize(af::TrailerSize);
        if (file.Read(tail.data(), tail.size()) != tail.size()) Raise("Lesefehler Tail");
    }
    auto probe = [&](std::int64_t offset) {
        if (!file.Seek(offset)) Raise("seek failed (0f)");
        std::uint8_t mark[af::MarkSize];
        if (file.Read(mark, sizeof mark) != sizeof mark) Raise("Lesefehler Tail (0f)");
        return af::ReadU32(mark) == af::ArchiveMark;
    };
    const auto location = af::LocateArchive(tail, length, probe);
    if (!location) return false;

    DirStart = location->DirStart;
    if (!file.Seek(DirStart)) Raise("seek failed (1)");
    ReadDirectory(file.Get(), length);
    return true;
}

void TArchive::OpenFile(const std::string& path) {
    entries_.clear();
    TOpenFile file(OpenArchiveForReading(path));
    if (!file.Valid()) Raise(path + " kann nicht geöffnet werden.");
    ArchivePath = path;
    DirStart = 0;
    ReadDirectory(file.Get(), file.Length());
}

void TArchive::ReadDirectory(HANDLE file, std::int64_t fileLength) {
    auto damaged = [&](af::DirectoryDamage damage, std::size_t entry) {
        Raise("Das Archiv ist beschädigt und kann nicht gelesen werden:\r" + DamageText(damage, entry) + "\r" +
              ArchivePath);
    };
    std::uint8_t head[4];
    if (ReadFrom(file, head, sizeof head) != sizeof head) Raise("Daten können nicht geladen werden. (3)");
    const std::uint32_t dirLen = af::ReadU32(head);
    // Checked before the allocation, so a damaged length never asks for gigabytes.
    const af::DirectoryDamage lengthDamage = af::CheckDirLen(dirLen, DirStart, fileLength);
    if (lengthDamage == af::DirectoryDamage::DirLenPastFile) Raise("Daten können nicht geladen werden. (2)");
    if (lengthDamage != af::DirectoryDamage::None) damaged(lengthDamage, 0);

    af::Bytes body(dirLen - sizeof head);
    if (ReadFrom(file, body.data(), body.size()) != body.size()) Raise("Daten können nicht geladen werden. (2)");
    af::DecodedDirectory decoded = af::DecodeDirectory(body, DirStart, fileLength);
    if (!decoded.Ok()) damaged(decoded.Damage, decoded.DamagedEntry);
    BlockSize = decoded.Dir.BlockSize;
    entries_ = std::move(decoded.Dir.Entries);
}

int TArchive::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (AnsiCompareText(entries_[i].Name, name) == 0) return int(i);
    return -1;
}

// Holds the archive file open while an extraction reads block after block;
// an inner scope uses the outer one's handle. Closed on every way out.
class TArchive::TKeepOpen {
public:
    explicit TKeepOpen(TArchive& archive) : archive_(archive), owner_(!archive.open_) {
        if (owner_) archive_.open_ = std::make_unique<TArchiveFile>(archive_.ArchivePath);
    }
    ~TKeepOpen() {
        if (!owner_) return;
        archive_.open_.reset();
        af::Bytes().swap(archive_.compressed_);
        af::Bytes().swap(archive_.inflated_);
    }
    TKeepOpen(const TKeepOpen&) = delete;
    TKeepOpen& operator=(const TKeepOpen&) = delete;

private:
    TArchive& archive_;
    bool owner_;
};

TArchive::TArchive() = default;
TArchive::~TArchive() = default;

std::int64_t TArchive::ReadBlock(int index, TBlockCursor& cursor, af::Bytes& out) {
    out.clear();
    const TPackedFile& entry = Entry(index);
    if (cursor.Finished() || entry.IsPlaceholder()) return -1;
    TKeepOpen keep(*this);
    TArchiveFile& file = *open_;
    if (!file.Valid()) return -1;
    const std::int64_t position = DirStart + std::int64_t(entry.Offset) + cursor.Offset;
    if (position < 0)
        Raise("readBuffer: seek failed\r" + ArchivePath + "\r" + Hex8(entry.Offset) + "\r" + Hex8(DirStart));

    std::uint8_t prefix[af::BlockPrefixSize];
    if (file.ReadAt(position, prefix, sizeof prefix) != sizeof prefix) return -1;
    const std::uint32_t length = af::ReadU32(prefix);
    // A length beyond the file is a short block, found without allocating it.
    const std::int64_t available = file.Length() - position - std::int64_t(sizeof prefix);
    if (std::int64_t(length) > available) return -1;
    compressed_.resize(length);
    if (file.ReadAt(position + std::int64_t(sizeof prefix), compressed_.data(), length) != length) return -1;

    // Only sizes the first output buffer; a damaged header must not make it huge.
    const std::uint64_t expected =
        std::min<std::uint64_t>({entry.Size, std::uint64_t(std::max(BlockSize, 0)), std::uint64_t(16) << 20});
    // A block never gives more than its entry can still hold (nor more than
    // deflate can make of its bytes): a crafted one must not fill the memory.
    const std::uint64_t room = entry.Size - std::min(entry.Size, cursor.Produced);
    af::InflateBlockInto(compressed_, std::size_t(expected), out,
                         std::min<std::uint64_t>(room, std::uint64_t(length) * af::MaxInflateRatio));
    af::AdvanceCursor(cursor, length, entry.StoredSize);
    cursor.Produced += out.size();
    return std::int64_t(out.size());
}

std::int64_t TArchive::ReadEntry(const std::string& name, af::Bytes& out, bool terminate) {
    const int index = IndexOf(name);
    if (index < 0) Raise(name + " nicht im Archiv");
    TBlockCursor cursor;
    std::int64_t count = ReadBlock(index, cursor, out);
    if (!cursor.Finished()) Raise(name + "\r unvollständig gelesen.");
    if (terminate) {
        out.push_back(0);
        ++count;
    }
    return count;
}

std::vector<std::string> TArchive::ReadLines(const std::string& name) {
    af::Bytes bytes;
    ReadEntry(name, bytes, true);
    return SplitLines(reinterpret_cast<const char*>(bytes.data()));  // up to the first zero byte
}

bool TArchive::ExtractEntry(int index, const std::string& target) {
    CreateFolderPath(ExtractFilePath(target));
    // Written beside the target and put in place only when whole, so that a
    // file cut short never stands at an entry's place with a later time.
    return WriteEntry(index, target, TNewFile::Beside);
}

bool TArchive::WriteEntry(int index, const std::string& target, TNewFile newFile, const THeldFolder* folder,
                          const std::string& name) {
    const TPackedFile& entry = Entry(index);
    if (entry.IsPlaceholder()) MissingList.push_back(entry.Name);
    // Put in place only when whole, so a damaged block, a full disk or a
    // cancel never leaves a half-written file nor loses the old one.
    TReplacementFile file =
        folder ? TReplacementFile(*folder, name, nullptr, newFile) : TReplacementFile(target, nullptr, newFile);
    if (!file.Valid()) return false;
    const FILETIME time = ToFileTime(entry.FileTime);
    if (entry.IsPlaceholder()) {
        if (!WriteWhole(file.Get(), af::EncodePlaceholderFile(entry.FileTime, entry.Size))) return false;
    } else {
        TKeepOpen keep(*this);
        TBlockCursor cursor;
        do {
            if (ReadBlock(index, cursor, inflated_) < 0 || !WriteWhole(file.Get(), inflated_)) return false;
        } while (!cursor.Finished());
        // A damaged StoredSize ends the blocks early (or late): not the file that was packed.
        if (cursor.Produced != entry.Size) return false;
    }
    // Writing changed the time.
    SetFileTime(file.Get(), nullptr, nullptr, &time);
    // A file created new here is not read-only.
    if (file.Replaces()) folder ? folder->ClearReadOnly(WideName(name)) : ClearReadOnly(target);
    return file.PutInPlace();
}

bool TArchive::ExtractAll(const std::string& folder, const TArchiveProgress& progress, TExisting existing) {
    const std::string base = WithBackslash(folder);
    if (existing == TExisting::Compare) return Extract(base, nullptr, progress, existing);
    // Replacing goes through the folder held, as the Start flow's does.
    CreateFolderPath(base);
    THeldTree tree = THeldTree::Open(base);
    if (!tree.Valid()) Raise(folder + "\rkann nicht angelegt werden (" + IntToStr(GetLastError()) + ")");
    return ExtractAll(tree, progress);
}

bool TArchive::ExtractAll(THeldTree& folder, const TArchiveProgress& progress) {
    return Extract(folder.Path(), &folder, progress, TExisting::Replace);
}

bool TArchive::Extract(const std::string& base, THeldTree* tree, const TArchiveProgress& progress, TExisting existing) {
    Stop.Reset();
    bool result = true;
    TKeepOpen keep(*this);
    std::int64_t total = 0, done = 0;
    for (const TPackedFile& entry : entries_) total += std::int64_t(entry.StoredSize);
    if (progress) progress(*this, 0, total);
    // What became of an entry, in the archive's order; false when cancelled.
    auto finish = [&](const TPackedFile& entry, bool written) {
        if (!written) {
            MsgInfo(TPlainText{entry.Name + "\rnicht geschrieben"});
            result = false;
        }
        done += std::int64_t(entry.StoredSize);
        if (progress) progress(*this, done, total);
        // A cancelled extraction is not done: nothing may be started from it.
        if (Stop.Requested()) result = false;
        return !Stop.Requested();
    };

    // Entries written by the threads are settled here in the archive's order.
    // One the threads could not write new stops the threads: it and every
    // entry after it are written here, once the files written after it are
    // undone, so that a full disk meets the same entries in the same order.
    // A cancel or an error removes the files of entries not settled: a run
    // without threads would not have reached them, and they are new.
    struct TRetreat {
        int Index;
        const THeldFolder* Folder;
        std::string Name;
    };
    std::optional<TRetreat> retreat;
    TOrderedJobs<TThreadedWrite> writes({
        .Work = WriteNewFile,
        .Settle =
            [&](TThreadedWrite& write) {
                if (!write.Written) {
                    retreat = TRetreat{write.Index, write.Folder, write.Name};
                    return false;
                }
                write.Counted = true;
                return finish(Entry(write.Index), true);
            },
        .Undo = UndoWrite,
        .Depth = WritesInFlight,
        .Budget = BytesInFlight,
    });
    bool threaded = existing == TExisting::Replace;
    int next = 0;
    // After a settling stopped: false for a cancel; for a retreat, the entry
    // it names is written here and the archive goes on after it.
    auto afterStop = [&] {
        if (!retreat) return false;
        writes.TakeBack();
        const TRetreat at = *retreat;
        retreat.reset();
        threaded = false;
        next = at.Index + 1;
        return finish(Entry(at.Index),
                      WriteEntry(at.Index, base + Entry(at.Index).Name, TNewFile::InPlace, at.Folder, at.Name));
    };

    // The folder of the previous entry, made sure of once.
    std::string lastFolder;
    bool folderMade = false;
    const THeldFolder* held = nullptr;
    std::string entryFolder, fileName;
    for (;;) {
        while (next < Count()) {
            const int index = next++;
            const TPackedFile& entry = Entry(index);
            const std::string target = base + entry.Name;
            bool written = false;
            // An unsafe name is never written: it would land outside the folder or in a device.
            if (IsSafeName(entry.Name)) {
                // Nothing is done to a file or to the folders on its way while a
                // thread may work on it; a name whose file cannot be told from its
                // spelling waits for them all.
                const std::wstring key = FileIdentity(entry.Name);
                if (!writes.MakeWay(key)) {
                    if (!afterStop()) return result;
                    continue;
                }
                SplitEntryName(entry.Name, entryFolder, fileName);
                if (entryFolder != lastFolder || !folderMade) {
                    try {
                        if (tree)
                            held = &tree->FolderAt(entryFolder);
                        else
                            CreateFolderPath(base + entryFolder);
                    } catch (...) {
                        // The entries before it end as they would have without threads.
                        writes.Drain();
                        throw;
                    }
                    lastFolder = entryFolder;
                    folderMade = true;
                }
                if (existing == TExisting::Replace) {
                    // Whatever lies there is not the archive's: a new file is created
                    // at once, which spares looking its name up first.
                    if (threaded && !key.empty() && !entry.IsPlaceholder() && entry.Size <= ThreadedWriteLimit) {
                        TThreadedWrite write{.Index = index,
                                             .Target = target,
                                             .Folder = held,
                                             .Name = fileName,
                                             .FileTime = entry.FileTime};
                        bool whole = false;
                        try {
                            whole = InflateEntry(index, write.Bytes);
                        } catch (...) {
                            // The entries before it end as they would have without threads.
                            writes.Drain();
                            throw;
                        }
                        if (whole) {
                            const std::size_t size = write.Bytes.size();
                            if (!writes.Submit(std::move(write), size, key) && !afterStop()) return result;
                            continue;
                        }
                    }
                    if (!writes.Drain()) {
                        if (!afterStop()) return result;
                        continue;
                    }
                    written = WriteEntry(index, target, TNewFile::InPlace, held, fileName);
                } else {
                    const std::uint64_t present = ExistingFileTime(target);
                    const std::int64_t difference = std::int64_t(entry.FileTime - present);
                    if (difference == 0) continue;
                    bool write = true;
                    if (difference < 0) {
                        // English, as Unpack's window is.
                        const std::string question = "Replace the existing file\r" + target + "\rof " +
                                                     DateText(present - present % TwoSeconds) +
                                                     "\r\rwith the file from the package\r" + entry.Name + "\rof " +
                                                     DateText(entry.FileTime) + "?";
                        const int answer = ShowMessageBox(question, nullptr, MB_YESNOCANCEL | MB_ICONQUESTION);
                        if (answer == IDCANCEL) return false;
                        write = answer == IDYES;
                    }
                    written = !write || WriteEntry(index, target, TNewFile::Beside);
                }
            } else if (!writes.Drain()) {
                if (!afterStop()) return result;
                continue;
            }
            if (!finish(entry, written)) return result;
        }
        if (writes.Drain()) return result;
        if (!afterStop()) return result;
    }
}

bool TArchive::InflateEntry(int index, af::Bytes& out) {
    out.clear();
    TBlockCursor cursor;
    do {
        if (ReadBlock(index, cursor, inflated_) < 0) return false;
        if (out.empty())
            out.swap(inflated_);
        else
            out.insert(out.end(), inflated_.begin(), inflated_.end());
    } while (!cursor.Finished());
    return cursor.Produced == Entry(index).Size;
}

bool TArchive::IsSafeName(const std::string& name) { return StaysInsideFolder(name) && !af::NamesADevice(name); }
