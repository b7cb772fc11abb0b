/*
 * Finds the archive in an installer or a separate file, decodes its directory and compares the
 * CRC-32 stored in the integrity record with one computed from the file. CheckIntegrity goes from
 * small reads to large ones: it locates the directory, decodes it, takes the record from the bytes
 * left behind the entries, and only then reads all that the record covers. Each step relies on
 * offsets the step before has found, and all of them fill one IntegrityReport, which is returned
 * as soon as a finding ends the check. CoveredCrc may split the reading into jobs with sources and
 * results of their own, and joins their CRCs in file order.
 */
#include "integrity_record.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace archive_format {

namespace {

// Read in pieces this large: few calls, little memory.
constexpr std::int64_t CrcChunk = 1 << 20;
// From this many bytes on, the reading is shared by this many jobs.
constexpr std::int64_t ThreadedCrcFrom = 8 << 20;
// The caller's own source counts as one of them, so at most three more are opened.
constexpr unsigned CrcParts = 4;

// The CRC of the bytes [from, to) without the skipped ranges, and how many it took in.
struct CrcPart {
    uLong Crc = 0;
    // Counts the bytes hashed, not the span read, because crc32_combine needs exactly that number.
    std::int64_t Length = 0;
    bool Read = false;
};

// Reads [from, to) chunk by chunk and hashes what lies between the skipped ranges. An empty span
// gives the CRC of no bytes and counts as read; a short read returns at once with Read still
// false.
CrcPart PartCrc(ByteSource& file, std::int64_t from, std::int64_t to, const std::vector<ByteRange>& skipped) {
    CrcPart part;
    part.Crc = crc32(0, nullptr, 0);
    Bytes chunk(std::size_t(std::min(to - from, CrcChunk)));
    for (std::int64_t at = from; at < to;) {
        const std::size_t n = std::size_t(std::min(to - at, CrcChunk));
        if (file.ReadAt(at, chunk.data(), n) != n) return part;
        // The pieces of this chunk outside the skipped ranges.
        std::int64_t piece = at;
        const std::int64_t chunkEnd = at + std::int64_t(n);
        // Hashes from piece up to pieceEnd without moving piece; the loop below does that, past
        // the skipped range.
        const auto add = [&](std::int64_t pieceEnd) {
            part.Crc = crc32(part.Crc, chunk.data() + (piece - at), uInt(pieceEnd - piece));
            part.Length += pieceEnd - piece;
        };
        // Clamping to [piece, chunkEnd] makes ranges in other chunks empty and cuts one that
        // crosses a chunk's edge. For a chunk [0, 100) and ranges of 4 bytes at 10 and 8 bytes at
        // 96, it hashes [0, 10) and [14, 96); the next chunk starts hashing at 104. The ranges
        // must be sorted, since bytes before a later range are hashed before the next one is
        // looked at.
        for (const ByteRange& range : skipped) {
            const std::int64_t skipStart = std::clamp(range.Start, piece, chunkEnd);
            const std::int64_t skipEnd = std::clamp(range.Start + range.Length, piece, chunkEnd);
            if (skipStart > piece) add(skipStart);
            piece = std::max(piece, skipEnd);
        }
        if (chunkEnd > piece) add(chunkEnd);
        at = chunkEnd;
    }
    part.Read = true;
    return part;
}

// A short read counts as a failure. Reading no bytes at the very end succeeds, so an empty file
// gets past the first read of its head.
bool ReadExactly(ByteSource& file, std::int64_t position, std::uint8_t* data, std::size_t count) {
    return position >= 0 && position <= file.Length() && file.ReadAt(position, data, count) == count;
}

// Keeps the pointer, not a copy of the text, so finding must outlive the report; the callers here
// pass string literals. What the report holds already stays in it.
IntegrityReport& Damaged(IntegrityReport& report, const char* finding) {
    report.Outcome = IntegrityOutcome::Damaged;
    report.Finding = finding;
    return report;
}

// Whether the bytes from position on are the archive mark, or as much of it
// as the file holds.
bool BeginsWithMark(ByteSource& file, std::int64_t position) {
    const Bytes mark = EncodeMark();
    std::uint8_t bytes[MarkSize];
    const std::size_t n = std::size_t(std::min<std::int64_t>(file.Length() - position, MarkSize));
    return n > 0 && ReadExactly(file, position, bytes, n) && std::equal(bytes, bytes + n, mark.begin());
}

// The appended form: where the archive lies behind the program. A file
// without a trailer is a bare program, unless its bytes go on beyond the
// program's sections with the archive mark: an installer cut short.
// searchEnd: where the archive's part of the file ends (a signature's start);
// trailerEnd: just behind the trailer.
bool LocateAppended(ByteSource& file, ByteView head, IntegrityReport& report, std::int64_t& searchEnd,
                    std::int64_t& trailerEnd) {
    const std::int64_t length = report.FileLength;
    const PeLayout pe = ReadPeLayout(head);
    report.Program = pe.ChecksumField >= 0;
    std::int64_t end = length;
    if (pe.CertificateTable != 0) {
        if (pe.CertificateTable + pe.CertificateSize > length) {
            Damaged(report, "the file ends inside its signature: it is cut short");
            return false;
        }
        // Only a certificate table that reaches exactly to the file's end is cut off from the
        // search. With other bytes behind it, the search runs from the end of the file and Signed
        // stays false.
        if (pe.CertificateTable + pe.CertificateSize == length) {
            end = pe.CertificateTable;
            report.Signed = true;
        }
    }
    const std::size_t tailSize = std::size_t(std::clamp<std::int64_t>(end, 0, TrailerScanSize));
    Bytes tail(tailSize);
    if (!ReadExactly(file, end - std::int64_t(tailSize), tail.data(), tail.size())) {
        Damaged(report, "the end of the file cannot be read");
        return false;
    }
    // Reads the file and not tail, which holds no more than the last TrailerScanSize bytes before
    // end.
    auto isMark = [&](std::int64_t offset) {
        std::uint8_t mark[MarkSize];
        return ReadExactly(file, offset, mark, sizeof mark) && ReadU32(mark) == ArchiveMark;
    };
    if (auto location = LocateArchive(tail, end, isMark)) {
        report.DirStart = location->DirStart;
        searchEnd = end;
        trailerEnd = location->TrailerEnd;
        return true;
    }
    // A trailer that names the program's end, where the mark is missing.
    const auto namesProgramEnd = [&](std::int64_t offset) { return offset == pe.SectionsEnd; };
    // No archive was found, so these tests only choose the finding. The second search accepts a
    // trailer by the offset it names instead of by the mark, and therefore comes after the test
    // for an intact or cut-off mark at that place.
    if (pe.SectionsEnd > length) {
        Damaged(report, "the program ends before its last section: the file is cut short");
    } else if (pe.SectionsEnd >= 0 && pe.SectionsEnd < length && BeginsWithMark(file, pe.SectionsEnd)) {
        Damaged(report, "an archive begins behind the program but has no trailer: the file is cut short");
    } else if (pe.SectionsEnd > 0 && LocateArchive(tail, end, namesProgramEnd)) {
        Damaged(report, "the trailer names the end of the program, but the archive mark there is damaged");
    } else {
        report.Outcome = IntegrityOutcome::NoArchive;
        report.Finding = "no archive: neither a trailer nor an archive mark behind the program";
    }
    return false;
}

}  // namespace

