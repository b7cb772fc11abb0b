// Erasor's program start: language module, application title, the window.
#include "application.h"
#include "erasor_window.h"
#include "program_paths.h"
#include "registry_notation.h"
#include "system_libraries.h"
#include "user_settings.h"

namespace {

TString LanguageModulePath() {
    const TString& path = ExePath();
    // The dot counts only if it lies in the file name: C:\Tools\Erasor.exe gives
    // C:\Tools\Erasor.ENU, while C:\My.Dir\Erasor has its dot in the folder and just gets .ENU
    // appended.
    const size_t dot = path.rfind(TEXT('.'));
    const size_t name = path.find_last_of(TEXT("\\/:")) + 1;
    return path.substr(0, dot != TString::npos && dot >= name ? dot : path.size()) + TEXT(".ENU");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    UseSystemLibrariesOnly();
    SetRegistryNode(TEXT("Kestrel"));
    InitProgramKey();
    const TString module = LanguageModulePath();
    if (GetFileAttributes(module.c_str()) != INVALID_FILE_ATTRIBUTES) Application.LoadLanguageModule(module);

    Application.Initialize();
    Application.Title = TEXT("Deinstallation");
    {
        // The block ends the form's life before ReleaseUserSettings, so its destructor runs while
        // the store and the shared registry accessor still exist.
        TForm1 form;
        Application.SetMainForm(&form);
        form.Handle();
        Application.Run();
        Application.SetMainForm(nullptr);
    }
    ReleaseUserSettings();
    return 0;
}
