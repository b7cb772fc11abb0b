/*
 * Packs small folders built in a temporary directory and checks the archives by reading them back,
 * both through Pack and through the command-line program. Sources are written with known bytes and
 * times, then packed with small blocks. The result is opened again and compared entry by entry
 * with what was written. The fixture remembers the sources added through its helper, so that
 * names, contents, times and offsets can be checked against them. Other tests check name rules,
 * placeholder patterns and time clamping directly, and that refused or failed runs give a telling
 * message and leave existing files alone.
 */
#include "packer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host_support.h"
#include "platform.h"

namespace {

namespace af = archive_format;
namespace fs = std::filesystem;
using af::Bytes;
using host_test::ReadBytes;
using host_test::RunPack;
using host_test::RunResult;
using host_test::SampleData;
using host_test::TempDir;
using host_test::ToBytes;
using host_test::WriteBytes;

// 1970-01-01 counted in FILETIME units of 100 ns from 1601-01-01: 11644473600 seconds times
// 10000000.
constexpr std::uint64_t UnixEpochAsFileTime = 116444736000000000;

// Sets a file's last-write time with the system call itself, so the packer's
// own conversion is what the test checks.
void SetUnixTime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
    // The first element is the access time, which UTIME_OMIT leaves as it is; the second is the
    // last-write time under test.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
    // A failed ASSERT returns from this helper alone. The calling test is marked as failed but
    // runs on with the wrong time.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// GoogleTest builds a new fixture object for each test, so the folder and the source map never
// carry over from one test to the next.
class PackerTest : public ::testing::Test {
protected:
    fs::path Src() const { return tmp_ / "src"; }

    // The time is set after the content, because writing the file would set its last-write time to
    // now. Files written with WriteBytes directly are missing from sources_, and CheckContents
    // would report them as having no source.
    void Add(const std::string& relative, const Bytes& content, std::int64_t unixSeconds = 1'600'000'000) {
        WriteBytes(Src() / platform::PathFromUtf8(relative), content);
        SetUnixTime(Src() / platform::PathFromUtf8(relative), unixSeconds, 0);
        sources_[relative] = content;
    }

    // A stand-in for Unpack.exe: long enough for the trailer scan.
    fs::path Stub(std::size_t size = 12000) {
        // The path is fixed and the file is written anew by each call, so a later call puts back a
        // stub that a test has changed.
        const fs::path path = tmp_ / "Unpack.exe";
        WriteBytes(path, Bytes(size, 'M'));
        return path;
    }

    // Also creates the stub file, as Pack needs it on disk. The block size of 1000 lets small
    // samples span several blocks: 2500 bytes give 1000, 1000 and 500.
    PackOptions Options(const std::string& output) {
        PackOptions o;
        o.Source = Src();
        o.Output = tmp_ / output;
        o.Stub = Stub();
        o.BlockSize = 1000;
        o.Jobs = 2;
        return o;
    }

    // Every entry's blocks inflate back to the source bytes; returns the names.
    std::vector<std::string> CheckContents(const host_test::OpenedArchive& a) {
        // Names are collected in archive order, placeholders included, so callers can check the
        // sorting with the same call. A source that never reached the archive shows up in that
        // list, not in the loop below.
        std::vector<std::string> names;
        for (const auto& e : a.Dir.Entries) {
            names.push_back(e.Name);
            if (e.IsPlaceholder()) continue;
            const auto data = host_test::ReadEntryData(a, e);
            EXPECT_EQ(e.Size, data.Content.size()) << e.Name;
            // The number of blocks follows from the size alone: 2500 bytes at block size 1000 must
            // give three.
            EXPECT_EQ(data.BlockOutputSizes.size(), af::BlockCount(e.Size, a.Dir.BlockSize)) << e.Name;
            // All blocks but the last must be full. Writing i + 1 < size() keeps an empty list
            // from wrapping around, as size() - 1 would.
            for (std::size_t i = 0; i + 1 < data.BlockOutputSizes.size(); ++i)
                EXPECT_EQ(data.BlockOutputSizes[i], std::size_t(a.Dir.BlockSize)) << e.Name;
            bool found = false;
            // The map is keyed by UTF-8 paths with forward slashes, while entries carry the packed
            // form. A direct lookup would miss, so each key is converted and compared.
            for (const auto& [relative, content] : sources_) {
                if (PackedNameOf(relative) == e.Name) {
                    EXPECT_EQ(data.Content, content) << e.Name;
                    found = true;
                }
            }
            EXPECT_TRUE(found) << "no source for " << e.Name;
        }
        return names;
    }

