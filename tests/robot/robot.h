#pragma once
// The test robot: starts a program, finds its windows, reads their texts and
// presses their buttons, as a person at the screen would.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace robot {

// A started program; ended by force when the object goes out of scope while it still runs.
class Program {
public:
    Program(const std::string& commandLine, const std::string& workingFolder = "");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    DWORD Id() const { return info_.dwProcessId; }
    bool Running() const;
    // Exit code after the program ended; -1 when it did not end within the time.
    long WaitForExit(DWORD milliseconds = 20000);

private:
    PROCESS_INFORMATION info_{};
};

std::string Text(HWND window);
std::string ClassName(HWND window);

// Stands for every process where a process id is asked for: a window of a
// program that another program started.
constexpr DWORD kAnyProcess = 0;

// Visible top-level windows of a process.
std::vector<HWND> TopWindows(DWORD processId);
// A visible top-level window of the process whose caption is the given one
// (any caption when empty) and, when given, whose class is the given one;
// nullptr when there is none now.
HWND FindWindowOf(DWORD processId, const std::string& caption = "", const std::string& className = "");

// The waits for a window give nullptr after the time. One that finds nothing
// prints the windows the process showed (class, caption, texts) to stderr and
// keeps that report for the test's assertion (tests/support/window_asserts.h).

// Waits for a visible top-level window of the process that passes the test;
// wanted says in the report what was waited for.
HWND WaitForWindowThat(DWORD processId, const std::string& wanted, const std::function<bool(HWND)>& test,
                       DWORD milliseconds = 20000);
// Waits for a window as FindWindowOf finds it.
HWND WaitForWindow(DWORD processId, const std::string& caption = "", const std::string& className = "",
                   DWORD milliseconds = 20000);
// A message box or other standard dialog (class "#32770") of the process.
HWND WaitForDialog(DWORD processId, DWORD milliseconds = 20000);

// A standard dialog of the process that is none of the known windows (a
// message box in front of a program's own dialog windows).
HWND WaitForDialogOtherThan(DWORD processId, const std::vector<HWND>& known, DWORD milliseconds = 20000);

// What this thread's last wait for a window waited for and the windows it saw
// instead; empty when that wait found its window.
std::string LastWaitReport();

std::vector<HWND> Children(HWND parent);
HWND Child(HWND parent, int id);
// The first child whose text is the given one (an "&" in the text is ignored).
HWND ChildByText(HWND parent, const std::string& text);
// The window's caption and the texts of its visible controls, one per line.
std::string ShownTexts(HWND window);
// Texts of the static controls of a dialog, in order (the message of a message box).
std::string StaticText(HWND dialog);

// Presses a button without waiting for what the press opens.
void Click(HWND button);
// Presses the dialog's button with that caption; false when there is none.
bool ClickButton(HWND dialog, const std::string& caption);

// Real input through SendInput, as from the mouse and the keyboard: it goes
// to whatever window lies at that point or has the focus, like a person's.
POINT Centre(HWND window);
void MouseClick(POINT screen);
// Two clicks within the double-click time.
void MouseDoubleClick(POINT screen);
// Presses the left button at from, moves in steps and lets go at to.
void MouseDrag(POINT from, POINT to);
// Brings the window to the front, so that keys reach it.
void BringToFront(HWND window);
// A key press and release; with alt, Alt is held down around it.
void PressKey(WORD virtualKey, bool alt = false);

// The control that has the keyboard focus in the window's thread.
HWND Focus(HWND window);
// Control numbers that have the focus after each of that many Tab presses.
std::vector<int> TabOrder(HWND window, int presses);

// Polls the condition until it holds; false when it still fails after the time.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 10000);

// Saves what the screen shows of the window as a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::string& path);

}  // namespace robot
