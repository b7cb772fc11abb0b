/*
 * Cuts a name at both kinds of slash and refuses it once a level holds nothing but dots and
 * blanks; the text alone decides.
 */
#include "relative_names.h"

#include <algorithm>

bool StaysInsideFolder(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        // Windows drops trailing dots and blanks, so ".. " and "..." act like "..".
        const std::string level = name.substr(start, end - start);
        // An empty level, as in "a\\b" or after a trailing slash, passes.
        if (!level.empty() && level.find_first_not_of(". ") == std::string::npos) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}
