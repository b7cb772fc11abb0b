#include "file_utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stop_token.h"
#include "temp_folder.h"

namespace {

// Packed DOS date-time of a local time.
int Dos(int year, int month, int day, int hour, int minute, int second) {
    // Seconds are stored halved, so odd ones are rounded down: 8 is kept as 4, and 9 would be too.
    // The year counts from 1980 in the top bits; 2040 gives 60 and stays positive in an int, while
    // 2044 would reach the sign bit.
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second / 2);
}

void SetAttributes(const std::string& path, DWORD attributes) {
    // ASSERT leaves only this helper, not the test that called it; the failure is still recorded.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

std::vector<std::string> Names(const std::vector<TFileEntry>& list) {
    std::vector<std::string> names;
    for (const TFileEntry& entry : list) names.push_back(entry.Name);
    return names;
}

// File names in the order the directory search returns them.
std::vector<std::string> SearchOrder(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    // No match gives an empty list. The handle is invalid then and must not be passed to
    // FindClose.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Folders are left out, so tests that need to see a folder ask for it separately with
        // Exists.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

using Bytes = std::vector<BYTE>;

void AppendUtf16(Bytes& out, const std::wstring& text) {
    // The ending NUL is added here and is part of the output. The low byte goes first: "A" becomes
    // 41 00 00 00.
    for (wchar_t c : text + L'\0') {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

void Align(Bytes& out) {
    while (out.size() % 4) out.push_back(0);
}

// One node of a version resource: length, value length, type, key, value, children.
Bytes VersionNode(const std::wstring& key, const Bytes& value, WORD valueLength, WORD type,
                  const std::vector<Bytes>& children) {
    // The first six bytes hold the three header words. They are filled in last, because the length
    // is known only when the value and the children are in place.
    Bytes node(6, 0);
    AppendUtf16(node, key);
    // Key, value and children start on multiples of four, counted from the start of the node. For
    // "VS_VERSION_INFO" the header and key take 6 + 32 = 38 bytes, so two zero bytes follow.
    // Children land on aligned offsets, so their own inner alignment also holds inside the parent.
    Align(node);
    node.insert(node.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Align(node);
        node.insert(node.end(), child.begin(), child.end());
    }
    // The length covers the header and all children, but no padding after the last child. It is a
    // 16-bit field, so a node must stay below 65536 bytes.
    const WORD header[3] = {static_cast<WORD>(node.size()), valueLength, type};
    memcpy(node.data(), header, sizeof header);
    return node;
}

using StringTable = std::vector<std::pair<std::wstring, std::wstring>>;

// A version resource with one string table per block name ("040704E4", ...).
Bytes VersionResource(const std::vector<std::pair<std::wstring, StringTable>>& blocks) {
    // Built from the inside out, since a parent node needs the finished bytes of its children:
    // strings, then tables, then StringFileInfo, then the root.
    std::vector<Bytes> tables;
    for (const auto& [name, strings] : blocks) {
        std::vector<Bytes> entries;
        for (const auto& [key, text] : strings) {
            Bytes value;
            AppendUtf16(value, text);
            // For text the value length counts characters including the NUL, not bytes. The binary
            // root value below gives its size in bytes and has type 0.
            entries.push_back(VersionNode(key, value, static_cast<WORD>(text.size() + 1), 1, {}));
        }
        tables.push_back(VersionNode(name, {}, 0, 1, entries));
    }
    // The signature marks the block as valid fixed version data; the fields that are not set stay
    // zero.
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x10000;
    const Bytes fixedBytes(reinterpret_cast<BYTE*>(&fixed), reinterpret_cast<BYTE*>(&fixed) + sizeof fixed);
    return VersionNode(L"VS_VERSION_INFO", fixedBytes, sizeof fixed, 0,
                       {VersionNode(L"StringFileInfo", {}, 0, 1, tables)});
}

// A copy of this test program whose only resource is the given version resource.
std::string ProgramWithVersion(const TempFolder& tmp, const Bytes& resource) {
    // The running program serves as the source, so no separate test program has to be supplied.
    // The resource is changed in a copy, as the file of a running program cannot be rewritten.
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string copy = tmp / "program.exe";
    EXPECT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
    // TRUE drops the resources the copy already has, so no other version block can get into the
    // result.
    HANDLE update = BeginUpdateResourceA(copy.c_str(), TRUE);
    EXPECT_NE(update, nullptr);
    EXPECT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(16) /* RT_VERSION */, MAKEINTRESOURCEA(1),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), const_cast<BYTE*>(resource.data()),
                                static_cast<DWORD>(resource.size())));
    // FALSE writes the collected changes to the file; TRUE would throw them away.
    EXPECT_TRUE(EndUpdateResourceA(update, FALSE));
    return copy;
}

}  // namespace

