#pragma once
// A small TrueType font made by the tests themselves: one square glyph for
// "A", a Latin-1 code page, and the given family name. Enough for the font
// functions of the system to load, and owned by this project.
#include <string>

// The bytes of the font file.
std::string TestFontBytes(const std::string& familyName);
// Writes the font file; false when it cannot be written.
bool WriteTestFont(const std::string& path, const std::string& familyName);
