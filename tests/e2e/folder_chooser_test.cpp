// The folder chooser in a program of its own: the preset folder, picking a
// folder in the tree, creating folders and the remembered window size.
#include "folder_chooser_ids.h"
#include "program_paths.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class FolderChooser : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"A", "A\\B", "A\\C"}) CreateDirectoryA((root / folder).c_str(), nullptr);
    }

    // Starts the chooser on the preset folder and waits for its window.
    HWND Open(robot::Program& program) {
        HWND window = robot::WaitForWindow(program.Id(), "Zielordner:");
        EXPECT_FOUND(window);
        return window;
    }
    std::string Command(const std::string& preset, int runs = 1) const {
        return "\"" + ExeDir() + "choose_folder.exe\" \"" + (work / "result.txt") + "\" \"" + preset + "\" " +
               std::to_string(runs);
    }
    static std::string Label(HWND window) { return robot::Text(robot::Child(window, IDC_DirSel_LabelDirectory)); }
    static void TypeEnter(HWND edit) { PostMessageA(edit, WM_CHAR, VK_RETURN, 0); }
    static bool Visible(HWND window, int id) { return IsWindowVisible(robot::Child(window, id)); }
    // The label's path without a trailing backslash, the form the tree shows.
    std::string Folder(const std::string& name) const { return root / name; }

    TempFolder root;
    TempFolder work;
};

bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// The helper's answers: one line per run, fields separated by "|".
std::vector<std::vector<std::string>> Answers(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> fields;
        const std::string line = text.substr(start, end - start);
        for (size_t from = 0, bar;; from = bar + 1) {
            bar = line.find('|', from);
            fields.push_back(line.substr(from, bar - from));
            if (bar == std::string::npos) break;
        }
        lines.push_back(fields);
    }
    return lines;
}

TEST_F(FolderChooser, MissingPresetSelectsNearestParentAndMovingInTreePicksAnother) {
    robot::Program program(Command(root / "A\\B\\not yet\\made"));
    HWND window = Open(program);
    ASSERT_FOUND(window);
    EXPECT_PRED2(SamePath, Label(window), Folder("A\\B"));
    // Without an existing preset there is no pop-up menu to create folders with.
    PostMessageA(window, WM_COMMAND, IDM_NewFolderMenu, 0);
    PostMessageA(robot::Child(window, IDC_DirSel_ShellTreeView1), WM_KEYDOWN, VK_DOWN, 0);
    robot::WaitUntil([&] { return SamePath(Label(window), Folder("A\\C")); });
    EXPECT_PRED2(SamePath, Label(window), Folder("A\\C"));
    robot::Click(robot::Child(window, IDC_DirSel_BitBtnOK));
    ASSERT_EQ(program.WaitForExit(), 0);
    EXPECT_FALSE(root.Exists("A\\B\\Neuer Ordner"));
    const auto answers = Answers(work.ReadFile("result.txt"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][0], "1");
    EXPECT_PRED2(SamePath, answers[0][1], Folder("A\\C") + "\\");
}

