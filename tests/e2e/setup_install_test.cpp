// Setup installs for real: the project window driven as a person would, and
// the results checked from outside afterwards: files, registry values, the
// shortcut, the uninstall entry and the install record. Names carry the
// process id; registry keys and the group are removed afterwards.
#include "folder_chooser_ids.h"
#include "german_words.h"
#include "link_reader.h"
#include "program_paths.h"
#include "registry_probe.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../setup/resource.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kId = std::to_string(GetCurrentProcessId());
const std::string kProject = "KestrelE2E" + kId;
const std::string kGroup = "KestrelE2E" + kId;
const std::string kVendorKey = "Software\\KestrelE2EVendor" + kId;
const std::string kUninstallName = "KestrelE2E" + kId;
const std::string kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + kUninstallName;

// Screenshots for the README, kept in the build folder.
std::string ScreenshotPath(const std::string& name) {
    const std::string folder = ExeDir() + "..\\screenshots\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + name + ".bmp";
}

// A sub-project script installing into a folder of its own.
std::string SubScript(const std::string& project, const std::string& folder, const std::string& projectExtra = "") {
    return "[Project]\r\nHeadLine=Kestrel Sub E2E\r\nName=" + project + "\r\nPath=" + folder + "\r\n" + projectExtra +
           "Part1=Tools\r\n\r\n[Tools]\r\nDir=Tools\r\nTDir=..\r\nFile1=*.*\r\nIcon=-\r\n";
}

