#include "message_boxes.h"

#include "system_utilities.h"

namespace {

TMessageResponder& Responder() {
    static TMessageResponder responder;
    return responder;
}

// Function pointers only, so it is set before any constructor of the window
// layer may register.
TMessageDisplay display;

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
    const size_t index = (style & MB_DEFMASK) / MB_DEFBUTTON2;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

}  // namespace

TMessageRequest MessageBoxRequest(const TString& caption, const TString& text, HWND owner, UINT style) {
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

namespace {

TString& OwnerlessCaption() {
    static TString caption;
    return caption;
}

HWND ActiveFormWindow() { return display.ActiveForm ? display.ActiveForm() : nullptr; }

}  // namespace

void SetOwnerlessCaption(const TString& caption) { OwnerlessCaption() = caption; }

void SetMessageResponder(TMessageResponder responder) { Responder() = std::move(responder); }

TScopedMessageResponder::TScopedMessageResponder(TMessageResponder responder) : previous_(Responder()) {
    Responder() = std::move(responder);
}

TScopedMessageResponder::~TScopedMessageResponder() { Responder() = std::move(previous_); }

int Ask(const TMessageRequest& request) {
    if (Responder()) return Responder()(request);
    return display.Show ? display.Show(request) : 0;
}

TMessageDisplay SetMessageDisplay(const TMessageDisplay& shown) {
    const TMessageDisplay previous = display;
    display = shown;
    return previous;
}

HWND ApplicationWindow() { return display.MainWindow ? display.MainWindow() : nullptr; }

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
    if (owner) caption = WindowText(owner).substr(0, 253);
    return Ask(MessageBoxRequest(caption, shown, owner, style));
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

int ShowMessageBox(const TPlainText& text, HWND owner, UINT style) { return ShowBox(text.Text, owner, style, false); }
int MsgWarning(const TPlainText& text, HWND owner) { return ShowBox(text.Text, owner, kWarning, false); }
int MsgInfo(const TPlainText& text, HWND owner) { return ShowBox(text.Text, owner, kInfo, false); }
int MsgQuestion(const TPlainText& text, HWND owner) { return ShowBox(text.Text, owner, kQuestion, false); }
int MsgQuestionDefaultNo(const TPlainText& text, HWND owner) {
    return ShowBox(text.Text, owner, kQuestionDefaultNo, false);
}

int MsgQuestionPlain(const TString& text, HWND owner) {
    if (owner == kNoOwner) owner = nullptr;
    return Ask(MessageBoxRequest(OwnerlessCaption(), text, owner, MB_YESNO | MB_ICONQUESTION));
}
