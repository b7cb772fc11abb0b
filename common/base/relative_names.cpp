#include "relative_names.h"

#include <algorithm>

bool StaysInsideFolder(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        // Windows drops trailing dots and blanks, so ".. " and "..." act like "..".
        const std::string level = name.substr(start, end - start);
        if (!level.empty() && level.find_first_not_of(". ") == std::string::npos) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool IsDeviceName(std::string_view level) {
    std::string base(level.substr(0, level.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    const bool numbered =
        base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
        ((base[3] >= '1' && base[3] <= '9') || base[3] == '\xB9' || base[3] == '\xB2' || base[3] == '\xB3');
    return base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$" ||
           numbered;
}

bool NamesADevice(std::string_view name) {
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        if (IsDeviceName(name.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

TNameFault NameFaultOf(const std::string& name) {
    if (!StaysInsideFolder(name)) return TNameFault::Outside;
    if (name.size() > 259) return TNameFault::TooLong;
    for (unsigned char c : name)
        if (c < 32 || std::string_view("<>:\"|?*").find(char(c)) != std::string_view::npos)
            return TNameFault::Characters;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        const std::string_view level = std::string_view(name).substr(start, end - start);
        if (level.size() > 255) return TNameFault::TooLong;
        // "a." and "a " would become "a"; an empty level ("a//b") is refused with them.
        if (level.empty() || level.back() == '.' || level.back() == ' ') return TNameFault::Characters;
        if (IsDeviceName(level)) return TNameFault::Device;
        start = end + 1;
    }
    return TNameFault::None;
}
