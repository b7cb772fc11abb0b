#pragma once
// How far the numbers of a script's lists go: Setup reads its lists by this
// rule, and the packer's script checker warns about keys beyond it. Plain
// text rules, without Windows.
#include <string>

// A list whose numbers go on without end.
constexpr int kAnyListNumber = 0;

// Digits kept of a list's numbers: 4 for Part, 6 for R (Register section),
// none (kAnyListNumber) for Register, RegisterX, URLDir, S and the CheckRun
// keys, else 3. A paired key (FileNoCopy, FontName, ...) has its list's digits.
inline int ListDigits(const std::string& stem) {
    static const struct {
        const char* Stem;
        int Digits;
    } kRules[] = {
        {"Part", 4},
        {"R", 6},
        {"Register", kAnyListNumber},
        {"RegisterX", kAnyListNumber},
        {"URLDir", kAnyListNumber},
        {"S", kAnyListNumber},
        {"", kAnyListNumber},
    };
    for (const auto& rule : kRules)
        if (stem == rule.Stem) return rule.Digits;
    return 3;
}
