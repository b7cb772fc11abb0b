#pragma once
// The message functions through which every program talks to the user, and
// the one seam they all pass: a process-wide responder that, when set (tests
// only), answers in place of the real box or dialog.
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

// Hands the request to the responder, or shows it for real.
int Ask(const TMessageRequest& request);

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
// A box captioned with the program's title and owned by the application's
// window, as the platform shows unhandled errors (style MB_ICONHAND) and
// start-up failures; no tag or "!" handling.
int ShowApplicationBox(const TString& text, UINT style);
// Yes/No with the system's default caption (or the ownerless caption below); no tag or "!" handling.
int MsgQuestionPlain(const TString& text, HWND owner = nullptr);

// The platform's error display for an error a window did not handle: a stop
// box with the application title and OK.
int ShowErrorBox(const TString& text, HWND owner = nullptr);

// The framework dialogs, with translatable button captions.
// Cancel (2) or Ignore (5); application title, centred on the main window.
int AskCancelIgnore(const TString& text);
// Yes 6, No 7, Cancel 2, All 8 and, when withRetry, Retry 4; caption "Bestätigung".
int AskCopyConfirm(const TString& text, bool withRetry);
// text + " nicht kopiert!" with OK: 1, or 2 when closed without OK.
int ReportNotCopied(const TString& text);
// Question icon, caption "Bestätigen", the given buttons (results as above).
int ConfirmDialog(const TString& text, const std::vector<int>& buttons);