    // Uses the packer's own conversion, so CheckContents cannot prove the conversion right. The
    // literal names in the tests do that.
    static std::string PackedNameOf(const std::string& relative) { return ArchiveName(relative); }

    // Offsets run back to back from DirLen, which holds the integrity record
    // behind the entry records; the data ends where `end` says.
    static void CheckLayout(const host_test::OpenedArchive& a, std::uint64_t end) {
        // Entry offsets count from the start of the directory, so the first data follows the entry
        // records and the integrity record.
        std::uint64_t offset = af::DirectoryLength(a.Dir.Entries) + af::IntegrityRecordSize;
        for (const auto& e : a.Dir.Entries) {
            EXPECT_EQ(e.Offset, offset) << e.Name;
            // Beyond StoredSize each block takes four more bytes: an entry of 2500 bytes at block
            // size 1000 moves the offset on by StoredSize + 12. A placeholder moves it by its
            // StoredSize alone.
            offset += e.StoredSize + (e.IsPlaceholder() ? 0 : 4 * af::BlockCount(e.Size, a.Dir.BlockSize));
        }
        // Adding DirStart turns the relative offset into a file position. Any gap, or bytes left
        // over before the end, breaks the equality.
        EXPECT_EQ(std::uint64_t(a.Location.DirStart) + offset, end);
    }

