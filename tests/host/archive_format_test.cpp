/*
 * Checks the packed-archive format on byte buffers built in memory, without touching a file.
 * Directory tests encode records, damage single fields and decode the result; block tests compare
 * compressed streams with what zlib itself writes and inflate them back. The trailer tests build
 * on one another: AppendedFile joins stub, mark, directory and trailer, SignedImage puts
 * executable headers and a certificate table around that, and the locator must then name where the
 * directory starts. The tests share no changing state, so their order doesn't matter, and the
 * noise comes from fixed seeds, so a failure repeats.
 */
#include "archive_format.h"
#include "block_compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host_support.h"

namespace {

namespace af = archive_format;
using af::Bytes;
using af::DirectoryDamage;
using af::PackedEntry;

// A file length no sample entry can exceed, for tests where the bounds check should stay out of
// the way. Half the maximum leaves room to add an offset or a size to it without signed overflow.
constexpr std::int64_t AnyLength = std::numeric_limits<std::int64_t>::max() / 2;

PackedEntry Entry(std::string name, std::uint64_t offset, std::uint64_t size, std::uint64_t stored,
                  std::uint64_t time) {
    PackedEntry e;
    // The length must be read before the name is moved from in the next statement; the other order
    // would record the length of a moved-from string.
    e.NameLength = name.size();
    e.Name = std::move(name);
    e.Offset = offset;
    e.Size = size;
    e.StoredSize = stored;
    e.FileTime = time;
    return e;
}

// Overwrites four bytes in little-endian order and never grows the buffer, so the caller must make
// sure that at + 4 lies within it. Damage cases use it on encoded directories, SignedImage on
// header fields.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void PutU64(Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

// ---- Directory records ------------------------------------------------------

TEST(ArchiveFormatTest, DirectoryBytesFollowTheRecordLayout) {
    // The multi-byte values have differing bytes, so a wrong byte order or two swapped fields
    // would show: Size 0x0102030405060708 has to come out as 8, 7, 6, 5, 4, 3, 2, 1.
    const Bytes dir = af::EncodeDirectory({Entry("ab", 0x52, 0x0102030405060708, 0x21, 0x01C0FFEE12345678)}, 0x100000);
    const Bytes expected = {
        0x36, 0,    0,    0,                             // DirLen 54 = 12 + 40 + 2
        1,    0,    0,    0,                             // Count
        0,    0,    0x10, 0,                             // BlockSize 1 MiB
        2,    0,    0,    0,    0,    0,    0,    0,     // NameLength
        0x52, 0,    0,    0,    0,    0,    0,    0,     // Offset
        8,    7,    6,    5,    4,    3,    2,    1,     // Size
        0x21, 0,    0,    0,    0,    0,    0,    0,     // StoredSize
        0x78, 0x56, 0x34, 0x12, 0xEE, 0xFF, 0xC0, 0x01,  // FileTime
        'a',  'b',
    };
    EXPECT_EQ(dir, expected);
}

TEST(ArchiveFormatTest, DirectoryRoundTripKeepsEveryField) {
    // Covers the extremes: an empty name, a name of 255 bytes, bytes above 0x7F, and the largest
    // Size and FileTime. The name literal is split after \xDF because a hex escape takes every hex
    // digit that follows, and the next letter, "e", is one. Only the last entry has StoredSize 0,
    // which makes it a placeholder; the empty first entry still stores 8 bytes.
    const std::vector<PackedEntry> entries = {
        Entry("", 100, 0, 8, 0), Entry("Setup.exe", 108, 1, 9, 126256467067000000),
        Entry("Ordner\\Gr\xF6\xDF"
              "e \x80.txt",
              121, 0xFFFFFFFFFFFFFFFF, 0x123456789A, 0xFFFFFFFFFFFFFFFF),
        Entry(std::string(255, 'n'), 0x7FFFFFFF, 5000, 0, 42),  // placeholder, longest name
    };
    const Bytes dir = af::EncodeDirectory(entries, 4096);
    ASSERT_EQ(dir.size(), af::DirectoryLength(entries));
    // The first field counts the whole directory, its own 12-byte header included, not just the
    // records.
    EXPECT_EQ(af::ReadU32(dir.data()), dir.size());

    const auto decoded = af::DecodeDirectoryAt(dir, 0, AnyLength);
    ASSERT_TRUE(decoded.Ok()) << af::DamageName(decoded.Damage);
    EXPECT_EQ(decoded.Dir.Count, 4);
    EXPECT_EQ(decoded.Dir.BlockSize, 4096);
    EXPECT_EQ(decoded.Dir.Entries, entries);
    EXPECT_TRUE(decoded.Dir.Entries[3].IsPlaceholder());

    // A directory without entries is valid: a count of zero must not be reported as damage.
    const auto empty = af::DecodeDirectoryAt(af::EncodeDirectory({}, 1), 0, AnyLength);
    ASSERT_TRUE(empty.Ok());
    EXPECT_TRUE(empty.Dir.Entries.empty());
}

TEST(ArchiveFormatTest, EncodingRefusesNamesOver255Bytes) {
    EXPECT_THROW(af::EncodeDirectory({Entry(std::string(256, 'x'), 0, 0, 0, 0)}, 1), af::FormatError);
}

// A directory of two entries with data at D = 1000 in a file of 2000 bytes;
// each row damages one thing.
struct DamageCase {
    const char* Name;
    // Changes the encoded directory in place, or the file length it is checked against.
    std::function<void(Bytes&, std::int64_t& fileLength)> Damage;
    DirectoryDamage Expected;
    // Index of the record expected to be at fault, counted from 0. SIZE_MAX marks damage in the
    // header, where no record is to blame; the value is not looked at when no damage is expected.
    std::size_t Entry;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name with it
// instead of the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

class DirectoryDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DirectoryDamageTest, IsReportedWithTheRecordAtFault) {
    // Entry offsets count from the start of the directory, so this value is part of each bounds
    // check: the second entry's data ends at 1000 + 140 + 4 + 40 = 1184, the 4 being the block's
    // length prefix.
    constexpr std::int64_t DirStart = 1000;
    // Records start at 12; the second one at 12 + 40 + 5 = 57.
    Bytes dir = af::EncodeDirectory({Entry("a.txt", 106, 10, 30, 1), Entry("b.txt", 140, 20, 40, 2)}, 1 << 20);
    // 12 header bytes and two records of 40 + 5. The damage cases write to fixed positions, so a
    // changed layout has to stop the test here.
    ASSERT_EQ(dir.size(), 102u);
    std::int64_t fileLength = 2000;
    GetParam().Damage(dir, fileLength);
    const auto decoded = af::DecodeDirectoryAt(dir, DirStart, fileLength);
    EXPECT_EQ(decoded.Damage, GetParam().Expected) << af::DamageName(decoded.Damage);
    if (GetParam().Expected != DirectoryDamage::None && GetParam().Entry != SIZE_MAX) {
        EXPECT_EQ(decoded.DamagedEntry, GetParam().Entry);
        // Decoding stops at the damaged record but keeps the ones it had already read.
        EXPECT_EQ(decoded.Dir.Entries.size(), GetParam().Entry);  // the records before it
    }
}

// Position of the second record. Its NameLength is at +0, Offset at +8 and StoredSize at +24,
// which the cases below add to it.
constexpr std::size_t Second = 57;
// Most limits are missed by one. DirLen 1001 ends at 2001 in a file of 2000, while 103 fits the
// file but not the 102-byte buffer. StoredSize 891 ends at 1000 + 106 + 4 + 891 = 2001. The
// overflowing values would wrap in 64 bits and look valid: 1000 + (2^64 - 3) gives 997. NameLength
// 0x100000005 would pass as 5 if cut to 32 bits. A placeholder has no block prefix, so offset
// 1000, exactly the file's end, is accepted and 1001 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryDamageTest,
    ::testing::Values(
        DamageCase{"intact", [](Bytes&, std::int64_t&) {}, DirectoryDamage::None, 0},
        DamageCase{"data_ends_at_file_end", [](Bytes&, std::int64_t& n) { n = 1000 + 140 + 4 + 40; },
                   DirectoryDamage::None, 0},
        DamageCase{"dirlen_below_header", [](Bytes& d, std::int64_t&) { PutU32(d, 0, 11); },
                   DirectoryDamage::DirLenTooSmall, SIZE_MAX},
        DamageCase{"dirlen_past_file", [](Bytes& d, std::int64_t&) { PutU32(d, 0, 1001); },
                   DirectoryDamage::DirLenPastFile, SIZE_MAX},
        DamageCase{"dirlen_past_buffer", [](Bytes& d, std::int64_t&) { PutU32(d, 0, 103); },
                   DirectoryDamage::DirLenPastFile, SIZE_MAX},
        DamageCase{"negative_count", [](Bytes& d, std::int64_t&) { PutU32(d, 4, 0xFFFFFFFF); },
                   DirectoryDamage::NegativeCount, SIZE_MAX},
        DamageCase{"count_beyond_records", [](Bytes& d, std::int64_t&) { PutU32(d, 4, 3); },
                   DirectoryDamage::RecordPastDirLen, 2},
        DamageCase{"huge_count", [](Bytes& d, std::int64_t&) { PutU32(d, 4, 0x7FFFFFFF); },
                   DirectoryDamage::RecordPastDirLen, 2},
        DamageCase{"name_runs_past_dirlen", [](Bytes& d, std::int64_t&) { PutU32(d, 0, 101); },
                   DirectoryDamage::RecordPastDirLen, 1},
        DamageCase{"fixed_part_runs_past_dirlen", [](Bytes& d, std::int64_t&) { PutU32(d, 0, 90); },
                   DirectoryDamage::RecordPastDirLen, 1},
        DamageCase{"name_length_256", [](Bytes& d, std::int64_t&) { PutU64(d, 12, 256); }, DirectoryDamage::NameTooLong,
                   0},
        DamageCase{"name_length_with_high_bits", [](Bytes& d, std::int64_t&) { PutU64(d, Second, 0x100000005); },
                   DirectoryDamage::NameTooLong, 1},
        DamageCase{"offset_past_file", [](Bytes& d, std::int64_t&) { PutU64(d, Second + 8, 1001); },
                   DirectoryDamage::OffsetOutsideFile, 1},
        DamageCase{"stored_size_past_file", [](Bytes& d, std::int64_t&) { PutU64(d, 12 + 24, 891); },
                   DirectoryDamage::OffsetOutsideFile, 0},
        DamageCase{"offset_overflowing", [](Bytes& d, std::int64_t&) { PutU64(d, 12 + 8, ~0ull - 2); },
                   DirectoryDamage::OffsetOutsideFile, 0},
        DamageCase{"stored_size_overflowing", [](Bytes& d, std::int64_t&) { PutU64(d, 12 + 24, ~0ull - 2); },
                   DirectoryDamage::OffsetOutsideFile, 0},
        DamageCase{"placeholder_offset_past_file",
                   [](Bytes& d, std::int64_t&) { PutU64(d, Second + 24, 0), PutU64(d, Second + 8, 1001); },
                   DirectoryDamage::OffsetOutsideFile, 1},
        DamageCase{"placeholder_at_file_end",
                   [](Bytes& d, std::int64_t&) { PutU64(d, Second + 24, 0), PutU64(d, Second + 8, 1000); },
                   DirectoryDamage::None, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Blocks -----------------------------------------------------------------

TEST(ArchiveFormatTest, BlocksAreZlibStreamsThatInflateBack) {
    // 70000 bytes exceed the 65535 that one stored deflate block can hold, so level 0 has to write
    // more than one.
    for (const std::size_t size : {0u, 1u, 70000u}) {
        const Bytes data = host_test::SampleData(size, 7);
        for (const int level : {0, 6, 9}) {
            const Bytes stream = af::CompressBlock(data, level);
            // Two header bytes and the four-byte Adler-32 checksum are the least a zlib stream
            // carries, even for empty data.
            ASSERT_GE(stream.size(), 6u);
            // RFC 1950 header: deflate with a 32 KiB window, check bits right.
            EXPECT_EQ(stream[0], 0x78);
            EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
            EXPECT_EQ(af::InflateBlock(stream), data) << "size " << size << " level " << level;
            // Compressing the same data again must give the same bytes.
            EXPECT_EQ(af::CompressBlock(data, level), stream);
        }
    }
    EXPECT_EQ(af::EncodeBlockPrefix(0x01020304), (Bytes{4, 3, 2, 1}));
}

// Noise is stored instead of deflated; a block with something to gain anywhere
// is deflated, and every form inflates back.
TEST(ArchiveFormatTest, IncompressibleBlocksAreStored) {
    Bytes noise(1 << 20);
    std::uint32_t state = 99;
    // The generator's top byte is taken because the low bits of such a sequence repeat after short
    // periods. With a fixed start value the noise is the same on each run.
    for (std::uint8_t& byte : noise) byte = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    Bytes textAtEnd = noise;  // text only in the last eighth
    // Only the last 131072 of 1048576 bytes can shrink. A check that sampled just the start or the
    // middle would take this block for noise and lose that gain.
    for (std::size_t i = textAtEnd.size() * 7 / 8; i < textAtEnd.size(); ++i) textAtEnd[i] = "Kestrel "[i % 8];
    const Bytes shortNoise(noise.begin(), noise.begin() + 100000);  // below 128 KiB: samples overlap the end
    struct Case {
        const char* Name;
        const Bytes& Data;
        bool Stored;
    };
    for (const Case& c : {Case{"noise", noise, true}, Case{"text at the end", textAtEnd, false},
                          Case{"short noise", shortNoise, true}}) {
        // For the 1 MiB noise the stored limit allows 6 + 5 * 17 = 91 bytes on top of the data.
        // The text case must save at least a sixteenth, half of what its compressible eighth
        // offers.
        const Bytes stream = af::CompressBlock(c.Data, 6);
        EXPECT_EQ(af::LooksCompressible(c.Data), !c.Stored) << c.Name;
        // Stored deflate blocks carry five bytes per 64 KiB, zlib six in all.
        if (c.Stored)
            EXPECT_LE(stream.size(), c.Data.size() + 6 + 5 * (c.Data.size() / 65535 + 1)) << c.Name;
        else
            EXPECT_LT(stream.size(), c.Data.size() * 15 / 16) << c.Name;
        EXPECT_EQ(af::InflateBlock(stream), c.Data) << c.Name;
    }
    // Equality covers the two header bytes as well, so noise asked for at level 6 is
    // indistinguishable from a level 0 stream.
    EXPECT_EQ(af::CompressBlock(noise, 6), af::CompressBlock(noise, 0));
}

// Every three bytes of this are distinct (a de Bruijn sequence over 16 byte
// values), yet it halves under a Huffman code: deflate finds no match and
// still does better than storing it.
Bytes DistinctTriples(std::size_t size) {
    // Joins, in ascending order, the Lyndon words over 16 digits whose length divides 3, which
    // yields a sequence of 16^3 = 4096 digits. Up to that size no three bytes recur; beyond it the
    // modulo below starts over and they do. The bytes written lie between 200 and 215.
    Bytes digits, out;
    std::vector<std::uint8_t> a(4 * 3, 0);
    // Position t is being filled and p is the period of the digits so far. Positions count from 1;
    // a[0] stays 0 and supplies the first copied digit. Repeating the digit p places back keeps
    // the period, while a larger digit makes the whole prefix the new period, hence walk(t + 1,
    // t).
    const std::function<void(int, int)> walk = [&](int t, int p) {
        if (t > 3) {
            if (3 % p == 0) digits.insert(digits.end(), a.begin() + 1, a.begin() + 1 + p);
            return;
        }
        a[t] = a[t - p];
        walk(t + 1, p);
        for (int j = a[t - p] + 1; j < 16; ++j) {
            a[t] = std::uint8_t(j);
            walk(t + 1, t);
        }
    };
    walk(1, 1);
    for (std::size_t i = 0; i < size; ++i) out.push_back(std::uint8_t(200 + digits[i % digits.size()]));
    return out;
}

// Small blocks with no repeated three bytes skip deflate's search (stored
// outright where a bound shows deflate would store them); the streams must
// still be zlib's own at every level. Level 6 is tuned, which only changes
// the search, so it is compared where there is nothing to search.
TEST(ArchiveFormatTest, SmallBlocksAreTheStreamsZlibWrites) {
    // The seed is a copy that the loop advances, so a call depends on its arguments alone.
    const auto noise = [](std::size_t size, std::uint32_t seed) {
        Bytes data(size);
        for (std::uint8_t& byte : data) byte = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        return data;
    };
    struct Case {
        const char* Name;
        Bytes Data;
        // Such cases are left out at level 6, where the tuned search may pick other matches than
        // zlib's.
        bool Searched;  // deflate has matches to find
    };
    // Random data gets repeated triples by chance as it grows: 2500 bytes form about 3.1 million
    // pairs of triples against 16.7 million values, so a repeat is unlikely, while 8191 bytes form
    // about 33.5 million pairs and about two repeats are to be expected.
    const Case cases[] = {
        {"empty", {}, false},
        {"three bytes", noise(3, 1), false},
        {"noise 1000 bytes", noise(1000, 2), false},
        {"noise 2500 bytes", noise(2500, 3), false},
        {"noise 8191 bytes", noise(8191, 4), true},
        {"noise 9000 bytes", noise(9000, 5), true},
        {"distinct triples", DistinctTriples(4000), false},
        {"text", host_test::SampleData(3000, 6), true},
    };
    // Sharing one compressor shows that nothing from an earlier block or level leaks into the next
    // stream; CompressBlock is held to the same bytes below.
    af::BlockCompressor compressor;  // kept across blocks, as the packer does
    for (const Case& c : cases) {
        for (int level = 1; level <= 9; ++level) {
            if (level == 6 && c.Searched) continue;
            Bytes expected(compressBound(uLong(c.Data.size())));
            // compress2 reads this as the room available and overwrites it with the length
            // written, so it is set anew for each call and the buffer is cut to it afterwards.
            uLongf length = uLongf(expected.size());
            ASSERT_EQ(compress2(expected.data(), &length, c.Data.data(), uLong(c.Data.size()), level), Z_OK);
            expected.resize(length);
            EXPECT_EQ(compressor.Compress(c.Data, level), expected) << c.Name << " level " << level;
            EXPECT_EQ(af::CompressBlock(c.Data, level), expected) << c.Name << " level " << level;
        }
    }
    // Guards against storing a block merely because it has no matches: 16 equally frequent values
    // need about 4 bits each, so 4000 bytes come to little more than 2000, well under the limit of
    // 2666.
    const Bytes triples = DistinctTriples(4000);
    EXPECT_LT(af::CompressBlock(triples, 6).size(), triples.size() * 2 / 3);
}

TEST(ArchiveFormatTest, DamagedBlocksRaiseZlibsMessage) {
    Bytes stream = af::CompressBlock(host_test::SampleData(5000, 3), 6);
    Bytes badHeader = stream;
    // Read as one 16-bit number the header must be a multiple of 31; flipping the lowest bit moves
    // it by one.
    badHeader[1] ^= 1;
    // Caught by hand because the message text matters too, which EXPECT_THROW doesn't look at.
    try {
        af::InflateBlock(badHeader);
        ADD_FAILURE() << "no error for a bad header";
    } catch (const af::InflateError& e) {
        EXPECT_STREQ(e.what(), "incorrect header check");
    }
    Bytes badChecksum = stream;
    // The last byte belongs to the checksum, so the data itself still inflates and only the final
    // comparison can fail.
    badChecksum.back() ^= 1;
    EXPECT_THROW(af::InflateBlock(badChecksum), af::InflateError);
    // A stream that stops early has to raise an error rather than return the part inflated so far.
    const Bytes cut(stream.begin(), stream.begin() + std::ptrdiff_t(stream.size() / 2));
    EXPECT_THROW(af::InflateBlock(cut), af::InflateError);
    EXPECT_THROW(af::InflateBlock(Bytes{}), af::InflateError);
}

TEST(ArchiveFormatTest, CursorFinishesWhenStoredSizeIsReached) {
    af::BlockCursor cursor;
    // Offset moves past the 4-byte prefix and the block, Consumed counts the block alone: 0 + 4 +
    // 10 = 14, then 14 + 4 + 20 = 38. StoredSize 45 is therefore 10 + 20 + 15, without prefixes.
    af::AdvanceCursor(cursor, 10, 45);
    EXPECT_EQ(cursor.Offset, 14);
    EXPECT_EQ(cursor.Consumed, 10u);
    af::AdvanceCursor(cursor, 20, 45);
    EXPECT_EQ(cursor.Offset, 38);
    EXPECT_FALSE(cursor.Finished());
    af::AdvanceCursor(cursor, 15, 45);
    EXPECT_TRUE(cursor.Finished());
    EXPECT_EQ(cursor.Consumed, 45u);

    af::BlockCursor overshoot;  // a damaged StoredSize must still end the walk
    // 50 has passed 45 without ever equalling it, so a test for equality would let the walk run
    // on.
    af::AdvanceCursor(overshoot, 50, 45);
    EXPECT_TRUE(overshoot.Finished());

    // An empty file still takes one block. Exact multiples add none, and the last line needs
    // 64-bit arithmetic, since 5 * 2^32 doesn't fit in 32 bits.
    EXPECT_EQ(af::BlockCount(0, 1000), 1u);
    EXPECT_EQ(af::BlockCount(1000, 1000), 1u);
    EXPECT_EQ(af::BlockCount(1001, 1000), 2u);
    EXPECT_EQ(af::BlockCount(5ull << 32, 1 << 20), 5ull << 12);
}

TEST(ArchiveFormatTest, PlaceholderFileHoldsMarkerTimeAndSize) {
    const Bytes file = af::EncodePlaceholderFile(0x0102030405060708, 0x1122334455667788);
    ASSERT_EQ(file.size(), af::PlaceholderFileSize);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "DUMMY$#$");
    EXPECT_EQ(af::ReadU64(file.data() + 8), 0x0102030405060708u);
    EXPECT_EQ(af::ReadU64(file.data() + 16), 0x1122334455667788u);
}

// ---- Trailer ----------------------------------------------------------------

// stub, mark, a one-entry directory, trailer, then `after` bytes of junk.
Bytes AppendedFile(std::size_t stubSize, const Bytes& after) {
    Bytes file(stubSize, 'S');
    const Bytes mark = af::EncodeMark();
    file.insert(file.end(), mark.begin(), mark.end());
    const Bytes dir = af::EncodeDirectory({Entry("x", 53, 0, 0, 0)}, 1 << 20);
    file.insert(file.end(), dir.begin(), dir.end());
    const Bytes trailer = af::EncodeTrailer(std::uint32_t(stubSize));
    file.insert(file.end(), trailer.begin(), trailer.end());
    file.insert(file.end(), after.begin(), after.end());
    return file;
}

TEST(ArchiveFormatTest, TrailerIsFoundBehindUpTo8183BytesAndNoMore) {
    // The limit is exact: 8183 bytes are still passed over, 8184 are not. The filler 0xEE must not
    // be mistaken for a trailer of either form.
    for (const std::size_t junk : {0u, 1u, 7u, 8u, 1000u, 8183u, 8184u, 9000u}) {
        const Bytes file = AppendedFile(9000, Bytes(junk, 0xEE));
        const auto location = af::LocateArchiveInMemory(file);
        if (junk <= af::MaxBytesAfterTrailer) {
            ASSERT_TRUE(location) << junk << " bytes after the trailer";
            EXPECT_EQ(location->DirStart, 9004);
            EXPECT_TRUE(location->Marked);
        } else {
            EXPECT_FALSE(location) << junk << " bytes after the trailer";
        }
    }
}

TEST(ArchiveFormatTest, ScanSkipsCandidatesThatDoNotNameAMark) {
    // Behind the real trailer: candidates naming a non-mark byte, an offset
    // beyond the file, a negative offset and offset 0. The scan passes them all.
    Bytes junk;
    for (const std::uint32_t bogus : {100u, 0x00FFFFFFu, 0xFFFFFFF0u, 0u}) {
        const Bytes fake = af::EncodeTrailer(bogus);
        junk.insert(junk.end(), fake.begin(), fake.end());
        // The extra byte puts the candidates 9 bytes apart, so the scan finds them only if it
        // tries unaligned positions.
        junk.push_back(0xEE);
    }
    const Bytes file = AppendedFile(9000, junk);
    std::vector<std::int64_t> probed;
    // Reads four bytes without a bounds check of its own, so the locator has to reject offsets
    // outside the file before calling it. It also records the order of the calls.
    auto probe = [&](std::int64_t offset) {
        probed.push_back(offset);
        return af::ReadU32(file.data() + offset) == af::ArchiveMark;
    };
    const auto location =
        af::LocateArchive(af::ByteView(file).last(af::TrailerScanSize), std::int64_t(file.size()), probe);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->DirStart, 9004);
    // 100 comes before 9000 although its trailer lies later in the file: the scan runs from the
    // end backwards and stops at the first candidate whose mark is confirmed.
    EXPECT_EQ(probed, (std::vector<std::int64_t>{100, 9000}));  // only plausible offsets are read
}

TEST(ArchiveFormatTest, LastValidTrailerWins) {
    // A second archive mark inside the junk, named by a later trailer.
    Bytes junk = af::EncodeMark();
    junk.resize(64, 0);
    Bytes file = AppendedFile(9000, junk);
    // Taken before the trailer is appended, while the 64 bytes of junk still end the file; the
    // value is where the junk's mark begins.
    const std::uint32_t secondMark = std::uint32_t(file.size() - 64);
    const Bytes trailer = af::EncodeTrailer(secondMark);
    file.insert(file.end(), trailer.begin(), trailer.end());
    const auto location = af::LocateArchiveInMemory(file);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->DirStart, secondMark + 4);
}

