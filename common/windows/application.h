#pragma once
// The application object of the window layer: title, main form, message loop
// with idle and message hooks, and the resource module that every string and
// window layout is loaded from (the program file, or a language module). Its
// one instance connects the window layer to the base when the program starts.
#include "tstring.h"

#include <exception>
#include <functional>
#include <initializer_list>
#include <vector>

class TForm;

class TApplication {
public:
    // Lends the base's message funnel the real display and its stop token the
    // message pump.
    TApplication();

    TString Title;
    // Whether Run shows the main form; Setup's main window is never shown.
    bool ShowMainForm = true;
    // Every message taken from the queue passes here first; Handled skips dispatching.
    std::function<void(MSG& msg, bool& handled)> OnMessage;
    // Called when the queue has become empty; leaving Done true waits for the next message.
    std::function<void(bool& done)> OnIdle;

    // Registers the common controls (common_controls.cpp).
    void Initialize();

    HINSTANCE Instance() const;
    HMODULE ResourceModule() const { return resourceModule_ ? resourceModule_ : Instance(); }
    // Loads a resource-only library as data and makes it the resource module.
    // Gives false (and changes nothing) when the file cannot be loaded.
    bool LoadLanguageModule(const TString& path);
    // String-table text; the program file answers for a text the module lacks.
    TString LoadStr(UINT id) const;
    // The text with %1 … %9 replaced by the arguments, which are inserted as
    // they are (a "%" in an argument is never read again).
    TString LoadStr(UINT id, std::initializer_list<TString> arguments) const {
        return LoadStr(id, std::vector<TString>(arguments));
    }
    TString LoadStr(UINT id, const std::vector<TString>& arguments) const;
    const DLGTEMPLATE* DialogTemplate(UINT id) const;

    void SetMainForm(TForm* form) { mainForm_ = form; }
    TForm* MainForm() const { return mainForm_; }
    HWND Handle() const;

    // Runs the message loop until Terminate.
    void Run();
    // Dispatches every pending message, then returns.
    void ProcessMessages();
    // Waits until the object is signalled while dispatching every message that
    // comes meanwhile: the windows stay painted and answer other programs.
    void WaitAnswering(HANDLE object);
    // Dispatches one message, or runs the idle hook and waits when there is none.
    void HandleMessage();
    // Posts the request that ends the message loop.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The default error display: a stop box with the error's text and the
    // application title; nothing for the silent abort.
    void ShowException(const std::exception& error, HWND owner = nullptr) const;

    // Thread message that frees a form after its handler has returned.
    static constexpr UINT WM_RELEASE_FORM = WM_APP + 0x3F00;

private:
    bool ProcessMessage(MSG& msg);

    HMODULE resourceModule_ = nullptr;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

extern TApplication Application;
