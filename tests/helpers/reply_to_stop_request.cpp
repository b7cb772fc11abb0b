// A stand-in for a program that the installer asks to close: waits for the
// registered message named by its first argument with the first parameter 9,
// writes the rest of its command line into the reply field given with it,
// answers with the first parameter 8 and ends. Gives up after one minute.
#include <windows.h>

#include <string>

namespace {

UINT requestMessage = 0;
std::string restartCommand;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == requestMessage && message != 0 && wParam == 9) {
        HWND replyField = reinterpret_cast<HWND>(lParam);
        SendMessageA(replyField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(restartCommand.c_str()));
        PostMessageA(replyField, requestMessage, 8, 0);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    const std::string arguments = commandLine;
    const size_t blank = arguments.find(' ');
    if (blank == std::string::npos) return 1;
    requestMessage = RegisterWindowMessageA(arguments.substr(0, blank).c_str());
    restartCommand = arguments.substr(blank + 1);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "KestrelStopRequestHelper";
    RegisterClassA(&windowClass);
    // A top-level window: broadcasts reach only those. The test finds it by its class.
    CreateWindowA(windowClass.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;
        DispatchMessageA(&msg);
    }
    return 0;
}
