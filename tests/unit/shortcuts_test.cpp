// Shortcut files written through the shell's link object and read back
// through IShellLinkA: every property, the icon and show-command rules, the
// cut record texts, a failed save and the failure notices.
#include "shortcuts.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link_reader.h"
#include "recorded_boxes.h"
#include "temp_folder.h"

namespace {

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = folder / "tool.exe";
        // Two bytes are enough: the shell's link object only has to find an existing file when the
        // path is set.
        folder.WriteFile("tool.exe", "MZ");
        folder.WriteFile("icons.dll", "MZ");
        CreateDirectoryA((folder / "work").c_str(), nullptr);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override { CoUninitialize(); }

    // Leaves icon file, icon index and show command at their defaults; the tests that need them
    // set them afterwards.
    TLinkData Record(const std::string& linkName) const {
        TLinkData data;
        data.Path = program;
        data.WorkingDir = folder / "work";
        data.LinkFile = folder / linkName;
        data.Arguments = "/s \"two words\"";
        data.Description = "Kestrel Tool";
        return data;
    }

    TempFolder folder;
    std::string program;
};

TEST_F(ShortcutTest, EveryPropertyIsReadBackWithTheIconAndShowRules) {
    struct Case {
        const char* name;
        bool iconFileGiven;
        int iconIndex;
        int showCmd;
        bool iconFromProgram;  // expected icon file: the program, else icons.dll (or none)
        int expectedShow;
    };
    const Case cases[] = {
        {"own icon file", true, 3, SW_SHOWMAXIMIZED, false, SW_SHOWMAXIMIZED},
        {"index without file takes the program", false, 2, SW_SHOWMINNOACTIVE, true, SW_SHOWMINNOACTIVE},
        {"show command 0 opens normally", true, 0, 0, false, SW_SHOWNORMAL},
    };
    for (const Case& c : cases) {
        RecordedBoxes notices(RecordedBoxes::Always(IDOK));
        TLinkData data = Record(std::string(c.name) + ".lnk");
        if (c.iconFileGiven) data.IconFile = folder / "icons.dll";
        data.IconIndex = c.iconIndex;
        data.ShowCmd = c.showCmd;
        EXPECT_EQ(CreateLinkEx(data), 0) << c.name;
        LinkProperties link;
        ASSERT_TRUE(ReadLink(data.LinkFile, link)) << c.name;
        EXPECT_EQ(link.Path, program) << c.name;
        EXPECT_EQ(link.Arguments, "/s \"two words\"") << c.name;
        EXPECT_EQ(link.WorkingDir, folder / "work") << c.name;
        EXPECT_EQ(link.Description, "Kestrel Tool") << c.name;
        EXPECT_EQ(link.IconFile, c.iconFromProgram ? program : folder / "icons.dll") << c.name;
        EXPECT_EQ(link.IconIndex, c.iconIndex) << c.name;
        EXPECT_EQ(link.ShowCmd, c.expectedShow) << c.name;
        EXPECT_EQ(notices.Texts(), std::vector<std::string>()) << c.name;
    }
}

TEST_F(ShortcutTest, NoIconIndexAndNoIconFileSetsNoIcon) {
    TLinkData data = Record("plain.lnk");
    // Index 0 without a file counts as no icon wanted, unlike index 2 in the cases above, so the
    // program is not entered as icon file.
    EXPECT_EQ(CreateLinkEx(data), 0);
    LinkProperties link;
    ASSERT_TRUE(ReadLink(data.LinkFile, link));
    EXPECT_EQ(link.IconFile, "");
    EXPECT_EQ(link.IconIndex, 0);
}

TEST_F(ShortcutTest, RecordTextsAreCutTo145Characters) {
    TLinkData data = Record("long.lnk");
    const std::string longText(200, 'a');
    data.Arguments = longText;
    data.Description = longText;
    // The cut happens on assignment, before any link is made: of 200 characters 145 stay, and no
    // error tells of the other 55.
    EXPECT_EQ(data.Arguments.Str(), std::string(145, 'a'));
    EXPECT_EQ(CreateLinkEx(data), 0);
    LinkProperties link;
    ASSERT_TRUE(ReadLink(data.LinkFile, link));
    EXPECT_EQ(link.Arguments, std::string(145, 'a'));
    EXPECT_EQ(link.Description, std::string(145, 'a'));
}

