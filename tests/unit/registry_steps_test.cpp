// The install steps that change the system: registry entries, file types,
// the uninstall entry, program groups and shortcuts, checked against the real
// registry and real files. Every key and folder carries the process id and is
// removed afterwards.
#include "registry_steps.h"

#include "file_handler.h"
#include "file_utilities.h"
#include "ini_document.h"
#include "link_reader.h"
#include "install_engine.h"
#include "recorded_boxes.h"
#include "registry_notation.h"
#include "registry_probe.h"
#include "stop_token.h"
#include "temp_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Must stay in front of the three names below, which are built from it: objects in one file are
// initialised in the order of their definitions.
const std::string kId = std::to_string(GetCurrentProcessId());
const std::string kNode = "KestrelRegStepsTest" + kId;
const std::string kUninstallName = "KestrelUninstTest" + kId;
// Holds no dot. The tests add "." for the key of the extension and "file" for that of the file
// type.
const std::string kExtension = "kst" + kId;
// Ends in a backslash, so the entry's name can follow directly.
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void SetDefault(HKEY root, const std::string& key, const std::string& text) {
    ASSERT_TRUE(SetRegistryText(root, key, "", text));
}

// Reads a .LNK file back with COM started for the call.
bool LoadLink(const std::string& linkFile, LinkProperties& out) {
    // The shell's link object is a COM object, so COM must be running in this thread before
    // ReadLink; CoUninitialize balances the call whether or not the link was read.
    CoInitialize(nullptr);
    const bool loaded = ReadLink(linkFile, out);
    CoUninitialize();
    return loaded;
}

// Deriving from RecordedBoxes makes asked, answer and Texts() usable like members of the test. It
// also keeps one recorder active for the whole test, in place from before the first step runs.
class RegistryStepsTest : public ::testing::Test, protected RecordedBoxes {
protected:
    // By default no box is expected. A test that provokes one sets answer before it calls the
    // step.
    RegistryStepsTest() : RecordedBoxes(Unexpected(IDNO)) {}
    // Runs after a failed ASSERT as well, so the removal of keys and folders belongs here and not
    // at the end of the tests.
    void TearDown() override {
        DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\" + kNode);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey + kUninstallName);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, "." + kExtension);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, kExtension + "file");
        // The stop request is global: the font test sets it by answering Cancel, and it would
        // still be set for the tests after it.
        UserStop.Reset();
        // With an error code remove_all does not throw when a folder cannot be removed, so the
        // remaining ones still get their turn.
        std::error_code ignored;
        for (const std::string& made : removeFolders) std::filesystem::remove_all(made, ignored);
    }

    // [Project] with Name and RegistryNode, then the given text.
    void Load(const std::string& sections) {
        // Text passed without a section header continues [Project]. Tests use this for entries
        // such as Bytes, Font1 or Exec1, which must therefore come before the first header.
        folder.WriteFile("setup.ins", "[Project]\r\nName=RegStepsTest\r\nRegistryNode=" + kNode + "\r\n" + sections);
        engine.LoadScript(folder / "setup.ins");
        engine.SetTargetFolder(folder / "target");
        // The closing backslash matters: %DIR% is replaced by this text, so "%DIR%app.ico" needs
        // no separator.
        parts.Target = folder / "target\\";
    }

    // Reads the default value of a key below the test node. RegistryText gives "<missing>" if
    // there is none and writes numbers in decimal, as in "dword:16".
    std::string User(const std::string& key) { return RegistryText(HKEY_CURRENT_USER, "Software\\" + kNode + key, ""); }
    std::string User(const std::string& key, const std::string& name) {
        return RegistryText(HKEY_CURRENT_USER, "Software\\" + kNode + key, name);
    }

    // Declared first and so destroyed last: engine.Record may still belong to a file in this
    // folder when the engine goes.
    TempFolder folder;
    TFileHandler files;
    // Holds the address of files, which is therefore declared before it and outlives it.
    TScriptInstall engine{nullptr, &files};
    TRegistrySteps steps;
    TPartFolders parts;
    // Folders outside the temporary one. Tests enter them before creating them, so that TearDown
    // also removes them after a failure.
    std::vector<std::string> removeFolders;
};

