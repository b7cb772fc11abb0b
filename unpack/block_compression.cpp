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
// Well below zlib's 16 Ki symbols a block, so that literals-only data is one
// deflate block in either mode; larger noise nearly always repeats some three
// bytes anyway.
constexpr std::size_t LiteralsOnlyBelow = 8 * 1024;

[[noreturn]] void ZlibFailed(int rc) { throw std::runtime_error(std::string("zlib: ") + zError(rc)); }

// The RFC 1950 header deflate writes at a level with the default strategy.
void PutZlibHeader(std::uint8_t* out, int level) {
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | levelFlags << 6;
    header += 31 - header % 31;
    out[0] = std::uint8_t(header >> 8);
    out[1] = std::uint8_t(header);
}

// Whether deflate, finding no match, surely writes data as a stored block:
// zlib stores a block when each Huffman form, its bits (with 3 of block type)
// rounded up to bytes, takes at least 4 bytes more than the data. The fixed code
// spends 8 or 9 bits a byte (9 from 144 on) and 7 on the end of the block.
// A dynamic block spends no less than the optimal code of the bytes and the
// end of the block (zlib's code, limited to 15 bits, is no shorter), 26 bits
// of counts and bit-length code lengths, and half a bit for each length it
// sends (a repeat code stands for at most 6 of them with at least 3 bits).
bool StoredSurelyWins(ByteView data) {
    std::uint32_t counts[256] = {};
    for (const std::uint8_t byte : data) ++counts[byte];
    const std::uint64_t atLeast = 8 * std::uint64_t(data.size()) + 22;  // bits for 4 bytes more than stored
    std::uint64_t fixedBits = 8 * std::uint64_t(data.size()) + 7;
    for (int byte = 144; byte < 256; ++byte) fixedBits += counts[byte];
    if (fixedBits < atLeast) return false;

    std::uint32_t weights[257];
    std::size_t symbols = 0;
    for (const std::uint32_t count : counts)
        if (count != 0) weights[symbols++] = count;
    weights[symbols++] = 1;  // end of block
    // Counts stay below 2^14 (LiteralsOnlyBelow): two radix passes sort them.
    std::uint32_t sorted[257];
    for (const int shift : {0, 7}) {
        std::size_t starts[129] = {};
        for (std::size_t i = 0; i < symbols; ++i) ++starts[((weights[i] >> shift) & 127) + 1];
        for (int digit = 0; digit < 128; ++digit) starts[digit + 1] += starts[digit];
        for (std::size_t i = 0; i < symbols; ++i) sorted[starts[(weights[i] >> shift) & 127]++] = weights[i];
        std::copy(sorted, sorted + symbols, weights);
    }
    // Huffman's cost, the sum of the merged weights; merged nodes come out in
    // order, so a second queue replaces the heap.
    std::uint32_t merged[256];
    std::size_t leaf = 0, first = 0, last = 0;
    const auto take = [&] {
        if (leaf < symbols && (first == last || weights[leaf] <= merged[first])) return weights[leaf++];
        return merged[first++];
    };
    std::uint64_t codeBits = 0;
    for (std::size_t merges = 1; merges < symbols; ++merges) {
        const std::uint32_t sum = take() + take();
        merged[last++] = sum;
        codeBits += sum;
    }
    return codeBits + 26 + (symbols + 1) / 2 >= atLeast;
}

// The stream deflate writes at that level for data it stores as one block.
Bytes StoredStream(ByteView data, int level) {
    const std::size_t length = data.size();  // below 64 KiB
    Bytes out(2 + 5 + length + 4);
    PutZlibHeader(out.data(), level);
    out[2] = 1;  // the last block, stored
    out[3] = std::uint8_t(length), out[4] = std::uint8_t(length >> 8);
    out[5] = std::uint8_t(~length), out[6] = std::uint8_t(~length >> 8);
    std::copy(data.begin(), data.end(), out.begin() + 7);
    const uLong check = adler32(adler32(0, nullptr, 0), data.data(), uInt(length));
    for (int i = 0; i < 4; ++i) out[7 + length + std::size_t(i)] = std::uint8_t(check >> (24 - 8 * i));
    return out;
}

}  // namespace

