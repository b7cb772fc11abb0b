#include "block_compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace archive_format {

namespace {

constexpr std::size_t SampledFrom = 64 * 1024;
constexpr std::size_t SampleSize = 16 * 1024;
constexpr int Samples = 8;

Bytes Deflate(ByteView data, int level) {
    z_stream z{};
    int rc = deflateInit(&z, level);
    if (rc != Z_OK) throw std::runtime_error(std::string("zlib: ") + zError(rc));
    // zlib's level 6 follows up to 128 earlier matches and defers matches up
    // to 16 bytes: half of that costs half the time and a few per cent in size.
    if (level == 6) deflateTune(&z, 8, 4, 128, 64);
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    rc = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error(std::string("zlib: ") + zError(rc == Z_OK ? Z_BUF_ERROR : rc));
    out.resize(z.total_out);
    return out;
}

}  // namespace

bool LooksCompressible(ByteView data) {
    if (data.size() < SampledFrom) return true;
    const std::size_t stride = data.size() / Samples;
    for (int i = 0; i < Samples; ++i) {
        const std::size_t at = std::size_t(i) * stride;
        const ByteView sample = data.subspan(at, std::min(SampleSize, data.size() - at));
        // Noise comes out a few bytes longer; anything that saves 1 % counts.
        if (Deflate(sample, 1).size() < sample.size() - sample.size() / 100) return true;
    }
    return false;
}

Bytes CompressBlock(ByteView data, int level) {
    if (level < 0 || level > 9) throw std::invalid_argument("compression level must be 0 to 9");
    if (data.size() > std::numeric_limits<uInt>::max() / 2) throw std::invalid_argument("block too large to compress");
    return Deflate(data, level > 0 && !LooksCompressible(data) ? 0 : level);
}

}  // namespace archive_format