TEST(UtilitiesFileTest, BackslashRules) {
    struct Case {
        std::string path, with, added;
    };
    // The two functions differ on a bare drive: WithBackslash leaves "C:" alone, which means the
    // current folder of that drive, while AddBackslash makes it the root "C:\". Neither turns an
    // empty path into a backslash.
    const Case cases[] = {
        {"C:\\Temp", "C:\\Temp\\", "C:\\Temp\\"},
        {"C:\\Temp\\", "C:\\Temp\\", "C:\\Temp\\"},
        {"C:", "C:", "C:\\"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithBackslash(c.path), c.with) << c.path;
        // AddBackslash changes its argument in place, so it gets a copy and the case stays intact
        // for the messages.
        std::string added = c.path;
        AddBackslash(added);
        EXPECT_EQ(added, c.added) << c.path;
    }
    EXPECT_EQ(ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
    EXPECT_EQ(ExtractFilePath("C:b.txt"), "C:");
    EXPECT_EQ(ExtractFilePath("b.txt"), "");
    // The extension starts at the last dot of the name itself: a dot in a folder name does not
    // count, and a name that starts with its only dot is all extension.
    EXPECT_EQ(ExtractFileExt("C:\\A.B\\C.TAR.GZ"), ".GZ");
    EXPECT_EQ(ExtractFileExt("C:\\A.B\\README"), "");
    EXPECT_EQ(ExtractFileExt("C:.profile"), ".profile");
}

// A free name comes back unchanged. Otherwise a number starting at 0 goes before the extension and
// rises until the name is free, here a.txt, a0.txt, a1.txt.
TEST(UtilitiesFileTest, UniqueFileNameCountsBeforeTheExtension) {
    TempFolder tmp;
    EXPECT_EQ(UniqueFileName(tmp / "a.txt"), tmp / "a.txt");
    tmp.WriteFile("a.txt", "");
    EXPECT_EQ(UniqueFileName(tmp / "a.txt"), tmp / "a0.txt");
    tmp.WriteFile("a0.txt", "");
    EXPECT_EQ(UniqueFileName(tmp / "a.txt"), tmp / "a1.txt");

    // The dot in the folder name must not be taken for an extension, or the number would end up in
    // "x.dir".
    ASSERT_TRUE(CreateDirectoryA((tmp / "x.dir").c_str(), nullptr));
    tmp.WriteFile("x.dir\\data", "");
    EXPECT_EQ(UniqueFileName(tmp / "x.dir\\data"), tmp / "x.dir\\data0");
}

TEST(UtilitiesFileTest, LongPathNameReplacesShortNames) {
    TempFolder tmp;
    ASSERT_TRUE(CreateDirectoryA((tmp / "Long Folder Name").c_str(), nullptr));
    tmp.WriteFile("Long Folder Name\\Some Long File.text", "x");
    char longBase[MAX_PATH] = {}, shortPath[MAX_PATH] = {};
    // The temporary path may itself contain short names, so the expected base is its long form.
    ASSERT_GT(GetLongPathNameA(tmp.Path().c_str(), longBase, MAX_PATH), 0u);
    const std::string base = longBase;
    ASSERT_GT(GetShortPathNameA((tmp / "Long Folder Name\\Some Long File.text").c_str(), shortPath, MAX_PATH), 0u);
    // Makes sure the volume really gives short names; without them the next check would prove
    // nothing.
    ASSERT_EQ(std::string(shortPath).find("Long Folder Name"), std::string::npos) << shortPath;

    EXPECT_EQ(LongPathName(shortPath), base + "Long Folder Name\\Some Long File.text");
    EXPECT_EQ(LongPathName(tmp / "LONG FOLDER NAME\\"), base + "Long Folder Name\\");
    // Expansion ends at the first part that does not exist. The base already ends with a
    // backslash, so the expected result has two. A name without a path gives an empty string.
    EXPECT_EQ(LongPathName(tmp / "missing\\x.txt"), base + "\\");
    EXPECT_EQ(LongPathName("file.txt"), "");
}

// Hidden and read-only files are listed; the system file, the folder that matches the pattern and
// the .dat file are not. The pattern ignores case, so c.TXT is found too.
TEST(UtilitiesFileTest, FileListFindsPlainHiddenAndReadOnlyFilesSorted) {
    TempFolder tmp;
    for (const char* name : {"b.txt", "A.txt", "c.TXT", "h.txt", "r.txt", "s.txt", "x.dat"})
        tmp.WriteFile(name, "12345");
    ASSERT_TRUE(CreateDirectoryA((tmp / "d.txt").c_str(), nullptr));
    SetAttributes(tmp / "h.txt", FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(tmp / "r.txt", FILE_ATTRIBUTE_READONLY);
    SetAttributes(tmp / "s.txt", FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(SetFileDate(tmp / "b.txt", Dos(2009, 7, 14, 10, 30, 8)));

    const std::vector<TFileEntry> plain = FileList(tmp / "*.txt", false, false);
    EXPECT_EQ(Names(plain), (std::vector<std::string>{"A.txt", "b.txt", "c.TXT", "h.txt", "r.txt"}));
    for (const TFileEntry& entry : plain) EXPECT_FALSE(entry.Info.has_value());

    // With both flags on, the names come in capitals and Info is filled; with both off, the names
    // keep their case and Info stays empty.
    const std::vector<TFileEntry> upper = FileList(tmp / "*.txt", true, true);
    EXPECT_EQ(Names(upper), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "H.TXT", "R.TXT"}));
    // Entry 1 is b.txt, whose date was set above. The check has to be an ASSERT because the next
    // lines read through Info.
    ASSERT_TRUE(upper[1].Info.has_value());
    EXPECT_EQ(upper[1].Info->Time, Dos(2009, 7, 14, 10, 30, 8));
    EXPECT_EQ(upper[1].Info->Size, 5);

    EXPECT_TRUE(FileList(tmp / "*.none", false, false).empty());
}

TEST(UtilitiesFileTest, SubFolderListSkipsFilesAndDotNames) {
    TempFolder tmp;
    for (const char* name : {"beta", "Alpha", ".git", "gamma.d"})
        ASSERT_TRUE(CreateDirectoryA((tmp / name).c_str(), nullptr));
    tmp.WriteFile("file", "");
    const std::vector<std::string> expected{"Alpha", "beta", "gamma.d"};
    EXPECT_EQ(SubFolderList(tmp.Path()), expected);
    // A folder given without its last backslash must give the same list.
    std::string withoutBackslash = tmp.Path();
    withoutBackslash.pop_back();
    EXPECT_EQ(SubFolderList(withoutBackslash), expected);
}

TEST(UtilitiesFileTest, EraseFilesDeletesMatchingFilesOfEveryKind) {
    TempFolder tmp;
    for (const char* name : {"a.tmp", "h.tmp", "s.tmp", "keep.txt"}) tmp.WriteFile(name, "x");
    ASSERT_TRUE(CreateDirectoryA((tmp / "sub.tmp").c_str(), nullptr));
    SetAttributes(tmp / "h.tmp", FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(tmp / "s.tmp", FILE_ATTRIBUTE_SYSTEM);

    std::string folder = tmp.Path();
    folder.pop_back();  // the backslash is added
    EXPECT_EQ(EraseFiles(folder, "*.tmp", false, kAnyFileTime), TOutcome::Done);
    EXPECT_EQ(SearchOrder(tmp / "*"), std::vector<std::string>{"keep.txt"});
    EXPECT_TRUE(tmp.Exists("sub.tmp"));
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, kAnyFileTime), TOutcome::NotDone);
}

