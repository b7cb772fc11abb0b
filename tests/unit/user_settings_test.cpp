/*
 * Tests the settings store on the real HKEY_CURRENT_USER, along with the program key that its
 * rootless names hang below and the notice box. The program key is shared by the whole process, so
 * the fixture points it at a key of its own for each test, deletes that key before and after, and
 * then puts the old program key back.
 */
#include "user_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application.h"
#include "message_boxes.h"
#include "recorded_boxes.h"
#include "notice_box.h"
#include "registry_notation.h"

namespace {

const char kSuiteKey[] = "Software\\KestrelTest\\UserSettings";

class UserSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // Removes what an aborted earlier run may have left, since several tests rely on missing
        // keys.
        Clean();
        savedKey_ = ProgramKey();
        // Relative to "Software\" and closed by a backslash: "Options" then lands in
        // Software\KestrelTest\UserSettings\Options, below kSuiteKey, which Clean deletes.
        SetProgramKey("KestrelTest\\UserSettings\\");
    }
    void TearDown() override {
        Clean();
        SetProgramKey(savedKey_);
    }
    static void Clean() {
        // The shared registry object may still hold a key open, and Windows keeps a deleted key
        // half alive until its last handle is closed.
        SharedRegistry().CloseKey();
        RegDeleteTreeA(HKEY_CURRENT_USER, kSuiteKey);
    }
    static bool KeyExists(const std::string& below) {
        HKEY key;
        // Opening never creates the key, so the question does not change the answer.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kSuiteKey) + "\\" + below).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    TUserSettingsRegistry store;

private:
    TString savedKey_;
};

TEST(ProgramKeyTest, ProgramFileNameInLowerCaseWithCapitalFirstLetter) {
    const std::pair<const char*, const char*> cases[] = {
        {"SETUP.EXE", "Kestrel\\Setup.exe\\"},   {"Erasor.exe", "Kestrel\\Erasor.exe\\"},
        {"unpack.EXE", "Kestrel\\Unpack.exe\\"}, {"ÄRGER.EXE", "Kestrel\\ärger.exe\\"},  // only a to z get a capital
        {"1Setup.exe", "Kestrel\\1setup.exe\\"},
    };
    for (const auto& [file, key] : cases) EXPECT_EQ(ProgramKeyFor(file), key) << file;

    const TString saved = ProgramKey();
    InitProgramKey();
    // The name comes from the running program, so this holds only while the test program's file is
    // called unit_tests.exe, in whatever case.
    EXPECT_EQ(ProgramKey(), "Kestrel\\Unit_tests.exe\\");
    // Key ends before the last part of the path, so "Options" itself does not appear in it.
    EXPECT_EQ(ParseRegistryPath("Options").Key, "\\Software\\Kestrel\\Unit_tests.exe\\");
    SetProgramKey(saved);
}

TEST_F(UserSettingsTest, RootlessKeysLandBelowTheProgramKey) {
    EXPECT_TRUE(store.WriteString("Options", "Name", "Wert"));
    store.WriteInteger("Options", "Count", 12);
    store.WriteBool("Options", "On", true);
    store.WriteBool("Options", "Off", false);

    // Starts at 99 so that the 1 found below must come from the registry; the value is read past
    // the store to check how a bool is kept.
    DWORD type = 0, number = 99, size = sizeof(number);
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\KestrelTest\\UserSettings\\Options", "On", RRF_RT_ANY, &type,
                           &number, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(number, 1u);

    EXPECT_EQ(store.ReadString("Options", "Name", "-"), "Wert");
    EXPECT_EQ(store.ReadInteger("Options", "Count", 0), 12);
    // Each default is the opposite of the stored value, so a read that fell back to it would show.
    EXPECT_TRUE(store.ReadBool("Options", "On", false));
    EXPECT_FALSE(store.ReadBool("Options", "Off", true));
    EXPECT_TRUE(store.ReadBool("Options", "Missing", true));
    // A root letter names its own place.
    EXPECT_EQ(store.ReadString("U\\Software\\KestrelTest\\UserSettings\\Options", "Name", "-"), "Wert");
}

TEST_F(UserSettingsTest, ReadsGiveDefaultsAndIntegerReadsCreateTheKey) {
    store.WriteString("Texts", "Empty", "");
    // An empty text counts as no text and gives the default.
    EXPECT_EQ(store.ReadString("Texts", "Empty", "dflt"), "dflt");
    EXPECT_EQ(store.ReadString("NoKey", "Name", "dflt"), "dflt");
    EXPECT_FALSE(KeyExists("NoKey"));
    // Reading a number creates the missing key, unlike reading a text, and still gives the
    // default, here -3.
    EXPECT_EQ(store.ReadInteger("Created", "Name", -3), -3);
    EXPECT_TRUE(KeyExists("Created"));
    EXPECT_FALSE(store.ReadBool("AlsoCreated", "Name", false));
    EXPECT_TRUE(KeyExists("AlsoCreated"));
    // The default stands in for a missing value only; one of the wrong type raises.
    EXPECT_THROW(store.ReadInteger("Texts", "Empty", 0), ERegistryException);
}

TEST_F(UserSettingsTest, DeleteKeyIsRefused) {
    store.WriteString("Kept", "Name", "x");
    EXPECT_THROW(store.DeleteKey("Kept"), EAssertionFailed);
    EXPECT_TRUE(KeyExists("Kept"));
}

TEST(NoticeBoxTest, CaptionIsTheApplicationTitle) {
    const TString savedTitle = Application.Title;
    Application.Title = "Deinstallation";
    const RecordedBoxes boxes(RecordedBoxes::Always(IDOK));
    ShowNotice("Fertig.");
    // Put back before the first ASSERT, which could leave the test early and pass the changed
    // title on to later tests.
    Application.Title = savedTitle;
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].Kind, TMessageKind::Notice);
    EXPECT_EQ(boxes.asked[0].Caption, "Deinstallation");
    EXPECT_EQ(boxes.asked[0].Text, "Fertig.");
    EXPECT_EQ(boxes.asked[0].Buttons, std::vector<int>{IDOK});
    EXPECT_EQ(boxes.asked[0].Style, 0u);
}

}  // namespace