TEST_F(ShortcutTest, LinkInMissingFolderIsNotWrittenAndNotReported) {
    RecordedBoxes notices(RecordedBoxes::Always(IDOK));
    TLinkData data = Record("missing\\entry.lnk");
    EXPECT_NE(CreateLinkEx(data), 0);
    EXPECT_FALSE(folder.Exists("missing\\entry.lnk"));
    EXPECT_EQ(notices.Texts(), std::vector<std::string>());
}

TEST_F(ShortcutTest, ThreadThatStartedComKeepsItAfterCreateLinkEx) {
    // SetUp started COM on this thread; CreateLinkEx must pair its own start.
    TLinkData data = Record("started.lnk");
    // One CoUninitialize too many inside the call would end COM for this thread, and the ReadLink
    // below would fail.
    EXPECT_EQ(CreateLinkEx(data), 0);
    EXPECT_TRUE(folder.Exists("started.lnk"));
    LinkProperties link;
    EXPECT_TRUE(ReadLink(data.LinkFile, link));  // COM still usable
    EXPECT_EQ(link.Path, program);
}

TEST_F(ShortcutTest, CreateLinkWithoutComGivesMinus3Silently) {
    RecordedBoxes notices(RecordedBoxes::Always(IDOK));
    std::int32_t status = 0;
    std::thread([&] { status = CreateLink(program, "", folder / "nocom.lnk", "", "", "", 0, 0, 0); }).join();
    EXPECT_EQ(status, kLinkObjectFailed);
    EXPECT_FALSE(folder.Exists("nocom.lnk"));
    EXPECT_EQ(notices.Texts(), std::vector<std::string>());
}

TEST_F(ShortcutTest, FailedStepIsReportedAndStopsTheLink) {
    // The shell link answers a target that does not exist with S_FALSE, which counts as failure.
    RecordedBoxes notices(RecordedBoxes::Always(IDOK));
    TLinkData data = Record("failed.lnk");
    data.Path = folder / "missing.exe";
    EXPECT_EQ(CreateLinkEx(data), S_FALSE);
    EXPECT_EQ(notices.Texts(), std::vector<std::string>{"CreateLink: SetPath failed:\r" + (folder / "missing.exe")});
    EXPECT_FALSE(folder.Exists("failed.lnk"));
}

TEST_F(ShortcutTest, ComStartFailureIsReturnedWithoutNotice) {
    // A multithreaded apartment makes CoInitialize fail with RPC_E_CHANGED_MODE, none of the three reported codes.
    RecordedBoxes notices(RecordedBoxes::Always(IDOK));
    std::int32_t status = 0;
    const TLinkData data = Record("mta.lnk");
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        status = CreateLinkEx(data);
        CoUninitialize();
    }).join();
    EXPECT_EQ(status, RPC_E_CHANGED_MODE);
    EXPECT_FALSE(folder.Exists("mta.lnk"));
    EXPECT_EQ(notices.Texts(), std::vector<std::string>());
}

TEST_F(ShortcutTest, CreateLinkSetsAGivenHotKey) {
    const std::string linkFile = folder / "hotkey.lnk";
    // The low byte holds the key and the high byte the modifiers: 'K' is 0x4B, Control and Alt are
    // 2 and 4, together 0x064B.
    const WORD hotKey = MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT);
    EXPECT_EQ(CreateLink(program, "", linkFile, "", "", "", 0, hotKey, 0), 0);
    // The hot key is read through the shell's own interface, with the link file loaded by
    // IPersistFile of the same object.
    IShellLinkA* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&link))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    const std::wstring wide(linkFile.begin(), linkFile.end());
    EXPECT_TRUE(SUCCEEDED(file->Load(wide.c_str(), STGM_READ)));
    WORD readBack = 0;
    link->GetHotkey(&readBack);
    EXPECT_EQ(readBack, hotKey);
    // Both references are given back before TearDown ends COM on this thread.
    file->Release();
    link->Release();
}

}  // namespace
