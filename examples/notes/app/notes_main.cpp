// Kestrel Notes: the sample application that the demo ships, installs and
// removes. A plain-text note editor: it opens the note named on its command
// line (the ".kno" file type points here), saves with Ctrl+S and shows its
// help file from the Help menu.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// Menu items and accelerator keys send the same numbers, so one case in WindowProc serves both.
constexpr int IDM_SAVE = 101;
constexpr int IDM_EXIT = 102;
constexpr int IDM_HELP = 103;
constexpr int IDC_TEXT = 200;
const wchar_t kClassName[] = L"KestrelNotesWindow";
const wchar_t kTitle[] = L"Kestrel Notes";

// Set while the main window handles WM_CREATE; Save and the size and focus messages use it
// afterwards.
HWND editor = nullptr;
// Empty for a note without a name. It has to be set before the window is created, because
// WM_CREATE loads the note.
std::wstring notePath;

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The backslash is kept, so a file name can be appended directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Notes are stored as UTF-8 text.
std::wstring LoadNote(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A path that cannot be opened gives an empty text, so a name not yet in use starts an empty
    // note.
    if (file == INVALID_HANDLE_VALUE) return L"";
    // All bytes are collected before conversion, since a UTF-8 character may lie across two reads
    // of 4096 bytes.
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    // The first call only measures and the second one converts; an empty file measures 0 and gives
    // an empty text.
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), length);
    return text;
}

// Written to a temporary file first, so a failed save leaves the old note whole.
bool SaveNote(const std::wstring& path, const std::wstring& text) {
    // Bytes and characters differ in number: "aé" is 2 characters but 3 bytes, so the size has to
    // be asked for first.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr, nullptr);
    // Lies beside the note, so the final move stays on one volume and is a rename.
    std::wstring temporary = path + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    // CloseHandle stands first so that it runs after a failed write too; with ok in front it would
    // be skipped and the file left open.
    ok = CloseHandle(file) && ok;
    if (ok) ok = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

void Save(HWND window) {
    if (notePath.empty()) {
        // The dialog takes the buffer's contents as the suggested name, so it has to start out
        // empty.
        wchar_t path[MAX_PATH] = L"";
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = window;
        dialog.lpstrFilter = L"Kestrel Notes (*.kno)\0*.kno\0";
        dialog.lpstrFile = path;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrDefExt = L"kno";
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
        // Also the way out when the user cancels: nothing is saved and the note stays without a
        // name.
        if (!GetSaveFileNameW(&dialog)) return;
        notePath = path;
    }
    int length = GetWindowTextLengthW(editor);
    std::wstring text(length, L'\0');
    // The size passed includes the closing null, which lands on the string's own terminator.
    GetWindowTextW(editor, text.data(), length + 1);
    if (!SaveNote(notePath, text))
        MessageBoxW(window, (L"The note could not be saved:\r" + notePath).c_str(), kTitle, MB_ICONERROR);
}

HMENU BuildMenu() {
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, IDM_SAVE, L"&Save\tCtrl+S");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, IDM_EXIT, L"E&xit");
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, IDM_HELP, L"&Contents\tF1");
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_POPUP, UINT_PTR(file), L"&File");
    AppendMenuW(bar, MF_POPUP, UINT_PTR(help), L"&Help");
    return bar;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Created with no size; the WM_SIZE that follows makes it fill the window.
        editor = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
                                 0, 0, 0, window, HMENU(IDC_TEXT), nullptr, nullptr);
        SendMessageW(editor, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        if (!notePath.empty()) SetWindowTextW(editor, LoadNote(notePath).c_str());
        return 0;
    case WM_SIZE: MoveWindow(editor, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE); return 0;
    // The frame passes the focus on, so typing goes to the text after switching back to the
    // window.
    case WM_SETFOCUS: SetFocus(editor); return 0;
    case WM_COMMAND:
        // Notifications from the edit control arrive here as well, match no case and go on to
        // DefWindowProcW.
        switch (LOWORD(wParam)) {
        case IDM_SAVE: Save(window); return 0;
        case IDM_EXIT: DestroyWindow(window); return 0;
        case IDM_HELP:
            ShellExecuteW(window, L"open", (ProgramFolder() + L"Notes Help.txt").c_str(), nullptr, nullptr,
                          SW_SHOWNORMAL);
            return 0;
        }
        break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // Argument 0 is the program itself, so the note is argument 1.
    if (arguments && count > 1) notePath = arguments[1];
    LocalFree(arguments);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class takes a system colour as its number plus 1, because 0 would mean no background
    // brush.
    windowClass.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);

    // "C:\Docs\list.kno" gives "list.kno - Kestrel Notes"; without a backslash npos + 1 is 0 and
    // the whole path is shown.
    std::wstring title =
        notePath.empty() ? std::wstring(kTitle) : notePath.substr(notePath.find_last_of(L'\\') + 1) + L" - " + kTitle;
    HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 520,
                                  380, nullptr, BuildMenu(), instance, nullptr);
    ShowWindow(window, show);

    ACCEL keys[] = {{FCONTROL | FVIRTKEY, 'S', IDM_SAVE}, {FVIRTKEY, VK_F1, IDM_HELP}};
    HACCEL accelerators = CreateAcceleratorTableW(keys, 2);
    MSG message;
    // The result is 0 after PostQuitMessage and -1 on an error; the comparison ends the loop for
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A translated key has already been sent as WM_COMMAND and must not reach the editor as
        // typing too.
        if (TranslateAcceleratorW(window, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyAcceleratorTable(accelerators);
    return 0;
}
