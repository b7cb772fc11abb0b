// Command-line face of the test robot, for scripts such as the demo:
//   robot wait CAPTION            waits until a window with that caption is shown
//   robot click CAPTION BUTTON    presses the button with that caption in that window
// Exit code 0 on success, 1 when the window or button was not found.
#include "robot.h"

#include <cstdio>
#include <string>

namespace {

HWND FindShownWindow(const std::string& caption, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        if (HWND window = FindWindowA(nullptr, caption.c_str()); window && IsWindowVisible(window)) return window;
        Sleep(100);
    }
    return nullptr;
}

// A stdcall callback on 32-bit Windows: a plain function, not a lambda.
BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    std::printf("%p %lu %d \"%s\" %s\n", static_cast<void*>(window), process, IsWindowVisible(window) ? 1 : 0,
                robot::Text(window).c_str(), robot::ClassName(window).c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc == 3) return FindShownWindow(argv[2], 60000) ? 0 : 1;
    if (command == "click" && argc == 4) {
        HWND window = FindShownWindow(argv[2], 60000);
        return window && robot::ClickButton(window, argv[3]) ? 0 : 1;
    }
    if (command == "list") {
        EnumWindows(ListWindow, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: robot wait CAPTION | robot click CAPTION BUTTON\n");
    return 2;
}
