// The archive reader on archives made by Pack.exe (and a few damaged copies
// of them): locating the archive in every form, reading entries and blocks,
// extracting with times, questions, placeholders, progress and cancel.
#include "archive.h"
#include "integrity_record.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "block_compression.h"
#include "exception.h"
#include "file_utilities.h"
#include "message_boxes.h"
#include "pack_runner.h"
#include "program_paths.h"
#include "recorded_boxes.h"
#include "robot.h"
#include "small_drive.h"
#include "temp_folder.h"

namespace {

namespace af = archive_format;

// The layout of the date in the expected question text; it has to match what the reader prints
// there.
constexpr char DateFormat[] = "dd.mm.yy hh:nn:ss";
// Bytes in front of the archive in the appended form. A four-byte mark follows them, so the
// directory starts at 20000 + 4 = 20004 there, while a mark-less archive behind as many bytes
// starts at 20000.
constexpr std::size_t StubSize = 20000;
// Has to agree with the 4K that Archives passes to Pack.exe. Sizes in SourceTree build on it: 4096
// + 100 bytes make two blocks, 10 * 4096 + 3 bytes make eleven.
constexpr std::size_t TestBlockSize = 4096;

// Gives the moment in 100-nanosecond steps since 1601, the unit of file times, so that tests can
// add and subtract plain numbers. The date has to exist, as the conversion's result is not tested.
// The 0 is the day of the week, which SystemTimeToFileTime ignores.
std::uint64_t UtcTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME t{year, month, 0, day, hour, minute, second, 0};
    FILETIME f;
    SystemTimeToFileTime(&t, &f);
    return std::uint64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime;
}

// Replaces a file already there and closes it before the length is asserted, so a short write
// leaves no open handle. The folder must exist, and a read-only file cannot be opened this way. A
// failed ASSERT leaves only this function; the calling test goes on, marked as failed.
void WriteWhole(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD put = 0;
    WriteFile(file, content.data(), DWORD(content.size()), &put, nullptr);
    CloseHandle(file);
    ASSERT_EQ(put, content.size()) << path;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Has to follow WriteWhole, because writing stamps the file with the current time. The 64-bit
// value is split into its low and high 32 bits, the reverse of the joining in UtcTime and
// WriteTime.
void SetWriteTime(const std::string& path, std::uint64_t time) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    const FILETIME f{DWORD(time), DWORD(time >> 32)};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &f)) << path;
    CloseHandle(file);
}

// Gives 0 for a missing file, which equals none of the times the tests set, so one comparison
// checks both the file's presence and its time.
std::uint64_t WriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// Overwrites four bytes in place, lowest byte first, as the archive's fields lie in the file:
// 0x1111 becomes 11 11 00 00. The string must already reach to at + 4; nothing is appended.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}
void PutU64(std::string& bytes, std::size_t at, std::uint64_t value) {
    PutU32(bytes, at, std::uint32_t(value));
    PutU32(bytes, at + 4, std::uint32_t(value >> 32));
}
std::string U32(std::uint32_t value) {
    std::string bytes(4, '\0');
    PutU32(bytes, 0, value);
    return bytes;
}
std::string U64(std::uint64_t value) { return U32(std::uint32_t(value)) + U32(std::uint32_t(value >> 32)); }
std::uint32_t GetU32(const std::string& bytes, std::size_t at) {
    return af::ReadU32(reinterpret_cast<const std::uint8_t*>(bytes.data() + at));
}

// Creates each level that ends in a backslash, from the outside in, since CreateDirectoryA makes
// one level at a time. The search starts behind the drive. For C:\t\a\b.txt it makes C:\t and
// C:\t\a, but nothing for the last part. On an existing level the call fails without effect, and
// its result is ignored.
void MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1))
        CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
}

// Text runs and noise, so that blocks neither vanish nor stay the same size.
std::string Sample(std::size_t size, std::uint32_t seed) {
    std::string data(size, '\0');
    // The multiplier is odd, so different seeds never share a starting state.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        // The state advances for text bytes too, so the noise at a position depends only on the
        // seed and that position.
        state = state * 1664525u + 1013904223u;
        // Runs of 64 bytes take turns: positions 0 to 63 are noise, 64 to 127 repeat the 13
        // characters of the text, 128 to 191 are noise again.
        data[i] = (i / 64) % 2 ? "Archiv-Daten "[i % 13] : char(state >> 24);
    }
    return data;
}

struct SourceFile {
    std::string Name;  // as stored: code page 1252, backslashes
    std::string Content;
    std::uint64_t Time = 0;
};

// Named to Pack.exe with --placeholder, so extraction writes a short marker file with the entry's
// time and size instead of the content, and lists the name in MissingList.
const char PlaceholderName[] = "fehlt.dll";
const char TextName[] = "install.ins";
const char TwoBlockName[] = "Daten\\zwei.bin";
const char ManyBlockName[] = "Daten\\groß.bin";
// With a digit and ".txt" each name has 9 + 1 + 4 = 14 characters. Whatever replaces one in a
// directory needs 14 as well, or the records behind it would shift.
const char EscapeStem[] = "p_escape_";  // files whose names the damage test rewrites

// Covers what an extraction has to tell apart: three kinds of line end, a placeholder, an empty
// file, entries of one, two and eleven blocks, nested folders and names with umlauts.
std::vector<SourceFile> SourceTree() {
    std::vector<SourceFile> files = {
        {TextName, "Caption=Testprojekt\r\nZeile zwei\nZeile drei\r\rEnde"},
        {"readme.txt", "Lies mich.\r\n"},
        {PlaceholderName, Sample(1234, 1)},
        {"Daten\\leer.txt", ""},
        {TwoBlockName, Sample(TestBlockSize + 100, 2)},
        {ManyBlockName, Sample(10 * TestBlockSize + 3, 3)},
        {"Daten\\Unterordner\\Grüße.txt", "Hallo Welt"},
        {"Ärger\\Öl.dat", Sample(777, 4)},
    };
    // Each of the four holds its own digit twenty times, so the content shows which entry wrote a
    // file.
    for (char n : {'1', '2', '3', '4'}) files.push_back({std::string(EscapeStem) + n + ".txt", std::string(20, n)});
    // Every file gets a time of its own, 61 seconds plus 0.1234567 seconds later for each index,
    // so the second one is stamped 05:07:09.1234567. A reader that kept only whole seconds would
    // fail the comparisons.
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i].Time = UtcTime(2021, 3, 4, 5, 6, 8) + i * 610000000ull + i * 1234567ull;  // 100-ns parts too
    return files;
}

// The archives every test starts from, made once: the appended form behind a
// stub of StubSize bytes and the separate form, both with 4 KiB blocks.
struct Packed {
    // Held by pointer because a TempFolder can be neither copied nor moved, while Packed is
    // returned by value. The static in Archives owns it, so the folder lasts until the program
    // ends.
    std::unique_ptr<TempFolder> Folder;
    std::vector<SourceFile> Files;
    std::string Appended, Separate;  // paths
    std::string Error;               // why packing failed

    // The name has to be one from SourceTree in exactly that spelling; letter case counts here,
    // unlike in ReadEntry.
    const SourceFile& File(const std::string& name) const {
        return *std::find_if(Files.begin(), Files.end(), [&](const SourceFile& f) { return f.Name == name; });
    }
};

// The lambda runs once, on the first call, and all tests share its files. They must not change
// them: a test that needs other bytes takes a copy through Variant. A failed run of the packer is
// kept in Error, where SetUp finds it for each test.
Packed& Archives() {
    static Packed packed = [] {
        Packed p;
        p.Folder = std::make_unique<TempFolder>();
        p.Files = SourceTree();
        const std::string source = *p.Folder / "quelle";
        for (const SourceFile& file : p.Files) {
            const std::string path = source + "\\" + file.Name;
            MakeFolders(ExtractFilePath(path));
            WriteWhole(path, file.Content);
            SetWriteTime(path, file.Time);
        }
        const std::string stub = *p.Folder / "stub.exe";
        // "MZ" and 19998 filler bytes give exactly StubSize. The remaining header fields are
        // filler too, so they name no certificate table; Signed writes those fields itself.
        WriteWhole(stub, "MZ" + std::string(StubSize - 2, char(0x90)));
        p.Appended = *p.Folder / "appended.exe";
        p.Separate = *p.Folder / "separate.pak";
        const std::string common = "\"" + source + "\" --block-size 4K --placeholder fehlt.dll --jobs 2 -o ";
        std::string log;
        // The second run starts only if the first gave 0, so log holds the output of the run that
        // failed.
        if (RunPack(common + "\"" + p.Appended + "\" --stub \"" + stub + "\"", *p.Folder / "pack.log", log) != 0 ||
            RunPack(common + "\"" + p.Separate + "\" --separate", *p.Folder / "pack.log", log) != 0)
            p.Error = log;
        return p;
    }();
    return packed;
}

