#pragma once
// The self-extractor's archive reader: finds the archive behind the running
// program (or takes a separate archive file), lists its entries, reads small
// entries into memory and extracts entries into a folder. 8-bit text (code
// page 1252), like Unpack. Errors are raised as Exception with the German
// text shown to the user; a corrupt block raises archive_format::InflateError
// carrying zlib's message.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_file.h"
#include "archive_format.h"

// One directory entry, fields as stored.
using TPackedFile = archive_format::PackedEntry;
// Where the next block of an entry lies: offset within its data area and the
// compressed bytes consumed; both 0 before the first block, offset -1 when done.
using TBlockCursor = archive_format::BlockCursor;

#include "replacement_file.h"
#include "stop_token.h"

class TArchive;
class THeldFolder;
class THeldTree;
// Progress of ExtractAll in stored (compressed) bytes.
using TArchiveProgress = std::function<void(TArchive& sender, std::int64_t done, std::int64_t total)>;

// What ExtractAll does with a file that lies at an entry's place already.
enum class TExisting {
    // The same time: kept; newer: the user is asked; older: replaced.
    Compare,
    // Always replaced: nothing found in the folder is the archive's.
    Replace,
};

class TArchive {
public:
    TArchive();
    ~TArchive();

    // Names of placeholder entries written by ExtractEntry; cleared only by the caller.
    std::vector<std::string> MissingList;
    // File offset of the directory, the base of every entry's Offset.
    std::int64_t DirStart = 0;
    std::string ArchivePath;
    std::int32_t BlockSize = 0;
    // Makes ExtractAll stop after the entry it is working on; reset when an extraction begins.
    TStopToken Stop;

    // The archive behind the running program. False when the file carries
    // no trailer; raises on read errors and on a damaged directory.
    bool OpenAppended();
    // The same for any file that carries an appended archive.
    bool OpenAppended(const std::string& path);
    // A separate archive file (the directory at offset 0).
    void OpenFile(const std::string& path);

    int Count() const { return int(entries_.size()); }
    const TPackedFile& Entry(int index) const { return entries_.at(std::size_t(index)); }
    // First entry of that name, letter case ignored; -1 when there is none.
    int IndexOf(const std::string& name) const;

    // Inflates the entry's next block into out and advances cursor. Gives the
    // number of bytes produced, or -1 (cursor unchanged) when the archive file
    // cannot be opened, the block is short, the entry has no data or the
    // cursor is finished. Outside an extraction each call opens and closes
    // the archive file; ExtractAll and ExtractEntry keep one handle open.
    std::int64_t ReadBlock(int index, TBlockCursor& cursor, archive_format::Bytes& out);
    // An entry of one block; with terminate a zero byte is appended and counted.
    std::int64_t ReadEntry(const std::string& name, archive_format::Bytes& out, bool terminate);
    // The entry's text split at CR LF, LF or CR.
    std::vector<std::string> ReadLines(const std::string& name);

    // Writes one entry to target, creating its folders; false when the file
    // cannot be created or written. A placeholder entry gives the 24-byte
    // placeholder file and is added to MissingList.
    bool ExtractEntry(int index, const std::string& target);
    // Extracts every entry below folder; what is there already is compared
    // (files of the same time skipped, a newer one asked about) or replaced.
    // False when an entry was not written or the extraction was cancelled.
    bool ExtractAll(const std::string& folder, const TArchiveProgress& progress,
                    TExisting existing = TExisting::Compare);
    // Extracts every entry into a held folder, replacing what is there: each
    // file and folder is made relative to the held folder it goes into, and
    // the folders made stay held by the tree.
    bool ExtractAll(THeldTree& folder, const TArchiveProgress& progress);

    // A relative name that stays inside the extraction folder: no drive, no
    // leading backslash, no level made only of dots, no colon, no level that
    // names a device (NUL, COM1, con.txt, ...).
    static bool IsSafeName(const std::string& name);

private:
    class TKeepOpen;
    void ReadDirectory(HANDLE file, std::int64_t fileLength);
    // The entry's whole content; false when a block is missing or short or
    // the entry's size is not what its blocks give.
    bool InflateEntry(int index, archive_format::Bytes& out);
    bool Extract(const std::string& base, THeldTree* tree, const TArchiveProgress& progress, TExisting existing);
    // Writes the entry to target, whose folder exists; within a held folder
    // under its name there.
    bool WriteEntry(int index, const std::string& target, TNewFile newFile, const THeldFolder* folder = nullptr,
                    const std::string& name = "");

    std::vector<TPackedFile> entries_;
    // While an extraction runs: the archive file, the compressed bytes of the
    // block being inflated and its output.
    std::unique_ptr<TArchiveFile> open_;
    archive_format::Bytes compressed_;
    archive_format::Bytes inflated_;
};
