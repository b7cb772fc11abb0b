#include "ini_document.h"

#include <limits>
#include <type_traits>

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "file_stream.h"
#include "utilities.h"

namespace {
constexpr unsigned kStreamBuffer = 65280;  // the stream cuts it to its maximum

// The platform's integer conversion: leading spaces, optional sign, then
// hexadecimal after "$", "x", "X" or "0x", else decimal. Any stray
// character (a trailing blank too) or an overflow fails.
template <typename Signed>
bool ConvertInteger(const std::string& text, Signed& result) {
    using Unsigned = std::make_unsigned_t<Signed>;
    constexpr Unsigned kLargest = static_cast<Unsigned>((std::numeric_limits<Signed>::max)());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) return false;

    Unsigned value = 0;
    for (; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        if (hex) {
            if (value > (kLargest >> 3)) return false;  // one hex digit more than the type holds
            value = value * 16 + digit;
        } else {
            // Decimal stays within the signed range; the limit is one
            // higher for a negative number.
            const Unsigned limit = negative ? kLargest + 1 : kLargest;
            if (value > (limit - digit) / 10) return false;
            value = value * 10 + digit;
        }
    }
    // Hexadecimal fills all bits; negation wraps like the platform's.
    if (negative) value = Unsigned(0) - value;
    result = static_cast<Signed>(value);
    return true;
}
}  // namespace

// ---- TSection_i -------------------------------------------------------------

int TSection_i::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (AnsiCompareText(entries_[i].Key, key) == 0) return static_cast<int>(i);
    }
    return -1;
}

void TSection_i::Add(const std::string& key, const std::string& value) { entries_.push_back(TEntry{key, value}); }

void TSection_i::ParseLine(const std::string& line) {
    std::size_t equals = line.find('=');
    if (line.empty() || line[0] == ';' || equals == std::string::npos) {
        Add(std::string(), line);
        return;
    }
    if (equals + 1 == line.size()) return;  // nothing after "=": no entry

    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        value = value.substr(1, value.size() - 2);
    }
    std::string key = line.substr(0, std::min(equals, MaxKeyLength));
    TrimBlanks(key);
    Add(key, value);
}

// ---- TIni -------------------------------------------------------------------

TIni::TIni(const std::string& fileName) : fileName_(fileName) {
    if (!fileName_.empty() && FileAgeOf(fileName_) != -1) LoadFromFile();
}

TIni::~TIni() {
    try {
        Save();
    } catch (...) {
    }
}

void TIni::Save() {
    if (modified_) SaveToFile();
}

std::vector<TIni::TNamedSection>::const_iterator TIni::LowerBound(const std::string& name) const {
    return std::lower_bound(sections_.begin(), sections_.end(), name, [](const TNamedSection& s, const std::string& n) {
        return AnsiCompareText(s.Name, n) < 0;
    });
}

const TSection_i* TIni::FindSection(const std::string& name) const {
    auto it = LowerBound(name);
    if (it != sections_.end() && AnsiCompareText(it->Name, name) == 0) return it->Section.get();
    return nullptr;
}

TSection_i& TIni::SectionOf(const std::string& name) {
    auto it = LowerBound(name);
    if (it != sections_.end() && AnsiCompareText(it->Name, name) == 0) return *it->Section;
    auto inserted = sections_.insert(it, TNamedSection{name, std::make_unique<TSection_i>()});
    return *inserted->Section;
}

void TIni::LoadFromFile() {
    if (fileName_.empty()) return;
    sections_.clear();
    fileStamp_ = FileAgeOf(fileName_);

    TFStream stream(kStreamBuffer);
    stream.FileName = fileName_;
    if (!stream.OpenRead()) return;

    char line[LineLimit + 1];
    loadSection_ = nullptr;
    loadName_.clear();
    while (!stream.Eof()) {
        stream.ReadLine(line, LineLimit);
        LoadLine(line);
    }
    stream.Close();
}

const std::string& TIni::LoadLine(const std::string& line) {
    if (line.empty()) return loadName_;
    if (line[0] == '[') {
        loadName_ = line.substr(1, MaxSectionNameLength);
        std::size_t close = loadName_.find(']');
        if (close != std::string::npos) loadName_.resize(close);
        loadSection_ = &SectionOf(loadName_);
    } else {
        if (!loadSection_) loadSection_ = &SectionOf(loadName_);
        loadSection_->ParseLine(line);
    }
    return loadName_;
}

void TIni::SaveToFile() {
    if (fileName_.empty()) return;
    TFStream stream(kStreamBuffer);
    stream.FileName = fileName_;
    stream.OpenWrite();
    for (const TNamedSection& named : sections_) {
        const TSection_i& section = *named.Section;
        if (section.Count() == 0) continue;
        if (!named.Name.empty()) stream.WriteLine("[" + named.Name + "]");
        for (int i = 0; i < section.Count(); ++i) {
            if (!section.Key(i).empty()) stream.WriteString(section.Key(i) + "=");
            stream.WriteLine(section.Value(i));
        }
        stream.WriteLine(std::string());
    }
    modified_ = false;
    stream.Close();
    fileStamp_ = FileAgeOf(fileName_);
}

std::string TIni::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) {
    // Keeps the file close to the document while a long operation writes:
    // "- 5" in the packed form is about ten seconds.
    if (modified_ && fileStamp_ < NowAsFileDate() - 5) SaveToFile();

    const TSection_i* found = FindSection(section);
    if (!found) return defaultValue;
    int index = found->IndexOf(key);
    if (index < 0 || found->Value(index).empty()) return defaultValue;
    return found->Value(index);
}

int TIni::ReadInteger(const std::string& section, const std::string& key, int defaultValue) {
    std::string text = ReadString(section, key, std::string()).substr(0, 20);
    if (text.empty()) return defaultValue;
    std::int32_t value = 0;
    return ConvertInteger(text, value) ? value : 0;
}

std::int64_t TIni::ReadInt64(const std::string& section, const std::string& key, std::int64_t defaultValue) {
    std::string text = ReadString(section, key, std::string()).substr(0, 30);
    if (text.empty()) return defaultValue;
    std::int64_t value = 0;
    return ConvertInteger(text, value) ? value : 0;
}

bool TIni::ReadBool(const std::string& section, const std::string& key, bool defaultValue) {
    std::string text = ReadString(section, key, std::string());
    if (text.empty()) return defaultValue;
    return text != "0";
}

void TIni::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    TSection_i& target = SectionOf(section);
    int index = target.IndexOf(key);
    if (index < 0) {
        if (value.empty()) return;
        target.Add(key, value);
    } else {
        if (target.Value(index) == value) return;  // byte for byte: case counts
        if (value.empty()) {
            target.Delete(index);
        } else {
            target.SetValue(index, value);
        }
    }
    modified_ = true;
}
