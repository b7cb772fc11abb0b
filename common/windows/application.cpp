/*
 * Runs the message loop of a windowed program and loads its texts and layouts. Run repeats
 * HandleMessage, which takes one message or idles; ProcessMessages empties the queue from within
 * longer work, and both pass messages through ProcessMessage. Quitting is a message too: it sets
 * terminated_, which ends Run even when a nested pump took it. Texts and layouts are sought in the
 * language module first and then in the program file.
 */
#include "application.h"

#include "exception.h"
#include "forms.h"
#include "message_dialog.h"
#include "stop_token.h"

// Constructed before main starts, so the message display and the stop pump are connected by then.
TApplication Application;

namespace {

HWND ActiveFormWindow() {
    HWND active = GetActiveWindow();
    return active && TForm::FromHandle(active) ? active : nullptr;
}

HWND MainWindow() { return Application.Handle(); }

void PumpMessages() { Application.ProcessMessages(); }

// The result points into the loaded module: it is not freed, and it is valid only while the module
// stays loaded.
const void* FindResourceData(HMODULE module, LPCTSTR name, LPCTSTR type, DWORD* size = nullptr) {
    HRSRC info = FindResource(module, name, type);
    if (!info) return nullptr;
    HGLOBAL data = LoadResource(module, info);
    if (!data) return nullptr;
    if (size) *size = SizeofResource(module, info);
    return LockResource(data);
}

// A string-table block holds 16 counted UTF-16 texts.
bool FindStringInModule(HMODULE module, UINT id, std::wstring& text) {
    DWORD size = 0;
    // Blocks are numbered from 1. Text 64900 is in block 4057, behind the first 4 texts.
    auto block = static_cast<const WCHAR*>(FindResourceData(module, MAKEINTRESOURCE(id / 16 + 1), RT_STRING, &size));
    if (!block) return false;
    const WCHAR* end = block + size / sizeof(WCHAR);
    const WCHAR* p = block;
    // Each text is a length followed by that many characters, without a terminator. An unused
    // number is a lone 0, so the step is 1.
    for (UINT i = 0; i < id % 16 && p < end; ++i) p += 1 + *p;
    if (p >= end || *p == 0) return false;
    text.assign(p + 1, *p);
    return true;
}

TString FromWide(const std::wstring& text) {
#ifdef UNICODE
    return text;
#else
    // WideCharToMultiByte treats a length of 0 as an error. Below, the first call only asks for
    // the size.
    if (text.empty()) return {};
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(length, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), result.data(), length, nullptr, nullptr);
    return result;
#endif
}

}  // namespace

TApplication::TApplication() {
    SetMessageDisplay({ShowMessageRequest, ActiveFormWindow, MainWindow});
    SetStopPump(PumpMessages);
}

HINSTANCE TApplication::Instance() const { return GetModuleHandle(nullptr); }

bool TApplication::LoadLanguageModule(const TString& path) {
    HMODULE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    // The old module goes only after the new one has loaded. Pointers DialogTemplate gave out from
    // it are invalid afterwards.
    if (resourceModule_ && resourceModule_ != Instance()) FreeLibrary(resourceModule_);
    resourceModule_ = module;
    return true;
}

TString TApplication::LoadStr(UINT id) const {
    std::wstring text;
    if (!FindStringInModule(ResourceModule(), id, text)) FindStringInModule(Instance(), id, text);
    return FromWide(text);
}

TString TApplication::LoadStr(UINT id, const std::vector<TString>& arguments) const {
    const TString text = LoadStr(id);
    TString result;
    for (size_t i = 0; i < text.size(); ++i) {
        // "%1 of %2" with 3 and 5 gives "3 of 5". A "%" at the end, or before anything that names
        // no argument, stays as text: "%0" wraps to a huge number and fails the test.
        const size_t number = i + 1 < text.size() ? size_t(text[i + 1] - TEXT('1')) : arguments.size();
        if (text[i] == TEXT('%') && number < arguments.size()) {
            result += arguments[number];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

const DLGTEMPLATE* TApplication::DialogTemplate(UINT id) const {
    auto found = static_cast<const DLGTEMPLATE*>(FindResourceData(ResourceModule(), MAKEINTRESOURCE(id), RT_DIALOG));
    if (!found) found = static_cast<const DLGTEMPLATE*>(FindResourceData(Instance(), MAKEINTRESOURCE(id), RT_DIALOG));
    return found;
}

HWND TApplication::Handle() const { return mainForm_ ? mainForm_->Handle() : nullptr; }

void TApplication::ShowException(const std::exception& error, HWND owner) const {
    // EAbort ends an action silently.
    if (dynamic_cast<const EAbort*>(&error)) return;
    const auto* known = dynamic_cast<const Exception*>(&error);
    const TString text = known ? known->Text() : Exception(std::string(error.what())).Text();
    ShowErrorBox(text, owner);
}

bool TApplication::ProcessMessage(MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    // Sent to the thread, not a window, so DispatchMessage could not deliver it.
    if (msg.hwnd == nullptr && msg.message == WM_RELEASE_FORM) {
        delete reinterpret_cast<TForm*>(msg.lParam);
        return true;
    }
    bool handled = false;
    try {
        if (OnMessage) OnMessage(msg, handled);
    } catch (const std::exception& error) {
        ShowException(error);
        // A message whose hook failed is dropped, not dispatched.
        return true;
    }
    if (handled) return true;
    if (HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr) {
        if (TForm* form = TForm::FromHandle(root)) {
            // The form sees the key first, because IsDialogMessage may use it up. When that gives
            // true the message is already processed and must not be dispatched again.
            if (msg.message == WM_KEYDOWN) form->PreviewKey(WORD(msg.wParam));
            if (IsDialogMessage(root, &msg)) return true;
        }
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

void TApplication::HandleMessage() {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ProcessMessage(msg);
        return;
    }
    bool done = true;
    if (OnIdle) OnIdle(done);
    // The idle hook may itself have pumped the quit message; waiting then could block with nothing
    // left to come.
    if (done && !terminated_) WaitMessage();
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ProcessMessage(msg);
}

// The wait wakes for new input only, so the queue is emptied each time. A quit message does not
// end the wait; it only sets terminated_.
void TApplication::WaitAnswering(HANDLE object) {
    // Anything but a message (the object signalled, or a handle that cannot be
    // waited for) ends the wait.
    while (MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
        ProcessMessages();
}

void TApplication::Run() {
    if (mainForm_ && ShowMainForm) mainForm_->Show();
    while (!terminated_) HandleMessage();
}

// terminated_ changes only when the loop takes this message from the queue.
void TApplication::Terminate() { PostQuitMessage(0); }
