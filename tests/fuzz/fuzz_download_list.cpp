// The "tocopy.txt" line parser on any list: an accepted name never leads
// out of the download folder.
#include <cstdint>
#include <cstdlib>

#include "download_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : DownloadListLines(list)) {
        if (line.empty() || line.find('\n') != std::string::npos) std::abort();
        TDownloadListEntry entry;
        if (!ParseDownloadListLine(line, entry)) continue;
        const std::string& name = entry.LocalName;
        if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) std::abort();
        if (name == ".." || name.find("..\\") == 0 || name.find("\\..\\") != std::string::npos ||
            name.find("/../") != std::string::npos || name.find("../") == 0)
            std::abort();
    }
    return 0;
}
