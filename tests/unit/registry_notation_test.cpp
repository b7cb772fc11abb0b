/*
 * Exercises registry access through paths whose first letter names a root and a prefix, such as
 * "U\Software", against the real registry. Paths without such a letter lie below the program key,
 * and name lookups try the registry node before a branch in HKLM. Program key and node are global
 * settings, so the fixture swaps in test values, clears the test keys before and after, and
 * restores the old settings. Many tests prepare or inspect the values with direct Windows calls,
 * so that an error shared by the reading and writing functions would still show.
 */
#include "registry_notation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_boxes.h"
#include "recorded_boxes.h"
#include "registry_probe.h"

namespace {

// Everything these tests write lies below HKCU\Software\KestrelTest\Notation;
// plain names are looked up below the node KestrelTest, and their fallback
// below HKLM\Software\Kestrel\Notation.
const char kSuiteKey[] = "Software\\KestrelTest\\Notation";
// Lies in HKLM, so it also serves the test of the 32-bit view: Windows keeps two views of
// HKLM\Software, but only one of HKCU\Software.
const char kFallbackKey[] = "Software\\Kestrel\\Notation";
// The suite key in path notation: the letter U stands for HKEY_CURRENT_USER without a prefix. The
// closing backslash lets tests append a name directly.
const char kSuitePath[] = "U\\Software\\KestrelTest\\Notation\\";

// Creates the key if it is missing. A failed ASSERT leaves only this helper; the calling test is
// marked as failed but runs on.
void SetValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueA(root, key.c_str(), name.empty() ? nullptr : name.c_str(), type, data, size),
              ERROR_SUCCESS);
}

