#include "message_dialog.h"

#include "application.h"
#include "common_text_ids.h"
#include "dialog_template.h"
#include "forms.h"
#include "message_dialog_ids.h"
#include "program_paths.h"

#include <algorithm>

namespace {

constexpr int kTextId = 100;
constexpr int kIconId = 101;

UINT CaptionId(int result) {
    switch (result) {
    case IDYES: return IDS_MsgDlgYes;
    case IDNO: return IDS_MsgDlgNo;
    case IDCANCEL: return IDS_MsgDlgCancel;
    case mrAll: return IDS_MsgDlgAll;
    case IDRETRY: return IDS_MsgDlgRetry;
    case IDIGNORE: return IDS_MsgDlgIgnore;
    default: return IDS_MsgDlgOK;
    }
}

bool Offers(const TMessageRequest& request, int result) {
    return std::find(request.Buttons.begin(), request.Buttons.end(), result) != request.Buttons.end();
}

// The button that Esc presses.
int CancelRole(const TMessageRequest& request) {
    for (int role : {IDCANCEL, IDNO, IDOK})
        if (Offers(request, role)) return role;
    return IDCANCEL;
}

bool CentredOnMainWindow(TMessageKind kind) {
    return kind == TMessageKind::CancelIgnore || kind == TMessageKind::NotCopied || kind == TMessageKind::Notice;
}

LPCTSTR IconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONINFORMATION: return IDI_ASTERISK;
    default: return nullptr;
    }
}

RECT DialogUnits(HWND dialog, int width, int height) {
    RECT rect{0, 0, width, height};
    MapDialogRect(dialog, &rect);
    return rect;
}

SIZE TextExtent(HWND control, const TString& text, int maxWidth) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, maxWidth, 0};
    DrawText(dc, text.c_str(), int(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {rect.right, rect.bottom};
}

void Arrange(HWND dialog, const TMessageRequest& request) {
    const RECT margin = DialogUnits(dialog, 8, 8);
    const RECT buttonSize = DialogUnits(dialog, 50, 14);
    const RECT gap = DialogUnits(dialog, 4, 4);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);

    int textLeft = margin.right;
    int iconHeight = 0;
    if (LPCTSTR icon = IconOf(request.Style)) {
        SendDlgItemMessage(dialog, kIconId, STM_SETICON, WPARAM(LoadIcon(nullptr, icon)), 0);
        // The system's icon size, which grows with the DPI.
        const int side = GetSystemMetrics(SM_CXICON);
        SetWindowPos(GetDlgItem(dialog, kIconId), nullptr, margin.right, margin.bottom, side, side, SWP_NOZORDER);
        textLeft += side + margin.right;
        iconHeight = side;
    }
    HWND textControl = GetDlgItem(dialog, kTextId);
    SetWindowText(textControl, request.Text.c_str());
    const SIZE text = TextExtent(textControl, request.Text, screenWidth / 2);
    SetWindowPos(textControl, nullptr, textLeft, margin.bottom, text.cx, text.cy, SWP_NOZORDER);

    int rowWidth = 0;
    std::vector<int> widths;
    for (int result : request.Buttons) {
        HWND button = GetDlgItem(dialog, result);
        const TString caption = ButtonCaption(result);
        SetWindowText(button, caption.c_str());
        const int width =
            std::max<int>(buttonSize.right, TextExtent(button, caption, screenWidth).cx + 2 * margin.right);
        widths.push_back(width);
        rowWidth += width + (rowWidth ? gap.right : 0);
    }

    const int clientWidth = std::max<int>(textLeft + text.cx + margin.right, rowWidth + 2 * margin.right);
    const int rowTop = margin.bottom + std::max<int>(text.cy, iconHeight) + 2 * margin.bottom;
    const int clientHeight = rowTop + buttonSize.bottom + margin.bottom;
    int left = (clientWidth - rowWidth) / 2;
    for (size_t i = 0; i < request.Buttons.size(); ++i) {
        SetWindowPos(GetDlgItem(dialog, request.Buttons[i]), nullptr, left, rowTop, widths[i], buttonSize.bottom,
                     SWP_NOZORDER);
        left += widths[i] + gap.right;
    }

    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, GetWindowLong(dialog, GWL_STYLE), FALSE, GetWindowLong(dialog, GWL_EXSTYLE));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area;
    HWND over = CentredOnMainWindow(request.Kind) ? Application.Handle() : nullptr;
    if (over)
        GetWindowRect(over, &area);
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    const int x = std::max<int>(0, area.left + (area.right - area.left - width) / 2);
    const int y = std::max<int>(0, area.top + (area.bottom - area.top - height) / 2);
    SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto request = reinterpret_cast<const TMessageRequest*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        request = reinterpret_cast<const TMessageRequest*>(lParam);
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        SetWindowText(dialog, request->Caption.c_str());
        Arrange(dialog, *request);
        SetForegroundWindow(dialog);
        SetFocus(GetDlgItem(dialog, request->DefaultButton));
        return FALSE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED || !request) break;
        if (LOWORD(wParam) == IDCANCEL && lParam == 0)
            EndDialog(dialog, CancelRole(*request));  // Esc
        else if (Offers(*request, LOWORD(wParam)))
            EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    default: break;
    }
    return FALSE;
}

}  // namespace

