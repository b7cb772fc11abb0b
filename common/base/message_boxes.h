#pragma once
// The message functions through which every program talks to the user, and
// the one seam they all pass: a process-wide responder that, when set (tests
// only), answers in place of the real box or dialog. The real display belongs
// to the window layer, which lends it here at start; this unit knows no window.
#include "tstring.h"

#include <functional>
#include <vector>

enum class TMessageKind {
    MessageBox,    // the system message box (ShowMessageBox and the Msg functions)
    CancelIgnore,  // AskCancelIgnore
    CopyConfirm,   // AskCopyConfirm
    NotCopied,     // ReportNotCopied
    Confirmation,  // ConfirmDialog
    Notice,        // ShowNotice
};

// What the user would see.
struct TMessageRequest {
    TMessageKind Kind = TMessageKind::MessageBox;
    TString Caption;
    TString Text;
    // MB_ style of a message box as shown (the "!" rule already applied); the
    // icon (MB_ICON...) of a dialog, 0 for none.
    UINT Style = 0;
    // Results of the buttons offered, in order (IDOK, IDYES, ..., 8 for All).
    std::vector<int> Buttons;
    // Result of the default button.
    int DefaultButton = 0;
    HWND Owner = nullptr;
};

// Gives the result of the button pressed.
using TMessageResponder = std::function<int(const TMessageRequest&)>;

// An empty responder restores the real boxes. Programs never set one.
void SetMessageResponder(TMessageResponder responder);

// Sets a responder for one scope and restores the previous one.
class TScopedMessageResponder {
public:
    explicit TScopedMessageResponder(TMessageResponder responder);
    ~TScopedMessageResponder();
    TScopedMessageResponder(const TScopedMessageResponder&) = delete;
    TScopedMessageResponder& operator=(const TScopedMessageResponder&) = delete;

private:
    TMessageResponder previous_;
};

// Hands the request to the responder, or shows it for real. Without either
// (a program or test that never made the window layer's application object)
// nothing is shown and the result is 0, which is no button: a question is not
// confirmed, and nothing waits for a user.
int Ask(const TMessageRequest& request);

// What the window layer lends the funnel; a missing function means no windows.
struct TMessageDisplay {
    int (*Show)(const TMessageRequest& request) = nullptr;  // the real box or dialog
    HWND (*ActiveForm)() = nullptr;  // the active window when it is one of the program's forms
    HWND (*MainWindow)() = nullptr;  // the application's window, null while there is none
};
// Gives the display set before.
TMessageDisplay SetMessageDisplay(const TMessageDisplay& display);

// The application's window (null without one): the owner of boxes that
// belong to the program as a whole.
HWND ApplicationWindow();

// A message box request as shown: the buttons and the default of style.
TMessageRequest MessageBoxRequest(const TString& caption, const TString& text, HWND owner, UINT style);

// Owner value meaning "no owner" (nullptr means the active form's window).
inline const HWND kNoOwner = reinterpret_cast<HWND>(0xFFFF);

// A text may begin with "$tag " (dropped; a tag alone shows nothing and gives 0)
// and then with "!" (dropped; stop icon). Caption: the owner's title, or the
// ownerless caption.
int ShowMessageBox(const TString& text, HWND owner, UINT style);
// The caption of boxes without an owner window ("???" until set) and of the
// plain question (the system's "Error" until set): Setup gives the project's.
void SetOwnerlessCaption(const TString& caption);

int MsgWarning(const TString& text, HWND owner = nullptr);            // OK/Cancel, 2 means stop
int MsgInfo(const TString& text, HWND owner = nullptr);               // OK
int MsgQuestion(const TString& text, HWND owner = nullptr);           // Yes/No
int MsgQuestionDefaultNo(const TString& text, HWND owner = nullptr);  // Yes/No, No default

// A text that may begin with something from outside (a name from an archive
// or a script, a path, a URL, a command line, an error that names one): shown
// exactly as it is, never read as a "$" tag or a "!" mark. The same boxes
// otherwise.
struct TPlainText {
    TString Text;
};
int ShowMessageBox(const TPlainText& text, HWND owner, UINT style);
int MsgWarning(const TPlainText& text, HWND owner = nullptr);
int MsgInfo(const TPlainText& text, HWND owner = nullptr);
int MsgQuestion(const TPlainText& text, HWND owner = nullptr);
int MsgQuestionDefaultNo(const TPlainText& text, HWND owner = nullptr);
// Yes/No with the system's default caption (or the ownerless caption below); no tag or "!" handling.
int MsgQuestionPlain(const TString& text, HWND owner = nullptr);
