#include "robot.h"

#include <algorithm>

namespace robot {

namespace {

template <typename Test>
HWND Poll(DWORD milliseconds, Test test) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = test()) return found;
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
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &info_))
        info_ = {};
}

Program::~Program() {
    if (!info_.hProcess) return;
    if (Running()) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

bool Program::Running() const {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

long Program::WaitForExit(DWORD milliseconds) {
    if (!info_.hProcess || WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
}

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

std::vector<HWND> TopWindows(DWORD processId) {
    struct Search { DWORD id; std::vector<HWND> found; } search{processId, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.id && IsWindowVisible(window)) s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(DWORD processId, const std::string& caption, const std::string& className, DWORD milliseconds) {
    return Poll(milliseconds, [&]() -> HWND {
        for (HWND window : TopWindows(processId)) {
            if (!caption.empty() && Text(window) != caption) continue;
            if (!className.empty() && ClassName(window) != className) continue;
            return window;
        }
        return nullptr;
    });
}

HWND WaitForDialog(DWORD processId, DWORD milliseconds) {
    return WaitForWindow(processId, "", "#32770", milliseconds);
}

HWND WaitForDialogOtherThan(DWORD processId, const std::vector<HWND>& known, DWORD milliseconds) {
    return Poll(milliseconds, [&]() -> HWND {
        for (HWND window : TopWindows(processId))
            if (ClassName(window) == "#32770" && std::find(known.begin(), known.end(), window) == known.end())
                return window;
        return nullptr;
    });
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND Child(HWND parent, int id) { return GetDlgItem(parent, id); }

HWND ChildByText(HWND parent, const std::string& text) {
    for (HWND child : Children(parent))
        if (WithoutAmpersand(Text(child)) == WithoutAmpersand(text)) return child;
    return nullptr;
}

std::string StaticText(HWND dialog) {
    std::string text;
    for (HWND child : Children(dialog)) {
        if (ClassName(child) != "Static") continue;
        std::string part = Text(child);
        if (part.empty()) continue;
        if (!text.empty()) text += "\n";
        text += part;
    }
    return text;
}

void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

bool ClickButton(HWND dialog, const std::string& caption) {
    HWND button = ChildByText(dialog, caption);
    if (!button) return false;
    Click(button);
    return true;
}

bool SaveWindowImage(HWND window, const std::string& path) {
    RECT area{};
    if (!GetWindowRect(window, &area)) return false;
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const DWORD rowBytes = (DWORD(width) * 3 + 3) & ~3u;
    const DWORD imageBytes = rowBytes * DWORD(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + imageBytes;
    bool saved = false;
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        saved = WriteFile(out, &file, sizeof file, &written, nullptr) &&
                WriteFile(out, &header, sizeof header, &written, nullptr) &&
                WriteFile(out, bits, imageBytes, &written, nullptr);
        CloseHandle(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace robot