TString ButtonCaption(int result) { return Application.LoadStr(CaptionId(result)); }

TString ApplicationTitle() {
    if (!Application.Title.empty()) return Application.Title;
    TString name = ExePath().substr(ExePath().find_last_of(TEXT("\\/")) + 1);
    const size_t dot = name.rfind(TEXT('.'));
    return dot == TString::npos ? name : name.substr(0, dot);
}

int ShowMessageDialog(const TMessageRequest& request) {
    TTemplate layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, WORD(request.Buttons.size() + 2));
    layout.Item(SS_ICON, kIconId, kStaticAtom);
    layout.Item(SS_LEFT | SS_NOPREFIX, kTextId, kStaticAtom);
    for (int result : request.Buttons)
        layout.Item(WS_TABSTOP | (result == request.DefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), WORD(result),
                    kButtonAtom);
    const INT_PTR result = DialogBoxIndirectParam(Application.Instance(), layout.Data(), request.Owner, DialogProc,
                                                  reinterpret_cast<LPARAM>(&request));
    return result > 0 ? int(result) : IDCANCEL;
}

int ShowMessageRequest(const TMessageRequest& request) {
    if (request.Kind == TMessageKind::MessageBox)
        return MessageBox(request.Owner, request.Text.c_str(),
                          request.Caption.empty() ? nullptr : request.Caption.c_str(), request.Style);
    return ShowMessageDialog(request);
}

namespace {

// The framework's choice of the default button.
int DialogDefault(const std::vector<int>& buttons) {
    for (int preferred : {IDOK, IDYES, IDRETRY})
        for (int button : buttons)
            if (button == preferred) return button;
    return buttons.front();
}

int AskDialog(TMessageKind kind, const TString& caption, const TString& text, UINT icon, std::vector<int> buttons) {
    TMessageRequest request;
    request.Kind = kind;
    request.Caption = caption;
    request.Text = text;
    request.Style = icon;
    request.DefaultButton = DialogDefault(buttons);
    request.Buttons = std::move(buttons);
    request.Owner = Application.Handle();
    return Ask(request);
}

}  // namespace

int ShowApplicationBox(const TString& text, UINT style) {
    return Ask(MessageBoxRequest(ApplicationTitle(), text, Application.Handle(), style));
}

int ShowErrorBox(const TString& text, HWND owner) {
    return Ask(MessageBoxRequest(ApplicationTitle(), text, owner, MB_OK | MB_ICONSTOP));
}

int AskCancelIgnore(const TString& text) {
    return AskDialog(TMessageKind::CancelIgnore, ApplicationTitle(), text, 0, {IDCANCEL, IDIGNORE});
}

int AskCopyConfirm(const TString& text, bool withRetry) {
    std::vector<int> buttons{IDYES, IDNO, IDCANCEL};
    if (withRetry) buttons.push_back(IDRETRY);
    buttons.push_back(mrAll);
    return AskDialog(TMessageKind::CopyConfirm, Application.LoadStr(IDS_MsgDlgConfirmation), text, MB_ICONQUESTION,
                     buttons);
}

int ReportNotCopied(const TString& text) {
    return AskDialog(TMessageKind::NotCopied, ApplicationTitle(), Application.LoadStr(IDS_NotCopied, {text}), 0, {IDOK});
}

int ConfirmDialog(const TString& text, const std::vector<int>& buttons) {
    return AskDialog(TMessageKind::Confirmation, Application.LoadStr(IDS_MsgDlgConfirm), text, MB_ICONQUESTION,
                     buttons);
}
