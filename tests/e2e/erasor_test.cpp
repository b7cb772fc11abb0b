// Erasor started for real: its start-up notices, the English language module,
// a removal started with the command that Windows' program list runs, a
// running program refusing the removal, and "Abbrechen" during a removal.
#include "program_paths.h"
#include "registry_probe.h"
#include "german_words.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../erasor/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The process id becomes part of the key, value and project names below, so two test runs at the
// same time keep apart in the registry. These strings are initialised in the order written, so
// kSuffix has to stay first.
const std::string kSuffix = std::to_string(GetCurrentProcessId());
const std::string kVendorKey = "Software\\KestrelErasorE2E" + kSuffix;
const std::string kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrelErasorE2E" + kSuffix;
// This key carries no suffix, so the tests share it with whatever else uses it. They add and
// delete single values in it, named after kProject, and leave the key itself alone.
const std::string kInstalls = "Software\\Kestrel\\Installs";
const std::string kUninstallList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kProject = "Erasor E2E " + kSuffix;

// GetTempPathA ends the path with a backslash, so callers append a file name directly.
std::string TempFolderPath() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return folder;
}

// Erasor's script copies in the temporary folder ("$$$", up to four hex digits, ".tmp").
std::vector<std::string> ScriptCopies() {
    std::vector<std::string> copies;
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    for (const std::string& name : NamesIn(TempFolderPath()))
        if (name.rfind("$$$", 0) == 0) copies.push_back(name);
    return copies;
}

// True for files and folders alike. Any failure to read the attributes counts as not existing.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The registry as the shipped 32-bit uninstaller sees it (the probe's 32-bit view).
void SetValue(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling function
    // runs on.
    ASSERT_TRUE(SetRegistryText(root, key, name, text)) << key;
}

