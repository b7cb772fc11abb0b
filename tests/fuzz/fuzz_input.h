#pragma once
// Splits a fuzz input into a text and "name=value" pairs: the parts are
// separated by zero bytes; the first part is the text.
#include <cstdint>
#include <map>
#include <string>

struct FuzzInput {
    std::string Text;
    std::map<std::string, std::string> Values;
};

inline FuzzInput SplitFuzzInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input;
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    bool first = true;
    while (start <= all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        const std::string part = all.substr(start, end - start);
        start = end + 1;
        if (first) {
            input.Text = part;
            first = false;
            continue;
        }
        const std::size_t equals = part.find('=');
        if (equals != std::string::npos) input.Values[part.substr(0, equals)] = part.substr(equals + 1);
    }
    return input;
}
