// Directory placeholders and the folders of an installation: the proposed
// and confirmed target folder and the folders of a part.
#include "directory_placeholders.h"
#include "install_engine.h"

#include "recorded_boxes.h"
#include "registry_probe.h"
#include "temp_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string WithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
}

std::string WindowsFolder() {
    char buffer[MAX_PATH] = {};
    GetWindowsDirectoryA(buffer, MAX_PATH);
    return WithSlash(buffer);
}

std::string SystemFolder() {
    char buffer[MAX_PATH] = {};
    GetSystemDirectoryA(buffer, MAX_PATH);
    return WithSlash(buffer);
}

// The shipped program is 32-bit: its program folder is the 32-bit one
// ("C:\Program Files (x86)" on 64-bit Windows), in the 64-bit build too.
std::string ProgramFilesFolder() {
    char buffer[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, buffer);
    return buffer;
}

// A shell folder value as the shipped 32-bit program reads it, or the fallback when it has none.
std::string ShellFolder(HKEY root, const char* name) {
    const std::string value =
        RegistryText(root, "Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Shell Folders", name);
    return value == "<missing>" || value.empty() ? "C:\\Windows\\Startmenu" : value;
}

TEST(DirectoryPlaceholders, Expansion) {
    const std::string win = WindowsFolder();
    const std::string programs = ProgramFilesFolder();
    ASSERT_FALSE(programs.empty());
    const struct {
        std::string text;
        std::string dir;
        std::string expected;
        bool complete;
    } cases[] = {
        // Names ignore case; the rest of the text keeps its letters.
        {"%pdir%\\MyApp", "", programs + "\\MyApp", true},
        {"Ab%wDiR%cD", "", "Ab" + win + "cD", true},
        // A value ending in "\" swallows the "\" after the placeholder; others keep it.
        {"%WDIR%\\Fonts", "", win + "Fonts", true},
        {"%DIR%\\x", "C:\\T\\", "C:\\T\\x", true},
        {"%DIR%\\x", "C:\\T", "C:\\T\\x", true},
        {"%SDIR%x", "", win + "system\\x", true},
        {"%SDIR32%x", "", SystemFolder() + "x", true},
        {"%SMDIR%|%SPDIR%|%SMDIRA%|%SPDIRA%", "",
         ShellFolder(HKEY_CURRENT_USER, "Start Menu") + "|" + ShellFolder(HKEY_CURRENT_USER, "Programs") + "|" +
             ShellFolder(HKEY_LOCAL_MACHINE, "Common Start Menu") + "|" +
             ShellFolder(HKEY_LOCAL_MACHINE, "Common Programs"),
         true},
        // "%%" is passed over and stays.
        {"100%%", "C:\\T\\", "100%%", true},
        {"%%DIR%", "C:\\T\\", "%%DIR%", true},
        {"%%%DIR%", "C:\\T\\", "%%C:\\T\\", true},
        // The closing "%" of an unknown name may open the next placeholder.
        {"%FOO%DIR%", "C:\\T\\", "%FOOC:\\T\\", true},
        {"%FOO%", "C:\\T\\", "%FOO%", true},
        {"text%", "C:\\T\\", "text%", true},
        {"%DIR", "C:\\T\\", "%DIR", true},
        // Inserted text is not scanned again.
        {"%DIR%%DIR%", "%WDIR%", "%WDIR%%WDIR%", true},
        // Without a value for DIR the placeholder goes and the result says so.
        {"%DIR%MyApp", "", "MyApp", false},
        {"%DIR%%WDIR%x", "", win + "x", false},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(ExpandDirPlaceholders(text, c.dir), c.complete) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(DirectoryPlaceholders, ParentFolder) {
    const struct {
        const char* folder;
        const char* parent;
    } cases[] = {
        {"A\\B\\", "A\\"},         {"A\\B", "A\\"}, {"Prog\\", ""}, {"Prog", ""},
        {"C:\\X\\Y\\", "C:\\X\\"}, {"\\", ""},      {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ParentFolder(c.folder), c.parent) << c.folder;
}

class DirectoryPlaceholdersEngine : public testing::Test, protected RecordedBoxes {
protected:
    DirectoryPlaceholdersEngine() : RecordedBoxes(Always(IDOK)) {}
    void SetUp() override {
        project = "KestrelTest Project " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        RemoveRecords();
    }
    void TearDown() override {
        RemoveRecords();
        RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey);
    }

    TScriptInstall& Load(const std::string& text) {
        folder.WriteFile("install.ins", text);
        engine.LoadScript(folder / "install.ins");
        return engine;
    }

    void SetInstallsRecord(const std::string& folderText) {
        ASSERT_TRUE(SetRegistryText(HKEY_LOCAL_MACHINE, kInstalls, project, folderText));
    }
    void SetSiblingRecord(const std::string& folderText) {
        ASSERT_TRUE(SetRegistryText(HKEY_LOCAL_MACHINE, SiblingKey(), "", folderText));
    }
    void RemoveSiblingRecord() {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Brisk.exe\\Projects\\" + project);
    }
    // Only this test's own value and key.
    void RemoveRecords() {
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstalls, project);
        RemoveSiblingRecord();
    }
    std::string SiblingKey() const { return "Software\\Kestrel\\Brisk.exe\\Projects\\" + project + "\\dir"; }

    static constexpr const char* kInstalls = "Software\\Kestrel\\Installs";
    static constexpr const char* kTestKey = "Software\\KestrelTest\\DirectoryPlaceholders";

    std::string project;
    TempFolder folder;
    TScriptInstall engine{nullptr};
};

TEST_F(DirectoryPlaceholdersEngine, DefaultTargetFolderFromEachSource) {
    const std::string programs = ProgramFilesFolder();
    const std::string script = "[Project]\r\nName=" + project + "\r\nPath=%PDIR%\\Kestrel Test\\X\r\n";
    const std::string withFlag = script + "fromBrisk=1\r\n";

    // Nothing recorded: Path with its directory placeholders expanded.
    Load(script);
    EXPECT_EQ(engine.DefaultTargetFolder(), programs + "\\Kestrel Test\\X");
    EXPECT_EQ(engine.TargetFolder, programs + "\\Kestrel Test\\X\\");

    // The installs record of an earlier installation comes before Path.
    SetInstallsRecord("E:\\Installed\\App");
    Load(script);
    EXPECT_EQ(engine.TargetFolder, "E:\\Installed\\App\\");

    // The sibling product's record counts only with fromBrisk.
    SetSiblingRecord("F:\\Brisk\\Projekt\\");
    Load(script);
    EXPECT_EQ(engine.TargetFolder, "E:\\Installed\\App\\");
    Load(withFlag);
    EXPECT_EQ(engine.TargetFolder, "F:\\Brisk\\Projekt\\");

    RemoveSiblingRecord();
    Load(withFlag);
    EXPECT_EQ(engine.TargetFolder, "E:\\Installed\\App\\");
    EXPECT_TRUE(asked.empty());
}

TEST_F(DirectoryPlaceholdersEngine, PathDefaultsToTheKestrelFolderOfProgramFiles) {
    Load("[Project]\r\nName=" + project + "\r\n");
    EXPECT_EQ(engine.TargetFolder, ProgramFilesFolder() + "\\Kestrel\\XXX\\");
    // %DIR% has no value in Path: it is dropped.
    Load("[Project]\r\nName=" + project + "\r\nPath=%DIR%D:\\Own\r\n");
    EXPECT_EQ(engine.TargetFolder, "D:\\Own\\");
}

TEST_F(DirectoryPlaceholdersEngine, SetTargetFolderAppendsOneBackslash) {
    const struct {
        const char* folder;
        const char* stored;
    } cases[] = {
        {"C:\\X", "C:\\X\\"},
        {"C:\\X\\", "C:\\X\\"},
        {"C:", "C:\\"},
        {"", "\\"},
        {"\\\\srv\\share", "\\\\srv\\share\\"},
    };
    for (const auto& c : cases) {
        engine.SetTargetFolder(c.folder);
        EXPECT_EQ(engine.TargetFolder, c.stored) << c.folder;
    }
}

TEST_F(DirectoryPlaceholdersEngine, PartFoldersForDirAndTDir) {
    const char* destinationKey = "Software\\KestrelTest\\DirectoryPlaceholders\\Dest";
    const std::string destination = "E:\\FromRegistry";
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, destinationKey, nullptr, REG_SZ, destination.c_str(),
                              DWORD(destination.size() + 1)),
              ERROR_SUCCESS);
    const std::string registryPlaceholder = "%§U\\" + std::string(destinationKey) + "%";

    const std::string win = WindowsFolder();
    const std::string t = "D:\\Target\\";
    const std::string s = folder / "Data\\";
    const struct {
        std::string dir, tdir;
        std::string expectedDir, target, copyDestination, source, message;
    } cases[] = {
        {"", "", "", t, t, s, ""},
        {"Prog", "", "Prog\\", t + "Prog\\", t + "Prog\\", s + "Prog\\", ""},
        {"Prog", "..", "Prog\\", t, t, s + "Prog\\", ""},
        {"A\\B", "..", "A\\B\\", t + "A\\", t + "A\\", s + "A\\B\\", ""},
        // A leading "\" names an absolute folder; the files come from the source root.
        {"\\%WDIR%Fonts", "", "\\" + win + "Fonts\\", win + "Fonts\\", win + "Fonts\\", s, ""},
        {"\\%wdir%Fonts", "..", "\\" + win + "Fonts\\", win + "Fonts\\", win + "Fonts\\", s, ""},
        // TDir other than "..": only the copy destination moves; %DIR% is Dir.
        {"Prog", "%DIR%sub", "Prog\\", t + "Prog\\", "Prog\\sub\\", s + "Prog\\", ""},
        {"Prog", "%WDIR%Own", "Prog\\", t + "Prog\\", win + "Own\\", s + "Prog\\", ""},
        {"Prog", registryPlaceholder, "Prog\\", t + "Prog\\", destination + "\\", s + "Prog\\", ""},
        {"Prog\\", "E:\\Copy\\", "Prog\\", t + "Prog\\", "E:\\Copy\\", s + "Prog\\", ""},
        // Registry placeholders stay in Dir.
        {registryPlaceholder, "", registryPlaceholder + "\\", t + registryPlaceholder + "\\",
         t + registryPlaceholder + "\\", s + registryPlaceholder + "\\", ""},
        // A placeholder without value is reported with the value as far as expanded.
        {"Sub%DIR%X", "", "SubX\\", t + "SubX\\", t + "SubX\\", s + "SubX\\", "Gescheiterte Substitution:\rSubX"},
    };
    std::string script = "[Project]\r\nName=" + project + "\r\nIPath=Data\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        script += "[Case" + std::to_string(i) + "]\r\n";
        if (!cases[i].dir.empty()) script += "Dir=" + cases[i].dir + "\r\n";
        if (!cases[i].tdir.empty()) script += "TDir=" + cases[i].tdir + "\r\n";
    }
    Load(script);
    engine.SetTargetFolder("D:\\Target");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("Dir=" + c.dir + " TDir=" + c.tdir);
        asked.clear();
        const TPartFolders folders = engine.PartFolders("CASE" + std::to_string(i));
        EXPECT_EQ(folders.Dir, c.expectedDir);
        EXPECT_EQ(folders.Target, c.target);
        EXPECT_EQ(folders.CopyDestination, c.copyDestination);
        EXPECT_EQ(folders.Source, c.source);
        EXPECT_EQ(folders.DirSubstituted, c.message.empty());
        EXPECT_EQ(Texts(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
}

}  // namespace