TEST(ArchiveFormatTest, MarklessTrailerNamesTheDirectoryDirectly) {
    // Directory at 9000 with no mark before it; the scan's candidate there
    // fails the probe, and the last 8 bytes give the mark-less form.
    Bytes file(9000, 'S');
    const Bytes dir = af::EncodeDirectory({Entry("x", 53, 0, 0, 0)}, 1 << 20);
    file.insert(file.end(), dir.begin(), dir.end());
    const Bytes trailer = af::EncodeTrailer(9000);
    file.insert(file.end(), trailer.begin(), trailer.end());
    const auto location = af::LocateArchiveInMemory(file);
    ASSERT_TRUE(location);
    // Exactly the offset named, with no 4 added, since there is no mark to step over.
    EXPECT_EQ(location->DirStart, 9000);
    EXPECT_FALSE(location->Marked);
    EXPECT_TRUE(af::DecodeDirectoryAt(af::ByteView(file).subspan(9000), 9000, std::int64_t(file.size())).Ok());
}

TEST(ArchiveFormatTest, FilesOf8192BytesOrLessOnlyLookAtTheLastEightBytes) {
    // Not scanned: a marked trailer then reads as the mark-less form, junk
    // behind it hides it, and a file without a trailer has no archive.
    const Bytes small = AppendedFile(100, {});
    ASSERT_LE(small.size(), af::TrailerScanSize);
    // The trailer names the mark at 100, and without a scan that offset is returned as it is
    // instead of 104.
    auto location = af::LocateArchiveInMemory(small);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->DirStart, 100);
    EXPECT_FALSE(location->Marked);

    EXPECT_FALSE(af::LocateArchiveInMemory(AppendedFile(100, Bytes(1, 0))));
    // Five bytes are too few to hold a trailer, and the zero-filled file is long enough to be
    // scanned but offers no candidate.
    EXPECT_FALSE(af::LocateArchiveInMemory(Bytes(5, 0x11)));
    EXPECT_FALSE(af::LocateArchiveInMemory(Bytes(20000, 0)));
}

