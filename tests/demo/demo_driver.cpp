// Drives the whole delivery of the sample application as a person would and
// checks each step from outside the programs: the self-extracting installer,
// Setup with its summary, the installed program started through its shortcut
// and through its file type, and the removal through the command registered in
// Windows' program list.
//
// Usage: demo_driver INSTALLER.exe SHOT_FOLDER|- [--interactive]
// With --interactive the user presses the buttons; the driver only waits and checks.
// Exit code 0 when every check held.
#include "link_reader.h"
#include "robot.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Plays one fixed scenario from main: unpack, install, inspect, open, remove. Nearly every
// expectation goes through Check, which counts a failure and lets the run go on, so one wrong
// registry value does not hide the results after it. CheckInstalled reads the target folder and
// program group from the registry into an Installation; the later steps and CheckRemoved work from
// that copy, because the records themselves are gone after the removal. The helpers read
// interactive and shotFolder, so main sets both before the first step.
const char kProject[] = "Kestrel Notes 2.0";  // the window caption and the program-list name
const char kName[] = "Kestrel Notes";        // the same in every version: the installs record, the confirmation
const char kUnpackCaption[] = "Kestrel Notes 2.0 Setup";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrelNotes";
// Lies below the key "Software\\Kestrel Software\\Notes", whose absence CheckRemoved tests, so the
// group has to be read before the removal.
const char kGroupKey[] = "Software\\Kestrel Software\\Notes\\ProgGroup";
const char kInstallsKey[] = "Software\\Kestrel\\Installs";

// When set, Press only prints a request and the waits in WaitForAnyWindow, WaitUntilGone and
// AnswerDialog lose their time limit. The waits with robot::WaitForWindow keep their 60 s in both
// modes.
bool interactive = false;
std::string shotFolder;
int shotNumber = 0;
int failures = 0;
std::vector<std::string> summary;

// Flushed at once so that the lines appear in step with the windows even when the output goes to a
// pipe or file.
void Check(bool condition, const std::string& what) {
    std::printf("  [%s] %s\n", condition ? " ok " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!condition) ++failures;
}

void Step(const std::string& title) {
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
    summary.push_back(title);
}

