/*
 * Wraps a dialog window in a C++ object and turns its messages into virtual calls. Handle()
 * creates the window on first use; DialogProc finds the object again through a window property and
 * passes messages to Dispatch, which offers them to FormMessage before applying its own handling.
 * Button clicks go through Press, which keeps handlers from running inside one another except for
 * Cancel. ShowModal runs its own message loop until ModalResult is set and the close handlers
 * agree, while Close leads to the same handlers for a form that is not modal. The rest measures
 * and places controls in the form's client coordinates.
 */
#include "forms.h"

#include "application.h"
#include "scoped_resources.h"

#include <commctrl.h>

#include <algorithm>

namespace {

const TCHAR kFormProperty[] = TEXT("KestrelForm");
// The program's own close request (PostClose).
constexpr UINT WM_POSTED_CLOSE = WM_APP + 0x3F01;

// The reason Windows (from Vista on) shows beside a program that refuses to
// end the session; earlier systems have no such call.
void SetShutdownBlockReason(HWND window, const std::wstring* reason) {
    // The functions are looked up at run time, so the program still starts on systems that lack
    // them.
    HMODULE user = GetModuleHandle(TEXT("user32.dll"));
    if (!user) return;
    if (reason) {
        using TCreate = BOOL(WINAPI*)(HWND, LPCWSTR);
        if (auto create =
                reinterpret_cast<TCreate>(reinterpret_cast<void*>(GetProcAddress(user, "ShutdownBlockReasonCreate"))))
            create(window, reason->c_str());
    } else {
        using TDestroy = BOOL(WINAPI*)(HWND);
        if (auto destroy =
                reinterpret_cast<TDestroy>(reinterpret_cast<void*>(GetProcAddress(user, "ShutdownBlockReasonDestroy"))))
            destroy(window);
    }
}

// Tests the control's own style bits and not IsWindowVisible, which would be false for each
// control while the form itself is still hidden, as it is during WM_INITDIALOG.
bool Pressable(HWND control) {
    const LONG style = GetWindowLong(control, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

}  // namespace

TForm::TForm(UINT templateId, TForm* owner) : templateId_(templateId), owner_(owner) {}

TForm::~TForm() {
    // The window goes first because its controls may still be using the fonts.
    if (handle_) DestroyWindow(handle_);
    for (HFONT font : fonts_) DeleteObject(font);
}

TForm* TForm::FromHandle(HWND window) { return static_cast<TForm*>(GetProp(window, kFormProperty)); }

int WindowDpi(HWND window) {
    // Windows 10 1607 and later; bound at run time for the older ones.
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up once per process; on systems without the function the pointer is null and the
    // screen's DPI below is used.
    static const auto getDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandle(TEXT("user32.dll")), "GetDpiForWindow")));
    if (window && getDpiForWindow)
        if (const UINT dpi = getDpiForWindow(window)) return int(dpi);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

void SetProgramIcon(HWND window) {
    for (const auto& [kind, side] : {std::pair{ICON_SMALL, SM_CXSMICON}, std::pair{ICON_BIG, SM_CXICON}}) {
        const int size = GetSystemMetrics(side);
        // LR_SHARED leaves the icon in the system's care, so it must not be destroyed here.
        if (HANDLE icon = LoadImage(Application.Instance(), MAKEINTRESOURCE(kProgramIcon), IMAGE_ICON, size, size,
                                    LR_SHARED))
            SendMessage(window, WM_SETICON, kind, LPARAM(icon));
    }
}

// May return null when the template is missing or creation fails. DialogProc sets handle_ during
// WM_INITDIALOG, so calls to Handle() from within FormCreate do not create a second window.
HWND TForm::Handle() {
    if (!handle_) {
        const DLGTEMPLATE* layout = Application.DialogTemplate(templateId_);
        HWND parent = owner_ ? owner_->Handle() : nullptr;
        if (layout)
            CreateDialogIndirectParam(Application.Instance(), layout, parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
    }
    return handle_;
}

INT_PTR CALLBACK TForm::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TForm* form;
    if (message == WM_INITDIALOG) {
        form = reinterpret_cast<TForm*>(lParam);
        form->handle_ = window;
        SetProp(window, kFormProperty, form);
    } else {
        form = FromHandle(window);
    }
    // Some messages, WM_SETFONT for example, arrive before WM_INITDIALOG, when no form is attached
    // yet.
    if (!form) return FALSE;
    bool handled = false;
    INT_PTR result = FALSE;
    // An error must not unwind through the system's window procedure: it is
    // shown here and the form stays usable.
    try {
        result = form->Dispatch(message, wParam, lParam, handled);
    } catch (const std::exception& error) {
        Application.ShowException(error, window);
        handled = true;
    }
    // This is the last message a window gets. Clearing handle_ keeps the destructor from
    // destroying the window again.
    if (message == WM_NCDESTROY) {
        RemoveProp(window, kFormProperty);
        form->handle_ = nullptr;
    }
    return handled ? result : FALSE;
}