Bytes EncodeIntegrityRecord(std::uint64_t coveredEnd, std::uint32_t crc) {
    // The size is given explicitly, which leaves out the literal's terminating zero: 8 + 8 + 4
    // bytes make the 20 of IntegrityRecordSize.
    Bytes out(IntegrityMagic, IntegrityMagic + IntegrityMagicSize);
    AppendU64(out, coveredEnd);
    AppendU32(out, crc);
    return out;
}

std::size_t MemorySource::ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) {
    if (position < 0 || std::uint64_t(position) >= bytes_.size()) return 0;
    // Comparing with what is left avoids adding position and count, which could overflow. With 10
    // bytes held, 4 asked for at position 8 give 2.
    const std::size_t n = std::min(count, bytes_.size() - std::size_t(position));
    std::memcpy(data, bytes_.data() + position, n);
    return n;
}

std::vector<ByteRange> SigningFields(ByteView head) {
    const PeLayout pe = ReadPeLayout(head);
    std::vector<ByteRange> fields;
    if (pe.ChecksumField >= 0) fields.push_back({pe.ChecksumField, 4});
    // The entry is two 32-bit values, the table's file offset and its size; signing writes both.
    if (pe.CertificateEntry >= 0) fields.push_back({pe.CertificateEntry, 8});
    return fields;
}

