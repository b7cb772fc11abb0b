#pragma once
// The integrity record: a CRC-32 over the whole installer (stub image and
// archive) or the whole separate archive, written by the packer and checked
// by Unpack and `pack --verify` before anything is extracted. Pure code like
// the format itself, shared by both.
//
// The record is the last part of the directory, behind the entry records and
// counted in DirLen. Readers that do not know it decode Count records and never
// look at the bytes behind them, so they open the archive as before:
//   0   8  IntegrityMagic
//   8   8  CoveredEnd: file offset where the covered bytes end (appended form:
//          the end of the trailer; separate form: the end of the last data area)
//   16  4  Crc: CRC-32 (zlib's) of the bytes [0, CoveredEnd) without the
//          skipped ranges
// Skipped are the three things Authenticode signing changes inside the
// covered bytes: the PE checksum field, the certificate-table entry of the
// data directories (appended form only), and the record's own Crc field. The
// certificate table itself lies behind the trailer, outside the covered bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive_format.h"

namespace archive_format {

inline constexpr char IntegrityMagic[] = "KstCRC32";
inline constexpr std::size_t IntegrityMagicSize = 8;
inline constexpr std::size_t IntegrityRecordSize = 20;
inline constexpr std::size_t IntegrityCrcField = 16;  // within the record

// The record with CoveredEnd and a Crc still to be filled in.
Bytes EncodeIntegrityRecord(std::uint64_t coveredEnd, std::uint32_t crc);

enum class ArchiveForm {
    Appended,  // behind a program (Unpack.exe), found through its trailer
    Separate,  // a file of its own, directory at offset 0
};

// Positioned reads of the file being checked.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t Length() const = 0;
    // Up to count bytes from position on; fewer only at the end or on an error.
    virtual std::size_t ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) = 0;
    // A second source of the same bytes, for another thread; none when the
    // file cannot be opened again.
    virtual std::unique_ptr<ByteSource> OpenAnother() const { return nullptr; }
};

// A file held in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(ByteView bytes) : bytes_(bytes) {}
    std::int64_t Length() const override { return std::int64_t(bytes_.size()); }
    std::size_t ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) override;
    std::unique_ptr<ByteSource> OpenAnother() const override { return std::make_unique<MemorySource>(bytes_); }

private:
    ByteView bytes_;
};

struct ByteRange {
    std::int64_t Start = 0;
    std::int64_t Length = 0;
};

// The PE checksum field and the certificate-table entry of a PE image whose
// first bytes are head; none for bytes that are no PE image.
std::vector<ByteRange> SigningFields(ByteView head);

// What the CRC leaves out, sorted: in the appended form the signing fields of
// the program whose first bytes are head, in both forms the record's Crc field.
std::vector<ByteRange> SkippedRanges(ByteView head, ArchiveForm form, std::int64_t crcPosition);

// Runs every job and returns when all have ended; jobs may run at the same
// time on threads of the caller's choice. Empty: one after the other.
using RunJobs = std::function<void(const std::vector<std::function<void()>>& jobs)>;

// CRC-32 of [0, end) of the file without the skipped ranges (sorted, apart).
// Nullopt when the file ends before end. A large file is read in a few
// parts, each through a source of its own, as jobs for run; the parts' CRCs
// are joined into the one of the whole.
std::optional<std::uint32_t> CoveredCrc(ByteSource& file, std::int64_t end, const std::vector<ByteRange>& skipped,
                                        const RunJobs& run = {});

enum class IntegrityOutcome {
    Intact,     // the record's CRC matches
    NoRecord,   // an archive as older packers wrote it: readable, nothing to check
    Damaged,    // the archive or its record is damaged, or the file is cut short
    NoArchive,  // a program without an archive (Unpack.exe itself)
};

struct IntegrityReport {
    IntegrityOutcome Outcome = IntegrityOutcome::NoArchive;
    const char* Finding = "";  // English: what was found, for `pack --verify`
    DirectoryDamage Damage = DirectoryDamage::None;
    std::size_t DamagedEntry = 0;
    ArchiveForm Form = ArchiveForm::Appended;
    bool Signed = false;   // a certificate table follows the archive
    bool Program = false;  // the file begins with a PE image
    std::int64_t FileLength = 0;
    std::int64_t DirStart = -1;
    std::size_t Entries = 0;
    std::int64_t CoveredEnd = -1;   // from the record
    std::int64_t CrcPosition = -1;  // file offset of the record's Crc field
    std::uint32_t StoredCrc = 0;
    std::uint32_t ComputedCrc = 0;
    std::vector<ByteRange> Skipped;
    bool Ok() const { return Outcome == IntegrityOutcome::Intact || Outcome == IntegrityOutcome::NoRecord; }
};

// Checks a file as Unpack opens it: the trailer (appended form), the directory
// with its record, and the CRC over everything the record covers.
IntegrityReport CheckIntegrity(ByteSource& file, ArchiveForm form, const RunJobs& run = {});

}  // namespace archive_format
