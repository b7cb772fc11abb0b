// Every window and box of Setup, Unpack and Erasor laid out for the DPI the
// screen has: each visible control lies inside its window's client area and
// its text fits, measured with the control's own font. tests/check-layout.sh
// runs this at 96, 120, 144 and 192 DPI; the screenshots go to the build's
// screenshots folder.
#include "folder_chooser_ids.h"
#include "pack_runner.h"
#include "program_paths.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../erasor/resource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

std::string Shot(const std::string& name) {
    const std::string folder = ExeDir() + "..\\screenshots\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "layout-" + std::to_string(ScreenDpi()) + "-" + name + ".bmp";
}

// A font as a window's layout gives it: face and character height, in pixels
// at 96 DPI (PerInch 96) or in points (PerInch 72).
struct TLayoutFont {
    const char* Face;
    int Height;
    int PerInch = 96;
};
// The fonts of a window: one for most controls, others by control number.
struct TFonts {
    TLayoutFont Default;
    std::map<int, TLayoutFont> ById;
};
// The dialog font of the layouts made at run time and of the template-based ones.
constexpr TLayoutFont kDialogFont{"MS Shell Dlg", 8, 72};

// The About box: Arial 12 and 9 points, its buttons in the dialog font.
const TFonts kAboutFonts{
    {"Arial", 12, 72}, {{108, {"Arial", 9, 72}}, {109, {"Arial", 9, 72}}, {IDOK, kDialogFont}, {IDHELP, kDialogFont}}};
// The folder chooser's layout font.
const TFonts kChooserFonts{{"MS Sans Serif", 8, 72}, {}};