TEST_F(RegistryStepsTest, RegisterEntriesWriteDefaultValuesNamedValuesAndTheOldForm) {
    // The U path leads to HKCU\Software and the test node, so what is written can be read back
    // with User().
    const std::string app = "U\\Software\\" + kNode + "\\App";
    Load("[ALPHA]\r\nRegister=" + app + "=%DIR%\r\n" +  //
         "Register1=" + app + "\\Count=#dw:$10\r\n" +   //
         "Register2=" + app + "\\Path=#sz:%DIR%\r\n" +  //
         "Register3=" + app + "\\Sub=%DIR%\r\n" +       //
         "Register4=" + app + "\\Raw=#raw=x\r\n" +      //
         "Register5=" + app + "\\Decimal=#dw:42\r\n" +  //
         "RegisterX1=Options=1\r\n");
    // The old form in RegisterX1 brings up a message, which needs an answer here.
    answer = [](const TMessageRequest&) { return IDOK; };

    steps.WriteRegisterEntries(engine, "ALPHA", parts);

    const std::string target = folder / "target\\";
    EXPECT_EQ(User("\\App"), target);
    // "$" marks a hexadecimal number, so #dw:$10 is stored as 16, while #dw:42 is read as decimal.
    EXPECT_EQ(User("\\App", "Count"), "dword:16");
    EXPECT_EQ(User("\\App", "Decimal"), "dword:42");
    EXPECT_EQ(User("\\App", "Path"), target);
    // Without "#" the last element names a key whose default value is set.
    EXPECT_EQ(User("\\App", "Sub"), "<missing>");
    EXPECT_EQ(User("\\App\\Sub"), target);
    // Neither prefix: written unchanged, "=" after the first one included.
    EXPECT_EQ(User("\\App", "Raw"), "#raw=x");
    // The old form lies below the registry node and is reported.
    EXPECT_EQ(User("\\Options"), "1");
    // One message for seven entries: only the one without a root letter counts as outdated.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "veraltete Angabe:\r\n[ALPHA]\r\nOptions=1");
}

TEST_F(RegistryStepsTest, PlaceholderWithoutValueStopsRegisterButNotRegisterX) {
    const std::string app = "U\\Software\\" + kNode + "\\App";
    Load("[ALPHA]\r\nRegister1=" + app + "\\Plain=#sz:%DIR%a\r\nRegisterX1=" + app + "\\Extra=#sz:%DIR%b\r\n");
    parts.Target.clear();  // %DIR% has no value
    answer = [](const TMessageRequest&) { return IDOK; };

    steps.WriteRegisterEntries(engine, "ALPHA", parts);

    // Register1 is dropped when %DIR% has no value, but RegisterX1 is written with the gap, so
    // "%DIR%b" becomes "b".
    EXPECT_EQ(User("\\App", "Plain"), "<missing>");
    EXPECT_EQ(User("\\App", "Extra"), "b");
    // Both entries are reported, in the text after the substitution, where %DIR% has already
    // vanished.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Gescheiterte Substitution:\r" + app + "\\Plain=#sz:a",
                                                 "Gescheiterte Substitution:\r" + app + "\\Extra=#sz:b"}));
}

TEST_F(RegistryStepsTest, RegisterSectionWritesClassesKeysAsWritten) {
    const std::string type = kExtension + "file";
    // The names in this section lie below HKEY_CLASSES_ROOT without a root letter. R3 has no "=",
    // so it asks for a key and no value.
    Load("[Register]\r\nR1=." + kExtension + "=" + type + "\r\n" +        //
         "R2=" + type + "\\shell\\open\\command=%DIR%x.exe \"%1\"\r\n" +  //
         "R3=" + type + "\\DefaultIcon\r\n");

    steps.WriteRegisterSection(engine);

    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "." + kExtension, ""), type);
    // This step gets no part folders, so %DIR% comes from the engine's target folder.
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, type + "\\shell\\open\\command", ""),
              engine.TargetFolder + "x.exe \"%1\"");
    HKEY key = nullptr;
    // Opening the key is the whole check, because R3 leaves no value to read.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (type + "\\DefaultIcon").c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    if (key) RegCloseKey(key);
}

