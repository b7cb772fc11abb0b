#include "replacement_file.h"

namespace {

// Names tried beyond the first, for folders where earlier runs left a file of that name.
constexpr int kNameTries = 20;

}  // namespace

TReplacementFile::TReplacementFile(const TString& target, const std::function<bool()>& mayReplace)
    : target_(target) {
    file_.Reset(CreateFile(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file_.Valid()) {
        temporary_ = target;
        inPlace_ = true;
        return;
    }
    if (mayReplace && !mayReplace()) return;
    for (int n = 0; n < kNameTries; ++n) {
        TString name = target + TEXT(".~up");
        if (n > 0) name += TString{TCHAR(TEXT('0') + n / 10), TCHAR(TEXT('0') + n % 10)};
        file_.Reset(CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_.Valid()) {
            temporary_ = name;
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

TReplacementFile::~TReplacementFile() {
    file_.Close();
    if (!placed_ && !temporary_.empty()) DeleteFile(temporary_.c_str());
}

bool TReplacementFile::PutInPlace() {
    if (!file_.Valid()) return false;
    file_.Close();
    if (inPlace_) return placed_ = true;
    placed_ = MoveFileEx(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    return placed_;
}
