// Whole installations through the engine with the installer's real steps:
// the example project of the script documentation (a program folder, an
// uninstaller beside it, a group with a shortcut, the uninstall entry), a
// second installation over it with a font, and an installation that fails.
// Registry keys, the group folder and the font carry the process id and are
// removed afterwards.
#include "install_engine.h"

#include "file_handler.h"
#include "file_utilities.h"
#include "fonts.h"
#include "ini_document.h"
#include "link_reader.h"
#include "recorded_boxes.h"
#include "program_paths.h"
#include "registry_probe.h"
#include "robot.h"
#include "section_keys.h"
#include "setup_steps.h"
#include "stop_token.h"
#include "text_utilities.h"
#include "temp_folder.h"
#include "test_font.h"
#include "window_asserts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kId = std::to_string(GetCurrentProcessId());
const std::string kProject = "KestrelMyApp" + kId + " 2.0";
const std::string kGroup = "KestrelMyApp" + kId;
const std::string kVendorKey = "Software\\KestrelVendor" + kId;
const std::string kUninstallName = "KestrelMyApp2" + kId;
const std::string kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + kUninstallName;
const std::string kFontFile = "KestrelWholeTahoma.ttf";
const std::string kFontName = "Kestrel Whole Tahoma";
const char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// The example project with this test's names; extra Project keys go behind Part2.
std::string ExampleScript(const std::string& projectExtra = "") {
    return "; MyApp installation\r\n"
           "[Project]\r\n"
           "HeadLine=MyApp 2.0\r\n"
           "Name=" +
           kProject +
           "\r\n"
           "Path=%PDIR%\\MyApp\r\n"
           "Group=" +
           kGroup +
           "\r\n"
           "Version=2.0\r\n"
           "Part1=Main\r\n"
           "Part2=Remove\r\n" +
           projectExtra +
           "\r\n"
           "[Main]\r\n"
           "HeadLine=program files\r\n"
           "Dir=Prog\r\n"
           "TDir=..\r\n"
           "Register=M\\" +
           kVendorKey +
           "\\MyApp\\MyApp.exe=%DIR%MyApp.exe\r\n"
           "File1=*.* /s\r\n"
           "Name=MyApp\r\n"
           "Execute=MyApp.exe\r\n"
           "\r\n"
           "[Remove]\r\n"
           "Name=" +
           kUninstallName +
           "\r\n"
           "UnInst=%DIR%Erasor.exe %DIR%MyApp.ins\r\n"
           "GroupReg=M\\" +
           kVendorKey +
           "\\MyApp\r\n"
           "File1=Erasor.exe\r\n"
           "File2=MyApp.ins\r\n"
           "Icon=-\r\n";
}