// Looks in the 32-bit view, the one SetValue writes to. Any failure to open the key gives false,
// not only a missing key.
bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Presses a button of a box and waits until the box has gone.
bool Answer(HWND box, const std::string& caption) {
    if (!robot::ClickButton(box, caption)) return false;
    // Waits at most 400 times 25 ms, about 10 s. A box that is hidden but not destroyed counts as
    // gone, and one still visible after that time makes the result false.
    for (int i = 0; i < 400 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(25);
    return !IsWindow(box) || !IsWindowVisible(box);
}

// Fixture that runs a private copy of Erasor.exe against a small installation made for the test.
// SetUp clears old registry entries and notes the script copies already present, MakeInstallation
// builds the product with its traps, and the tests then drive the window through robot and check
// what is left. MakeInstallation has to run before uninstallString, InstallationIntact or
// ExpectTrapsIntact are of use.
class ErasorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A run that broke off earlier may have had the same process id and left its entries
        // behind, so cleaning comes before the test as well as after it.
        Clean();
        // Taken before any Erasor of this test starts. NewCopies subtracts this list, so a later
        // snapshot would hide the test's own copies.
        copiesBefore = ScriptCopies();
        // Only the program is copied, without a language module, so the texts are German unless a
        // test puts a module beside it.
        ASSERT_TRUE(CopyFileA((ExeDir() + "Erasor.exe").c_str(), (programs / "Erasor.exe").c_str(), FALSE));
    }
    void TearDown() override { Clean(); }

    // Needs no state of the fixture and may run at any time, also between two rounds within one
    // test. Deleting the vendor key takes its subkeys along, including the AppX trap, while the
    // traps ending in X outside it need lines of their own.
    static void Clean() {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kVendorKey);
        DeleteRegistryTree(HKEY_CURRENT_USER, kVendorKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey + "X");
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstalls, kProject);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstalls, kProject + "X");
    }

    std::string Command(const std::string& arguments) const {
        // The path is quoted because it may contain spaces. Empty arguments add nothing, not even
        // a trailing space, so Command("") is a start without any parameter.
        return "\"" + (programs / "Erasor.exe") + "\"" + (arguments.empty() ? "" : " " + arguments);
    }

    // Reads the notice shown while the window is not yet up, answers it and expects the end.
    std::string StartupNotice(robot::Program& erasor) {
        HWND box = robot::WaitForDialog(erasor.Id());
        // ASSERT macros work only in functions returning void, so this one expects, then returns a
        // marker text. The caller's comparison then fails too and shows that no notice came.
        EXPECT_FOUND(box);
        if (!box) return "<no notice>";
        // The text is read before OK is pressed, because the box and its controls are gone
        // afterwards.
        const std::string text = robot::StaticText(box);
        EXPECT_EQ(robot::Text(box), "Deinstallation");
        EXPECT_TRUE(robot::ClickButton(box, "OK"));
        EXPECT_EQ(erasor.WaitForExit(), 0);
        return text;
    }

    // What Setup leaves: files, a group folder with links, the program's keys, the installs
    // record value and the uninstall entry; and traps beside each of them.
    // extraPatterns go on from number 4 of DelFiles.
    void MakeInstallation(const std::string& extraSections = "", const std::string& extraPatterns = "") {
        // Parents stand before their children, since CreateDirectoryA makes only the last level of
        // a path.
        for (const char* folder : {"App", "App\\bin", "App\\data", "App\\data\\cache", "Start", "Start\\Erasor E2E"})
            CreateDirectoryA((install / folder).c_str(), nullptr);
        for (const char* file : {"App\\bin\\app.exe", "App\\bin\\app.dll", "App\\readme.txt", "App\\data\\cache\\c.bin",
                                 "Start\\Erasor E2E\\App.lnk", "Start\\Erasor E2E\\Readme.lnk"})
            install.WriteFile(file, "installed");
        // Dir does not name the folder but refers to the registry value Path written below, which
        // holds the path of uninstall.ins inside App; the patterns are relative to App. The escape
        // \xA7 ends at the M because M is no hex digit. extraSections and extraPatterns must end
        // with a line break, otherwise the section header after them would not start its own line.
        install.WriteFile("App\\uninstall.ins", "[Project]\r\nName=" + kProject + "\r\nUnInstall=KestrelErasorE2E" +
                                                    kSuffix + "\r\n" + extraSections + "[DelFiles]\r\nDir=%\xA7M\\" +
                                                    kVendorKey +
                                                    "\\App\\Path\\%\r\n"
                                                    "1=data\\*.* /s\r\n2=bin\\*.*\r\n3=*.*\r\n" +
                                                    extraPatterns + "[DelGroups]\r\n1=M\\" + kVendorKey +
                                                    "\\App\r\n"
                                                    "[DelRegistryMachine]\r\n1=" +
                                                    kVendorKey +
                                                    "\\App\r\n"
                                                    "[DelRegistryUser]\r\n1=" +
                                                    kVendorKey + "\r\n");
        SetValue(HKEY_LOCAL_MACHINE, kVendorKey + "\\App", "Path", install / "App\\uninstall.ins");
        // The script's DelGroups entry names the App key. The group folder itself stands in this
        // ProgGroup subkey.
        SetValue(HKEY_LOCAL_MACHINE, kVendorKey + "\\App\\ProgGroup", "1", install / "Start\\Erasor E2E");
        SetValue(HKEY_CURRENT_USER, kVendorKey + "\\Settings", "Window", "1");
        SetValue(HKEY_LOCAL_MACHINE, kInstalls, kProject, install / "App");
        // Kept in the fixture as well, so tests can start the same command without reading it back
        // from the registry.
        uninstallString = Command("\"" + (install / "App\\uninstall.ins") + "\"");
        SetValue(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", kProject);
        SetValue(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", uninstallString);

        // AppOld, AppX and the names ending in X extend a real name, so a removal that compared
        // only the beginning of a name would take them too. beside.txt and keep.lnk lie next to
        // the folders to be removed and would fall to a pattern applied one level too high.
        install.WriteFile("beside.txt", "trap");
        CreateDirectoryA((install / "AppOld").c_str(), nullptr);
        install.WriteFile("AppOld\\keep.txt", "trap");
        install.WriteFile("Start\\keep.lnk", "trap");
        SetValue(HKEY_LOCAL_MACHINE, kVendorKey + "\\AppX", "keep", "trap");
        SetValue(HKEY_LOCAL_MACHINE, kUninstallKey + "X", "UninstallString", "trap");
        SetValue(HKEY_LOCAL_MACHINE, kInstalls, kProject + "X", "trap");
    }

    // Meaningful only after MakeInstallation, which sets the traps; without it each check here
    // fails.
    void ExpectTrapsIntact() {
        for (const char* trap : {"beside.txt", "AppOld\\keep.txt", "Start\\keep.lnk"})
            EXPECT_TRUE(install.Exists(trap)) << trap;
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\AppX", "keep"), "trap");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey + "X", "UninstallString"), "trap");
        EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstalls, kProject + "X"), "trap");
    }

    // Takes one sample of each kind: a program file, the script, a link, the uninstall entry and
    // the installs value. RegistryText answers "<missing>" for an absent value. The program's own
    // keys are not looked at.
    bool InstallationIntact() {
        return install.Exists("App\\bin\\app.exe") && install.Exists("App\\uninstall.ins") &&
               install.Exists("Start\\Erasor E2E\\App.lnk") && KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey) &&
               RegistryText(HKEY_LOCAL_MACHINE, kInstalls, kProject) != "<missing>";
    }

    // Starts the removal in the window and says Yes to the confirmation.
    void StartRemoval(robot::Program& erasor, HWND window, const std::string& yes = "&Ja") {
        // The main window belongs to the same process, so it is passed as the one to skip while
        // waiting for the confirmation. A failed assertion here ends only this helper, and the
        // test goes on to its next line.
        robot::Click(robot::Child(window, IDC_ButtonDeinstall));
        HWND confirmation = robot::WaitForDialogOtherThan(erasor.Id(), {window});
        ASSERT_FOUND(confirmation);
        ASSERT_TRUE(Answer(confirmation, yes));
    }

    // The copies made since the test began (other programs' earlier leftovers aside).
    std::vector<std::string> NewCopies() const {
        // Copies are compared by name only, so the result also holds a copy that another program
        // made during the test.
        std::vector<std::string> copies;
        for (const std::string& name : ScriptCopies())
            if (std::find(copiesBefore.begin(), copiesBefore.end(), name) == copiesBefore.end()) copies.push_back(name);
        return copies;
    }

    // Erasor runs from here, apart from install, so its own file is not among those a removal is
    // meant to delete.
    TempFolder programs;
    TempFolder install;
    std::string uninstallString;
    // Names of the script copies present before the test, without their folder.
    std::vector<std::string> copiesBefore;
};

