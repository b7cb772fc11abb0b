// The INI line parser on the lines of any text, each cut as the document's
// reader cuts it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TSection_i section;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, std::min<std::size_t>(end - start, TIni::LineLimit - 1));
        start = end + 1;
        if (line.empty() || line[0] == '[') continue;
        section.ParseLine(line);
    }
    for (int i = 0; i < section.Count(); ++i) {
        if (section.Key(i).size() > TSection_i::MaxKeyLength) std::abort();
        if (section.Key(i).find('=') != std::string::npos) std::abort();
    }
    return 0;
}
