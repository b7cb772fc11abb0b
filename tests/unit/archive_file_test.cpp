// The archive file's positioned reads: a read-ahead window that is refilled,
// partly reused and bypassed must always give the file's own bytes.
#include "archive_file.h"

#include <gtest/gtest.h>

#include <string>

#include "noise.h"
#include "temp_folder.h"

namespace {

constexpr std::size_t Window = TArchiveFile::ReadAhead;

std::string Pattern(std::size_t size) { return Noise(size, 12345); }

TEST(ArchiveFileTest, PositionedReadsGiveTheFilesBytesAcrossTheReadAhead) {
    TempFolder temp;
    const std::string content = Pattern(3 * Window + 1000);
    temp.WriteFile("archiv.pak", content);
    TArchiveFile file(temp / "archiv.pak");
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.Length(), std::int64_t(content.size()));

    // In this order, so that each read meets the window the one before left.
    struct Read {
        const char* title;
        std::size_t at, count;
    };
    const Read reads[] = {
        {"first bytes fill the window", 0, 4},
        {"inside the window", 100, 5000},
        {"runs past the window's end", Window - 10, 20},
        {"large read straight into memory", Window + 10, Window + 7},
        {"behind the window again", 50, 10},
        {"large read starting inside the window", 60, 2 * Window},
        {"short at the end of the file", content.size() - 30, 100},
        {"at the end of the file", content.size(), 4},
        {"beyond the end", content.size() + 5000, 4},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.title);
        std::string got(r.count, '\0');
        const std::size_t n = file.ReadAt(std::int64_t(r.at), reinterpret_cast<std::uint8_t*>(got.data()), r.count);
        const std::string expected = r.at < content.size() ? content.substr(r.at, r.count) : "";
        ASSERT_EQ(n, expected.size());
        EXPECT_EQ(got.substr(0, n), expected);
    }
}

}  // namespace