TEST_F(ErasorTest, StartupFailuresEndTheProgramWithoutRemovingAnything) {
    {
        robot::Program erasor(Command(""));
        EXPECT_EQ(StartupNotice(erasor), "keine Parameter angegeben - nichts deinstalliert");
    }
    {
        const std::string missing = install / "missing.ins";
        robot::Program erasor(Command("\"" + missing + "\""));
        const std::string notice = StartupNotice(erasor);
        // The expected notice reads like "<script> -> <temp folder>$$$1A2B.tmp gescheitert -
        // nichts deinstalliert". Only the digits between head and tail vary.
        const std::string head = missing + " -> " + TempFolderPath() + "$$$";
        const std::string tail = ".tmp gescheitert - nichts deinstalliert";
        // Both checks must be ASSERTs: the length computed for substr below is right only if head
        // and tail are really there, and would wrap around in a shorter notice.
        ASSERT_EQ(notice.rfind(head, 0), 0u) << notice;
        ASSERT_TRUE(notice.ends_with(tail)) << notice;
        // The system's unique name: one to four hex digits.
        const std::string digits = notice.substr(head.size(), notice.size() - head.size() - tail.size());
        EXPECT_TRUE(digits.size() >= 1 && digits.size() <= 4 &&
                    digits.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
            << notice;
    }
    {
        MakeInstallation();
        // This script has no Name. Its UnInstall points at the real uninstall entry, which
        // InstallationIntact checks, so a run that went ahead regardless would be noticed.
        install.WriteFile("noname.ins", "[Project]\r\nUnInstall=KestrelErasorE2E" + kSuffix +
                                            "\r\n[DelFiles]\r\nDir=" + install.Path() + "\r\n1=*.*\r\n");
        robot::Program erasor(Command("\"" + (install / "noname.ins") + "\""));
        EXPECT_EQ(erasor.WaitForExit(), 0);  // silently
        EXPECT_TRUE(InstallationIntact());
    }
    EXPECT_EQ(NewCopies(), std::vector<std::string>{});
}

TEST_F(ErasorTest, FullRemovalByTheRegisteredCommand) {
    MakeInstallation();
    // Windows' program list starts the registered command as it stands.
    robot::Program erasor(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"));
    HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
    ASSERT_FOUND(window);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Label1)), "Deinstallation von");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelProjName)), kProject);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Label2)), "Bitte wählen Sie:");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelProgress)), "");
    EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_Button1)));
    // One script copy exists while the window is open. After the removal the count has to be back
    // to none.
    EXPECT_EQ(NewCopies().size(), 1u);

    StartRemoval(erasor, window);
    EXPECT_EQ(erasor.WaitForExit(), 0);

    // The script itself lay in App, so the folder can go completely only if the script is removed
    // along with the other files.
    EXPECT_FALSE(Exists(install / "App"));
    EXPECT_FALSE(Exists(install / "Start\\Erasor E2E"));
    // Under HKEY_LOCAL_MACHINE only the App subkey goes and the vendor key stays with the AppX
    // trap, while the script names the whole vendor key for HKEY_CURRENT_USER.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kVendorKey + "\\App"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kVendorKey));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstalls, kProject), "<missing>");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));  // gone from the program list
    EXPECT_EQ(NewCopies(), std::vector<std::string>{});
    ExpectTrapsIntact();
}

