// The routines of Unpack's flows: the start line's placeholders and the
// extraction folder that is made fresh and deleted again.
#include "exception.h"
#include "extraction_folder.h"
#include "start_line.h"
#include "start_lock.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Drive() { return "E"; }
std::string Temp() { return "C:\\T\\Kestrel_inst\\"; }

TEST(ExpandPlaceholders, Table) {
    // Each entry pairs a name with a function that supplies the text, not with the text itself.
    const std::vector<TSubstitution> table{{"ExeDrive", Drive}, {"TempDir", Temp}};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"§TempDir§setup.exe", "C:\\T\\Kestrel_inst\\setup.exe"},
        {"§tempdir<§x.doc", "C:\\T\\Kestrel_inst\\x.doc"},  // case ignored, "<" dropped
        {"§ExeDrive§:\\a §ExeDrive§", "E:\\a E"},
        {"§Unbekannt§.txt", "Unbekannt.txt"},   // unknown: the bare name
        {"a§§b", "a§b"},                        // two marks give one
        {"Ende§", "Ende§"},                     // a final mark is copied
        {"§TempDir", "C:\\T\\Kestrel_inst\\"},  // name up to the end
        {"ohne", "ohne"},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpandPlaceholders(c.text, table), c.expected) << c.text;
}

// Creates an empty file, or empties one left by an earlier run, because CREATE_ALWAYS accepts
// both. A failed ASSERT leaves only this helper, not the test that called it.
void Write(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// True for folders as well as files, since both have attributes.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// T:\\Clean\\Kestrel_inst\\link is a link to T:\\Clean\\Outside (tests/wine-run.sh): the
// clean-up deletes the folder's many files on threads and never what lies behind the link.
TEST(ExtractionFolder, DeletingNeverFollowsALinkOutOfTheFolder) {
    const std::string folder = "T:\\Clean\\Kestrel_inst", outside = "T:\\Clean\\Outside\\";
    const DWORD link = GetFileAttributesA((folder + "\\link").c_str());
    // An ordinary folder named link is skipped too, because deleting it would prove nothing about
    // links.
    if (link == INVALID_FILE_ATTRIBUTES || !(link & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no link T:\\Clean\\Kestrel_inst\\link (tests/wine-run.sh makes it)";
    for (int i = 0; i < 40; ++i) Write(outside + "keep" + std::to_string(i) + ".txt");
    CreateDirectoryA((folder + "\\Daten").c_str(), nullptr);
    // Even numbers go into the folder itself and odd ones into Daten, fifty each, and the check
    // after the deletion rebuilds the names by the same rule.
    for (int i = 0; i < 100; ++i) Write(folder + (i % 2 ? "\\Daten\\" : "\\") + std::to_string(i) + ".dat");

    DeleteFolderTree(folder, true);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(Exists(outside + "keep" + std::to_string(i) + ".txt")) << i;
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(Exists(folder + (i % 2 ? "\\Daten\\" : "\\") + std::to_string(i) + ".dat")) << i;
    EXPECT_FALSE(Exists(folder + "\\Daten"));
}

// T:\\Clean\\Swapped, where the extraction folder would be, is a link to
// T:\\Clean\\Outside (tests/wine-run.sh). The link is removed as the link and
// the folder made anew, or, where the system cannot remove it without
// following it (Wine), the folder is refused; nothing behind it is touched.
TEST(ExtractionFolder, FolderThatIsALinkIsReplacedOrRefusedNeverFollowed) {
    const std::string folder = "T:\\Clean\\Swapped", outside = "T:\\Clean\\Outside\\";
    const DWORD link = GetFileAttributesA(folder.c_str());
    if (link == INVALID_FILE_ATTRIBUTES || !(link & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no link T:\\Clean\\Swapped (tests/wine-run.sh makes it)";
    Write(outside + "behalten.txt");
    const std::vector<std::string> before = NamesIn(outside);
    try {
        THeldTree tree = FreshFolder(folder);
        const DWORD made = GetFileAttributesA(folder.c_str());
        EXPECT_TRUE((made & FILE_ATTRIBUTE_DIRECTORY) && !(made & FILE_ATTRIBUTE_REPARSE_POINT));
        EXPECT_EQ(NamesIn(folder + "\\"), std::vector<std::string>{});
        EXPECT_TRUE(tree.Delete(true));
    } catch (const Exception& error) {
        // 1920: the link cannot be taken as what it is.
        EXPECT_EQ(std::string(error.what()), folder + "\rkann nicht angelegt werden (1920)");
    }
    EXPECT_EQ(NamesIn(outside), before);
}

TEST(ExtractionFolder, FreshFolderRemovesEverythingThatWasThere) {
    TempFolder root;
    const std::string folder = root / "Kestrel_inst";
    for (const char* sub : {"", "\\a", "\\a\\b", "\\.versteckt"}) CreateDirectoryA((folder + sub).c_str(), nullptr);
    Write(folder + "\\Setup.exe", FILE_ATTRIBUTE_READONLY);
    Write(folder + "\\StartLine.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    Write(folder + "\\a\\b\\tief.txt", FILE_ATTRIBUTE_READONLY);
    Write(folder + "\\.versteckt\\x.exe");
    Write(root / "daneben.txt");

    EXPECT_EQ(FreshFolder(folder).Path(), folder + "\\");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int entries = 0;
    do entries += std::string(found.cFileName) != "." && std::string(found.cFileName) != "..";
    while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(entries, 0);
    EXPECT_TRUE(Exists(root / "daneben.txt"));
}

TEST(ExtractionFolder, DeletingAfterwardsLeavesFoldersWithDotNames) {
    TempFolder root;
    const std::string folder = root / "Kestrel_inst";
    for (const char* sub : {"", "\\Daten", "\\.git"}) CreateDirectoryA((folder + sub).c_str(), nullptr);
    Write(folder + "\\Setup.exe", FILE_ATTRIBUTE_READONLY);
    Write(folder + "\\Daten\\a.txt");
    Write(folder + "\\.git\\config");

    // With false, the .git folder is left alone, so the tree cannot go completely and the result
    // is false, although the other entries have been deleted.
    EXPECT_FALSE(DeleteFolderTree(folder, false));
    EXPECT_FALSE(Exists(folder + "\\Setup.exe"));
    EXPECT_FALSE(Exists(folder + "\\Daten"));
    EXPECT_TRUE(Exists(folder + "\\.git\\config"));

    // With true, names that begin with a dot are deleted as well, so the folder itself can go and
    // the result is true.
    EXPECT_TRUE(DeleteFolderTree(folder, true));
    EXPECT_FALSE(Exists(folder));
}

}  // namespace

namespace {

// A lock taken on another thread: a mutex is its owner thread's again and again.
bool AcquiredElsewhere(TStartLock& lock) {
    bool acquired = false;
    // Joining before the return ensures that the thread has written the result and no longer uses
    // the captured references.
    std::thread([&] { acquired = lock.Acquire(); }).join();
    return acquired;
}

TEST(StartLock, OneStartFlowPerLevelAndTheInstallerItStartsOneDeeper) {
    // A null value removes the variable, so the test starts at level 1 whatever the environment
    // held.
    SetEnvironmentVariableA("KESTREL_INST_LEVEL", nullptr);
    TStartLock first;
    EXPECT_EQ(first.Level(), 1);
    ASSERT_TRUE(first.Acquire());
    {
        // This lock has the same level as first, which still holds it, so it must be refused.
        TStartLock second;
        EXPECT_FALSE(AcquiredElsewhere(second)) << "two Start flows at once";
    }
    // After PassOn a new lock finds itself at level 2. That level is free although first still
    // holds level 1, so an installer can run while the one that started it is waiting.
    first.PassOn();
    {
        TStartLock nested;
        EXPECT_EQ(nested.Level(), 2);
        EXPECT_TRUE(AcquiredElsewhere(nested));
    }
    // "9" is capped at MaxLevel. The other values fall back to 1, even "12", which is a number but
    // has more than one digit.
    for (const char* value : {"9", "x", "12", "0"}) {
        SetEnvironmentVariableA("KESTREL_INST_LEVEL", value);
        EXPECT_EQ(TStartLock().Level(), value[0] == '9' ? TStartLock::MaxLevel : 1) << value;
    }
    SetEnvironmentVariableA("KESTREL_INST_LEVEL", nullptr);
    EXPECT_EQ(ExtractionFolder(2), ExtractionFolder() + "2");
}

// Made by this run or not at all: a folder that is there already (someone
// made it again after the emptying) is refused.
TEST(ExtractionFolder, ProtectedFolderIsMadeNewOrNotAtAll) {
    TempFolder root;
    const std::string folder = root / "Kestrel_inst";
    EXPECT_TRUE(CreateProtectedFolder(folder));
    EXPECT_FALSE(CreateProtectedFolder(folder));
    // The reason must still be the thread's last error when CreateProtectedFolder returns, so that
    // the caller can tell an existing folder from other failures.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Administrators own the folder, and P keeps out entries inherited from the parent. OICI
    // passes the entries on to files and subfolders: administrators and the system get full
    // access, the given user a narrower mask.
    EXPECT_EQ(ExtractionFolderSecurity("S-1-5-21-1-2-3-1001"),
              "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;S-1-5-21-1-2-3-1001)");
}

}  // namespace
