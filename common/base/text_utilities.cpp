#include "text_utilities.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "exception.h"

namespace {

using UChar = std::make_unsigned_t<TCHAR>;

struct TCasePair {
    UChar lower, upper;
};
#ifdef UNICODE
// UTF-16 applies the code page 1252 table to the same letters: the four that
// 1252 keeps at 138..159 and 255 have these Unicode code points.
constexpr TCasePair kSpecialPairs[] = {{0x161, 0x160}, {0x153, 0x152}, {0x17E, 0x17D}, {0xFF, 0x178}};
#else
constexpr TCasePair kSpecialPairs[] = {{154, 138}, {156, 140}, {158, 142}, {255, 159}};
#endif

// Value of c as a digit of the base, or -1.
int DigitValue(TCHAR c, bool hex) {
    if (c >= TEXT('0') && c <= TEXT('9')) return c - TEXT('0');
    if (hex && c >= TEXT('A') && c <= TEXT('F')) return c - TEXT('A') + 10;
    if (hex && c >= TEXT('a') && c <= TEXT('f')) return c - TEXT('a') + 10;
    return -1;
}

// Reads digits of the base from index up to end; 32-bit wrap-around like the original.
int ReadDigits(const TString& text, size_t& index, size_t end, bool hex, bool negative) {
    std::uint32_t value = 0;
    for (int digit; index < end && (digit = DigitValue(text[index], hex)) >= 0; ++index)
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    return static_cast<int>(negative ? 0u - value : value);
}

TString Upper(TString text) {
    UpperAnsi(text);
    return text;
}

}  // namespace

TCHAR LastChar(const TString& text) { return text.empty() ? TEXT(' ') : text.back(); }

TCHAR LastChar(const TCHAR* text) {
    if (!text || !*text) return TEXT(' ');
    return text[lstrlen(text) - 1];
}

TCHAR FirstChar(const TString& text) { return text.empty() ? TEXT(' ') : text.front(); }

void DropLastChar(TString& text) {
    if (!text.empty()) text.pop_back();
}

TCHAR SkipTo(TCHAR c, const TCHAR*& position) {
    if (!position) throw Exception("skipTo mit Nil-Pointer");
    while (*position && *position != c) ++position;
    return *position;
}

TCHAR UpCaseAnsi(TCHAR c) {
    const UChar u = static_cast<UChar>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 224 && u <= 254)) return static_cast<TCHAR>(u - 32);
    for (const TCasePair& pair : kSpecialPairs)
        if (u == pair.lower) return static_cast<TCHAR>(pair.upper);
    return c;
}

TCHAR LowCaseAnsi(TCHAR c) {
    const UChar u = static_cast<UChar>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 192 && u <= 222)) return static_cast<TCHAR>(u + 32);
    for (const TCasePair& pair : kSpecialPairs)
        if (u == pair.upper) return static_cast<TCHAR>(pair.lower);
    return c;
}

void UpperAnsi(TString& text) { std::transform(text.begin(), text.end(), text.begin(), UpCaseAnsi); }

void LowerAnsi(TString& text) { std::transform(text.begin(), text.end(), text.begin(), LowCaseAnsi); }

void TrimLeftBlanks(TString& text) { text.erase(0, text.find_first_not_of(TEXT(' '))); }

void TrimRightBlanks(TString& text) {
    const size_t last = text.find_last_not_of(TEXT(' '));
    text.erase(last == TString::npos ? 0 : last + 1);
}

void TrimBlanks(TString& text) {
    TrimRightBlanks(text);
    TrimLeftBlanks(text);
}

bool StartsWith(const TString& part, const TString& text) {
    return part.size() <= text.size() && text.compare(0, part.size(), part) == 0;
}

