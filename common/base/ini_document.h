#pragma once
// The library's own INI document: an in-memory copy of an INI-format text
// file (code page 1252 bytes) with its own line syntax, case-insensitive
// lookup and write-back. It does not use the private-profile functions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One section: keys with values in file order, duplicates allowed. An entry
// with an empty key is a verbatim line (comment or line without "=") whose
// value is the whole line.
class TSection_i {
public:
    static constexpr std::size_t MaxKeyLength = 254;

    TSection_i() = default;
    ~TSection_i() { Clear(); }
    TSection_i(const TSection_i&) = delete;
    TSection_i& operator=(const TSection_i&) = delete;

    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::string& Key(int index) const { return entries_[index].Key; }
    const std::string& Value(int index) const { return entries_[index].Value; }

    // Index of the first entry whose key equals key, letter case ignored
    // (user locale); -1 when there is none.
    int IndexOf(const std::string& key) const;
    void Add(const std::string& key, const std::string& value);
    void SetValue(int index, const std::string& value) { entries_[index].Value = value; }
    void Delete(int index) { entries_.erase(entries_.begin() + index); }

    // Appends one line of the file as an entry (or drops it when nothing
    // follows its "=").
    void ParseLine(const std::string& line);

private:
    struct TEntry {
        std::string Key;
        std::string Value;
    };
    std::vector<TEntry> entries_;
};

class TIni {
public:
    static constexpr int LineLimit = 499;  // a line keeps at most 498 characters
    static constexpr std::size_t MaxSectionNameLength = 80;

    // Loads fileName when it is not empty and exists; otherwise the
    // document starts empty.
    explicit TIni(const std::string& fileName);
    // Saves when modified, dropping a failed save's error: owners that must
    // see it call Save() first.
    ~TIni();
    TIni(const TIni&) = delete;
    TIni& operator=(const TIni&) = delete;

    // The stored value; defaultValue when the section or key is missing or
    // the value is empty. A modified document whose file is more than about
    // ten seconds old (or missing) is saved first.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue);
    // The value (first 20 characters) converted like the platform's integer
    // conversion; defaultValue when empty, 0 when it is not a number.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue);
    // The same conversion to 64 bits.
    std::int64_t ReadInt64(const std::string& section, const std::string& key, std::int64_t defaultValue);
    // defaultValue when empty; false only for exactly "0".
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue);
    // Adds, replaces or (with an empty value) deletes the first entry of key;
    // creates the section when missing.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Writes the file when the document is modified; a failed write raises
    // the stream's error.
    void Save();

    // One line as the loader reads it (already cut at LineLimit, without
    // its line end): "[" starts a section, other lines are entries of the
    // current one. Returns the name of the section the line went to. The
    // script checker feeds lines through here to know where each one went.
    const std::string& LoadLine(const std::string& line);
    // The section of that name (case ignored); nullptr when there is none.
    const TSection_i* FindSection(const std::string& name) const;

    const std::string& FileName() const { return fileName_; }
    // Packed DOS date-time of the file after the last load or save; -1 when
    // it did not exist then, 0 before any load or save.
    int FileStamp() const { return fileStamp_; }
    bool Modified() const { return modified_; }

private:
    struct TNamedSection {
        std::string Name;
        std::unique_ptr<TSection_i> Section;
    };

    void LoadFromFile();
    void SaveToFile();
    TSection_i& SectionOf(const std::string& name);
    std::vector<TNamedSection>::const_iterator LowerBound(const std::string& name) const;

    std::string fileName_;
    std::vector<TNamedSection> sections_;  // sorted by name, case ignored
    TSection_i* loadSection_ = nullptr;    // where LoadLine puts entries
    std::string loadName_;
    int fileStamp_ = 0;
    bool modified_ = false;
};