class WholeInstallationTest : public ::testing::Test, protected RecordedBoxes {
protected:
    WholeInstallationTest() : RecordedBoxes(Unexpected(IDCANCEL)) {}
    void SetUp() override {
        UserStop.Reset();
        programs = ShellFolderPath("Common Programs", "Programs");
        ASSERT_FALSE(programs.empty());
        groupFolder = programs + "\\" + kGroup;
        fontCopy = WinDir() + "Fonts\\" + kFontFile;
        CleanUp();
        // The installation medium: the script, the program folder and the uninstaller.
        std::filesystem::create_directories(medium / "Prog\\help");
        medium.WriteFile("Prog\\MyApp.exe", "MZ MyApp");
        medium.WriteFile("Prog\\help\\intro.htm", "<p>Hilfe</p>");
        medium.WriteFile("Erasor.exe", "MZ Erasor");
        medium.WriteFile("MyApp.ins", "[Project]\r\n");
    }
    void TearDown() override {
        CleanUp();
        UserStop.Reset();
    }
    void CleanUp() {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kVendorKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject);
        std::error_code ignored;
        std::filesystem::remove_all(groupFolder, ignored);
        RemoveFontResourceA(fontCopy.c_str());
        DeleteFileA(fontCopy.c_str());
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kFontsKey, kFontName + " (TrueType)");
    }

    // Runs Install as Setup does, on a fresh engine with the installer's steps.
    bool Install(const std::string& script) {
        medium.WriteFile("install.ins", script);
        TScriptInstall engine{nullptr, &files};
        engine.Steps = std::make_unique<TSetupSteps>();
        engine.OnScriptRead = [this](const std::string& section, const std::string& key) {
            reads.emplace_back(section, key);
        };
        engine.LoadScript(medium / "install.ins");
        engine.SetTargetFolder(target);
        engine.OnProgress = [this](const std::string& text, const std::string&) {
            if (progress) progress(text);
        };
        std::string memo;
        const bool result = engine.Install(memo);
        unchanged = engine.Unchanged;
        updated = engine.Updated;
        return result;
    }

    std::string Installed(const std::string& name) const {
        std::ifstream file(target + "\\" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    TempFolder medium;
    TempFolder destination;
    // Neither the target folder nor its parent exists yet.
    const std::string target = destination / "Programme\\MyApp";
    std::string programs, groupFolder, fontCopy;
    TFileHandler files;
    // Sees every progress text the engine shows, as the project window does.
    std::function<void(const std::string&)> progress;
    int unchanged = 0, updated = 0;
    // Every section and key the engine and its steps read, in order.
    std::vector<std::pair<std::string, std::string>> reads;
};

// Whether the script checker's table of a section names the key: a plain key,
// or a number after a list's or a paired key's stem.
bool TableNames(const TSectionKeys& keys, const std::string& key) {
    const auto same = [](const char* name, const std::string& text) { return SameTextIgnoringAsciiCase(name, text); };
    for (const char* plain : keys.Plain)
        if (same(plain, key)) return true;
    const std::size_t digits = key.find_last_not_of("0123456789") + 1;
    if (digits == key.size()) return false;
    const std::string stem = key.substr(0, digits);
    for (const char* list : keys.Lists)
        if (same(list, stem)) return true;
    for (const TPairedKey& paired : keys.Paired)
        if (same(paired.Stem, stem)) return true;
    return false;
}

TEST_F(WholeInstallationTest, ExampleProjectInstallsFilesShortcutGroupAndRecords) {
    ASSERT_TRUE(Install(ExampleScript()));
    const std::string folder = target + "\\";

    // Prog lands in the target folder itself, the uninstaller beside it.
    EXPECT_EQ(Installed("MyApp.exe"), "MZ MyApp");
    EXPECT_EQ(Installed("help\\intro.htm"), "<p>Hilfe</p>");
    EXPECT_EQ(Installed("Erasor.exe"), "MZ Erasor");
    EXPECT_EQ(Installed("MyApp.ins"), "[Project]\r\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "Prog"));
    EXPECT_EQ(updated, 4);

    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\MyApp\\MyApp.exe", ""), folder + "MyApp.exe");

    // The project group holds the shortcut of Main only (Remove has Icon=-).
    LinkProperties link;
    CoInitialize(nullptr);
    const bool loaded = ReadLink(groupFolder + "\\MyApp.LNK", link);
    CoUninitialize();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(link.Path, folder + "MyApp.exe");
    EXPECT_EQ(link.Arguments, "");
    EXPECT_EQ(link.WorkingDir, folder);
    EXPECT_EQ(link.IconFile, folder + "MyApp.exe");
    EXPECT_EQ(link.IconIndex, 0);
    std::vector<std::string> groupEntries;
    for (const auto& entry : std::filesystem::directory_iterator(groupFolder))
        groupEntries.push_back(entry.path().filename().string());
    EXPECT_EQ(groupEntries, std::vector<std::string>{"MyApp.LNK"});

    // The uninstall entry of Remove with every value, and its group record.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), kUninstallName);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
              folder + "Erasor.exe " + folder + "MyApp.ins");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize"), "dword:0");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "Publisher"), "");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation"), folder);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayIcon"), "<missing>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\MyApp\\ProgGroup", "1"), groupFolder);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\MyApp\\ProgGroup", "2"), "<missing>");

    // The installs record and the created folders in the order they were made.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject), folder);

    // All of it in the 32-bit view, where the shipped 32-bit Setup writes on
    // 64-bit Windows (Software\Wow6432Node); the 64-bit view holds none of it.
    if (Is64BitWindows()) {
        EXPECT_EQ(
            RegistryText(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Kestrel\\Installs", kProject, KEY_WOW64_64KEY),
            folder);
        const std::pair<std::string, std::string> written[] = {{"Software\\Kestrel\\Installs", kProject},
                                                               {kUninstallKey, "DisplayName"},
                                                               {kVendorKey + "\\MyApp\\MyApp.exe", ""},
                                                               {kVendorKey + "\\MyApp\\ProgGroup", "1"}};
        for (const auto& [key, name] : written)
            EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, name, KEY_WOW64_64KEY), "<missing>") << key;
    }
    TIni record(folder + "Deinst.ins");
    const std::vector<std::pair<std::string, std::string>> pathes = {
        {"P1", destination / "Programme"}, {"P2", target}, {"P3", groupFolder}, {"P4", folder + "help"}, {"P5", ""}};
    for (const auto& [key, path] : pathes) EXPECT_EQ(record.ReadString("Pathes", key, ""), path) << key;
    EXPECT_TRUE(asked.empty());
}