class SetupInstall : public ::testing::Test {
protected:
    void SetUp() override {
        programs = ShellFolderPath("Common Programs", "Programs");
        ASSERT_FALSE(programs.empty());
        CleanUp();
        ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.exe").c_str(), (medium / "Setup.exe").c_str(), FALSE));
        std::filesystem::create_directories(medium / "Prog\\help");
        medium.WriteFile("Prog\\Notes.exe", "MZ Notes");
        medium.WriteFile("Prog\\notes.ini", "[Notes]\r\n");
        medium.WriteFile("Prog\\help\\intro.htm", "<p>Hilfe</p>");
        medium.WriteFile("Erasor.exe", "MZ Erasor");
        medium.WriteFile("Notes.ins", "[Project]\r\n");
    }
    void TearDown() override { CleanUp(); }
    void CleanUp() {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kVendorKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, kUninstallKey);
        for (const char* name : {"", " Sub"})
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject + name);
        std::error_code ignored;
        std::filesystem::remove_all(programs + "\\" + kGroup, ignored);
    }

    // The sample project: program files with a subfolder, a registry value, a
    // group with the program's shortcut, and the uninstaller with its entry.
    std::string Script(const std::string& projectExtra = "",
                       const std::string& memo = "Bitte alle Programme schließen.") {
        return "[Project]\r\n"
               "HeadLine=Kestrel Notes E2E\r\n"
               "Name=" +
               kProject +
               "\r\n"
               "Path=" +
               target +
               "\r\n"
               "Group=" +
               kGroup +
               "\r\n"
               "Version=2.0\r\n"
               "CR=Kestrel Software, %yyyy%\r\n"
               "WWW=www.kestrel.example\r\n"
               "EMail=notes@kestrel.example\r\n"
               "Memo=" +
               memo + "\r\n" + projectExtra +
               "Part1=Main\r\n"
               "Part2=Remove\r\n"
               "\r\n"
               "[Main]\r\n"
               "Dir=Prog\r\n"
               "TDir=..\r\n"
               "Register=M\\" +
               kVendorKey +
               "\\Notes.exe=%DIR%Notes.exe\r\n"
               "File1=*.* /s\r\n"
               "Name=Kestrel Notes\r\n"
               "Execute=Notes.exe\r\n"
               "\r\n"
               "[Remove]\r\n"
               "Name=" +
               kUninstallName +
               "\r\n"
               "UnInst=%DIR%Erasor.exe %DIR%Notes.ins\r\n"
               "GroupReg=M\\" +
               kVendorKey +
               "\r\n"
               "File1=Erasor.exe\r\n"
               "File2=Notes.ins\r\n"
               "Icon=-\r\n";
    }

    // Starts Setup on install.ins and waits for the project window.
    HWND Start(const std::string& script, bool english = false) {
        medium.WriteFile("install.ins", script);
        if (english) CopyFileA((ExeDir() + "Setup.ENU").c_str(), (medium / "Setup.ENU").c_str(), FALSE);
        setup = std::make_unique<robot::Program>("\"" + (medium / "Setup.exe") + "\"", medium.Path());
        window = robot::WaitForWindow(setup->Id(), "Kestrel Notes E2E");
        return window;
    }

    // Reads the next message box in front of the given windows and presses
    // the button with that result (the system's captions follow Wine's language).
    std::string Answer(int button, std::vector<HWND> windows = {}) {
        if (windows.empty()) windows = {window};
        // A box that offers the button: under load a window may show before its buttons exist.
        HWND box = robot::WaitForWindowThat(
            setup->Id(), "message box with button " + std::to_string(button), [&](HWND candidate) {
                return robot::ClassName(candidate) == "#32770" && robot::Child(candidate, button) &&
                       std::find(windows.begin(), windows.end(), candidate) == windows.end();
            });
        EXPECT_FOUND(box);
        if (!box) return "<no message box>";
        const std::string text = robot::StaticText(box);
        HWND pressed = robot::Child(box, button);
        EXPECT_NE(pressed, nullptr) << "box \"" << robot::Text(box) << "\": " << text;
        if (pressed) robot::Click(pressed);
        EXPECT_TRUE(WaitUntilHidden(box)) << text;  // so that the next look finds the next box
        return text;
    }

    // The sample project with the sub-project part Extra (sub\sub.ins, into a
    // folder of its own) in place of the part list entry "from"; presses
    // "jetzt installieren" and gives the sub-project's window.
    HWND StartWithSubProject(const std::string& from, const std::string& to, const std::string& extraKeys = "",
                             const std::string& subProjectExtra = "") {
        std::filesystem::create_directories(medium / "sub\\Tools");
        medium.WriteFile("sub\\Tools\\tool1.exe", "MZ 1");
        medium.WriteFile("sub\\Tools\\tool2.exe", "MZ 2");
        medium.WriteFile("sub\\sub.ins", SubScript(kProject + " Sub", subTarget, subProjectExtra));
        std::string script = Script("", "");
        script.replace(script.find(from), from.size(), to);
        script += "\r\n[Extra]\r\nInstall=sub\\sub.ins\r\n" + extraKeys;
        if (!Start(script)) return nullptr;
        Press(IDC_BitBtnInstallNow);
        return robot::WaitForWindow(setup->Id(), "Kestrel Sub E2E");
    }

    // The window is still usable after a refused folder: another one installs.
    void ExpectUsableAndInstallingInto(const std::string& folder) {
        ASSERT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(IsWindowEnabled(robot::Child(window, IDC_BitBtnInstallNow)));
        SendMessageA(robot::Child(window, IDC_EditTargetFolder), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        Press(IDC_BitBtnInstallNow);
        EXPECT_EQ(setup->WaitForExit(), 0);
        EXPECT_TRUE(std::filesystem::exists(folder + "Notes.exe"));
    }

    std::string Control(int id, HWND in = nullptr) { return robot::Text(robot::Child(in ? in : window, id)); }
    bool Shown(int id) { return IsWindowVisible(robot::Child(window, id)); }
    void Press(int id, HWND in = nullptr) { robot::Click(robot::Child(in ? in : window, id)); }
    // The summary's OK button appears once the summary box has been answered.
    bool WaitUntilShown(int id, DWORD milliseconds = 20000) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < milliseconds; Sleep(50))
            if (Shown(id)) return true;
        return false;
    }
    bool WaitUntilHidden(HWND shown, DWORD milliseconds = 20000) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < milliseconds; Sleep(50))
            if (!IsWindow(shown) || !IsWindowVisible(shown)) return true;
        return false;
    }

    TempFolder medium;
    TempFolder destination;
    const std::string target = destination / "Programme\\Notes\\";
    const std::string subTarget = destination / "Programme\\Sub\\";
    std::string programs;
    std::unique_ptr<robot::Program> setup;
    HWND window = nullptr;
};

