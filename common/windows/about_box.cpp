/*
 * Shows the About window from a template without texts or places and fills it in when the dialog
 * starts. Execute passes a stack object with the window's fonts, logo and hint window through the
 * dialog's start parameter to AboutProc, which hands it to Arrange. Arrange stacks the rows from
 * top to bottom while it collects the greatest width, and only then places them across, since the
 * client width is not known earlier. The texts shown are read once at that point, so they have to
 * be set before Execute. A click on the web or e-mail line opens its target and closes the window.
 */
#include "about_box.h"

#include "application.h"
#include "common_text_ids.h"
#include "dialog_template.h"
#include "file_utilities.h"
#include "forms.h"
#include "program_paths.h"
#include "publisher.h"
#include "text_utilities.h"
#include "windows_version.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace {

// Numbers from 100 up stay clear of IDOK, IDCANCEL and IDHELP, which arrive through the same
// WM_COMMAND.
enum : WORD { kIcon = 100, kHead1, kHead2, kLogo, kInstit, kRights, kWeb, kMail, kFooterWindows, kFooterDate };

// Gives 0 when the file's attributes cannot be read. The year is that of local time: a file
// written at 23:30 UTC on 31 December counts for the new year one hour further east.
int FileYear(const TString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    FILETIME local;
    SYSTEMTIME time;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &time);
    return time.wYear;
}

TString ToText(int number) {
    // The longest int, -2147483648, needs 11 characters and the terminator.
    TCHAR buffer[16];
    wsprintf(buffer, TEXT("%d"), number);
    return buffer;
}

// One entry of the program file's version information; empty when missing.
TString VersionEntry(const TString& key) {
    std::vector<TString> list;
    VersionInfoList(ExePath(), list);
    // The "=" is part of the prefix, so that a key does not match a longer key beginning with it.
    const TString prefix = key + TEXT("=");
    for (const TString& entry : list)
        if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    return {};
}

TString ProgramName() {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // text. Only the last dot is cut at: My.Setup.exe gives My.Setup.
    TString name = ExePath().substr(ExePath().find_last_of(TEXT("\\/")) + 1);
    const size_t dot = name.rfind(TEXT('.'));
    return dot == TString::npos ? name : name.substr(0, dot);
}

// The window while it is shown.
struct TAboutWindow {
    TAbout& about;
    HFONT textFont = nullptr;
    HFONT footerFont = nullptr;
    HBITMAP logo = nullptr;
    HWND toolTip = nullptr;

    // Runs when Execute returns, after the dialog is gone: its controls use these objects without
    // owning them. The hint window is missing here because the dialog owns it and takes it along
    // when destroyed.
    ~TAboutWindow() {
        for (HGDIOBJ object : {HGDIOBJ(textFont), HGDIOBJ(footerFont), HGDIOBJ(logo)})
            if (object) DeleteObject(object);
    }
};

HFONT Arial(HWND window, int points) {
    // A negative height asks for the height of the characters without internal leading. At 96 DPI
    // 12 points give -16 and 9 points give -12.
    const int height = -MulDiv(points, WindowDpi(window), 72);
    return CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, TEXT("Arial"));
}

// A line of text: its control gets the text and the font and is sized to it.
SIZE SetLine(HWND dialog, WORD id, HFONT font, const TString& text, int extraWidth = 0) {
    HWND control = GetDlgItem(dialog, id);
    SetWindowText(control, text.c_str());
    SendMessage(control, WM_SETFONT, WPARAM(font), FALSE);
    // The size is only returned; the control takes it in Place, once its position is settled.
    SIZE size = TextSize(dialog, font, text);
    size.cx += extraWidth;
    return size;
}

