// Block inflation on any stored block: a zlib error is the only way out.
#include <cstdint>

#include "archive_format.h"

namespace af = archive_format;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sizes the first output buffer, as an entry's Size would.
    const std::size_t expected = std::size_t(data[0]) << 8;
    try {
        af::InflateBlock(af::ByteView(data + 1, size - 1), expected);
    } catch (const af::InflateError&) {
    }
    return 0;
}
