#pragma once
// The self-extractor's archive format, shared by the reader (TArchive) and the
// packer. Pure data handling without file access or <windows.h>, so the packer
// and its tests also build natively on Linux. All integers are little-endian;
// positions are 64-bit here even where the format stores 32 bits.
//
// Appended form, at file offset A (the end of the executable image):
//   A      u32 ArchiveMark
//   D=A+4  directory: u32 DirLen, i32 Count, i32 BlockSize, Count records
//   D+Offset of each entry: its blocks (u32 length L, then L bytes of zlib)
//   E      trailer: u32 A, u32 ArchiveMark; up to 8183 bytes may follow, or
//          any number when they are a signed image's certificate table
// Separate form: the bytes from D onwards in a file of their own (D = 0).
// Mark-less form: a trailer in the last 8 bytes naming D directly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "relative_names.h"

namespace archive_format {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// What the format code raises. Not std::runtime_error, whose copy-on-write text
// would link the runtime's second string implementation into Unpack.
class FormatError : public std::exception {
public:
    explicit FormatError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

inline constexpr std::uint32_t ArchiveMark = 0x1111;
inline constexpr std::size_t MarkSize = 4;
inline constexpr std::size_t DirHeaderSize = 12;    // DirLen, Count, BlockSize
inline constexpr std::size_t RecordFixedSize = 40;  // record without its name
inline constexpr std::size_t MaxNameLength = 255;
inline constexpr std::size_t BlockPrefixSize = 4;
inline constexpr std::size_t TrailerSize = 8;
inline constexpr std::size_t TrailerScanSize = 8192;
// Bytes allowed behind the trailer: the scan's lowest candidate starts at the
// second byte of the last TrailerScanSize bytes.
inline constexpr std::size_t MaxBytesAfterTrailer = TrailerScanSize - 1 - TrailerSize;  // 8183
inline constexpr std::int32_t DefaultBlockSize = 1 << 20;
// The trailer's offset is read as a signed 32-bit number and must be above 0.
inline constexpr std::int64_t MaxMarkOffset = 0x7FFFFFFF;

// Placeholder file written instead of an entry that was stored without data.
inline constexpr char PlaceholderMarker[] = "DUMMY$#$";
inline constexpr std::size_t PlaceholderMarkerSize = 8;
inline constexpr std::size_t PlaceholderFileSize = 24;

// The stored layouts (little-endian, no padding). The codec reads fields at
// these offsets; the asserts hold the 32-bit programs, the 64-bit test build
// and the native packer to the same bytes.
struct StoredDirHeader {
    std::uint32_t DirLen;
    std::int32_t Count;
    std::int32_t BlockSize;
};
struct StoredRecord {  // TPackedFile; NameLength bytes of name follow
    std::uint64_t NameLength;
    std::uint64_t Offset;
    std::uint64_t Size;
    std::uint64_t StoredSize;
    std::uint64_t FileTime;
};
struct StoredTrailer {
    std::uint32_t MarkOffset;
    std::uint32_t Mark;
};
struct StoredPlaceholder {
    char Marker[PlaceholderMarkerSize];
    std::uint64_t FileTime;
    std::uint64_t Size;
};
static_assert(sizeof(StoredDirHeader) == DirHeaderSize && offsetof(StoredDirHeader, Count) == 4 &&
              offsetof(StoredDirHeader, BlockSize) == 8);
static_assert(sizeof(StoredRecord) == RecordFixedSize && offsetof(StoredRecord, Offset) == 8 &&
              offsetof(StoredRecord, Size) == 16 && offsetof(StoredRecord, StoredSize) == 24 &&
              offsetof(StoredRecord, FileTime) == 32);
static_assert(sizeof(StoredTrailer) == TrailerSize && offsetof(StoredTrailer, Mark) == MarkSize);
static_assert(sizeof(StoredPlaceholder) == PlaceholderFileSize &&
              sizeof(PlaceholderMarker) == PlaceholderMarkerSize + 1 &&
              offsetof(StoredPlaceholder, FileTime) == PlaceholderMarkerSize &&
              offsetof(StoredPlaceholder, Size) == PlaceholderMarkerSize + 8);

// One directory record, fields as stored (TPackedFile).
struct PackedEntry {
    std::uint64_t NameLength = 0;
    std::uint64_t Offset = 0;      // start of the data area, relative to D
    std::uint64_t Size = 0;        // length of the file
    std::uint64_t StoredSize = 0;  // compressed bytes without prefixes; 0: placeholder
    std::uint64_t FileTime = 0;    // Windows FILETIME, UTC, 100 ns since 1601
    std::string Name;              // code page 1252, backslash between levels