TEST_F(ErasorTest, EnglishModuleTranslatesWindowAndTexts) {
    // The module has to lie beside the program before it starts.
    ASSERT_TRUE(CopyFileA((ExeDir() + "Erasor.ENU").c_str(), (programs / "Erasor.ENU").c_str(), FALSE));
    // No Dir; a remaining registration to ask about.
    SetValue(HKEY_LOCAL_MACHINE, kVendorKey + "\\Users\\Other", "", "");
    install.WriteFile("x.ins", "[Project]\r\nName=English Project\r\n[CheckNoSubkeys]\r\n1=M\\" + kVendorKey +
                                   "\\Users\r\n1t=Still used by %SUBKEYS%\r\n");
    robot::Program erasor(Command("\"" + (install / "x.ins") + "\""));
    HWND window = robot::WaitForWindow(erasor.Id(), "Uninstall");
    ASSERT_FOUND(window);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Label1)), "Uninstall of");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Label2)), "Select please:");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_ButtonDeinstall)), "Uninstall now");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Button2)), "Cancel");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelProjName)), "English Project");
    RECT name{};
    GetClientRect(robot::Child(window, IDC_LabelProjName), &name);
    EXPECT_GT(name.right, 94);  // wider than designed, so the second word is not cut off
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // German words that were found.
    EXPECT_EQ(GermanWordsIn(robot::ShownTexts(window)), std::vector<std::string>{}) << robot::ShownTexts(window);

    robot::Click(robot::Child(window, IDC_SpeedButton1));
    HWND about = robot::WaitForWindow(erasor.Id(), "Info");
    ASSERT_FOUND(about);
    EXPECT_NE(robot::ChildByText(about, "&Help"), nullptr);
    EXPECT_EQ(robot::ChildByText(about, "&Hilfe"), nullptr);
    EXPECT_EQ(GermanWordsIn(robot::ShownTexts(about)), std::vector<std::string>{}) << robot::ShownTexts(about);
    ASSERT_TRUE(robot::ClickButton(about, "OK"));
    ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindowVisible(about); }, 10000));

    robot::Click(robot::Child(window, IDC_ButtonDeinstall));
    HWND confirmation = robot::WaitForDialogOtherThan(erasor.Id(), {window});
    ASSERT_FOUND(confirmation);
    EXPECT_EQ(robot::Text(confirmation), "Confirm");
    EXPECT_EQ(robot::StaticText(confirmation), "Sure to uninstall\rEnglish Project\rnow?");
    ASSERT_TRUE(Answer(confirmation, "&Yes"));

    // Only the main window is excluded here, so the confirmation would be found again if it were
    // still open. Answer prevents that by waiting until its box has gone.
    HWND question = robot::WaitForDialogOtherThan(erasor.Id(), {window});
    ASSERT_FOUND(question);
    EXPECT_EQ(robot::Text(question), "Deinstallation");  // the application title in every language
    EXPECT_EQ(robot::StaticText(question), "Still used by Other\r\n");
    ASSERT_TRUE(Answer(question, "&Yes"));

    HWND notice = robot::WaitForDialogOtherThan(erasor.Id(), {window});
    ASSERT_FOUND(notice);
    EXPECT_EQ(robot::Text(notice), "Deinstallation");  // the application title in every language
    // The script has no [DelFiles] section and so no Dir, and this notice comes instead of any
    // deletion.
    EXPECT_EQ(robot::StaticText(notice), "wrong Dir=\\");
    ASSERT_TRUE(Answer(notice, "OK"));
    // Polls for at most 100 times 50 ms, about 5 s. Running out of time is no error in itself; the
    // EXPECT after the loop reports it.
    for (int i = 0; i < 100 && robot::Text(robot::Child(window, IDC_Label2)) != "Deleting files in"; ++i) Sleep(50);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Label2)), "Deleting files in");

    EXPECT_TRUE(erasor.Running());  // the run stopped; the window stays
    robot::Click(robot::Child(window, IDC_Button2));
    EXPECT_EQ(erasor.WaitForExit(), 0);
    EXPECT_EQ(NewCopies(), std::vector<std::string>{});
}

