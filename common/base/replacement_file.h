#pragma once
// A file written beside its target, under a temporary name in the same
// folder, and moved over the target only when it is whole: a full disk, a
// damaged source, an error or a cancel never leaves a half-written target and
// never loses the old one. The temporary file is removed on every other way out.
// Where no target exists yet, the file may be written under the target's own
// name and removed again unless whole: a second name and a move for every new
// file cost more than its contents on a file system reached through Wine's
// server. A process killed meanwhile leaves that file cut short, with the
// time of its last write.
// The file is moved and, unless placed, deleted through its own handle, never
// by its name: whatever was put at the temporary name meanwhile stays alone.
#include <functional>

#include "scoped_resources.h"
#include "tstring.h"

class THeldFolder;

// Where a file is written when no target exists yet.
enum class TNewFile {
    InPlace,  // under the target's own name
    Beside,   // under the temporary name, like a replacement: the target is only ever whole
};

class TReplacementFile {
public:
    // Creates the new file; Valid() tells whether that worked. A file that
    // happens to carry the temporary name is never touched. Where the target
    // cannot be created new, mayReplace (when given) is asked first, before
    // anything is written; false leaves the file invalid. Asking only then
    // spares a look-up of every new name, which costs as much as creating it.
    explicit TReplacementFile(const TString& target, const std::function<bool()>& mayReplace = nullptr,
                              TNewFile newFile = TNewFile::InPlace);
    // The same for the file name in a held folder: created and moved
    // relative to the folder's handle.
    TReplacementFile(const THeldFolder& folder, const TString& name, const std::function<bool()>& mayReplace = nullptr,
                     TNewFile newFile = TNewFile::InPlace);
    ~TReplacementFile();
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    bool Valid() const { return file_.Valid(); }
    HANDLE Get() const { return file_.Get(); }
    // Whether the file is written beside the target (which may be missing).
    bool Replaces() const { return Valid() && !inPlace_; }
    // Closes the file and moves it over the target; false, with the temporary
    // file removed and the target as it was, when the system refuses.
    bool PutInPlace();

    // The temporary name tried at that attempt (0, 1, ...) for a file of that
    // name: the name's end replaced by ".~up" (and a number), never longer
    // than the name, so that a path the system takes for the target is never
    // too long for the temporary file.
    static TString TemporaryName(const TString& name, int attempt);

private:
    void Create(const std::function<bool()>& mayReplace, TNewFile newFile);
    // A new file of that name (in the folder of the target), or invalid.
    HANDLE CreateNew(const TString& name) const;

    const THeldFolder* folder_ = nullptr;
    TString target_;
    TFileHandle file_;
    bool placed_ = false;
    bool inPlace_ = false;  // no target existed: the file is the target
};
