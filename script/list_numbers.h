#pragma once
// How far the numbers of a script's lists go: Setup reads its lists by this
// rule, and the packer's script checker warns about keys beyond it.
#include "script_names.h"

#include <climits>

// A list whose numbers go on without end.
constexpr int kAnyListNumber = 0;

// Digits kept of a list's numbers: 4 for Part, 6 for R (Register section),
// none (kAnyListNumber) for Register, RegisterX, URLDir, S and the CheckRun
// keys, else 3. A paired key (FileNoCopy, FontName, URLSha, ...) is cut by its
// own stem's rule.
inline int ListDigits(const TScriptString& stem) {
    static const struct {
        const TScriptChar* Stem;
        int Digits;
    } kRules[] = {
        {ScriptKey::Part, 4},
        {ScriptKey::RegisterEntry, 6},
        {ScriptKey::Register, kAnyListNumber},
        {ScriptKey::RegisterX, kAnyListNumber},
        {ScriptKey::URLDir, kAnyListNumber},
        {ScriptKey::StopRunEntry, kAnyListNumber},
        {ScriptKey::Numbered, kAnyListNumber},
    };
    for (const auto& rule : kRules)
        if (stem == rule.Stem) return rule.Digits;
    return 3;
}

// The last number a list is read to: beyond it a cut key would repeat earlier
// entries. INT_MAX for a list without end.
inline int LastListNumber(const TScriptString& stem) {
    const int digits = ListDigits(stem);
    if (digits == kAnyListNumber) return INT_MAX;
    int largest = 1;
    for (int i = 0; i < digits; ++i) largest *= 10;
    return largest - 1;
}
