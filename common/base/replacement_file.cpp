#include "replacement_file.h"

#include "held_folder.h"

namespace {

// Names tried beyond the first, for folders where earlier runs left a file of that name.
constexpr int kNameTries = 20;

}  // namespace

TString TReplacementFile::TemporaryName(const TString& name, int attempt) {
    TString mark = TEXT(".~up");
    if (attempt > 0) mark += TString{TCHAR(TEXT('0') + attempt / 10 % 10), TCHAR(TEXT('0') + attempt % 10)};
    if (mark.size() >= name.size()) return mark.substr(mark.size() - name.size());
    return name.substr(0, name.size() - mark.size()) + mark;
}

TReplacementFile::TReplacementFile(const TString& target, const std::function<bool()>& mayReplace, TNewFile newFile)
    : target_(target) {
    Create(mayReplace, newFile);
}

TReplacementFile::TReplacementFile(const THeldFolder& folder, const TString& name,
                                   const std::function<bool()>& mayReplace, TNewFile newFile)
    : folder_(&folder), target_(name) {
    Create(mayReplace, newFile);
}

HANDLE TReplacementFile::CreateNew(const TString& name) const {
    if (folder_) return folder_->CreateFileIn(WideName(name));
    // Delete access: the file is moved and removed through this handle.
    return CreateFile(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void TReplacementFile::Create(const std::function<bool()>& mayReplace, TNewFile newFile) {
    if (newFile == TNewFile::InPlace) {
        file_.Reset(CreateNew(target_));
        if (file_.Valid()) {
            inPlace_ = true;
            return;
        }
        if (mayReplace && !mayReplace()) return;
    }
    const size_t slash = target_.find_last_of(TEXT("\\/"));
    const size_t nameStart = slash == TString::npos ? 0 : slash + 1;
    const TString folder = target_.substr(0, nameStart), name = target_.substr(nameStart);
    for (int n = 0; n < kNameTries; ++n) {
        // The target's own name, where the mark is as long as it, is never the temporary one.
        const TString candidate = folder + TemporaryName(name, n);
        if (lstrcmpi(candidate.c_str(), target_.c_str()) == 0) continue;
        file_.Reset(CreateNew(candidate));
        if (file_.Valid()) return;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

TReplacementFile::~TReplacementFile() {
    if (!placed_ && file_.Valid()) DeleteOpenFile(file_.Get());
}

bool TReplacementFile::PutInPlace() {
    if (!file_.Valid()) return false;
    if (!inPlace_) {
        placed_ = folder_ ? folder_->MoveInto(file_.Get(), WideName(target_)) : MoveOpenFile(file_.Get(), target_);
        if (!placed_) {
            const DWORD error = GetLastError();
            DeleteOpenFile(file_.Get());
            file_.Close();
            SetLastError(error);
            return false;
        }
    }
    placed_ = true;
    file_.Close();
    return true;
}