INT_PTR TForm::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Assumed handled until the end of the function; a case that breaks out of the switch falls
    // through to the default dialog handling.
    handled = true;
    if (message != WM_INITDIALOG) {
        INT_PTR result = 0;
        if (FormMessage(message, wParam, lParam, result)) return result;
    }
    switch (message) {
    case WM_INITDIALOG: {
        SetProgramIcon(handle_);
        FormCreate();
        // Enter at once presses the default button, not the first button in the Tab order.
        HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE);
        const LRESULT defaultId = SendMessage(handle_, DM_GETDEFID, 0, 0);
        HWND defaultButton = HIWORD(defaultId) == DC_HASDEFID ? Item(LOWORD(defaultId)) : nullptr;
        // Focus moves only if the first control is itself a push button; a form that starts with
        // an edit field keeps it there. FALSE tells the system that the focus is already set.
        if (first && defaultButton && Pressable(defaultButton) &&
            (SendMessage(first, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            SetFocus(defaultButton);
            return FALSE;
        }
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Menu commands pass this test too, as their notification code is 0, the same as
        // BN_CLICKED.
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (id == IDCANCEL && lParam == 0) {  // the Esc key: the cancel control, or nothing when it is hidden
            if (CancelControl)
                Press(CancelControl);
            else if (!HandlerRunning())
                Close();
        } else
            Press(id);
        return TRUE;
    }
    case WM_CLOSE: CloseRequest(); return TRUE;
    case WM_POSTED_CLOSE: Close(); return TRUE;
    // The session may end unless work is going on. The answer has to be stored in DWLP_MSGRESULT;
    // the returned TRUE just marks the message as handled.
    case WM_QUERYENDSESSION: SetWindowLongPtr(handle_, DWLP_MSGRESULT, Working() ? FALSE : TRUE); return TRUE;
    case WM_ENDSESSION:
        // The system ends all the same: stop after the current step, as Cancel would.
        if (wParam && Working() && Item(CancelControl)) ButtonClick(CancelControl);
        return TRUE;
    case WM_ERASEBKGND:
        if (FormPaint(reinterpret_cast<HDC>(wParam))) return TRUE;
        break;
    case WM_SIZE: FormResize(); return TRUE;
    case WM_DPICHANGED: {
        const RECT& proposed = *reinterpret_cast<const RECT*>(lParam);
        // The system proposes a rectangle for the new DPI. The window takes it first, so
        // FormDpiChanged already sees the new size.
        SetWindowPos(handle_, nullptr, proposed.left, proposed.top, proposed.right - proposed.left,
                     proposed.bottom - proposed.top, SWP_NOZORDER | SWP_NOACTIVATE);
        FormDpiChanged();
        return TRUE;
    }
    case WM_GETMINMAXINFO: {
        auto info = reinterpret_cast<MINMAXINFO*>(lParam);
        // A minimum of 0 leaves the system's own limit in place.
        if (MinWidth) info->ptMinTrackSize.x = MinWidth;
        if (MinHeight) info->ptMinTrackSize.y = MinHeight;
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        // For the color messages the brush is the dialog procedure's direct return value and does
        // not go through DWLP_MSGRESULT.
        if (HBRUSH brush = ControlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<INT_PTR>(brush);
        break;
    default: break;
    }
    handled = false;
    return FALSE;
}

void TForm::CenterOverOwner() {
    RECT area;
    HWND over = owner_ ? owner_->Handle() : nullptr;
    if (over)
        GetWindowRect(over, &area);
    else
        SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    const int width = Width(), height = Height();
    // An owner from 100 to 900 and a form 300 wide give 100 + (800 - 300) / 2 = 350. Negative
    // results become 0 below, so a form wider than its owner does not start left of the screen's
    // origin.
    int left = area.left + (area.right - area.left - width) / 2;
    int top = area.top + (area.bottom - area.top - height) / 2;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
    ShowWindow(Handle(), SW_SHOW);
    SetForegroundWindow(handle_);
}

void TForm::Hide() {
    if (handle_) ShowWindow(handle_, SW_HIDE);
}

// Either handler can keep the form open: FormCloseQuery by returning false, FormClose by setting
// the action to caNone.
bool TForm::CloseHandlers(TCloseAction& action) {
    if (!FormCloseQuery()) return false;
    FormClose(action);
    return action != TCloseAction::caNone;
}

int TForm::ShowModal() {
    HWND window = Handle();
    HWND ownerWindow = GetWindow(window, GW_OWNER);
    if (CenterOnShow) CenterOverOwner();
    if (ownerWindow) EnableWindow(ownerWindow, FALSE);
    modal_ = true;
    ModalResult = mrNone;
    Show();
    TCloseAction action = CloseAction;
    for (;;) {
        Application.HandleMessage();
        // When the program is ending, a dialog without a result counts as cancelled.
        if (Application.Terminated() && ModalResult == mrNone) ModalResult = mrCancel;
        if (ModalResult == mrNone) continue;
        // Reset for each attempt, because a refused one may have changed it.
        action = CloseAction;
        // A refusal clears ModalResult and the loop goes on, except when the program is ending,
        // which overrides it.
        if (CloseHandlers(action) || Application.Terminated()) break;
        ModalResult = mrNone;
    }
    modal_ = false;
    if (ownerWindow) {
        // The owner is enabled before the form is hidden; otherwise Windows would find it disabled
        // and might activate another program's window.
        EnableWindow(ownerWindow, TRUE);
        SetActiveWindow(ownerWindow);
    }
    Hide();
    // Read before the form may delete itself on the next line; no member may be touched after
    // that.
    const int result = ModalResult;
    if (action == TCloseAction::caFree) delete this;
    return result;
}

void TForm::Close() {
    // A modal form only gets its result here; ShowModal then runs the close handlers, so they are
    // not called twice.
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    TCloseAction action = CloseAction;
    if (!CloseHandlers(action)) return;
    if (Application.MainForm() == this) {
        Hide();
        Application.Terminate();
    } else if (action == TCloseAction::caFree) {
        Hide();
        // The release is posted because Close can be running inside one of the form's own message
        // handlers, which still needs the object.
        PostThreadMessage(GetCurrentThreadId(), TApplication::WM_RELEASE_FORM, 0, reinterpret_cast<LPARAM>(this));
    } else {
        Hide();
    }
}

void TForm::PostClose() { PostMessage(Handle(), WM_POSTED_CLOSE, 0, 0); }

void TForm::Press(int id) {
    HWND control = Item(id);
    // Menu commands have no control; a control the user cannot see or use takes no input.
    if (control && !Pressable(control)) return;
    const bool cancel = id == CancelControl;
    // A handler lets messages through while it works: nothing but Cancel may
    // run inside it, and Cancel not inside itself.
    if (HandlerRunning() && (!cancel || cancelRunning_)) return;
    // The old value is put back afterwards, so a Cancel nested in a running handler leaves the
    // flag as it found it; the scope guard does this even when ButtonClick throws.
    const bool wasCancelRunning = cancelRunning_;
    if (cancel) cancelRunning_ = true;
    ++handlerDepth_;
    const TScopeExit restore{[this, wasCancelRunning] {
        --handlerDepth_;
        cancelRunning_ = wasCancelRunning;
    }};
    ButtonClick(id);
}

void TForm::CloseRequest() {
    // Closing the window acts like the Cancel button where that can be pressed, so the form's
    // cancel code runs instead of a plain Close.
    HWND cancel = CancelControl ? Item(CancelControl) : nullptr;
    if (HandlerRunning() || (cancel && Pressable(cancel)))
        Press(CancelControl);
    else
        Close();
}

void TForm::PreviewKey(WORD key) {
    if (KeyPreview && !HandlerRunning()) FormKeyDown(key);
}

// Reasons form a stack, so work can be nested: the newest one is shown, and the destructor brings
// back the one before it. Objects must therefore end in reverse order of creation.
TForm::TWork::TWork(TForm& form, const std::wstring& reason) : form_(form) {
    form_.workReasons_.push_back(reason);
    SetShutdownBlockReason(form_.Handle(), &form_.workReasons_.back());
}

TForm::TWork::~TWork() {
    form_.workReasons_.pop_back();
    SetShutdownBlockReason(form_.Handle(), form_.workReasons_.empty() ? nullptr : &form_.workReasons_.back());
}

void TForm::RepaintItem(int id) {
    RECT area = ItemRect(id);
    // Redraws that part of the form with its background and the controls in it, at once and not
    // with the next paint message.
    RedrawWindow(handle_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TForm::SetItemHint(int id, const TString& hint) {
    // Created with the first hint and owned by the form's window, so it is destroyed together with
    // it.
    if (!toolTip_) {
        toolTip_ = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle(), nullptr,
                                  Application.Instance(), nullptr);
    }
    TOOLINFO tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = handle_;
    tool.uId = reinterpret_cast<UINT_PTR>(Item(id));
    tool.lpszText = const_cast<TCHAR*>(hint.c_str());
    // Removing the entry first makes a second call for the same control replace its hint.
    SendMessage(toolTip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessage(toolTip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
}

RECT TForm::BoundsRect() const {
    RECT rect{};
    GetWindowRect(handle_, &rect);
    return rect;
}

void TForm::SetBounds(int left, int top, int width, int height) {
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::Width() const {
    RECT r = BoundsRect();
    return r.right - r.left;
}
int TForm::Height() const {
    RECT r = BoundsRect();
    return r.bottom - r.top;
}

void TForm::SetHeight(int height) {
    SetWindowPos(handle_, nullptr, 0, 0, Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm::ClientWidth() const {
    RECT r{};
    GetClientRect(handle_, &r);
    return r.right;
}
int TForm::ClientHeight() const {
    RECT r{};
    GetClientRect(handle_, &r);
    return r.bottom;
}

RECT TForm::ItemRect(int id) const {
    RECT rect{};
    GetWindowRect(Item(id), &rect);
    // Converts both corners from screen to client coordinates, the system SetItemRect expects.
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void TForm::SetItemRect(int id, int left, int top, int width, int height) {
    SetWindowPos(Item(id), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE TextSize(HWND window, HFONT font, const TString& text) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRIC metrics{};
    GetTextMetrics(dc, &metrics);
    // The height comes from the font, so empty text still measures one line.
    size.cy = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

void TForm::FitItemWidth(int id, int maxWidth) {
    const RECT rect = ItemRect(id);
    const HFONT font = HFONT(SendMessage(Item(id), WM_GETFONT, 0, 0));
    const int width = std::min<int>(TextSize(handle_, font, ItemText(id)).cx, maxWidth);
    // Only widens: text 150 wide with a limit of 120 turns a width of 100 into 120 and leaves 130
    // alone.
    SetItemRect(id, rect.left, rect.top, std::max<int>(width, rect.right - rect.left), rect.bottom - rect.top);
}

void TForm::FitItemHeight(int id) {
    const RECT rect = ItemRect(id);
    RECT inner{};
    GetClientRect(Item(id), &inner);
    const HFONT font = HFONT(SendMessage(Item(id), WM_GETFONT, 0, 0));
    // Border height around the text area: 21 outside and 17 inside give 4, so text 20 high needs
    // 24.
    const int frame = (rect.bottom - rect.top) - inner.bottom;
    const int height = std::max<int>(rect.bottom - rect.top, TextSize(handle_, font, TEXT("Ag")).cy + frame);
    SetItemRect(id, rect.left, rect.top, rect.right - rect.left, height);
}

HFONT TForm::MakeFont(const TCHAR* face, int pixelHeight, bool bold) {
    // A negative height asks for the character height without the internal leading. The form keeps
    // the font until its destructor runs, so callers must not delete it.
    HFONT font = CreateFont(-Scale(pixelHeight), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    fonts_.push_back(font);
    return font;
}