TEST_F(RegistryStepsTest, FontsAreRecordedAndEndAtAPlaceholderFile) {
    // The first font cannot be installed (no file); the second is a placeholder.
    folder.WriteFile("dummy.ttf", std::string("DUMMY$#$") + std::string(16, 'x'));
    // Stands without a header, so the fonts are entries of [Project].
    Load(
        "Font1=missing.ttf\r\nFontName1=Kestrel Missing\r\nFont2=dummy.ttf\r\nFontName2=Kestrel Dummy\r\n"
        "Font3=missing3.ttf\r\nFontName3=Kestrel Third\r\n");
    engine.SourceRoot = folder.Path();
    engine.Record = std::make_unique<TIni>(folder / "Deinst.ins");
    // Cancel on the message about the missing font is what sets the stop request checked at the
    // end.
    answer = [](const TMessageRequest&) { return IDCANCEL; };

    EXPECT_FALSE(steps.InstallFonts(engine));

    // The name is recorded although the font could not be installed; the placeholder file leaves
    // no FO2.
    EXPECT_EQ(engine.Record->ReadString("Fonts", "FO1", ""), "Kestrel Missing");
    EXPECT_EQ(engine.Record->ReadString("Fonts", "FO2", ""), "");
    // The count stays at 2, so the third font is not reached, and the last message is still the
    // one about missing.ttf.
    EXPECT_EQ(engine.FontNumber, 2);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().Text, "Font missing.ttf nicht installiert!");
    EXPECT_TRUE(UserStop.Requested());
}

TEST_F(RegistryStepsTest, ExecProgsStartsTheProgramsBelowTheSourceRootWithoutWaiting) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // The helper program must lie in the same folder as the test program; the path up to the last
    // backslash is kept and its name appended.
    const std::string helper =
        std::string(path).substr(0, std::string(path).find_last_of('\\') + 1) + "record_command_line.exe";
    ASSERT_TRUE(CopyFileA(helper.c_str(), (folder / "rec.exe").c_str(), FALSE));
    Load("Exec1=rec.exe eins\r\nExec2=rec.exe zwei\r\n");
    engine.SourceRoot = folder.Path();

    EXPECT_TRUE(steps.ExecProgs(engine));

    std::string started;
    // ExecProgs returns without waiting, so the helper's file is polled up to 100 times at 100 ms,
    // about ten seconds. The loop ends as soon as both arguments appear, in whatever order the
    // programs ran.
    for (int wait = 0; wait < 100; ++wait) {
        if (folder.Exists("rec.exe.started")) started = folder.ReadFile("rec.exe.started");
        if (started.find("zwei") != std::string::npos && started.find("eins") != std::string::npos) break;
        Sleep(100);
    }
    // The command line holds the full path, which shows that the bare name rec.exe was completed
    // with SourceRoot.
    EXPECT_NE(started.find(folder / "rec.exe eins"), std::string::npos) << started;
    EXPECT_NE(started.find(folder / "rec.exe zwei"), std::string::npos) << started;
}

TEST_F(RegistryStepsTest, RegisterCondLeavesAnExistingKeyAlone) {
    SetDefault(HKEY_CURRENT_USER, "Software\\" + kNode + "\\Kept", "alt");
    const std::string base = "U\\Software\\" + kNode;
    // RegisterCond=1 makes the entries conditional: Kept exists and keeps "alt", Fresh does not
    // exist and is written.
    Load("[ALPHA]\r\nRegisterCond=1\r\nRegister1=" + base + "\\Kept=neu\r\nRegister2=" + base + "\\Fresh=neu\r\n");

    steps.WriteRegisterEntries(engine, "ALPHA", parts);

    EXPECT_EQ(User("\\Kept"), "alt");
    EXPECT_EQ(User("\\Fresh"), "neu");
}

TEST_F(RegistryStepsTest, SetRegistryStringNeedsAKeyBeforeTheValueName) {
    // The last backslash separates key and value name, here Software, node and Key from Name. With
    // nothing after it, as in the next call, the default value is set.
    SetRegistryString(HKEY_CURRENT_USER, "\\Software\\" + kNode + "\\Key\\Name", "a");
    SetRegistryInteger(HKEY_CURRENT_USER, "\\Software\\" + kNode + "\\Key\\", 7);
    // Only the leading "\" in the path: nothing is written.
    SetRegistryString(HKEY_CURRENT_USER, "\\" + kNode, "b");

    EXPECT_EQ(User("\\Key", "Name"), "a");
    EXPECT_EQ(User("\\Key"), "dword:7");
    // Had the third call been carried out, a value named after the node would stand directly in
    // HKEY_CURRENT_USER.
    EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "", kNode), "<missing>");
}