// Each test gets its own empty folder and its own record of boxes. Questions are answered with No
// unless a test replaces answer, and asked keeps each request for the checks.
class ArchiveTest : public testing::Test, protected RecordedBoxes {
protected:
    // Questions is static because the base class is built from its result before the fixture
    // itself exists.
    ArchiveTest() : RecordedBoxes(Questions(IDNO)) {}
    // A fatal failure in SetUp keeps the test body from running, so a failed packer shows its log
    // instead of a row of later errors.
    void SetUp() override { ASSERT_TRUE(Archives().Error.empty()) << "Pack.exe failed:\n" << Archives().Error; }

    // The given result to a question, OK to a notice.
    static Answer Questions(int result) {
        // A box with more than one button counts as a question; one with a single button can only
        // be confirmed.
        return [result](const TMessageRequest& request) { return request.Buttons.size() > 1 ? result : IDOK; };
    }

    const Packed& packed() const { return Archives(); }
    std::string Bytes(const std::string& path) const { return ReadWhole(path); }

    // A copy of an archive, changed by edit, written into the test's folder.
    std::string Variant(const std::string& from, const std::function<void(std::string&)>& edit,
                        const std::string& name = "variant.pak") {
        // Works on a copy in memory and writes it under temp_, so the shared archive stays as
        // packed. A second call with the same name replaces the earlier variant. An ASSERT inside
        // edit leaves only edit, and the file is still written.
        std::string bytes = ReadWhole(from);
        edit(bytes);
        const std::string path = temp_ / name;
        WriteWhole(path, bytes);
        return path;
    }

    // Extracts into a folder and records the progress calls.
    bool Extract(TArchive& archive, const std::string& folder, TExisting existing = TExisting::Compare) {
        // Cleared first, so that progress_.back() speaks of this run alone.
        progress_.clear();
        return archive.ExtractAll(
            folder, [this](TArchive&, std::int64_t done, std::int64_t total) { progress_.emplace_back(done, total); },
            existing);
    }

    // The total that progress counts up to: the stored bytes of all entries, without the four-byte
    // length in front of each block.
    static std::int64_t StoredTotal(const TArchive& archive) {
        std::int64_t total = 0;
        for (int i = 0; i < archive.Count(); ++i) total += std::int64_t(archive.Entry(i).StoredSize);
        return total;
    }

    TempFolder temp_;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress_;
};

TEST_F(ArchiveTest, EveryFormOfTheArchiveGivesTheSameDirectoryAndData) {
    TArchive reference;
    ASSERT_TRUE(reference.OpenAppended(packed().Appended));
    ASSERT_EQ(reference.Count(), int(packed().Files.size()));
    EXPECT_EQ(reference.BlockSize, std::int32_t(TestBlockSize));

    const std::string separate = ReadWhole(packed().Separate);
    const std::string filler(StubSize, char(0x90));
    struct Case {
        const char* title;
        std::string bytes;
        bool appended;
        // Where the directory begins in the file. Entry offsets count from there, so the entries
        // can be equal although the directory starts at 0, 20000 or 20004.
        std::int64_t dirStart;
    };
    // A tail of 8183 bytes is the longest that the search from the end bridges: with the trailer's
    // 8 bytes it begins 8191 bytes before the end. FilesWithoutAnArchive tests the next length.
    // The decoys name offsets 100 and 7, both inside the stub's filler, so the search has to go on
    // to the real trailer.
    const Case cases[] = {
        {"appended with mark", ReadWhole(packed().Appended), true, StubSize + 4},
        {"signature of 8183 bytes behind the trailer", ReadWhole(packed().Appended) + std::string(8183, 'S'), true,
         StubSize + 4},
        // Tried first from the end: both name offsets that hold no archive mark.
        {"decoy trailers",
         ReadWhole(packed().Appended) + U32(100) + U32(0x1111) + std::string(300, 'S') + U32(7) + U32(0x1111), true,
         StubSize + 4},
        {"mark-less: the last 8 bytes name the directory", filler + separate + U32(StubSize) + U32(0x1111), true,
         StubSize},
        {"separate archive file", separate, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = temp_ / "form.exe";
        WriteWhole(path, c.bytes);
        TArchive archive;
        if (c.appended)
            ASSERT_TRUE(archive.OpenAppended(path));
        else
            archive.OpenFile(path);
        EXPECT_EQ(archive.DirStart, c.dirStart);
        EXPECT_EQ(archive.ArchivePath, path);
        ASSERT_EQ(archive.Count(), reference.Count());
        for (int i = 0; i < archive.Count(); ++i) EXPECT_EQ(archive.Entry(i), reference.Entry(i));

        // CR LF counts as one line end, while a lone LF and a lone CR each end a line too, so the
        // two CRs before "Ende" give an empty line.
        EXPECT_EQ(archive.ReadLines(TextName),
                  (std::vector<std::string>{"Caption=Testprojekt", "Zeile zwei", "Zeile drei", "", "Ende"}));
        const std::string target = temp_ / "many.bin";
        ASSERT_TRUE(archive.ExtractEntry(archive.IndexOf(ManyBlockName), target));
        EXPECT_EQ(ReadWhole(target), packed().File(ManyBlockName).Content);
    }
}

// An installer as Authenticode signing leaves it: the stub's headers (PE32)
// name a certificate table that ends the file, behind the trailer and the
// padding to eight bytes.
std::string Signed(std::string bytes, std::size_t tableSize) {
    // The signature and file header take 4 + 20 bytes, which puts the optional header at 128 + 24
    // = 152, its directories at 152 + 96 = 248 and the certificate entry, index 4 of 8 bytes each,
    // at 248 + 32 = 280. All of it lies in the stub's 20000 bytes, so the archive behind stays
    // untouched.
    constexpr std::size_t pe = 0x80, optional = pe + 24, directories = optional + 96;
    PutU32(bytes, 0x3C, pe);
    PutU32(bytes, pe, 0x00004550);
    PutU32(bytes, pe + 20, 96 + 16 * 8);  // SizeOfOptionalHeader, then Characteristics 0
    PutU32(bytes, optional, 0x010B);
    PutU32(bytes, optional + 92, 16);  // NumberOfRvaAndSizes
    // Rounds up to a multiple of eight: 20013 becomes 20016, and 20016 stays. This has to come
    // before the next step, which names the padded end as the table's start. That entry holds a
    // position in the file, not a memory address as the other directories do.
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    PutU32(bytes, directories + 4 * 8, std::uint32_t(bytes.size()));
    PutU32(bytes, directories + 4 * 8 + 4, std::uint32_t(tableSize));
    return bytes + std::string(tableSize, 'S');
}

TEST_F(ArchiveTest, SignedInstallerIsReadUpToItsCertificateTable) {
    TArchive reference;
    ASSERT_TRUE(reference.OpenAppended(packed().Appended));
    const std::string appended = ReadWhole(packed().Appended);
    const std::string path = temp_ / "signed.exe";
    // Both lengths are too much for the search from the end, which bridges 8183 bytes at most, so
    // the archive can be found only through the certificate entry in the header.
    for (const std::size_t table : {std::size_t(8184), std::size_t(20000)}) {
        SCOPED_TRACE(std::to_string(table) + " bytes of signature");
        WriteWhole(path, Signed(appended, table));
        TArchive archive;
        ASSERT_TRUE(archive.OpenAppended(path));
        EXPECT_EQ(archive.DirStart, std::int64_t(StubSize + 4));
        ASSERT_EQ(archive.Count(), reference.Count());
        for (int i = 0; i < archive.Count(); ++i) EXPECT_EQ(archive.Entry(i), reference.Entry(i));
        const std::string target = temp_ / "many.bin";
        ASSERT_TRUE(archive.ExtractEntry(archive.IndexOf(ManyBlockName), target));
        EXPECT_EQ(ReadWhole(target), packed().File(ManyBlockName).Content);
    }

    // Data that would run on into the signature is damage, never data.
    std::string reaching = Signed(appended, 20000);
    const std::size_t dirStart = StubSize + 4, firstRecord = dirStart + 12;
    // Sets the first record's StoredSize (at + 24) so that its Offset (at + 8), four bytes of
    // block length and the data end exactly at the end of the file, signature included. That fits
    // into the file but not into the part before the certificate table, so only this smaller limit
    // can reject it.
    PutU64(reaching, firstRecord + 24, reaching.size() - dirStart - GetU32(reaching, firstRecord + 8) - 4);
    WriteWhole(path, reaching);
    TArchive archive;
    try {
        // An archive that is found but damaged raises an error here instead of giving false, as a
        // file without one does.
        archive.OpenAppended(path);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Das Archiv ist beschädigt und kann nicht gelesen werden:\rDaten von Eintrag 1 liegen "
                               "außerhalb der Datei\r" +
                                   path);
    }
}

