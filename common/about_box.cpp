#include "about_box.h"

#include "application.h"
#include "program_paths.h"

namespace {

// Takes the year in local time: a file written on 31 December 2011 at 23:30 UTC counts as 2012 at
// UTC+1. 0 means that the attributes could not be read.
int FileYear(const TString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    FILETIME local;
    SYSTEMTIME time;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &time);
    return time.wYear;
}

TString ToText(int number) {
    TCHAR buffer[16];
    wsprintf(buffer, TEXT("%d"), number);
    return buffer;
}

}  // namespace

TAbout::TAbout() : caption_(TEXT("Info")), head1_(Application.Title), buildYear_(FileYear(ExePath())) {}

// For the year 2011, "(c) %yyyy% X" becomes "(c) 2011 X" and "2009, %yyyy%" becomes "2009, 2011".
// "2011, %yyyy%" first shrinks to "2011, " with at = 6; the comma at index 4 then goes too. The
// first placeholder is the one resolved, and in the 8-bit build it must lie within the first 80
// characters.
void TAbout::SetCopyright(const TString& text) {
    TString line = Cut(text, 80);
    const TString placeholder = TEXT("%yyyy%");
    const size_t at = line.find(placeholder);
    if (at != TString::npos) {
        line.erase(at, placeholder.size());
        const TString year = ToText(buildYear_);
        if (line.find(year) == TString::npos) {
            line.insert(at, year);
        } else if (at >= 2 && line[at - 2] == TEXT(',')) {
            // "2011, %yyyy%" names the year already: drop the comma before the placeholder.
            line.erase(at - 2, 1);
        }
    }
    copyright_ = Cut(line, 80);
}

// A plain information window until the full About window is built.
bool TAbout::Execute(HWND owner) {
    TString text = head1_ + TEXT("\r") + head2_;
    for (const TString* line : {&instit_, &copyright_, &www_, &eMail_})
        if (!line->empty()) text += TEXT("\r") + *line;
    return MessageBox(owner, text.c_str(), caption_.c_str(), MB_OK | MB_ICONINFORMATION) == IDOK;
}