void SetText(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
    // The size counts the closing NUL, which a REG_SZ value should contain.
    SetValue(root, key, name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

bool KeyExists(HKEY root, const std::string& key) {
    HKEY opened;
    // The 32-bit view is asked for explicitly, because a 64-bit build would otherwise look in the
    // other one for keys below HKLM\Software.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// Type and bytes of a value as stored; type 0 when missing.
std::pair<DWORD, std::string> Stored(const std::string& key, const std::string& name) {
    char data[512] = {};
    DWORD type = 0, size = sizeof(data);
    // RRF_NOEXPAND keeps %NAME% parts as stored. A value of more than 512 bytes fails here too and
    // is then reported like a missing one.
    if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) !=
        ERROR_SUCCESS)
        return {0, ""};
    // Built with the size, so a NUL stays in the string; that is why the expected texts count one
    // as well.
    return {type, std::string(data, size)};
}

class RegistryNotationTest : public testing::Test {
protected:
    void SetUp() override {
        // Removes what an aborted earlier run may have left, before the tests rely on missing
        // keys.
        Clean();
        savedKey_ = ProgramKey();
        savedNode_ = RegistryNode();
        // Given without "\Software\", which the parsed path has in front; the closing backslash
        // belongs to the setting.
        SetProgramKey("KestrelTest\\Notation\\Program\\");
        SetRegistryNode("KestrelTest");
    }
    void TearDown() override {
        Clean();
        SetProgramKey(savedKey_);
        SetRegistryNode(savedNode_);
    }
    static void Clean() {
        // Comes first because Windows only marks a key as deleted while a handle to it is open,
        // and creating it anew fails until that handle is closed.
        SharedRegistry().CloseKey();
        // The results go unchecked, as the keys need not exist when SetUp calls this.
        RegDeleteTreeA(HKEY_CURRENT_USER, kSuiteKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kSuiteKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kFallbackKey);
    }
    static std::string Key(const std::string& below) { return std::string(kSuiteKey) + "\\" + below; }

private:
    TString savedKey_, savedNode_;
};

TEST_F(RegistryNotationTest, EveryRootLetterGivesItsRootAndPrefix) {
    const std::string program = "\\Software\\KestrelTest\\Notation\\Program\\";
    struct Case {
        const char* path;
        HKEY root;
        std::string key;
        // True whenever a single character stands before the first backslash, even for X, which
        // has no prefix of its own. "MX\Y" and a lone "M" do not qualify and give the program key.
        bool rootLetter;
    };
    const Case cases[] = {
        {"A\\X\\Y", HKEY_CURRENT_USER, "\\Software\\Kestrel\\Brisk.Exe\\Projects\\Proj\\X\\Y", true},
        {"C\\X\\Y", HKEY_CLASSES_ROOT, "\\X\\Y", true},
        {"E\\X\\Y", HKEY_CURRENT_USER, "\\Software\\Kestrel\\X\\Y", true},
        {"F\\X\\Y", HKEY_CURRENT_USER, "\\Software\\Microsoft\\Windows\\Currentversion\\Explorer\\Shell Folders\\X\\Y",
         true},
        {"H\\X\\Y", HKEY_LOCAL_MACHINE, "\\Software\\Kestrel\\Brisk.Exe\\X\\Y", true},
        {"K\\X\\Y", HKEY_LOCAL_MACHINE, "\\Software\\Classes\\X\\Y", true},
        {"M\\X\\Y", HKEY_LOCAL_MACHINE, "\\X\\Y", true},
        {"P\\X\\Y", HKEY_LOCAL_MACHINE, "\\Software\\Kestrel\\Brisk.Exe\\Projects\\Proj\\X\\Y", true},
        {"R\\X\\Y", HKEY_LOCAL_MACHINE, "\\Software\\Kestrel\\X\\Y", true},
        {"U\\X\\Y", HKEY_CURRENT_USER, "\\X\\Y", true},
        {"V\\X\\Y", HKEY_LOCAL_MACHINE, "\\Software\\Microsoft\\Windows\\Currentversion\\X\\Y", true},
        {"Z\\X\\Y", HKEY_CURRENT_USER, "\\Software\\Classes\\X\\Y", true},
        // Lower case names the same key; letters outside the table lie below HKCU without prefix.
        {"m\\X", HKEY_LOCAL_MACHINE, "\\X", true},
        {"p\\X", HKEY_LOCAL_MACHINE, "\\Software\\Kestrel\\Brisk.Exe\\Projects\\Proj\\X", true},
        {"X\\Y", HKEY_CURRENT_USER, "\\Y", true},
        {"M\\", HKEY_LOCAL_MACHINE, "\\", true},
        // Without root letter: the program key, the text itself not included.
        {"Options", HKEY_CURRENT_USER, program, false},
        {"MX\\Y", HKEY_CURRENT_USER, program, false},
        {"M", HKEY_CURRENT_USER, program, false},
        {"", HKEY_CURRENT_USER, program, false},
    };
    for (const Case& c : cases) {
        // The project name enters only the A and P paths: "P\X\Y" becomes
        // "\Software\Kestrel\Brisk.Exe\Projects\" + "Proj" + "\X\Y".
        const TRegistryPath parsed = ParseRegistryPath(c.path, "Proj");
        EXPECT_EQ(parsed.Root, c.root) << c.path;
        EXPECT_EQ(parsed.Key, c.key) << c.path;
        EXPECT_EQ(parsed.HasRootLetter, c.rootLetter) << c.path;
    }
    // Without a project name its place stays empty, which leaves two backslashes in a row after
    // Projects.
    EXPECT_EQ(ParseRegistryPath("A\\X").Key, "\\Software\\Kestrel\\Brisk.Exe\\Projects\\\\X");
}

TEST_F(RegistryNotationTest, WritesLandWhereThePathSays) {
    WriteRegString(std::string(kSuitePath) + "Deep\\Er", "Name", "Grüße");
    // "Options" has no root letter, so the value lands in Program\Options, while the empty path in
    // the next call means the program key itself.
    WriteRegInteger("Options", "Count", -5);
    WriteRegString("", "Top", "at the program key");

    // The length 6 is five letters of one byte each and the NUL. Without it the string would end
    // before the NUL and not match the stored bytes.
    EXPECT_EQ(Stored(Key("Deep\\Er"), "Name"), std::make_pair(DWORD(REG_SZ), std::string("Grüße\0", 6)));
    const int minusFive = -5;
    // A negative number is stored as its four raw bytes, so -5 lies in the registry as 0xFFFFFFFB
    // and comes back as -5 when read as an int.
    EXPECT_EQ(Stored(Key("Program\\Options"), "Count"),
              std::make_pair(DWORD(REG_DWORD), std::string(reinterpret_cast<const char*>(&minusFive), 4)));
    EXPECT_EQ(Stored(Key("Program"), "Top").second, std::string("at the program key\0", 19));

    // Read back through a lower-case root letter and the root-less form.
    EXPECT_EQ(ReadRegString("u\\Software\\KestrelTest\\Notation\\Deep\\Er", "Name", "-"), "Grüße");
    EXPECT_EQ(ReadRegInteger("Options", "Count", 0), -5);
    EXPECT_EQ(ReadRegString("", "Top", "-"), "at the program key");
}

// Checked from outside: the notation and the key functions use the keys the
// shipped 32-bit programs get on 64-bit Windows (Software\Wow6432Node), in
// the 64-bit build too; reads come from there as well.
TEST_F(RegistryNotationTest, KeysLieInThe32BitView) {
    const std::string view = std::string(kFallbackKey) + "\\View";
    const std::string sub = view + "\\Sub";
    ASSERT_TRUE(WriteRegString("M\\" + view, "Name", "written"));
    HKEY created = nullptr;
    ASSERT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, sub.c_str(), KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
    RegCloseKey(created);

    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, view, "Name"), "written");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, sub));
    // A 32-bit Windows has only one view, so the two checks with KEY_WOW64_64KEY would make no
    // sense there.
    if (Is64BitWindows()) {
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, view, "Name", KEY_WOW64_64KEY), "<missing>");
        // Seen from the 64-bit view, the 32-bit keys lie below Wow6432Node, so this is the very
        // value written above under its short path.
        EXPECT_EQ(
            RegistryText(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Kestrel\\Notation\\View", "Name", KEY_WOW64_64KEY),
            "written");
    }
    ASSERT_TRUE(SetRegistryText(HKEY_LOCAL_MACHINE, view, "Set", "from outside"));
    EXPECT_EQ(ReadRegString("M\\" + view, "Set", "-"), "from outside");

    // A trailing backslash names no key below the parent: nothing is deleted.
    EXPECT_NE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, sub + "\\"), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, sub));
    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, sub), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, sub));
    // A second deletion must report an error, so success means that the key was there and is gone
    // now.
    EXPECT_NE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, sub), ERROR_SUCCESS);
}

