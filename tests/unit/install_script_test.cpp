// The install script's keys as the engine reads them: defaults, numbered
// lists, conversions, expansions and WinVersion.
#include "install_engine.h"

#include "message_boxes.h"
#include "recorded_boxes.h"
#include "temp_folder.h"
#include "windows_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SetUp and TearDown delete this key with all that lies below it, so it must stay a key no real
// program uses.
const char kTestKey[] = "Software\\KestrelTest\\InstallScript";
// The same key as kTestKey in the notation of the script's placeholders, where "U" stands for
// HKEY_CURRENT_USER. The two must change together, or the placeholders would look where
// SetRegistryValue has not written.
const std::string kTestPath = "U\\Software\\KestrelTest\\InstallScript";

class InstallScriptTest : public testing::Test {
protected:
    // Clearing before the test as well removes what an aborted run left behind. The result is
    // ignored because the key is usually missing here.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }

    // The engine on a script of the given text.
    TScriptInstall& Load(const std::string& text) {
        // Every call overwrites the same file and reloads the same engine. A reference from an
        // earlier Load therefore shows the values of the latest script.
        folder.WriteFile("install.ins", text);
        engine.LoadScript(folder / "install.ins");
        return engine;
    }

    // Writes the text as the unnamed value of the subkey `below`, which is created if it is
    // missing. The ASSERT leaves only this helper: the test itself goes on after a failure.
    static void SetRegistryValue(const std::string& below, const std::string& text) {
        const std::string key = std::string(kTestKey) + "\\" + below;
        // The size counts the terminating null, which REG_SZ data has to include.
        ASSERT_EQ(
            RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, text.c_str(), DWORD(text.size() + 1)),
            ERROR_SUCCESS);
    }
    // Placeholder("Part") gives "%§U\Software\KestrelTest\InstallScript\Part%", which expands to
    // the text set by SetRegistryValue("Part", ...).
    static std::string Placeholder(const std::string& below) { return "%§" + kTestPath + "\\" + below + "%"; }

    TempFolder folder;
    TScriptInstall engine{nullptr};
    // Any question or notice fails the test.
    const RecordedBoxes noBoxes{RecordedBoxes::Unexpected(IDNO)};
};

TEST_F(InstallScriptTest, ScriptWithoutKeysGivesTheDefaults) {
    TScriptInstall& e = Load("; nothing but a comment\r\n[Project]\r\n");
    EXPECT_EQ(e.HeadLine(), "");
    EXPECT_EQ(e.ProposedPath(), "%PDIR%\\Kestrel\\XXX");
    EXPECT_FALSE(e.FromBrisk());
    EXPECT_EQ(e.Group(), "Group= (untitled)");
    EXPECT_EQ(e.GroupName, "Group= (untitled)");
    EXPECT_EQ(e.ParentGroup(), "");
    EXPECT_EQ(e.Color1(), 0xF4F1D7);
    EXPECT_EQ(e.Color2(), 0xCABB88);
    // The argument is the value for a missing key. Asking again with 0 shows that the first
    // default was not kept as the setting.
    EXPECT_EQ(e.Talk(2), 2);
    EXPECT_EQ(e.Talk(0), 0);
    EXPECT_EQ(e.Memo(), "");
    EXPECT_EQ(e.Version(), "°");
    EXPECT_EQ(e.Instit("About text"), "About text");
    // Bytes() and NeededBytes() read the same key, Bytes, but fall back to different values when
    // it is missing.
    EXPECT_EQ(e.Bytes(), 100000);
    EXPECT_EQ(e.NeededBytes(), 0);
    EXPECT_FALSE(e.Need83());
    EXPECT_FALSE(e.RestorePointWanted());
    EXPECT_EQ(e.ScriptRegistryNode(), "");
    EXPECT_TRUE(e.PartNames().empty());
    EXPECT_EQ(e.SourceRoot, folder.Path());
    EXPECT_TRUE(e.ReportMissing);

    // A part without a section: every key at its default, capitals where the name stands in.
    EXPECT_EQ(e.HeadlineText("Main"), "Main");
    EXPECT_EQ(e.PartHeadLine("Main"), "MAIN");
    EXPECT_EQ(e.ShortcutName("Main"), "MAIN");
    EXPECT_EQ(e.FileMacroName("Main", 1), "");
    EXPECT_TRUE(e.PartList("Main", "File").empty());
    EXPECT_TRUE(e.WinVersionAllows("Main"));
}