// ---- Signed executables -----------------------------------------------------

// A file that starts with a PE image's headers (PE32 or PE32+), with an archive
// appended after stubSize bytes and, as a signing tool does it, padding to
// eight bytes and then a certificate table of tableSize bytes named by data
// directory 4. The table's bytes are filler unless the caller writes others.
struct SignedFile {
    Bytes File;
    // File offset at which the certificate table starts, behind the padding.
    std::size_t Table = 0;
};
// Writes just the header fields the lookup needs over the stub's filler, so stubSize must be
// larger than the headers, which end at 0x80 + 24 + 240 = 392 for PE32+.
SignedFile SignedImage(bool pe32Plus, std::size_t tableSize, std::size_t stubSize = 9000) {
    SignedFile signedFile{AppendedFile(stubSize, {}), 0};
    Bytes& file = signedFile.File;
    file[0] = 'M';
    file[1] = 'Z';
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::size_t pe = 0x80, optional = pe + 24;
    PutU32(file, 0x3C, pe);
    PutU32(file, pe, 0x00004550);
    // The number of data directories sits 16 bytes further on in PE32+. The directories follow it
    // at 8 bytes each, so the header size becomes 92 + 4 + 128 = 224 or 108 + 4 + 128 = 240, and
    // either fits the one byte written below.
    const std::size_t countField = optional + (pe32Plus ? 108 : 92);
    file[pe + 20] = std::uint8_t(countField + 4 + 16 * 8 - optional);  // SizeOfOptionalHeader
    file[pe + 21] = 0;
    file[optional] = 0x0B;
    file[optional + 1] = pe32Plus ? 0x02 : 0x01;
    PutU32(file, countField, 16);
    file.resize((file.size() + 7) / 8 * 8, 0);
    signedFile.Table = file.size();
    file.resize(file.size() + tableSize, 0x30);
    // Entry 4 holds a plain file offset and a size, unlike the other directories, which hold
    // addresses in the loaded image.
    PutU32(file, countField + 4 + 4 * 8, std::uint32_t(signedFile.Table));
    PutU32(file, countField + 4 + 4 * 8 + 4, std::uint32_t(tableSize));
    return signedFile;
}

