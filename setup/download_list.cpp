/*
 * Splits a download list into lines and each line into its fields, checking that the local name
 * stays inside the folder.
 */
#include "download_list.h"

#include "relative_names.h"
#include "text_utilities.h"

std::vector<std::string> DownloadListLines(const std::string& list) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

bool ParseDownloadListLine(const std::string& line, TDownloadListEntry& entry) {
    // The position counts from 1 while substr counts from 0. In "12,345,a.txt" the second comma is
    // position 7, which is also the index of "a".
    int position = 1;
    entry.Time = ParseIntAt(line, position);
    ++position;
    entry.Size = ParseIntAt(line, position);
    entry.Name = std::size_t(position) < line.size() ? line.substr(position) : std::string();
    LowerAnsi(entry.Name);
    entry.LocalName = CutAtQuestionMark(entry.Name);
    return StaysInsideFolder(entry.LocalName);
}
