#pragma once
// Forms of the window layer: a window built from a DIALOGEX template of the
// resource module, with the handlers of a form (create, close query, close,
// paint, resize, button clicks, keys), a modal show with its modal result, and a
// close action that hides or frees the form.
//
// Input rules every form keeps: a click or key never reaches a hidden or
// disabled control; while a handler of the form runs (its long operations let
// messages through), only the cancel control acts and every other click, key
// or close request is dropped; closing from outside (the close box, Alt+F4,
// another program) is the cancel control where it is shown; during a work scope the form
// answers logoff and shutdown "not now", and stops as Cancel would when the
// system ends all the same.
#include "system_utilities.h"
#include "tstring.h"

#include <string>
#include <vector>

// The DPI of the screen the window is on (the system's for no window or
// before Windows 10); 96 is 100 %. Lengths and font heights are given for 96
// DPI and scaled to it.
int WindowDpi(HWND window);
inline int ScaleToDpi(int value, int dpi) { return MulDiv(value, dpi, 96); }

enum class TCloseAction { caNone, caHide, caFree };

enum TModalResult : int {
    mrNone = 0,
    mrOk = IDOK,
    mrCancel = IDCANCEL,
    mrAbort = IDABORT,
    mrRetry = IDRETRY,
    mrIgnore = IDIGNORE,
    mrYes = IDYES,
    mrNo = IDNO,
    mrAll = 8
};

class TForm {
public:
    TForm(UINT templateId, TForm* owner);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // The window, created from the template on first use.
    HWND Handle();
    HWND Handle() const { return handle_; }
    HWND Item(int id) const { return GetDlgItem(handle_, id); }
    TForm* Owner() const { return owner_; }
    static TForm* FromHandle(HWND window);

    TCloseAction CloseAction = TCloseAction::caHide;
    int ModalResult = mrNone;

    // Shows the form modally: other windows of the owner stay disabled until a
    // modal result is set. A form whose close action is caFree is deleted
    // before this returns, so it must have been made with new.
    int ShowModal();
    void Show();
    void Hide();
    bool Visible() const { return handle_ && IsWindowVisible(handle_); }
    // Asks FormCloseQuery, runs FormClose, then applies the close action
    // (a modal form ends with mrCancel). Closing the main form ends the program.
    void Close();
    // The program's own close request, carried out once the message loop runs
    // (WM_CLOSE stands for the user's and other programs' requests).
    void PostClose();

    // True while one of the form's handlers runs.
    bool HandlerRunning() const { return handlerDepth_ > 0; }
    bool Working() const { return !workReasons_.empty(); }
    // A long operation of the form, for as long as the object lives: logoff
    // and shutdown are refused with the reason, which the system shows.
    class TWork {
    public:
        TWork(TForm& form, const std::wstring& reason);
        ~TWork();
        TWork(const TWork&) = delete;
        TWork& operator=(const TWork&) = delete;

    private:
        TForm& form_;
    };

    TString Caption() const { return WindowText(handle_); }
    void SetCaption(const TString& text) { SetWindowText(handle_, text.c_str()); }
    TString ItemText(int id) const { return WindowText(Item(id)); }
    void SetItemText(int id, const TString& text) { SetWindowText(Item(id), text.c_str()); }
    // The control's own visibility flag, also while the form itself is hidden.
    bool ItemVisible(int id) const { return (GetWindowLong(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    void SetItemVisible(int id, bool visible) { ShowWindow(Item(id), visible ? SW_SHOW : SW_HIDE); }
    void SetItemEnabled(int id, bool enabled) { EnableWindow(Item(id), enabled); }
    void SetItemFont(int id, HFONT font) { SendMessage(Item(id), WM_SETFONT, WPARAM(font), TRUE); }
    // Repaints a control at once, with the form's background under it.
    void RepaintItem(int id);
    // Tool tip shown when the mouse rests on a control.
    void SetItemHint(int id, const TString& hint);

    RECT BoundsRect() const;
    void SetBounds(int left, int top, int width, int height);
    int Width() const;
    int Height() const;
    void SetHeight(int height);
    int ClientWidth() const;
    int ClientHeight() const;
    // Rectangle of a control in client coordinates.
    RECT ItemRect(int id) const;
    void SetItemRect(int id, int left, int top, int width, int height);
    // Widens a label to its text, as far as maxWidth; it never shrinks below its designed width.
    void FitItemWidth(int id, int maxWidth);
    // Makes a control high enough for a line of its font; it never shrinks.
    void FitItemHeight(int id);

    // Smallest size the user can drag the window to (0: no limit).
    int MinWidth = 0;
    int MinHeight = 0;
    // Control pressed by the Esc key and by closing the window. Esc does
    // nothing while it is hidden or disabled; closing then closes the form
    // (0: both close the form).
    int CancelControl = 0;
    // Key presses reach FormKeyDown before the focused control.
    bool KeyPreview = false;
    // ShowModal centres the form over its owner; false keeps the position set before.
    bool CenterOnShow = true;

    // A font by face name and character height in pixels at 96 DPI, made for
    // the form's DPI and owned by the form.
    HFONT MakeFont(const TCHAR* face, int pixelHeight, bool bold = false);
    // The form's DPI, and a length given for 96 DPI at it.
    int Dpi() const { return WindowDpi(handle_); }
    int Scale(int value) const { return ScaleToDpi(value, Dpi()); }

protected:
    virtual void FormCreate() {}
    virtual bool FormCloseQuery() { return true; }
    virtual void FormClose(TCloseAction& action) {}
    // Paints the background; gives false to leave it to the system.
    virtual bool FormPaint(HDC dc) { return false; }
    virtual void FormResize() {}
    // The window has moved to a screen of another DPI and has the size
    // Windows proposed: places and fonts are made anew for Dpi().
    virtual void FormDpiChanged() {}
    virtual void ButtonClick(int id) {}
    // With KeyPreview: a key pressed in the form (not while a handler runs).
    virtual void FormKeyDown(WORD key) {}
    // Brush for a static or edit control's background; null for the default.
    virtual HBRUSH ControlColor(HDC dc, HWND control) { return nullptr; }
    // Any other window message (notifications, activation); true when handled,
    // with the dialog procedure's result in result.
    virtual bool FormMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) { return false; }

private:
    friend class TApplication;
    // A click, key or close request for a control, under the input rules above.
    void Press(int id);
    // The user's or another program's request to close the window.
    void CloseRequest();
    void PreviewKey(WORD key);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void CenterOverOwner();
    // Runs the close handlers; false when the form refused to close.
    bool CloseHandlers(TCloseAction& action);

    UINT templateId_;
    TForm* owner_;
    HWND handle_ = nullptr;
    HWND toolTip_ = nullptr;
    bool modal_ = false;
    int handlerDepth_ = 0;
    bool cancelRunning_ = false;
    std::vector<std::wstring> workReasons_;
    std::vector<HFONT> fonts_;
};

// The icon resource every program carries (common/base/kestrel_icon.rc).
constexpr int kProgramIcon = 1;
// Puts the program's icon on the window's title bar and task-bar button (nothing without one).
void SetProgramIcon(HWND window);

// Width of a line of text in a font, and the font's line height.
SIZE TextSize(HWND window, HFONT font, const TString& text);
