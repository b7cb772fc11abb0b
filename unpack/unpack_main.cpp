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
    // Key events reach the form before its controls.
    Application.OnMessage = [&form](MSG& msg, bool&) {
        const HWND window = static_cast<const TForm&>(form).Handle();  // never makes a new one
        if (msg.message == WM_KEYDOWN && window && GetAncestor(msg.hwnd, GA_ROOT) == window)
            form.FormKeyDown(WORD(msg.wParam));
    };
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