TEST_F(SetupInstall, TalkMode2InstallsEverythingAndASecondRunChangesNothing) {
    ASSERT_FOUND(Start(Script()));
    Press(IDC_BitBtnInstallNow);
    EXPECT_EQ(Answer(IDOK), "Kopieren von Dateien:\r\r5 Dateien aktualisiert\r");

    // The summary leaves only OK; the memo lists the copied files.
    ASSERT_TRUE(WaitUntilShown(IDC_BitBtnOK));
    EXPECT_FALSE(Shown(IDC_BitBtnInstallNow));
    EXPECT_FALSE(Shown(IDC_BitBtnCancel));
    std::string upperTarget = target;
    CharUpperA(upperTarget.data());
    const std::string memo = Control(IDC_MemoHint);
    EXPECT_EQ(memo.rfind("kopiert wurden:\r\n", 0), 0u) << memo;
    EXPECT_NE(memo.find(upperTarget + "NOTES.EXE\r\n"), std::string::npos) << memo;
    EXPECT_NE(memo.find(upperTarget + "HELP\\INTRO.HTM\r\n"), std::string::npos) << memo;
    robot::SaveScreenshot(window, ScreenshotPath("setup-after-installation"));
    Press(IDC_BitBtnOK);
    EXPECT_EQ(setup->WaitForExit(), 0);

    // Checked from outside: files, registry, shortcut, uninstall entry, records.
    EXPECT_TRUE(std::filesystem::exists(target + "Notes.exe"));
    EXPECT_TRUE(std::filesystem::exists(target + "help\\intro.htm"));
    EXPECT_TRUE(std::filesystem::exists(target + "Erasor.exe"));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\Notes.exe", ""), target + "Notes.exe");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), kUninstallName);
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
              target + "Erasor.exe " + target + "Notes.ins");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject), target);
    const std::string groupFolder = programs + "\\" + kGroup;
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kVendorKey + "\\ProgGroup", "1"), groupFolder);
    CoInitialize(nullptr);
    LinkProperties link;
    ASSERT_TRUE(ReadLink(groupFolder + "\\Kestrel Notes.lnk", link));
    EXPECT_EQ(link.Path, target + "Notes.exe");
    CoUninitialize();
    EXPECT_TRUE(std::filesystem::exists(target + "Deinst.ins"));

    // The same installation again: everything is up to date.
    ASSERT_FOUND(Start(Script()));
    EXPECT_EQ(Control(IDC_EditTargetFolder), target);  // from the installs record
    Press(IDC_BitBtnInstallNow);
    EXPECT_EQ(Answer(IDOK), "Kopieren von Dateien:\r\r5 Dateien bzgl. Aktualität geprüft und nicht geändert\r");
    Press(IDC_BitBtnOK);
    EXPECT_EQ(setup->WaitForExit(), 0);
}

TEST_F(SetupInstall, TalkModesEndTheWindowTheirWay) {
    struct Case {
        const char* talk;
        bool english;
        std::string message;  // empty: none
        bool staysWithOk;     // the window waits for OK
    } cases[] = {
        {"0", false, "", false},
        {"0\r\nRestorePoint=1", false, "", false},  // the restore point around it changes nothing that shows
        {"1", false, "Setup erfolgreich beendet.", false},
        {"1", true, "Setup completed.", false},
        {"3", false, "Kopieren von Dateien:\r\r5 Dateien aktualisiert\r", true},
        {"3", true, "File copying:\r\r5 files updated\r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("talk=") + c.talk + (c.english ? " English" : ""));
        CleanUp();
        std::filesystem::remove_all(target);
        DeleteFileA((medium / "Setup.ENU").c_str());
        ASSERT_FOUND(Start(Script(std::string("talk=") + c.talk + "\r\n"), c.english));
        Press(IDC_BitBtnInstallNow);
        if (!c.message.empty()) {
            EXPECT_EQ(Answer(IDOK), c.message);
        }
        if (c.staysWithOk) {
            ASSERT_TRUE(WaitUntilShown(IDC_BitBtnOK));
            EXPECT_EQ(Control(IDC_MemoHint), "Bitte alle Programme schließen.");  // no list outside talk mode 2
            Press(IDC_BitBtnOK);
        }
        EXPECT_EQ(setup->WaitForExit(), 0);
        EXPECT_TRUE(std::filesystem::exists(target + "Notes.exe"));
    }
}

TEST_F(SetupInstall, EmptyMemoShrinksTheWindowWhichClosesAfterTheSummary) {
    ASSERT_FOUND(Start(Script("", "")));
    EXPECT_FALSE(Shown(IDC_MemoHint));
    RECT area{};
    GetWindowRect(window, &area);
    EXPECT_EQ(area.bottom - area.top, 300);
    Press(IDC_BitBtnInstallNow);
    EXPECT_EQ(Answer(IDOK), "Kopieren von Dateien:\r\r5 Dateien aktualisiert\r");
    EXPECT_EQ(setup->WaitForExit(), 0);  // no OK to wait for: the memo is hidden
}

TEST_F(SetupInstall, TargetFolderThatCannotBeCreatedIsReportedAndTheWindowStaysUsable) {
    medium.WriteFile("blocker", "a file where a folder should be");
    ASSERT_FOUND(Start(Script("talk=0\r\n")));
    SendMessageA(robot::Child(window, IDC_EditTargetFolder), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>((medium / "blocker\\Notes").c_str()));
    Press(IDC_BitBtnInstallNow);
    const std::string message = Answer(IDOK);
    EXPECT_EQ(message.rfind(medium / "blocker\rkann nicht angelegt werden (", 0), 0u) << message;

    ExpectUsableAndInstallingInto(target);
}

// Program Files itself as the target would put the product's files between
// every other product's folders, and Erasor refuses to remove such a Dir.
TEST_F(SetupInstall, AProtectedTargetFolderIsRefusedAndAnotherCanBeChosen) {
    char programFiles[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles)));
    ASSERT_FOUND(Start(Script("talk=0\r\n")));
    SendMessageA(robot::Child(window, IDC_EditTargetFolder), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(programFiles));
    Press(IDC_BitBtnInstallNow);
    const std::string message = Answer(IDOK);
    EXPECT_EQ(message, std::string("In den Ordner\r") + programFiles +
                           "\rkann nicht installiert werden: er gehört Windows oder allen Programmen.\rBitte wählen "
                           "Sie einen eigenen Ordner für das Programm, z. B. einen Unterordner.");
    EXPECT_FALSE(std::filesystem::exists(std::string(programFiles) + "\\Notes.exe"));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject), "<missing>");

    ExpectUsableAndInstallingInto(target);
}

