// The command-line splitter on any command line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);  // ends at its first zero, as a real one
    for (int n = 0; n < 6; ++n) {
        if (ParamStrOf(line.c_str(), n).size() > 4096) std::abort();
    }
    const TCommandParts parts = SplitCommand(line);
    if (parts.Program.size() + parts.Parameters.size() > line.size()) std::abort();
    return 0;
}
