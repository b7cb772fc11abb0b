/*
 * Writes new contents under a name nobody holds yet and lets PutInPlace make them the target. The
 * constructor settles whether that name is the target's own or a temporary one, and inPlace_
 * remembers the choice. From then on temporary_ is the file the destructor deletes, unless placed_
 * has been set.
 */
#include "replacement_file.h"

namespace {

// Names tried beyond the first, for folders where earlier runs left a file of that name.
constexpr int kNameTries = 20;

}  // namespace

TString TReplacementFile::TemporaryName(const TString& name, int attempt) {
    TString mark = TEXT(".~up");
    if (attempt > 0) mark += TString{TCHAR(TEXT('0') + attempt / 10 % 10), TCHAR(TEXT('0') + attempt % 10)};
    // A short name becomes the tail of the mark: "ab" gives "up". Otherwise "setup.exe" at attempt
    // 3 gives "set.~up03", again nine characters.
    if (mark.size() >= name.size()) return mark.substr(mark.size() - name.size());
    return name.substr(0, name.size() - mark.size()) + mark;
}

TReplacementFile::TReplacementFile(const TString& target, const std::function<bool()>& mayReplace, TNewFile newFile)
    : target_(target) {
    if (newFile == TNewFile::InPlace) {
        file_.Reset(CreateFile(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_.Valid()) {
            temporary_ = target;
            inPlace_ = true;
            return;
        }
        if (mayReplace && !mayReplace()) return;
    }
    const size_t slash = target.find_last_of(TEXT("\\/"));
    const size_t nameStart = slash == TString::npos ? 0 : slash + 1;
    const TString folder = target.substr(0, nameStart), name = target.substr(nameStart);
    for (int n = 0; n < kNameTries; ++n) {
        // The target's own name, where the mark is as long as it, is never the temporary one.
        const TString candidate = folder + TemporaryName(name, n);
        if (lstrcmpi(candidate.c_str(), target.c_str()) == 0) continue;
        file_.Reset(
            CreateFile(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_.Valid()) {
            temporary_ = candidate;
            return;
        }
        // Only a taken name is worth another attempt; an error such as a missing folder would come
        // back for every candidate.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

TReplacementFile::~TReplacementFile() {
    // The file was opened without sharing, so it has to be closed before DeleteFile can remove it.
    file_.Close();
    if (!placed_ && !temporary_.empty()) DeleteFile(temporary_.c_str());
}

bool TReplacementFile::PutInPlace() {
    if (!file_.Valid()) return false;
    file_.Close();
    // The contents already carry the target's name; setting placed_ just keeps the destructor from
    // deleting them.
    if (inPlace_) return placed_ = true;
    placed_ = MoveFileEx(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    return placed_;
}