// The size the text needs in that font at the screen's DPI, line by line (a
// message's lines end with a single "\r"); a line wider than the control is
// wrapped to its width where the control wraps. (Another process's font
// handle cannot be read here, so the font is made anew from the layout's.)
SIZE NeededSize(const TLayoutFont& layout, const std::string& text, bool wraps, int width) {
    HFONT font = CreateFontA(-MulDiv(layout.Height, ScreenDpi(), layout.PerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH, layout.Face);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE needed{0, 0};
    size_t at = 0;
    do {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        RECT area{0, 0, width, 0};
        DrawTextA(dc, line.c_str(), int(line.size()), &area, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE);
        if (wraps && area.right > width) {
            area = {0, 0, width, 0};
            DrawTextA(dc, line.c_str(), int(line.size()), &area, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
        }
        needed.cx = std::max<LONG>(needed.cx, area.right);
        needed.cy += area.bottom;
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    } while (at < text.size());
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return needed;
}

// Checks every visible control of the window and saves its screenshot.
void ExpectLaidOut(HWND window, const std::string& name, const TFonts& fonts) {
    ASSERT_FOUND(window) << name;
    SCOPED_TRACE(name + " at " + std::to_string(ScreenDpi()) + " DPI");
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    int checked = 0;
    for (HWND control : robot::Children(window)) {
        if (!IsWindowVisible(control) || GetParent(control) != window) continue;
        ++checked;
        const int id = GetDlgCtrlID(control);
        const std::string text = robot::Text(control), kind = robot::ClassName(control);
        const std::string what = kind + " " + std::to_string(id) + " \"" + text + "\"";
        RECT area{};
        GetWindowRect(control, &area);
        EXPECT_TRUE(area.left >= client.left && area.top >= client.top && area.right <= client.right &&
                    area.bottom <= client.bottom)
            << what << " lies at " << area.left - client.left << "," << area.top - client.top << " to "
            << area.right - client.left << "," << area.bottom - client.top << " of " << client.right - client.left
            << " x " << client.bottom - client.top;

        if (text.empty()) continue;
        const auto special = fonts.ById.find(id);
        const TLayoutFont& font = special == fonts.ById.end() ? fonts.Default : special->second;
        const LONG style = GetWindowLongA(control, GWL_STYLE);
        const DWORD type = style & SS_TYPEMASK;
        RECT inner{};
        GetClientRect(control, &inner);
        if (kind == "Static") {
            if (type == SS_ICON || type == SS_BITMAP) continue;
            const bool ellipsis = (style & SS_ELLIPSISMASK) != 0;
            const bool wraps = !ellipsis && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
            const SIZE needed = NeededSize(font, text, wraps, inner.right);
            if (!ellipsis) {
                EXPECT_LE(needed.cx, inner.right) << what << " is cut at the side";
            }
            EXPECT_LE(needed.cy, inner.bottom) << what << " is cut at the bottom";
        } else if (kind == "Button") {
            const SIZE needed = NeededSize(font, text, false, 0);
            EXPECT_LE(needed.cx + 2 * GetSystemMetrics(SM_CXEDGE), inner.right) << what << " is cut at the side";
            EXPECT_LE(needed.cy, inner.bottom) << what << " is cut at the bottom";
        } else if (kind == "Edit" && !(style & ES_MULTILINE)) {
            EXPECT_LE(NeededSize(font, "Ag", false, 0).cy, inner.bottom) << what << " is cut at the bottom";
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(robot::SaveScreenshot(window, Shot(name)));
}

// Opens a window by a button of its owner, checks it and closes it by one of its own.
void CheckOpened(DWORD process, HWND owner, int opener, const std::string& caption, int closer,
                 const std::string& name, const TFonts& fonts) {
    robot::Click(robot::Child(owner, opener));
    HWND opened = robot::WaitForWindow(process, caption);
    ASSERT_FOUND(opened) << name;
    ExpectLaidOut(opened, name, fonts);
    robot::Click(robot::Child(opened, closer));
    EXPECT_TRUE(robot::WaitUntil([&] { return !IsWindow(opened) || !IsWindowVisible(opened); })) << name;
}

TEST(WindowLayout, SetupProjectWindowAboutBoxesChooserAndTheEnd) {
    TempFolder medium;
    ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.exe").c_str(), (medium / "Setup.exe").c_str(), FALSE));
    medium.WriteFile("install.ins",
                     "[Project]\r\nHeadLine=Kestrel Notes with a head line long enough to need a second line "
                     "in the window\r\nName=KestrelLayout\r\nPath=" +
                         (medium / "Ziel\\") +
                         "\r\nVersion=2.0\r\nMemo=Bitte schließen Sie alle Programme.\r\nPart1=Main\r\n\r\n"
                         "[Main]\r\nDir=Prog\r\nTDir=..\r\nFile1=*.*\r\nIcon=-\r\n");
    CreateDirectoryA((medium / "Prog").c_str(), nullptr);
    medium.WriteFile("Prog\\liesmich.txt", "Hallo");
    robot::Program setup("\"" + (medium / "Setup.exe") + "\"", medium.Path());
    HWND window = robot::WaitForWindow(setup.Id(), "", "#32770");
    ASSERT_FOUND(window);
    // Arial 19 pixels; the progress labels Arial 11; the About buttons keep the layout's font.
    ExpectLaidOut(window, "setup",
                  {{"Arial", 19}, {{206, {"Arial", 11}}, {207, {"Arial", 11}}, {211, kDialogFont}, {212, kDialogFont}}});
    CheckOpened(setup.Id(), window, 211 /* SpeedButtonAboutSetup */, "Info", IDOK, "setup-about", kAboutFonts);
    CheckOpened(setup.Id(), window, 212 /* SpeedButtonAboutProj */, "Info", IDOK, "setup-about-project",
                kAboutFonts);
    CheckOpened(setup.Id(), window, 204 /* BitBtnTargetFolder */, "Zielordner der Installation auswählen:",
                IDC_DirSel_BitBtnCancel, "setup-chooser", kChooserFonts);

    // After the installation: the list of copied files in the memo and only OK left.
    robot::Click(robot::Child(window, 208 /* BitBtnInstallNow */));
    HWND summary = robot::WaitForDialogOtherThan(setup.Id(), {window});
    ASSERT_FOUND(summary);
    robot::ClickButton(summary, "OK");
    ASSERT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, 210 /* BitBtnOK */)) != FALSE; }));
    ExpectLaidOut(window, "setup-after",
                  {{"Arial", 19}, {{206, {"Arial", 11}}, {207, {"Arial", 11}}, {211, kDialogFont}, {212, kDialogFont}}});
    robot::Click(robot::Child(window, 210 /* BitBtnOK */));
    EXPECT_EQ(setup.WaitForExit(), 0);
    HKEY installs;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                      &installs) == ERROR_SUCCESS) {
        RegDeleteValueA(installs, "KestrelLayout");
        RegCloseKey(installs);
    }
}