// What Setup reads and what the packer's script checker accepts come from the
// same tables: a key read here that the checker does not know would be
// reported as "never read" in every script that uses it.
TEST_F(WholeInstallationTest, EveryKeyTheInstallationReadsIsOneTheScriptCheckerKnows) {
    ASSERT_TRUE(WriteTestFont(medium / kFontFile, kFontName));
    ASSERT_TRUE(Install(ExampleScript("Font1=" + kFontFile + "\r\nFontName1=" + kFontName + "\r\n")));
    const std::pair<const char*, const TSectionKeys*> tables[] = {
        {ScriptSection::Project, &InstallProjectKeys()},
        {ScriptSection::Register, &RegisterSectionKeys()},
        {ScriptSection::StopRun, &StopRunKeys()},
        {ScriptSection::CheckRun, &NumberedListKeys()},
    };
    std::set<std::string> sections;
    for (const auto& [section, key] : reads) {
        std::string upper = section;
        UpperAnsi(upper);
        sections.insert(upper);
        // Headline's keys are the part names.
        if (SameTextIgnoringAsciiCase(section, ScriptSection::Headline)) continue;
        const TSectionKeys* keys = &InstallPartKeys();
        for (const auto& [name, table] : tables)
            if (SameTextIgnoringAsciiCase(section, name)) keys = table;
        EXPECT_TRUE(TableNames(*keys, key)) << "[" << section << "] " << key;
    }
    // The reads came from the project, both parts and the Register section.
    EXPECT_EQ(sections, (std::set<std::string>{"PROJECT", "HEADLINE", "MAIN", "REMOVE", "REGISTER"}));
}

TEST_F(WholeInstallationTest, InstallGivesTheHandlerItsOwnEventsBack) {
    // A handler that serves a window (or a parent project) keeps its events.
    int filesDone = 0;
    std::vector<std::string> folders;
    files.OnFileDone = [&](TFileHandler&, int) { ++filesDone; };
    files.OnFolderCreated = [&](TFileHandler&, const std::string& folder) { folders.push_back(folder); };
    ASSERT_TRUE(Install(ExampleScript()));
    EXPECT_EQ(filesDone, 0);  // the engine's events served the run
    EXPECT_TRUE(folders.empty());

    ASSERT_TRUE(files.OnFileDone && files.OnFolderCreated);
    files.OnFileDone(files, kFileCopied);
    files.OnFolderCreated(files, "C:\\X");
    EXPECT_EQ(filesDone, 1);
    EXPECT_EQ(folders, std::vector<std::string>{"C:\\X"});
}