TEST_F(RegistryNotationTest, ReadRegStringGivesTheDefaultForMissingOrEmptyValues) {
    SetText(HKEY_CURRENT_USER, Key("Strings"), "Empty", "");
    SetText(HKEY_CURRENT_USER, Key("Strings"), "", "unnamed");
    SetText(HKEY_CURRENT_USER, Key("Strings"), "Full", "text");
    const std::string strings = std::string(kSuitePath) + "Strings";
    // An empty stored text counts as no value, so a caller cannot tell the two apart.
    EXPECT_EQ(ReadRegString(strings, "Empty", "dflt"), "dflt");
    EXPECT_EQ(ReadRegString(strings, "Missing", "dflt"), "dflt");
    EXPECT_EQ(ReadRegString(strings + "\\Nothing", "Full", "dflt"), "dflt");
    // An empty name reads the default value of the key.
    EXPECT_EQ(ReadRegString(strings, "", "dflt"), "unnamed");
    EXPECT_EQ(ReadRegString(strings + "\\", "Full", "dflt"), "text");
    // Reading text leaves a missing key missing, unlike ReadRegInteger, which creates it.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Key("Strings\\Nothing")));
}

TEST_F(RegistryNotationTest, ReadRegIntegerCreatesTheMissingKeyEmpty) {
    EXPECT_EQ(ReadRegInteger(std::string(kSuitePath) + "New\\Key", "Value", 42), 42);
    HKEY created;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Key("New\\Key").c_str(), 0, KEY_READ, &created), ERROR_SUCCESS);
    // Both start at 1, so a query that fails and writes nothing cannot pass for an empty key.
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyA(created, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(created);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 0u);
}

TEST_F(RegistryNotationTest, ValuesOfTheWrongTypeRaise) {
    const DWORD number = 7;
    SetValue(HKEY_CURRENT_USER, Key("Types"), "Number", REG_DWORD, &number, sizeof(number));
    SetText(HKEY_CURRENT_USER, Key("Types"), "Text", "7");
    const std::string types = std::string(kSuitePath) + "Types";
    // The default covers a missing value, not one of another type: that throws, and the text "7"
    // is not converted to a number either.
    EXPECT_THROW(ReadRegString(types, "Number", ""), ERegistryException);
    EXPECT_THROW(ReadRegInteger(types, "Text", 0), ERegistryException);
    EXPECT_EQ(ReadRegInteger(types, "Number", 0), 7);
}

// The path is read as a key with a default value or, failing that, as a key followed by a value
// name: Raw\Key gives the default of Key, and Raw\Named the value Named in Raw.
TEST_F(RegistryNotationTest, ReadRegistryValueReadsKeyDefaultOrLastElementAsValueName) {
    SetText(HKEY_CURRENT_USER, Key("Raw\\Key"), "", "default of key");
    SetText(HKEY_CURRENT_USER, Key("Raw"), "Named", "named value");
    const DWORD letters = 0x00434241;  // "ABC" and a NUL, read as text
    SetValue(HKEY_CURRENT_USER, Key("Raw"), "Number", REG_DWORD, &letters, sizeof(letters));
    // Too long for the function, which reports it as not found instead of giving a shortened text.
    SetText(HKEY_CURRENT_USER, Key("Raw"), "Long", std::string(300, 'x'));
    struct Case {
        std::string path;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {Key("Raw\\Key"), true, "default of key"}, {Key("Raw\\Named"), true, "named value"},
        {Key("Raw\\Number"), true, "ABC"},         {Key("Raw\\Long"), false, ""},
        {Key("Raw\\Missing"), false, ""},          {Key("Nowhere\\Missing"), false, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to prove that a failed read empties the result and does not leave the
        // old text.
        TString value = "stale";
        EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, c.path, value), c.found) << c.path;
        EXPECT_EQ(value, c.value) << c.path;
    }
}

