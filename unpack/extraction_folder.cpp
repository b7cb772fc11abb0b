#include "extraction_folder.h"

#include "exception.h"
#include "folder_creation.h"
#include "file_utilities.h"
#include "held_folder.h"
#include "scoped_resources.h"
#include "text_utilities.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

namespace {

// The SID of this process's user as text; empty when the token cannot be read.
std::string UserSid() {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
    const TKernelHandle token(opened);
    std::string text;
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    char* sid = nullptr;
    if (GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    return text;
}

// The security descriptor of ExtractionFolderSecurity for this process's
// user; freed with LocalFree. Null when it cannot be made.
PSECURITY_DESCRIPTOR ExtractionDescriptor() {
    const std::string sid = UserSid();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorA(ExtractionFolderSecurity(sid).c_str(),
                                                                             SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// The last level of a path without its trailing backslash, and its parent.
void SplitFolder(const std::string& folder, std::string& parent, std::string& name) {
    std::string path = folder;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const std::size_t slash = path.rfind('\\');
    parent = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Makes the folder name in parent new, protected and held; invalid, with the
// system's error, when that is not possible.
THeldFolder CreateProtected(const THeldFolder& parent, const std::string& name) {
    PSECURITY_DESCRIPTOR descriptor = ExtractionDescriptor();
    if (!descriptor) return {};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    THeldFolder folder = parent.Folder(WideName(name), true, &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return folder;
}

}  // namespace

std::string ExtractionFolder(int level) {
    char temp[255] = {};
    GetTempPathA(254, temp);
    return LongPathName(temp) + "Kestrel_inst" + (level > 1 ? IntToStr(level) : std::string());
}

bool DeleteFolderTree(const std::string& folder, bool withDotNames) {
    std::string parentPath, name;
    SplitFolder(folder, parentPath, name);
    THeldFolder parent = THeldFolder::OpenParent(parentPath);
    TListedEntry entry;
    if (!parent.Valid() || !parent.Find(WideName(name), entry))
        return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    // A link in the folder's place is removed as the link.
    if (entry.IsLink() || !entry.IsFolder()) return parent.DeleteEntry(entry);
    THeldFolder root = parent.OpenListed(entry);
    if (!root.Valid()) return parent.DeleteEntry(entry);
    return THeldTree(std::move(parent), std::move(root), folder).Delete(withDotNames);
}

std::string ExtractionFolderSecurity(const std::string& userSid) {
    // FA: full control; 0x1200A9: read, execute and read the attributes and the list.
    return "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;" + userSid + ")";
}

bool CreateProtectedFolder(const std::string& folder) {
    std::string parentPath, name;
    SplitFolder(folder, parentPath, name);
    const THeldFolder parent = THeldFolder::OpenParent(parentPath);
    return parent.Valid() && CreateProtected(parent, name).Valid();
}

THeldTree FreshFolder(const std::string& folder) {
    const auto refuse = [&] {
        throw Exception(folder + "\rkann nicht angelegt werden (" + IntToStr(GetLastError()) + ")");
    };
    if (!DeleteFolderTree(folder, true)) refuse();
    std::string parentPath, name;
    SplitFolder(folder, parentPath, name);
    CreateFolderPath(parentPath);
    THeldFolder parent = THeldFolder::OpenParent(parentPath);
    if (!parent.Valid()) refuse();
    THeldFolder made = CreateProtected(parent, name);
    if (!made.Valid()) refuse();
    return THeldTree(std::move(parent), std::move(made), folder);
}
