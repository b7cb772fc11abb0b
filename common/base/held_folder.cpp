#include "held_folder.h"

#include <winternl.h>

#include <exception>
#include <utility>

#include "exception.h"
#include "job_threads.h"
#include "text_utilities.h"

namespace {

// The system's own file calls, which open a name relative to a folder's
// handle; bound at run time, as ntdll is in every process from its start.
struct TNtCalls {
    using TCreateFile = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                         ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
    using TSetInformation = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
    using TQueryDirectory = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                             FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
    using TStatusToError = ULONG(NTAPI*)(NTSTATUS);
    using TDosToNtPath = BOOLEAN(NTAPI*)(PCWSTR, PUNICODE_STRING, PWSTR*, PVOID);
    using TFreeString = VOID(NTAPI*)(PUNICODE_STRING);

    TCreateFile CreateFile = nullptr;
    TSetInformation SetInformation = nullptr;
    TSetInformation QueryInformation = nullptr;
    TQueryDirectory QueryDirectory = nullptr;
    TStatusToError StatusToError = nullptr;
    TDosToNtPath DosToNtPath = nullptr;
    TFreeString FreeString = nullptr;

    TNtCalls() {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        Bind(ntdll, "NtCreateFile", CreateFile);
        Bind(ntdll, "NtSetInformationFile", SetInformation);
        Bind(ntdll, "NtQueryInformationFile", QueryInformation);
        Bind(ntdll, "NtQueryDirectoryFile", QueryDirectory);
        Bind(ntdll, "RtlNtStatusToDosError", StatusToError);
        Bind(ntdll, "RtlDosPathNameToNtPathName_U", DosToNtPath);
        Bind(ntdll, "RtlFreeUnicodeString", FreeString);
    }
    template <typename Function>
    static void Bind(HMODULE module, const char* name, Function& function) {
        function = module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }
};

const TNtCalls& Nt() {
    static const TNtCalls calls;
    return calls;
}

// Sets the thread's last error from a status; true when it is a success.
bool Succeeded(NTSTATUS status) {
    if (status >= 0) return true;
    SetLastError(Nt().StatusToError ? Nt().StatusToError(status) : ERROR_GEN_FAILURE);
    return false;
}

constexpr NTSTATUS kNoMoreFiles = NTSTATUS(0x80000006L);
constexpr NTSTATUS kNotImplemented = NTSTATUS(0xC0000002L);

// What a held folder's handle may do: look into it. Entries are made relative
// to it by the rights of the process. Without delete access, so that others
// may still open it without delete sharing (a working folder, say).
constexpr ACCESS_MASK kHeldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Without delete sharing: nobody renames or deletes it meanwhile.
constexpr ULONG kHeldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens name relative to folder; a link at its place is opened as the link.
HANDLE OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
                    ULONG options, PSECURITY_DESCRIPTOR security = nullptr, ULONG_PTR* outcome = nullptr) {
    if (!Nt().CreateFile) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = text.MaximumLength = USHORT(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, security);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    if (!Succeeded(Nt().CreateFile(&handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL,
                                   sharing, disposition,
                                   options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0)))
        return INVALID_HANDLE_VALUE;
    if (outcome) *outcome = status.Information;
    return handle;
}

bool SetInformation(HANDLE file, void* information, ULONG size, FILE_INFORMATION_CLASS kind) {
    IO_STATUS_BLOCK status{};
    return Succeeded(Nt().SetInformation ? Nt().SetInformation(file, &status, information, size, kind)
                                         : kNotImplemented);
}

struct TAttributeTag {
    ULONG Attributes;
    ULONG ReparseTag;
};

// The attributes of an open file or folder.
bool AttributesOf(HANDLE file, DWORD& attributes) {
    TAttributeTag tag{};
    IO_STATUS_BLOCK status{};
    if (!Nt().QueryInformation ||
        Nt().QueryInformation(file, &status, &tag, sizeof tag, FileAttributeTagInformation) < 0)
        return false;
    attributes = tag.Attributes;
    return true;
}

bool MarkForDeletion(HANDLE file) {
    FILE_DISPOSITION_INFORMATION disposition{TRUE};
    return SetInformation(file, &disposition, sizeof disposition, FileDispositionInformation);
}

