#pragma once
// The library's general error. Its message is the exact user-visible text:
// what() holds it in code page 1252, Text() in the build's own text type, so
// that the wide build keeps paths outside code page 1252 intact.
#include <exception>
#include <string>

#include "tstring.h"

//
// Derived from std::exception, not std::runtime_error: that one keeps its text in
// the runtime's copy-on-write string, which would link a second string
// implementation (30 KB) into every program.
class Exception : public std::exception {
public:
    explicit Exception(const std::string& message) : message_(message) {}
    explicit Exception(const std::wstring& message) : message_(ToCodePage1252(message)), wide_(message) {}
    const char* what() const noexcept override { return message_.c_str(); }
    std::string Message() const { return message_; }
    TString Text() const {
#ifdef UNICODE
        return wide_.empty() ? FromCodePage1252(what()) : wide_;
#else
        return what();
#endif
    }

private:
    static std::string ToCodePage1252(const std::wstring& text) {
        std::string result(text.size() * 2, '\0');
        result.resize(WideCharToMultiByte(1252, 0, text.data(), int(text.size()), result.data(), int(result.size()),
                                          nullptr, nullptr));
        return result;
    }
    static std::wstring FromCodePage1252(const std::string& text) {
        std::wstring result(text.size(), L'\0');
        result.resize(MultiByteToWideChar(1252, 0, text.data(), int(text.size()), result.data(), int(result.size())));
        return result;
    }

    std::string message_;
    std::wstring wide_;
};

// The silent abort: unwinds the operation and its callers; windows show no message for it.
class EAbort : public Exception {
public:
    EAbort() : Exception(std::string("Operation abgebrochen")) {}
};
