/*
 * Drives other processes' windows from outside: it starts a program, polls for its windows, reads
 * their texts and sends them clicks and keys. The waits for windows go through WaitForWindowThat,
 * which polls TopWindows and, when the time runs out, stores a report for the calling thread.
 * Button presses are posted as messages to a control, while the mouse and key functions feed the
 * system's input queue and so act on the screen position or the keyboard focus. Neither way waits
 * for the effect, so a caller follows an action with one of the waits.
 */
#include "robot.h"

#include <algorithm>
#include <cstdio>

namespace robot {

namespace {

// Runs the test before looking at the clock, so even a time of 0 gives it one try. The time is
// checked only between tries: a slow test can make the wait longer than asked.
template <typename Test>
HWND Poll(DWORD milliseconds, Test test) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = test()) return found;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (GetTickCount() - start > milliseconds) return nullptr;
        Sleep(50);
    }
}

std::string WithoutAmpersand(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

}  // namespace

Program::Program(const std::string& commandLine, const std::string& workingFolder) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    // CreateProcess takes the command line as a writable buffer, hence the copy of the const
    // string.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info_))
        info_ = {};
}

Program::~Program() {
    if (!info_.hProcess) return;
    if (Running()) {
        TerminateProcess(info_.hProcess, 1);
        // TerminateProcess only starts the ending; the wait gives the process up to 5 seconds to
        // be gone before its handles are closed.
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

// A wait of 0 ms only asks for the state. Unlike a comparison of the exit code with STILL_ACTIVE
// (259), it isn't misled by a program that ends with 259.
bool Program::Running() const { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

long Program::WaitForExit(DWORD milliseconds) {
    // A program that never started gives -1 at once, just as one that is still running does after
    // the time.
    if (!info_.hProcess || WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
}

// Sends WM_GETTEXT itself because GetWindowText does not fetch the text of a control in another
// process. A window that hangs or does not answer within 5 seconds gives an empty text; longer
// texts are cut at 4095 characters.
std::string Text(HWND window) {
    char buffer[4096] = {};
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return buffer;
}

std::string ClassName(HWND window) {
    char buffer[256] = {};
    GetClassNameA(window, buffer, sizeof(buffer));
    return buffer;
}

namespace {

// Enumeration callbacks are stdcall on 32-bit Windows: plain functions, not lambdas.
struct TopWindowSearch {
    DWORD id;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TopWindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((search.id == kAnyProcess || owner == search.id) && IsWindowVisible(window)) search.found.push_back(window);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

}  // namespace

std::vector<HWND> TopWindows(DWORD processId) {
    TopWindowSearch search{processId, {}};
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

// The report of the last wait; per thread, as a test may wait beside its code under test.
thread_local std::string lastWaitReport;

// A wait that found nothing says what the process did show, so that a failing
// test tells more than a null window.
std::string WindowsSeen(DWORD processId, const std::string& wanted, DWORD milliseconds) {
    std::string report = "robot: no " + wanted +
                         (processId == kAnyProcess ? " of any process" : " of process " + std::to_string(processId)) +
                         " within " + std::to_string(milliseconds) + " ms; the visible windows:";
    // Taken afresh after the wait has failed, so a window that appeared just after the last try
    // can still be listed here.
    const std::vector<HWND> windows = TopWindows(processId);
    if (windows.empty()) report += " none";
    for (HWND window : windows) {
        report += "\n  [" + ClassName(window) + "] \"" + Text(window) + "\"";
        for (HWND child : Children(window))
            if (IsWindowVisible(child) && !Text(child).empty())
                report += "\n    [" + ClassName(child) + "] \"" + Text(child) + "\"";
    }
    return report;
}

std::string Wanted(const std::string& caption, const std::string& className) {
    std::string wanted = "window";
    if (!className.empty()) wanted += " of class \"" + className + "\"";
    if (!caption.empty()) wanted += " captioned \"" + caption + "\"";
    return wanted;
}

// An empty caption or class matches any window; otherwise the whole text must be equal, including
// case.
bool HasCaptionAndClass(HWND window, const std::string& caption, const std::string& className) {
    return (caption.empty() || Text(window) == caption) && (className.empty() || ClassName(window) == className);
}

}  // namespace

HWND FindWindowOf(DWORD processId, const std::string& caption, const std::string& className) {
    for (HWND window : TopWindows(processId))
        if (HasCaptionAndClass(window, caption, className)) return window;
    return nullptr;
}

HWND WaitForWindowThat(DWORD processId, const std::string& wanted, const std::function<bool(HWND)>& test,
                       DWORD milliseconds) {
    HWND found = Poll(milliseconds, [&]() -> HWND {
        for (HWND window : TopWindows(processId))
            if (test(window)) return window;
        return nullptr;
    });
    // Set on success too, so that the report of an earlier failed wait does not linger.
    lastWaitReport = found ? "" : WindowsSeen(processId, wanted, milliseconds);
    if (!found) std::fprintf(stderr, "%s\n", lastWaitReport.c_str());
    return found;
}

HWND WaitForWindow(DWORD processId, const std::string& caption, const std::string& className, DWORD milliseconds) {
    return WaitForWindowThat(
        processId, Wanted(caption, className),
        [&](HWND window) { return HasCaptionAndClass(window, caption, className); }, milliseconds);
}

HWND WaitForDialog(DWORD processId, DWORD milliseconds) { return WaitForWindow(processId, "", "#32770", milliseconds); }

HWND WaitForDialogOtherThan(DWORD processId, const std::vector<HWND>& known, DWORD milliseconds) {
    return WaitForWindowThat(
        processId, "dialog other than the " + std::to_string(known.size()) + " known windows",
        [&](HWND window) {
            return ClassName(window) == "#32770" && std::find(known.begin(), known.end(), window) == known.end();
        },
        milliseconds);
}

std::string LastWaitReport() { return lastWaitReport; }

// EnumChildWindows also descends into children of children, so controls inside nested panels are
// included.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Looks among the direct children only, unlike Children.
HWND Child(HWND parent, int id) { return GetDlgItem(parent, id); }

HWND ChildByText(HWND parent, const std::string& text) {
    // The mark is dropped on both sides, so "&OK" and "OK" find each other.
    for (HWND child : Children(parent))
        if (WithoutAmpersand(Text(child)) == WithoutAmpersand(text)) return child;
    return nullptr;
}

std::string ShownTexts(HWND window) {
    std::string texts = Text(window);
    for (HWND child : Children(window))
        if (IsWindowVisible(child)) texts += "\n" + Text(child);
    return texts;
}

std::string StaticText(HWND dialog) {
    std::string text;
    for (HWND child : Children(dialog)) {
        if (ClassName(child) != "Static") continue;
        std::string part = Text(child);
        // Skips statics without text, such as the icon of a message box, which would otherwise add
        // blank lines.
        if (part.empty()) continue;
        if (!text.empty()) text += "\n";
        text += part;
    }
    return text;
}

// Posted, not sent: if the press opens a modal box, a sent message would not return until that box
// was closed.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

// True means that the button was found, not that its action has run.
bool ClickButton(HWND dialog, const std::string& caption) {
    HWND button = ChildByText(dialog, caption);
    if (!button) return false;
    Click(button);
    return true;
}

POINT Centre(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

namespace {

// The added 65535 rounds up, so that the system's conversion back to pixels, which rounds down,
// hits the same pixel. On a screen 1920 wide, x = 1 gives 131071 / 1920 = 68, and 68 * 1920 /
// 65536 falls back to 1; without it, 34 would fall back to 0.
INPUT MouseInput(POINT screen, DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Absolute coordinates run from 0 to 65535 over the primary screen.
    input.mi.dx = LONG((screen.x * 65536 + 65535) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = LONG((screen.y * 65536 + 65535) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return input;
}

// One SendInput call puts the whole batch in the queue without other input in between.
void Send(std::vector<INPUT> inputs) { SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)); }

INPUT KeyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = WORD(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

}  // namespace

void MouseClick(POINT screen) {
    Send({MouseInput(screen, 0), MouseInput(screen, MOUSEEVENTF_LEFTDOWN), MouseInput(screen, MOUSEEVENTF_LEFTUP)});
}

void MouseDoubleClick(POINT screen) {
    // No pause between the clicks, and both at one point, so that the system takes them as a
    // double click.
    Send({MouseInput(screen, 0), MouseInput(screen, MOUSEEVENTF_LEFTDOWN), MouseInput(screen, MOUSEEVENTF_LEFTUP),
          MouseInput(screen, MOUSEEVENTF_LEFTDOWN), MouseInput(screen, MOUSEEVENTF_LEFTUP)});
}

void MouseDrag(POINT from, POINT to) {
    Send({MouseInput(from, 0), MouseInput(from, MOUSEEVENTF_LEFTDOWN)});
    // Eight moves with pauses let the target see the drag under way. From x = 100 to 180 they go
    // to 110, 120 and so on; the eighth lands exactly on the end point before the button is
    // released.
    for (int step = 1; step <= 8; ++step) {
        Sleep(10);
        Send({MouseInput({from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8}, 0)});
    }
    Send({MouseInput(to, MOUSEEVENTF_LEFTUP)});
}

void BringToFront(HWND window) {
    SetForegroundWindow(window);
    Sleep(20);
}

void PressKey(WORD virtualKey, bool alt) {
    std::vector<INPUT> inputs;
    if (alt) inputs.push_back(KeyInput(VK_MENU, false));
    inputs.push_back(KeyInput(virtualKey, false));
    inputs.push_back(KeyInput(virtualKey, true));
    // Alt is released last, so the key's press and release both fall within it: Alt+F4 is Alt
    // down, F4 down, F4 up, Alt up.
    if (alt) inputs.push_back(KeyInput(VK_MENU, true));
    Send(inputs);
}

// GetFocus knows only the calling thread's queue, so the window's own thread is asked. Null when
// that thread has no focus or the query fails.
HWND Focus(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

std::vector<int> TabOrder(HWND window, int presses) {
    BringToFront(window);
    std::vector<int> order;
    for (int i = 0; i < presses; ++i) {
        HWND before = Focus(window);
        PressKey(VK_TAB);
        // The key is handled later by the other program, so reading the focus at once could give
        // the old control. If it has not moved after a second, the same number is recorded again;
        // the result always has one entry per press.
        WaitUntil([&] { return Focus(window) != before; }, 1000);
        order.push_back(GetDlgCtrlID(Focus(window)));
    }
    return order;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
    // HWND(1) is only a non-null mark that lets Poll serve for plain conditions; it is never used
    // as a window.
    return Poll(milliseconds, [&]() -> HWND { return condition() ? HWND(1) : nullptr; }) != nullptr;
}

// Copies from the screen, not from the window, so anything covering the window is in the picture.
bool SaveScreenshot(HWND window, const std::string& path) {
    RECT area{};
    if (!GetWindowRect(window, &area)) return false;
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, previous);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const DWORD rowBytes = DWORD((width * 3 + 3) & ~3);
    std::string pixels(size_t(rowBytes) * height, '\0');
    // At 24 bits there is no colour table, so the bare header can stand in for a BITMAPINFO. The
    // positive height gives the rows bottom first, as the file stores them.
    GetDIBits(memory, bitmap, 0, UINT(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = DWORD(file.bfOffBits + pixels.size());
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof(file), &written, nullptr) &&
              WriteFile(out, &header, sizeof(header), &written, nullptr) &&
              WriteFile(out, pixels.data(), DWORD(pixels.size()), &written, nullptr);
    CloseHandle(out);
    return ok;
}

}  // namespace robot
