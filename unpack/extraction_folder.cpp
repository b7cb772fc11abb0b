#include "extraction_folder.h"

#include "exception.h"
#include "folder_creation.h"
#include "file_utilities.h"
#include "job_threads.h"
#include "text_utilities.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

namespace {

// The SID of this process's user as text; empty when the token cannot be read.
std::string UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::string text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    char* sid = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

// Deletions given to the threads and not yet taken back, at most.
constexpr std::size_t DeletionsInFlight = 16;

struct TDeletion {
    std::string Path;
};

// One search per folder; its files are deleted by the threads, the folder
// itself once they are gone. A folder that is a link is not entered.
bool DeleteTree(const std::string& folder, bool withDotNames, TOrderedJobs<TDeletion>& deletions) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const std::string directory = WithBackslash(folder);
        std::vector<std::string> folders;
        ForEachFound(directory + "*.*", [&](const WIN32_FIND_DATAA& found) {
            const std::string name = found.cFileName;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (name != "." && name != ".." && (withDotNames || name[0] != '.')) folders.push_back(directory + name);
                return true;
            }
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ClearReadOnly(directory + name, found);
            // Names one search found are files of their own.
            deletions.Submit(TDeletion{directory + name});
            return true;
        });
        for (const std::string& sub : folders) DeleteTree(sub, withDotNames, deletions);
    }
    deletions.Drain();
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return RemoveDirectoryA(folder.c_str()) || GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::string ExtractionFolder(int level) {
    char temp[255] = {};
    GetTempPathA(254, temp);
    return LongPathName(temp) + "Kestrel_inst" + (level > 1 ? IntToStr(level) : std::string());
}

bool DeleteFolderTree(const std::string& folder, bool withDotNames) {
    TOrderedJobs<TDeletion> deletions({
        .Work = [](TDeletion& deletion) { DeleteFileA(deletion.Path.c_str()); },
        .Settle = [](TDeletion&) { return true; },
        .Depth = DeletionsInFlight,
    });
    return DeleteTree(folder, withDotNames, deletions);
}

std::string ExtractionFolderSecurity(const std::string& userSid) {
    // FA: full control; 0x1200A9: read, execute and read the attributes and the list.
    return "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;" + userSid + ")";
}

bool CreateProtectedFolder(const std::string& folder) {
    const std::string sid = UserSid();
    if (sid.empty()) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(ExtractionFolderSecurity(sid).c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool created = CreateDirectoryA(folder.c_str(), &attributes) != 0;
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return created;
}

std::string FreshFolder(const std::string& folder) {
    const auto refuse = [&] {
        throw Exception(folder + "\rkann nicht angelegt werden (" + IntToStr(GetLastError()) + ")");
    };
    if (!DeleteFolderTree(folder, true)) refuse();
    CreateFolderPath(ExtractFilePath(folder));
    if (!CreateProtectedFolder(folder)) refuse();
    return WithBackslash(folder);
}
