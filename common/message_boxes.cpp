#include "message_boxes.h"

#include "application.h"
#include "common_text_ids.h"
#include "forms.h"
#include "message_dialog.h"
#include "message_dialog_ids.h"

namespace {

TMessageResponder& Responder() {
    // Built at the first call, so it can be used whatever the order in which static objects are
    // set up.
    static TMessageResponder responder;
    return responder;
}

std::vector<int> ButtonsOfStyle(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int DefaultOfStyle(UINT style, const std::vector<int>& buttons) {
    // The default-button bits count in steps of MB_DEFBUTTON2: with MB_YESNO, that flag gives
    // index 1 and so IDNO. An index beyond the buttons falls back to the first.
    const size_t index = (style & MB_DEFMASK) / MB_DEFBUTTON2;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

TMessageRequest BoxRequest(const TString& caption, const TString& text, HWND owner, UINT style) {
    TMessageRequest request;
    request.Kind = TMessageKind::MessageBox;
    request.Caption = caption;
    request.Text = text;
    request.Style = style;
    request.Buttons = ButtonsOfStyle(style);
    request.DefaultButton = DefaultOfStyle(style, request.Buttons);
    request.Owner = owner;
    return request;
}

TString& OwnerlessCaption() {
    static TString caption;
    return caption;
}

HWND ActiveFormWindow() {
    HWND active = GetActiveWindow();
    // An active window that is not a form's gives nullptr, so the box then has no owner.
    return active && TForm::FromHandle(active) ? active : nullptr;
}

// The framework's choice of the default button.
int DialogDefault(const std::vector<int>& buttons) {
    // The order of preference decides, not the order of the buttons: Cancel, Retry gives Retry.
    // Cancel, Ignore holds none of the three and gives its first, Cancel. The list must not be
    // empty.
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
    // Must come before the move below, which empties the list.
    request.DefaultButton = DialogDefault(buttons);
    request.Buttons = std::move(buttons);
    request.Owner = Application.Handle();
    return Ask(request);
}

}  // namespace

void SetOwnerlessCaption(const TString& caption) { OwnerlessCaption() = caption; }

void SetMessageResponder(TMessageResponder responder) { Responder() = std::move(responder); }

// Keeps a copy of the responder in force. Nested scopes must end in reverse order, or an outer
// one's responder comes back after its end.
TScopedMessageResponder::TScopedMessageResponder(TMessageResponder responder) : previous_(Responder()) {
    Responder() = std::move(responder);
}

TScopedMessageResponder::~TScopedMessageResponder() { Responder() = std::move(previous_); }

int Ask(const TMessageRequest& request) {
    if (Responder()) return Responder()(request);
    // The system box gets null for an empty caption and then shows its own default title.
    if (request.Kind == TMessageKind::MessageBox)
        return MessageBox(request.Owner, request.Text.c_str(),
                          request.Caption.empty() ? nullptr : request.Caption.c_str(), request.Style);
    return ShowMessageDialog(request);
}

namespace {

// The common base; tags says whether the text's beginning may carry a tag and a "!".
int ShowBox(const TString& text, HWND owner, UINT style, bool tags) {
    if (!owner) owner = ActiveFormWindow();
    if (owner == kNoOwner) owner = nullptr;
    TString shown = text;
    if (tags && !shown.empty() && shown[0] == TEXT('$')) {
        const size_t blank = shown.find(TEXT(' '));
        shown.erase(0, blank == TString::npos ? shown.size() : blank + 1);
        if (shown.empty()) return 0;
    }
    if (tags && !shown.empty() && shown[0] == TEXT('!')) {
        shown.erase(0, 1);
        style = (style & ~MB_ICONMASK) | MB_ICONHAND;
    }
    TString caption = OwnerlessCaption().empty() ? TString(TEXT("???")) : OwnerlessCaption();
    if (owner) caption = TForm::WindowText(owner).substr(0, 253);
    return Ask(BoxRequest(caption, shown, owner, style));
}

constexpr UINT kWarning = MB_OKCANCEL | MB_ICONEXCLAMATION;
constexpr UINT kInfo = MB_OK | MB_ICONINFORMATION;
constexpr UINT kQuestion = MB_YESNO | MB_ICONQUESTION;
constexpr UINT kQuestionDefaultNo = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

}  // namespace

int ShowMessageBox(const TString& text, HWND owner, UINT style) { return ShowBox(text, owner, style, true); }
int MsgWarning(const TString& text, HWND owner) { return ShowBox(text, owner, kWarning, true); }
int MsgInfo(const TString& text, HWND owner) { return ShowBox(text, owner, kInfo, true); }
int MsgQuestion(const TString& text, HWND owner) { return ShowBox(text, owner, kQuestion, true); }
int MsgQuestionDefaultNo(const TString& text, HWND owner) { return ShowBox(text, owner, kQuestionDefaultNo, true); }

// The false keeps a leading "$" or "!" in the text; owner and caption are resolved as in the
// overloads above.
int ShowMessageBox(const TPlainText& text, HWND owner, UINT style) { return ShowBox(text.Text, owner, style, false); }
int MsgWarning(const TPlainText& text, HWND owner) { return ShowBox(text.Text, owner, kWarning, false); }
int MsgInfo(const TPlainText& text, HWND owner) { return ShowBox(text.Text, owner, kInfo, false); }
int MsgQuestion(const TPlainText& text, HWND owner) { return ShowBox(text.Text, owner, kQuestion, false); }
int MsgQuestionDefaultNo(const TPlainText& text, HWND owner) {
    return ShowBox(text.Text, owner, kQuestionDefaultNo, false);
}

int ShowApplicationBox(const TString& text, UINT style) {
    return Ask(BoxRequest(ApplicationTitle(), text, Application.Handle(), style));
}

int MsgQuestionPlain(const TString& text, HWND owner) {
    if (owner == kNoOwner) owner = nullptr;
    return Ask(BoxRequest(OwnerlessCaption(), text, owner, MB_YESNO | MB_ICONQUESTION));
}

int ShowErrorBox(const TString& text, HWND owner) {
    return Ask(BoxRequest(ApplicationTitle(), text, owner, MB_OK | MB_ICONSTOP));
}

int AskCancelIgnore(const TString& text) {
    // Neither button is a preferred default, so the first, Cancel, is it.
    return AskDialog(TMessageKind::CancelIgnore, ApplicationTitle(), text, 0, {IDCANCEL, IDIGNORE});
}

int AskCopyConfirm(const TString& text, bool withRetry) {
    std::vector<int> buttons{IDYES, IDNO, IDCANCEL};
    if (withRetry) buttons.push_back(IDRETRY);
    // All comes last, after Retry when that is offered; the default is Yes in both cases.
    buttons.push_back(mrAll);
    return AskDialog(TMessageKind::CopyConfirm, Application.LoadStr(IDS_MsgDlgConfirmation), text, MB_ICONQUESTION,
                     buttons);
}

int ReportNotCopied(const TString& text) {
    return AskDialog(TMessageKind::NotCopied, ApplicationTitle(), Application.LoadStr(IDS_NotCopied, {text}), 0, {IDOK});
}

int ConfirmDialog(const TString& text, const std::vector<int>& buttons) {
    // The list needs at least one button, since the default is taken from it.
    return AskDialog(TMessageKind::Confirmation, Application.LoadStr(IDS_MsgDlgConfirm), text, MB_ICONQUESTION,
                     buttons);
}