TEST(UtilitiesFileTest, EraseFilesWithAFolderInTheMaskDeletesInThatFolder) {
    TempFolder tmp;
    ASSERT_TRUE(CreateDirectoryA((tmp / "tools").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((tmp / "tools\\deep").c_str(), nullptr));
    for (const char* name : {"clock.exe", "tools\\clock.exe", "tools\\deep\\clock.exe", "tools\\keep.txt"})
        tmp.WriteFile(name, "x");
    EXPECT_EQ(EraseFiles(tmp.Path(), "tools\\clock.exe", false, kAnyFileTime), TOutcome::Done);
    EXPECT_FALSE(tmp.Exists("tools\\clock.exe"));
    for (const char* kept : {"clock.exe", "tools\\deep\\clock.exe", "tools\\keep.txt"}) EXPECT_TRUE(tmp.Exists(kept)) << kept;

    // Two levels and a wildcard; a folder given without its backslash.
    std::string folder = tmp.Path();
    folder.pop_back();
    EXPECT_EQ(EraseFiles(folder, "tools\\deep\\*.exe", false, kAnyFileTime), TOutcome::Done);
    EXPECT_FALSE(tmp.Exists("tools\\deep\\clock.exe"));
    EXPECT_TRUE(tmp.Exists("clock.exe"));
    EXPECT_EQ(EraseFiles(tmp.Path(), "tools\\clock.exe", false, kAnyFileTime), TOutcome::NotDone);
}

TEST(UtilitiesFileTest, EraseFilesClearsReadOnlyOnlyWhenAsked) {
    TempFolder tmp;
    tmp.WriteFile("r.tmp", "x");
    SetAttributes(tmp / "r.tmp", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, kAnyFileTime), TOutcome::NotDone);
    EXPECT_TRUE(tmp.Exists("r.tmp"));
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", true, kAnyFileTime), TOutcome::Done);
    EXPECT_FALSE(tmp.Exists("r.tmp"));
}