TEST_F(ArchiveTest, FilesWithoutAnArchive) {
    const std::string appended = ReadWhole(packed().Appended);
    struct Case {
        const char* title;
        std::string bytes;
    };
    // No archive is an ordinary answer, false and an empty directory. In the last case trailer and
    // signature take 8 + 8184 = 8192 bytes, one more than the longest tail still found, and the
    // stub's filler header names no certificate table that could help.
    const Case cases[] = {
        {"stub alone", std::string(StubSize, char(0x90))},
        {"small file", std::string(100, 'x')},
        // The trailer's offset field now starts on the first byte of the scanned tail.
        {"signature of 8184 bytes", appended + std::string(8184, 'S')},
    };
    for (const Case& c : cases) {
        const std::string path = temp_ / "plain.exe";
        WriteWhole(path, c.bytes);
        TArchive archive;
        EXPECT_FALSE(archive.OpenAppended(path)) << c.title;
        EXPECT_EQ(archive.Count(), 0) << c.title;
    }

    const std::string missing = temp_ / "fehlt.exe";
    // A file that cannot be opened is an error in both forms, so a caller can tell it from a file
    // without an archive.
    for (bool appendedForm : {true, false}) {
        TArchive archive;
        try {
            if (appendedForm)
                archive.OpenAppended(missing);
            else
                archive.OpenFile(missing);
            ADD_FAILURE() << "no error for a missing file";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), missing + " kann nicht geöffnet werden.");
        }
    }
}

TEST_F(ArchiveTest, ExtractAllWritesTheTreeWithTimesAndPlaceholdersThenNothingTheSecondTime) {
    TArchive archive;
    ASSERT_TRUE(archive.OpenAppended(packed().Appended));
    const std::string folder = temp_ / "ziel\\";
    ASSERT_TRUE(Extract(archive, folder));
    EXPECT_TRUE(asked.empty());

    for (const SourceFile& file : packed().Files) {
        SCOPED_TRACE(file.Name);
        const std::string path = folder + file.Name;
        const TPackedFile& entry = archive.Entry(archive.IndexOf(file.Name));
        EXPECT_EQ(entry.FileTime, file.Time);
        EXPECT_EQ(WriteTime(path), file.Time);
        // The marker file is 24 bytes long: eight characters, then the entry's time and its full
        // size as 64-bit numbers. For fehlt.dll the size is 1234, though that content is not
        // there.
        if (file.Name == PlaceholderName)
            EXPECT_EQ(ReadWhole(path), "DUMMY$#$" + U64(file.Time) + U64(file.Content.size()));
        else
            EXPECT_EQ(ReadWhole(path), file.Content);
    }
    EXPECT_EQ(archive.MissingList, std::vector<std::string>{PlaceholderName});

    // One call before the first entry, one after each; done counts stored bytes.
    const std::int64_t total = StoredTotal(archive);
    ASSERT_EQ(progress_.size(), packed().Files.size() + 1);
    EXPECT_EQ(progress_.front(), std::make_pair(std::int64_t(0), total));
    EXPECT_EQ(progress_.back(), std::make_pair(total, total));
    std::int64_t done = 0;
    for (int i = 0; i < archive.Count(); ++i) {
        done += std::int64_t(archive.Entry(i).StoredSize);
        EXPECT_EQ(progress_[i + 1].first, done);
    }

    // Same times everywhere: nothing is written, not even over changed content.
    const std::string changed = folder + "readme.txt";
    WriteWhole(changed, "geändert");
    // The entry's time is put back over the changed content, so the comparison takes the file for
    // unchanged. This shows that the time decides and not the content.
    SetWriteTime(changed, packed().File("readme.txt").Time);
    ASSERT_TRUE(Extract(archive, folder));
    EXPECT_EQ(ReadWhole(changed), "geändert");
    // Skipped entries make no progress call, so only the opening one remains.
    EXPECT_EQ(progress_, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, total}}));
    EXPECT_EQ(archive.MissingList.size(), 1u);
    EXPECT_TRUE(asked.empty());
}

// The Start flow's way: whatever lies at an entry's place (the same time, a
// newer time, read-only, a placeholder's place) is replaced without a question.
TEST_F(ArchiveTest, ReplacingKeepsNothingThatWasThere) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    MakeFolders(folder + "Daten\\");
    // A comparing run would treat these differently: it skips a file with the entry's time and
    // asks about one that is a day newer (864000000000 steps of 100 nanoseconds), while the time 1
    // is far older than any entry. Replacing has to treat them all alike.
    const std::pair<std::string, std::uint64_t> planted[] = {
        {"readme.txt", packed().File("readme.txt").Time},
        {TextName, packed().File(TextName).Time + 864000000000ull},
        {PlaceholderName, packed().File(PlaceholderName).Time},
        {TwoBlockName, 1},
    };
    for (const auto& [name, time] : planted) {
        WriteWhole(folder + name, "untergeschoben");
        SetWriteTime(folder + name, time);
    }
    // Done last, because WriteWhole could not open the file once it is read-only.
    SetFileAttributesA((folder + TwoBlockName).c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_TRUE(Extract(archive, folder, TExisting::Replace));
    EXPECT_TRUE(asked.empty());
    for (const SourceFile& file : packed().Files) {
        SCOPED_TRACE(file.Name);
        EXPECT_EQ(WriteTime(folder + file.Name), file.Time);
        if (file.Name != PlaceholderName) {
            EXPECT_EQ(ReadWhole(folder + file.Name), file.Content);
        }
    }
    EXPECT_EQ(ReadWhole(folder + PlaceholderName).substr(0, 8), "DUMMY$#$");
    EXPECT_EQ(archive.MissingList, std::vector<std::string>{PlaceholderName});
    EXPECT_EQ(progress_.back().first, StoredTotal(archive));
}