TEST_F(WholeInstallationTest, SecondInstallationWithAFontChangesNothing) {
    ASSERT_TRUE(WriteTestFont(medium / kFontFile, kFontName));
    const std::string script = ExampleScript("Font1=" + kFontFile + "\r\nFontName1=" + kFontName + "\r\n");

    ASSERT_TRUE(Install(script));
    EXPECT_EQ(files.CopiedCount, 5);  // four files and the font
    EXPECT_EQ(FileSize64Of(fontCopy), FileSize64Of(medium / kFontFile));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kFontsKey, kFontName + " (TrueType)"), kFontFile);
    const int broadcasts = FontChangeBroadcasts();

    files.ResetCounters();
    ASSERT_TRUE(Install(script));
    EXPECT_EQ(files.CopiedCount, 0);
    EXPECT_EQ(files.SkippedCount, 5);
    EXPECT_EQ(unchanged, 5);
    EXPECT_EQ(updated, 0);
    EXPECT_EQ(FontChangeBroadcasts(), broadcasts);

    // No folder was created the second time: the first list stays whole.
    TIni record(target + "\\Deinst.ins");
    EXPECT_EQ(record.ReadString("Pathes", "P1", ""), destination / "Programme");
    EXPECT_EQ(record.ReadString("Pathes", "P4", ""), target + "\\help");
    EXPECT_EQ(record.ReadString("Fonts", "FO1", ""), kFontName);
    EXPECT_TRUE(asked.empty());
}

TEST_F(WholeInstallationTest, FailedInstallationStillLeavesItsRecords) {
    DeleteFileA((medium / "Erasor.exe").c_str());
    answer = [](const TMessageRequest&) { return IDCANCEL; };

    EXPECT_FALSE(Install(ExampleScript()));

    // Cancel on the missing uninstaller stops before the uninstall entry.
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.front().Text.find("Erasor.exe"), std::string::npos) << asked.front().Text;
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"), "<missing>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject), target + "\\");
    TIni record(target + "\\Deinst.ins");
    EXPECT_EQ(record.ReadString("Pathes", "P2", ""), target);
    EXPECT_EQ(record.ReadString("Pathes", "P4", ""), target + "\\help");
}

