/*
 * Sends random mouse and keyboard input to the windows of a running process and logs each action.
 * Run repeats one round: check that the process answers, find its front window, note the text of
 * an owned dialog, then let Throw pick and perform an action. Random choices come from one seeded
 * generator. In a folder chooser the choice is narrowed while the selected folder lies outside the
 * safe folders.
 */
#include "monkey.h"

#include "folder_chooser_ids.h"
#include "robot.h"

#include <commctrl.h>

#include <algorithm>

namespace robot {

namespace {

// Compares leading characters without regard to case, so folder needs its closing backslash to
// match whole levels: "C:\T\" covers "c:\t\x\" but not "C:\Temp\".
bool Below(const std::string& path, const std::string& folder) {
    return path.size() >= folder.size() && lstrcmpiA(path.substr(0, folder.size()).c_str(), folder.c_str()) == 0;
}

bool IsButton(HWND control) {
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared. Check boxes and radio buttons drop out this way.
    const LONG type = GetWindowLong(control, GWL_STYLE) & BS_TYPEMASK;
    return ClassName(control) == "Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

HWND ChildOfClass(HWND window, const char* className) {
    for (HWND child : Children(window))
        if (ClassName(child) == className && IsWindowVisible(child)) return child;
    return nullptr;
}

}  // namespace

HWND FrontWindow(DWORD processId) {
    // Top-level windows come in z-order: the first enabled one takes input.
    for (HWND window : TopWindows(processId))
        if (IsWindowEnabled(window)) return window;
    return nullptr;
}

bool Answering(DWORD processId, DWORD milliseconds) {
    for (HWND window : TopWindows(processId)) {
        DWORD_PTR result = 0;
        // WM_NULL has no effect, but a reply proves that the window's thread handles messages. The
        // time limit applies to each window separately, and a process without windows counts as
        // answering.
        if (!SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, milliseconds, &result)) return false;
    }
    return true;
}

Monkey::Monkey(std::uint32_t seed, std::vector<std::string> safeFolders)
    : random_(seed), safeFolders_(std::move(safeFolders)) {}

POINT Monkey::PointIn(const RECT& area) {
    // The right and bottom edges lie outside a RECT: left 100 and right 300 give 100 to 299. The
    // minimum of 1 keeps the range valid for an empty area.
    return {area.left + Below(std::max<int>(1, area.right - area.left)),
            area.top + Below(std::max<int>(1, area.bottom - area.top))};
}

bool Monkey::ChooserConfirmsSafely(HWND window) const {
    HWND label = GetDlgItem(window, IDC_DirSel_LabelDirectory);
    if (!label || !ChildOfClass(window, WC_TREEVIEWA)) return true;  // no folder chooser
    // The added backslash lets a safe folder match itself as well as what lies below it. With no
    // safe folders, every chooser counts as unsafe.
    const std::string selected = Text(label) + "\\";
    return std::any_of(safeFolders_.begin(), safeFolders_.end(),
                       [&](const std::string& folder) { return robot::Below(selected, folder); });
}

int Monkey::Run(DWORD processId, int count) {
    int thrown = 0;
    // Rounds that find no window are not counted, so the result falls short of count only when the
    // process ends or stops answering.
    while (thrown < count) {
        // A program that stopped answering (a crash with its debugger, a hang) takes no more input.
        if (!Answering(processId, 3000)) break;
        HWND window = FrontWindow(processId);
        if (!window) {
            // Between two windows, or ended.
            HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
            // The wait doubles as the pause before the next look. A process that can't be opened
            // is taken as ended.
            const bool ended = !process || WaitForSingleObject(process, 200) == WAIT_OBJECT_0;
            if (process) CloseHandle(process);
            if (ended) break;
            continue;
        }
        if (ClassName(window) == "#32770" && GetWindow(window, GW_OWNER)) {
            const std::string text = StaticText(window);
            // A box that stays open over several rounds is noted once; the texts A, A, B, A are
            // kept as A, B, A.
            if (!text.empty() && (boxes_.empty() || boxes_.back() != text)) boxes_.push_back(text);
        }
        Throw(window);
        ++thrown;
        Sleep(40 + Below(80));
    }
    return thrown;
}

void Monkey::Throw(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    std::vector<HWND> buttons;
    for (HWND child : Children(window))
        if (IsButton(child) && IsWindowVisible(child)) buttons.push_back(child);
    HWND tree = ChildOfClass(window, WC_TREEVIEWA);
    const bool confirmSafe = ChooserConfirmsSafely(window);
    // Read before any input, since the action may close the window.
    const std::string caption = "\"" + Text(window) + "\" ";

    // Gives 0 to 10. Three of these values press a button: 1 and 10 with a single click, 2 with a
    // double click.
    int kind = Below(11);
    // In a folder chooser on an unsafe folder only the tree, Tab and Esc are used.
    if (!confirmSafe && kind != 5 && kind != 3 && kind != 9) kind = tree ? 9 : 3;
    BringToFront(window);
    switch (kind) {
    case 0: {
        const POINT at = PointIn(area);
        log_.push_back(caption + "click at " + std::to_string(at.x) + "," + std::to_string(at.y));
        MouseClick(at);
        break;
    }
    case 1:
    case 2:
    case 10: {
        // Draws again from the start, including the folder check. Nothing has been logged yet, and
        // Run still counts one action.
        if (buttons.empty()) return Throw(window);
        HWND button = buttons[size_t(Below(int(buttons.size())))];
        const bool twice = kind == 2;
        log_.push_back(caption + (twice ? "double click on \"" : "click on \"") + Text(button) + "\"");
        if (twice)
            MouseDoubleClick(Centre(button));
        else
            MouseClick(Centre(button));
        break;
    }
    case 3:
        log_.push_back(caption + "Esc");
        PressKey(VK_ESCAPE);
        break;
    case 4:
        log_.push_back(caption + "Enter");
        PressKey(VK_RETURN);
        break;
    case 5:
        log_.push_back(caption + "Tab");
        PressKey(VK_TAB);
        break;
    case 6:
        log_.push_back(caption + "F3");
        PressKey(VK_F3);
        break;
    case 7:
        log_.push_back(caption + "Alt+F4");
        PressKey(VK_F4, true);
        break;
    case 8: {
        // The close box at the right end of the caption.
        const int frame =
            GetSystemMetrics((GetWindowLong(window, GWL_STYLE) & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
        // Half a caption button in from the frame: right edge 800, frame 4 and button width 18
        // give 800 - 4 - 9 - 2 = 785.
        const POINT at{area.right - frame - GetSystemMetrics(SM_CXSIZE) / 2 - 2,
                       area.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2};
        log_.push_back(caption + "close box");
        MouseClick(at);
        break;
    }
    case 9: {
        if (!tree) return Throw(window);
        RECT treeArea{};
        GetWindowRect(tree, &treeArea);
        // Both ends lie within the tree's rectangle, so the drag doesn't start or finish on
        // another control's area.
        const POINT from = PointIn(treeArea), to = PointIn(treeArea);
        log_.push_back(caption + "drag on the tree");
        MouseDrag(from, to);
        break;
    }
    }
}

}  // namespace robot