TEST_F(ErasorTest, RunningProgramRefusesTheRemoval) {
    const std::string program = ExeDir() + "wait_until_told.exe";
    const std::string eventName = "KestrelErasorRun" + kSuffix;
    // Created before the helper program starts, which gets the event's name on its command line.
    // It is manual-reset and starts unset, so once set it stays set, whether or not the helper is
    // already waiting.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    MakeInstallation("[CheckRun]\r\n1=" + program + "\r\n");
    {
        robot::Program running("\"" + program + "\" " + eventName);
        // Nothing here reports that the helper is up, so it gets half a second before Erasor looks
        // for it.
        Sleep(500);
        robot::Program erasor(uninstallString);
        HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
        ASSERT_FOUND(window);
        StartRemoval(erasor, window);
        HWND notice = robot::WaitForDialogOtherThan(erasor.Id(), {window});
        ASSERT_FOUND(notice);
        // Only the beginning is compared, so the notice may go on after these words.
        EXPECT_EQ(robot::StaticText(notice).rfind("Die Datei wait_until_told.exe\rwird im Moment benutzt", 0), 0u);
        ASSERT_TRUE(Answer(notice, "OK"));
        EXPECT_TRUE(erasor.Running());
        EXPECT_TRUE(InstallationIntact());

        robot::Click(robot::Child(window, IDC_Button2));
        EXPECT_EQ(erasor.WaitForExit(), 0);
        SetEvent(stop);
    }
    CloseHandle(stop);
    // Checked a second time because leaving by the cancel button must not remove anything either.
    EXPECT_TRUE(InstallationIntact());
    ExpectTrapsIntact();
}

TEST_F(ErasorTest, AbbrechenDuringTheRemovalStopsIt) {
    // Closing the window from outside and the end of the Windows session stop it as "Abbrechen" does;
    // the session's end is refused while it works.
    struct Case {
        const char* way;
        std::function<void(HWND)> stop;
    } cases[] = {
        {"Abbrechen", [](HWND window) { robot::Click(robot::Child(window, IDC_Button2)); }},
        {"WM_CLOSE from outside", [](HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }},
        {"logoff",
         [](HWND window) {
             // Starts as 1 so that the 0 expected below can only have come from the window.
             DWORD_PTR answer = 1;
             EXPECT_TRUE(
                 SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
             EXPECT_EQ(answer, 0u);  // not now
             // Sent although the query was refused, as when the session ends regardless. The
             // result is not checked.
             SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer);
         }},
    };
    // Many "/s" patterns over a small tree keep the file phase busy long enough to press the button.
    std::string patterns;
    // Gives 2996 patterns, numbered 4 to 2999 to follow the three that MakeInstallation writes.
    // The files in the tree are all called keep.dat, which does not begin with "none", so each
    // pattern has to search the folders and finds nothing to delete.
    for (int n = 4; n < 3000; ++n) patterns += std::to_string(n) + "=tree\\none*.* /s\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // The three rounds share one fixture and the same keys, so what the round before left in
        // the registry is cleared before the product is built again.
        Clean();
        MakeInstallation("", patterns);
        // Has to follow MakeInstallation, which creates the App folder.
        CreateDirectoryA((install / "App\\tree").c_str(), nullptr);
        for (int d = 0; d < 10; ++d) {
            CreateDirectoryA((install / ("App\\tree\\d" + std::to_string(d))).c_str(), nullptr);
            install.WriteFile("App\\tree\\d" + std::to_string(d) + "\\keep.dat", "x");
        }
        robot::Program erasor(uninstallString);
        HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
        ASSERT_FOUND(window);
        StartRemoval(erasor, window);
        // The loop below waits up to 4000 times 5 ms, about 20 s, for two signs together: this
        // label names the file phase, and c.bin is gone, which falls to pattern 1, data\*.* /s.
        HWND label = robot::Child(window, IDC_Label2);
        // The press lands after the first entry is gone, however loaded the machine is.
        for (int i = 0;
             i < 4000 && (robot::Text(label) != "Löschen der Dateien in" || install.Exists("App\\data\\cache\\c.bin"));
             ++i)
            Sleep(5);
        c.stop(window);
        EXPECT_EQ(erasor.WaitForExit(), 0);

        EXPECT_FALSE(install.Exists("App\\data\\cache\\c.bin"));    // removed before the press stays removed
        EXPECT_TRUE(install.Exists("Start\\Erasor E2E\\App.lnk"));  // later phases never ran
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        EXPECT_EQ(NewCopies(), std::vector<std::string>{});
        ExpectTrapsIntact();
    }
}

