// The archive trailer scan (with a signed image's certificate table) and the
// directory parser on any file's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "archive_format.h"

namespace af = archive_format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const af::ByteView file(data, size);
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