TEST_F(FolderChooser, CreatesFoldersByFieldAndMenuAndRemembersSize) {
    robot::Program program(Command(root / "A", 2));
    HWND window = Open(program);
    ASSERT_FOUND(window);
    EXPECT_PRED2(SamePath, Label(window), Folder("A"));
    HWND edit = robot::Child(window, IDC_DirSel_EditNewFolder);
    EXPECT_FALSE(IsWindowVisible(edit));

    // New folder by the button: the field appears, Enter creates and selects the folder.
    robot::Click(robot::Child(window, IDC_DirSel_SpeedButton1));
    EXPECT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(edit) != FALSE; }));
    EXPECT_EQ(robot::Text(edit), "neuerOrdner");
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Neu 1"));
    TypeEnter(edit);
    EXPECT_TRUE(robot::WaitUntil([&] { return SamePath(Label(window), Folder("A\\Neu 1")); }));
    EXPECT_TRUE(root.Exists("A\\Neu 1"));
    EXPECT_PRED2(SamePath, Label(window), Folder("A\\Neu 1"));
    EXPECT_FALSE(IsWindowVisible(edit));

    // A name that exists already: the notice, and the field is hidden.
    robot::Click(robot::Child(window, IDC_DirSel_SpeedButton1));
    EXPECT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(edit) != FALSE; }));
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("..\\B"));
    TypeEnter(edit);
    HWND notice = robot::WaitForDialogOtherThan(program.Id(), {window}, 10000);
    ASSERT_FOUND(notice);
    EXPECT_EQ(robot::StaticText(notice), "Ordner konnte nicht angelegt werden");
    EXPECT_TRUE(robot::ClickButton(notice, "OK"));
    EXPECT_TRUE(robot::WaitUntil([&] { return !IsWindowVisible(edit); }));

    // The pop-up menu's item creates "Neuer Ordner" below the selected folder.
    PostMessageA(window, WM_COMMAND, IDM_NewFolderMenu, 0);
    robot::WaitUntil([&] { return SamePath(Label(window), Folder("A\\Neu 1\\Neuer Ordner")); });
    EXPECT_TRUE(root.Exists("A\\Neu 1\\Neuer Ordner"));
    EXPECT_PRED2(SamePath, Label(window), Folder("A\\Neu 1\\Neuer Ordner"));

    // The user makes the window larger and cancels: Directory still follows the tree.
    SetWindowPos(window, nullptr, 0, 0, 640, 470, SWP_NOMOVE | SWP_NOZORDER);
    robot::Click(robot::Child(window, IDC_DirSel_BitBtnCancel));

    // The second run opens with that size; Esc cancels it.
    for (int i = 0; i < 100 && IsWindow(window); ++i) Sleep(100);
    HWND again = Open(program);
    ASSERT_FOUND(again);
    RECT bounds{};
    GetWindowRect(again, &bounds);
    EXPECT_EQ(bounds.right - bounds.left, 640);
    EXPECT_EQ(bounds.bottom - bounds.top, 470);
    PostMessageA(again, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(program.WaitForExit(), 0);

    const auto answers = Answers(work.ReadFile("result.txt"));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"0", answers[0][1], "640", "470"}));
    EXPECT_PRED2(SamePath, answers[0][1], Folder("A\\Neu 1\\Neuer Ordner") + "\\");
    EXPECT_EQ(answers[1][0], "0");
}

TEST_F(FolderChooser, KeyboardAlonePicksAFolder) {
    robot::Program program(Command(Folder("A")));
    HWND window = Open(program);
    ASSERT_FOUND(window);
    ASSERT_TRUE(robot::WaitUntil([&] { return SamePath(Label(window), Folder("A")); }));
    std::vector<int> order = robot::TabOrder(window, 4);
    std::rotate(order.begin(), std::find(order.begin(), order.end(), IDC_DirSel_ShellTreeView1), order.end());
    EXPECT_EQ(order, (std::vector<int>{IDC_DirSel_ShellTreeView1, IDC_DirSel_SpeedButton1, IDC_DirSel_BitBtnCancel,
                                       IDC_DirSel_BitBtnOK}));
    HWND tree = robot::Child(window, IDC_DirSel_ShellTreeView1);
    for (int i = 0; i < 4 && robot::Focus(window) != tree; ++i) {
        robot::PressKey(VK_TAB);
        Sleep(100);
    }
    robot::PressKey(VK_RIGHT);  // opens A
    robot::PressKey(VK_DOWN);   // its first folder, B
    ASSERT_TRUE(robot::WaitUntil([&] { return SamePath(Label(window), Folder("A\\B")); })) << Label(window);
    robot::PressKey(VK_RETURN);  // OK, the default button
    EXPECT_EQ(program.WaitForExit(), 0);
    const auto answers = Answers(work.ReadFile("result.txt"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][0], "1");
    EXPECT_PRED2(SamePath, answers[0][1], Folder("A\\B\\"));
}

}  // namespace