// Picked in the folder chooser, the same folder is refused and the chooser opens again.
TEST_F(SetupInstall, AProtectedFolderPickedInTheChooserOpensItAgain) {
    char programFiles[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles)));
    ASSERT_FOUND(Start(Script()));
    HWND edit = robot::Child(window, IDC_EditTargetFolder);
    // The chooser starts at the folder in the edit field; OK picks it.
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(programFiles));
    Press(IDC_BitBtnTargetFolder);
    HWND chooser = robot::WaitForWindow(setup->Id(), "Zielordner der Installation auswählen:");
    ASSERT_FOUND(chooser);
    robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnOK));
    ASSERT_TRUE(WaitUntilHidden(chooser));
    EXPECT_EQ(Answer(IDOK).rfind("In den Ordner\r", 0), 0u);

    HWND again = robot::WaitForWindow(setup->Id(), "Zielordner der Installation auswählen:");
    ASSERT_FOUND(again);
    robot::Click(robot::Child(again, IDC_DirSel_BitBtnCancel));
    ASSERT_TRUE(WaitUntilHidden(again));
    EXPECT_EQ(robot::Text(edit), programFiles);  // unchanged by the chooser; "jetzt installieren" refuses it too
    Press(IDC_BitBtnCancel);
    EXPECT_EQ(setup->WaitForExit(), 0);
}

TEST_F(SetupInstall, CancelDuringACopyStopsAfterTheCurrentFileAndAsks) {
    // Part Big copies a1.bin, then b2.bin and b3.bin, which both meet newer
    // files in the target; the installation is stopped while the first
    // overwrite question is open, so the other file is not touched. Closing the
    // window from outside and the end of the Windows session stop it as
    // "Abbrechen" does; the session's end is refused while it works.
    struct Case {
        const char* way;
        std::function<void()> stop;
    } cases[] = {
        {"Abbrechen", [&] { Press(IDC_BitBtnCancel); }},
        {"WM_CLOSE from outside", [&] { PostMessageA(window, WM_CLOSE, 0, 0); }},
        {"logoff",
         [&] {
             DWORD_PTR answer = 1;
             ASSERT_TRUE(
                 SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
             EXPECT_EQ(answer, 0u);  // not now
             // Windows ends the session all the same.
             SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer);
         }},
    };
    const std::string block(1 << 20, 'k');
    const auto lastWeek = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 7);
    std::filesystem::create_directories(medium / "Big");
    for (const char* name : {"a1.bin", "b2.bin", "b3.bin"}) {
        medium.WriteFile(std::string("Big\\") + name, block);
        std::filesystem::last_write_time(medium / ("Big\\" + std::string(name)), lastWeek);
    }
    const std::string script = "[Project]\r\nHeadLine=Kestrel Notes E2E\r\nName=" + kProject + "\r\nPath=" + target +
                               "\r\nGroup=" + kGroup +
                               "\r\nMemo=Bitte warten.\r\nPart1=Big\r\nPart2=Main\r\n\r\n"
                               "[Big]\r\nDir=Big\r\nTDir=..\r\nFile1=a1.bin\r\nFile2=b*.bin\r\nIcon=-\r\n\r\n"
                               "[Main]\r\nDir=Prog\r\nTDir=..\r\nFile1=*.* /s\r\nIcon=-\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        CleanUp();
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        for (const char* name : {"b2.bin", "b3.bin"})
            destination.WriteFile(std::string("Programme\\Notes\\") + name, "newer");

        ASSERT_FOUND(Start(script));
        Press(IDC_BitBtnInstallNow);
        HWND question = robot::WaitForDialogOtherThan(setup->Id(), {window});
        ASSERT_FOUND(question);
        EXPECT_NE(robot::StaticText(question).find("ist jünger!"), std::string::npos) << robot::StaticText(question);
        robot::SaveScreenshot(window, ScreenshotPath("setup-installing"));
        c.stop();
        Sleep(500);  // the question's own message loop hands the request to the project window
        EXPECT_TRUE(IsWindowVisible(window));
        Answer(IDNO);  // keep the newer file

        EXPECT_EQ(Answer(IDNO), "Im Teil Big ist ein Fehler aufgetreten.\rSoll dennoch fortgesetzt werden?");
        EXPECT_EQ(Answer(IDOK),
                  "Kopieren von Dateien:\r\r1 Datei bzgl. Aktualität geprüft und nicht geändert\r"
                  "1 Datei aktualisiert\r");
        ASSERT_TRUE(WaitUntilShown(IDC_BitBtnOK));  // the request did not close the window
        // Idle again: the session may end.
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
        EXPECT_NE(answer, 0u);
        Press(IDC_BitBtnOK);
        EXPECT_EQ(setup->WaitForExit(), 0);

        EXPECT_EQ(std::filesystem::file_size(target + "a1.bin"), block.size());
        for (const char* name : {"b2.bin", "b3.bin"})  // one kept by the answer, the other not reached
            EXPECT_EQ(destination.ReadFile(std::string("Programme\\Notes\\") + name), "newer") << name;
        EXPECT_FALSE(std::filesystem::exists(target + "Notes.exe"));  // and before the next part
    }
}

