// A file written beside its target: its temporary name, and a new file that
// only ever stands at the target's name when whole.
#include "replacement_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack_runner.h"
#include "temp_folder.h"

namespace {

TEST(ReplacementFile, TemporaryNameIsNeverLongerThanTheTarget) {
    const struct {
        const char* name;
        int attempt;
        const char* temporary;
    } cases[] = {
        {"Setup.exe", 0, "Setup.~up"},
        {"Setup.exe", 7, "Set.~up07"},
        {"readme", 0, "re.~up"},
        {"ab", 0, "up"},
        {"ab", 12, "12"},
        {"a", 3, "3"},
        {".~up", 0, ".~up"},  // the target's own name: the caller passes over it
    };
    for (const auto& c : cases) {
        const std::string temporary = TReplacementFile::TemporaryName(c.name, c.attempt);
        EXPECT_EQ(temporary, c.temporary) << c.name << " " << c.attempt;
        EXPECT_LE(temporary.size(), std::string(c.name).size());
    }
}

// Written beside a missing target: until it is put in place, a process
// killed meanwhile leaves no file at the target's name (one cut short there
// would count as newer than the archive's entry).
TEST(ReplacementFile, NewFileBesideStandsAtItsNameOnlyWhenWhole) {
    TempFolder folder;
    const std::string target = folder / "ab";
    {
        TReplacementFile file(target, nullptr, TNewFile::Beside);
        ASSERT_TRUE(file.Valid());
        DWORD written = 0;
        WriteFile(file.Get(), "ganz", 4, &written, nullptr);
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"up"});
        EXPECT_TRUE(file.PutInPlace());
    }
    EXPECT_EQ(ReadWhole(target), "ganz");
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"ab"});

    // The target's own name is skipped where the mark is as long as it; a
    // file that carries a temporary name is someone else's.
    folder.WriteFile("up", "fremd");
    const std::string shortName = folder / "up";
    {
        TReplacementFile file(shortName, nullptr, TNewFile::Beside);
        ASSERT_TRUE(file.Valid());
        EXPECT_TRUE(file.PutInPlace());
    }
    EXPECT_EQ(ReadWhole(shortName), "");
    {
        TReplacementFile file(target);  // in place where new; here it replaces
        ASSERT_TRUE(file.Valid());
        EXPECT_TRUE(file.Replaces());
    }
    EXPECT_EQ(ReadWhole(target), "ganz") << "dropped without PutInPlace: the old file stays";
    EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{"ab", "up"}));
}

// A file that cannot be put in place is removed through its own handle: the
// target and whatever else lies in the folder stay as they were.
TEST(ReplacementFile, FileNotPutInPlaceLeavesOnlyWhatWasThere) {
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryA((folder / "ziel").c_str(), nullptr));
    folder.WriteFile("ziel\\innen.txt", "bleibt");
    {
        TReplacementFile file(folder / "ziel", nullptr, TNewFile::Beside);
        ASSERT_TRUE(file.Valid());
        EXPECT_FALSE(file.PutInPlace()) << "a folder replaced by a file";
    }
    {
        TReplacementFile file(folder / "neu.txt", nullptr, TNewFile::Beside);
        ASSERT_TRUE(file.Valid());
    }
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"ziel"});
    EXPECT_EQ(folder.ReadFile("ziel\\innen.txt"), "bleibt");
}

}  // namespace