TEST_F(RegistryStepsTest, ExtensionReplacesAfterTheQuestionAndRecordsTheFirstCommandOnce) {
    const std::string command = "." + kExtension + "\\shell\\open\\command";
    // Makes the extension look registered already; this is the command the first question has to
    // name.
    SetDefault(HKEY_CLASSES_ROOT, command, "old.exe %1");
    Load("[ALPHA]\r\nExtension=" + kExtension + "=new.exe %1\r\n[BETA]\r\nExtension=" + kExtension +
         "=third.exe %1\r\n[GAMMA]\r\nExtension=" + kExtension + "=third.exe %1\r\n");
    engine.Record = std::make_unique<TIni>(folder / "Deinst.ins");
    int reply = IDNO;
    // Captures reply by reference, so changing the variable between calls changes the user's
    // answer.
    answer = [&reply](const TMessageRequest&) { return reply; };

    steps.RegisterExtension(engine, "ALPHA", parts);  // No: stays
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, command, ""), "old.exe %1");
    reply = IDYES;
    steps.RegisterExtension(engine, "ALPHA", parts);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, command, ""), "new.exe %1");
    steps.RegisterExtension(engine, "BETA", parts);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, command, ""), "third.exe %1");
    steps.RegisterExtension(engine, "GAMMA", parts);  // same command: no question

    const std::string question = "bisherige Verknüpfung ." + kExtension + ": ";
    // Four calls, three questions. The first two name old.exe because No left it in place, the
    // third names new.exe, and GAMMA asks nothing since third.exe is already set.
    EXPECT_EQ(Texts(), (std::vector<std::string>{question + "old.exe %1 ersetzen?", question + "old.exe %1 ersetzen?",
                                                 question + "new.exe %1 ersetzen?"}));
    // Holds the command from before the first replacement. The later change from new.exe to
    // third.exe must not overwrite it, or the original command would be lost.
    EXPECT_EQ(engine.Record->ReadString("Extensions", kExtension, ""), "old.exe %1");
}

TEST_F(RegistryStepsTest, ExtensionWithoutCommandIsReported) {
    // The entry has no second "=", so there is no command to register.
    Load("[ALPHA]\r\nExtension=" + kExtension + "\r\n");
    answer = [](const TMessageRequest&) { return IDOK; };

    steps.RegisterExtension(engine, "ALPHA", parts);

    EXPECT_EQ(Texts(), std::vector<std::string>{kExtension + ": Verknüpfung fehlerhaft!"});
    // The fault is found before anything is written: not even the key of the extension gets a
    // value.
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "." + kExtension, ""), "<missing>");
}

TEST_F(RegistryStepsTest, UninstallEntryHoldsItsValuesAndTheGroupRecords) {
    Load("Bytes=204800\r\nInstit=Vogel GmbH\r\n[ALPHA]\r\nUnInst=%DIR%Erasor.exe remove.ins\r\nName=" + kUninstallName +
         "\r\nHeadLine=My App\r\nUIcon=%DIR%app.ico\r\nGroupReg=U\\Software\\" + kNode + "\r\n");
    // Filled by hand here; in other tests MakeGroup adds the folders it creates.
    engine.GroupFolders = {"C:\\Gruppe Eins", "C:\\Start\\Zwei"};

    steps.WriteUninstallEntry(engine, "ALPHA", parts);

    const std::string key = kUninstallKey + kUninstallName;
    const std::string target = folder / "target\\";
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), "My App");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"), target + "Erasor.exe remove.ins");
    // Bytes is stored in units of 1024: 204800 / 1024 = 200.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "EstimatedSize"), "dword:200");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "Publisher"), "Vogel GmbH");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "InstallLocation"), target);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayIcon"), target + "app.ico");
    // The group folders are numbered from 1 in the key ProgGroup below the path given by GroupReg.
    EXPECT_EQ(User("\\ProgGroup", "1"), "C:\\Gruppe Eins");
    EXPECT_EQ(User("\\ProgGroup", "2"), "C:\\Start\\Zwei");
}

