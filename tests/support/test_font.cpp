/*
 * Builds a TrueType file in memory: each table is a big-endian byte string stored under its tag,
 * and the directory and the padded tables are joined at the end. The tables have to agree with
 * each other: maxp, loca and hmtx all describe two glyphs, and cmap leads "A" to glyph 1. Table
 * checksums are taken while the adjustment field in head is still zero; the sum of the whole file
 * then gives the value for that field.
 */
#include "test_font.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <vector>

namespace {

// Big-endian writer, as the font format stores every number.
class TBytes {
public:
    // Keeps the low 16 bits, high byte first. Negative numbers are handed over masked to two's
    // complement: unsigned(-200) & 0xFFFF is 0xFF38 and is stored as FF 38.
    TBytes& U16(unsigned value) {
        data_ += char(value >> 8 & 0xFF);
        data_ += char(value & 0xFF);
        return *this;
    }
    TBytes& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
    TBytes& Zeros(std::size_t count) {
        data_.append(count, '\0');
        return *this;
    }
    TBytes& Text(const std::string& text) {
        data_ += text;
        return *this;
    }
    const std::string& Str() const { return data_; }

private:
    std::string data_;
};

constexpr int kEm = 1000, kAscent = 800, kDescent = 200;

// Adds the bytes as big-endian 32-bit words, wrapping at 32 bits and filling a last partial word
// with zeros. The bytes 00 00 00 01 02 give 0x00000001 + 0x02000000 = 0x02000001. A table
// therefore has the same sum with and without its padding.
std::uint32_t CheckSum(const std::string& bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < bytes.size() ? std::uint8_t(bytes[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// Works because Latin-1 codes are the first 256 Unicode code points. The cast keeps bytes above
// 0x7F from being sign-extended: 0xE4 becomes 00 E4, not FF E4.
std::string Utf16BigEndian(const std::string& latin1) {
    TBytes out;
    for (const char c : latin1) out.U16(std::uint8_t(c));
    return out.Str();
}

// A header of 6 bytes, one record of 12 bytes per name, then all texts in one block. The records
// must stay in ascending order of their id.
std::string NameTable(const std::string& family) {
    const std::vector<std::pair<int, std::string>> names = {
        {1, family}, {2, "Regular"}, {3, family + " Regular"}, {4, family}, {6, "KestrelTestFont-Regular"}};
    TBytes table, strings;
    // The last number is where the texts begin: with five names, 6 + 12 * 5 = 66.
    table.U16(0).U16(unsigned(names.size())).U16(unsigned(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        // Lengths and positions in a record count encoded bytes, two per character, and positions
        // count from the start of the text block.
        const std::string encoded = Utf16BigEndian(text);
        // Windows platform, Unicode BMP, US English.
        table.U16(3).U16(1).U16(0x0409).U16(id).U16(unsigned(encoded.size())).U16(unsigned(strings.Str().size()));
        strings.Text(encoded);
    }
    return table.Text(strings.Str()).Str();
}

}  // namespace

std::string TestFontBytes(const std::string& familyName) {
    std::map<std::string, std::string> tables;  // sorted by tag, as the directory must be

    // Glyph 0 (.notdef) is empty; glyph 1 is a square.
    TBytes square;
    square.U16(1).U16(100).U16(0).U16(600).U16(500);  // one contour and its box
    square.U16(3).U16(0);                             // last point, no instructions
    square.Text(std::string(4, '\x01'));              // four points on the curve, 16-bit deltas
    square.U16(100).U16(500).U16(0).U16(unsigned(-500) & 0xFFFF);
    square.U16(0).U16(0).U16(500).U16(0);
    std::string glyf = square.Str();
    // The short form of loca stores offsets divided by two, so a glyph's length must be even. The
    // 34 bytes of the square are filled up to 36.
    glyf.resize((glyf.size() + 3) / 4 * 4, '\0');
    tables["glyf"] = glyf;
    // One offset more than there are glyphs, each halved: glyph 0 runs from 0 to 0 and is empty,
    // glyph 1 from 0 to 18, which means 36 bytes.
    tables["loca"] = TBytes().U16(0).U16(0).U16(unsigned(glyf.size() / 2)).Str();

    // The third number, 8 bytes into the table, is the checksum adjustment. It must stay zero
    // until the whole file has been summed.
    tables["head"] = TBytes()
                         .U32(0x00010000)
                         .U32(0x00010000)
                         .U32(0)
                         .U32(0x5F0F3CF5)  // adjustment filled in below
                         .U16(0x000B)
                         .U16(kEm)
                         .Zeros(16)  // flags, units, dates
                         .U16(100)
                         .U16(0)
                         .U16(600)
                         .U16(500)  // box of all glyphs
                         .U16(0)
                         .U16(8)
                         .U16(2)
                         .U16(0)
                         .U16(0)  // style, ppem, hint, short loca
                         .Str();
    tables["hhea"] = TBytes()
                         .U32(0x00010000)
                         .U16(kAscent)
                         .U16(unsigned(-kDescent) & 0xFFFF)
                         .U16(0)
                         .U16(kEm)
                         .U16(0)
                         .U16(0)
                         .U16(600)
                         .U16(1)
                         .U16(0)
                         .U16(0)
                         .Zeros(8)
                         .U16(0)
                         .U16(2)
                         .Str();
    // Advance width and left side bearing of each glyph. The bearing of glyph 1 is 100, the same
    // as the left edge of its box, and hhea announces these two pairs.
    tables["hmtx"] = TBytes().U16(500).U16(0).U16(kEm).U16(100).Str();
    tables["maxp"] = TBytes().U32(0x00010000).U16(2).U16(4).U16(1).Zeros(2 * 2).U16(2).Zeros(2 * 8).Str();

    // Unicode "A" to glyph 1 (format 4: one segment and the closing one).
    const std::string format4 = TBytes()
                                    .U16(4)
                                    .U16(32)
                                    .U16(0)
                                    .U16(4)
                                    .U16(4)
                                    .U16(1)
                                    .U16(0)
                                    .U16('A')
                                    .U16(0xFFFF)
                                    .U16(0)
                                    .U16('A')
                                    .U16(0xFFFF)
                                    .U16(unsigned(1 - 'A') & 0xFFFF)
                                    .U16(1)
                                    .U16(0)
                                    .U16(0)
                                    .Str();
    // One Windows Unicode record. The subtable starts at 12, behind the 4-byte header and the
    // 8-byte record. Its delta of 1 - 65 = -64 takes the code of "A", 65, to glyph 1.
    tables["cmap"] = TBytes().U16(0).U16(1).U16(3).U16(1).U32(12).Text(format4).Str();

    tables["OS/2"] = TBytes()
                         .U16(3)
                         .U16(500)
                         .U16(400)
                         .U16(5)
                         .U16(0)  // version, width, weight, width class, embedding
                         .Zeros(2 * 10)
                         .U16(0)
                         .Zeros(10)  // sub- and superscripts, strikeout, class, panose
                         .U32(1)
                         .Zeros(12)
                         .Text("KSTL")  // Basic Latin, vendor
                         .U16(0x40)
                         .U16('A')
                         .U16('A')  // regular; first and last character
                         .U16(kAscent)
                         .U16(unsigned(-kDescent) & 0xFFFF)
                         .U16(0)
                         .U16(kAscent)
                         .U16(kDescent)
                         .U32(1)
                         .U32(0)  // code page 1252
                         .U16(500)
                         .U16(700)
                         .U16(0)
                         .U16(' ')
                         .U16(1)
                         .Str();
    tables["post"] = TBytes().U32(0x00030000).U32(0).U16(unsigned(-100) & 0xFFFF).U16(50).Zeros(4 + 16).Str();
    tables["name"] = NameTable(familyName);

    const unsigned count = unsigned(tables.size());
    // The directory header carries values for a binary search: the largest power of two that is
    // not above the table count, times 16, its logarithm, and the rest. Ten tables give 8 and 3,
    // so 128, 3 and 160 - 128 = 32.
    unsigned power = 1, log = 0;
    while (power * 2 <= count) power *= 2, ++log;
    TBytes directory;
    directory.U32(0x00010000).U16(count).U16(power * 16).U16(log).U16(count * 16 - power * 16);
    std::string body;
    std::size_t headOffset = 0;
    // Tables begin behind the 12-byte header and the 16-byte directory entries, at 172 for ten
    // tables. Table offsets count from the start of the file.
    const std::size_t start = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {
        if (tag == "head") headOffset = start + body.size();
        // The entry holds the length without padding; the body is then filled up to a multiple of
        // four, so the next table starts on a word boundary.
        directory.Text(tag).U32(CheckSum(data)).U32(std::uint32_t(start + body.size())).U32(std::uint32_t(data.size()));
        body += data;
        body.resize((body.size() + 3) / 4 * 4, '\0');
    }
    std::string font = directory.Str() + body;
    // The field was zero in this sum, and it lies on a word boundary, so adding the difference
    // there makes the finished file sum to 0xB1B0AFBA, as the font format asks.
    const std::uint32_t adjustment = 0xB1B0AFBAu - CheckSum(font);
    for (int k = 0; k < 4; ++k) font[headOffset + 8 + k] = char(adjustment >> (24 - 8 * k) & 0xFF);
    return font;
}

bool WriteTestFont(const std::string& path, const std::string& familyName) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The string goes out by its length, so its zero bytes are written as well.
    out << TestFontBytes(familyName);
    return bool(out);
}