TEST_F(SetupInstall, StopRunReplyIsRestartedAfterTheInstallation) {
    const std::string message = "KestrelE2EStop" + kId;
    ASSERT_TRUE(CopyFileA((ExeDir() + "record_command_line.exe").c_str(), (medium / "restarted.exe").c_str(), FALSE));
    robot::Program helper("\"" + ExeDir() + "reply_to_stop_request.exe\" " + message + " \"" +
                          (medium / "restarted.exe") + "\" --again");
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000; Sleep(50))
        if (FindWindowA("KestrelStopRequestHelper", nullptr)) break;
    // A hidden window: the robot waits for shown ones only.
    ASSERT_NE(FindWindowA("KestrelStopRequestHelper", nullptr), nullptr);

    ASSERT_FOUND(
        Start(Script("talk=0\r\n") + "\r\n[StopRun]\r\nS1=KestrelE2EOther" + kId + "\r\nS2=" + message + "\r\n"));
    Press(IDC_BitBtnInstallNow);
    EXPECT_EQ(setup->WaitForExit(), 0);
    EXPECT_EQ(helper.WaitForExit(), 0);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000 && !medium.Exists("restarted.exe.started");
         Sleep(50)) {
    }
    ASSERT_TRUE(medium.Exists("restarted.exe.started"));
    EXPECT_NE(medium.ReadFile("restarted.exe.started").find("--again"), std::string::npos);
}

TEST_F(SetupInstall, SubProjectInstallsInItsOwnWindowAndFolder) {
    HWND sub = StartWithSubProject("Part2=Remove", "Part2=Extra\r\nPart3=Remove");
    ASSERT_FOUND(sub);
    RECT mainArea{}, subArea{};
    GetWindowRect(window, &mainArea);
    GetWindowRect(sub, &subArea);
    EXPECT_EQ(subArea.left, mainArea.left + 20);
    EXPECT_EQ(subArea.top, mainArea.top + 20);
    EXPECT_EQ(Control(IDC_EditTargetFolder, sub), subTarget);
    Press(IDC_BitBtnInstallNow, sub);
    // The parent's talk mode 2 passes to the sub-project; its summary counts its own files.
    EXPECT_EQ(Answer(IDOK, {window, sub}), "Kopieren von Dateien:\r\r2 Dateien aktualisiert\r");
    // The parent's summary counts only the parent's files.
    EXPECT_EQ(Answer(IDOK), "Kopieren von Dateien:\r\r5 Dateien aktualisiert\r");
    EXPECT_EQ(setup->WaitForExit(), 0);

    EXPECT_TRUE(std::filesystem::exists(subTarget + "tool1.exe"));
    EXPECT_FALSE(std::filesystem::exists(target + "tool1.exe"));
    EXPECT_TRUE(std::filesystem::exists(target + "Erasor.exe"));  // the part after the sub-project
    EXPECT_TRUE(std::filesystem::exists(subTarget + "Deinst.ins"));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject + " Sub"), subTarget);
}

