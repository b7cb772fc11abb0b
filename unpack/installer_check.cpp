#include "installer_check.h"

#include "archive_file.h"
#include "job_threads.h"

#include <exception>

TInstallerCheck::TInstallerCheck(const std::string& path, archive_format::ArchiveForm form) : path_(path), form_(form) {
    thread_ = CreateThread(nullptr, 256 * 1024, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // Without a thread the check runs here and now.
    if (!thread_) Run();
}

TInstallerCheck::~TInstallerCheck() { Result(); }

DWORD WINAPI TInstallerCheck::ThreadMain(void* self) {
    static_cast<TInstallerCheck*>(self)->Run();
    return 0;
}

void TInstallerCheck::Run() {
    TArchiveFile file(path_);
    if (!file.Valid()) return;
    // Nothing may leave the thread: a directory too large to hold counts as damage.
    try {
        report_ = archive_format::CheckIntegrity(file, form_, RunTogether);
    } catch (const std::exception&) {
        report_.Outcome = archive_format::IntegrityOutcome::Damaged;
        report_.Finding = "the check ran out of memory";
    }
}

const archive_format::IntegrityReport& TInstallerCheck::Result() {
    if (thread_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return report_;
}