TEST_F(ArchiveTest, NewerExistingFileIsQuestionedAndTheAnswerDecides) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const int questioned = archive.IndexOf(TextName);
    // The question has to come before the last entry, so that this entry's file shows whether the
    // extraction went on after the answer.
    const int later = archive.Count() - 1;
    ASSERT_LT(questioned, later);
    const TPackedFile& entry = archive.Entry(questioned);
    const std::string laterName = archive.Entry(later).Name;
    // The question shows 31.5 seconds as 30, while the file itself has to keep its full 31.5 after
    // No or Cancel.
    const std::uint64_t newer = UtcTime(2030, 5, 17, 10, 20, 31) + 5000000;  // 31.5 s

    struct Case {
        int answer;
        bool replaced, laterWritten;
    };
    for (const Case c : {Case{IDNO, false, true}, Case{IDYES, true, true}, Case{IDCANCEL, false, false}}) {
        SCOPED_TRACE(c.answer);
        TempFolder folder;
        // The first run puts every file in place with its own time, so the second has only the two
        // files changed below to deal with.
        ASSERT_TRUE(Extract(archive, folder.Path()));
        const std::string target = folder.Path() + TextName;
        WriteWhole(target, "eigene Fassung");
        SetWriteTime(target, newer);
        // Missing now, so a run that gets this far writes it again without asking.
        DeleteFileA((folder.Path() + laterName).c_str());
        asked.clear();
        answer = Questions(c.answer);

        // Cancel leaves the extraction not done.
        EXPECT_EQ(Extract(archive, folder.Path()), c.answer != IDCANCEL);
        ASSERT_EQ(asked.size(), 1u);
        // The existing date with the 2-second resolution of the file system.
        EXPECT_EQ(asked[0].Text, "Replace the existing file\r" + target + "\rof " +
                                     FormatFileTime(std::int64_t(UtcTime(2030, 5, 17, 10, 20, 30)), DateFormat) +
                                     "\r\rwith the file from the package\r" + TextName + "\rof " +
                                     FormatFileTime(std::int64_t(entry.FileTime), DateFormat) + "?");
        EXPECT_EQ(asked[0].Style, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
        EXPECT_EQ(asked[0].Caption, "???");  // no window of the program is active

        EXPECT_EQ(ReadWhole(target), c.replaced ? packed().File(TextName).Content : "eigene Fassung");
        EXPECT_EQ(WriteTime(target), c.replaced ? entry.FileTime : newer);
        EXPECT_EQ(Exists(folder.Path() + laterName), c.laterWritten);
        // Skipped entries are not counted; No and Yes count theirs, Cancel stops before.
        const std::int64_t counted = std::int64_t(entry.StoredSize + archive.Entry(later).StoredSize);
        // No counts the questioned entry although nothing was written, so done is the same as for
        // Yes. After Cancel only the opening call with 0 was made.
        EXPECT_EQ(progress_.back().first, c.laterWritten ? counted : std::int64_t(0));
    }
}

// Files are created at once while a folder's names turn out new; a name
// found present after them is still compared and asked about, and the
// folder's next missing file is written too.
TEST_F(ArchiveTest, PresentFileAfterNewOnesInItsFolderIsStillAsked) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    std::vector<int> inFolder;  // the entries directly in "Daten\\", in archive order
    for (int i = 0; i < archive.Count(); ++i)
        if (ExtractFilePath(archive.Entry(i).Name) == "Daten\\") inFolder.push_back(i);
    // Three entries are needed for first, present and last to be different ones; SourceTree has
    // exactly three directly in this folder.
    ASSERT_GE(inFolder.size(), 3u);
    const std::string folder = temp_ / "ziel\\";
    ASSERT_TRUE(Extract(archive, folder));
    const std::string first = archive.Entry(inFolder.front()).Name, present = archive.Entry(inFolder[1]).Name,
                      last = archive.Entry(inFolder.back()).Name;
    // The folder now lacks its first and last file and has a newer one between them, so the run
    // has to change from creating to asking and back.
    DeleteFileA((folder + first).c_str());
    DeleteFileA((folder + last).c_str());
    WriteWhole(folder + present, "eigene Fassung");
    SetWriteTime(folder + present, UtcTime(2030, 5, 17, 10, 20, 30));
    asked.clear();
    answer = Questions(IDNO);

    EXPECT_TRUE(Extract(archive, folder));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].Text.find(folder + present), std::string::npos) << asked[0].Text;
    EXPECT_EQ(ReadWhole(folder + present), "eigene Fassung");
    for (const std::string& name : {first, last}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WriteTime(folder + name), packed().File(name).Time);
        EXPECT_EQ(ReadWhole(folder + name), packed().File(name).Content);
    }
}

TEST_F(ArchiveTest, RealQuestionBoxIsAnsweredByARobot) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    ASSERT_TRUE(Extract(archive, folder));
    const std::string target = folder + "readme.txt";
    WriteWhole(target, "neuer");
    SetWriteTime(target, UtcTime(2030, 1, 1, 0, 0, 0));
    const TScopedMessageResponder realBoxes(nullptr);  // the real box, for the robot

    std::string text;
    std::vector<std::string> buttons;
    // Extract blocks while the box is open, so the press has to come from another thread, started
    // before it. If no box comes within ten seconds the thread ends, and the join below does not
    // wait for ever.
    std::thread robotThread([&] {
        HWND box = robot::WaitForDialog(GetCurrentProcessId(), 10000);
        if (!box) return;
        // The box may be found before its text is in place.
        for (int i = 0; i < 40 && (text = robot::StaticText(box)).empty(); ++i) Sleep(50);
        for (HWND child : robot::Children(box))
            if (robot::ClassName(child) == "Button") buttons.push_back(robot::Text(child));
        robot::Click(GetDlgItem(box, IDNO));
        // Gives the box five seconds to go. If the click had no effect the box is asked to close,
        // since Extract would otherwise go on waiting.
        for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
        if (IsWindow(box)) PostMessageA(box, WM_CLOSE, 0, 0);
    });
    const bool result = Extract(archive, folder);
    // text and buttons belong to the robot thread until it has ended, so they are read only after
    // this.
    robotThread.join();
    EXPECT_TRUE(result);
    EXPECT_NE(text.find("Replace the existing file\r" + target), std::string::npos) << text;
    EXPECT_EQ(buttons.size(), 3u);
    EXPECT_EQ(ReadWhole(target), "neuer");
    EXPECT_EQ(progress_.back().first, std::int64_t(archive.Entry(archive.IndexOf("readme.txt")).StoredSize));
}

TEST_F(ArchiveTest, ReadOnlyOlderTargetIsOverwrittenWithoutAQuestion) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    const std::string target = folder + "readme.txt";
    ASSERT_TRUE(Extract(archive, folder));
    WriteWhole(target, "alt");
    // One day older than the entry, so the package's file wins without a question. The read-only
    // flag set next must neither stop that nor pass to the new file.
    SetWriteTime(target, packed().File("readme.txt").Time - 864000000000ull);
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(Extract(archive, folder));
    EXPECT_EQ(ReadWhole(target), packed().File("readme.txt").Content);
    EXPECT_EQ(WriteTime(target), packed().File("readme.txt").Time);
    EXPECT_FALSE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(asked.empty());
}

// A target that a running program holds open without sharing cannot be
// replaced: the entry is reported, the old file stays whole, and the new one
// is not left beside it.
TEST_F(ArchiveTest, TargetInUseIsReportedAndKeptWhole) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    const std::string target = folder + "readme.txt";
    ASSERT_TRUE(Extract(archive, folder));
    // Taken before the failing run, so that a temporary file left beside the target would show as
    // an extra name.
    const std::vector<std::string> before = NamesIn(folder);
    WriteWhole(target, "alt");
    SetWriteTime(target, packed().File("readme.txt").Time - 864000000000ull);
    // Share mode 0 lets nobody else open, replace or delete the file until this handle is closed.
    HANDLE inUse = CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(Extract(archive, folder));
    // Closed before the content is compared, as ReadWhole could not open the file while this
    // handle is held.
    CloseHandle(inUse);
    EXPECT_EQ(Texts(), std::vector<std::string>{"readme.txt\rnicht geschrieben"});
    EXPECT_EQ(ReadWhole(target), "alt");
    EXPECT_EQ(NamesIn(folder), before);
}

TEST_F(ArchiveTest, ProgressHandlerCancelsAfterTheCurrentEntry) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    int calls = 0;
    // Not done: nothing may be started from a cancelled extraction.
    EXPECT_FALSE(archive.ExtractAll(folder, [&](TArchive& sender, std::int64_t done, std::int64_t) {
        ++calls;
        // The first call comes before any entry, with done at 0. The second follows entry 0 and
        // asks to stop, so there may be no third.
        if (done > 0) sender.Stop.Request();
    }));
    EXPECT_TRUE(archive.Stop.Requested());
    EXPECT_EQ(calls, 2);
    for (int i = 0; i < archive.Count(); ++i)
        EXPECT_EQ(Exists(folder + archive.Entry(i).Name), i == 0) << archive.Entry(i).Name;

    // The next run starts afresh.
    EXPECT_TRUE(Extract(archive, temp_ / "neu\\"));
    // A new run has to clear the request, or an archive cancelled once could not be extracted
    // again.
    EXPECT_FALSE(archive.Stop.Requested());
    EXPECT_EQ(progress_.back().first, StoredTotal(archive));
}