    TempDir tmp_;
    // Keyed by the path given to Add; adding a path again replaces the expected content just as it
    // replaces the file.
    std::map<std::string, Bytes> sources_;
};

TEST_F(PackerTest, AppendedArchiveHoldsTheFolderBehindTheStub) {
    Add("b.txt", ToBytes("plain text"));
    Add("a/z.bin", SampleData(2500, 1));  // three blocks, the last one short
    Add("a/empty.dat", {});
    // Exactly one full block: a rounding mistake would show as a second, empty block.
    Add("a/exact.bin", SampleData(1000, 2));
    // A plain comparison of whole paths would put this name first, because '-' sorts before both
    // '/' and '\\'. Comparing level by level puts \"a\" before \"a-b.txt\".
    Add("a-b.txt", ToBytes("sorts after the folder a"));
    Add("Größe €.txt", ToBytes("cp1252 name"));
    Add("a/deep/er/x.txt", ToBytes("x"));

    const PackOptions options = Options("setup.exe");
    const PackSummary summary = Pack(options);
    EXPECT_EQ(summary.Files, 7u);
    EXPECT_EQ(summary.Placeholders, 0u);

    const Bytes file = ReadBytes(options.Output);
    // The stub must be copied unchanged to the front; the mark follows directly at offset 12000.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12000), ReadBytes(options.Stub));
    EXPECT_EQ(af::ReadU32(file.data() + 12000), af::ArchiveMark);
    // The trailer holds the offset of the mark eight bytes before the end of the file, which is
    // how a reader finds the archive behind a stub of any length.
    EXPECT_EQ(af::ReadU32(file.data() + file.size() - 8), 12000u);
    EXPECT_EQ(summary.OutputBytes, file.size());

    const auto a = host_test::OpenArchive(options.Output, false);
    // The mark takes the four bytes from 12000 on, so the directory starts at 12004.
    EXPECT_EQ(a.Location.DirStart, 12004);
    EXPECT_TRUE(a.Location.Marked);
    // The first name is split after \\xDF because a hex escape takes all hex digits that follow,
    // and the next letter is an e. It leads the list since a capital G sorts before a small a.
    EXPECT_EQ(a.Dir.BlockSize, 1000);
    // Sorted level by level: a folder's files before names that merely share its prefix.
    EXPECT_EQ(CheckContents(a), (std::vector<std::string>{"Gr\xF6\xDF"
                                                          "e \x80.txt",
                                                          "a\\deep\\er\\x.txt", "a\\empty.dat", "a\\exact.bin",
                                                          "a\\z.bin", "a-b.txt", "b.txt"}));
    CheckLayout(a, file.size() - af::TrailerSize);
    for (const auto& e : a.Dir.Entries) EXPECT_FALSE(e.IsPlaceholder()) << e.Name;  // empty files too
}

TEST_F(PackerTest, EntryTimeIsTheSourcesLastWriteTimeAsUtcFileTime) {
    Add("t.txt", ToBytes("t"));
    // Replaces the time set by Add. 981173106 + 11644473600 seconds give 126256467060000000 units,
    // 0.7 s adds 7000000, and the last 99 ns are less than one unit.
    SetUnixTime(Src() / "t.txt", 981173106, 700000099);  // 2001-02-03 04:05:06.700000099 UTC
    Add("old.txt", ToBytes("o"), 0);
    const PackOptions options = Options("out.exe");
    Pack(options);
    const auto a = host_test::OpenArchive(options.Output, false);
    ASSERT_EQ(a.Dir.Entries.size(), 2u);
    // The entries are sorted by name, so old.txt comes first although it was added second.
    EXPECT_EQ(a.Dir.Entries[0].Name, "old.txt");
    EXPECT_EQ(a.Dir.Entries[0].FileTime, UnixEpochAsFileTime);
    EXPECT_EQ(a.Dir.Entries[1].FileTime, 126256467067000000u);  // 100-ns units, the rest dropped
}

TEST_F(PackerTest, OutputIsTheSameWhateverTheNumberOfJobs) {
    // Sizes run from 13 to 7713 bytes, from one short block up to eight.
    for (int i = 0; i < 12; ++i)
        Add("f" + std::to_string(i) + ".bin", SampleData(std::size_t(700 * i + 13), std::uint32_t(i)));
    // Forty blocks in one file, so the result must not depend on which thread finishes a block
    // first.
    Add("big/one.bin", SampleData(40000, 99));
    // Small files travel to the compression threads in batches: enough of
    // them for several, some empty.
    for (int i = 0; i < 400; ++i)
        Add("many/s" + std::to_string(i) + ".dat",
            SampleData(i % 50 == 0 ? 0 : std::size_t(500 + 7 * i), std::uint32_t(i)));

    PackOptions options = Options("one.exe");
    options.Jobs = 1;
    const PackSummary one = Pack(options);
    // The limit is two batches per job, which is two for a single job; the loop below checks the
    // same limit for more threads.
    EXPECT_LE(one.PeakBatchesInFlight, 2u);
    const Bytes reference = ReadBytes(options.Output);

    // Four jobs run twice: the second run replaces jobs4.exe and shows that the same setting gives
    // the same bytes again.
    for (const unsigned jobs : {4u, 3u, 4u}) {
        options.Jobs = jobs;
        options.Output = tmp_ / ("jobs" + std::to_string(jobs) + ".exe");
        const PackSummary summary = Pack(options);
        EXPECT_LE(summary.PeakBatchesInFlight, 2 * jobs);
        EXPECT_EQ(ReadBytes(options.Output), reference) << jobs << " jobs";
    }
    // Reading back the last output is enough, since it was compared byte for byte with the
    // reference.
    CheckContents(host_test::OpenArchive(options.Output, false));
}

TEST_F(PackerTest, PlaceholderEntriesKeepSizeAndTimeButNoData) {
    Add("keep.txt", ToBytes("kept"));
    Add("video.big", SampleData(5000, 4), 1'500'000'000);
    Add("sub/Clip.BIG", SampleData(3000, 5));
    Add("docs/a/b.txt", ToBytes("manual"));
    Add("docs.txt", ToBytes("not in docs/"));

    PackOptions options = Options("out.exe");
    // A pattern without a slash is tried on the file name in any folder and ignores letter case,
    // so it takes sub/Clip.BIG too. The second pattern takes what lies below docs, at any depth,
    // but not docs.txt.
    options.PlaceholderPatterns = {"*.big", "docs/**"};
    const PackSummary summary = Pack(options);
    EXPECT_EQ(summary.Placeholders, 3u);

    const auto a = host_test::OpenArchive(options.Output, false);
    std::map<std::string, af::PackedEntry> byName;
    for (const auto& e : a.Dir.Entries) byName[e.Name] = e;
    // Must come before the lookups: operator[] adds a default entry for a name that is not there,
    // and the checks below would then test that entry.
    ASSERT_EQ(byName.size(), 5u);
    for (const char* name : {"video.big", "sub\\Clip.BIG", "docs\\a\\b.txt"}) {
        EXPECT_TRUE(byName[name].IsPlaceholder()) << name;
    }
    EXPECT_EQ(byName["video.big"].Size, 5000u);
    // This file was given its own time, 1500000000 instead of the default, so a time taken from
    // another entry would show.
    EXPECT_EQ(byName["video.big"].FileTime, UnixEpochAsFileTime + 1'500'000'000ull * 10'000'000);
    EXPECT_FALSE(byName["keep.txt"].IsPlaceholder());
    EXPECT_FALSE(byName["docs.txt"].IsPlaceholder());
    CheckContents(a);
    CheckLayout(a, ReadBytes(options.Output).size() - af::TrailerSize);
}

TEST(PlaceholderPatternTest, MatchesNamesOrPaths) {
    struct Case {
        const char* Pattern;
        const char* Path;
        bool Matches;
    };
    const Case cases[] = {
        {"*.big", "a.big", true},
        {"*.big", "x/y/a.BIG", true},
        {"*.big", "a.big.txt", false},
        {"a?c.txt", "abc.txt", true},
        {"a?c.txt", "ac.txt", false},
        {"?.txt", "ä.txt", true},
        {"docs/*", "docs/a.txt", true},
        {"docs/*", "docs/a/b.txt", false},
        {"docs/**", "docs/a/b.txt", true},
        {"docs\\**", "docs/a.txt", true},
        {"docs/**", "docs.txt", false},
        {"**/x.txt", "x.txt", true},
        {"**/x.txt", "a/b/x.txt", true},
        {"/top.txt", "top.txt", true},
        {"sub/*.dll", "sub/k.dll", true},
        {"sub/*.dll", "other/sub/k.dll", false},
        {"a/**/b.txt", "a/b.txt", true},
        {"a/**/b.txt", "a/x/y/b.txt", true},
        {"*a*c", "xaybzc", true},
        {"*a*c", "xa/c", false},
        {"**c", "a/b/c", true},
        {"a**", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.Pattern, c.Path), c.Matches) << c.Pattern << " on " << c.Path;
}

// Many stars against a long name that almost matches: every split of the name
// would be tried by a backtracking matcher.
TEST(PlaceholderPatternTest, ManyStarsOnALongNameFinish) {
    // Seven letters can be picked from 200 in more than two million million ways, so a matcher
    // that tries them all would not end in useful time.
    const std::string name(200, 'a');
    EXPECT_FALSE(MatchesPattern("*a*a*a*a*a*a*a*c", name));
    EXPECT_TRUE(MatchesPattern("*a*a*a*a*a*a*a*", name));
    EXPECT_FALSE(MatchesPattern("**a**a**a**a**a**a**a**c", "d/" + name));
}

TEST(ArchiveNameTest, NamesWindowsWouldMergeOrOpenAsADeviceAreRefused) {
    // Windows drops dots and blanks at the end of a name, so \"a.\" would land on \"a\". Device
    // names stay reserved with an extension, in any letter case and in any folder, and the
    // superscript digits count as digits.
    for (const char* name : {"a.", "b ", "...", "  ", "sub./x.txt", "x/ /y", "CON", "nul.txt", "Aux.tar.gz",
                             "dir/com1.log", "LPT9", "prn .txt", "com\u00B9.txt"}) {
        try {
            ArchiveName(name);
            ADD_FAILURE() << "accepted: " << name;
        } catch (const PackError& e) {
            // The message must quote the whole path as given, not just the part that was refused.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // Near misses that must pass: a leading dot, a blank inside the name, a device name that is
    // just the start of a longer name or stands after the dot, and COM with 0 or two digits.
    for (const char* name : {".hidden", "a.b", "console.txt", "COM10", "COM0.txt", "nul_x", "x.con", "a b"})
        EXPECT_NO_THROW(ArchiveName(name)) << name;
}

TEST(EntryTimeTest, TimesWindowsCannotHoldAreClampedNeverZero) {
    struct Case {
        std::int64_t UnixSeconds;
        std::uint64_t Stored;
        bool Clamped;
    };
    // The lower limit is 1, as -11644473600 seconds come out at exactly 0. At the upper end 2^40
    // seconds would be about 1.1e19 units, more than INT64_MAX at about 9.2e18, so INT64_MAX - 1
    // is stored.
    const Case cases[] = {
        {1'600'000'000, UnixEpochAsFileTime + 16'000'000'000'000'000, false},
        {-11'644'473'600, 1, true},                                   // 1601-01-01 itself is FILETIME 0
        {-12'000'000'000, 1, true},                                   // before 1601
        {std::int64_t(1) << 40, std::uint64_t(INT64_MAX) - 1, true},  // beyond the 64-bit count
    };
    for (const auto& c : cases) {
        // Reset for each case, so a true left by an earlier one cannot pass for this one's result.
        bool clamped = false;
        EXPECT_EQ(EntryFileTime(platform::FileTimeFromUnix(c.UnixSeconds, 0), clamped), c.Stored) << c.UnixSeconds;
        EXPECT_EQ(clamped, c.Clamped) << c.UnixSeconds;
    }
}

// A file system that holds times before 1601 (tmpfs does) shows the whole way:
// the entry keeps time 1 and the run says so.
TEST(EntryTimeTest, FileFromBefore1601IsPackedWithTimeOneAndAWarning) {
    std::error_code error;
    // The overload with an error code returns false where the folder does not exist or cannot be
    // read, so the test is skipped and does not throw.
    if (!fs::is_directory("/dev/shm", error)) GTEST_SKIP() << "no /dev/shm";
    const TempDir tmp("/dev/shm");
    WriteBytes(tmp / "src/old.txt", ToBytes("old"));
    SetUnixTime(tmp / "src/old.txt", -12'000'000'000, 0);
    struct stat info;
    // The time is read back because a file system may accept the call and still store a different
    // time. Without this check the test would blame the packer.
    if (stat((tmp / "src/old.txt").c_str(), &info) != 0 || info.st_mtim.tv_sec != -12'000'000'000)
        GTEST_SKIP() << "/dev/shm cannot hold a time before 1601";

    PackOptions options;
    options.Source = tmp / "src";
    options.Output = tmp / "out.pak";
    options.Separate = true;
    const PackSummary summary = Pack(options);
    const auto entries = host_test::OpenArchive(options.Output, true).Dir.Entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].FileTime, 1u);
    // An ASSERT, since the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(summary.Warnings.size(), 1u);
    EXPECT_NE(summary.Warnings[0].find("old.txt"), std::string::npos) << summary.Warnings[0];
}

TEST_F(PackerTest, SeparateArchiveStartsWithTheDirectory) {
    Add("Setup.exe", SampleData(2100, 8));
    Add("install.ins", ToBytes("[Project]\r\nName=Demo\r\n"));
    PackOptions options = Options("data.pak");
    options.Separate = true;
    // A separate archive has no program in front of it, so it must pack without a stub.
    options.Stub.clear();
    Pack(options);

    const Bytes file = ReadBytes(options.Output);
    const auto a = host_test::OpenArchive(options.Output, true);
    // Without stub and mark the directory is at offset 0, and its first four bytes give the length
    // up to the first data, integrity record included.
    EXPECT_EQ(af::ReadU32(file.data()), af::DirectoryLength(a.Dir.Entries) + af::IntegrityRecordSize);
    EXPECT_EQ(CheckContents(a), (std::vector<std::string>{"Setup.exe", "install.ins"}));
    CheckLayout(a, file.size());  // no trailer
}

TEST_F(PackerTest, OutputInsideTheSourceOrSameAsASourceFileIsRefused) {
    Add("doc.txt", ToBytes("the only copy"));
    // The hard link lies outside the source folder and resolves to no path inside it. It can be
    // recognised just by comparing file identity, hence the different message below.
    fs::create_hard_link(Src() / "doc.txt", tmp_ / "hard.pak");
    // The symbolic link also lies outside, but its target is in the source folder, so it is
    // refused with the message for paths inside.
    fs::create_symlink(Src() / "doc.txt", tmp_ / "soft.pak");
    struct Case {
        fs::path Output;
        const char* Message;
    };
    const Case cases[] = {
        {Src() / "doc.txt", "inside the source folder"},
        {Src() / "new.pak", "inside the source folder"},
        {Src(), "inside the source folder"},
        {tmp_ / "hard.pak", "same file as the source file"},
        {tmp_ / "soft.pak", "inside the source folder"},
    };
    for (const auto& c : cases) {
        PackOptions options = Options("unused");
        options.Output = c.Output;
        options.Separate = true;
        try {
            Pack(options);
            ADD_FAILURE() << "packed into " << c.Output;
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
        // Checked after each attempt: a refusal that came after opening the output would already
        // have emptied the source file.
        EXPECT_EQ(ReadBytes(Src() / "doc.txt"), ToBytes("the only copy")) << c.Output;
    }
    EXPECT_FALSE(fs::exists(Src() / "new.pak"));
}

TEST_F(PackerTest, FailedRunLeavesAnEarlierOutputAndNoTemporaryFile) {
    Add("a.txt", ToBytes("a"));
    WriteBytes(tmp_ / "out.exe", ToBytes("earlier archive"));
    // Linux keeps a.txt and A.TXT apart, while Windows sees one name, so the packer must refuse
    // the pair.
    WriteBytes(Src() / "A.TXT", {});  // a letter-case twin fails the run
    EXPECT_THROW(Pack(Options("out.exe")), PackError);
    EXPECT_EQ(ReadBytes(tmp_ / "out.exe"), ToBytes("earlier archive"));

    // With the twin gone the same options succeed, and the new archive replaces the earlier file.
    fs::remove(Src() / "A.TXT");
    Pack(Options("out.exe"));
    EXPECT_EQ(host_test::OpenArchive(tmp_ / "out.exe", false).Dir.Entries.size(), 1u);
    // The whole folder is listed, so a temporary file left by either run shows, whatever its name.
    // Sorting is needed because directory iteration has no fixed order.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp_.Path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Unpack.exe", "out.exe", "src"}));
}

TEST_F(PackerTest, EmptySourceFolderGivesAWarning) {
    // Creates the source folder too. Folders are not entries of their own, so an empty subfolder
    // still counts as no files.
    fs::create_directories(Src() / "empty");
    PackOptions options = Options("out.pak");
    options.Separate = true;
    const PackSummary summary = Pack(options);
    EXPECT_EQ(summary.Files, 0u);
    ASSERT_EQ(summary.Warnings.size(), 1u);
    EXPECT_NE(summary.Warnings[0].find("no files"), std::string::npos) << summary.Warnings[0];
}

struct FailureCase {
    const char* Name;
    // Runs on a folder and options that would pack without error, and breaks one thing. It may
    // change the options, the source folder or the stub file.
    std::function<void(PackOptions&, const TempDir&)> Arrange;
    const char* Message;  // part of the error text
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of FailureCase.
// Without it a failure would print the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

class PackFailureTest : public PackerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackFailureTest, FailsWithAClearMessageAndLeavesNoOutput) {
    Add("a.txt", ToBytes("a"));
    PackOptions options = Options("out.exe");
    // Comes after Options, which has just written a valid stub; in the other order that stub would
    // replace the broken one.
    GetParam().Arrange(options, tmp_);
    try {
        Pack(options);
        ADD_FAILURE() << "no error";
    } catch (const PackError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().Message), std::string::npos) << e.what();
    }
    // Some cases point Output elsewhere, for example at an existing folder, so the check applies
    // just where the default path was kept.
    if (options.Output == tmp_ / "out.exe") {
        EXPECT_FALSE(fs::exists(options.Output));
    }
}

// The names become part of the test names and so must be unique and made of letters, digits and
// underscores. In the last case the stub is cut to 100 bytes, so that the finished file stays
// below the 8192 bytes its message speaks of.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackFailureTest,
    ::testing::Values(
        FailureCase{"missing_folder", [](PackOptions& o, const TempDir& t) { o.Source = t / "nothing"; },
                    "source folder not found"},
        FailureCase{"output_folder_missing", [](PackOptions& o, const TempDir& t) { o.Output = t / "no/out.exe"; },
                    "cannot write"},
        FailureCase{"output_is_a_folder",
                    [](PackOptions& o, const TempDir& t) {
                        // The folder must exist before packing, so that the output path names a
                        // folder and not a file yet to be made.
                        fs::create_directory(t / "folder");
                        o.Output = t / "folder";
                    },
                    "cannot write"},
        FailureCase{"name_with_a_trailing_dot", [](PackOptions& o, const TempDir& t) { WriteBytes(t / "src/a.", {}); },
                    "\"a.\""},
        FailureCase{"broken_link_in_source",
                    [](PackOptions& o, const TempDir& t) { fs::create_symlink(t / "gone", t / "src/link.txt"); },
                    "link.txt"},
        FailureCase{
            "name_outside_cp1252",
            [](PackOptions& o, const TempDir& t) { WriteBytes(t.Path() / platform::PathFromUtf8("src/日本.txt"), {}); },
            "code page 1252"},
        FailureCase{"names_differing_in_case",
                    [](PackOptions& o, const TempDir& t) { WriteBytes(t / "src/A.TXT", {}); }, "letter case"},
        FailureCase{"missing_stub", [](PackOptions& o, const TempDir& t) { o.Stub = t / "none.exe"; },
                    "stub program not found"},
        FailureCase{"stub_with_an_archive",
                    [](PackOptions& o, const TempDir& t) {
                        // Builds a stub that looks like a finished output: mark bytes at offset
                        // 100 and a trailer at the end that points to 100. The two numbers must
                        // agree for it to be taken as carrying an archive.
                        Bytes packed(10000, 'M');
                        const Bytes trailer = af::EncodeTrailer(100);
                        packed[100] = 0x11, packed[101] = 0x11, packed[102] = 0, packed[103] = 0;
                        packed.insert(packed.end(), trailer.begin(), trailer.end());
                        WriteBytes(o.Stub, packed);
                    },
                    "already carries an archive"},
        FailureCase{"stub_beyond_32_bit_mark_offset",
                    [](PackOptions& o, const TempDir&) {
                        // One byte past the largest offset the mark may have, the smallest stub
                        // that must be refused.
                        fs::resize_file(o.Stub, std::uintmax_t(af::MaxMarkOffset) + 1);  // sparse
                    },
                    "32-bit"},
        FailureCase{"output_too_short_for_the_scan",
                    [](PackOptions& o, const TempDir&) { fs::resize_file(o.Stub, 100); }, "8192"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- The command-line program -----------------------------------------------

TEST_F(PackerTest, CommandLinePacksAndReportsErrorsByExitCode) {
    Add("a.txt", ToBytes("a"));
    // Single quotes keep a path with blanks together as one argument.
    const std::string src = "'" + Src().string() + "'";
    const std::string stub = "'" + Stub().string() + "'";
    const std::string out = "'" + (tmp_ / "out.exe").string() + "'";

    RunResult ok = RunPack(tmp_, src + " -o " + out + " --stub " + stub + " --level 9 --jobs 3 --block-size 1K");
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
    EXPECT_NE(ok.Out.find("1 files"), std::string::npos) << ok.Out;
    EXPECT_EQ(ok.Out.find('\r'), std::string::npos) << "progress line written to a pipe";
    // The suffix K stands for 1024, not 1000.
    EXPECT_EQ(host_test::OpenArchive(tmp_ / "out.exe", false).Dir.BlockSize, 1024);

    struct Case {
        std::string Arguments;
        int ExitCode;
        const char* Message;
    };
    // Exit code 1 is a run that failed, 2 a command line that was refused. The last number is 2^44
    // + 1: times 2^20 it exceeds 64 bits and would wrap around to a harmless looking 1048576, so
    // the range must be checked before multiplying.
    const Case cases[] = {
        {"'" + (tmp_ / "missing").string() + "' -o " + out + " --stub " + stub, 1, "source folder not found"},
        {src + " -o '" + (tmp_ / "no/such/dir/x.exe").string() + "' --stub " + stub, 1, "cannot write"},
        {src + " -o " + out + " --stub " + stub + " --separate", 2, "exclude each other"},
        {src + " --stub " + stub, 2, "no output"},
        {src + " -o " + out + " --level 10 --stub " + stub, 2, "--level"},
        {src + " -o " + out + " --jobs 0 --stub " + stub, 2, "--jobs"},
        {src + " -o " + out + " --frobnicate", 2, "unknown option"},
        {src + " -o " + out + " --stub " + stub + " --block-size 17592186044417M", 2, "--block-size"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunPack(tmp_, c.Arguments);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Arguments << "\n" << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << c.Arguments << "\n" << r.Err;
    }

    const RunResult help = RunPack(tmp_, "--help");
    EXPECT_EQ(help.ExitCode, 0);
    // Help is asked for and no error, so its text belongs on standard output and the exit code is
    // 0.
    EXPECT_NE(help.Out.find("--placeholder GLOB"), std::string::npos);
}

}  // namespace
