/*
 * Checks TFStream, a buffered file stream, by writing real files into a temporary folder and
 * comparing bytes, lines, error texts and block counts. A stream gets its FileName first, then
 * OpenRead or OpenWrite; the read tests loop until Eof, and the write tests look at the file once
 * the stream has been closed or reopened. Tiny buffers put block boundaries in the middle of lines
 * and line ends, while a large one keeps the short contents in a single block. BlockReads and
 * BlockWrites show when the buffer really goes to or from the disk.
 */
#include "file_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exception.h"
#include "temp_folder.h"

namespace {

// Eof is asked before each ReadLine, so an empty file gives an empty list and not one empty line.
// A failed open is noted without stopping, and the loop then ends at once because Eof is true on a
// stream that did not open.
std::vector<std::string> ReadAllLines(const std::string& path, unsigned bufferSize, int limit) {
    TFStream stream(bufferSize);
    stream.FileName = path;
    EXPECT_TRUE(stream.OpenRead());
    std::vector<std::string> lines;
    // One byte longer than the limit and filled with 'X', so a line left without its ending NUL
    // shows up as stray text in the comparison.
    std::vector<char> line(static_cast<size_t>(limit) + 1, 'X');
    while (!stream.Eof()) {
        stream.ReadLine(line.data(), limit);
        lines.emplace_back(line.data());
    }
    stream.Close();
    return lines;
}

// Turns the outcome into a string, so that one EXPECT_EQ checks both that an error was raised and
// what it says. Exceptions of other types pass through to the test framework.
std::string ErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

// Sizes above 32752 are cut to it: 65280 and 32753 both give 32752, while 32752 and 1000 stay as
// they are.
TEST(FileStreamTest, BufferSizeIsCappedAt32752) {
    EXPECT_EQ(TFStream(65280).BufferSize(), 32752);
    EXPECT_EQ(TFStream(32753).BufferSize(), 32752);
    EXPECT_EQ(TFStream(32752).BufferSize(), 32752);
    EXPECT_EQ(TFStream(1000).BufferSize(), 1000);
}

TEST(FileStreamTest, MissingFileOpensFalseWithoutError) {
    TempFolder tmp;
    TFStream stream(64);
    stream.FileName = tmp / "missing.txt";
    EXPECT_FALSE(stream.OpenRead());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(stream.Eof());
}

TEST(FileStreamTest, EmptyFileIsAtEofRightAfterOpen) {
    TempFolder tmp;
    tmp.WriteFile("empty.txt", "");
    TFStream stream(64);
    stream.FileName = tmp / "empty.txt";
    ASSERT_TRUE(stream.OpenRead());
    EXPECT_TRUE(stream.Eof());
    // The message and the file name are joined by a lone CR, which belongs to the expected text.
    EXPECT_EQ(ErrorText([&] { stream.ReadChar(); }), "Leseversuch nach Dateiende\r" + stream.FileName);
}

// One block read per full buffer; Eof comes with the last byte, and reading
// on raises the end-of-file error.
TEST(FileStreamTest, ReadsWholeBuffersAndFailsAfterEnd) {
    struct Case {
        size_t size;
        unsigned blockReads;
    };
    // One byte above the buffer size costs a second block read. 65504 is exactly two buffers and
    // still needs just 2 reads, so no extra empty read is spent on finding the end.
    for (Case c : {Case{32752, 1}, Case{32753, 2}, Case{65504, 2}}) {
        SCOPED_TRACE(c.size);
        TempFolder tmp;
        std::string content;
        for (size_t i = 0; i < c.size; ++i) content += static_cast<char>('a' + i % 23);
        tmp.WriteFile("data.bin", content);

        TFStream stream(65280);
        stream.FileName = tmp / "data.bin";
        ASSERT_TRUE(stream.OpenRead());
        std::string read;
        while (!stream.Eof()) read += stream.ReadChar();
        EXPECT_EQ(read, content);
        EXPECT_EQ(stream.BlockReads(), c.blockReads);
        EXPECT_EQ(ErrorText([&] { stream.ReadChar(); }), "Leseversuch nach Dateiende\r" + stream.FileName);
    }
}

// The line rules must hold wherever the block boundaries fall, so every case
// is read with tiny buffers as well as with a large one.
TEST(FileStreamTest, ReadLineSplitsAtCrWhateverTheBufferSize) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // With a buffer of 1 the CR and LF of a pair lie in different blocks, so the check for an LF
    // after a CR has to work across a refill. When the byte after the CR is no LF, it must come
    // back as the start of the next line. The string with a NUL is given its length of 9, as a
    // plain literal would stop at the NUL.
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo", {"one", "two"}},                  // lone CR; last line without end
        {"one\rt", {"one", "t"}},                      // pushed back the file's last byte
        {"one\r\r\ntwo", {"one", "", "two"}},          // CR CR LF: an empty line between
        {"one\ntwo\r\nthree", {"one\ntwo", "three"}},  // lone LF is an ordinary character
        {"\n\r\nx", {"\n", "x"}},
        {"tail\r", {"tail"}},
        {std::string("ab\0cd\r\nef", 9), {"ab", "ef"}},  // NUL ends the line's text
        {"\r\n\r\n", {"", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        for (unsigned bufferSize : {1u, 2u, 3u, 5u, 32752u}) {
            SCOPED_TRACE(testing::Message() << "content '" << c.content << "' buffer " << bufferSize);
            TempFolder tmp;
            tmp.WriteFile("lines.txt", c.content);
            EXPECT_EQ(ReadAllLines(tmp / "lines.txt", bufferSize, 499), c.lines);
        }
    }
}

TEST(FileStreamTest, ReadLineKeepsLimitMinusOneAndSkipsRestOfLine) {
    const std::string s498(498, 'a'), s499(499, 'b'), s600(600, 'c');
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // With a limit of 499, 498 characters fit beside the ending NUL. A line of 499 loses its last
    // character, and one of 600 loses 102; the rest is skipped up to the line end, so the next
    // read starts with "next".
    const std::vector<Case> cases = {
        {s600 + "\r\nnext", {s600.substr(0, 498), "next"}},
        {s498 + "\r\nnext", {s498, "next"}},  // exactly at the limit: the CR still ends it
        {s499 + "\rnext", {s499.substr(0, 498), "next"}},
        {s600, {s600.substr(0, 498)}},  // cut line at the end of the file
    };
    for (const Case& c : cases) {
        for (unsigned bufferSize : {7u, 32752u}) {
            SCOPED_TRACE(testing::Message() << "length " << c.content.size() << " buffer " << bufferSize);
            TempFolder tmp;
            tmp.WriteFile("long.txt", c.content);
            EXPECT_EQ(ReadAllLines(tmp / "long.txt", bufferSize, 499), c.lines);
        }
    }
}

TEST(FileStreamTest, WritingAFullBufferFlushesOnceAndCloseAddsNothing) {
    TempFolder tmp;
    TFStream stream(65280);
    stream.FileName = tmp / "out.bin";
    ASSERT_TRUE(stream.OpenWrite());
    std::string expected;
    for (int i = 0; i < 32752; ++i) {
        // The values 0 to 250 include NUL, CR and LF, so any translation of line ends or stop at a
        // NUL would change the file.
        char c = static_cast<char>(i % 251);
        expected += c;
        stream.WriteChar(c);
    }
    // The block is written when the last byte fills the buffer, before Close. Close then finds
    // nothing pending and must not add an empty write.
    EXPECT_EQ(stream.BlockWrites(), 1u);
    stream.Close();
    EXPECT_EQ(stream.BlockWrites(), 1u);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(tmp.ReadFile("out.bin"), expected);
}

TEST(FileStreamTest, WriteOperationsProduceExactBytesAcrossFlushes) {
    TempFolder tmp;
    tmp.WriteFile("out.txt", "old content that must disappear");
    TFStream stream(5);
    stream.FileName = tmp / "out.txt";
    ASSERT_TRUE(stream.OpenWrite());
    stream.WriteString("[Section]");
    stream.WriteLine("");
    stream.WriteText("key=");
    stream.WriteLine("value with blanks ");
    stream.WriteChar('x');
    // 13 bytes do not fit into a buffer of 5, so one call has to run through several flushes
    // without losing or repeating a byte.
    stream.WriteBuf("0123456789ABC", 13);
    stream.WriteLine("Größe");
    stream.Close();
    const std::string expected = "[Section]\r\nkey=value with blanks \r\nx0123456789ABCGröße\r\n";
    EXPECT_EQ(tmp.ReadFile("out.txt"), expected);
    // The division rounds up, since Close writes the partly filled last block: 56 bytes, for
    // instance, take 11 full blocks and one more for the last byte.
    EXPECT_EQ(stream.BlockWrites(), (expected.size() + 4) / 5);
}

TEST(FileStreamTest, OpenWriteFailureNamesThePathInQuotes) {
    TempFolder tmp;
    TFStream stream(64);
    stream.FileName = tmp / "no such folder\\out.txt";
    EXPECT_EQ(ErrorText([&] { stream.OpenWrite(); }), "\"" + stream.FileName + "\" kann nicht geschrieben werden");
    EXPECT_FALSE(stream.IsOpen());
}

// Reopening closes first and flushes what is pending, so the written bytes
// are there to be read.
TEST(FileStreamTest, ReopeningForReadFlushesPendingWrites) {
    TempFolder tmp;
    TFStream stream(32752);
    stream.FileName = tmp / "re.txt";
    ASSERT_TRUE(stream.OpenWrite());
    stream.WriteLine("ab");
    stream.WriteString("cd");
    // There is no Close in between: the 6 bytes are still in the buffer of 32752 when the stream
    // is reopened.
    ASSERT_TRUE(stream.OpenRead());
    char line[16];
    stream.ReadLine(line, sizeof line);
    EXPECT_STREQ(line, "ab");
    stream.ReadLine(line, sizeof line);
    EXPECT_STREQ(line, "cd");
    EXPECT_TRUE(stream.Eof());
    stream.Close();
    EXPECT_EQ(tmp.ReadFile("re.txt"), "ab\r\ncd");
}

TEST(FileStreamTest, UsingAClosedStreamRaisesInsteadOfCrashing) {
    TFStream stream(64);
    EXPECT_THROW(stream.ReadChar(), Exception);
    EXPECT_THROW(stream.WriteChar('a'), Exception);
}
