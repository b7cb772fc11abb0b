#pragma once
// TFormSubProj: the installer's project window. It shows one install
// script's project, lets the user confirm or change the target folder and
// starts the installation.
#include "about_box.h"
#include "forms.h"
#include "install_engine.h"

#include <memory>
#include <string>

class TFormSubProj : public TForm {
public:
    explicit TFormSubProj(TForm* owner);
    ~TFormSubProj() override;

    void CreateEngine();
    void LoadProject(const std::string& scriptPath);
    // Puts text into the hint memo; an empty text hides the memo and shrinks the window.
    void SetMemo(const std::string& text);
    void ShowProgressText(const std::string& text, const std::string& secondText = "");

    std::unique_ptr<TScriptInstall> Engine;
    bool Installing = false;
    bool InstallOk = false;
    bool AskOnCancel = true;
    COLORREF Color1 = 16052695;
    COLORREF Color2 = 13286280;
    int DefaultTalkMode = 0;
    int SavedMemoHeight = 0;
    TAbout About1;
    TAbout About2;

protected:
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;
    bool FormPaint(HDC dc) override;
    void FormResize() override;
    void ButtonClick(int id) override;
    HBRUSH ControlColor(HDC dc, HWND control) override;

private:
    void BitBtnInstallNowClick();
    void BitBtnCancelClick();
    void SpeedButtonAboutSetupClick() { About1.Execute(Handle()); }
    void SpeedButtonAboutProjClick() { About2.Execute(Handle()); }

    HBRUSH memoBrush_ = nullptr;
};
