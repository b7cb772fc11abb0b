#pragma once
// TFormSubProj: the installer's project window, for the main project and for
// every sub-project. It shows one install script's project, lets the user
// confirm or change the target folder, runs the installation with its
// progress display and ends with a message or the summary.
#include "about_box.h"
#include "file_handler.h"
#include "folder_chooser.h"
#include "forms.h"
#include "install_engine.h"

#include <memory>
#include <string>
#include <vector>

// One close request broadcast before an installation: its registered message
// and the restart command a program replied with.
struct TStopRunEntry {
    std::string Text;
    UINT Message = 0;
};

class TFormSubProj : public TForm {
public:
    explicit TFormSubProj(TForm* owner);
    ~TFormSubProj() override;

    // The window's own file handler and engine, with their events connected.
    void CreateEngine();
    void LoadProject(const std::string& scriptPath);
    // Window caption and the project About box from the script's Project
    // section; a sub-project takes no institution line from its script.
    void FillProjectTexts(bool subProject);
    // Puts text into the hint memo; an empty text hides the memo and shrinks the window.
    void SetMemo(const std::string& text);
    void ShowProgressText(const std::string& text, const std::string& secondText = "");
    void ShowFileName(TFileHandler& sender);
    void ShowFileProgress(TFileHandler& sender);
    void RecordFolder(TFileHandler& sender, const std::string& folder);
    // Every message of the program's loop passes here: replies to the close requests.
    void ApplicationEvents1Message(MSG& msg, bool& handled);

    std::unique_ptr<TFileHandler> Files;
    std::unique_ptr<TScriptInstall> Engine;
    std::vector<TStopRunEntry> StopRunList;
    bool Installing = false;
    bool InstallOk = false;
    bool AskOnCancel = true;
    COLORREF Color1 = 16052695;
    COLORREF Color2 = 13286280;
    int DefaultTalkMode = 0;
    int SavedMemoHeight = 0;
    TDirDlg DirDlg1{this};
    TAbout About1;
    TAbout About2;

protected:
    void FormCreate() override;
    bool FormCloseQuery() override;
    void FormClose(TCloseAction& action) override;
    bool FormPaint(HDC dc) override;
    void FormResize() override;
    void FormDpiChanged() override;
    void ButtonClick(int id) override;
    HBRUSH ControlColor(HDC dc, HWND control) override;

private:
    // The fonts of the controls, for the window's DPI.
    void SetFonts();
    void BitBtnInstallNowClick();
    void BitBtnCancelClick();
    void BitBtnTargetFolderClick();
    void SpeedButtonAboutSetupClick() { About1.Execute(Handle()); }
    void SpeedButtonAboutProjClick() { About2.Execute(Handle()); }
    // Broadcasts the script's close requests with Edit1 as the reply field.
    void StopRun();
    // Starts the programs that replied to the close requests.
    void RestartStoppedPrograms();
    // How the window ends after an installation, by talk mode.
    void EndByTalkMode();
    std::string Summary() const;
    void CloseWithResult(bool ok);

    HBRUSH memoBrush_ = nullptr;
    std::function<void(MSG&, bool&)> previousOnMessage_;
};