// A read-only file or folder cannot be deleted.
void ClearReadOnlyOf(HANDLE file) {
    DWORD attributes = 0;
    if (!AttributesOf(file, attributes) || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    FILE_BASIC_INFORMATION basic{};  // times 0: left as they are
    basic.FileAttributes = (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
    basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    if (basic.FileAttributes != FILE_ATTRIBUTE_NORMAL) basic.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_NORMAL);
    SetInformation(file, &basic, sizeof basic, FileBasicInformation);
}

// How an opened handle relates to the entry that was listed.
enum class TMatch { Other, Same, Link };

// A link as the system shows it through the handle is the link itself; a
// handle that shows none for an entry listed as a link went through it.
TMatch Compare(HANDLE file, const TListedEntry& listed) {
    DWORD attributes = 0;
    if (!AttributesOf(file, attributes)) return TMatch::Other;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TMatch::Link;
    if (listed.IsLink()) return TMatch::Other;
    if (listed.Id != 0 && FileIdOf(file) != listed.Id) return TMatch::Other;
    if (bool(attributes & FILE_ATTRIBUTE_DIRECTORY) != listed.IsFolder()) return TMatch::Other;
    return TMatch::Same;
}

// A new handle of folder for one listing: a handle's listing keeps its place and its mask.
HANDLE Lister(HANDLE folder) {
    return OpenRelative(folder, L"", FILE_LIST_DIRECTORY, kAllSharing, FILE_OPEN, FILE_DIRECTORY_FILE);
}

// Lists the entries of folder matching mask (all when empty).
std::vector<TListedEntry> ListMatching(HANDLE folder, const std::wstring& mask) {
    std::vector<TListedEntry> entries;
    TFileHandle lister(Lister(folder));
    if (!lister.Valid() || !Nt().QueryDirectory) return entries;
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(mask.c_str());
    text.Length = text.MaximumLength = USHORT(mask.size() * sizeof(wchar_t));
    // 8-byte aligned, as the records are.
    std::vector<LONGLONG> buffer(8192);
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result = Nt().QueryDirectory(
            lister.Get(), nullptr, nullptr, nullptr, &status, buffer.data(), ULONG(buffer.size() * sizeof(LONGLONG)),
            FileIdBothDirectoryInformation, FALSE, first && !mask.empty() ? &text : nullptr, first);
        if (result == kNoMoreFiles || !Succeeded(result)) break;
        for (auto* at = reinterpret_cast<const BYTE*>(buffer.data());;) {
            const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(at);
            std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back({std::move(name), record->FileAttributes, record->FileId.QuadPart});
            if (!record->NextEntryOffset) break;
            at += record->NextEntryOffset;
        }
    }
    return entries;
}

DWORD VolumeOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(file, &information) ? information.dwVolumeSerialNumber : 0;
}

// Handle flags the plain open by path needs for folders and links.
constexpr DWORD kFolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

std::wstring UpperCase(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(text.data(), DWORD(text.size()));
    return text;
}

// Deletes a file or a link of folder when it still is the entry listed.
bool DeleteListed(HANDLE folder, const TListedEntry& entry) {
    TFileHandle file(OpenRelative(folder, entry.Name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                  kAllSharing, FILE_OPEN, 0));
    if (!file.Valid()) return false;
    const TMatch match = Compare(file.Get(), entry);
    // Not the entry listed (a link followed, or swapped meanwhile): left alone.
    if (match == TMatch::Other) {
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return false;
    }
    // A real folder is emptied first, through a handle of its own.
    if (match == TMatch::Same && entry.IsFolder()) return false;
    ClearReadOnlyOf(file.Get());
    return MarkForDeletion(file.Get());
}

}  // namespace

std::wstring WideName(const TString& name) {
#ifdef UNICODE
    return name;
#else
    std::wstring wide(name.size(), L'\0');
    const int size =
        name.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, name.data(), int(name.size()), wide.data(), int(wide.size()));
    wide.resize(size_t(size));
    return wide;
#endif
}

std::int64_t FileIdOf(HANDLE file) {
    FILE_INTERNAL_INFORMATION internal{};
    IO_STATUS_BLOCK status{};
    if (!Nt().QueryInformation ||
        Nt().QueryInformation(file, &status, &internal, sizeof internal, FileInternalInformation) < 0)
        return 0;
    return internal.IndexNumber.QuadPart;
}

bool MoveOpenFile(HANDLE file, const TString& target) {
    const std::wstring path = WideName(target);
    UNICODE_STRING ntPath{};
    if (!Nt().DosToNtPath || !Nt().DosToNtPath(path.c_str(), &ntPath, nullptr, nullptr)) {
        SetLastError(ERROR_BAD_PATHNAME);
        return false;
    }
    const std::wstring name(ntPath.Buffer, ntPath.Length / sizeof(wchar_t));
    if (Nt().FreeString) Nt().FreeString(&ntPath);
    return MoveOpenFileTo(file, nullptr, name);
}