TEST_F(SetupInstall, CancelledSubProjectAsksAndAbortsTheParent) {
    HWND sub =
        StartWithSubProject("Part1=Main", "Part1=Extra\r\nPart3=Main", "AbortText=Ohne Werkzeuge geht es nicht.\r\n");
    ASSERT_FOUND(sub);

    Press(IDC_BitBtnCancel, sub);
    EXPECT_EQ(
        Answer(IDYES, {window, sub}),
        "Wenn Sie die Installation abbrechen, bleibt eine \runbrauchbare Teilinstallation zurück. Falls Sie sich\r"
        "wirklich für den Abbruch entscheiden, sollten Sie diese\ranschließend deinstallieren.\r\r"
        "Installation wirklich abbrechen?");
    EXPECT_EQ(Answer(IDOK), "Ohne Werkzeuge geht es nicht.");
    EXPECT_EQ(Answer(IDNO), "Im Teil Extra ist ein Fehler aufgetreten.\rSoll dennoch fortgesetzt werden?");
    const std::string summary = Answer(IDOK);
    EXPECT_EQ(summary, "Kopieren von Dateien:\r\r") << summary;
    EXPECT_EQ(setup->WaitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(target + "Notes.exe"));
    EXPECT_FALSE(std::filesystem::exists(subTarget + "tool1.exe"));
}

}  // namespace

namespace {

// Texts of the About window's lines, in layout order, without the file date.
std::vector<std::string> AboutLines(HWND about) {
    std::vector<std::string> lines;
    for (HWND child : robot::Children(about))
        if (robot::ClassName(child) == "Static" && IsWindowVisible(child) && !robot::Text(child).empty())
            lines.push_back(robot::Text(child));
    if (!lines.empty()) lines.pop_back();  // the file date, different for every build
    return lines;
}

TEST_F(SetupInstall, AboutBoxesDescribeTheProjectAndSetup) {
    ASSERT_FOUND(Start(Script()));
    SYSTEMTIME today{};
    GetLocalTime(&today);  // the year Setup.exe was built: the test runs right after the build
    const std::string windowsLine = "Windows ";

    Press(IDC_SpeedButtonAboutProj);
    HWND about = robot::WaitForWindow(setup->Id(), "Info");
    ASSERT_FOUND(about);
    std::vector<std::string> lines = AboutLines(about);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Kestrel Notes E2E");
    EXPECT_EQ(lines[1], "2.0 1.0.0.0");  // Version and the file version
    EXPECT_EQ(lines[2], "Kestrel Software");
    EXPECT_EQ(lines[3], "Kestrel Software, " + std::to_string(today.wYear));
    EXPECT_EQ(lines[4], "www.kestrel.example");
    EXPECT_EQ(lines[5], "notes@kestrel.example");
    EXPECT_EQ(lines[6].rfind(windowsLine, 0), 0u) << lines[6];
    EXPECT_NE(robot::ChildByText(about, "Hilfe"), nullptr);
    robot::SaveScreenshot(about, ScreenshotPath("about-box"));
    ASSERT_TRUE(robot::ClickButton(about, "OK"));
    ASSERT_TRUE(WaitUntilHidden(about));

    Press(IDC_SpeedButtonAboutSetup);
    about = robot::WaitForWindow(setup->Id(), "Info");
    ASSERT_FOUND(about);
    lines = AboutLines(about);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Setup");
    EXPECT_EQ(lines[1], "Version  1.0.0.0");  // "Version " and the file version after a blank
    ASSERT_TRUE(robot::ClickButton(about, "OK"));
    ASSERT_TRUE(WaitUntilHidden(about));
    Press(IDC_BitBtnCancel);
    EXPECT_EQ(setup->WaitForExit(), 0);
}

}  // namespace

namespace {

TEST_F(SetupInstall, FolderButtonChoosesAndCreatesTheTargetFolder) {
    ASSERT_FOUND(Start(Script()));
    HWND edit = robot::Child(window, IDC_EditTargetFolder);
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(destination.Path().c_str()));
    Press(IDC_BitBtnTargetFolder);
    HWND chooser = robot::WaitForWindow(setup->Id(), "Zielordner der Installation auswählen:");
    ASSERT_FOUND(chooser);

