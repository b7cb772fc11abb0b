// Setup's program start: language module, script path, the hidden main
// window and the main project window.
#include "application.h"
#include "command_line.h"
#include "hidden_main_form.h"
#include "message_boxes.h"
#include "program_paths.h"
#include "project_window.h"
#include "registry_notation.h"
#include "resource.h"
#include "system_libraries.h"
#include "user_settings.h"
#include "utilities.h"

#include <string>

namespace {

// The language module lies beside the program, under its name with .ENU as the extension. A dot
// counts only behind the last separator: C:\v1.2\Setup has its dot at 5 and its name at 8, so
// nothing is cut and C:\v1.2\Setup.ENU results. Without a separator, npos + 1 wraps to 0.
std::string LanguageModulePath() {
    const std::string& path = ExePath();
    const size_t dot = path.rfind('.');
    const size_t name = path.find_last_of("\\/:") + 1;
    return path.substr(0, dot != std::string::npos && dot >= name ? dot : path.size()) + ".ENU";
}

// A name without a colon is looked for beside the program, not in the current folder; one with a
// colon is used as given.
std::string ScriptPath() {
    const std::string argument = ParamStrOf(1);
    if (argument.empty()) return ExeDir() + "install.ins";
    if (argument.find(':') == std::string::npos) return ExeDir() + argument;
    return argument;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ProgramName() {
    const std::string& path = ExePath();
    std::string name = path.substr(path.find_last_of("\\/:") + 1);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    UseSystemLibrariesOnly();
    SetRegistryNode("Quilln");
    InitProgramKey();
    // Loaded before the script check, whose message already takes its text from LoadStr.
    if (FileExists(LanguageModulePath())) Application.LoadLanguageModule(LanguageModulePath());

    const std::string scriptPath = ScriptPath();
    if (!FileExists(scriptPath)) {
        // No window exists yet to own the box, and the title is set only further down, so the
        // program's name is the caption.
        MessageBoxA(nullptr, Application.LoadStr(IDS_ScriptNotFound, {scriptPath}).c_str(), ProgramName().c_str(),
                    MB_OK);
        return 0;
    }

    Application.Initialize();
    Application.Title = "Setup";
    Application.ShowMainForm = false;

    TForm1 mainForm;
    Application.SetMainForm(&mainForm);
    mainForm.Handle();

    // mainForm is the owner but no TFormSubProj, so MainProjectWindow in sub_project_steps.cpp
    // ends its climb at this window and sub-projects are placed from it.
    auto* projectWindow = new TFormSubProj(&mainForm);
    projectWindow->DefaultTalkMode = 2;
    projectWindow->CreateEngine();
    projectWindow->LoadProject(scriptPath);
    mainForm.ProjectWindow = projectWindow;

    // Centred on the screen's full-screen client area, never shown.
    mainForm.SetBounds((GetSystemMetrics(SM_CXFULLSCREEN) - mainForm.Width()) / 2,
                       (GetSystemMetrics(SM_CYFULLSCREEN) - mainForm.Height()) / 2, mainForm.Width(),
                       mainForm.Height());

    projectWindow->SetItemVisible(IDC_SpeedButtonAboutProj, true);
    projectWindow->AskOnCancel = false;
    projectWindow->FillProjectTexts(false);
    // The engine's boxes without a window name the project, never "???" or "Error".
    const std::string projectCaption = projectWindow->Caption();
    SetOwnerlessCaption(projectCaption.empty() ? Application.Title : projectCaption);
    projectWindow->SetMemo(projectWindow->Engine->Memo());

    // The lambda's reference to mainForm holds while Run is working: the form lives until WinMain
    // returns.
    Application.OnIdle = [&mainForm](bool& done) { mainForm.ApplicationEvents1Idle(done); };
    Application.Run();
    ReleaseUserSettings();
    return 0;
}