TEST(WindowLayout, UnpackWindowAboutBoxAndChooser) {
    TempFolder app, work;
    ASSERT_TRUE(CopyFileA((ExeDir() + "stand_in_installer.exe").c_str(), (app / "Setup.exe").c_str(), FALSE));
    std::string log;
    std::string folder = app.Path();
    folder.pop_back();
    ASSERT_EQ(RunPack("\"" + folder + "\" -o \"" + (work / "Setup-App.exe") + "\" --stub \"" + ExeDir() +
                          "Unpack.exe\"",
                      work / "pack.log", log),
              0)
        << log;
    robot::Program unpack("\"" + (work / "Setup-App.exe") + "\"", work.Path());
    HWND window = robot::WaitForWindow(unpack.Id(), "Unpack and setup", "#32770");
    ASSERT_FOUND(window);
    PostMessageA(window, WM_KEYDOWN, VK_F3, 0);  // the hidden button too
    robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, 103)) != FALSE; });
    ExpectLaidOut(window, "unpack", {{"Arial", 13}, {}});
    CheckOpened(unpack.Id(), window, 106 /* SpeedButton1 */, "Unpack", IDOK, "unpack-about", kAboutFonts);
    CheckOpened(unpack.Id(), window, 103 /* BitBtnUnpack */, "Target folder:", IDC_DirSel_BitBtnCancel,
                "unpack-chooser", kChooserFonts);
    robot::Click(robot::Child(window, 104 /* BitBtnCancel */));
    EXPECT_EQ(unpack.WaitForExit(), 0);
}

TEST(WindowLayout, ErasorWindowAboutBoxAndQuestion) {
    TempFolder programs, install;
    ASSERT_TRUE(CopyFileA((ExeDir() + "Erasor.exe").c_str(), (programs / "Erasor.exe").c_str(), FALSE));
    install.WriteFile("x.ins", "[Project]\r\nName=Kestrel Layout Project\r\n");
    robot::Program erasor("\"" + (programs / "Erasor.exe") + "\" \"" + (install / "x.ins") + "\"");
    HWND window = robot::WaitForWindow(erasor.Id(), "Deinstallation");
    ASSERT_FOUND(window);
    ExpectLaidOut(window, "erasor", {{"MS Sans Serif", 11}, {{IDC_LabelProjName, {"Times New Roman", 19}}}});
    CheckOpened(erasor.Id(), window, IDC_SpeedButton1, "Info", IDOK, "erasor-about", kAboutFonts);
    robot::Click(robot::Child(window, IDC_ButtonDeinstall));
    HWND question = robot::WaitForDialogOtherThan(erasor.Id(), {window});
    ExpectLaidOut(question, "erasor-question", {kDialogFont, {}});
    if (question) robot::Click(robot::Child(question, IDNO));
    EXPECT_TRUE(robot::WaitUntil([&] { return !IsWindow(question) || !IsWindowVisible(question); }));
    robot::Click(robot::Child(window, IDC_Button2));
    EXPECT_EQ(erasor.WaitForExit(), 0);
}

}  // namespace