    // A new folder below the start folder, made in the chooser and picked with OK.
    robot::Click(robot::Child(chooser, IDC_DirSel_SpeedButton1));
    HWND name = robot::Child(chooser, IDC_DirSel_EditNewFolder);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000 && !IsWindowVisible(name); Sleep(50)) {
    }
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Gewählt"));
    PostMessageA(name, WM_CHAR, VK_RETURN, 0);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000 && IsWindowVisible(name); Sleep(50)) {
    }
    EXPECT_TRUE(std::filesystem::is_directory(destination / "Gewählt"));
    robot::SaveScreenshot(chooser, ScreenshotPath("folder-chooser"));
    robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnOK));
    ASSERT_TRUE(WaitUntilHidden(chooser));
    EXPECT_EQ(lstrcmpiA(robot::Text(edit).c_str(), (destination / "Gewählt\\").c_str()), 0) << robot::Text(edit);

    Press(IDC_BitBtnCancel);
    EXPECT_EQ(setup->WaitForExit(), 0);
}

}  // namespace

namespace {

// Under real hands: a double click with the mouse, Esc, closing the window and logoff while it works.

TEST_F(SetupInstall, DoubleClickOnInstallNowInstallsOnce) {
    ASSERT_FOUND(Start(Script()));
    robot::BringToFront(window);
    robot::MouseDoubleClick(robot::Centre(robot::Child(window, IDC_BitBtnInstallNow)));
    EXPECT_EQ(Answer(IDOK), "Kopieren von Dateien:\r\r5 Dateien aktualisiert\r");
    ASSERT_TRUE(WaitUntilShown(IDC_BitBtnOK));
    Press(IDC_BitBtnOK);
    EXPECT_EQ(setup->WaitForExit(), 0);
    EXPECT_TRUE(std::filesystem::exists(target + "Notes.exe"));
}

TEST_F(SetupInstall, EscAfterTheSummaryOfASubProjectDoesNothing) {
    // With a memo the sub-project window stays open after its summary.
    HWND sub = StartWithSubProject("Part2=Remove", "Part2=Extra\r\nPart3=Remove", "", "Memo=Werkzeuge\r\n");
    ASSERT_FOUND(sub);
    Press(IDC_BitBtnInstallNow, sub);
    EXPECT_EQ(Answer(IDOK, {window, sub}), "Kopieren von Dateien:\r\r2 Dateien aktualisiert\r");
    ASSERT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(robot::Child(sub, IDC_BitBtnOK)) != FALSE; }));
    // Only OK is left: Esc reaches no hidden "Abbrechen", and closing the window is OK.
    robot::BringToFront(sub);
    robot::PressKey(VK_ESCAPE);
    EXPECT_EQ(robot::WaitForDialogOtherThan(setup->Id(), {window, sub}, 1500), nullptr);
    EXPECT_TRUE(IsWindowVisible(sub));
    robot::PressKey(VK_F4, true);
    // The parent goes on with its remaining parts.
    EXPECT_EQ(Answer(IDOK), "Kopieren von Dateien:\r\r5 Dateien aktualisiert\r");
    EXPECT_EQ(setup->WaitForExit(), 0);
    EXPECT_TRUE(std::filesystem::exists(target + "Erasor.exe"));
}

// The Tab order as a cycle that begins with the given control.
std::vector<int> Cycle(std::vector<int> order, int first) {
    const auto at = std::find(order.begin(), order.end(), first);
    if (at != order.end()) std::rotate(order.begin(), at, order.end());
    return order;
}