bool MoveOpenFileTo(HANDLE file, HANDLE folder, const std::wstring& name) {
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = ULONG(name.size() * sizeof(wchar_t));
    name.copy(rename->FileName, name.size());
    return SetInformation(file, rename, ULONG(buffer.size()), FileRenameInformation);
}

bool DeleteOpenFile(HANDLE file) { return MarkForDeletion(file); }

THeldFolder::THeldFolder(HANDLE handle, std::wstring name) : handle_(handle), name_(std::move(name)) {
    if (Valid()) id_ = FileIdOf(Get());
}

THeldFolder THeldFolder::OpenParent(const TString& path) {
    return THeldFolder(
        CreateFile(path.c_str(), kHeldAccess, kAllSharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
        L"");
}

THeldFolder THeldFolder::Folder(const std::wstring& name, bool mustBeNew, SECURITY_ATTRIBUTES* security) const {
    ULONG_PTR outcome = 0;
    THeldFolder folder(OpenRelative(Get(), name, kHeldAccess, kHeldSharing, mustBeNew ? FILE_CREATE : FILE_OPEN_IF,
                                    FILE_DIRECTORY_FILE, security ? security->lpSecurityDescriptor : nullptr, &outcome),
                       name);
    if (!folder.Valid()) return {};
    // Made here, it is the folder made: no link, on this folder's volume.
    // One that was there already must be the one this folder lists.
    DWORD attributes = 0;
    TListedEntry listed;
    if (!AttributesOf(folder.Get(), attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (outcome != FILE_CREATED && (!Find(name, listed) || Compare(folder.Get(), listed) != TMatch::Same))) {
        SetLastError(ERROR_DIRECTORY);
        return {};
    }
    if (VolumeOf(folder.Get()) != VolumeOf(Get())) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return {};
    }
    return folder;
}

HANDLE THeldFolder::CreateFileIn(const std::wstring& name) const {
    return OpenRelative(Get(), name, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, FILE_CREATE,
                        FILE_NON_DIRECTORY_FILE);
}

bool THeldFolder::MoveInto(HANDLE file, const std::wstring& name) const { return MoveOpenFileTo(file, Get(), name); }

void THeldFolder::ClearReadOnly(const std::wstring& name) const {
    TListedEntry listed;
    if (!Find(name, listed) || !(listed.Attributes & FILE_ATTRIBUTE_READONLY) || listed.IsLink()) return;
    TFileHandle file(
        OpenRelative(Get(), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kAllSharing, FILE_OPEN, 0));
    if (file.Valid() && Compare(file.Get(), listed) == TMatch::Same) ClearReadOnlyOf(file.Get());
}

std::vector<TListedEntry> THeldFolder::List() const { return ListMatching(Get(), L""); }

bool THeldFolder::Find(const std::wstring& name, TListedEntry& entry) const {
    // A name with wildcards would match others.
    if (name.empty() || name.find_first_of(L"*?<>\"") != std::wstring::npos) return false;
    const std::wstring wanted = UpperCase(name);
    for (TListedEntry& found : ListMatching(Get(), name))
        if (UpperCase(found.Name) == wanted) {
            entry = std::move(found);
            return true;
        }
    return false;
}

bool THeldFolder::DeleteEntry(const TListedEntry& entry) const { return DeleteListed(Get(), entry); }

THeldFolder THeldFolder::OpenListed(const TListedEntry& entry) const {
    THeldFolder folder(OpenRelative(Get(), entry.Name, kHeldAccess, kHeldSharing, FILE_OPEN, FILE_DIRECTORY_FILE),
                       entry.Name);
    if (folder.Valid() && Compare(folder.Get(), entry) != TMatch::Same) {
        SetLastError(ERROR_DIRECTORY);
        return {};
    }
    return folder;
}

bool THeldFolder::DeleteFrom(const THeldFolder& parent) {
    if (!Valid() || !parent.Valid()) return false;
    // The one handle that may delete it, opened once nothing of it is held.
    const TListedEntry held{name_, FILE_ATTRIBUTE_DIRECTORY, id_};
    handle_.Close();
    TFileHandle folder(OpenRelative(parent.Get(), held.Name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    kAllSharing, FILE_OPEN, 0));
    if (!folder.Valid()) return false;
    switch (Compare(folder.Get(), held)) {
    case TMatch::Same: ClearReadOnlyOf(folder.Get()); return MarkForDeletion(folder.Get());
    // Put in its place meanwhile: removed as the link, while the folder itself went elsewhere.
    case TMatch::Link: MarkForDeletion(folder.Get()); return false;
    case TMatch::Other: break;
    }
    return false;
}

THeldTree::THeldTree(THeldFolder parent, THeldFolder root, const TString& path)
    : parent_(std::move(parent)), root_(std::move(root)) {
    path_ = path;
    if (!path_.empty() && path_.back() != TEXT('\\')) path_ += TEXT('\\');
}

THeldTree THeldTree::Open(const TString& path) {
    TString folder = path;
    while (!folder.empty() && (folder.back() == TEXT('\\') || folder.back() == TEXT('/'))) folder.pop_back();
    const size_t slash = folder.find_last_of(TEXT("\\/"));
    if (slash == TString::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    THeldFolder parent = THeldFolder::OpenParent(folder.substr(0, slash + 1));
    TListedEntry entry;
    if (!parent.Valid()) return {};
    if (!parent.Find(WideName(folder.substr(slash + 1)), entry)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
    }
    THeldFolder root = parent.OpenListed(entry);
    if (!root.Valid()) return {};
    return THeldTree(std::move(parent), std::move(root), path);
}

const THeldFolder& THeldTree::FolderAt(const TString& relative) {
    const THeldFolder* folder = &root_;
    std::wstring key;
    TString shown = path_;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find(TEXT('\\'), start);
        if (end == TString::npos) end = relative.size();
        const TString level = relative.substr(start, end - start);
        start = end + 1;
        if (level.empty()) continue;
        shown += level;
        key += (key.empty() ? L"" : L"\\") + UpperCase(WideName(level));
        auto held = folders_.find(key);
        if (held == folders_.end()) {
            THeldFolder made = folder->Folder(WideName(level), false);
            if (!made.Valid())
                throw Exception(shown + TEXT("\rkann nicht angelegt werden (") + IntToStr(GetLastError()) + TEXT(")"));
            held = folders_.emplace(key, std::move(made)).first;
        }
        folder = &held->second;
        shown += TEXT('\\');
    }
    return *folder;
}

// One file or link deleted by a thread; a failure clears Emptied, the
// outcome of the folder it lies in.
struct TEntryDeletion {
    HANDLE Folder = nullptr;
    TListedEntry Entry;
    bool* Emptied = nullptr;
    bool Deleted = false;
};

namespace {

// Deletions given to the threads and not yet settled, at most.
constexpr std::size_t DeletionsInFlight = 16;

}  // namespace

bool THeldTree::DeleteInside(THeldFolder& folder, const std::wstring& relative, bool withDotNames,
                             TOrderedJobs<TEntryDeletion>& deletions) {
    bool emptied = true;
    // An error on the way out of a folder: its deletions end before its handle goes.
    const TScopeExit takeBack{[&deletions, uncaught = std::uncaught_exceptions()] {
        if (std::uncaught_exceptions() > uncaught) deletions.TakeBack();
    }};
    std::vector<TListedEntry> folders;
    for (TListedEntry& entry : folder.List()) {
        if (entry.IsFolder() && !entry.IsLink()) {
            if (withDotNames || entry.Name[0] != L'.')
                folders.push_back(std::move(entry));
            else
                emptied = false;
            continue;
        }
        // Entries one listing gives are files of their own.
        deletions.Submit(TEntryDeletion{folder.Get(), std::move(entry), &emptied});
    }
    for (const TListedEntry& entry : folders) {
        const std::wstring key = relative + (relative.empty() ? L"" : L"\\") + UpperCase(entry.Name);
        THeldFolder sub;
        // The folder this tree made and holds, when it is the one listed.
        auto held = folders_.find(key);
        if (held != folders_.end() && (entry.Id == 0 || FileIdOf(held->second.Get()) == entry.Id)) {
            sub = std::move(held->second);
            folders_.erase(held);
        } else {
            sub = folder.OpenListed(entry);
        }
        // A link put in its place since the listing is removed as the link.
        if (!sub.Valid()) {
            emptied = folder.DeleteEntry(entry) && emptied;
            continue;
        }
        emptied = DeleteInside(sub, key, withDotNames, deletions) && sub.DeleteFrom(folder) && emptied;
    }
    deletions.Drain();
    return emptied;
}

bool THeldTree::Delete(bool withDotNames) {
    if (!root_.Valid()) return false;
    bool emptied = false;
    {
        TOrderedJobs<TEntryDeletion> deletions({
            .Work = [](TEntryDeletion& deletion) { deletion.Deleted = DeleteListed(deletion.Folder, deletion.Entry); },
            .Settle =
                [](TEntryDeletion& deletion) {
                    if (!deletion.Deleted) *deletion.Emptied = false;
                    return true;
                },
            .Depth = DeletionsInFlight,
        });
        emptied = DeleteInside(root_, L"", withDotNames, deletions);
    }
    folders_.clear();
    if (!emptied) {
        root_.Release();
        return false;
    }
    return root_.DeleteFrom(parent_);
}