std::vector<ByteRange> SkippedRanges(ByteView head, ArchiveForm form, std::int64_t crcPosition) {
    std::vector<ByteRange> skipped;
    if (form == ArchiveForm::Appended) skipped = SigningFields(head);
    // The field cannot cover itself: left out, it can be filled in afterwards without changing the
    // CRC it holds.
    skipped.push_back({crcPosition, 4});
    std::sort(skipped.begin(), skipped.end(), [](const ByteRange& a, const ByteRange& b) { return a.Start < b.Start; });
    return skipped;
}

std::optional<std::uint32_t> CoveredCrc(ByteSource& file, std::int64_t end, const std::vector<ByteRange>& skipped,
                                        const RunJobs& run) {
    if (end < 0 || end > file.Length()) return std::nullopt;
    std::vector<std::unique_ptr<ByteSource>> sources;
    // A source that cannot be opened again only means fewer parts, down to the caller's source
    // alone.
    if (run && end >= ThreadedCrcFrom)
        for (unsigned i = 1; i < CrcParts; ++i)
            if (auto another = file.OpenAnother()) sources.push_back(std::move(another));
    const std::int64_t parts = std::int64_t(sources.size()) + 1;
    const std::int64_t partSize = (end / parts + CrcChunk - 1) / CrcChunk * CrcChunk;
    // Sized before the jobs are made, so that each writes an element of its own and needs no lock.
    std::vector<CrcPart> results(static_cast<std::size_t>(parts));
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < results.size(); ++i) {
        ByteSource& source = i == 0 ? file : *sources[i - 1];
        const std::int64_t from = std::min(end, std::int64_t(i) * partSize);
        // i and from are copied because they end with the loop's pass. The rest is held by
        // reference to this call's variables, so run must not return before every job has ended.
        jobs.push_back([&, i, from] { results[i] = PartCrc(source, from, std::min(end, from + partSize), skipped); });
    }
    if (run) {
        run(jobs);
    } else {
        for (const auto& job : jobs) job();
    }
    uLong crc = results[0].Crc;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results[i].Read) return std::nullopt;
        // The order matters: the joined CRC is that of the earlier bytes followed by this part's.
        // A part of 3145728 bytes that contains just the record's 4-byte Crc field goes in with a
        // length of 3145724.
        if (i > 0) crc = crc32_combine(crc, results[i].Crc, z_off_t(results[i].Length));
    }
    return std::uint32_t(crc);
}