TEST(ArchiveFormatTest, SignedImageTrailerIsFoundBeforeACertificateTableOfAnySize) {
    for (const bool pe32Plus : {false, true})
        for (const std::size_t table : {8u, 4983u, 8184u, 9991u, 16500u, 100000u}) {
            SCOPED_TRACE(std::string(pe32Plus ? "PE32+" : "PE32") + ", table of " + std::to_string(table));
            const SignedFile image = SignedImage(pe32Plus, table, 9001);  // three bytes of padding
            // The headers are looked up in the first PeHeadersProbeSize bytes; the file's full
            // length is passed separately to tell whether the table ends the file.
            EXPECT_EQ(af::CertificateTableAtEnd(af::ByteView(image.File).first(af::PeHeadersProbeSize),
                                                std::int64_t(image.File.size())),
                      std::int64_t(image.Table));
            const auto location = af::LocateArchiveInMemory(image.File);
            ASSERT_TRUE(location);
            EXPECT_EQ(location->DirStart, 9005);
            EXPECT_TRUE(location->Marked);
        }
}

TEST(ArchiveFormatTest, NothingInsideTheCertificateTableIsTakenForTheArchive) {
    // A damaged signature that ends in a mark, a directory of its own and a
    // trailer naming them: only the archive before the table is found.
    SignedFile image = SignedImage(false, 6000);
    Bytes fake = af::EncodeMark();
    const Bytes dir = af::EncodeDirectory({Entry("Setup.exe", 53, 24, 0, 0)}, 1 << 20);
    fake.insert(fake.end(), dir.begin(), dir.end());
    // Far enough from the end for the whole imitation to fit, and well inside the 6000-byte table.
    const std::size_t fakeMark = image.File.size() - 200;
    const Bytes trailer = af::EncodeTrailer(std::uint32_t(fakeMark));
    fake.insert(fake.end(), trailer.begin(), trailer.end());
    std::copy(fake.begin(), fake.end(), image.File.begin() + std::ptrdiff_t(fakeMark));
    // A second copy of the trailer in the last 8 bytes makes the file end in a valid one, which a
    // search from the file's end would accept at once.
    std::copy(trailer.begin(), trailer.end(), image.File.end() - 8);
    const auto location = af::LocateArchiveInMemory(image.File);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->DirStart, 9004);

    // The same bytes where no certificate table ends the file: read as ever,
    // the last trailer wins.
    Bytes unsignedFile = image.File;
    // Without "MZ" the file no longer counts as an executable. That the imitation is now found
    // proves it was complete and was passed over above only because of the table.
    unsignedFile[0] = 'X';
    ASSERT_TRUE(af::LocateArchiveInMemory(unsignedFile));
    EXPECT_EQ(af::LocateArchiveInMemory(unsignedFile)->DirStart, std::int64_t(fakeMark + 4));
}

