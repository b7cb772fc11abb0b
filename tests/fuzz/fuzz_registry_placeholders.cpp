// Both registry placeholder expanders (long and short form) on any text, with
// a registry made of the input's "name=value" pairs.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "registry_notation.h"
#include "registry_placeholders.h"

namespace {
const std::map<std::string, std::string>* registry = nullptr;

bool Lookup(const TString& name, TString& value) {
    const auto found = registry->find(name);
    value = found == registry->end() ? TString() : found->second;
    return !value.empty();
}
}  // namespace

// The look-ups the walk calls, answered from the input instead of the registry.
bool ReadRegistryPathValue(const TString& path, const TString&, TString& value, bool dropTrailing) {
    Lookup(path, value);
    if (dropTrailing && !value.empty() && value.back() == '\\') value.pop_back();
    return !value.empty();
}

bool LookupRegistryName(const TString& name, const TString&, bool, TString& value) { return Lookup(name, value); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const FuzzInput input = SplitFuzzInput(data + 1, size - 1);
    registry = &input.Values;
    TString text = input.Text;
    if (data[0] & 1) {
        ExpandRegistryPlaceholdersShort(text, "Projekt");
        if (text.size() > 255) std::abort();
    } else {
        ExpandRegistryPlaceholders(text, "Projekt", false);
    }
    return 0;
}