IntegrityReport CheckIntegrity(ByteSource& file, ArchiveForm form, const RunJobs& run) {
    IntegrityReport report;
    report.Form = form;
    report.FileLength = file.Length();
    if (report.FileLength < 0) return Damaged(report, "the length of the file cannot be read");
    // Serves twice: to find the program's layout now and its signing fields for the CRC later.
    Bytes head(std::size_t(std::min<std::int64_t>(report.FileLength, PeHeadersProbeSize)));
    if (!ReadExactly(file, 0, head.data(), head.size())) return Damaged(report, "the file cannot be read");

    // The directory's entries must lie before archiveEnd, as for the reader;
    // the record of the appended form must cover the bytes up to the trailer's end.
    std::int64_t archiveEnd = report.FileLength, trailerEnd = report.FileLength;
    if (form == ArchiveForm::Appended) {
        // On false the report is already complete, with NoArchive or Damaged as its outcome.
        if (!LocateAppended(file, head, report, archiveEnd, trailerEnd)) return report;
    } else {
        report.DirStart = 0;
    }

    std::uint8_t dirLenBytes[4];
    if (!ReadExactly(file, report.DirStart, dirLenBytes, sizeof dirLenBytes))
        return Damaged(report, "the directory lies beyond the end of the file");
    const std::uint32_t dirLen = ReadU32(dirLenBytes);
    if (const DirectoryDamage damage = CheckDirLen(dirLen, report.DirStart, archiveEnd);
        damage != DirectoryDamage::None) {
        report.Damage = damage;
        return Damaged(report, "the directory is damaged");
    }
    // DirLen counts its own four bytes. CheckDirLen has to come first, since a value below 4 would
    // wrap round to a huge size here.
    Bytes body(dirLen - sizeof dirLenBytes);
    if (!ReadExactly(file, report.DirStart + 4, body.data(), body.size()))
        return Damaged(report, "the directory cannot be read");
    const DecodedDirectory decoded = DecodeDirectory(body, report.DirStart, archiveEnd);
    if (!decoded.Ok()) {
        report.Damage = decoded.Damage;
        report.DamagedEntry = decoded.DamagedEntry;
        return Damaged(report, "the directory is damaged");
    }
    report.Entries = decoded.Dir.Entries.size();

    const ByteView rest = ByteView(body).subspan(decoded.RecordsEnd);
    // RecordsEnd counts from behind DirLen, hence the 4. With DirStart 1000 and RecordsEnd 200 the
    // record starts at 1204 and its Crc field at 1220.
    const std::int64_t recordStart = report.DirStart + 4 + std::int64_t(decoded.RecordsEnd);
    const auto magicAt = [](const std::uint8_t* p) { return std::memcmp(p, IntegrityMagic, IntegrityMagicSize) == 0; };
    if (rest.empty()) {
        // The record right behind a DirLen that leaves it out: DirLen is damaged.
        std::uint8_t behind[IntegrityMagicSize];
        if (ReadExactly(file, recordStart, behind, sizeof behind) && magicAt(behind))
            return Damaged(report, "the directory's length leaves out its integrity record");
        report.Outcome = IntegrityOutcome::NoRecord;
        report.Finding = "no integrity record (an older packer's archive): only the directory was checked";
        return report;
    }
    if (rest.size() != IntegrityRecordSize || !magicAt(rest.data()))
        return Damaged(report, "the bytes behind the entry records are no integrity record");
    // Without the limit a damaged value above INT64_MAX would turn negative and pass the
    // comparison with FileLength below.
    report.CoveredEnd = std::int64_t(std::min<std::uint64_t>(ReadU64(rest.data() + IntegrityMagicSize), INT64_MAX));
    report.StoredCrc = ReadU32(rest.data() + IntegrityCrcField);
    report.CrcPosition = recordStart + std::int64_t(IntegrityCrcField);

    // An earlier end would leave bytes of the archive outside the CRC, so the match has to be
    // exact.
    if (form == ArchiveForm::Appended && report.CoveredEnd != trailerEnd)
        return Damaged(report, "the record does not end its covered bytes at the trailer's end");
    if (report.CoveredEnd > report.FileLength)
        return Damaged(report, "the record covers more bytes than the file has: it is cut short");
    report.Skipped = SkippedRanges(head, form, report.CrcPosition);
    const auto crc = CoveredCrc(file, report.CoveredEnd, report.Skipped, run);
    if (!crc) return Damaged(report, "the covered bytes cannot be read");
    report.ComputedCrc = *crc;
    if (report.ComputedCrc != report.StoredCrc)
        return Damaged(report, "the CRC-32 of the covered bytes is not the record's");
    report.Outcome = IntegrityOutcome::Intact;
    report.Finding = "intact";
    return report;
}

}  // namespace archive_format
