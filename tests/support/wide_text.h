#pragma once
// 8-bit test texts (code page of the system) as UTF-16, for the wide-build tests.
#include <windows.h>

#include <string>

inline std::wstring Widen(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}
