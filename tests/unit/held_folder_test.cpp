// Folders held from their creation until their deletion, with everything in
// them made and deleted through the held handles.
#include "held_folder.h"

#include "exception.h"
#include "replacement_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteThrough(const THeldFolder& folder, const std::string& name, const std::string& text) {
    TReplacementFile file(folder, name);
    ASSERT_TRUE(file.Valid()) << name;
    DWORD written = 0;
    WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr);
    ASSERT_TRUE(file.PutInPlace()) << name;
}

// Nobody renames or removes a held folder, while it still serves as a
// program's working folder; deleting the tree takes read-only files and
// folders too.
TEST(HeldFolder, HeldFoldersCannotBeRenamedButServeAsWorkingFolders) {
    TempFolder root;
    const std::string top = root / "Kestrel";
    ASSERT_TRUE(CreateDirectoryA(top.c_str(), nullptr));
    THeldTree tree = THeldTree::Open(top);
    ASSERT_TRUE(tree.Valid());
    EXPECT_EQ(tree.Path(), top + "\\");
    const THeldFolder& deep = tree.FolderAt("a\\b\\");
    EXPECT_EQ(&tree.FolderAt("A\\B"), &deep) << "one held folder per name, letter case ignored";
    WriteThrough(deep, "f.txt", "tief");
    WriteThrough(tree.Root(), "oben.txt", "oben");
    SetFileAttributesA((top + "\\oben.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    tree.FolderAt("nur lesen");
    SetFileAttributesA((top + "\\nur lesen").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(root.ReadFile("Kestrel\\a\\b\\f.txt"), "tief");

    for (const std::string& held : {top, top + "\\a", top + "\\a\\b"}) {
        EXPECT_FALSE(MoveFileExA(held.c_str(), (held + ".weg").c_str(), 0)) << held;
        EXPECT_FALSE(Exists(held + ".weg")) << held;
    }
    EXPECT_FALSE(RemoveDirectoryA((top + "\\nur lesen").c_str()));
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    EXPECT_TRUE(SetCurrentDirectoryA((top + "\\a\\b").c_str()));
    SetCurrentDirectoryA(before);

    EXPECT_TRUE(tree.Delete(true));
    EXPECT_EQ(NamesIn(root.Path()), std::vector<std::string>{});
}

// T:\Clean\Kestrel_inst\link is a link to T:\Clean\Outside (tests/wine-run.sh).
// Neither a folder nor a file is ever made through it.
TEST(HeldFolder, LinkInAHeldFolderIsNeverEntered) {
    const std::string folder = "T:\\Clean\\Kestrel_inst", outside = "T:\\Clean\\Outside\\";
    const DWORD link = GetFileAttributesA((folder + "\\link").c_str());
    if (link == INVALID_FILE_ATTRIBUTES || !(link & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no link T:\\Clean\\Kestrel_inst\\link (tests/wine-run.sh makes it)";
    const std::vector<std::string> before = NamesIn(outside);
    THeldTree tree = THeldTree::Open(folder);
    ASSERT_TRUE(tree.Valid());
    for (const char* level : {"link", "LINK\\tiefer"}) {
        try {
            tree.FolderAt(level);
            ADD_FAILURE() << level << " was made";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), folder + "\\" + std::string(level, 4) + "\rkann nicht angelegt werden (267)");
        }
    }
    {
        TReplacementFile file(tree.Root(), "link");
        ASSERT_TRUE(file.Valid()) << "written beside the link";
        EXPECT_FALSE(file.PutInPlace()) << "put in the place of a linked folder";
    }
    EXPECT_EQ(NamesIn(outside), before);
    EXPECT_EQ(NamesIn(folder + "\\"), std::vector<std::string>{"link"});
}

}  // namespace