TEST_F(InstallScriptTest, DefaultsThatFollowOtherKeys) {
    TScriptInstall& e = Load(
        "[Project]\r\nName=My App\r\nIPath=Data\r\n"
        "[Headline]\r\nmain=Hauptteil wird installiert\r\n"
        "[MAIN]\r\nFileMacro2=readme.txt\r\nFileMacro3=a.txt\r\nFileMacroN3=b.txt\r\n");
    // Written after Load, so the first check of ReportMissing still sees true; only the second
    // LoadScript finds the file.
    folder.WriteFile("$MissingList.txt", "");
    EXPECT_EQ(e.HeadLine(), "My App");
    EXPECT_EQ(e.ProjectName, "My App");
    // A relative IPath is taken from the script's folder, and the result ends in a backslash.
    EXPECT_EQ(e.SourceRoot, folder / "Data\\");
    EXPECT_EQ(e.HeadlineText("Main"), "Hauptteil wird installiert");
    // FileMacroN wins over FileMacro of the same number: 3 has both and gives b.txt, 2 has only
    // FileMacro2 and gives readme.txt.
    EXPECT_EQ(e.FileMacroName("main", 2), "readme.txt");
    EXPECT_EQ(e.FileMacroName("main", 3), "b.txt");
    EXPECT_TRUE(e.ReportMissing);  // looked at when the script is loaded
    e.LoadScript(folder / "install.ins");
    EXPECT_FALSE(e.ReportMissing);
}

TEST_F(InstallScriptTest, ListsEndAtTheFirstMissingOrEmptyValue) {
    TScriptInstall& e = Load(
        "[Project]\r\nPart1=Main\r\nPart3=Never\r\n"
        "Win1=a.dll\r\nWin2=''\r\nWin3=c.dll\r\n"
        "File1=ignored.txt\r\n"  // file lists are part keys
        "[Main]\r\nFile1=a.txt\r\nFile2=b.txt\r\nFile4=d.txt\r\nFileNoCopy2=1\r\n");
    // Part2 is missing, so the walk stops there and never reaches Part3. Win2 is present, but its
    // quotes hold nothing, which ends that list just the same.
    EXPECT_EQ(e.PartNames(), std::vector<std::string>{"Main"});
    EXPECT_EQ(e.ProjectList("Win"), std::vector<std::string>{"a.dll"});
    EXPECT_EQ(e.PartList("Main", "File"), (std::vector<std::string>{"a.txt", "b.txt"}));
    // The default is false, so true can only come from FileNoCopy2 in [Main].
    EXPECT_TRUE(e.PartBool("Main", TInstallScript::ListKey("FileNoCopy", 2), false));
    EXPECT_EQ(e.PartListEntry("main", "File", 4), "d.txt");  // readable by number, not part of the list
}

// The leading digits are kept and the rest dropped: Part holds four, so 12345 becomes Part1234,
// and File holds three, so 1000 becomes File100. A number that is too long thus names the key of a
// smaller one, which is why list walks need an upper bound.
TEST_F(InstallScriptTest, NumbersAreCutToTheDigitsOfTheirList) {
    const struct {
        const char* stem;
        int number;
        const char* key;
    } cases[] = {
        {"Part", 1234, "Part1234"},
        {"Part", 12345, "Part1234"},
        {"File", 999, "File999"},
        {"File", 1000, "File100"},
        {"FileNoCopy", 1234, "FileNoCopy123"},
        {"FontName", 4567, "FontName456"},
        {"R", 1234567, "R123456"},
        {"Register", 12345678, "Register12345678"},
        {"RegisterX", 12345678, "RegisterX12345678"},
        {"URLDir", 12345, "URLDir12345"},
        {"S", 12345, "S12345"},
        {"", 12345, "12345"},
    };
    for (const auto& c : cases) EXPECT_EQ(TInstallScript::ListKey(c.stem, c.number), c.key) << c.stem << c.number;
}

TEST_F(InstallScriptTest, ListLengthIsBoundedByItsDigits) {
    std::string text = "[Project]\r\n";
    // One more than three digits can hold, so Win passes its limit while Part, with four digits,
    // still takes all the entries.
    for (int n = 1; n <= 1000; ++n) {
        text += "Win" + std::to_string(n) + "=w" + std::to_string(n) + "\r\n";
        text += "Part" + std::to_string(n) + "=p" + std::to_string(n) + "\r\n";
    }
    TScriptInstall& e = Load(text);
    const std::vector<std::string> win = e.ProjectList("Win");
    // ASSERT rather than EXPECT, because back() on an empty list would be undefined.
    ASSERT_EQ(win.size(), 999u);  // Win1000 would be read as Win100 again
    EXPECT_EQ(win.back(), "w999");
    const std::vector<std::string> parts = e.PartNames();
    ASSERT_EQ(parts.size(), 1000u);
    EXPECT_EQ(parts.back(), "p1000");
}