// The Start flow writes small entries on threads; a cancel still leaves only
// what the entries before it gave.
TEST_F(ArchiveTest, CancelWhileReplacingLeavesOnlyTheEntriesDone) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    int calls = 0;
    EXPECT_FALSE(archive.ExtractAll(
        folder,
        [&](TArchive& sender, std::int64_t done, std::int64_t) {
            ++calls;
            // Call 1 comes before the first entry, calls 2 and 3 after entries 0 and 1. Whatever
            // the threads have prepared beyond that must not stay, so only those two files may
            // exist.
            if (done > 0 && calls == 3) sender.Stop.Request();
        },
        TExisting::Replace));
    EXPECT_EQ(calls, 3);
    for (int i = 0; i < archive.Count(); ++i)
        EXPECT_EQ(Exists(folder + archive.Entry(i).Name), i < 2) << archive.Entry(i).Name;
}

// Two entries of one name: the later one stands there at the end, as when
// one entry is written after the other.
TEST_F(ArchiveTest, TheLastEntryOfANameWins) {
    const std::string path = Variant(packed().Separate, [&](std::string& bytes) {
        for (const char* from : {"p_escape_2.txt", "p_escape_4.txt"}) {
            // The directory comes first in the file, so the first hit is the name in its record.
            // The check against DirLen, the number at offset 0, makes sure that no data is
            // changed; a name that is not found gives npos and fails there too.
            const std::size_t at = bytes.find(from);
            ASSERT_LT(at, GetU32(bytes, 0));
            bytes.replace(at, 14, "P_ESCAPE_1.txt");
        }
    });
    TArchive archive;
    archive.OpenFile(path);
    // The entries are written on threads: many runs give a race its chance.
    for (int run = 0; run < 40; ++run) {
        const std::string folder = temp_ / ("ziel" + std::to_string(run) + "\\");
        EXPECT_TRUE(Extract(archive, folder, TExisting::Replace));
        // Entries 1, 2 and 4 now share one file name, letter case aside, and the fourth comes
        // last. Its content and its time have to win together.
        EXPECT_EQ(ReadWhole(folder + "p_escape_1.txt"), std::string(20, '4')) << run;
        EXPECT_EQ(WriteTime(folder + "p_escape_1.txt"), packed().File("p_escape_4.txt").Time) << run;
        EXPECT_EQ(ReadWhole(folder + "p_escape_3.txt"), std::string(20, '3')) << run;
    }
    EXPECT_TRUE(asked.empty());
}

// Two entries naming one file in two spellings: the later one stands there at
// the end and nothing is reported, however the threads meet. Each spelling is
// 14 characters, the length of the names it replaces; 40 runs per pair gave
// the race its chance (it showed in 2 to 9 of 40 before).
TEST_F(ArchiveTest, TheLaterOfTwoSpellingsOfOneFileWins) {
    struct TPair {
        const char* First;
        const char* Later;
        const char* Canonical;
    } pairs[] = {
        {"Case_file1.txt", "CASE_FILE1.TXT", "case_file1.txt"},
        {"dot_file1.txt.", "Dot_file1.txt ", "dot_file1.txt"},
        {"dot_f1.txt....", "DOT_F1.TXT. . ", "dot_f1.txt"},
        {"sub\\slash1.txt", "sub/slash1.txt", "sub\\slash1.txt"},
        {"sub\\\\slash.txt", "sub\\slash.txt.", "sub\\slash.txt"},
        {"sub/\\x_sep.txt", "SUB\\x_sep.txt ", "sub\\x_sep.txt"},
        {"sub.\\fold1.txt", "sub\\fold1.txt ", "sub\\fold1.txt"},
        {"\xc4rger_123.txt.", "\xe4RGER_123.TXT ", "\xe4rger_123.txt"},
    };
    for (const TPair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.First) + " / " + pair.Later);
        const std::string path = Variant(packed().Separate, [&](std::string& bytes) {
            for (const auto& [from, to] : {std::pair{"p_escape_1.txt", pair.First}, {"p_escape_3.txt", pair.Later}}) {
                ASSERT_EQ(std::string(to).size(), 14u);
                const std::size_t at = bytes.find(from);
                ASSERT_LT(at, GetU32(bytes, 0));
                bytes.replace(at, 14, to);
            }
        });
        TArchive archive;
        archive.OpenFile(path);
        // Counted over all runs instead of failing at the first, so the message tells how often
        // the race was lost. A run is wrong if either the content or the time is not the later
        // entry's.
        int wrong = 0;
        for (int run = 0; run < 40; ++run) {
            const std::string folder = temp_ / ("ziel" + std::to_string(run) + "\\");
            EXPECT_TRUE(Extract(archive, folder, TExisting::Replace));
            wrong += ReadWhole(folder + pair.Canonical) != std::string(20, '3') ||
                     WriteTime(folder + pair.Canonical) != packed().File("p_escape_3.txt").Time;
        }
        EXPECT_EQ(wrong, 0) << "runs of 40 in which the first spelling's content stood there";
        EXPECT_EQ(Texts(), std::vector<std::string>{});
    }
}

// Entries of mixed sizes onto a drive that fills up midway: the Start flow's
// threads write and report exactly the entries that an extraction without
// threads writes and reports, in five rounds with other sizes.
TEST_F(ArchiveTest, AFullDiskGetsTheEntriesOfAnExtractionWithoutThreads) {
    if (!SmallDriveMounted()) GTEST_SKIP() << kNoSmallDrive;
    for (std::uint32_t round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string source = temp_ / ("quelle" + std::to_string(round));
        MakeFolders(source + "\\");
        std::uint32_t state = round * 2654435761u + 3;
        // Thirty files of 8 KiB to just under 208 KiB come to about 3 MiB on average, more than
        // the 2 MiB drive holds.
        for (int i = 0; i < 30; ++i) {
            state = state * 1664525u + 1013904223u;
            // Noise only: what is stored is as large as what is written.
            std::string noise(8 * 1024 + (state >> 8) % (200 * 1024), '\0');
            for (char& c : noise) c = char((state = state * 1664525u + 1013904223u) >> 24);
            WriteWhole(source + "\\f" + std::to_string(100 + i) + ".bin", noise);
        }
        const std::string path = temp_ / ("voll" + std::to_string(round) + ".pak");
        std::string log;
        ASSERT_EQ(RunPack("\"" + source + "\" --separate -o \"" + path + "\"", temp_ / "pack.log", log), 0) << log;
        TArchive archive;
        archive.OpenFile(path);

        asked.clear();
        // The comparing run goes first and sets the standard: which files fit, and which are
        // reported in which order.
        EXPECT_FALSE(Extract(archive, "S:\\alone\\", TExisting::Compare));
        const std::vector<std::string> writtenAlone = NamesIn("S:\\alone\\"), reportedAlone = Texts();
        // The drive has to be emptied, so that the second run meets the same free space.
        for (const std::string& name : writtenAlone) DeleteFileA(("S:\\alone\\" + name).c_str());
        RemoveDirectoryA("S:\\alone");
        // Without a single report the drive never filled up, and the round would prove nothing.
        ASSERT_FALSE(reportedAlone.empty()) << "the drive holds all of them";

        asked.clear();
        EXPECT_FALSE(Extract(archive, "S:\\threads\\", TExisting::Replace));
        EXPECT_EQ(NamesIn("S:\\threads\\"), writtenAlone);
        EXPECT_EQ(Texts(), reportedAlone);
        EXPECT_EQ(progress_.back().first, StoredTotal(archive));
        for (const std::string& name : NamesIn("S:\\threads\\")) DeleteFileA(("S:\\threads\\" + name).c_str());
        RemoveDirectoryA("S:\\threads");
    }
}

