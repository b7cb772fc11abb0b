#include "file_identity.h"

#include <windows.h>

#include "held_folder.h"

namespace {

// Drops the trailing dots and blanks of the part that ends at the key's end;
// false when nothing but those was there ("." and ".." name other folders).
bool DropTrailingDotsAndBlanks(std::wstring& key, std::size_t partStart) {
    const bool empty = key.size() == partStart;
    while (key.size() > partStart && (key.back() == L'.' || key.back() == L' ')) key.pop_back();
    return empty || key.size() > partStart;
}

}  // namespace

std::wstring FileIdentity(const TString& name) {
    const std::wstring wide = WideName(name);
    // A short alias always carries a tilde; a colon names a stream or a drive.
    if (wide.find_first_of(L"~:") != std::wstring::npos) return {};
    std::wstring key;
    std::size_t partStart = 0;
    for (const wchar_t c : wide) {
        if (c == L'\\' || c == L'/') {
            if (!DropTrailingDotsAndBlanks(key, partStart)) return {};
            if (key.size() > partStart) {
                key += L'\\';
                partStart = key.size();
            }
            continue;
        }
        key += c;
    }
    if (!DropTrailingDotsAndBlanks(key, partStart)) return {};
    if (!key.empty() && key.back() == L'\\') key.pop_back();
    // File systems compare names by a fixed upper-case table, the same in every language.
    if (!key.empty()) CharUpperBuffW(key.data(), DWORD(key.size()));
    return key;
}