// The stop flag set where the engine tests it: the window's "Abbrechen"
// pressed while a step's progress text shows or a file is being copied, or a
// Cancel answer. What was done before stays, nothing after it is done, and an
// old file that the copy was replacing stays whole.
TEST_F(WholeInstallationTest, CancelAtEachPhaseLeavesWhatWasDoneAndNothingAfter) {
    const std::string fileType = ".kmyapp" + kId;
    const std::string fileTypeKey = fileType + "\\shell\\open\\command";
    // The example project whose program part registers a file type.
    const auto withFileType = [&](const std::string& projectExtra) {
        std::string script = ExampleScript(projectExtra);
        script.insert(script.find("Execute=MyApp.exe"), "Extension=kmyapp" + kId + "=%DIR%MyApp.exe %1\r\n");
        return script;
    };
    const std::string partFailed = " ist ein Fehler aufgetreten.\rSoll dennoch fortgesetzt werden?";
    const std::string fileTypeQuestion = "bisherige Verknüpfung " + fileType + ": old.exe %1 ersetzen?";
    struct Case {
        const char* phase;
        std::string extra;  // keys of [Project]
        bool oldFileType;   // the file type is registered to another program before
        // Abbrechen is pressed while this shows: a progress text, the copy of a file of that name, or a box
        std::string at;
        std::vector<std::pair<std::string, int>> answers;  // every box, in order
        bool result;
        std::vector<std::string> done;  // what the installation left, in the order of the checks below
    };
    const Case cases[] = {
        {"fonts: Cancel on the font warning",
         "Font1=Fehlt.ttf\r\nFontName1=Fehlt\r\n",
         false,
         "",
         {{"Font Fehlt.ttf nicht installiert!", IDCANCEL}},
         false,
         {}},
        // Before the copy the flag is only tested by the parts' loop and by the
        // copy itself, which then copies nothing; the file type and the shortcut
        // of the first part follow all the same, and the loop stops after it.
        {"program group", "", false, "MakeGroup", {}, true, {"group", "registry value", "file type", "shortcut"}},
        {"registry entries of the first part",
         "",
         false,
         "program files",
         {},
         true,
         {"group", "registry value", "file type", "shortcut"}},
        {"copy of the first part",
         "",
         false,
         "MyApp.exe",
         {{"Im Teil Main" + partFailed, IDNO}},
         false,
         {"group", "registry value"}},
        {"file type",
         "",
         true,
         fileTypeQuestion,
         {{fileTypeQuestion, IDYES}},
         true,
         {"group", "registry value", "new program", "file type", "shortcut"}},
        {"copy of the uninstaller, before its entry",
         "",
         false,
         "Erasor.exe",
         {{"Im Teil Remove" + partFailed, IDNO}},
         false,
         {"group", "registry value", "new program", "file type", "shortcut"}},
    };
    const std::int64_t oldTime = 132000000000000000;  // 2019: older than the medium's files
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        CleanUp();
        DeleteRegistryTree(HKEY_CLASSES_ROOT, fileType);
        std::filesystem::remove_all(destination / "Programme");
        std::filesystem::create_directories(target);
        destination.WriteFile("Programme\\MyApp\\MyApp.exe", "MZ old");
        HANDLE old =
            CreateFileA((target + "\\MyApp.exe").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const FILETIME oldFileTime{DWORD(oldTime), DWORD(oldTime >> 32)};
        SetFileTime(old, nullptr, nullptr, &oldFileTime);
        CloseHandle(old);

        if (c.oldFileType) {
            ASSERT_TRUE(SetRegistryText(HKEY_CLASSES_ROOT, fileTypeKey, "", "old.exe %1"));
        }
        progress = [&](const std::string& text) {
            if (text == c.at) UserStop.Request();
        };
        files.OnProgress = [&](TFileHandler& sender) {
            if (sender.CurrentBytes > 0 && EndsWith("\\" + c.at, sender.DestName)) UserStop.Request();
        };
        std::size_t next = 0;
        asked.clear();
        answer = [&](const TMessageRequest& request) {
            if (next >= c.answers.size()) {
                ADD_FAILURE() << "unexpected box: " << request.Text;
                return IDCANCEL;
            }
            EXPECT_EQ(request.Text, c.answers[next].first);
            if (request.Text == c.at) UserStop.Request();
            return c.answers[next++].second;
        };

        EXPECT_EQ(Install(withFileType(c.extra)), c.result);
        EXPECT_EQ(next, c.answers.size());
        const std::string folder = target + "\\";
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject), folder);
        std::vector<std::string> done;
        const auto check = [&](bool there, const char* what) {
            if (there) done.push_back(what);
        };
        check(std::filesystem::exists(groupFolder), "group");
        check(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\MyApp\\MyApp.exe", "") == folder + "MyApp.exe",
              "registry value");
        const std::string program = Installed("MyApp.exe");
        EXPECT_TRUE(program == "MZ old" || program == "MZ MyApp") << program;
        check(program == "MZ MyApp", "new program");
        check(RegistryText(HKEY_CLASSES_ROOT, fileTypeKey, "") == folder + "MyApp.exe %1", "file type");
        check(std::filesystem::exists(groupFolder + "\\MyApp.LNK"), "shortcut");
        check(std::filesystem::exists(folder + "Erasor.exe"), "uninstaller");
        check(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString") != "<missing>", "uninstall entry");
        EXPECT_EQ(done, c.done);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(destination.Path()))
            EXPECT_EQ(entry.path().string().find(".~up"), std::string::npos) << entry.path().string();
    }
    files.OnProgress = nullptr;
    DeleteRegistryTree(HKEY_CLASSES_ROOT, fileType);
}

}  // namespace