bool EndsWith(const TString& part, const TString& text) {
    return part.size() <= text.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

bool EndsWithText(const TString& part, const TString& text) { return EndsWith(Upper(part), Upper(text)); }

int PosText(const TString& part, const TString& text) { return PosFrom(Upper(part), Upper(text), 1); }

int PosFrom(const TString& part, const TString& text, int start) {
    if (part.empty()) return 0;
    const size_t found = text.find(part, static_cast<size_t>(std::max(start, 1) - 1));
    return found == TString::npos ? 0 : static_cast<int>(found) + 1;
}

int PosCharFrom(TCHAR c, const TString& text, int start) { return PosFrom(TString(1, c), text, start); }

int PosCharOrEnd(TCHAR c, const TString& text, int start) {
    const int found = PosCharFrom(c, text, start);
    return found ? found : static_cast<int>(text.size()) + 1;
}

int LastPosChar(TCHAR c, const TString& text) {
    const size_t found = text.rfind(c);
    return found == TString::npos ? 0 : static_cast<int>(found) + 1;
}

TString CutAtQuestionMark(const TString& text) { return text.substr(0, text.find(TEXT('?'))); }

bool SameTextIgnoringAsciiCase(const TString& a, const TString& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        TCHAR x = a[i], y = b[i];
        if (x >= TEXT('a') && x <= TEXT('z')) x = TCHAR(x - TEXT('a') + TEXT('A'));
        if (y >= TEXT('a') && y <= TEXT('z')) y = TCHAR(y - TEXT('a') + TEXT('A'));
        if (x != y) return false;
    }
    return true;
}

int AnsiCompareText(const TString& a, const TString& b) {
    return CompareString(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                         static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

int ParseIntText(const TString& text) {
    const bool negative = FirstChar(text) == TEXT('-');
    const bool hex = FirstChar(text) == TEXT('$');
    size_t index = negative || hex ? 1 : 0;
    return ReadDigits(text, index, text.size(), hex, negative);
}

int ParseIntAt(const TString& text, int& position) {
    const size_t end = std::min<size_t>(text.size(), 255);
    size_t index = static_cast<size_t>(std::max(position, 1) - 1);
    bool negative = false, minus = false, hex = false;
    for (;; ++index) {
        const TCHAR c = index < end ? text[index] : TCHAR(0);
        if ((c == TEXT('-') && hex) || (c == TEXT('$') && minus)) {
            position = 1;
            return 0;
        }
        if (c == TEXT('-')) {
            negative = !negative;
            minus = true;
        } else if (c == TEXT('$') && !hex) {
            hex = true;
        } else if (DigitValue(c, hex) >= 0) {
            break;
        } else {
            position = static_cast<int>(index) + 1;
            return 0;
        }
    }
    const int value = ReadDigits(text, index, end, hex, negative);
    position = static_cast<int>(index) + 1;
    return value;
}

TString IntToStr(long long value) {
    const std::string digits = std::to_string(value);
    return TString(digits.begin(), digits.end());
}

TString FormatThousands(int value) {
    const TString digits = IntToStr(value < 0 ? -static_cast<long long>(value) : value);
    TString result = value < 0 ? TEXT("-") : TEXT("");
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) result += TEXT('.');
        result += digits[i];
    }
    return result;
}

TString FormatSize(double bytes, bool shortUnit, const TString& decimalSeparator) {
    const TCHAR* unit = TEXT("B");
    double value = bytes;
    int decimals = 3;
    if (bytes < 1024.0) {
        decimals = 0;
    } else if (bytes < 1048576.0) {
        value = bytes / 1024.0;
        unit = TEXT("KB");
    } else if (bytes >= 1073741824.0) {
        value = bytes / 1073741824.0;
        unit = TEXT("GB");
    } else {
        value = bytes / 1048576.0;
        unit = TEXT("MB");
    }
    char number[64] = {};
#ifdef _WIN32
    // msvcrt's formatter: MinGW's C99 one would add a fifth to the self-extractor's size.
    _snprintf(number, sizeof number - 1, "%.*f", decimals, value);
#else  // the native build of the script checker
    std::snprintf(number, sizeof number, "%.*f", decimals, value);
#endif
    TString result;
    for (const char* p = number; *p; ++p) {
        if (*p == '.')
            result += decimalSeparator;
        else
            result += static_cast<TCHAR>(*p);
    }
    result += TEXT(' ');
    result += unit;
    if (!shortUnit) result += TEXT("yte");
    return result;
}

TString FormatSize(double bytes, bool shortUnit) {
    TCHAR separator[8] = TEXT(".");
    GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
    return FormatSize(bytes, shortUnit, separator);
}

std::vector<TString> SplitLines(const TString& text) {
    std::vector<TString> lines;
    for (size_t i = 0; i < text.size();) {
        const size_t end = std::min(text.find_first_of(TEXT("\r\n"), i), text.size());
        lines.push_back(text.substr(i, end - i));
        i = end;
        if (i < text.size() && text[i] == TEXT('\r')) ++i;
        if (i < text.size() && text[i] == TEXT('\n')) ++i;
    }
    return lines;
}