void Place(HWND dialog, WORD id, int left, int top, SIZE size) {
    // Keeping the z-order keeps the tab order, which follows it.
    SetWindowPos(GetDlgItem(dialog, id), nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void AddHint(TAboutWindow& window, HWND dialog, WORD id, const TString& hint) {
    // The first hint creates the tool-tip window, and further hints join it.
    if (!window.toolTip)
        window.toolTip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                        Application.Instance(), nullptr);
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    // The tool is identified by its control's handle, and the tool tip picks up that control's
    // mouse messages itself, so AboutProc has none to relay.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, id));
    tool.lpszText = const_cast<TCHAR*>(hint.c_str());
    SendMessage(window.toolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
}

// The logo's bitmap and size: 280 x 5 for a .BMP file that does not load,
// 0 x 0 for a missing resource.
HBITMAP LoadLogo(const TString& name, SIZE& size) {
    HBITMAP bitmap = nullptr;
    // The ending of the name decides both where the bitmap is loaded from and which size stands in
    // when that fails. The caller has to delete the bitmap.
    const bool isFile = EndsWithText(TEXT(".BMP"), name);
    if (isFile)
        bitmap =
            static_cast<HBITMAP>(LoadImage(nullptr, (ExeDir() + name).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    else
        bitmap = static_cast<HBITMAP>(LoadImage(Application.Instance(), name.c_str(), IMAGE_BITMAP, 0, 0, 0));
    BITMAP info{};
    if (bitmap && GetObject(bitmap, sizeof info, &info))
        size = {info.bmWidth, info.bmHeight};
    else
        size = isFile ? SIZE{280, 5} : SIZE{0, 0};
    return bitmap;
}

void Arrange(HWND dialog, TAboutWindow& window) {
    TAbout& about = window.about;
    window.textFont = Arial(dialog, 12);
    window.footerFont = Arial(dialog, 9);
    SetWindowText(dialog, about.Caption().c_str());
    // The lengths below are for 96 DPI.
    const int dpi = WindowDpi(dialog);
    auto px = [dpi](int value) { return ScaleToDpi(value, dpi); };

    // y is the top of the next row, needed the greatest width asked for so far.
    int y = px(10);
    int needed = px(360);
    int clientWidth = px(360);

    // Icon and head lines.
    HICON icon = LoadIcon(Application.Instance(), MAKEINTRESOURCE(kProgramIcon));
    if (!icon) icon = LoadIcon(nullptr, IDI_APPLICATION);
    // LoadIcon gives shared icons, so none is kept for the destructor to destroy.
    SendDlgItemMessage(dialog, kIcon, STM_SETICON, WPARAM(icon), 0);
    const SIZE iconSize{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    const int iconTop = y + px(2);
    Place(dialog, kIcon, px(10), iconTop, iconSize);
    y = iconTop;

    const SIZE head1 = SetLine(dialog, kHead1, window.textFont, about.Head1());
    const int head1Top = y;
    y += head1.cy;
    // With a 32-pixel icon at 96 DPI, these 42 and the 20 added to the client width below make 62:
    // 52 for the icon column and 10 for the right margin.
    needed = std::max<int>(needed, head1.cx + px(42));

    TString head2 = about.Head2();
    if (!head2.empty() && head2.back() == TEXT('\xB0'))
        head2.pop_back();
    else
        head2.append(1, TEXT(' ')).append(VersionEntry(TEXT("FileVersion")));
    const SIZE head2Size = SetLine(dialog, kHead2, window.textFont, head2);
    const int head2Top = y;
    y += head2Size.cy;
    needed = std::max<int>(needed, head2Size.cx);
    // The logo starts below the icon or the head lines, whichever reach lower.
    y = std::max<int>(y, iconTop + iconSize.cy + px(2));

    // Logo.
    SIZE logoSize{};
    window.logo = LoadLogo(about.ImageName, logoSize);
    if (window.logo) SendDlgItemMessage(dialog, kLogo, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(window.logo));
    needed = std::max<int>(needed, logoSize.cx);
    // Both gaps stay when there is no logo: a height of 0 still moves y on by 22 pixels at 96 DPI.
    const int logoTop = y + px(10);
    y = logoTop + logoSize.cy + px(12);

    // Institution, rights, web and e-mail lines.
    struct TLine {
        WORD id;
        SIZE size;
        int top;
    };
    std::vector<TLine> lines;
    // Settles a line's top and moves y on. The left edge waits for the loop near the end, because
    // a later line can still widen the window.
    auto addLine = [&](WORD id, const TString& text, int extraWidth) {
        const SIZE size = SetLine(dialog, id, window.textFont, text, extraWidth);
        lines.push_back({id, size, y});
        y += size.cy;
        needed = std::max<int>(needed, size.cx + px(42));
    };
    if (!about.Instit().empty())
        addLine(kInstit, about.Instit(), 0);
    else
        ShowWindow(GetDlgItem(dialog, kInstit), SW_HIDE);
    addLine(kRights, about.Copyright(), 0);
    addLine(kWeb, about.WWW(), px(12));
    // Only the address is shown; the click uses the whole text with its subject.
    addLine(kMail, CutAtQuestionMark(about.EMail()), px(12));
    AddHint(
        window, dialog, kWeb,
        about.HintWWW.empty() ? Application.LoadStr(IDS_AboutHintWWW) : about.HintWWW);
    AddHint(window, dialog, kMail,
            about.HintEmail.empty() ? Application.LoadStr(IDS_AboutHintEMail) : about.HintEmail);

    // As needed starts at 360, the client area is at least 380 wide at 96 DPI. A web line of 400,
    // its extra 12 included, asks for 442 and gives 462.
    if (clientWidth < needed + px(20)) clientWidth = needed + px(20);

    // Buttons.
    const SIZE buttonSize{px(75), px(25)};
    // Right edge of the OK button. At 96 DPI and a client width of 380 it is 360 without the help
    // button; with it, help starts at 295 and OK ends at 275.
    int okRight = clientWidth - px(20);
    HWND help = GetDlgItem(dialog, IDHELP);
    if (about.HelpContext != 0) {
        SetWindowText(help, about.HelpBtnText().c_str());
        Place(dialog, IDHELP, clientWidth - px(10) - buttonSize.cx, y + px(10), buttonSize);
        okRight = clientWidth - px(10) - buttonSize.cx - px(20);
    } else {
        ShowWindow(help, SW_HIDE);
    }
    SetWindowText(GetDlgItem(dialog, IDOK), TEXT("OK"));
    Place(dialog, IDOK, okRight - buttonSize.cx, y + px(10), buttonSize);
    y += px(10) + buttonSize.cy + px(2);

    // Footer.
    TString system = TString(TEXT("Windows ")) + WindowsNames[WindowsVersion()];
#ifdef UNICODE
    if (IsUserAnAdmin()) system += TEXT(" Admin");
#endif
    const SIZE systemSize = SetLine(dialog, kFooterWindows, window.footerFont, system);
    const SIZE dateSize = SetLine(dialog, kFooterDate, window.footerFont, about.VersionDate);
    Place(dialog, kFooterWindows, px(10), y, systemSize);
    Place(dialog, kFooterDate, clientWidth - px(10) - dateSize.cx, y, dateSize);
    y += std::max(systemSize.cy, dateSize.cy);

    // Horizontal placement.
    const int headLeft = px(10) + iconSize.cx + px(10);
    // Centred in the whole window, but never over the icon. With a client width of 380 and
    // headLeft 52, a text 100 wide starts at 140, and one 300 wide at 52 instead of 40.
    Place(dialog, kHead1, std::max<int>(headLeft, (clientWidth - head1.cx) / 2), head1Top, head1);
    Place(dialog, kHead2, std::max<int>(headLeft, (clientWidth - head2Size.cx) / 2), head2Top, head2Size);
    Place(dialog, kLogo, (clientWidth - logoSize.cx) / 2, logoTop, logoSize);
    for (const TLine& line : lines) {
        int left = (clientWidth - line.size.cx) / 2;
        if (about.Alignment == TAboutAlignment::Left) left = px(10);
        if (about.Alignment == TAboutAlignment::Right) left = clientWidth - line.size.cx - px(10);
        Place(dialog, line.id, left, line.top, line.size);
    }

    // Window: the client area, centred on the main window.
    RECT frame{0, 0, clientWidth, y + px(10)};
    // The layout so far measures the client area; this adds the caption and borders.
    AdjustWindowRectEx(&frame, GetWindowLong(dialog, GWL_STYLE), FALSE, GetWindowLong(dialog, GWL_EXSTYLE));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area;
    // The main form comes first, then the dialog's owner, and without either the work area of the
    // screen.
    HWND over = Application.Handle() ? Application.Handle() : GetParent(dialog);
    if (over)
        GetWindowRect(over, &area);
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    // The limit of 0 keeps the caption reachable when the dialog is larger than the window it is
    // centred on.
    SetWindowPos(dialog, nullptr, std::max<int>(0, area.left + (area.right - area.left - width) / 2),
                 std::max<int>(0, area.top + (area.bottom - area.top - height) / 2), width, height, SWP_NOZORDER);
}

// The dialog closes whether or not the target could be opened, and with IDCANCEL, so that Execute
// gives false.
void Open(HWND dialog, const TString& target) {
    ShellExecute(Application.Handle(), nullptr, target.c_str(), nullptr, nullptr, 0);
    EndDialog(dialog, IDCANCEL);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer. That is why WM_COMMAND tests it and Arrange
    // is given lParam instead.
    auto window = reinterpret_cast<TAboutWindow*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        Arrange(dialog, *reinterpret_cast<TAboutWindow*>(lParam));
        SetForegroundWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        if (!window) break;
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, IDOK); return TRUE;
        // The template has no Cancel button; the Esc key sends this command.
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        case kWeb:
            if (HIWORD(wParam) == STN_CLICKED) Open(dialog, window->about.WWW());
            return TRUE;
        case kMail:
            // "mailto:" takes 7 characters, so 127 leave room for the 120 that SetEMail keeps in
            // the 8-bit build. In the wide build, where Cut shortens nothing, this is the limit.
            if (HIWORD(wParam) == STN_CLICKED) Open(dialog, (TEXT("mailto:") + window->about.EMail()).substr(0, 127));
            return TRUE;
        default: break;
        }
        break;
    case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        const int id = GetDlgCtrlID(control);
        if (id != kWeb && id != kMail) break;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        // For this message the brush is returned directly, not through DWLP_MSGRESULT. A system
        // colour brush must not be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
        if (id != kWeb && id != kMail) break;
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        // The control asks its parent first and sets its own cursor unless the answer is TRUE. A
        // dialog procedure gives that answer through DWLP_MSGRESULT; returning TRUE alone only
        // says the message was handled.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    default: break;
    }
    return FALSE;
}

}  // namespace

// The title is copied as it stands now, so a later change of Application.Title does not reach
// Head1. buildYear_ has to be set before the body runs, because SetCopyright reads it.
TAbout::TAbout()
    : caption_(TEXT("Info")), head1_(Application.Title), helpBtnText_(Cut(Application.LoadStr(IDS_AboutHelpButton), 8)), buildYear_(FileYear(ExePath())) {
    instit_ = kPublisherInstit;
    TString rights = kPublisherRights;
#ifdef UNICODE
    // The uninstaller names the rights of its own version resource when it has them.
    if (const TString own = VersionEntry(TEXT("LegalCopyright")); !own.empty()) rights = own;
#endif
    SetCopyright(rights);
    www_ = kPublisherWWW;
    // For Setup.exe the address is followed by "?subject=Setup".
    eMail_ = Cut(TString(kPublisherEMail) + TEXT("?subject=") + ProgramName(), 120);
    VersionDate = FileDateText(ExePath());
}

void TAbout::SetCopyright(const TString& text) {
    TString line = Cut(text, 80);
    const TString placeholder = TEXT("%yyyy%");
    const size_t at = line.find(placeholder);
    if (at != TString::npos) {
        line.erase(at, placeholder.size());
        const TString year = ToText(buildYear_);
        // With build year 2014, "2011, %yyyy%" becomes "2011, 2014". With 2011 the year is already
        // there: the placeholder stood at 6, so the comma at 4 goes and "2011 " remains.
        if (line.find(year) == TString::npos) {
            line.insert(at, year);
        } else if (at >= 2 && line[at - 2] == TEXT(',')) {
            // "2011, %yyyy%" names the year already: drop the comma before the placeholder.
            line.erase(at - 2, 1);
        }
    }
    copyright_ = Cut(line, 80);
}

bool TAbout::Execute(HWND owner) {
    // The 12 must equal the number of Item calls below, loops counted through. DS_SETFONT is
    // needed because the template always carries a font size and face.
    TTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 12);
    layout.Item(SS_ICON, kIcon, kStaticAtom);
    for (WORD id : {kHead1, kHead2}) layout.Item(SS_LEFT | SS_NOPREFIX, id, kStaticAtom);
    layout.Item(SS_BITMAP, kLogo, kStaticAtom);
    for (WORD id : {kInstit, kRights}) layout.Item(SS_LEFT | SS_NOPREFIX, id, kStaticAtom);
    // Without SS_NOTIFY a static control lets the mouse through to the dialog, and these lines
    // would get no clicks, hand cursor or hints.
    for (WORD id : {kWeb, kMail}) layout.Item(SS_LEFT | SS_NOPREFIX | SS_NOTIFY, id, kStaticAtom);
    layout.Item(WS_TABSTOP | BS_PUSHBUTTON, IDHELP, kButtonAtom);
    layout.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, kButtonAtom);
    for (WORD id : {kFooterWindows, kFooterDate}) layout.Item(SS_LEFT | SS_NOPREFIX, id, kStaticAtom);
    // Has to outlive the dialog, which holds its address; the call below returns only after the
    // dialog has closed.
    TAboutWindow window{*this};
    const INT_PTR result = DialogBoxIndirectParam(Application.Instance(), layout.Data(), owner, AboutProc,
                                                  reinterpret_cast<LPARAM>(&window));
    // A dialog that could not be created gives 0 or -1, which counts as not confirmed.
    return result == IDOK;
}
