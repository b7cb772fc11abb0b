#pragma once
// The download list "tocopy.txt" of a web folder: one file per line as
// time stamp (packed DOS date-time), size and name, separated by commas.
#include <cstdint>
#include <string>
#include <vector>

struct TDownloadListEntry {
    int Time = 0;
    std::int64_t Size = 0;
    // As the server names it (lower case, "/" allowed, a query after "?" kept).
    std::string Name;
    // Name without its query: where the file lands below the download folder.
    std::string LocalName;
};

// The list's lines, split at LF with a CR before it dropped; empty lines are left out.
std::vector<std::string> DownloadListLines(const std::string& list);

// One line of the list. False when its name would land outside the download
// folder (or is empty): such a file is never fetched.
bool ParseDownloadListLine(const std::string& line, TDownloadListEntry& entry);