TEST_F(InstallScriptTest, ProjectListsAndMemoExpandRegistryPlaceholders) {
    SetRegistryValue("Part", "Main");
    SetRegistryValue("Memo", "Version 3");
    // The value exists and is empty, so Font1 tests an expansion to nothing and not a missing
    // registry value.
    SetRegistryValue("Empty", "");
    TScriptInstall& e =
        Load("[Project]\r\nPart1=" + Placeholder("Part") + "\r\nPart2=Extra" + Placeholder("Part") +
             "\r\nMemo=Installiert " + Placeholder("Memo") + "\r\nFont1=" + Placeholder("Empty") +
             "\r\nFont2=b.ttf\r\nFontName2=" + Placeholder("Memo") + "\r\nVersion=" + Placeholder("Memo") + "\r\n");
    EXPECT_EQ(e.PartNames(), (std::vector<std::string>{"Main", "ExtraMain"}));
    EXPECT_EQ(e.Memo(), "Installiert Version 3");
    EXPECT_TRUE(e.ProjectList("Font").empty());  // an entry that expands to nothing ends the list
    // Reading by number does not walk the list, so the missing FontName1 does not matter.
    EXPECT_EQ(e.ProjectListEntry("FontName", 2), "Version 3");
    EXPECT_EQ(e.Version(), Placeholder("Memo"));  // a key without expansion
}

// Text that is no number gives 0 and not the default, so "abc" makes Bytes() 0, while an empty
// value makes it 100000. "$" marks hexadecimal: $10 is 16. For Need83 only "0" and an empty value
// mean false; "no" and " 0" with its leading blank both count as true.
TEST_F(InstallScriptTest, IntegerAndFlagConversions) {
    const struct {
        const char* line;
        std::int64_t progressBytes, neededBytes;
        bool need83;
    } cases[] = {
        {"Bytes=abc\r\nNeed83=0", 0, 0, false},
        {"Bytes=$10\r\nNeed83=no", 16, 16, true},
        {"Bytes=2000000000\r\nNeed83=1", 2000000000, 2000000000, true},
        {"Bytes=12 \r\nNeed83= 0", 0, 0, true},       // a trailing blank fails the conversion
        {"Bytes=''\r\nNeed83=''", 100000, 0, false},  // empty values take the defaults
    };
    for (const auto& c : cases) {
        TScriptInstall& e = Load(std::string("[Project]\r\n") + c.line + "\r\n");
        EXPECT_EQ(e.Bytes(), c.progressBytes) << c.line;
        EXPECT_EQ(e.NeededBytes(), c.neededBytes) << c.line;
        EXPECT_EQ(e.Need83(), c.need83) << c.line;
    }
    // Key names ignore letter case.
    EXPECT_EQ(Load("[project]\r\nTalk=1\r\n").Talk(2), 1);
    EXPECT_EQ(Load("[Project]\r\ntalk=3\r\nColor1=$FF\r\n").Talk(2), 3);
    // `engine` is the object Load has just returned, so this reads $FF from the script loaded one
    // line above.
    EXPECT_EQ(engine.Color1(), 255);
}

TEST_F(InstallScriptTest, ExpansionKindsApplyTheirOrder) {
    // A registry value that holds a directory placeholder shows which expansion ran first.
    SetRegistryValue("Folder", "%DIR%bin");
    // The script's own text holds no %DIR%; it appears only once the registry placeholder has been
    // expanded. Dir alone therefore changes nothing, and DirThenRegistry leaves %DIR% standing
    // because its directory step is already over.
    const std::string value = Placeholder("Folder") + "\\x";
    const struct {
        TExpansion kind;
        std::string dir;
        std::string expected;
        bool complete;
    } cases[] = {
        {TExpansion::None, "C:\\T\\", value, true},
        {TExpansion::Registry, "C:\\T\\", "%DIR%bin\\x", true},
        {TExpansion::RegistryThenDir, "C:\\T\\", "C:\\T\\bin\\x", true},
        {TExpansion::RegistryThenDir, "", "bin\\x", false},
        {TExpansion::Dir, "C:\\T\\", value, true},
        {TExpansion::DirThenRegistry, "C:\\T\\", "%DIR%bin\\x", true},
    };
    TScriptInstall& e = Load("[Main]\r\nUnInst=" + value + "\r\n");
    for (const auto& c : cases) {
        std::string text;
        // The return value turns false only where %DIR% had to be filled from an empty directory.
        // The text is still delivered then, as "bin\x".
        EXPECT_EQ(e.PartExpanded("main", "UnInst", "", c.kind, c.dir, text), c.complete) << int(c.kind);
        EXPECT_EQ(text, c.expected) << int(c.kind);
    }
    std::string text;
    // [Main] has no Execute key, so the given default comes back and counts as complete.
    EXPECT_TRUE(e.PartExpanded("main", "Execute", "MAIN.EXE", TExpansion::RegistryThenDir, "C:\\T\\", text));
    EXPECT_EQ(text, "MAIN.EXE");
}