TEST_F(RegistryNotationTest, LookupRegistryNameTriesNodeThenKestrelBranch) {
    SetText(HKEY_CURRENT_USER, Key("Node"), "", "from node");
    SetText(HKEY_CURRENT_USER, Key("Unset"), "", "?");
    // The second place to look: Notation\Unset is tried below the node in HKCU first, then below
    // Software\Kestrel in HKLM.
    ASSERT_TRUE(SetRegistryText(HKEY_LOCAL_MACHINE, std::string(kFallbackKey) + "\\Unset", "", "from machine"));
    SetText(HKEY_CURRENT_USER, Key("Letter"), "", "by letter");
    struct Case {
        std::string name;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {"Notation\\Node", true, "from node"},
        {"Notation\\Unset", true, "from machine"},  // "?" counts as missing
        {"Notation\\Nothing", false, ""},
        {std::string(kSuitePath) + "Letter\\", true, "by letter"},  // one trailing backslash removed
        {std::string(kSuitePath) + "Nothing", false, ""},
    };
    for (const Case& c : cases) {
        TString value;
        EXPECT_EQ(LookupRegistryName(c.name, "", false, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

// The two questions of a missing node value, answered by a script.
TEST_F(RegistryNotationTest, LookupNodeValueAsksUntilTheUserGivesUp) {
    const std::string first =
        "In der Registry ist kein Wert für\rHKEY_CURRENT_USER\\Software\\KestrelTest\\Notation\\Ask "
        "enthalten.\rWollen Sie diesen jetzt eintragen?";
    const std::string second =
        "In der Registry ist kein Wert für\rHKEY_CURRENT_USER\\Notation\\Ask enthalten.\rTragen Sie diesen mit RegEdit "
        "ein!";
    struct Case {
        const char* title;
        std::vector<int> answers;
        // Enters the value while the last scripted question is being answered, as a user would
        // before pressing Yes.
        bool enterOnLastYes;
        std::vector<std::string> expectedTexts;
        std::string expectedValue;
    };
    // Yes to the first question reads the registry again, and No leads to the second. There Yes
    // goes back to the first question, and No ends the lookup with empty text.
    const Case cases[] = {
        {"No, No", {IDNO, IDNO}, false, {first, second}, ""},
        {"Yes after entering", {IDYES}, true, {first}, "entered"},
        {"Yes without entering asks again", {IDYES, IDNO, IDNO}, false, {first, first, second}, ""},
        {"No, Yes starts over", {IDNO, IDYES, IDNO, IDNO}, false, {first, second, first, second}, ""},
    };
    for (const Case& c : cases) {
        // The case "Yes after entering" leaves its value behind; without this the following cases
        // would find it and ask nothing.
        RegDeleteTreeA(HKEY_CURRENT_USER, Key("Ask").c_str());
        RecordedBoxes boxes(RecordedBoxes::Always(IDNO));
        // Replaces the fixed answer once the recorder exists, because the function picks its reply
        // by the length of the recorder's own list.
        boxes.answer = [&](const TMessageRequest&) {
            const size_t count = boxes.asked.size();  // this question included
            if (c.enterOnLastYes && count == c.answers.size()) SetText(HKEY_CURRENT_USER, Key("Ask"), "", "entered");
            // Beyond the script the answer is No, which ends the questions: a lookup that asks too
            // often then fails the size check instead of running on without end.
            return count <= c.answers.size() ? c.answers[count - 1] : IDNO;
        };
        EXPECT_EQ(LookupNodeValue("Notation\\Ask", true), c.expectedValue) << c.title;
        ASSERT_EQ(boxes.asked.size(), c.expectedTexts.size()) << c.title;
        for (size_t i = 0; i < boxes.asked.size(); ++i) {
            EXPECT_EQ(boxes.asked[i].Text, c.expectedTexts[i]) << c.title << " #" << i;
            EXPECT_EQ(boxes.asked[i].Style, UINT(MB_YESNO | MB_ICONQUESTION)) << c.title;
        }
    }

    // With false as the argument, neither lookup may ask: a missing value just gives empty text or
    // the result false.
    const RecordedBoxes boxes(RecordedBoxes::Unexpected(IDNO));
    EXPECT_EQ(LookupNodeValue("Notation\\Missing", false), "");
    TString value;
    EXPECT_FALSE(LookupRegistryName("Notation\\Missing", "", false, value));
    EXPECT_TRUE(boxes.asked.empty());
}

}  // namespace
