/*
 * Turns archive structures into bytes and back, and finds where an archive starts in a file.
 * Reading begins with a search from the file's end for a trailer, which yields the directory's
 * offset; the directory is then decoded with each record checked against the file length, and an
 * entry's blocks are walked with a cursor and inflated one at a time. Damaged directories come
 * back as a value naming the cause, while encoding limits and bad zlib streams throw. The
 * functions share no state beyond their arguments, and file reads during the search go through a
 * probe the caller supplies.
 */
#include "archive_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace archive_format {

std::uint32_t ReadU32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
    // would reach the sign bit. The bytes 11 11 00 00 (hex) give 0x1111, whatever the host's byte
    // order or the alignment of p.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t ReadU64(const std::uint8_t* p) { return std::uint64_t(ReadU32(p)) | std::uint64_t(ReadU32(p + 4)) << 32; }

void AppendU32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

void AppendU64(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// ---- Directory --------------------------------------------------------------

std::uint64_t DirectoryLength(const std::vector<PackedEntry>& entries) {
    std::uint64_t length = DirHeaderSize;
    // Counts the name's real size, not the NameLength field, just as EncodeDirectory writes it.
    // One entry named "a.txt" gives 12 + 40 + 5 = 57.
    for (const auto& e : entries) length += RecordFixedSize + e.Name.size();
    return length;
}

Bytes EncodeDirectory(const std::vector<PackedEntry>& entries, std::int32_t blockSize, ByteView behindRecords) {
    // Count is stored as a signed 32-bit number, and DecodeDirectory rejects a negative one, so a
    // larger list could not be read back.
    if (entries.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw FormatError("too many entries for one archive");
    // DirLen counts its own four bytes and the bytes behind the records. The sum is kept in 64
    // bits so that the limit is tested before the value is narrowed for the field.
    const std::uint64_t dirLen = DirectoryLength(entries) + behindRecords.size();
    if (dirLen > std::numeric_limits<std::uint32_t>::max()) throw FormatError("directory larger than 4 GiB");
    Bytes out;
    out.reserve(std::size_t(dirLen));
    AppendU32(out, std::uint32_t(dirLen));
    AppendU32(out, std::uint32_t(entries.size()));
    AppendU32(out, std::uint32_t(blockSize));
    for (const auto& e : entries) {
        if (e.Name.size() > MaxNameLength) throw FormatError("name longer than 255 bytes: " + e.Name);
        // The fields go out in the order of StoredRecord, which is where DecodeDirectory looks for
        // them by offsetof. Changing one side alone breaks the format.
        AppendU64(out, e.Name.size());
        AppendU64(out, e.Offset);
        AppendU64(out, e.Size);
        AppendU64(out, e.StoredSize);
        AppendU64(out, e.FileTime);
        out.insert(out.end(), e.Name.begin(), e.Name.end());
    }
    out.insert(out.end(), behindRecords.begin(), behindRecords.end());
    return out;
}

const char* DamageName(DirectoryDamage damage) {
    switch (damage) {
    case DirectoryDamage::None: return "none";
    case DirectoryDamage::DirLenTooSmall: return "DirLen below the directory header";
    case DirectoryDamage::DirLenPastFile: return "directory runs past the end of the file";
    case DirectoryDamage::NegativeCount: return "negative entry count";
    case DirectoryDamage::RecordPastDirLen: return "entry record runs past DirLen";
    case DirectoryDamage::NameTooLong: return "NameLength above 255";
    case DirectoryDamage::OffsetOutsideFile: return "entry data outside the file";
    }
    // Reached only for a value outside the enumeration, since each enumerator returns its own text
    // above.
    return "unknown";
}

DirectoryDamage CheckDirLen(std::uint32_t dirLen, std::int64_t dirStart, std::int64_t fileLength) {
    if (dirLen < DirHeaderSize) return DirectoryDamage::DirLenTooSmall;
    // The first two tests make fileLength - dirStart zero or more, so the last comparison needs no
    // sum that could overflow. With dirStart 100 and fileLength 1000, a DirLen of 900 passes and
    // 901 does not.
    if (dirStart < 0 || dirStart > fileLength || std::int64_t(dirLen) > fileLength - dirStart)
        return DirectoryDamage::DirLenPastFile;
    return DirectoryDamage::None;
}

namespace {

// True when an entry's data area (or, for a placeholder, its Offset) lies
// inside the file. Written without sums that could overflow.
bool DataInsideFile(const PackedEntry& e, std::int64_t dirStart, std::int64_t fileLength) {
    // Without this test a negative difference would turn into a huge unsigned number below and let
    // almost any Offset pass.
    if (dirStart < 0 || dirStart > fileLength) return false;
    const std::uint64_t available = std::uint64_t(fileLength - dirStart);
    if (e.Offset > available) return false;
    if (e.IsPlaceholder()) return true;
    const std::uint64_t rest = available - e.Offset;
    // Asks for room for one block prefix plus the compressed bytes; the prefixes of further blocks
    // are not counted in StoredSize and not checked here. With 900 bytes available and Offset 600,
    // 300 remain, so StoredSize may be at most 296.
    return rest >= BlockPrefixSize && e.StoredSize <= rest - BlockPrefixSize;
}

}  // namespace

DecodedDirectory DecodeDirectory(ByteView body, std::int64_t dirStart, std::int64_t fileLength) {
    DecodedDirectory result;
    // Returns what has been decoded so far together with the cause. RecordsEnd stays 0 on this
    // path, as it is set only after the last record.
    auto fail = [&](DirectoryDamage damage, std::size_t index) {
        result.Damage = damage;
        result.DamagedEntry = index;
        return result;
    };
    // The body starts behind DirLen, so its header is the 8 bytes of Count and BlockSize.
    if (body.size() < DirHeaderSize - 4) return fail(DirectoryDamage::DirLenTooSmall, 0);
    result.Dir.Count = std::int32_t(ReadU32(body.data()));
    result.Dir.BlockSize = std::int32_t(ReadU32(body.data() + 4));
    if (result.Dir.Count < 0) return fail(DirectoryDamage::NegativeCount, 0);

    const std::size_t count = std::size_t(result.Dir.Count);
    // The stored count is not believed for the allocation: a body of 400 bytes can hold at most 10
    // records, so no more than 10 are reserved even if Count says two billion.
    result.Dir.Entries.reserve(std::min(count, body.size() / RecordFixedSize));
    std::size_t pos = 8;
    for (std::size_t i = 0; i < count; ++i) {
        // pos never passes body.size(), because each advance is preceded by such a check; the
        // subtraction therefore cannot wrap, whereas pos plus a length might.
        if (body.size() - pos < RecordFixedSize) return fail(DirectoryDamage::RecordPastDirLen, i);
        const std::uint8_t* p = body.data() + pos;
        PackedEntry e;
        e.NameLength = ReadU64(p + offsetof(StoredRecord, NameLength));
        e.Offset = ReadU64(p + offsetof(StoredRecord, Offset));
        e.Size = ReadU64(p + offsetof(StoredRecord, Size));
        e.StoredSize = ReadU64(p + offsetof(StoredRecord, StoredSize));
        e.FileTime = ReadU64(p + offsetof(StoredRecord, FileTime));
        pos += RecordFixedSize;
        // Must come before the narrowing to size_t, which in a 32-bit build would cut a 64-bit
        // length down to a harmless-looking one.
        if (e.NameLength > MaxNameLength) return fail(DirectoryDamage::NameTooLong, i);
        const std::size_t n = std::size_t(e.NameLength);
        if (body.size() - pos < n) return fail(DirectoryDamage::RecordPastDirLen, i);
        e.Name.assign(reinterpret_cast<const char*>(body.data() + pos), n);
        pos += n;
        if (!DataInsideFile(e, dirStart, fileLength)) return fail(DirectoryDamage::OffsetOutsideFile, i);
        result.Dir.Entries.push_back(std::move(e));
    }
    result.RecordsEnd = pos;
    return result;
}

DecodedDirectory DecodeDirectoryAt(ByteView fromDirLen, std::int64_t dirStart, std::int64_t fileLength) {
    DecodedDirectory result;
    if (fromDirLen.size() < 4) {
        result.Damage = DirectoryDamage::DirLenPastFile;
        return result;
    }
    const std::uint32_t dirLen = ReadU32(fromDirLen.data());
    result.Damage = CheckDirLen(dirLen, dirStart, fileLength);
    // CheckDirLen compares with the file, this line with the bytes actually handed in, which may
    // be fewer.
    if (result.Damage == DirectoryDamage::None && dirLen > fromDirLen.size())
        result.Damage = DirectoryDamage::DirLenPastFile;
    if (!result.Ok()) return result;
    // DirLen is at least 12 here, so dirLen - 4 cannot wrap. Bytes beyond DirLen are cut off, so
    // records cannot run into the data behind the directory.
    return DecodeDirectory(fromDirLen.subspan(4, dirLen - 4), dirStart, fileLength);
}

// ---- Blocks -----------------------------------------------------------------

void AdvanceCursor(BlockCursor& cursor, std::uint32_t compressedLength, std::uint64_t storedSize) {
    // The offset counts prefixes and Consumed does not. For a StoredSize of 250 in blocks of 100
    // and 150, the cursor goes to Offset 104 and Consumed 100, then Consumed reaches 250 and
    // Offset becomes -1. Produced is left to the caller.
    cursor.Offset += std::int64_t(compressedLength) + std::int64_t(BlockPrefixSize);
    cursor.Consumed += compressedLength;
    if (cursor.Consumed >= storedSize) cursor.Offset = -1;
}

std::uint64_t BlockCount(std::uint64_t size, std::int32_t blockSize) {
    if (size == 0 || blockSize <= 0) return 1;
    // Rounds up: with blocks of 1048576 bytes, a file of 1048577 bytes takes two.
    return (size + std::uint64_t(blockSize) - 1) / std::uint64_t(blockSize);
}

Bytes EncodeBlockPrefix(std::size_t compressedLength) {
    if (compressedLength > std::numeric_limits<std::uint32_t>::max())
        throw FormatError("block of 4 GiB or more");
    Bytes out;
    AppendU32(out, std::uint32_t(compressedLength));
    return out;
}

void InflateBlockInto(ByteView zlibStream, std::size_t expectedSize, Bytes& out, std::uint64_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw InflateError(z.msg ? z.msg : "inflateInit failed");
    // One byte beyond the limit shows a block that gives more.
    const std::uint64_t most = limit == Unbounded ? limit : limit + 1;
    const auto bounded = [most](std::uint64_t size) { return std::size_t(std::min<std::uint64_t>(size, most)); };
    // Within a reused buffer's capacity this allocates nothing. A known size
    // gets a little room beyond it, so that the stream's end fits without a
    // doubling; guessing from the input would make noise blocks four times too big.
    out.resize(bounded(expectedSize ? expectedSize + 64 : std::max(zlibStream.size() * 4, std::size_t(4096))));
    z.next_in = const_cast<Bytef*>(zlibStream.data());
    z.avail_in = uInt(zlibStream.size());
    std::size_t produced = 0;
    // Frees zlib's state before throwing, since z_stream has no destructor to do it. Clearing out
    // keeps half a block from being taken for a result while its capacity remains for the next
    // one.
    const auto fail = [&](std::string message) {
        inflateEnd(&z);
        out.clear();
        throw InflateError(std::move(message));
    };
    for (;;) {
        // A full buffer is doubled up to the bound and inflation goes on where it stopped. With a
        // limit of 100 the buffer never exceeds 101 bytes, and filling it without reaching the
        // stream's end is a failure.
        if (produced == out.size()) {
            if (produced >= most) fail("Block ergibt mehr Daten, als die Datei fasst");
            out.resize(bounded(std::max<std::uint64_t>(out.size() * 2, 1)));
        }
        // Set anew on each round because resize may have moved the buffer.
        z.next_out = out.data() + produced;
        // zlib counts output in uInt, so a larger free area is offered in several portions.
        z.avail_out = uInt(std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max()));
        const uInt before = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += before - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // There was room for output, so Z_BUF_ERROR means the input ran out.
        fail(z.msg ? z.msg : (rc == Z_BUF_ERROR ? "unexpected end of stream" : zError(rc)));
    }
    inflateEnd(&z);
    // Catches the stream that ends exactly on the extra byte: it leaves the loop at Z_STREAM_END
    // before the test at the loop's top can see it.
    if (produced > limit) {
        out.clear();
        throw InflateError("Block ergibt mehr Daten, als die Datei fasst");
    }
    out.resize(produced);
}

Bytes InflateBlock(ByteView zlibStream, std::size_t expectedSize, std::uint64_t limit) {
    Bytes out;
    InflateBlockInto(zlibStream, expectedSize, out, limit);
    return out;
}

// ---- Mark and trailer -------------------------------------------------------

Bytes EncodeMark() {
    Bytes out;
    AppendU32(out, ArchiveMark);
    return out;
}

Bytes EncodeTrailer(std::uint32_t markOffset) {
    Bytes out;
    // This is the offset of the mark, not of the directory; LocateArchive adds MarkSize to get
    // from one to the other.
    AppendU32(out, markOffset);
    AppendU32(out, ArchiveMark);
    return out;
}

namespace {

// Index in tail of the trailer the backward scan accepts.
std::optional<std::size_t> ScanIndex(ByteView tail, std::int64_t fileLength, const MarkProbe& probe) {
    if (tail.size() < TrailerSize + 1) return std::nullopt;
    // Stopping at 1 also keeps the unsigned index from wrapping below 0; the size test above does
    // the same for the start value.
    for (std::size_t i = tail.size() - TrailerSize; i >= 1; --i) {
        // The cheap comparison comes first, so that the probe, which may read the file, runs only
        // for positions that already look like a trailer.
        if (ReadU32(tail.data() + i + 4) != ArchiveMark) continue;
        // Read as signed, an offset of 0x80000000 or more becomes negative and fails the test for
        // x > 0.
        const std::int64_t x = std::int32_t(ReadU32(tail.data() + i));
        if (x > 0 && x < fileLength && probe(x)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> ScanForMarkedTrailer(ByteView tail, std::int64_t fileLength, const MarkProbe& probe) {
    if (auto i = ScanIndex(tail, fileLength, probe)) return std::int32_t(ReadU32(tail.data() + *i));
    return std::nullopt;
}

std::optional<std::int64_t> MarklessDirStart(ByteView last8) {
    if (last8.size() != TrailerSize || ReadU32(last8.data() + 4) != ArchiveMark) return std::nullopt;
    // Unlike the scan, this takes the offset as unsigned and without a probe or a range test;
    // CheckDirLen later rejects a start beyond the file.
    return std::int64_t(ReadU32(last8.data()));
}

std::optional<ArchiveLocation> LocateArchive(ByteView tail, std::int64_t fileLength, const MarkProbe& probe) {
    if (fileLength > std::int64_t(TrailerScanSize) && tail.size() >= TrailerScanSize) {
        const ByteView scanned = tail.last(TrailerScanSize);
        if (auto i = ScanIndex(scanned, fileLength, probe)) {
            const std::int64_t mark = std::int32_t(ReadU32(scanned.data() + *i));
            // Turns an index in the scanned window into a file offset. In a file of 100000 bytes
            // the window starts at 91808, so a trailer at index 8000 ends at 99816.
            const std::int64_t trailerEnd = fileLength - std::int64_t(TrailerScanSize) + std::int64_t(*i + TrailerSize);
            return ArchiveLocation{mark + std::int64_t(MarkSize), true, trailerEnd};
        }
    }
    if (tail.size() < TrailerSize) return std::nullopt;
    if (auto dirStart = MarklessDirStart(tail.last(TrailerSize))) return ArchiveLocation{*dirStart, false, fileLength};
    return std::nullopt;
}

// ---- Signed executables -----------------------------------------------------

namespace {

std::uint16_t ReadU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

constexpr std::size_t DosNewHeaderField = 0x3C;  // e_lfanew
constexpr std::size_t CoffHeaderSize = 20;
constexpr std::size_t DataDirectorySize = 8;
constexpr std::uint32_t CertificateTableIndex = 4;
constexpr std::uint32_t WinCertificateHeaderSize = 8;
constexpr std::uint64_t SectionHeaderSize = 40;

}  // namespace

// Fills the layout step by step and returns early when the headers do not go on, so fields found
// before that point stay set and the others keep their defaults.
PeLayout ReadPeLayout(ByteView head) {
    PeLayout layout;
    if (head.size() < DosNewHeaderField + 4 || head[0] != 'M' || head[1] != 'Z') return layout;
    const std::uint64_t pe = ReadU32(head.data() + DosNewHeaderField);
    const std::uint64_t optional = pe + 4 + CoffHeaderSize;
    // The size test runs first and also covers the signature and COFF fields, which lie before the
    // optional header. The sums are 64-bit, so an e_lfanew near 4 GiB cannot wrap back into head.
    if (optional + 2 > head.size() || ReadU32(head.data() + pe) != 0x00004550) return layout;  // "PE\0\0"
    const std::uint64_t sections = ReadU16(head.data() + pe + 4 + 2);
    const std::uint64_t optionalSize = ReadU16(head.data() + pe + 4 + 16);
    std::uint64_t countField = 0;
    switch (ReadU16(head.data() + optional)) {
    case 0x10B: countField = optional + 92; break;   // PE32
    case 0x20B: countField = optional + 108; break;  // PE32+
    default: return layout;
    }
    if (optional + 68 <= head.size()) layout.ChecksumField = std::int64_t(optional + 64);
    const std::uint64_t table = optional + optionalSize;
    // SectionsEnd is given only when the whole section table lies in head; a maximum over some of
    // the sections could be too low.
    if (table + sections * SectionHeaderSize <= head.size()) {
        std::int64_t end = 0;
        for (std::uint64_t i = 0; i < sections; ++i) {
            const std::uint8_t* section = head.data() + table + i * SectionHeaderSize;
            // Raw data offset plus raw size. The largest sum is taken because the table's order
            // need not be the order in the file.
            end = std::max<std::int64_t>(end, std::int64_t(ReadU32(section + 20)) + ReadU32(section + 16));
        }
        layout.SectionsEnd = end;
    }
    const std::uint64_t entry = countField + 4 + CertificateTableIndex * DataDirectorySize;
    // The entry must lie inside the optional header and inside head, and the image must declare
    // more than four data directories. The bounds come first, which makes the count field, lying
    // before the entry, readable.
    if (entry + DataDirectorySize > optional + optionalSize || entry + DataDirectorySize > head.size() ||
        ReadU32(head.data() + countField) <= CertificateTableIndex)
        return layout;
    layout.CertificateEntry = std::int64_t(entry);
    // The entry holds a file offset, not an address in memory.
    layout.CertificateTable = ReadU32(head.data() + entry);
    layout.CertificateSize = ReadU32(head.data() + entry + 4);
    return layout;
}

std::optional<std::int64_t> CertificateTableAtEnd(ByteView head, std::int64_t fileLength) {
    const PeLayout layout = ReadPeLayout(head);
    // Both numbers come from 32-bit fields, so their 64-bit sum cannot overflow. A table at 500000
    // of 8192 bytes counts only when the file is exactly 508192 bytes long.
    if (layout.CertificateTable == 0 || layout.CertificateSize < WinCertificateHeaderSize ||
        layout.CertificateTable + layout.CertificateSize != fileLength)
        return std::nullopt;
    return layout.CertificateTable;
}

std::int64_t ArchiveSearchEnd(ByteView head, std::int64_t fileLength) {
    return CertificateTableAtEnd(head, fileLength).value_or(fileLength);
}

std::optional<ArchiveLocation> LocateArchiveInMemory(ByteView whole) {
    // The view is shortened at its end only, so offsets found in it hold for the whole file as
    // well.
    const ByteView file =
        whole.first(std::size_t(ArchiveSearchEnd(whole.first(std::min(whole.size(), PeHeadersProbeSize)),
                                                 std::int64_t(whole.size()))));
    const std::int64_t length = std::int64_t(file.size());
    auto probe = [&](std::int64_t offset) {
        // The scan only promises an offset below length; one in the last three bytes would
        // otherwise be read past the view.
        return offset + std::int64_t(MarkSize) <= length && ReadU32(file.data() + offset) == ArchiveMark;
    };
    return LocateArchive(file.last(std::min(file.size(), TrailerScanSize)), length, probe);
}

// ---- Placeholder file -------------------------------------------------------

Bytes EncodePlaceholderFile(std::uint64_t fileTime, std::uint64_t size) {
    // Copies eight characters and leaves out the literal's terminating zero, so the two numbers
    // start at offset 8 and the file comes to 24 bytes.
    Bytes out(PlaceholderMarker, PlaceholderMarker + PlaceholderMarkerSize);
    AppendU64(out, fileTime);
    AppendU64(out, size);
    return out;
}

}  // namespace archive_format