// A file and, later, a folder of one name: the file is written first and the
// folder then cannot be made, as when one entry is written after the other.
TEST_F(ArchiveTest, AFileAndAFolderOfOneNameGiveTheFoldersError) {
    // Both new names have 14 characters. Windows drops the dots and the blank at the end of the
    // first, which leaves clash_f, and the second needs a folder of that same name.
    const std::string path = Variant(packed().Separate, [&](std::string& bytes) {
        for (const auto& [from, to] :
             {std::pair{"p_escape_1.txt", "clash_f..... ."}, {"p_escape_2.txt", "CLASH_F\\in.txt"}}) {
            const std::size_t at = bytes.find(from);
            ASSERT_LT(at, GetU32(bytes, 0));
            bytes.replace(at, 14, to);
        }
    });
    TArchive archive;
    archive.OpenFile(path);
    for (int run = 0; run < 20; ++run) {
        const std::string folder = temp_ / ("ziel" + std::to_string(run) + "\\");
        try {
            Extract(archive, folder, TExisting::Replace);
            ADD_FAILURE() << "no error, run " << run;
        } catch (const Exception& e) {
            // 267: the held folder's level is no folder.
            EXPECT_EQ(e.Message(), folder + "CLASH_F\rkann nicht angelegt werden (267)") << run;
        }
        EXPECT_EQ(ReadWhole(folder + "clash_f"), std::string(20, '1')) << run;
    }
    EXPECT_EQ(Texts(), std::vector<std::string>{});
}