TEST_F(ErasorTest, KeyboardAloneRemoves) {
    MakeInstallation();
    robot::Program erasor(uninstallString);
    HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
    ASSERT_FOUND(window);
    // The hidden "CloseKestrelApps" is never reached.
    std::vector<int> order = robot::TabOrder(window, 3);
    // The tab order is a ring and may be reported from any control, so it is turned until the
    // uninstall button comes first. If that button is missing, find returns the end, rotate
    // changes nothing and the comparison fails.
    std::rotate(order.begin(), std::find(order.begin(), order.end(), IDC_ButtonDeinstall), order.end());
    EXPECT_EQ(order, (std::vector<int>{IDC_ButtonDeinstall, IDC_Button2, IDC_SpeedButton1}));
    // Three presses of Tab go once round the three controls, so the button is reached from any of
    // them.
    for (int i = 0; i < 3 && robot::Focus(window) != robot::Child(window, IDC_ButtonDeinstall); ++i) {
        robot::PressKey(VK_TAB);
        Sleep(100);
    }
    robot::PressKey(VK_RETURN);  // the focused "Deinstallieren"
    HWND confirmation = robot::WaitForDialogOtherThan(erasor.Id(), {window});
    ASSERT_FOUND(confirmation);
    // PressKey names no window; the key goes wherever the keyboard focus is, so the confirmation
    // must be in front first.
    robot::BringToFront(confirmation);
    robot::PressKey('J', true);  // "&Ja"
    EXPECT_EQ(erasor.WaitForExit(), 0);
    EXPECT_FALSE(Exists(install / "App"));
    ExpectTrapsIntact();
}

