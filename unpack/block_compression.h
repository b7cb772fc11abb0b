#pragma once
// The writer's side of a block: one zlib stream per piece of a file. Only the
// packer and the tests compress; kept apart from the format so that the
// self-extractor links no deflate code.
#include <cstdint>
#include <memory>
#include <vector>

#include "archive_format.h"

namespace archive_format {

// One complete zlib stream (RFC 1950) of data at the given level (0 to 9);
// level 6, the packer's default, searches matches half as far as zlib's.
// A block of 64 KiB or more whose samples do not shrink at level 1 (noise,
// data compressed already) is stored, as level 0: deflate would spend its
// time and still emit stored blocks. Deterministic for the same input and
// level. Throws std::runtime_error.
Bytes CompressBlock(ByteView data, int level);

// Whether a block is worth deflating: a sample from each eighth of it shrinks
// at level 1.
bool LooksCompressible(ByteView data);

// CompressBlock for block after block on one thread: it keeps zlib's state
// (some 256 KiB for each level used) and resets it between blocks, which for
// small files costs less than setting it up anew. The same bytes as
// CompressBlock.
//
// A small block in which no three bytes occur twice (small noise, mostly)
// gives deflate no match to find at any level: every byte is a literal. Where
// a bound on the Huffman code shows that deflate will store such a block, it
// is stored directly; otherwise zlib's Huffman-only mode writes the same
// deflate data without searching. Either way the header's level bits are the
// level's own, so the stream is byte for byte the one the level writes, in a
// fraction of the time.
class BlockCompressor {
public:
    BlockCompressor();
    ~BlockCompressor();
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    Bytes Compress(ByteView data, int level);
    bool LooksCompressible(ByteView data);

private:
    struct Stream;
    Bytes Deflate(Stream& stream, ByteView data, int level);
    Bytes Deflate(ByteView data, int level);
    bool RepeatsThreeBytes(ByteView data);

    std::unique_ptr<Stream> streams_[10];  // by level, made on first use
    std::unique_ptr<Stream> literalsOnly_;
    std::vector<std::uint32_t> seen_;  // RepeatsThreeBytes' hash table
    std::uint32_t stamp_ = 0;
};

}  // namespace archive_format