TEST(UtilitiesFileTest, EraseFilesKeepsFilesNewerThanTheLatestTime) {
    TempFolder tmp;
    tmp.WriteFile("old.tmp", "x");
    tmp.WriteFile("new.tmp", "x");
    tmp.WriteFile("future.tmp", "x");
    ASSERT_TRUE(SetFileDate(tmp / "old.tmp", Dos(2005, 1, 1, 12, 0, 0)));
    ASSERT_TRUE(SetFileDate(tmp / "new.tmp", Dos(2010, 1, 1, 12, 0, 0)));
    ASSERT_TRUE(SetFileDate(tmp / "future.tmp", Dos(2040, 1, 1, 12, 0, 0)));

    // A file of exactly the latest time is not later: it goes.
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, Dos(2010, 1, 1, 12, 0, 0)), TOutcome::Done);
    EXPECT_EQ(SearchOrder(tmp / "*.tmp"), std::vector<std::string>{"future.tmp"});

    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, Dos(2005, 1, 1, 0, 0, 0)),
              TOutcome::Done);  // too new counts as done
    EXPECT_TRUE(tmp.Exists("future.tmp"));
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, kAnyFileTime), TOutcome::Done);
    EXPECT_FALSE(tmp.Exists("future.tmp"));
}

TEST(UtilitiesFileTest, EraseFilesStopsAtAFailureOnTheFirstFileOnly) {
    TempFolder tmp;
    for (const char* name : {"a.tmp", "b.tmp", "c.tmp"}) tmp.WriteFile(name, "x");
    const std::vector<std::string> order = SearchOrder(tmp / "*.tmp");
    ASSERT_EQ(order.size(), 3u);

    // The first file visited cannot be deleted: nothing else is tried.
    SetAttributes(tmp / order.front(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, kAnyFileTime), TOutcome::NotDone);
    EXPECT_EQ(SearchOrder(tmp / "*.tmp").size(), 3u);

    // A later file that cannot be deleted is passed over.
    SetAttributes(tmp / order.front(), FILE_ATTRIBUTE_NORMAL);
    SetAttributes(tmp / order[1], FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(EraseFiles(tmp.Path(), "*.tmp", false, kAnyFileTime), TOutcome::Done);
    EXPECT_EQ(SearchOrder(tmp / "*.tmp"), std::vector<std::string>{order[1]});
}

TEST(UtilitiesFileTest, EraseFilesStopsWhenAbortIsRequested) {
    TempFolder tmp;
    tmp.WriteFile("a.tmp", "x");
    UserStop.Request();
    const TOutcome result = EraseFiles(tmp.Path(), "*.tmp", false, kAnyFileTime);
    UserStop.Reset();
    EXPECT_EQ(result, TOutcome::Stopped);
    EXPECT_TRUE(tmp.Exists("a.tmp"));
}

TEST(UtilitiesFileTest, FileDateAndSize) {
    TempFolder tmp;
    tmp.WriteFile("f.bin", "123456");
    // A leap day and the last even second of a day. The second must be even, or the date read back
    // would differ from the one set.
    const int date = Dos(2008, 2, 29, 23, 59, 58);
    EXPECT_TRUE(SetFileDate(tmp / "f.bin", date));
    EXPECT_EQ(FileAgeOf(tmp / "f.bin"), date);
    EXPECT_EQ(FileSize64Of(tmp / "f.bin"), 6);

    EXPECT_FALSE(SetFileDate(tmp / "missing", date));
    EXPECT_EQ(FileAgeOf(tmp / "missing"), -1);
    EXPECT_EQ(FileSize64Of(tmp / "missing"), -1);
}

TEST(UtilitiesFileTest, FileSize64OfReportsSizesBeyond4GB) {
    TempFolder tmp;
    const std::string path = tmp / "big.bin";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // 5 GB plus 3 bytes does not fit in 32 bits: a size cut to its low half would read 1073741827.
    size.QuadPart = 5LL * 1024 * 1024 * 1024 + 3;
    // Moving the end of the file sets the size without writing 5 GB of data. The handle is closed
    // before a possible skip, so the temporary folder can still be removed.
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!sized) GTEST_SKIP() << "the file system takes no sparse 5 GB file";
    EXPECT_EQ(FileSize64Of(path), size.QuadPart);
}

