#include "registry_placeholders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "registry_notation.h"

namespace {

// Values below HKCU\Software\KestrelTest\Placeholders, the node is KestrelTest.
const char kSuiteKey[] = "Software\\KestrelTest\\Placeholders";

const std::string kPrefix = "U\\Software\\KestrelTest\\Placeholders\\";

std::string Ph(const std::string& below) { return std::string("%§").append(kPrefix).append(below).append("%"); }
// The same with "%+" in front of the "§": quoting on.
std::string Quoted(const std::string& below) { return std::string("%+§").append(kPrefix).append(below).append("%"); }

class RegistryPlaceholdersTest : public testing::Test {
protected:
    void SetUp() override {
        Clean();
        savedNode_ = RegistryNode();
        SetRegistryNode("KestrelTest");
        Set("Bin", "", "C:\\Programs\\App\\bin");
        Set("Dir", "", "C:\\Programs\\App\\");
        Set("Exe", "", "C:\\Programs\\App\\app.exe");
        Set("Quoted", "", "\"C:\\A B\\x.exe\"");
        Set("Percent", "", "50%%");
        Set("Long", "", std::string(100, 'v'));
        Set("", "Version", "2.0");
    }
    void TearDown() override {
        Clean();
        SetRegistryNode(savedNode_);
    }
    static void Set(const std::string& below, const std::string& name, const std::string& text) {
        const std::string key = below.empty() ? kSuiteKey : std::string(kSuiteKey) + "\\" + below;
        ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name.empty() ? nullptr : name.c_str(), REG_SZ,
                                  text.c_str(), DWORD(text.size() + 1)),
                  ERROR_SUCCESS);
    }
    static void Clean() { RegDeleteTreeA(HKEY_CURRENT_USER, kSuiteKey); }

    struct Case {
        std::string text;
        std::string expected;
    };
    template <typename Expand>
    static void Check(const std::vector<Case>& cases, Expand expand) {
        for (const Case& c : cases) {
            TString text = c.text;
            expand(text);
            EXPECT_EQ(text, c.expected) << "input: " << c.text;
        }
    }

private:
    TString savedNode_;
};

TEST_F(RegistryPlaceholdersTest, LongForm) {
    Check(
        {
            {Ph("Bin") + "\\..\\data", "C:\\Programs\\App\\data"},
            {Ph("Bin") + "\\..\\..\\x", "C:\\Programs\\x"},
            {Ph("Bin") + "\\..", "C:\\Programs\\App\\"},
            {Ph("Dir") + "\\sub", "C:\\Programs\\App\\sub"},
            {Ph("Dir") + "sub", "C:\\Programs\\App\\sub"},
            {Quoted("Bin"), "\"C:\\Programs\\App\\bin\""},
            {Quoted("Quoted"), "\"C:\\A B\\x.exe\""},
            // "%+" is removed without a placeholder after it and quotes every later one.
            {"a %+b " + Ph("Bin") + " " + Ph("Dir"), "a %b \"C:\\Programs\\App\\bin\" \"C:\\Programs\\App\\\""},
            {"100%% %DIR%\\x", "100% %DIR%\\x"},
            {"keep " + Ph("Bin").substr(0, Ph("Bin").size() - 1), "keep " + Ph("Bin").substr(0, Ph("Bin").size() - 1)},
            {std::string("[").append(Ph("Missing")).append("]"), "[]"},
            // A missing key whose parent exists: the last element names a value.
            {Ph("Version"), "2.0"},
            // The long form reads the value itself for a name ending in a backslash.
            {Ph("Exe\\"), "C:\\Programs\\App\\app.exe"},
            // The walk passes over an inserted value, so "%%" in it becomes "%".
            {Ph("Percent"), "50%"},
            {Ph("Bin") + Ph("Exe"), "C:\\Programs\\App\\binC:\\Programs\\App\\app.exe"},
            {"%§Placeholders\\Bin%", "C:\\Programs\\App\\bin"},
            {Ph("Long") + std::string(200, 'z'), std::string(100, 'v') + std::string(200, 'z')},
            // A placeholder right behind one that gives empty text is expanded too.
            {Ph("Missing") + Ph("Bin"), "C:\\Programs\\App\\bin"},
            {Ph("Missing") + Ph("Missing") + "%%", "%"},
        },
        [](TString& text) { ExpandRegistryPlaceholders(text); });
}

// A value that names itself would grow without end as the walk passes over
// it; what one placeholder becomes stays within 255 characters, as a value does.
TEST_F(RegistryPlaceholdersTest, ValueNamingItselfEndsAt255Characters) {
    Set("Self", "", "x" + Ph("Self"));
    for (const bool uninstaller : {false, true}) {
        TString text = Ph("Self") + "|tail";
        if (uninstaller)
            ExpandRegistryPlaceholdersUninstaller(text, TString(), false);
        else
            ExpandRegistryPlaceholders(text);
        ASSERT_EQ(text.size(), 255u + 5) << uninstaller;
        EXPECT_EQ(text.substr(0, 10), std::string(10, 'x'));
        EXPECT_EQ(text.substr(255), "|tail");
    }
}

TEST_F(RegistryPlaceholdersTest, ShortForm) {
    Check(
        {
            // A name ending in a backslash gives the folder of the value, without backslash.
            {Ph("Exe\\"), "C:\\Programs\\App"},
            {Ph("Bin") + "\\..\\data", "C:\\Programs\\App\\data"},
            {Quoted("Bin"), "\"C:\\Programs\\App\\bin\""},
            {"[%§Placeholders\\Bin%]", "[]"},  // plain names are not looked up
            {"100%%", "100%"},
            // An insertion that pushes the text beyond 255 characters loses the rest.
            {Ph("Long") + std::string(200, 'z'), std::string(100, 'v') + std::string(155, 'z')},
        },
        [](TString& text) { ExpandRegistryPlaceholdersShort(text); });
}

// The 255-character cut of the short form can end inside an inserted value;
// a placeholder inside the rest of that value is expanded within the cut text.
TEST(RegistryPlaceholders, ShortFormCutInsideAValueWithAPlaceholderInIt) {
    const auto lookup = [](TRegistryLookup, const TString& name) {
        return name == "U\\S" ? std::string(10, 'x') + "%§U\\T%" + std::string(240, 'x') : std::string(50, 'z');
    };
    TString text = std::string(100, 'a') + "%§U\\S%";
    ExpandRegistryPlaceholdersWith(text, TRegistryDialect::Short, lookup);
    EXPECT_EQ(text, std::string(100, 'a') + std::string(10, 'x') + std::string(50, 'z') + std::string(95, 'x'));
}

TEST_F(RegistryPlaceholdersTest, LauncherDialect) {
    Check(
        {
            {"%§Placeholders\\Bin%", "C:\\Programs\\App\\bin"},
            {Ph("Exe\\") + "\\other.exe", "C:\\Programs\\App\\other.exe"},
            {"%§Placeholders\\Exe\\%", "C:\\Programs\\App"},
            {Ph("Bin") + "\\..\\data", "C:\\Programs\\App\\bin\\..\\data"},  // no parent steps
            {Quoted("Dir"), "\"C:\\Programs\\App\\\""},
            {Ph("Long") + std::string(200, 'z'), std::string(100, 'v') + std::string(155, 'z')},
        },
        [](TString& text) { ExpandRegistryPlaceholdersLauncher(text); });
}

}  // namespace
