// Setup started for real: the start-up message, the project window and the
// English language module, observed through the windows a person would see.
#include "program_paths.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../setup/resource.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

class SetupStartup : public ::testing::Test {
protected:
    // A program folder holding a copy of Setup.exe (and its language module when asked).
    void InstallProgram(bool withLanguageModule) {
        ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.exe").c_str(), (folder / "Setup.exe").c_str(), FALSE));
        if (withLanguageModule) {
            ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.ENU").c_str(), (folder / "Setup.ENU").c_str(), FALSE));
        }
    }

    std::string Command(const std::string& arguments = "") const {
        return "\"" + (folder / "Setup.exe") + "\"" + (arguments.empty() ? "" : " " + arguments);
    }

    // Reads the start-up message, answers it and expects the program to end with 0.
    std::string AnswerStartupMessage(robot::Program& setup) {
        HWND box = robot::WaitForDialog(setup.Id());
        EXPECT_FOUND(box);
        if (!box) return "<no message box>";
        std::string text = robot::StaticText(box);
        EXPECT_EQ(robot::Text(box), "Setup");
        EXPECT_TRUE(robot::ClickButton(box, "OK"));
        EXPECT_EQ(setup.WaitForExit(), 0);
        return text;
    }

    TempFolder folder;
    TempFolder elsewhere;
};

const char kScript[] =
    "[Project]\r\n"
    "Name=Demo Project\r\n"
    "HeadLine=Kestrel Demo 1.0\r\n"
    "Memo=Bitte schließen Sie alle Programme.\r\n";

// The language module is loaded first, so even this message is English with
// it (German without it: the next test).
TEST_F(SetupStartup, WithoutScriptShowsTheMessageInTheModulesLanguageAndEndsWithZero) {
    InstallProgram(true);
    robot::Program setup(Command(), elsewhere.Path());
    EXPECT_EQ(AnswerStartupMessage(setup), "Install script not found.\r\n" + folder / "install.ins");
}

TEST_F(SetupStartup, ScriptArgumentResolution) {
    InstallProgram(false);
    struct Case {
        std::string argument, expectedPath;
    } cases[] = {
        {"sub\\proj.ins", folder / "sub\\proj.ins"},                                  // below the program folder
        {"\"\\\\server\\share\\proj.ins\"", folder / "\\\\server\\share\\proj.ins"},  // no colon
        {"C:proj.ins", "C:proj.ins"},                                                 // used unchanged
        {"\"" + (elsewhere / "missing file.ins") + "\" ignored", elsewhere / "missing file.ins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        robot::Program setup(Command(c.argument), elsewhere.Path());
        EXPECT_EQ(AnswerStartupMessage(setup), "Installationsscript nicht gefunden.\r\n" + c.expectedPath);
    }
}

TEST_F(SetupStartup, OpensProjectWindowFromScriptBesideProgram) {
    InstallProgram(false);
    folder.WriteFile("install.ins", kScript);
    robot::Program setup(Command(), elsewhere.Path());

    HWND window = robot::WaitForWindow(setup.Id(), "Kestrel Demo 1.0");
    ASSERT_FOUND(window);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelProject)), "Kestrel Demo 1.0");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelPath)), "Installieren in:");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnInstallNow)), "jetzt installieren");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnCancel)), "Abbrechen");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_MemoHint)), "Bitte schließen Sie alle Programme.");
    EXPECT_TRUE(IsWindowVisible(robot::Child(window, IDC_SpeedButtonAboutProj)));
    EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_ProgressBar1)));

    // The main project window closes on "Abbrechen" without asking; the program ends.
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

TEST_F(SetupStartup, RelativeArgumentIsTakenFromProgramFolder) {
    InstallProgram(false);
    CreateDirectoryA((folder / "sub").c_str(), nullptr);
    CreateDirectoryA((elsewhere / "sub").c_str(), nullptr);
    folder.WriteFile("sub\\proj.ins", "[Project]\r\nName=Only The Name\r\n");
    elsewhere.WriteFile("sub\\proj.ins", "[Project]\r\nName=Wrong Folder\r\n");
    robot::Program setup(Command("sub\\proj.ins"), elsewhere.Path());

    HWND window = robot::WaitForWindow(setup.Id(), "Only The Name");  // HeadLine defaults to Name
    ASSERT_FOUND(window);
    EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_MemoHint)));  // no Memo
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

TEST_F(SetupStartup, ProjectWindowProposesTheExpandedTargetFolder) {
    InstallProgram(false);
    // A name of its own, so that no installs record of an earlier run is found.
    const std::string name = "Kestrel Target " + std::to_string(GetCurrentProcessId());
    folder.WriteFile("install.ins", "[Project]\r\nName=" + name + "\r\nPath=%PDIR%\\Kestrel Test\\X\r\n");
    robot::Program setup(Command(), elsewhere.Path());

    HWND window = robot::WaitForWindow(setup.Id(), name);
    ASSERT_FOUND(window);
    char programs[MAX_PATH] = {};
    // %PDIR% of the 32-bit Setup is the 32-bit program folder, in the 64-bit build too.
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, programs), S_OK);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_EditTargetFolder)), std::string(programs) + "\\Kestrel Test\\X\\");
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

TEST_F(SetupStartup, LanguageModuleTranslatesTheProjectWindow) {
    InstallProgram(true);
    folder.WriteFile("install.ins", kScript);
    robot::Program setup(Command(), elsewhere.Path());

    HWND window = robot::WaitForWindow(setup.Id(), "Kestrel Demo 1.0");
    ASSERT_FOUND(window);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_LabelPath)), "install to:");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnInstallNow)), "Install now");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnCancel)), "Cancel");
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

}  // namespace
