// Runcheck started for real with real arguments; what it starts is observed
// through stand-in programs that record their command lines.
#include "program_paths.h"
#include "robot.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test harness maps this drive letter to an empty folder of the build.
const std::string kMediumDrive = "R:\\";

class RuncheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Copy("Runcheck.exe", medium()));
        CreateDirectoryA((folder / "App Folder").c_str(), nullptr);
        ASSERT_TRUE(Copy("record_command_line.exe", app));
        ASSERT_TRUE(Copy("record_command_line.exe", installer));
        ASSERT_TRUE(Copy("record_command_line.exe", mediumSetup));
    }

    void TearDown() override {
        for (const std::string& path : {medium(), mediumSetup, mediumSetup + ".started"}) DeleteFileA(path.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KestrelTest\\Runcheck");
    }

    static std::string medium() { return kMediumDrive + "Runcheck.exe"; }
    static bool Copy(const std::string& program, const std::string& to) {
        return CopyFileA((ExeDir() + program).c_str(), to.c_str(), FALSE) != FALSE;
    }

    // Starts Runcheck, answers its information boxes (collecting their texts)
    // and waits until it has ended with exit code 0.
    std::vector<std::string> Run(const std::string& arguments) {
        robot::Program runcheck("\"" + medium() + "\" " + arguments);
        std::vector<std::string> boxes;
        while (runcheck.Running()) {
            HWND box = robot::FindWindowOf(runcheck.Id(), "", "#32770");
            if (!box) {
                Sleep(50);
                continue;
            }
            EXPECT_EQ(robot::Text(box), "???");
            boxes.push_back(robot::StaticText(box));
            robot::ClickButton(box, "OK");
            while (IsWindow(box)) Sleep(20);
        }
        EXPECT_EQ(runcheck.WaitForExit(), 0);
        return boxes;
    }

    // The command line a stand-in recorded; empty when it was not started within the time.
    static std::string Started(const std::string& program, DWORD milliseconds = 10000) {
        const DWORD start = GetTickCount();
        do {
            HANDLE file = CreateFileA((program + ".started").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                char buffer[2048] = {};
                DWORD read = 0;
                ReadFile(file, buffer, sizeof(buffer) - 1, &read, nullptr);
                CloseHandle(file);
                std::string line(buffer, read);
                if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return line.substr(0, line.size() - 2);
            }
            Sleep(100);
        } while (GetTickCount() - start < milliseconds);
        return "";
    }

    // Exactly one of the three stand-ins was started; gives its command line.
    std::string OnlyStarted(const std::string& expected) {
        const std::string line = Started(expected);
        for (const std::string& other : {app, installer, mediumSetup})
            if (other != expected) {
                EXPECT_EQ(Started(other, 300), "") << other;
            }
        return line;
    }

    TempFolder folder;
    const std::string app = folder / "App Folder\\app.exe";
    const std::string installer = folder / "inst.exe";
    const std::string mediumSetup = kMediumDrive + "Setup.exe";
    // p3 = "…\App Folder\app.exe" /open notes.txt: a leading "" pair would be
    // skipped, so the argument starts with a blank, which Runcheck trims.
    const std::string quotedApp = "\" \"\"" + app + "\"\" /open notes.txt\"";
    const std::string quotedInstaller = "\"" + installer + " /medium\"";
};

TEST_F(RuncheckTest, WithoutArgumentsRunsSetupOfItsOwnDrive) {
    Run("");
    EXPECT_EQ(OnlyStarted(mediumSetup), "R:\\Setup.exe");
}

TEST_F(RuncheckTest, ChoosesByByteComparisonAndProgramPresence) {
    struct Case {
        const char* p1;
        const char* p2;
        bool appPresent;
        bool expectApp;
    } cases[] = {
        {"2.0", "2.0", true, true},  // equal: the installed program, with its arguments
        {"2.1", "2.0", true, true},
        {"1.9", "2.0", true, false},   // older: the installer even though the program exists
        {"10", "9", true, false},      // bytes, not numbers
        {"2.0", "2.0", false, false},  // program file missing: the installer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.p1) + " vs " + c.p2);
        DeleteFileA((app + ".started").c_str());
        DeleteFileA((installer + ".started").c_str());
        if (!c.appPresent) MoveFileA(app.c_str(), (app + ".away").c_str());
        Run(std::string(c.p1) + " " + c.p2 + " " + quotedApp + " " + quotedInstaller);
        if (c.expectApp) {
            EXPECT_EQ(OnlyStarted(app), "\"" + app + "\" /open notes.txt");
        } else {
            EXPECT_EQ(OnlyStarted(installer), installer + " /medium");
        }
        if (!c.appPresent) MoveFileA((app + ".away").c_str(), app.c_str());
    }
}

TEST_F(RuncheckTest, RunningWindowOfClassAndTitleStartsNothing) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandle(nullptr);
    windowClass.lpszClassName = "KestrelNotesMain";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("KestrelNotesMain", "Kestrel Notes", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    Run("2.0 2.0 " + quotedApp + " " + quotedInstaller + " \"KestrelNotesMain,Kestrel Notes\"");
    EXPECT_EQ(Started(app, 1500), "");
    EXPECT_EQ(Started(installer, 300), "");

    Run("2.0 2.0 " + quotedApp + " " + quotedInstaller + " \"KestrelNotesMain,Kestrel Note\"");
    EXPECT_EQ(OnlyStarted(app), "\"" + app + "\" /open notes.txt");
    DestroyWindow(window);
}

TEST_F(RuncheckTest, FirstParameterFromRegistryPlaceholder) {
    const std::string p1 = "\"%\xA7U\\Software\\KestrelTest\\Runcheck\\Version%\"";
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KestrelTest\\Runcheck", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("2.0"), 4);
    RegCloseKey(key);
    Run(p1 + " 2.0 " + quotedApp + " " + quotedInstaller);
    EXPECT_EQ(OnlyStarted(app), "\"" + app + "\" /open notes.txt");

    // A value that is missing reads as empty text, which is less than 2.0.
    DeleteFileA((app + ".started").c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KestrelTest\\Runcheck");
    Run(p1 + " 2.0 " + quotedApp + " " + quotedInstaller);
    EXPECT_EQ(OnlyStarted(installer), installer + " /medium");
}

TEST_F(RuncheckTest, TestSwitchShowsThreeInformationBoxes) {
    const std::string arguments = "1.9 2.0 " + quotedApp + " " + quotedInstaller + " \"Cls,Title\" /t";
    const std::vector<std::string> boxes = Run(arguments);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "\"" + medium() + "\" " + arguments);
    EXPECT_EQ(boxes[1], "1.9,2.0,\"" + app + "\" /open notes.txt," + installer + " /medium,Cls,Title");
    EXPECT_EQ(boxes[2], installer + " /medium");
    EXPECT_EQ(OnlyStarted(installer), installer + " /medium");
}

TEST_F(RuncheckTest, TestSwitchAsThirdArgumentIsAlsoTheProgram) {
    const std::vector<std::string> boxes = Run("2.0 2.0 /t");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1], "2.0,2.0,/t,,");
    EXPECT_EQ(boxes[2], "R:\\Setup.exe");  // "/t" is no file; p4 is empty
    EXPECT_EQ(OnlyStarted(mediumSetup), "R:\\Setup.exe");
}

}  // namespace