TEST_F(RegistryStepsTest, UninstallEntryPrefersPublisherAndSkipsAnEmptyIcon) {
    // Leaves out HeadLine, Bytes and UIcon to show what stands in: Name becomes the display name,
    // the size is 0, and DisplayIcon is not written at all. Publisher wins over Instit.
    Load("Publisher=Kestrel AG\r\nInstit=Vogel GmbH\r\n[ALPHA]\r\nUnInst=x.exe\r\nName=" + kUninstallName +
         "\r\nDir=Sub\r\n");

    // Dir=Sub gives the part a folder of its own, so the check of InstallLocation can tell it from
    // the target folder of the installation.
    steps.WriteUninstallEntry(engine, "ALPHA", engine.PartFolders("ALPHA"));

    const std::string key = kUninstallKey + kUninstallName;
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayName"), kUninstallName);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "Publisher"), "Kestrel AG");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "EstimatedSize"), "dword:0");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayIcon"), "<missing>");
    // The installation's folder, not the part's.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "InstallLocation"), folder / "target\\");
}

// Windows' program list starts UninstallString as it stands: an unquoted
// C:\Program Files\… would start C:\Program.exe.
TEST_F(RegistryStepsTest, UninstallEntryQuotesProgramsWithBlanksAndShowsTheVersion) {
    Load("Version=1.1\r\nBytes=2048\r\n[ALPHA]\r\nUnInst=%DIR%Erasor.exe \"%DIR%Uninstall.uni\"\r\nName=" +
         kUninstallName + "\r\nUIcon=%DIR%app.exe,1\r\nExtension=" + kExtension + "=%DIR%app.exe %1\r\n");
    // The blank in this name makes quoting necessary wherever the temporary folder lies.
    std::filesystem::create_directories(folder / "Acme Editor");
    parts.Target = folder / "Acme Editor\\";

    steps.WriteUninstallEntry(engine, "ALPHA", parts);
    steps.RegisterExtension(engine, "ALPHA", parts);

    const std::string key = kUninstallKey + kUninstallName;
    const std::string target = parts.Target;
    // Only the program gains quotes; its argument had them in the script and keeps that single
    // pair.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString"),
              "\"" + target + "Erasor.exe\" \"" + target + "Uninstall.uni\"");
    // The icon number stays outside the quotes, as ,1 behind the closing one.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayIcon"), "\"" + target + "app.exe\",1");
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "." + kExtension + "\\shell\\open\\command", ""),
              "\"" + target + "app.exe\" %1");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayVersion"), "1.1");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "EstimatedSize"), "dword:2");

    // The update writes its own version over the old one.
    Load("Version=1.2\r\n[ALPHA]\r\nUnInst=x.exe\r\nName=" + kUninstallName + "\r\n");
    // Writes to the same key, as Name is unchanged, and replaces the version left by the first
    // call.
    steps.WriteUninstallEntry(engine, "ALPHA", parts);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, key, "DisplayVersion"), "1.2");
}

