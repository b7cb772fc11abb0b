#pragma once
// Text operations on code page 1252 (8-bit build) or UTF-16 (wide build).
// Positions are 1-based; 0 means "not found".
#include "tstring.h"

#include <vector>

// Last character, or a blank when the text is empty (or a null pointer).
TCHAR LastChar(const TString& text);
TCHAR LastChar(const TCHAR* text);
// First character, or a blank when the text is empty.
TCHAR FirstChar(const TString& text);
// Removes the last character when there is one.
void DropLastChar(TString& text);
// Advances position to the next c or to the terminating NUL and returns the
// character found there. A null position raises "skipTo mit Nil-Pointer".
TCHAR SkipTo(TCHAR c, const TCHAR*& position);

// Case mapping by the fixed code page 1252 table, independent of the locale.
TCHAR UpCaseAnsi(TCHAR c);
TCHAR LowCaseAnsi(TCHAR c);
void UpperAnsi(TString& text);
void LowerAnsi(TString& text);

// Remove spaces (code 32 only) at both ends, at the left, at the right.
void TrimBlanks(TString& text);
void TrimLeftBlanks(TString& text);
void TrimRightBlanks(TString& text);

// Case-sensitive; false when part is longer than text.
bool StartsWith(const TString& part, const TString& text);
bool EndsWith(const TString& part, const TString& text);
// As EndsWith, comparing with UpCaseAnsi.
bool EndsWithText(const TString& part, const TString& text);
// First occurrence of part, comparing with UpCaseAnsi; 0 when either is empty.
int PosText(const TString& part, const TString& text);
// Case-sensitive occurrence of part at or after start (below 1 counts as 1).
int PosFrom(const TString& part, const TString& text, int start);
int PosCharFrom(TCHAR c, const TString& text, int start);
// As PosCharFrom, but length + 1 when absent.
int PosCharOrEnd(TCHAR c, const TString& text, int start);
int LastPosChar(TCHAR c, const TString& text);
// The text before its first "?" (all of it when there is none).
TString CutAtQuestionMark(const TString& text);

// Equal when only the case of the letters A to Z differs.
bool SameTextIgnoringAsciiCase(const TString& a, const TString& b);

// The text split into lines at CR LF, LF or CR; a line break at the end adds no empty line.
std::vector<TString> SplitLines(const TString& text);

// Case-ignoring comparison by the user's locale (the sort order of lists): <0, 0 or >0.
int AnsiCompareText(const TString& a, const TString& b);

// Optional "-" or "$" (hexadecimal), then digits; stops at the first other
// character and gives the value read so far (0 without digits).
int ParseIntText(const TString& text);
// Reads a number at position (of at most the first 255 characters): a run of
// "-" (each one switches the sign) or one "$" (hexadecimal), then digits;
// position ends after the digits. A stray character before the digits gives 0
// with position on it; "$" and "-" mixed give 0 with position reset to 1.
int ParseIntAt(const TString& text, int& position);


// The number in decimal.
TString IntToStr(long long value);
// Decimal digits with "." between groups of three: 1.234.567.
TString FormatThousands(int value);
// Bytes as "B", "KB", "MB" or "GB" (3 decimals from KB on, the user's decimal
// separator); without shortUnit the unit ends in "yte" (Byte, KByte, ...).
TString FormatSize(double bytes, bool shortUnit);
// The same with a given decimal separator.
TString FormatSize(double bytes, bool shortUnit, const TString& decimalSeparator);