TEST(ArchiveFormatTest, FilesWhoseCertificateTableIsNotAtTheEndAreReadAsEver) {
    // Each damage leaves a file whose last 9,000 bytes hide the trailer.
    struct Case {
        const char* what;
        // Positions assume PE32: the directory count at +92 of the optional header, entry 4 at 96
        // + 32 and its size 4 further on. A size of 8999 ends one byte before the file does, and a
        // count of 4 covers entries 0 to 3 only.
        std::function<void(SignedFile&)> damage;
    } cases[] = {
        {"bytes behind the table", [](SignedFile& s) { s.File.push_back(0); }},
        {"table size one short", [](SignedFile& s) { PutU32(s.File, 0x80 + 24 + 96 + 32 + 4, 8999); }},
        {"no table entry", [](SignedFile& s) { PutU32(s.File, 0x80 + 24 + 92, 4); }},
        {"headers beyond the probe", [](SignedFile& s) { PutU32(s.File, 0x3C, std::uint32_t(af::PeHeadersProbeSize)); }},
        {"not PE", [](SignedFile& s) { s.File[0x80] = 'N'; }},
        {"unknown optional header", [](SignedFile& s) { s.File[0x80 + 24] = 0x07; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignedFile image = SignedImage(false, 9000);
        // The archive must be found before the damage, so that the failure afterwards can be put
        // down to the one changed field.
        ASSERT_TRUE(af::LocateArchiveInMemory(image.File));
        c.damage(image);
        EXPECT_FALSE(af::CertificateTableAtEnd(af::ByteView(image.File).first(af::PeHeadersProbeSize),
                                               std::int64_t(image.File.size())));
        EXPECT_FALSE(af::LocateArchiveInMemory(image.File));
    }
}

}  // namespace
