#pragma once
// The integrity check of an installer or a separate archive before anything
// offers to extract it. Begun on a thread of its own, so that the check of
// the running installer reads the file while the window is being made.
#include <windows.h>

#include <string>

#include "integrity_record.h"

class TInstallerCheck {
public:
    // Begins the check of the file in that form.
    TInstallerCheck(const std::string& path, archive_format::ArchiveForm form);
    // Waits for the check's end.
    ~TInstallerCheck();
    TInstallerCheck(const TInstallerCheck&) = delete;
    TInstallerCheck& operator=(const TInstallerCheck&) = delete;

    // Waits for the check; a file that cannot be opened reports no archive,
    // which leaves it to the archive reader to say so.
    const archive_format::IntegrityReport& Result();

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Run();

    std::string path_;
    archive_format::ArchiveForm form_;
    archive_format::IntegrityReport report_;
    HANDLE thread_ = nullptr;
};