TEST_F(ErasorTest, TwoInstancesEachRemoveTheirOwnProduct) {
    // Two products of one publisher, each with its own script, files and program-list entry.
    struct Product {
        std::string name, folder, entry;
    };
    const Product products[] = {{"Project A " + kSuffix, "A", "KestrelErasorE2E" + kSuffix + "A"},
                                {"Project B " + kSuffix, "B", "KestrelErasorE2E" + kSuffix + "B"}};
    std::vector<std::string> commands;
    for (const Product& product : products) {
        CreateDirectoryA((install / product.folder).c_str(), nullptr);
        install.WriteFile(product.folder + "\\data.txt", "installed");
        // Dir is a plain path here, and *.txt spares remove.ins and so the folder, which is why
        // the checks below look only at data.txt and the entry.
        install.WriteFile(product.folder + "\\remove.ins",
                          "[Project]\r\nName=" + product.name + "\r\nUnInstall=" + product.entry +
                              "\r\n[DelFiles]\r\nDir=" + (install / product.folder) + "\r\n1=*.txt\r\n");
        SetValue(HKEY_LOCAL_MACHINE, kUninstallList + product.entry, "DisplayName", product.name);
        commands.push_back(Command("\"" + (install / (product.folder + "\\remove.ins")) + "\""));
    }
    // gone and intact are not opposites: after a half-finished removal both are false, so either
    // expectation would catch it.
    auto gone = [&](const Product& product) {
        return !install.Exists(product.folder + "\\data.txt") &&
               !KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + product.entry);
    };
    auto intact = [&](const Product& product) {
        return install.Exists(product.folder + "\\data.txt") &&
               KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + product.entry);
    };
    {
        robot::Program a(commands[0]);
        HWND windowA = robot::WaitForWindow(a.Id(), "Deinstallation");
        ASSERT_FOUND(windowA);
        // B is started while A's window is still open, so both script copies exist at the same
        // time.
        robot::Program b(commands[1]);
        HWND windowB = robot::WaitForWindow(b.Id(), "Deinstallation");
        ASSERT_FOUND(windowB);
        EXPECT_EQ(NewCopies().size(), 2u);  // a copy each

        // A third instance without argument ends without touching the others' copies.
        {
            robot::Program bare(Command(""));
            EXPECT_EQ(StartupNotice(bare), "keine Parameter angegeben - nichts deinstalliert");
        }
        EXPECT_EQ(NewCopies().size(), 2u);

        robot::Click(robot::Child(windowA, IDC_ButtonDeinstall));
        HWND confirmation = robot::WaitForDialogOtherThan(a.Id(), {windowA});
        ASSERT_FOUND(confirmation);
        EXPECT_EQ(robot::StaticText(confirmation), "Wollen Sie\r" + products[0].name + "\rwirklich entfernen?");
        ASSERT_TRUE(Answer(confirmation, "&Ja"));
        EXPECT_EQ(a.WaitForExit(), 0);
        EXPECT_TRUE(gone(products[0]));
        EXPECT_TRUE(intact(products[1]));
        EXPECT_EQ(NewCopies().size(), 1u);  // B's copy outlives A

        robot::Click(robot::Child(windowB, IDC_ButtonDeinstall));
        confirmation = robot::WaitForDialogOtherThan(b.Id(), {windowB});
        ASSERT_FOUND(confirmation);
        EXPECT_EQ(robot::StaticText(confirmation), "Wollen Sie\r" + products[1].name + "\rwirklich entfernen?");
        ASSERT_TRUE(Answer(confirmation, "&Ja"));
        EXPECT_EQ(b.WaitForExit(), 0);
    }
    EXPECT_TRUE(gone(products[1]));
    EXPECT_EQ(NewCopies(), std::vector<std::string>{});
    // Clean does not know the names of these two entries, so the test deletes them itself.
    for (const Product& product : products) DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallList + product.entry);
}

TEST_F(ErasorTest, TestModeSwitchOfAnotherTypeCountsAsNotSet) {
    // The default value of HKLM\Software\Kestrel as a number instead of text.
    const std::string kestrel = "Software\\Kestrel";
    // This value lies outside the test's own names, so its old text is kept and put back at the
    // end. "<missing>" stands for no value.
    const std::string previous = RegistryText(HKEY_LOCAL_MACHINE, kestrel, "");
    HKEY key;
    // Creates the key if it does not exist. The handle stays open until the old value is back.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kestrel.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 1;
    RegSetValueExA(key, "", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);

    MakeInstallation();
    robot::Program erasor(uninstallString);
    HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
    // A plain if, because an ASSERT would leave the test before the shared value is restored. The
    // ASSERT for the window follows after the restoring.
    if (window) {
        EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelProjName)), kProject);
        StartRemoval(erasor, window);
    }
    EXPECT_EQ(erasor.WaitForExit(), 0);

    // Runs only after Erasor has ended, so the whole removal took place with the number set. The
    // size written includes the closing null character, as REG_SZ requires.
    if (previous == "<missing>")
        RegDeleteValueA(key, "");
    else
        RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(previous.c_str()), DWORD(previous.size() + 1));
    RegCloseKey(key);

    ASSERT_FOUND(window);
    EXPECT_FALSE(Exists(install / "App"));  // removed for real: no test mode
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_EQ(NewCopies(), std::vector<std::string>{});
    ExpectTrapsIntact();
}

}  // namespace
