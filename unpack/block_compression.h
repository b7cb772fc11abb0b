#pragma once
// The writer's side of a block: one zlib stream per piece of a file. Only the
// packer and the tests compress; kept apart from the format so that the
// self-extractor links no deflate code.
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

}  // namespace archive_format