// The installer writes below the 32-bit registry view, as the shipped programs see it.
std::string ReadText(HKEY root, const std::string& key, const std::string& name) {
    // A missing key, a missing value, a value of another type and one too long for the buffer all
    // give "", the same as an empty value. CheckRemoved relies on this to see that a record is
    // gone.
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return "";
    char buffer[1024] = {};
    // The registry may hold a string without its final zero. The zeroed buffer is offered one byte
    // short, so at least the last byte stays zero and the conversion to std::string ends there.
    DWORD size = sizeof buffer - 1, type = 0;
    // An empty name asks for the key's default value, which is where the open command of a file
    // type is stored.
    LONG result = RegQueryValueExA(handle, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? std::string(buffer) : "";
}

// Any failure to open counts as absent, not only a missing key.
bool KeyExists(HKEY root, const std::string& key) {
    HKEY handle;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A screenshot of the whole (virtual) desktop; the demo script turns it into PNG.
void Shot(const std::string& name) {
    // Without a folder nothing is counted or waited for. Otherwise the number goes up before use,
    // so the first picture is "1-unpack.bmp" and the files sort in the order of the steps.
    if (shotFolder.empty()) return;
    Sleep(700);  // let the window finish painting
    robot::SaveScreenshot(GetDesktopWindow(), shotFolder + "\\" + std::to_string(++shotNumber) + "-" + name + ".bmp");
}

// A visible top-level window of any process, by caption and/or class.
HWND WaitForAnyWindow(const char* className, const char* caption, DWORD milliseconds) {
    // The unsigned difference of two tick counts stays right when the counter wraps: from
    // 0xFFFFFF00 to 0x00000100 gives 512 ms. The loop looks once before it tests the time, so even
    // a limit of 0 finds a window already open.
    const DWORD start = GetTickCount();
    do {
        // A null class or caption matches any. A given caption must match the whole title, so
        // "Kestrel Notes 2.0" does not find the self-extractor's "Kestrel Notes 2.0 Setup".
        HWND window = FindWindowA(className, caption);
        if (window && IsWindowVisible(window)) return window;
        Sleep(100);
    } while (interactive || GetTickCount() - start < milliseconds);
    return nullptr;
}

DWORD ProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

bool WaitUntilGone(HWND window, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // A window that is only hidden counts as gone too, since its process may keep it.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (!interactive && GetTickCount() - start > milliseconds) return false;
        Sleep(100);
    }
    return true;
}

// Presses a button, or in interactive mode asks the user to.
void Press(HWND window, const std::string& caption) {
    // No check is counted here; whether the user pressed the button shows in the waits and checks
    // that follow.
    if (interactive) {
        std::printf("  -> please press \"%s\"\n", caption.c_str());
        std::fflush(stdout);
        return;
    }
    Check(robot::ClickButton(window, caption), "pressed \"" + caption + "\"");
}

// Answers the next message box of a process (other than its main window, a
// dialog too) and returns its text.
std::string AnswerDialog(DWORD process, HWND mainWindow, const std::string& button, const std::string& shot) {
    // With no dialog in time the text is "", which then fails the caller's check of its wording.
    HWND dialog = robot::WaitForDialogOtherThan(process, {mainWindow}, interactive ? INFINITE : 120000);
    if (!dialog) return "";
    // Read before the button is pressed, as the text goes with the dialog.
    std::string text = robot::StaticText(dialog);
    Shot(shot);
    Press(dialog, button);
    WaitUntilGone(dialog, 20000);
    return text;
}

// Keeps the final backslash: "C:\\out\\setup.exe" gives "C:\\out\\". Without any backslash npos +
// 1 wraps to 0 and the result is "".
std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

// After CheckInstalled both are either empty, when the record was missing, or end in a backslash,
// so a file name can be appended directly.
struct Installation {
    std::string target, group;
};

void CheckInstalled(Installation& found) {
    Step("Installed: files, shortcuts, file type, registry and the program-list entry");
    found.target = ReadText(HKEY_LOCAL_MACHINE, kInstallsKey, kName);
    Check(!found.target.empty(), "installs record names the target folder " + found.target);
    if (!found.target.empty() && found.target.back() != '\\') found.target += '\\';
    for (const char* file :
         {"KestrelNotes.exe", "Welcome.kno", "Notes Help.txt", "Erasor.exe", "KestrelNotes.uni", "Deinst.ins"})
        Check(Exists(found.target + file), std::string("file ") + file);

    found.group = ReadText(HKEY_LOCAL_MACHINE, kGroupKey, "1");
    Check(!found.group.empty(), "program group recorded for the uninstaller: " + found.group);
    if (!found.group.empty() && found.group.back() != '\\') found.group += '\\';
    LinkProperties link;
    Check(ReadLink(found.group + "Kestrel Notes.LNK", link) && link.Path == found.target + "KestrelNotes.exe",
          "shortcut \"Kestrel Notes\" -> " + link.Path);
    LinkProperties help;
    Check(ReadLink(found.group + "Kestrel Notes Help.LNK", help) && help.Path == found.target + "Notes Help.txt",
          "shortcut \"Kestrel Notes Help\" -> " + help.Path);

    std::string command = ReadText(HKEY_CLASSES_ROOT, ".kno\\shell\\open\\command", "");
    Check(command == "\"" + found.target + "KestrelNotes.exe\" \"%1\"", "file type .kno opens with " + command);
    Check(ReadText(HKEY_LOCAL_MACHINE, "Software\\Kestrel Software\\Notes\\Version", "") == "2.0",
          "registry entry Software\\Kestrel Software\\Notes\\Version = 2.0");
    Check(ReadText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion") == "2.0", "program-list version 2.0");
    Check(ReadText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName") == kProject,
          "program-list entry \"Kestrel Notes 2.0\" present");
    std::string uninstall = ReadText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString");
    // Both paths must be quoted, as the target folder may contain spaces; main later runs this
    // very string.
    Check(uninstall == "\"" + found.target + "Erasor.exe\" \"" + found.target + "KestrelNotes.uni\"",
          "uninstall command: " + uninstall);
}

// Starts a document or shortcut as Explorer would, checks the window that opens and closes it.
void OpenAndClose(const std::string& file, const char* caption, const std::string& what, const std::string& shot) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // The first flag asks for the process handle, which must be closed below; the second keeps the
    // shell from showing an error box that would hold up the run.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    Check(ShellExecuteExA(&info) != FALSE, "opened " + file);
    HWND window = WaitForAnyWindow("KestrelNotesWindow", caption, 30000);
    Check(window != nullptr, what);
    if (window) {
        Shot(shot);
        if (interactive)
            std::printf("  -> close Kestrel Notes to go on\n");
        else
            PostMessageA(window, WM_CLOSE, 0, 0);
        WaitUntilGone(window, 20000);
    }
    // The shell may succeed without giving a handle. Where there is one, the wait lets the program
    // end fully, because Windows does not delete an executable that is still running.
    if (info.hProcess) {
        WaitForSingleObject(info.hProcess, 20000);
        CloseHandle(info.hProcess);
    }
}

// An empty target or group fails its checks instead of passing: with no folder, Exists would look
// for the bare name in the current directory and take its absence for a removal.
void CheckRemoved(const Installation& found) {
    Step("Removed: nothing of the project left");
    // The uninstaller never removes itself: it is the one file left of the installation.
    for (const char* file : {"KestrelNotes.exe", "Welcome.kno", "Notes Help.txt", "KestrelNotes.uni", "Deinst.ins"})
        Check(!found.target.empty() && !Exists(found.target + file), std::string("file gone: ") + file);
    Check(!found.group.empty() && !Exists(found.group), "program group gone: " + found.group);
    Check(!KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey), "program-list entry gone");
    Check(ReadText(HKEY_LOCAL_MACHINE, kInstallsKey, kName).empty(), "installs record value gone");
    Check(!KeyExists(HKEY_LOCAL_MACHINE, "Software\\Kestrel Software\\Notes"), "registry key of the program gone");
    Check(!KeyExists(HKEY_CLASSES_ROOT, ".kno"), "file type .kno gone");
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, apart from 1 for a failed run.
    if (argc < 3) {
        std::fprintf(stderr, "usage: demo_driver INSTALLER.exe SHOT_FOLDER|- [--interactive]\n");
        return 2;
    }
    const std::string installer = argv[1];
    shotFolder = std::string(argv[2]) == "-" ? "" : argv[2];
    interactive = argc > 3 && std::string(argv[3]) == "--interactive";
    // ShellExecuteExA may hand the work to shell extensions that need COM on the calling thread.
    CoInitialize(nullptr);

    Step("Self-extractor: " + installer);
    robot::Program unpack("\"" + installer + "\"", Folder(installer));
    HWND unpackWindow = robot::WaitForWindow(unpack.Id(), kUnpackCaption, "", 60000);
    Check(unpackWindow != nullptr, std::string("window \"") + kUnpackCaption + "\" shows the three steps");
    // Without this window there is nothing to drive, so the run ends here rather than failing each
    // later step.
    if (!unpackWindow) return 1;
    Shot("unpack");
    Press(unpackWindow, "Start");

    Step("Setup: the project window, the installation and its summary");
    // Searched among all processes, as only the self-extractor's id is known here; ProcessOf then
    // gives the one whose boxes are to be answered.
    HWND setupWindow = WaitForAnyWindow(nullptr, kProject, 120000);
    Check(setupWindow != nullptr, std::string("project window \"") + kProject + "\" opened from the unpacked files");
    if (!setupWindow) return 1;
    const DWORD setup = ProcessOf(setupWindow);
    Shot("setup");
    Press(setupWindow, "jetzt installieren");
    std::string text = AnswerDialog(setup, setupWindow, "OK", "summary");
    // Position 0 means the text starts with these words; the "" of an unanswered dialog gives npos
    // and fails.
    Check(text.find("Kopieren von Dateien:") == 0, "summary: " + text);
    HWND ok = robot::ChildByText(setupWindow, "OK");
    Check(ok && IsWindowVisible(ok), "project window offers OK after the summary");
    Shot("setup-done");
    Press(setupWindow, "OK");
    Check(unpack.WaitForExit(interactive ? INFINITE : 120000) == 0, "self-extractor ended after Setup");

    Installation found;
    CheckInstalled(found);

    Step("The installed program, started through its shortcut and through its file type");
    OpenAndClose(found.group + "Kestrel Notes.LNK", "Kestrel Notes", "Kestrel Notes window opened", "notes");
    // The shell would run the registered open command with the document for "%1".
    std::string command = ReadText(HKEY_CLASSES_ROOT, ".kno\\shell\\open\\command", "");
    // Only the two characters of the placeholder are replaced. The quotes around it stay, so a
    // target folder with spaces still arrives as one argument.
    const std::size_t slot = command.find("%1");
    if (slot != std::string::npos) command.replace(slot, 2, found.target + "Welcome.kno");
    {
        // The inner block ends this Program object before the removal begins.
        robot::Program document(command);
        // The document's name in the caption shows that the file was passed on, not merely that
        // the program started.
        HWND window = WaitForAnyWindow("KestrelNotesWindow", "Welcome.kno - Kestrel Notes", 30000);
        Check(window != nullptr, "Welcome.kno opened in Kestrel Notes through its file type");
        if (window) {
            Shot("notes-document");
            if (interactive)
                std::printf("  -> close Kestrel Notes to go on\n");
            else
                PostMessageA(window, WM_CLOSE, 0, 0);
            WaitUntilGone(window, 20000);
        }
        document.WaitForExit(20000);
    }

    Step("Removal through the command registered in Windows' program list");
    robot::Program erasor(ReadText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"));
    HWND erasorWindow = robot::WaitForWindow(erasor.Id(), "Deinstallation", "", 60000);
    Check(erasorWindow != nullptr, "uninstaller window \"Deinstallation\" opened");
    if (erasorWindow) {
        Shot("erasor");
        Press(erasorWindow, "Deinstallieren");
        // Answers the confirmation; its text must contain the name without a version.
        std::string question = AnswerDialog(erasor.Id(), erasorWindow, "Ja", "erasor-question");
        Check(question.find(kName) != std::string::npos, "confirmation names the project: " + question);
    }
    Check(erasor.WaitForExit(interactive ? INFINITE : 120000) == 0, "uninstaller ended");
    CheckRemoved(found);

    std::printf("\n== Summary\n");
    for (const std::string& step : summary) std::printf("  %s\n", step.c_str());
    std::printf("%s: %d check(s) failed\n", failures ? "DEMO FAILED" : "DEMO PASSED", failures);
    CoUninitialize();
    return failures ? 1 : 0;
}
