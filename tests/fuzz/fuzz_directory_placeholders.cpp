// The directory placeholders of install scripts on any text; the folder
// look-ups give the input's values ("DIR=", "WDIR=", "PDIR=", ...).
#include <cstdint>

#include "directory_placeholders.h"
#include "fuzz_input.h"
#include "program_paths.h"
#include "registry_notation.h"

namespace {
// Points into the current call's FuzzInput, so it must be set before any look-up runs and is stale
// once that call returns.
const std::map<std::string, std::string>* folders = nullptr;

// A name given with nothing after its "=" counts as found: "WDIR=" yields an empty folder, not the
// fallback.
std::string FolderValue(const std::string& name, const std::string& fallback) {
    const auto found = folders->find(name);
    return found == folders->end() ? fallback : found->second;
}
}  // namespace

const TString& WinDir() {
    static std::string value;
    // Assigned on every call, since each input brings its own values; the static only keeps the
    // returned reference valid.
    value = FolderValue("WDIR", "C:\\WINDOWS\\");
    return value;
}

const TString& SysDir() {
    static std::string value;
    value = FolderValue("SDIR32", "C:\\WINDOWS\\system32\\");
    return value;
}

// The path is ignored, so one pair answers for its value name under every key.
TString ReadRegString(const TString& path, const TString& valueName, const TString& defaultValue) {
    return FolderValue(valueName, defaultValue);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInput input = SplitFuzzInput(data, size);
    folders = &input.Values;
    std::string text = input.Text;
    ExpandDirPlaceholders(text, FolderValue("DIR", ""));
    return 0;
}