// Platform 1 is the Windows 95 family and 2 the NT family, as in the Win32 version structures.
// VersionKnown is set here, so the case of an unknown system has to use a default TWindowsFacts
// instead.
TWindowsFacts Facts(DWORD platform, DWORD major, DWORD minor, const char* product, bool is64Bit = false,
                    bool ntKeyOpened = true) {
    TWindowsFacts facts;
    facts.VersionKnown = true;
    facts.PlatformId = platform;
    facts.Major = major;
    facts.Minor = minor;
    facts.ProductName = product;
    facts.NtKeyOpened = ntKeyOpened;
    facts.Is64Bit = is64Bit;
    return facts;
}

// A system is selected when its short name occurs anywhere in the value, whatever the letter case
// or separator: "98" is found even in "1998". ME goes by the name "98", so "98" selects it and
// "ME" does not. An empty value restricts nothing.
TEST(InstallScriptWinVersion, SelectsByTheShortNameOfTheClassifiedSystem) {
    const TWindowsFacts win95 = Facts(1, 4, 0, "Microsoft Windows 95");
    const TWindowsFacts win98 = Facts(1, 4, 10, "Microsoft Windows 98");
    const TWindowsFacts me = Facts(1, 4, 90, "Microsoft Windows ME");
    const TWindowsFacts nt = Facts(2, 4, 0, "", false, false);
    const TWindowsFacts w2000 = Facts(2, 5, 0, "Microsoft Windows 2000");
    const TWindowsFacts xp = Facts(2, 5, 1, "Microsoft Windows XP");
    const TWindowsFacts w2003 = Facts(2, 5, 2, "Microsoft Windows Server 2003");
    const TWindowsFacts vista = Facts(2, 6, 0, "Windows Vista (TM) Ultimate");
    TWindowsFacts unknown;
    const struct {
        const char* what;
        TWindowsFacts facts;
        const char* value;
        bool selected;
    } cases[] = {
        {"95", win95, "95", true},
        {"95", win95, "98", false},
        {"98", win98, "98,ME", true},
        {"ME", me, "98", true},
        {"ME", me, "ME", false},
        {"98 in 1998", win98, "1998", true},
        {"NT", nt, "nt", true},
        {"NT", nt, "2000", false},
        {"2000", w2000, "XP", false},
        {"2000", w2000, "XP 2000", true},
        {"XP", xp, "XP,Vista", true},
        {"XP", xp, "Vista xp", true},
        {"XP", xp, "Vista", false},
        {"XP", xp, "", true},
        {"2003", w2003, "2003", true},
        {"2003", w2003, "XP", false},
        {"Vista", vista, "vista", true},
        {"Vista", vista, "XP", false},
        // Systems the table leaves out are never restricted.
        {"7", Facts(2, 6, 1, "Windows 7 Professional"), "XP", true},
        {"2008", Facts(2, 6, 0, "Windows Server 2008"), "Vista", true},
        {"XP 64-bit", Facts(2, 5, 2, "Microsoft Windows XP", true), "2003", true},
        {"Vista 64-bit", Facts(2, 6, 0, "Windows Vista", true), "XP", true},
        {"unknown", unknown, "95", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinVersionSelects(c.value, ClassifyWindows(c.facts)), c.selected) << c.what << " / " << c.value;
}

TEST_F(InstallScriptTest, WinVersionOnTheRunningSystem) {
    const std::string name = WinVersionName(WindowsVersion());
    // Has to differ from the running system's name, so "98" steps in when that name is itself
    // "95".
    const std::string other = name == "95" ? "98" : "95";
    // "NT " in front puts the name in second place, so a match has to look beyond the first word.
    // A system without a name gets "XP" and must still be allowed.
    TScriptInstall& e =
        Load("[Own]\r\nWinVersion=NT " + (name.empty() ? "XP" : name) + "\r\n[Other]\r\nWinVersion=" + other + "\r\n");
    EXPECT_TRUE(e.WinVersionAllows("own"));
    // Only a system of the table is held back by another system's name.
    EXPECT_EQ(e.WinVersionAllows("other"), name.empty()) << "system code " << WindowsVersion();
}

}  // namespace