TEST_F(ArchiveTest, ReadEntryFindsNamesWithoutCaseAndTakesOneBlockOnly) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    af::Bytes out;
    const std::string text = packed().File(TextName).Content;
    EXPECT_EQ(archive.ReadEntry("INSTALL.INS", out, false), std::int64_t(text.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    // Letter case is ignored for umlauts as well; 777 is the size that SourceTree gives this file.
    EXPECT_EQ(archive.ReadEntry("ärger\\öL.DAT", out, false), 777);

    // With true, a zero byte is added behind the text and counted in the result.
    EXPECT_EQ(archive.ReadEntry(TextName, out, true), std::int64_t(text.size() + 1));
    EXPECT_EQ(std::string(out.begin(), out.end()), text + '\0');

    struct Case {
        const char* name;
        const char* message;
    };
    // An entry of two blocks, a placeholder and an unknown name all raise an error. The message
    // repeats the spelling that was asked for and not the stored one, as the first case shows.
    const Case cases[] = {
        {"daten\\ZWEI.bin", "daten\\ZWEI.bin\r unvollständig gelesen."},
        {PlaceholderName, "fehlt.dll\r unvollständig gelesen."},
        {"gibtsnicht.txt", "gibtsnicht.txt nicht im Archiv"},
    };
    for (const Case& c : cases) {
        try {
            archive.ReadEntry(c.name, out, false);
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(ArchiveTest, ReadBlockWalksEveryBlockWithItsCursor) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const int index = archive.IndexOf(ManyBlockName);
    // Starts at the entry's first block, and each ReadBlock moves it on. Eleven blocks are
    // expected; the limit of 20 ends the loop if the cursor never reports the end.
    TBlockCursor cursor;
    af::Bytes block;
    std::string content;
    std::vector<std::int64_t> sizes;
    while (!cursor.Finished() && sizes.size() < 20) {
        sizes.push_back(archive.ReadBlock(index, cursor, block));
        content.append(block.begin(), block.end());
    }
    // Ten full blocks and a last one of three bytes.
    std::vector<std::int64_t> expected(10, std::int64_t(TestBlockSize));
    expected.push_back(3);
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(content, packed().File(ManyBlockName).Content);
    // Consumed leaves out the four-byte lengths in front of the blocks, as StoredSize does, so the
    // two meet exactly at the end.
    EXPECT_EQ(cursor.Consumed, archive.Entry(index).StoredSize);
    // Reading on behind the last block is no error: it gives -1 and an emptied buffer.
    EXPECT_EQ(archive.ReadBlock(index, cursor, block), -1);
    EXPECT_TRUE(block.empty());
}

TEST_F(ArchiveTest, ArchiveFileGoneAfterOpeningWritesNothingButPlaceholders) {
    // An unchanged copy, since deleting the shared archive would break the tests that follow.
    const std::string path = Variant(packed().Separate, [](std::string&) {});
    TArchive archive;
    archive.OpenFile(path);
    // That this works, and that reading then fails, shows that the reader keeps no handle to the
    // file after OpenFile.
    ASSERT_TRUE(DeleteFileA(path.c_str()));

    TBlockCursor cursor;
    af::Bytes block;
    EXPECT_EQ(archive.ReadBlock(0, cursor, block), -1);
    EXPECT_EQ(cursor.Offset, 0);

    const std::string folder = temp_ / "ziel\\";
    EXPECT_FALSE(Extract(archive, folder));
    // The directory is in memory, so a placeholder can still be written from its record alone.
    // Every other entry is reported, in archive order.
    std::vector<std::string> expected;
    for (int i = 0; i < archive.Count(); ++i)
        if (archive.Entry(i).Name != PlaceholderName) expected.push_back(archive.Entry(i).Name + "\rnicht geschrieben");
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(ReadWhole(folder + PlaceholderName).substr(0, 8), "DUMMY$#$");
    EXPECT_EQ(progress_.back().first, StoredTotal(archive));
}

TEST_F(ArchiveTest, DamagedBlocks) {
    TArchive plain;
    plain.OpenFile(packed().Separate);
    const TPackedFile readme = plain.Entry(plain.IndexOf("readme.txt"));
    const TPackedFile text = plain.Entry(plain.IndexOf(TextName));
    const int readmeIndex = plain.IndexOf("readme.txt");

    // The Adler-32 sum at the end of the stream no longer matches: zlib's own message.
    const std::string corrupt = Variant(packed().Separate, [&](std::string& bytes) {
        // readme.txt is one block: four bytes of length, then StoredSize bytes of stream. The
        // changed byte is the last of that stream. In a separate file the directory starts at 0,
        // so Offset is a position in the file.
        bytes[std::size_t(readme.Offset + 4 + readme.StoredSize - 1)] ^= 0x55;
    });
    TArchive archive;
    archive.OpenFile(corrupt);
    const std::string folder = temp_ / "ziel\\";
    try {
        Extract(archive, folder);
        ADD_FAILURE() << "no error for a corrupt block";
    } catch (const af::InflateError& e) {
        EXPECT_STREQ(e.what(), "incorrect data check");
    }
    // Corrupt data ends the whole extraction, unlike the short block below: the entry before is
    // complete, and the one after was never started.
    EXPECT_TRUE(Exists(folder + archive.Entry(readmeIndex - 1).Name));   // written before
    EXPECT_FALSE(Exists(folder + archive.Entry(readmeIndex + 1).Name));  // never reached
    EXPECT_FALSE(Exists(folder + "readme.txt")) << "a damaged entry leaves no half-written file";
    // The archive's handle was closed on the way out.
    EXPECT_TRUE(DeleteFileA(corrupt.c_str()));

    // A block length beyond the end of the file: a short block, not written.
    const std::string shortBlock = Variant(
        packed().Separate, [&](std::string& bytes) { PutU32(bytes, std::size_t(text.Offset), 0x7FFFFFF0); },
        "short.pak");
    archive.OpenFile(shortBlock);
    const std::string other = temp_ / "anders\\";
    // The block claims 0x7FFFFFF0 bytes, far more than the file holds. That costs only this entry,
    // and the run goes on with the others.
    EXPECT_FALSE(Extract(archive, other));
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(TextName) + "\rnicht geschrieben"});
    EXPECT_EQ(ReadWhole(other + "readme.txt"), packed().File("readme.txt").Content);
    EXPECT_EQ(progress_.back().first, StoredTotal(archive));
}

TEST_F(ArchiveTest, DamagedDirectoryIsRejectedAsAWhole) {
    const std::string separate = ReadWhole(packed().Separate);
    const std::uint32_t dirLen = GetU32(separate, 0);
    const std::uint32_t count = GetU32(separate, 4);
    const std::string damaged = "Das Archiv ist beschädigt und kann nicht gelesen werden:\r";
    // Offsets in a separate file: DirLen 0, Count 4, BlockSize 8, first record 12
    // (NameLength 12, Offset 20, Size 28, StoredSize 36, FileTime 44, name 52).
    struct Case {
        const char* title;
        std::function<void(std::string&)> edit;
        std::string message;  // the path follows where the text ends with "\r"
        bool appended = false;
    };
    // Several edits sit just beyond a limit: a length of 8 for a header of 12 bytes, one byte past
    // the end, one record too many, a name cut by two characters, a name length of 256. Count is
    // read as a signed number, so 0x80000000 is negative. In the appended file it lies at StubSize
    // + 8, behind the four bytes of the mark and the four of DirLen.
    const Case cases[] = {
        {"DirLen below the header", [](std::string& b) { PutU32(b, 0, 8); },
         damaged + "Verzeichnislänge kleiner als der Verzeichniskopf\r"},
        {"DirLen past the end", [](std::string& b) { PutU32(b, 0, std::uint32_t(b.size() + 1)); },
         "Daten können nicht geladen werden. (2)"},
        {"no whole DirLen", [](std::string& b) { b.resize(3); }, "Daten können nicht geladen werden. (3)"},
        {"negative Count", [](std::string& b) { PutU32(b, 4, 0xFFFFFFFF); },
         damaged + "negative Anzahl der Einträge\r"},
        {"records past DirLen", [&](std::string& b) { PutU32(b, 4, count + 1); },
         damaged + "Eintrag " + std::to_string(count + 1) + " reicht über das Verzeichnisende hinaus\r"},
        // The last name ends where the integrity record begins.
        {"name past DirLen", [&](std::string& b) { PutU32(b, 0, dirLen - af::IntegrityRecordSize - 2); },
         damaged + "Eintrag " + std::to_string(count) + " reicht über das Verzeichnisende hinaus\r"},
        {"NameLength above 255", [](std::string& b) { PutU64(b, 12, 256); },
         damaged + "Namenslänge von Eintrag 1 über 255\r"},
        {"Offset beyond the file", [](std::string& b) { PutU64(b, 20, b.size()); },
         damaged + "Daten von Eintrag 1 liegen außerhalb der Datei\r"},
        {"StoredSize beyond the file", [](std::string& b) { PutU64(b, 36, 1ull << 40); },
         damaged + "Daten von Eintrag 1 liegen außerhalb der Datei\r"},
        {"appended, negative Count", [](std::string& b) { PutU32(b, StubSize + 8, 0x80000000); },
         damaged + "negative Anzahl der Einträge\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = Variant(c.appended ? packed().Appended : packed().Separate, c.edit);
        TArchive archive;
        try {
            if (c.appended)
                archive.OpenAppended(path);
            else
                archive.OpenFile(path);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message.back() == '\r' ? c.message + path : c.message);
        }
        // Records read before the damage was found must not stay, or a caller could go on with
        // part of a directory.
        EXPECT_EQ(archive.Count(), 0);
        EXPECT_TRUE(DeleteFileA(path.c_str())) << "archive file still open";
    }
}

// Names that would land outside the folder or open a device: reported, and
// nothing is opened or created for them, not even their folders.
TEST_F(ArchiveTest, UnsafeNamesAreNeverWritten) {
    // Same length as the names they replace, so the directory stays intact.
    const std::vector<std::vector<std::pair<std::string, std::string>>> sets = {
        {
            {"p_escape_1.txt", "..\\escaped.txt"},
            {"p_escape_2.txt", "C:\\escaped.txt"},
            {"p_escape_3.txt", "\\escaped_1.txt"},
            {"p_escape_4.txt", "a\\..\\..\\esc.tx"},
        },
        {
            {"p_escape_1.txt", "Geraet\\Nul.dat"},
            {"p_escape_2.txt", "COM1.abcdefghi"},
            {"p_escape_3.txt", "AUX.x\\y.txt123"},
            {"p_escape_4.txt", "b\\CONOUT$.txtx"},
        },
    };
    for (std::size_t set = 0; set < sets.size(); ++set) {
        const auto& renames = sets[set];
        SCOPED_TRACE(renames[0].second);
        asked.clear();
        const std::string folder = temp_ / ("ziel" + std::to_string(set) + "\\");
        const std::string path = Variant(packed().Separate, [&](std::string& bytes) {
            for (const auto& [from, to] : renames) {
                ASSERT_EQ(from.size(), to.size());
                const std::size_t at = bytes.find(from);
                ASSERT_LT(at, GetU32(bytes, 0));
                bytes.replace(at, from.size(), to);
            }
        });
        TArchive archive;
        archive.OpenFile(path);
        // False, because four entries were not written. They do not hold up the others, as
        // readme.txt and the progress total show below.
        EXPECT_FALSE(Extract(archive, folder));

        std::vector<std::string> expected;
        for (const auto& rename : renames) expected.push_back(rename.second + "\rnicht geschrieben");
        EXPECT_EQ(Texts(), expected);
        // Seen from the target folder, "..\escaped.txt" and "a\..\..\esc.tx" both lead to temp_
        // itself, so a file written for them would appear there.
        for (const char* outside : {"escaped.txt", "esc.tx"}) EXPECT_FALSE(temp_.Exists(outside)) << outside;
        for (const char* root : {"C:\\escaped.txt", "C:\\escaped_1.txt"}) EXPECT_FALSE(Exists(root)) << root;
        // Looked up by listing: the system takes a device name for the device.
        const std::vector<std::string> names = NamesIn(folder);
        // These are the first parts of refused names; a folder made before the whole name was
        // checked would remain here.
        for (const char* made : {"Geraet", "AUX.x", "b"})
            EXPECT_EQ(std::find(names.begin(), names.end(), made), names.end()) << made;
        EXPECT_EQ(ReadWhole(folder + "readme.txt"), packed().File("readme.txt").Content);
        EXPECT_EQ(progress_.back().first, StoredTotal(archive));
    }
}

TEST(ArchiveNames, SafeNamesStayInsideTheFolder) {
    // Dots inside a part are allowed, but a part of dots alone is not, even with a blank behind
    // them. A colon could name a drive or a stream of a file. For devices only what stands before
    // the first dot counts, so a.nul is accepted and nul.txt is not. \xB9 is a raised 1, which
    // Windows takes as a digit in such names.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},   {"Daten\\b.txt", true}, {"a..b\\c..d", true},    {".versteckt", true},
        {"", false},       {"..\\x", false},       {"a\\..\\..\\x", false}, {"a/../x", false},
        {"...\\x", false}, {".. \\x", false},      {"a\\.", false},         {"\\x", false},
        {"/x", false},     {"C:\\x", false},       {"C:x", false},          {"x:strom", false},
        // Devices, with any extension, letter case or blanks before the dot, at any level.
        {"NUL", false},    {"nul.txt", false},     {"Daten\\Nul.dat", false}, {"COM1", false},
        {"lpt9.log", false}, {"AUX", false},       {"con.TXT", false},     {"prn .a.b", false},
        {"CONIN$", false}, {"conout$.x", false},   {"com\xB9", false},     {"nul\\x", false},
        {"NULL", true},    {"COM0", true},         {"COM10", true},        {"console.txt", true},
        {"Daten\\auxiliary", true}, {"a.nul", true},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(TArchive::IsSafeName(name), safe) << name;
}

// A crafted block that inflates far beyond its entry's size is a damaged
// block: found before the memory fills, and no file is left for it.
TEST_F(ArchiveTest, BlockThatGivesMoreThanItsEntryIsDamaged) {
    const std::string zeros(8 * 1024 * 1024, '\0');
    const af::Bytes stream =
        af::CompressBlock(af::ByteView(reinterpret_cast<const std::uint8_t*>(zeros.data()), zeros.size()), 9);
    af::PackedEntry entry;
    entry.Name = "bombe.bin";
    entry.Size = 100;
    // The true stored length, so the directory agrees with the file and the damage shows only
    // while the block is inflated.
    entry.StoredSize = stream.size();
    entry.FileTime = UtcTime(2022, 2, 2, 2, 2, 2);
    // The data follows directly behind the directory, whose length includes the name; the name
    // therefore has to be set before this.
    entry.Offset = af::DirectoryLength({entry});
    af::Bytes file = af::EncodeDirectory({entry}, af::DefaultBlockSize);
    const af::Bytes prefix = af::EncodeBlockPrefix(stream.size());
    file.insert(file.end(), prefix.begin(), prefix.end());
    file.insert(file.end(), stream.begin(), stream.end());
    const std::string path = temp_ / "bombe.pak";
    WriteWhole(path, std::string(file.begin(), file.end()));

    TArchive archive;
    archive.OpenFile(path);
    const std::string folder = temp_ / "ziel\\";
    // Once comparing and once replacing, as both ways have to raise the same error and leave an
    // empty folder.
    for (const TExisting existing : {TExisting::Compare, TExisting::Replace}) {
        try {
            Extract(archive, folder, existing);
            ADD_FAILURE() << "no error";
        } catch (const af::InflateError& e) {
            EXPECT_STREQ(e.what(), "Block ergibt mehr Daten, als die Datei fasst");
        }
        EXPECT_EQ(NamesIn(folder), std::vector<std::string>{});
    }
    af::Bytes out;
    EXPECT_THROW(archive.ReadEntry("bombe.bin", out, false), af::InflateError);
    // Bounded to the byte: a limit of 100 takes exactly 100 bytes and refuses 101.
    const af::ByteView view(stream);
    // One byte less than the real 8388608 is refused, and the exact size is accepted.
    EXPECT_THROW(af::InflateBlock(view, 0, zeros.size() - 1), af::InflateError);
    EXPECT_EQ(af::InflateBlock(view, 0, zeros.size()).size(), zeros.size());
}

TEST_F(ArchiveTest, FolderThatCannotBeCreatedRaises) {
    TArchive archive;
    archive.OpenFile(packed().Separate);
    const std::string folder = temp_ / "ziel\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    WriteWhole(folder + "Daten", "eine Datei, kein Ordner");
    try {
        Extract(archive, folder);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), folder + "Daten\rkann nicht angelegt werden (183)");
    }
}