TEST_F(SetupInstall, KeyboardAloneInstalls) {
    std::filesystem::create_directories(target);
    destination.WriteFile("Programme\\Notes\\notes.ini", "newer");  // asks before overwriting a newer file
    std::filesystem::last_write_time(medium / "Prog\\notes.ini",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    ASSERT_FOUND(Start(Script()));
    Press(IDC_SpeedButtonAboutProj);  // the project's Info button is shown in the main window
    HWND about = robot::WaitForWindow(setup->Id(), "Info");
    ASSERT_FOUND(about);
    robot::BringToFront(about);
    robot::PressKey(VK_RETURN);  // OK
    ASSERT_TRUE(WaitUntilHidden(about));

    EXPECT_EQ(Cycle(robot::TabOrder(window, 6), IDC_EditTargetFolder),
              (std::vector<int>{IDC_EditTargetFolder, IDC_BitBtnTargetFolder, IDC_BitBtnInstallNow, IDC_BitBtnCancel,
                                IDC_SpeedButtonAboutSetup, IDC_SpeedButtonAboutProj}));
    for (int i = 0; i < 8 && robot::Focus(window) != robot::Child(window, IDC_EditTargetFolder); ++i) {
        robot::PressKey(VK_TAB);
        Sleep(100);
    }
    robot::PressKey(VK_RETURN);  // the default button: "jetzt installieren"
    HWND question = robot::WaitForDialogOtherThan(setup->Id(), {window});
    ASSERT_FOUND(question);
    EXPECT_NE(robot::StaticText(question).find("ist jünger!"), std::string::npos);
    robot::BringToFront(question);
    robot::PressKey('N', true);  // "&Nein"
    ASSERT_TRUE(WaitUntilHidden(question));
    HWND summary = robot::WaitForDialogOtherThan(setup->Id(), {window});
    ASSERT_FOUND(summary);
    EXPECT_EQ(robot::StaticText(summary),
              "Kopieren von Dateien:\r\r1 Datei bzgl. Aktualität geprüft und nicht geändert\r"
              "4 Dateien aktualisiert\r");
    robot::BringToFront(summary);
    robot::PressKey(VK_RETURN);
    ASSERT_TRUE(WaitUntilShown(IDC_BitBtnOK));
    robot::BringToFront(window);
    robot::PressKey(VK_RETURN);  // OK, now the default button
    EXPECT_EQ(setup->WaitForExit(), 0);
    EXPECT_EQ(destination.ReadFile("Programme\\Notes\\notes.ini"), "newer");
}

TEST_F(SetupInstall, EnglishModuleGivesTheFolderChooserEnglishTexts) {
    ASSERT_FOUND(Start(Script(), true));
    Press(IDC_BitBtnTargetFolder);
    HWND chooser = robot::WaitForWindow(setup->Id(), "Select target Folder:");
    ASSERT_FOUND(chooser);
    EXPECT_EQ(robot::Text(robot::Child(chooser, IDC_DirSel_BitBtnCancel)), "Cancel");
    EXPECT_EQ(robot::Text(robot::Child(chooser, IDC_DirSel_LabelNewFolder)), "New folder:");
    EXPECT_EQ(robot::Text(robot::Child(chooser, IDC_DirSel_EditNewFolder)), "newFolder");
    robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnCancel));
    ASSERT_TRUE(WaitUntilHidden(chooser));
    Press(IDC_BitBtnCancel);
    EXPECT_EQ(setup->WaitForExit(), 0);
}

// With Setup.ENU beside it, every window and box of an installation speaks
// English: the project window, both About boxes, the folder chooser, the
// overwrite question, the summary and the list of copied files.
TEST_F(SetupInstall, EnglishWalkMeetsNoGermanWord) {
    const auto lastWeek = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 7);
    std::filesystem::last_write_time(medium / "Prog\\notes.ini", lastWeek);
    std::filesystem::create_directories(target);
    destination.WriteFile("Programme\\Notes\\notes.ini", "newer");
    ASSERT_FOUND(Start(Script("", "Please close all programs."), true));
    std::vector<std::pair<std::string, std::string>> seen;  // where, what it showed
    auto look = [&](const std::string& where, HWND shown) { seen.emplace_back(where, robot::ShownTexts(shown)); };
    auto lookAndClose = [&](const std::string& where, int opener, const std::string& caption, int closer) {
        Press(opener);
        HWND opened = robot::WaitForWindow(setup->Id(), caption);
        ASSERT_FOUND(opened) << where;
        look(where, opened);
        robot::Click(robot::Child(opened, closer));
        ASSERT_TRUE(WaitUntilHidden(opened)) << where;
    };

    look("project window", window);
    lookAndClose("About box of Setup", IDC_SpeedButtonAboutSetup, "Info", IDOK);
    lookAndClose("About box of the project", IDC_SpeedButtonAboutProj, "Info", IDOK);
    lookAndClose("folder chooser", IDC_BitBtnTargetFolder, "Select target Folder:", IDC_DirSel_BitBtnCancel);
    Press(IDC_BitBtnInstallNow);
    HWND question = robot::WaitForDialogOtherThan(setup->Id(), {window});
    ASSERT_FOUND(question);
    look("overwrite question", question);
    EXPECT_NE(robot::StaticText(question).find("notes.ini\ris newer!"), std::string::npos)
        << robot::StaticText(question);
    Answer(IDNO);
    HWND summary = robot::WaitForDialogOtherThan(setup->Id(), {window});
    ASSERT_FOUND(summary);
    look("summary", summary);
    Answer(IDOK);
    ASSERT_TRUE(WaitUntilShown(IDC_BitBtnOK));
    look("project window after the installation", window);
    EXPECT_EQ(Control(IDC_MemoHint).rfind("copied:\r\n", 0), 0u) << Control(IDC_MemoHint);
    Press(IDC_BitBtnOK);
    EXPECT_EQ(setup->WaitForExit(), 0);

    ASSERT_EQ(seen.size(), 7u);
    for (const auto& [where, texts] : seen)
        EXPECT_EQ(GermanWordsIn(texts), std::vector<std::string>{}) << where << ":\n" << texts;
}

}  // namespace