namespace {

// The uninstall script of the example project, as a publisher ships it.
std::string ExampleUninstallScript() {
    return "[Project]\r\n"
           "Name=" +
           kProject +
           "\r\n"
           "UnInstall=" +
           kUninstallName +
           "\r\n"
           "[DelFiles]\r\n"
           "Dir=%\xA7M\\" +
           kVendorKey +
           "\\MyApp\\MyApp.exe\\%\r\n"
           "1=help\\*.*\r\n"
           "2=*.*\r\n"
           "[DelGroups]\r\n"
           "1=M\\" +
           kVendorKey +
           "\\MyApp\r\n"
           "[DelRegistryMachine]\r\n"
           "1=" +
           kVendorKey + "\r\n";
}

std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Installed by the engine with Setup's steps, removed by the real uninstaller
// started with the registered command, as Windows' program list starts it.
TEST_F(WholeInstallationTest, RegisteredUninstallerRemovesTheWholeInstallation) {
    ASSERT_TRUE(CopyFileA((ExeDir() + "Erasor.exe").c_str(), (medium / "Erasor.exe").c_str(), FALSE));
    medium.WriteFile("MyApp.ins", ExampleUninstallScript());
    // What is there before and must be there after: beside the target, in a folder named like it, other keys.
    std::filesystem::create_directories(destination / "Programme\\MyAppData");
    destination.WriteFile("Programme\\MyAppData\\keep.txt", "trap");
    destination.WriteFile("Programme\\keep.txt", "trap");
    const std::string trapKey = kVendorKey + "Other";
    ASSERT_TRUE(SetRegistryText(HKEY_LOCAL_MACHINE, trapKey, "keep", "trap"));
    const std::vector<std::string> before = FolderListing(destination.Path());
    const std::vector<std::string> programsBefore = FolderListing(programs);
    // Erasor's script copies in the temporary folder ("$$$" and up to four hex digits).
    const auto ScriptCopies = [] {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        std::vector<std::string> copies = NamesIn(temp);
        std::erase_if(copies, [](const std::string& name) { return name.rfind("$$$", 0) != 0; });
        return copies;
    };
    const std::vector<std::string> copiesBefore = ScriptCopies();

    ASSERT_TRUE(Install(ExampleScript()));
    const std::string command = RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString");
    ASSERT_EQ(command, target + "\\Erasor.exe " + target + "\\MyApp.ins");
    {
        robot::Program erasor(command);
        HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
        ASSERT_FOUND(window);
        ASSERT_TRUE(robot::ClickButton(window, "Deinstallieren"));
        HWND confirmation = robot::WaitForDialogOtherThan(erasor.Id(), {window});
        ASSERT_FOUND(confirmation);
        EXPECT_EQ(robot::StaticText(confirmation), "Wollen Sie\r" + kProject + "\rwirklich entfernen?");
        ASSERT_TRUE(robot::ClickButton(confirmation, "&Ja"));
        EXPECT_EQ(erasor.WaitForExit(), 0);
    }

    // The running uninstaller cannot take its own file; everything else of the project is gone.
    std::vector<std::string> after = FolderListing(destination.Path());
    std::erase(after, target);
    std::erase(after, target + "\\Erasor.exe");
    EXPECT_EQ(after, before);
    EXPECT_EQ(FolderListing(programs), programsBefore);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\MyApp\\MyApp.exe", ""), "<missing>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"), "<missing>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject), "<missing>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, trapKey, "keep"), "trap");
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, trapKey);
    EXPECT_EQ(ScriptCopies(), copiesBefore);  // Erasor's copy of the script is gone
}
