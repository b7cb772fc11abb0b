#pragma once
// Folders held open from their creation until they are deleted, with the
// files and folders in them created, moved and deleted relative to the held
// handle, never by a path. A folder held without delete sharing cannot be
// renamed, nor replaced by a link, while it is held, so nothing done through
// it lands anywhere else. An entry met in it that is a link (symbolic link,
// junction) is removed as the link and never entered.
//
// An entry is only acted on when the handle opened for it is the entry the
// folder lists: a system that follows a link although told not to (Wine does)
// gives the link's target, which is then left alone, as is an entry swapped
// for another between the listing and the open.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scoped_resources.h"
#include "tstring.h"

template <typename Record>
class TOrderedJobs;
struct TEntryDeletion;

// One entry as its folder lists it.
struct TListedEntry {
    std::wstring Name;
    DWORD Attributes = 0;
    // The file system's number of the entry; 0 where it gives none.
    std::int64_t Id = 0;
    bool IsFolder() const { return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool IsLink() const { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// The name in the wide form the system's own calls take.
std::wstring WideName(const TString& name);
// The file system's number of an open file or folder; 0 when it cannot be read.
std::int64_t FileIdOf(HANDLE file);
// Moves an open file (opened with delete access) to the full path target,
// or to name in the open folder, replacing a file there: the file moved is
// the one opened, whatever its name has become meanwhile.
bool MoveOpenFile(HANDLE file, const TString& target);
bool MoveOpenFileTo(HANDLE file, HANDLE folder, const std::wstring& name);
// Marks an open file (opened with delete access) to be deleted when closed.
bool DeleteOpenFile(HANDLE file);

class THeldFolder {
public:
    THeldFolder() = default;
    THeldFolder(THeldFolder&&) = default;
    THeldFolder& operator=(THeldFolder&&) = default;

    bool Valid() const { return handle_.Valid(); }
    HANDLE Get() const { return handle_.Get(); }
    // Closes the folder without deleting it.
    void Release() { handle_.Close(); }

    // The folder at path, open to look up and make entries in, shared with
    // everybody: the parent of a held folder, not held itself.
    static THeldFolder OpenParent(const TString& path);
    // The sub-folder name: made new, with security when given, or, unless
    // mustBeNew, the one there when it is a real folder (no link). Invalid,
    // with the system's error, otherwise.
    THeldFolder Folder(const std::wstring& name, bool mustBeNew, SECURITY_ATTRIBUTES* security = nullptr) const;
    // A new file of that name, open for writing and deleting; invalid (with
    // the system's error; 183 when something is there) otherwise.
    HANDLE CreateFileIn(const std::wstring& name) const;
    // Moves an open file of this folder to name in it, replacing a file (or a
    // link, as the link) there.
    bool MoveInto(HANDLE file, const std::wstring& name) const;
    // Clears the read-only attribute of the file name, unless it is a link.
    void ClearReadOnly(const std::wstring& name) const;

    // The entries, without "." and "..".
    std::vector<TListedEntry> List() const;
    // The entry name as listed now; false when there is none.
    bool Find(const std::wstring& name, TListedEntry& entry) const;
    // Deletes a file or a link when it still is the entry listed; true when done.
    bool DeleteEntry(const TListedEntry& entry) const;
    // The sub-folder listed as entry, held, when it still is that entry and
    // no link; invalid otherwise.
    THeldFolder OpenListed(const TListedEntry& entry) const;
    // Lets this folder go and deletes it from its parent, when it is empty
    // by now and still the folder held; true when the system took the deletion.
    // Between letting it go and opening it to delete it, another program may
    // rename the empty folder: a link then found at its name is removed as the
    // link, anything else is left alone.
    bool DeleteFrom(const THeldFolder& parent);

private:
    THeldFolder(HANDLE handle, std::wstring name);
    TFileHandle handle_;
    // Its name in its parent and its number there, to find it again for its deletion.
    std::wstring name_;
    std::int64_t id_ = 0;
};

// A held folder and the folders made below it, each held until the tree is
// deleted (or let go). A held folder is open without delete access, so others
// may still open it (as their working folder, say), only never to delete it.
class THeldTree {
public:
    THeldTree() = default;
    // root, a folder of parent, at path (for messages and the folders below it).
    THeldTree(THeldFolder parent, THeldFolder root, const TString& path);
    // The existing folder at path, held; invalid (with the system's error)
    // when it is missing, a link or no folder.
    static THeldTree Open(const TString& path);
    THeldTree(THeldTree&&) = default;
    THeldTree& operator=(THeldTree&&) = default;

    bool Valid() const { return root_.Valid(); }
    // The root's path with a trailing backslash.
    const TString& Path() const { return path_; }
    const THeldFolder& Root() const { return root_; }
    // The held folder at a path relative to the root ("" for the root, "a\b"
    // below it), made level by level where missing. Raises Exception with the
    // folder, "\rkann nicht angelegt werden (", the error number and ")" when
    // a level cannot be made or is a link.
    const THeldFolder& FolderAt(const TString& relative);

    // Deletes everything in the tree and its root, through the held handles;
    // files on a few threads. Folders whose names begin with a dot are left,
    // with their parents, unless withDotNames. True when the root is gone.
    bool Delete(bool withDotNames);

private:
    bool DeleteInside(THeldFolder& folder, const std::wstring& relative, bool withDotNames,
                      TOrderedJobs<TEntryDeletion>& deletions);

    THeldFolder parent_;
    THeldFolder root_;
    TString path_;
    // Held sub-folders by their relative path in upper case.
    std::map<std::wstring, THeldFolder> folders_;
};
