// The archive trailer scan (with a signed image's certificate table), the
// directory parser and the integrity check on any file's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "archive_format.h"
#include "integrity_record.h"

namespace af = archive_format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const af::ByteView file(data, size);
    for (const af::ArchiveForm form : {af::ArchiveForm::Appended, af::ArchiveForm::Separate}) {
        af::MemorySource source(file);
        const af::IntegrityReport report = af::CheckIntegrity(source, form);
        // Intact only for a record whose covered bytes lie inside the file.
        if (report.Outcome == af::IntegrityOutcome::Intact &&
            (report.CoveredEnd < 0 || report.CoveredEnd > std::int64_t(size) || report.StoredCrc != report.ComputedCrc))
            std::abort();
    }
    const auto location = af::LocateArchiveInMemory(file);
    // As Unpack reads it: a signed image's archive ends where its certificate table begins.
    const std::int64_t length =
        af::ArchiveSearchEnd(file.first(std::min(size, af::PeHeadersProbeSize)), std::int64_t(size));
    if (length < 0 || length > std::int64_t(size)) std::abort();
    if (!location || location->DirStart < 0 || location->DirStart > length) return 0;
    const auto decoded =
        af::DecodeDirectoryAt(file.subspan(std::size_t(location->DirStart)), location->DirStart, length);
    // Whatever the parser accepts must be readable without leaving the file.
    for (const af::PackedEntry& e : decoded.Dir.Entries) {
        if (e.Name.size() != e.NameLength || e.Name.size() > af::MaxNameLength) std::abort();
        const std::uint64_t available = std::uint64_t(length - location->DirStart);
        if (e.Offset > available) std::abort();
        if (!e.IsPlaceholder() && available - e.Offset < af::BlockPrefixSize + e.StoredSize) std::abort();
    }
    return 0;
}
