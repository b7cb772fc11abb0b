// Unpack's program start: the window with its archive, or the message that
// there is none.
#include "application.h"
#include "command_line.h"
#include "installer_check.h"
#include "message_boxes.h"
#include "message_dialog.h"
#include "registry_notation.h"
#include "system_libraries.h"
#include "unpack_window.h"
#include "user_settings.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    UseSystemLibrariesOnly();
    // Reads the whole file while the window is being made.
    auto check = std::make_unique<TInstallerCheck>(ParamStrOf(0), archive_format::ArchiveForm::Appended);
    SetRegistryNode("Quilln");
    InitProgramKey();
    Application.Initialize();

    TForm1 form;
    form.OwnFileCheck = std::move(check);
    Application.SetMainForm(&form);
    form.Handle();
    if (form.ArchiveMissing) {
        ShowApplicationBox("Archivs currupted.", MB_OK | MB_ICONINFORMATION);
        ReleaseUserSettings();
        return 0;
    }
    Application.Run();
    ReleaseUserSettings();
    return 0;
}