struct BlockCompressor::Stream {
    z_stream Z{};
    bool Used = false;  // deflateInit leaves it reset; later blocks reset it themselves

    Stream(int level, int strategy) {
        const int rc = deflateInit2(&Z, level, Z_DEFLATED, MAX_WBITS, 8, strategy);
        if (rc != Z_OK) ZlibFailed(rc);
    }
    ~Stream() { deflateEnd(&Z); }
};

BlockCompressor::BlockCompressor() = default;
BlockCompressor::~BlockCompressor() = default;

Bytes BlockCompressor::Deflate(Stream& stream, ByteView data, int level) {
    z_stream& z = stream.Z;
    if (stream.Used) {
        // Equal to a fresh deflateInit; it also restores the level's search
        // parameters, so the tuning below applies to every block alike.
        const int rc = deflateReset(&z);
        if (rc != Z_OK) ZlibFailed(rc);
    }
    stream.Used = true;
    // zlib's level 6 follows up to 128 earlier matches and defers matches up
    // to 16 bytes: half of that costs half the time and a few per cent in size.
    if (level == 6) deflateTune(&z, 8, 4, 128, 64);
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) ZlibFailed(rc == Z_OK ? Z_BUF_ERROR : rc);  // the next block resets it
    out.resize(z.total_out);
    return out;
}

Bytes BlockCompressor::Deflate(ByteView data, int level) {
    std::unique_ptr<Stream>& stream = streams_[level];
    if (!stream) stream = std::make_unique<Stream>(level, Z_DEFAULT_STRATEGY);
    return Deflate(*stream, data, level);
}

bool BlockCompressor::RepeatsThreeBytes(ByteView data) {
    // Open addressing, at most a quarter full; an entry holds the three bytes
    // and the call's stamp, so a new call finds the table empty without
    // clearing it, but once every 255 calls.
    constexpr unsigned Bits = 15;
    static_assert(LiteralsOnlyBelow <= (1u << Bits) / 4);
    if (data.size() < 4) return false;
    if (seen_.empty()) seen_.resize(std::size_t(1) << Bits);
    if (++stamp_ == 256) {
        std::fill(seen_.begin(), seen_.end(), 0u);
        stamp_ = 1;
    }
    const std::uint32_t stamp = stamp_ << 24, mask = (1u << Bits) - 1;
    std::uint32_t string = std::uint32_t(data[0]) << 8 | data[1];
    for (std::size_t i = 2; i < data.size(); ++i) {
        string = (string << 8 | data[i]) & 0xFFFFFF;
        const std::uint32_t key = stamp | string;
        for (std::uint32_t slot = (string * 2654435761u) >> (32 - Bits);; slot = (slot + 1) & mask) {
            const std::uint32_t entry = seen_[slot];
            if (entry == key) return true;
            if ((entry & 0xFF000000u) != stamp) {
                seen_[slot] = key;
                break;
            }
        }
    }
    return false;
}

bool BlockCompressor::LooksCompressible(ByteView data) {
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

Bytes BlockCompressor::Compress(ByteView data, int level) {
    if (level < 0 || level > 9) throw std::invalid_argument("compression level must be 0 to 9");
    if (data.size() > std::numeric_limits<uInt>::max() / 2) throw std::invalid_argument("block too large to compress");
    if (level > 0 && data.size() < LiteralsOnlyBelow && !RepeatsThreeBytes(data)) {
        if (StoredSurelyWins(data)) return StoredStream(data, level);
        if (!literalsOnly_) literalsOnly_ = std::make_unique<Stream>(1, Z_HUFFMAN_ONLY);
        Bytes stream = Deflate(*literalsOnly_, data, 1);
        PutZlibHeader(stream.data(), level);
        return stream;
    }
    return Deflate(data, level > 0 && !LooksCompressible(data) ? 0 : level);
}

bool LooksCompressible(ByteView data) { return BlockCompressor().LooksCompressible(data); }

Bytes CompressBlock(ByteView data, int level) { return BlockCompressor().Compress(data, level); }

}  // namespace archive_format