// A separate archive whose only entry lies beyond 2 GiB; the gap is sparse.
TEST_F(ArchiveTest, SeparateArchiveAbove2GiB) {
    const std::string content = "jenseits von zwei Gibibyte";
    const af::Bytes stream =
        af::CompressBlock(af::ByteView(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), 6);
    af::PackedEntry entry;
    entry.Name = "weit.txt";
    // This is 2147483664, just past 2147483647, the largest signed 32-bit number; an offset kept
    // in such a number would turn negative.
    entry.Offset = (1ull << 31) + 16;
    entry.Size = content.size();
    entry.StoredSize = stream.size();
    entry.FileTime = UtcTime(2022, 2, 2, 2, 2, 2);
    const af::Bytes directory = af::EncodeDirectory({entry}, af::DefaultBlockSize);
    af::Bytes block = af::EncodeBlockPrefix(stream.size());
    block.insert(block.end(), stream.begin(), stream.end());

    const std::string path = temp_ / "gross.pak";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD put = 0, ignored = 0;
    // Has to come before the block is written far behind, so that the gap takes no disk space. The
    // result is not looked at: without sparse files the test only needs more room.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    WriteFile(file, directory.data(), DWORD(directory.size()), &put, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = std::int64_t(entry.Offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    WriteFile(file, block.data(), DWORD(block.size()), &put, nullptr);
    CloseHandle(file);
    ASSERT_EQ(put, block.size());

    TArchive archive;
    archive.OpenFile(path);
    ASSERT_EQ(archive.Count(), 1);
    af::Bytes out;
    EXPECT_EQ(archive.ReadEntry("weit.txt", out, false), std::int64_t(content.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), content);
    const std::string folder = temp_ / "ziel\\";
    EXPECT_TRUE(Extract(archive, folder));
    EXPECT_EQ(ReadWhole(folder + "weit.txt"), content);
    EXPECT_EQ(WriteTime(folder + "weit.txt"), entry.FileTime);
}

}  // namespace

// A cut or damaged archive never leaves a half-written file: the older file
// in the folder either stays as it was or becomes the whole entry, where
// there was none there is none or the whole entry, and the user is told when
// it was not written.
TEST_F(ArchiveTest, CutOrDamagedArchiveNeverLeavesAHalfWrittenFile) {
    TArchive plain;
    plain.OpenFile(packed().Separate);
    const TPackedFile many = plain.Entry(plain.IndexOf(ManyBlockName));
    const std::string separate = ReadWhole(packed().Separate);
    std::vector<std::size_t> blocks;  // where each block of the entry begins
    // StoredSize leaves out the block lengths, so the end moves on by four for each block already
    // found. After three blocks both sides of the comparison hold 3 * 4 bytes of lengths, and the
    // loop ends once the stored bytes are used up.
    for (std::size_t at = std::size_t(many.Offset); at < many.Offset + many.StoredSize + 4 * blocks.size();
         at += 4 + GetU32(separate, at))
        blocks.push_back(at);
    ASSERT_GE(blocks.size(), 10u);

    struct Case {
        std::string title;
        std::function<void(std::string&)> edit;
        bool appended = false;
    };
    std::vector<Case> cases;
    // The last round, with i equal to the number of blocks, cuts behind the final block, where
    // this entry is complete.
    for (std::size_t i = 0; i <= blocks.size(); ++i) {
        const std::size_t end =
            i < blocks.size() ? blocks[i] : std::size_t(many.Offset + many.StoredSize) + 4 * blocks.size();
        // end is captured by value, because the edit runs long after this round is over. A cut at
        // block 0 leaves none of the entry's data, one at block 5 leaves five whole blocks.
        cases.push_back({"cut at block " + std::to_string(i), [end](std::string& b) { b.resize(end); }});
    }
    // The trailer is the last eight bytes, and the sixth byte from the end is the third of its
    // offset. Flipping 0x40 there moves the offset by 0x400000, which is 4 MiB.
    cases.push_back({"trailer", [](std::string& b) { b[b.size() - 6] ^= 0x40; }, true});
    // Takes the first block's stored length off StoredSize, so the directory and the blocks
    // disagree although each block is intact.
    cases.push_back({"directory: StoredSize one block short", [&](std::string& b) {
                         // The record's StoredSize lies 16 bytes before its name.
                         PutU64(b, b.find(ManyBlockName) - 16, many.StoredSize - (blocks[1] - blocks[0] - 4));
                     }});
    // Changes the second byte of the fourth block's length by one, which makes the length 256
    // bytes longer or shorter.
    cases.push_back({"block length", [&](std::string& b) { b[blocks[3] + 1] ^= 0x01; }});
    // Byte 40 lies behind the four bytes of the length, 36 bytes into the compressed stream.
    cases.push_back({"block data", [&](std::string& b) { b[blocks[3] + 40] ^= 0x10; }});

    const SourceFile& source = packed().File(ManyBlockName);
    for (const bool olderFile : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title + (olderFile ? ", older file in place" : ", no file in place"));
            asked.clear();
            const std::string folder = temp_ / "ziel\\";
            const std::string target = folder + ManyBlockName;
            MakeFolders(ExtractFilePath(target));
            // All cases share one folder, so what the case before left there has to go first.
            DeleteFileA(target.c_str());
            const std::string before = olderFile ? "alte Fassung" : "<missing>";
            if (olderFile) {
                WriteWhole(target, before);
                // One hour older than the entry, so a whole entry replaces it without a question.
                SetWriteTime(target, source.Time - 36000000000ull);
            }
            const std::string path = Variant(c.appended ? packed().Appended : packed().Separate, c.edit);

            bool opened = false, extracted = false;
            std::string error;
            try {
                TArchive archive;
                // OpenFile reports trouble by throwing, so getting past the comma means that the
                // archive is open. The archive lives inside the try block and is gone before its
                // file is deleted below.
                opened = c.appended ? archive.OpenAppended(path) : (archive.OpenFile(path), true);
                if (opened) extracted = Extract(archive, folder);
            } catch (const std::exception& e) {
                error = e.what();
            }
            const std::string now = ReadWhole(target);
            EXPECT_TRUE(now == before || now == source.Content) << now.size() << " bytes";
            if (now != source.Content) {
                // Not replaced: the reader said so.
                const std::vector<std::string> texts = Texts();
                // Any one of three signs is enough: an exception, no archive found, or the box for
                // this entry. An old file left in place without a sign would hide the failure.
                const bool told = !error.empty() || !opened ||
                                  std::find(texts.begin(), texts.end(),
                                            std::string(ManyBlockName) + "\rnicht geschrieben") != texts.end();
                EXPECT_TRUE(told) << "extracted " << extracted;
            }
            WIN32_FIND_DATAA found;
            // Partial files are looked for by the ending .~up. The search is meant to fail, so
            // there is a handle to close only when one was found.
            HANDLE search = FindFirstFileA((folder + "Daten\\*.~up").c_str(), &found);
            EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a partial file was left";
            if (search != INVALID_HANDLE_VALUE) FindClose(search);
            EXPECT_TRUE(DeleteFileA(path.c_str())) << "archive file still open";
        }
}
