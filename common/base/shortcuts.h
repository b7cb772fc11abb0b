#pragma once
// Shortcut files (.LNK) written through the shell's link object. Built on
// the generic shell-link interface, so the 8-bit library uses IShellLinkA.
#include "tstring.h"

#include <cstdint>

// Longest text a link record field holds.
constexpr size_t kLinkTextLength = 145;

// A link record text: a longer text is cut to kLinkTextLength when assigned.
class TLinkText {
public:
    TLinkText() = default;
    TLinkText(const TString& text) : text_(text.substr(0, kLinkTextLength)) {}
    TLinkText(const TCHAR* text) : TLinkText(TString(text)) {}
    const TString& Str() const { return text_; }
    operator const TString&() const { return text_; }

private:
    TString text_;
};

struct TLinkData {
    TLinkText Path;  // target program or document
    TLinkText WorkingDir;
    TLinkText LinkFile;  // full path of the .LNK file
    TLinkText Arguments;
    TLinkText Description;
    TLinkText IconFile;  // may be empty
    std::int32_t IconIndex = 0;
    std::int32_t ShowCmd = 0;
};

// Status of CreateLink when the shell-link object cannot be created.
constexpr std::int32_t kLinkObjectFailed = -3;

// Writes a link; the caller has started COM on its thread. Gives the save
// result (0 saved) or kLinkObjectFailed. A failed property step is shown with
// MsgInfo; a failed save only sets the status. hotKey 0 means none; showCmd 0
// becomes SW_SHOWNORMAL; a non-zero iconIndex without iconFile uses path.
std::int32_t CreateLink(const TString& path, const TString& workingDir, const TString& linkFile,
                        const TString& arguments, const TString& description, TString iconFile, std::int32_t iconIndex,
                        std::uint16_t hotKey, std::int32_t showCmd);

// CreateLink of the record without hot key, inside CoInitialize/CoUninitialize.
// Gives CreateLink's status or the failure code of CoInitialize.
std::int32_t CreateLinkEx(const TLinkData& data);
