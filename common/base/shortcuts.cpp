#include "shortcuts.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <exception>

#include "exception.h"
#include "message_boxes.h"
#include "scoped_resources.h"
#include "text_utilities.h"

namespace {

// A failed step of CreateLink: its text ends the sequence.
struct TLinkStepFailed {
    HRESULT Result;
    TString Text;
};

void Check(HRESULT result, const TString& failure) {
    if (result != 0) throw TLinkStepFailed{result, failure};
}

// The link file as the persist interface takes it: at most MAX_PATH - 1 characters.
void ToWidePath(const TString& path, WCHAR (&buffer)[MAX_PATH]) {
    const TString cut = path.substr(0, MAX_PATH - 1);
#ifdef UNICODE
    cut.copy(buffer, cut.size());
    buffer[cut.size()] = L'\0';
#else
    const int length = MultiByteToWideChar(CP_ACP, 0, cut.data(), static_cast<int>(cut.size()), buffer, MAX_PATH - 1);
    buffer[length] = L'\0';
#endif
}

}  // namespace

std::int32_t CreateLink(const TString& path, const TString& workingDir, const TString& linkFile,
                        const TString& arguments, const TString& description, TString iconFile, std::int32_t iconIndex,
                        std::uint16_t hotKey, std::int32_t showCmd) {
    TComPtr<IShellLink> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLink, link.Receive())))
        return kLinkObjectFailed;
    TComPtr<IPersistFile> file;
    try {
        Check(link->SetPath(path.c_str()), TEXT("SetPath failed:\r") + path);
        Check(link->SetDescription(description.c_str()), TEXT("SetDescription failed:\r") + description);
        Check(link->SetWorkingDirectory(workingDir.c_str()), TEXT("SetWorkingDirectory failed:\r") + workingDir);
        Check(link->SetArguments(arguments.c_str()), TEXT("SetArguments failed:\r") + arguments);
        if (hotKey != 0) Check(link->SetHotkey(hotKey), TEXT("SetHotkey failed"));
        if (showCmd == 0) showCmd = SW_SHOWNORMAL;
        Check(link->SetShowCmd(showCmd), TEXT("SetShowCmd failed"));
        if (iconIndex != 0 && iconFile.empty()) iconFile = path;
        if (!iconFile.empty())
            Check(link->SetIconLocation(iconFile.c_str(), iconIndex),
                  TEXT("SetIconLocation failed:\r") + iconFile + TEXT(", ") + IntToStr(iconIndex));
        Check(link->QueryInterface(IID_IPersistFile, file.Receive()), TEXT("QueryInterface failed"));
    } catch (const TLinkStepFailed& failure) {
        MsgInfo(TEXT("CreateLink: ") + failure.Text);
        return failure.Result;
    }
    WCHAR widePath[MAX_PATH];
    ToWidePath(linkFile, widePath);
    return file->Save(widePath, TRUE);
}

std::int32_t CreateLinkEx(const TLinkData& data) {
    std::int32_t status = 0;
    try {
        const HRESULT started = CoInitialize(nullptr);
        if (started != S_OK && started != S_FALSE) {
            switch (started) {
            case E_UNEXPECTED: MsgInfo(TEXT("CoInitialize:\runexpected err")); break;
            case E_OUTOFMEMORY: MsgInfo(TEXT("CoInitialize:\rout of memory")); break;
            case E_INVALIDARG: MsgInfo(TEXT("CoInitialize:\rinvalid arg")); break;
            default: break;
            }
            return started;
        }
        const TScopeExit uninitialize{[] { CoUninitialize(); }};
        status = CreateLink(data.Path, data.WorkingDir, data.LinkFile, data.Arguments, data.Description, data.IconFile,
                            data.IconIndex, 0, data.ShowCmd);
    } catch (const Exception& error) {
        MsgInfo(TEXT("CreateLinkEx:") + error.Text());
    } catch (const std::exception& error) {
        MsgInfo(TEXT("CreateLinkEx:") + Exception(std::string(error.what())).Text());
    }
    return status;
}
