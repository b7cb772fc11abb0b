#include "sub_project_steps.h"

#include "install_engine.h"
#include "project_window.h"
#include "resource.h"

namespace {

// The window that the program opened first: sub-project windows are placed from it.
TForm* MainProjectWindow(TFormSubProj* window) {
    TForm* main = window;
    while (main && dynamic_cast<TFormSubProj*>(main->Owner())) main = main->Owner();
    return main;
}

}  // namespace

int TSubProjectSteps::RunSubProject(TScriptInstall& engine, const std::string&, const std::string& scriptPath) {
    TForm* parent = engine.Window;
    // Freed by its own close (caFree) when ShowModal returns.
    auto* window = new TFormSubProj(parent);
    window->CloseAction = TCloseAction::caFree;
    if (engine.TalkMode > 1) window->DefaultTalkMode = 2;
    window->CreateEngine();
    window->LoadProject(scriptPath);
    window->SetItemVisible(IDC_SpeedButtonAboutProj, true);
    window->FillProjectTexts(true);
    window->SetMemo(window->Engine->Memo());

    if (TForm* main = MainProjectWindow(engine.Window)) {
        const RECT area = main->BoundsRect();
        window->SetBounds(area.left + 20, area.top + 20, window->Width(), window->Height());
        window->CenterOnShow = false;
    }
    return window->ShowModal() == mrOk ? 1 : 2;
}