// Differences of up to two packed units, of 2 real seconds, or of one hour with up to 2 seconds
// more or less count as equal. Otherwise the sign tells which date is later.
TEST(UtilitiesFileTest, CompareFileDatesTolerances) {
    struct Case {
        int a, b, result;
    };
    const int base = Dos(2009, 6, 30, 10, 0, 30);
    // Seconds 30 and 34 pack to 15 and 17, two apart and so equal; 36 packs to 18 and is not.
    // Across a minute the packed values jump: 10:00:58 and 10:01:00 end in 29 and 32, three apart,
    // yet they are 2 seconds apart and must be equal. A date of -1, which FileAgeOf gives for a
    // missing file, skips the tolerances: the result is then the plain difference a - b, not just
    // -1 or 1.
    const Case cases[] = {
        {base, base, 0},
        {base, Dos(2009, 6, 30, 10, 0, 32), 0},   // 2 s
        {base, Dos(2009, 6, 30, 10, 0, 34), 0},   // packed values 2 apart
        {base, Dos(2009, 6, 30, 10, 0, 36), -1},  // 6 s
        {Dos(2009, 6, 30, 10, 0, 36), base, 1},
        {Dos(2009, 6, 30, 10, 0, 58), Dos(2009, 6, 30, 10, 1, 0), 0},   // 2 s across a minute
        {Dos(2009, 6, 30, 10, 0, 58), Dos(2009, 6, 30, 10, 1, 2), -1},  // 4 s across a minute
        {Dos(2009, 6, 30, 23, 59, 58), Dos(2009, 7, 1, 0, 0, 0), 0},    // across a month end
        {base, Dos(2009, 6, 30, 11, 0, 30), 0},                         // one hour: daylight saving
        {Dos(2009, 6, 30, 11, 0, 32), base, 0},
        {Dos(2009, 6, 30, 9, 0, 28), base, 0},
        {Dos(2009, 6, 30, 11, 0, 36), base, 1},   // one hour and 6 s
        {base, Dos(2009, 6, 30, 12, 0, 30), -1},  // two hours
        {Dos(2010, 6, 30, 10, 0, 30), base, 1},
        {-1, base, -1 - base},
        {base, -1, base + 1},
        {-1, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareFileDates(c.a, c.b), c.result) << std::hex << c.a << " " << c.b;
}

TEST(UtilitiesFileTest, FileTimesAreFormattedInLocalTime) {
    TempFolder tmp;
    tmp.WriteFile("f.txt", "x");
    SYSTEMTIME local{};
    local.wYear = 2009;
    local.wMonth = 3;
    local.wDay = 7;
    local.wHour = 8;
    local.wMinute = 5;
    local.wSecond = 9;
    local.wMilliseconds = 42;
    FILETIME localTime, utc;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localTime));
    // File times are kept in UTC. Starting from a local time and converting it lets the expected
    // texts be written as fixed strings.
    ASSERT_TRUE(LocalFileTimeToFileTime(&localTime, &utc));
    HANDLE file = CreateFileA((tmp / "f.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &utc));
    // The file was opened without sharing, so the handle has to be closed before FileDateText
    // looks at it.
    CloseHandle(file);

    EXPECT_EQ(FileDateText(tmp / "f.txt"), "07.03.09 08:05:09,042");
    EXPECT_EQ(FileDateText(tmp / "missing.txt"), "");

    // The two halves form one 64-bit count of 100-nanosecond steps.
    const std::int64_t time = (static_cast<std::int64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    // Single letters give numbers without leading zeros, n stands for minutes and z for
    // milliseconds. In the next format, capital letters work the same and text in either kind of
    // quotes is copied as it stands.
    EXPECT_EQ(FormatFileTime(time, "d.m.yyyy h:n:s z"), "7.3.2009 8:5:9 42");
    EXPECT_EQ(FormatFileTime(time, "YYYY-MM-DD 'dd' \"hh\" nn"), "2009-03-07 dd hh 05");
}

TEST(UtilitiesFileTest, VersionInfoListPrefersGermanThenEnglishInKeyOrder) {
    TempFolder tmp;
    const std::string program = ProgramWithVersion(
        tmp, VersionResource({
                 {L"040904E4",
                  {{L"CompanyName", L"English Company"}, {L"ProductName", L"Suite"}, {L"LegalCopyright", L"(c) 2009"}}},
                 {L"040704E4",
                  {{L"Comments", L"Kommentar"},
                   {L"FileVersion", L" 1.2.3 "},
                   {L"CompanyName", L"  Kestrel Soft"},
                   {L"Unlisted", L"x"}}},
             }));
    // The entry already in the list must survive, since results are appended.
    std::vector<std::string> list{"first"};
    VersionInfoList(program, list);
    // CompanyName is in both blocks and comes from 040704E4, although that block is second in the
    // resource. ProductName and LegalCopyright exist only in 040904E4 and are filled in from
    // there. Blanks around values are trimmed, "Unlisted" is dropped, and the order is a fixed one
    // that follows neither block.
    EXPECT_EQ(list, (std::vector<std::string>{"first", "CompanyName=Kestrel Soft", "FileVersion=1.2.3",
                                              "LegalCopyright=(c) 2009", "ProductName=Suite", "Comments=Kommentar"}));
}

TEST(UtilitiesFileTest, VersionInfoListAddsNothingWithoutTheKnownBlocks) {
    TempFolder tmp;
    const std::string program =
        ProgramWithVersion(tmp, VersionResource({{L"041904B0", {{L"CompanyName", L"Russian block"}}}}));
    std::vector<std::string> list;
    VersionInfoList(program, list);
    EXPECT_TRUE(list.empty());

    // A file without a version resource and a file that does not exist both leave the list alone
    // and raise no error.
    tmp.WriteFile("plain.txt", "no version information");
    VersionInfoList(tmp / "plain.txt", list);
    VersionInfoList(tmp / "missing.exe", list);
    EXPECT_TRUE(list.empty());
}