// Erasor removes what is recorded: a vendor's group that was there already is
// not, the shortcuts made are, and the record says so even without any.
TEST_F(RegistryStepsTest, OnlyGroupsMadeHereAndTheShortcutsMadeAreRecorded) {
    const std::string programs = ShellFolderPath("Common Programs", "Programs");
    const std::string vendor = "KestrelAcme" + kId, own = "KestrelOwn" + kId;
    removeFolders.push_back(programs + "\\" + vendor);
    removeFolders.push_back(programs + "\\" + own);
    // Exists before the installer runs, which is what keeps it out of the group records later.
    std::filesystem::create_directories(programs + "\\" + vendor);
    Load("[ALPHA]\r\nName=Alpha\r\nGroup=" + own + "\r\n[BETA]\r\nName=Beta\r\n[REMOVE]\r\nUnInst=x.exe\r\nName=" +
         kUninstallName + "\r\nGroupReg=U\\Software\\" + kNode + "\r\n[GAMMA]\r\nName=Gamma\r\n");
    std::filesystem::create_directories(folder / "target");
    // The parts have no Execute, so a shortcut points to the part's name with .EXE in the target
    // folder; these files give it something to point to.
    for (const char* program : {"ALPHA.EXE", "BETA.EXE", "GAMMA.EXE"}) folder.WriteFile("target\\" + std::string(program), "MZ");

    const std::string vendorGroup = steps.MakeGroup(engine, vendor);
    // A repeated request for a group gives the same path and, as the missing second record shows,
    // adds nothing to the list.
    EXPECT_EQ(steps.MakeGroup(engine, vendor), vendorGroup);
    // ALPHA names its own Group, which goes before the folder passed in; BETA has none and lands
    // in the vendor's group.
    steps.MakeIcon(engine, "ALPHA", parts, vendorGroup);
    steps.MakeIcon(engine, "BETA", parts, vendorGroup);
    steps.WriteUninstallEntry(engine, "REMOVE", parts);
    // A part after the one with the records adds its shortcut to them.
    steps.MakeIcon(engine, "GAMMA", parts, vendorGroup);

    // The only group recorded is the one created for ALPHA. The shortcuts are recorded even inside
    // the vendor's group, so they can be removed without the folder.
    EXPECT_EQ(User("\\ProgGroup", "1"), programs + "\\" + own);
    EXPECT_EQ(User("\\ProgGroup", "2"), "<missing>");
    EXPECT_EQ(User("\\ProgLinks", "1"), programs + "\\" + own + "\\Alpha.LNK");
    EXPECT_EQ(User("\\ProgLinks", "2"), vendorGroup + "Beta.LNK");
    EXPECT_EQ(User("\\ProgLinks", "3"), vendorGroup + "Gamma.LNK");
    EXPECT_EQ(User("\\ProgLinks", "4"), "<missing>");

    // Clears the registry records and the engine's three lists together, so the second entry is
    // written as if no group or shortcut had been made.
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\" + kNode);
    engine.GroupFolders.clear();
    engine.MadeLinks.clear();
    engine.LinksRecord.clear();
    steps.WriteUninstallEntry(engine, "REMOVE", parts);
    // The key alone, with no value in it, is the sign that shortcuts are recorded and that there
    // are none.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\" + kNode + "\\ProgLinks"));
}

// A link file name beyond the record's 145 characters would be cut and lose ".LNK".
TEST_F(RegistryStepsTest, ShortcutWhosePathIsTooLongIsRefused) {
    const std::string group = folder / "Gruppe\\";
    // Group and name together come to 146 characters, one over the limit even before ".LNK": a
    // group path of 60 gives a name of 86. The lower bound of 1 keeps the count positive when the
    // temporary path is long.
    const std::string name(std::max<int>(1, 146 - int(group.size())), 'n');
    Load("[ALPHA]\r\nName=" + name + "\r\n");
    std::filesystem::create_directories(folder / "target");
    // The program exists, so the length of the link's path is the only reason left to refuse it.
    folder.WriteFile("target\\ALPHA.EXE", "MZ");
    answer = [](const TMessageRequest&) { return IDOK; };

    steps.MakeIcon(engine, "ALPHA", parts, group);

    ASSERT_EQ(asked.size(), 1u);
    // rfind with position 0 tests only how the message begins; what follows the path is left open.
    EXPECT_EQ(asked[0].Text.rfind("Verknüpfung " + name + " nicht angelegt:\r" + group + name + ".LNK", 0), 0u)
        << asked[0].Text;
    EXPECT_TRUE(FileList(group + "*", false, false).empty());
}