    bool IsPlaceholder() const { return StoredSize == 0; }
    bool operator==(const PackedEntry&) const = default;
};

struct Directory {
    std::int32_t Count = 0;  // as stored; Entries.size() when decoding succeeded
    std::int32_t BlockSize = DefaultBlockSize;
    std::vector<PackedEntry> Entries;
};

// Little-endian access to raw bytes.
std::uint32_t ReadU32(const std::uint8_t* p);
std::uint64_t ReadU64(const std::uint8_t* p);
void AppendU32(Bytes& out, std::uint32_t value);
void AppendU64(Bytes& out, std::uint64_t value);

// ---- Directory --------------------------------------------------------------

// DirLen of a directory holding these entries (header plus records).
std::uint64_t DirectoryLength(const std::vector<PackedEntry>& entries);

// The whole directory, starting with DirLen; NameLength is taken from the
// name; behindRecords (the integrity record) follows the records inside
// DirLen. Throws FormatError for a name above 255 bytes or more
// entries than Count can hold.
Bytes EncodeDirectory(const std::vector<PackedEntry>& entries, std::int32_t blockSize, ByteView behindRecords = {});

enum class DirectoryDamage {
    None,
    DirLenTooSmall,  // DirLen below the 12-byte header
    DirLenPastFile,  // D + DirLen beyond the end of the file
    NegativeCount,
    RecordPastDirLen,   // a record's fixed part or name runs past DirLen
    NameTooLong,        // NameLength above 255
    OffsetOutsideFile,  // data area (or a placeholder's Offset) beyond the file
};
const char* DamageName(DirectoryDamage damage);

struct DecodedDirectory {
    DirectoryDamage Damage = DirectoryDamage::None;
    std::size_t DamagedEntry = 0;  // index of the offending record, where one
    Directory Dir;
    // Bytes of the decoded body (from Count on) that the header and the
    // records take; what follows up to DirLen is the integrity record.
    std::size_t RecordsEnd = 0;
    bool Ok() const { return Damage == DirectoryDamage::None; }
};

// Checks a DirLen just read at dirStart before its bytes are fetched, so a
// damaged length never leads to a huge allocation.
DirectoryDamage CheckDirLen(std::uint32_t dirLen, std::int64_t dirStart, std::int64_t fileLength);

// Decodes the directory from the DirLen - 4 bytes that follow the DirLen
// field (Count, BlockSize, records). dirStart and fileLength bound every
// entry's data area. On damage, Dir holds the records decoded before it.
DecodedDirectory DecodeDirectory(ByteView afterDirLen, std::int64_t dirStart, std::int64_t fileLength);

// Same, from bytes starting with DirLen (more bytes may follow).
DecodedDirectory DecodeDirectoryAt(ByteView fromDirLen, std::int64_t dirStart, std::int64_t fileLength);

// ---- Blocks -----------------------------------------------------------------

// Where the next block of an entry lies; both 0 before the first block.
struct BlockCursor {
    std::int64_t Offset = 0;     // within the entry's data area; -1 when finished
    std::uint64_t Consumed = 0;  // compressed bytes read so far, without prefixes
    std::uint64_t Produced = 0;  // bytes the blocks read so far inflated to
    bool Finished() const { return Offset < 0; }
};

// Moves past a block of compressedLength bytes. "Reaches" is taken as "reaches
// or passes" so a damaged StoredSize cannot make a reader loop forever.
void AdvanceCursor(BlockCursor& cursor, std::uint32_t compressedLength, std::uint64_t storedSize);

// Number of blocks a writer makes for a file: an empty file has one block.
std::uint64_t BlockCount(std::uint64_t size, std::int32_t blockSize);

// The u32 length that precedes a block's zlib stream. Throws
// FormatError for a stream of 4 GiB or more.
Bytes EncodeBlockPrefix(std::size_t compressedLength);

// Raised with zlib's message text when a block is not a valid zlib stream.
class InflateError : public FormatError {
public:
    using FormatError::FormatError;
};

// No bound on a block's output beyond what memory holds.
inline constexpr std::uint64_t Unbounded = ~std::uint64_t(0);
// Deflate's best ratio: no zlib stream of n bytes inflates to more than 1032 n.
inline constexpr std::uint64_t MaxInflateRatio = 1032;

// Inflates one block completely, whatever its output length; expectedSize
// only sizes the first output buffer. A stream that would give more than
// limit bytes is a damaged block (InflateError), found before more than
// limit + 1 bytes are held.
Bytes InflateBlock(ByteView zlibStream, std::size_t expectedSize = 0, std::uint64_t limit = Unbounded);
// The same into out, whose capacity is reused: a reader inflating block after
// block allocates its output once.
void InflateBlockInto(ByteView zlibStream, std::size_t expectedSize, Bytes& out, std::uint64_t limit = Unbounded);

// ---- Mark and trailer -------------------------------------------------------

Bytes EncodeMark();
Bytes EncodeTrailer(std::uint32_t markOffset);

struct ArchiveLocation {
    std::int64_t DirStart = 0;  // file offset D of the directory
    bool Marked = true;         // false: the mark-less form
    std::int64_t TrailerEnd = 0;  // file offset just behind the trailer found
};

// Tells whether the 4 bytes at a file offset are the archive mark. The reader
// seeks and reads there and may throw its own read errors.
using MarkProbe = std::function<bool(std::int64_t offset)>;

// Backward scan of the last bytes of a file for a trailer whose offset X
// (0 < X < fileLength, read as signed 32 bits) names an archive mark. tail is
// the last TrailerScanSize bytes of a file longer than that. Candidates run from
// the one whose mark ends on the last byte down to the one whose offset
// starts at tail[1]; the first confirmed by probe wins.
std::optional<std::int64_t> ScanForMarkedTrailer(ByteView tail, std::int64_t fileLength, const MarkProbe& probe);

// The mark-less form: last8 ends with ArchiveMark; its first u32 is D.
std::optional<std::int64_t> MarklessDirStart(ByteView last8);

// The whole search: the scan when the file is longer than TrailerScanSize,
// otherwise or when it finds nothing the last 8 bytes. tail holds the last
// min(fileLength, TrailerScanSize) bytes. A file of 8192 bytes or less is
// never scanned, so a marked trailer there reads as the mark-less form; the
// packer refuses to write such a file.
std::optional<ArchiveLocation> LocateArchive(ByteView tail, std::int64_t fileLength, const MarkProbe& probe);

// ---- Signed executables -----------------------------------------------------

// The first bytes of a file that are read for its PE headers.
inline constexpr std::size_t PeHeadersProbeSize = 4096;

// Where a PE image keeps what Authenticode signing changes, and where its
// sections end; -1 for what the headers in head do not show.
struct PeLayout {
    std::int64_t ChecksumField = -1;     // the optional header's CheckSum, 4 bytes
    std::int64_t CertificateEntry = -1;  // data directory 4, 8 bytes
    std::int64_t CertificateTable = 0;   // as that entry names it; 0: none
    std::int64_t CertificateSize = 0;
    std::int64_t SectionsEnd = -1;  // end of the last section's raw data
};
PeLayout ReadPeLayout(ByteView head);

// The file offset of a PE image's certificate table (data directory 4) when
// the table ends exactly at the end of the file, where Authenticode signing
// puts it behind an appended archive. head: the file's first bytes.
std::optional<std::int64_t> CertificateTableAtEnd(ByteView head, std::int64_t fileLength);

// The end of the part of a file that holds the archive: the start of a
// certificate table at the end of a signed image, otherwise the file's end.
// The trailer is looked for before this end, so a signature of any size may
// follow it, and nothing inside the signature is ever taken for a trailer.
std::int64_t ArchiveSearchEnd(ByteView head, std::int64_t fileLength);

// LocateArchive over a file held in memory, up to its ArchiveSearchEnd.
std::optional<ArchiveLocation> LocateArchiveInMemory(ByteView file);

// ---- Names -------------------------------------------------------------------

// IsDeviceName and NamesADevice are the common library's (relative_names.h),
// shared with the download list.
using ::IsDeviceName;
using ::NamesADevice;

// ---- Placeholder file -------------------------------------------------------

Bytes EncodePlaceholderFile(std::uint64_t fileTime, std::uint64_t size);

}  // namespace archive_format
