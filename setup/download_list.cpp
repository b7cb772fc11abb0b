#include "download_list.h"

#include "sha256.h"
#include "text_utilities.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(const std::string& text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::vector<std::string> DownloadListLines(const std::string& list) {
    std::vector<std::string> lines;
    std::size_t start = list.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of("\r\n", start);
        if (end == std::string::npos) end = list.size();
        if (SkipBlanks(list, start) < end) lines.push_back(list.substr(start, end - start));
        start = end + (list.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

bool ParseDownloadListLine(const std::string& line, TDownloadListEntry& entry) {
    // ParseIntAt counts from 1.
    int position = int(SkipBlanks(line, 0)) + 1;
    entry.Time = ParseIntAt(line, position);
    position = int(SkipBlanks(line, std::size_t(position - 1))) + 2;  // over the separator
    position = int(SkipBlanks(line, std::size_t(position - 1))) + 1;
    entry.Size = ParseIntAt(line, position);
    std::size_t name = SkipBlanks(line, std::size_t(position - 1)) + 1;
    name = name < line.size() ? SkipBlanks(line, name) : line.size();
    std::size_t end = line.size();
    while (end > name && IsBlank(line[end - 1])) --end;
    entry.Name = line.substr(name, end - name);
    LowerAnsi(entry.Name);
    entry.LocalName = CutAtQuestionMark(entry.Name);
    entry.Fault = NameFaultOf(entry.LocalName);
    return entry.Fault == TNameFault::None;
}

std::map<std::string, std::string> ParseDigestList(const std::string& text) {
    std::map<std::string, std::string> digests;
    std::map<std::string, bool> conflicting;
    for (std::string line : DownloadListLines(text)) {
        // sha256sum marks a line whose name holds a backslash with a leading one
        // and doubles the name's backslashes.
        const bool escaped = !line.empty() && line[0] == '\\';
        if (escaped) line.erase(0, 1);
        if (line.size() < 67 || !IsSha256Hex(std::string_view(line).substr(0, 64)) || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*'))
            continue;
        std::string digest = line.substr(0, 64), name;
        for (std::size_t i = 66; i < line.size(); ++i) {
            if (escaped && line[i] == '\\' && i + 1 < line.size()) {
                ++i;
                name += line[i] == 'n' ? '\n' : line[i];
            } else {
                name += line[i];
            }
        }
        LowerAnsi(digest);
        LowerAnsi(name);
        const auto known = digests.find(name);
        if (known != digests.end() && known->second != digest) conflicting[name] = true;
        digests[name] = digest;
    }
    for (const auto& [name, conflict] : conflicting) digests.erase(name);
    return digests;
}
