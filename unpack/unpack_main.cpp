// Unpack's program start: the window with its archive, or the message that
// there is none.
#include "application.h"
#include "message_boxes.h"
#include "registry_notation.h"
#include "system_libraries.h"
#include "unpack_window.h"
#include "user_settings.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    UseSystemLibrariesOnly();
    SetRegistryNode("Quilln");
    InitProgramKey();
    Application.Initialize();

    TForm1 form;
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
