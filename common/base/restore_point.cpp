#include "restore_point.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using TSetRestorePoint = BOOL(WINAPI*)(TRestorePointRequest*, TRestorePointStatus*);

BOOL WINAPI Substitute(TRestorePointRequest*, TRestorePointStatus*) { return TRUE; }

// Loaded on first use from the system folder only, never from the program's
// folder; released when the program ends.
class TRestoreLibrary {
public:
    ~TRestoreLibrary() {
        if (module_) FreeLibrary(module_);
    }

    TSetRestorePoint Entry() {
        if (!entry_) {
            WCHAR system[MAX_PATH] = {};
            const UINT length = GetSystemDirectoryW(system, MAX_PATH);
            if (length > 0 && length < MAX_PATH)
                module_ = LoadLibraryW((std::wstring(system) + L"\\SRCLIENT.DLL").c_str());
            if (module_)
                entry_ = reinterpret_cast<TSetRestorePoint>(
                    reinterpret_cast<void*>(GetProcAddress(module_, "SRSetRestorePointW")));
            if (!entry_) entry_ = Substitute;
        }
        return entry_;
    }

private:
    HMODULE module_ = nullptr;
    TSetRestorePoint entry_ = nullptr;
};

TRestoreLibrary& Library() {
    static TRestoreLibrary library;
    return library;
}

DWORD Call(TRestorePointRequest& request, TRestorePointStatus& status) {
    return Library().Entry()(&request, &status) ? 0 : status.Status;
}

}  // namespace

TRestorePointRequest BeginRestorePointRequest(const TString& description) {
    TRestorePointRequest request;
    std::memset(&request, 0, sizeof request);
    request.EventType = kBeginSystemChange;
    request.RestorePointType = kApplicationInstall;
#ifdef UNICODE
    const std::wstring wide = description.substr(0, 255);
#else
    const std::string cut = description.substr(0, 255);
    std::wstring wide(cut.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, cut.data(), int(cut.size()), wide.data(), int(wide.size())));
#endif
    std::memcpy(request.Description, wide.data(), std::min<size_t>(wide.size(), 255) * sizeof(WCHAR));
    return request;
}

DWORD BeginRestorePoint(const TString& description, std::int64_t& sequence) {
    TRestorePointRequest request = BeginRestorePointRequest(description);
    TRestorePointStatus status;
    std::memset(&status, 0, sizeof status);
    const DWORD result = Call(request, status);
    sequence = status.SequenceNumber;
    return result;
}

DWORD EndRestorePoint(std::int64_t sequence) {
    TRestorePointRequest request;
    TRestorePointStatus status;
    std::memset(&request, 0, sizeof request);
    std::memset(&status, 0, sizeof status);
    request.EventType = kEndSystemChange;
    request.RestorePointType = kApplicationInstall;
    request.SequenceNumber = sequence;
    return Call(request, status);
}