TEST_F(RegistryStepsTest, GroupAndShortcutAreMadeBelowPrograms) {
    const std::string programs = ShellFolderPath("Common Programs", "Programs");
    ASSERT_FALSE(programs.empty());
    const std::string groupName = "KestrelGroup" + kId;
    removeFolders.push_back(programs + "\\" + groupName);
    Load(
        "[ALPHA]\r\nExecute=My Tool.exe\r\nParm=-x %DIR%\r\nIcon=app.ico\r\nIconNr=2\r\n"
        "[BETA]\r\nIcon=-\r\n");
    // The shell's link object wants an existing program.
    std::filesystem::create_directories(folder / "target");
    folder.WriteFile("target\\My Tool.exe", "MZ");

    const std::string group = steps.MakeGroup(engine, groupName);
    steps.MakeIcon(engine, "ALPHA", parts, group);
    steps.MakeIcon(engine, "BETA", parts, group);

    // MakeGroup returns the folder with a closing backslash, ready for a file name, but records it
    // without one.
    EXPECT_EQ(group, programs + "\\" + groupName + "\\");
    EXPECT_EQ(engine.GroupFolders, std::vector<std::string>{programs + "\\" + groupName});
    const std::string target = folder / "target\\";
    LinkProperties link;
    // The part has no Name, so the shortcut is called after the section.
    ASSERT_TRUE(LoadLink(group + "ALPHA.LNK", link));
    EXPECT_EQ(link.Path, target + "My Tool.exe");
    EXPECT_EQ(link.Arguments, "-x " + target);
    // Without DefDir the program starts in the part's target folder.
    EXPECT_EQ(link.WorkingDir, target);
    EXPECT_EQ(link.IconFile, target + "app.ico");
    EXPECT_EQ(link.IconIndex, 2);
    // Icon=- makes no shortcut.
    EXPECT_EQ(GetFileAttributesA((group + "BETA.LNK").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RegistryStepsTest, PartGroupAndAbsoluteProgramAndOwnWorkingFolder) {
    const std::string programs = ShellFolderPath("Common Programs", "Programs");
    const std::string groupName = "KestrelPartGroup" + kId;
    removeFolders.push_back(programs + "\\" + groupName);
    const std::string program = folder / "run.exe";
    folder.WriteFile("run.exe", "MZ");
    // The backslash in front of the drive letter marks an absolute program path. It is removed and
    // the target folder is not put in front, so "\C:\x\run.exe" becomes "C:\x\run.exe".
    Load("[ALPHA]\r\nExecute=\\" + program + "\r\nDefDir=C:\\Work\r\nName=Run It\r\nGroup=" + groupName + "\r\n");

    // The folder passed here must not be used, because the part names its own Group; MakeIcon
    // creates that group itself and records it.
    steps.MakeIcon(engine, "ALPHA", parts, folder / "unused\\");

    LinkProperties link;
    ASSERT_TRUE(LoadLink(programs + "\\" + groupName + "\\Run It.LNK", link));
    EXPECT_EQ(link.Path, program);
    EXPECT_EQ(link.Arguments, "");
    EXPECT_EQ(link.WorkingDir, "C:\\Work");
    // Without an Icon entry the program supplies its own icon.
    EXPECT_EQ(link.IconFile, program);
    EXPECT_EQ(engine.GroupFolders, std::vector<std::string>{programs + "\\" + groupName});
}

TEST_F(RegistryStepsTest, AGroupWithoutNameIsNeverRecorded) {
    // Erasor would empty what is recorded: never the Programs folder or the vendor's folder above the groups.
    const std::string vendor = "KestrelVendor" + kId;
    removeFolders.push_back(ShellFolderPath("Common Programs", "Programs") + "\\" + vendor);
    for (const char* parent : {"", "ParentGroup=KestrelVendor"}) {
        // The process id is added only to a parent that was given; for the empty one the line
        // stays blank and no ParentGroup is set.
        Load(std::string(parent) + (*parent ? kId : "") + "\r\n");
        // Empty, a blank and a lone backslash all leave no folder name, so the path would be the
        // parent folder itself.
        for (const char* name : {"", " ", "\\"}) {
            // The engine is used again for each name, so the list is emptied to check just the
            // next call.
            engine.GroupFolders.clear();
            steps.MakeGroup(engine, name);
            EXPECT_EQ(engine.GroupFolders, std::vector<std::string>{}) << parent << " " << name;
        }
    }
}

TEST_F(RegistryStepsTest, ParentGroupWithBackslashLiesBelowTheStartMenu) {
    const std::string startMenu = ShellFolderPath("Common Start Menu", "Start Menu");
    ASSERT_FALSE(startMenu.empty());
    const std::string vendor = "KestrelVendor" + kId;
    removeFolders.push_back(startMenu + "\\" + vendor);
    // The leading backslash moves the parent from the Programs folder up to the Start menu.
    Load("ParentGroup=\\" + vendor + "\r\n");

    const std::string group = steps.MakeGroup(engine, "Tools");

    EXPECT_EQ(group, startMenu + "\\" + vendor + "\\Tools\\");
    // Both levels, the vendor's folder and Tools, were missing before and have been created.
    EXPECT_NE(GetFileAttributesA(group.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
