#include "target_folder_check.h"

#include "folder_guard.h"
#include "message_boxes.h"
#include "removal_paths.h"

bool AcceptTargetFolder(const std::string& folder, const std::string& refusal, HWND owner) {
    // A relative or unusable text is the engine's to report; only what names a real folder is judged here.
    // The engine makes "C:" the folder "C:\\", as it ends every target with a backslash.
    const std::string normalized = NormalizedFolder(folder.empty() || folder.back() == '\\' ? folder : folder + "\\");
    if (normalized.empty() || !TProtectedFolders::OfSystem().Contains(normalized)) return true;
    std::string text = refusal;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, folder);
    MsgInfo(TPlainText{text}, owner);
    return false;
}
