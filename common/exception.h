#pragma once
// The library's general error. Its message is the exact user-visible text
// (8-bit, code page 1252) that the window which started the operation shows.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
