#pragma once
// TForm1: the uninstaller's window. It names the project of the uninstall
// script given on the command line and runs the removal engine on a
// temporary copy of that script when the user asks for it.
#include "about_box.h"
#include "forms.h"
#include "removal_engine.h"

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    // The engine state: ScriptIni, ProjectName, Registry, TestMode, Stop.
    TRemovalEngine Engine;
    TString TempScript;
    TAbout About1;

    bool RunUninstall();

protected:
    void FormCreate() override;
    void FormDpiChanged() override { PlaceControls(); }
    void ButtonClick(int id) override;

private:
    void FormDestroy();
    void ButtonDeinstallClick();
    void Button2Click();
    void SpeedButton1Click() { About1.Execute(Handle()); }
    void Button1Click() { PostCloseRequest(); }
    // Size and place of the window, and places and fonts of its controls, for its DPI.
    void PlaceWindow();
    void PlaceControls();
};
