#pragma once
// The download list "tocopy.txt" of a web folder: one file per line as
// time stamp (packed DOS date-time), size and name, separated by commas;
// and its companion "tocopy.sha256" in the form sha256sum writes.
#include "relative_names.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TDownloadListEntry {
    int Time = 0;
    std::int64_t Size = 0;
    // As the server names it (lower case, "/" allowed, a query after "?" kept).
    std::string Name;
    // Name without its query: where the file lands below the download folder.
    std::string LocalName;
    // Why LocalName may not become a file; such a file is never fetched.
    TNameFault Fault = TNameFault::None;
};

// More lines than this make the whole list refused.
constexpr std::size_t kMaxDownloadListLines = 100000;

// The list's lines, split at CR, LF or CR LF, without a leading UTF-8 byte
// order mark; empty and blank-only lines are left out.
std::vector<std::string> DownloadListLines(const std::string& list);

// One line of the list; blanks around the fields do not count. False when
// its name may not become a file below the download folder (entry.Fault says why).
bool ParseDownloadListLine(const std::string& line, TDownloadListEntry& entry);

// "tocopy.sha256": lower-cased name as listed -> lower-case hex digest.
// Lines that are not "digest, blank, blank or '*', name" are left out, as is
// a name given twice with different digests (such a file cannot be verified).
std::map<std::string, std::string> ParseDigestList(const std::string& text);
