/*
 * Reads an install or uninstall script and reports, with file and line, where it would not do in
 * Setup or Erasor what it seems to say. CheckScript is the way in: a Script parses the file into
 * sections and entries, DecideKind picks the kind, and InstallCheck or CheckUninstall walks the
 * entries while a Checker collects the findings. The values are run through the same placeholder,
 * mask and list rules that the programs use, and file entries are compared with the folders on
 * disk. An install script whose part names an uninstall script has that one read and checked too,
 * and the two are then compared. The checks hold pointers into the Script, so it must outlive
 * them, and the files that parts use must be gathered from every part before the leftover files
 * are listed.
 */
#include "script_checker.h"

#include "sha256.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "directory_placeholders.h"
#include "erasor_refusals.h"
#include "file_entries.h"
#include "file_stream.h"
#include "ini_document.h"
#include "list_numbers.h"
#include "packer.h"
#include "platform.h"
#include "quoted_program.h"
#include "registry_placeholders.h"
#include "removal_paths.h"
#include "section_keys.h"
#include "text_utilities.h"

namespace fs = std::filesystem;

namespace {

// Letter case as Windows folds it for these names: code page 1252.
std::string Lower(std::string text) {
    // Works on the by-value copy, so the caller keeps its own spelling for messages while the
    // folded text serves as map key or for comparing.
    LowerAnsi(text);
    return text;
}

// Compares whole names, so a numbered key ending in 1 does not match the one ending in 10.
bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Strips blanks at both ends and leaves tabs alone; text made of blanks alone becomes empty.
void Trim(std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // A non-blank character is known to exist here, so the second search cannot fail. With "  ab "
    // first is 2 and the last hit is 3, which gives a length of 2.
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One key with its value, spelt as in the file. Line counts from 1, as editors do.
struct Entry {
    std::string Key;
    std::string Value;
    int Line = 0;
};

// Everything under one name, even when its head appears several times in the file. Line is that of
// the first head and stays 0 for entries that stand before any head.
struct Section {
    std::string Name;
    int Line = 0;
    std::vector<Entry> Entries;  // file order, duplicates kept
};

// A script read through the programs' INI document, with the line of every
// section head and entry.
class Script {
public:
    // Reads all lines first and then feeds them to the document, noting which line produced which
    // entry. profileRules selects how Erasor sees the file, otherwise it is read as Setup does.
    // False means the file could not be opened. Nothing is cleared first, so a second Read on the
    // same object would add its entries to those of the first.
    bool Read(const fs::path& path, bool profileRules) {
        // The lines as the document's own loader reads them, fed to it one by one.
        TFStream stream(TFStream::MaxBufferSize);
        stream.FileName = path.string();
        if (!stream.OpenRead()) return false;
        std::vector<std::string> lines;
        // One byte more than the limit given to ReadLine leaves room for the closing NUL, on which
        // building the string from the buffer depends.
        char buffer[TIni::LineLimit + 1];
        while (!stream.Eof()) {
            stream.ReadLine(buffer, TIni::LineLimit);
            lines.emplace_back(buffer);
        }
        stream.Close();

        TIni document{std::string()};
        std::string current;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            // An LF still inside a line was not taken as a line end by the loader. The line is
            // noted here and InstallCheck::Run warns about it; under the profile rules it is not
            // collected.
            if (!profileRules && line.find('\n') != std::string::npos) lostLines_.push_back(int(n) + 1);
            // The count before loading is compared with the count afterwards. Growth shows that
            // the line added an entry, so the line need not be parsed a second time here, where
            // the rules could drift from the document's own.
            const TSection_i* before = document.FindSection(current);
            const int countBefore = before ? before->Count() : 0;
            current = document.LoadLine(line);
            // Made even if no entry follows, so that a section with nothing but its head still
            // counts as present for Find.
            Section& section = SectionNamed(current);
            if (!line.empty() && line[0] == '[') {
                // A repeated head keeps the first line number, and its entries join those already
                // gathered under that name.
                if (section.Line == 0) section.Line = int(n) + 1;
                continue;
            }
            // Looked up again because loading the line may have created the section.
            const TSection_i* after = document.FindSection(current);
            if (!after || after->Count() == countBefore) continue;
            // The new entry is the last one: when the count goes from 3 to 4, it has index 3.
            const int index = after->Count() - 1;
            if (after->Key(index).empty()) continue;  // a comment
            std::string value = after->Value(index);
            // The profile functions trim values and cut them at 2047 characters.
            if (profileRules) {
                Trim(value);
                if (value.size() > 2047) value.resize(2047);
                // An entry left without a value counts as absent. A numbered entry that holds
                // blanks alone therefore shows up later as a gap in its list and not as an empty
                // entry.
                if (value.empty()) continue;
            }
            section.Entries.push_back(Entry{after->Key(index), value, int(n) + 1});
        }
        // The profile functions do not read lines before the first section.
        if (profileRules) sections_.erase(std::string());
        return true;
    }

    // Null when the script has no such section. The pointer stays good as long as the Script does,
    // since map nodes do not move and sections are added in Read alone.
    const Section* Find(const std::string& name) const {
        auto it = sections_.find(Lower(name));
        return it == sections_.end() ? nullptr : &it->second;
    }
    // The first entry of key, as the programs take it.
    const Entry* Value(const std::string& section, const std::string& key) const {
        // Null stands for a missing section as well as a missing key; callers that need the line
        // number use this and not Text.
        const Section* s = Find(section);
        if (!s) return nullptr;
        // Entries are in file order, so the first hit is the one that counts. CheckKeys warns
        // about later duplicates on the same ground.
        for (const Entry& e : s->Entries)
            if (SameText(e.Key, key)) return &e;
        return nullptr;
    }
    // A missing key and an empty value look alike here, which suits the lists, since both end
    // them.
    std::string Text(const std::string& section, const std::string& key) const {
        const Entry* e = Value(section, key);
        return e ? e->Value : std::string();
    }
    // The order is that of the folded names and not of the file, so warnings found while looping
    // over it come out of line order until CheckScript sorts them.
    const std::map<std::string, Section>& Sections() const { return sections_; }
    // Lines that hold a lone LF: the text after it belongs to the same line.
    const std::vector<int>& LostLines() const { return lostLines_; }

private:
    // Finds or creates the section under its folded name. The first spelling met is the one that
    // messages show.
    Section& SectionNamed(const std::string& name) {
        Section& s = sections_[Lower(name)];
        if (s.Name.empty()) s.Name = name;
        return s;
    }
    // Keyed by the name after Lower; a lookup with the raw spelling would miss.
    std::map<std::string, Section> sections_;
    std::vector<int> lostLines_;
};

// ---- what the programs read -------------------------------------------------

// Edit distance with swapped neighbours as one step, letters compared
// without case.
std::size_t Distance(const std::string& a, const std::string& b) {
    // Fills a table in which d[i][j] is the cost of turning the first i letters of one name into
    // the first j letters of the other. The last cell is the answer.
    const std::string x = Lower(a), y = Lower(b);
    std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
    // Against an empty prefix the cost is the number of letters, all of them removed or all of
    // them inserted.
    for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        for (std::size_t j = 1; j <= y.size(); ++j) {
            // The cheapest of dropping a letter, inserting one, or replacing one, which is free
            // when the two letters agree.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            // Two neighbours in swapped order cost one step from the cell two back in both
            // directions. "Gruop" is thus 1 away from "Group", where plain replacing would make it
            // 2.
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// " (did you mean X?)" for the closest candidate within a third of its length.
std::string Suggestion(const std::string& name, const std::vector<std::string>& candidates) {
    // Keeps the nearest candidate seen so far. On a tie the earlier one stays, so the order of the
    // list decides.
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& c : candidates) {
        const std::size_t d = Distance(name, c);
        if (best.empty() || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    // The limit is a third of the longer name, rounded down, but at least 1. "Grop" for "Group"
    // has distance 1 and limit 5 / 3 = 1, so it is suggested; names of nine letters may differ by
    // 3. Anything further off yields no suggestion instead of a misleading one.
    if (best.empty() || bestDistance > std::max<std::size_t>(1, std::max(name.size(), best.size()) / 3)) return {};
    return " (did you mean " + best + "?)";
}

// A key cut before its trailing digits; the two parts joined give the key back. Digits stays text
// so that leading zeros and the length can still be judged.
struct KeyName {
    std::string Stem;
    std::string Digits;
};

// "Abc12" gives "Abc" and "12", "7" gives an empty stem and "7", and a key without trailing digits
// gives empty Digits. The cast is needed because isdigit is undefined for negative values, which
// letters above 127 may have as plain char.
KeyName SplitKey(const std::string& key) {
    std::size_t end = key.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(key[end - 1]))) --end;
    return {key.substr(0, end), key.substr(end)};
}

// Gathers the findings for one file, whose name it puts on each of them, and holds the key checks
// that both kinds of script share.
class Checker {
public:
    explicit Checker(std::string file) : file_(std::move(file)) {}

    void Warn(int line, const std::string& text) { out_.push_back(ScriptDiagnostic{file_, line, text}); }
    // The last member marks the finding as a note, which FormatDiagnostic prints as such in place
    // of a warning.
    void Note(int line, const std::string& text) { out_.push_back(ScriptDiagnostic{file_, line, text, true}); }
    // Handed out as a changeable reference so that callers can move the findings out, as
    // CheckUninstallPair and CheckScript do.
    std::vector<ScriptDiagnostic>& Out() { return out_; }

    // Unknown keys, duplicates, gaps and over-long numbers of one section.
    void CheckKeys(const Section& section, const TSectionKeys& keys, const std::string& program) {
        // List keys are suggested with the unknown key's own number.
        auto names = [&](const std::string& key) {
            // The unknown key's number is carried over, so a misspelt key ending in 3 is compared
            // with each list stem followed by 3 and the number itself adds no distance. A key
            // without digits is compared with entry 1 of each list.
            std::string digits = SplitKey(key).Digits;
            if (digits.empty()) digits = "1";
            std::vector<std::string> candidates;
            for (const char* k : keys.Plain) candidates.push_back(k);
            // An empty stem means a list of bare numbers. Its candidate would be digits alone,
            // which helps nobody as a suggestion, so it is left out.
            for (const char* l : keys.Lists)
                if (*l) candidates.push_back(l + digits);
            for (const auto& p : keys.Paired) candidates.push_back(p.Stem + digits);
            return candidates;
        };

        std::map<std::string, const Entry*> seen;
        // Using numbers as inner keys puts 10 after 9, where text would put it right after 1. The
        // search for gaps below depends on that order.
        std::map<std::string, std::map<long long, const Entry*>> lists;  // stem -> number -> entry
        for (const Entry& e : section.Entries) {
            const std::string key = Lower(e.Key);
            // Duplicates are sorted out before anything else, so a repeated key is reported once
            // as a duplicate and is not judged again as unknown or as part of a list.
            auto first = seen.find(key);
            if (first != seen.end()) {
                Warn(e.Line, "duplicate key " + e.Key + " in [" + section.Name + "]: " + program +
                                 " uses only the first one (line " + std::to_string(first->second->Line) + ")");
                continue;
            }
            seen[key] = &e;
            // Plain keys are tried before the key is split, so one whose name ends in a digit is
            // not mistaken for a list entry.
            if (std::any_of(keys.Plain.begin(), keys.Plain.end(), [&](const char* k) { return SameText(k, e.Key); }))
                continue;
            const KeyName name = SplitKey(e.Key);
            // Without digits it cannot belong to a list, and the plain names have been tried
            // already.
            if (name.Digits.empty()) {
                Warn(e.Line, "unknown key " + e.Key + " in [" + section.Name + "]: " + program + " never reads it" +
                                 Suggestion(e.Key, names(e.Key)));
                continue;
            }
            const char* list = nullptr;
            for (const char* l : keys.Lists)
                if (SameText(l, name.Stem)) list = l;
            // A paired stem is a known name and has its digits checked, but it is not entered in
            // lists, so gaps in its numbers are not reported.
            const auto paired = std::find_if(keys.Paired.begin(), keys.Paired.end(),
                                             [&](const auto& p) { return SameText(p.Stem, name.Stem); });
            if (!list && paired == keys.Paired.end()) {
                Warn(e.Line, "unknown key " + e.Key + " in [" + section.Name + "]: " + program + " never reads it" +
                                 Suggestion(e.Key, names(e.Key)));
                continue;
            }
            // The test catches the number 0 itself too, so whatever gets into lists is at least 1.
            if (name.Digits[0] == '0') {
                Warn(e.Line, e.Key + " is never read: list numbers have no leading zeros");
                continue;
            }
            // The limit is a count of digits: with a limit of 2, entry 99 passes and entry 100 is
            // reported.
            const int digits = ListDigits(list ? list : paired->Stem);
            if (digits != kAnyListNumber && int(name.Digits.size()) > digits) {
                Warn(e.Line, e.Key + " is never read: the " + name.Stem + " list ends at " + std::to_string(digits) +
                                 " digits");
                continue;
            }
            // Eighteen digits stay below the 64-bit limit of about 9.2 * 10^18, so stoll cannot
            // throw. Longer numbers take no part in the search for gaps.
            if (list && name.Digits.size() <= 18) lists[Lower(name.Stem)][std::stoll(name.Digits)] = &e;
        }
        for (const auto& [stem, entries] : lists) {
            // The number that the list needs next. With entries 1, 2 and 4 it stands at 3 when 4
            // comes up. It does not advance after a gap, so a following 5 is reported against the
            // missing 3 as well.
            long long next = 1;
            for (const auto& [number, entry] : entries) {
                if (number != next) {
                    // Takes the stem from the entry itself, so the missing key is spelt the way
                    // the script spells its neighbours.
                    const std::string missing = SplitKey(entry->Key).Stem + std::to_string(next);
                    Warn(entry->Line, entry->Key + " is never read: the list ends at the missing " + missing);
                    continue;
                }
                if (entry->Value.empty()) {
                    // An empty entry ends the list as well; it is the gap itself.
                    next = -1;
                    continue;
                }
                ++next;
            }
        }
    }

    // Reports the head of the section with the nearest known name. For an install script the known
    // names include the parts that [Project] lists, so a misspelt part section is matched against
    // those too.
    void UnknownSection(const Section& section, const std::vector<std::string>& known, const std::string& program) {
        Warn(section.Line, "unknown section [" + section.Name + "]: " + program + " never reads it" +
                               Suggestion(section.Name, known));
    }

private:
    std::string file_;
    // In the order found; CheckScript sorts by file and line at the end.
    std::vector<ScriptDiagnostic> out_;
};

// ---- files ------------------------------------------------------------------

// A file's name as the scripts spell it: code page 1252 (the name as it is
// when Windows could not hold it anyway).
std::string ScriptName(const fs::path& file) {
    // Goes through the packer's own conversion. An umlaut is then one byte, as it is in the
    // script, and a "?" in a mask takes it as one character, where UTF-8 would need two.
    const std::string name = platform::PathToUtf8(file.filename());
    try {
        return ArchiveName(name);
    } catch (const PackError&) {
        return name;
    }
}

// Windows' matching of a mask against a name: letters without case, "*" any
// run, "?" one character; "*.*" matches names without a dot too.
bool MaskMatches(const std::string& mask, const std::string& name) {
    if (mask == "*.*") return true;
    const std::string m = Lower(mask), n = Lower(name);
    // Positions in the mask and the name, with the place of the latest "*" and the point in the
    // name from which it can be retried. No recursion is needed, because an earlier star never has
    // to be reconsidered once a later one is reached.
    std::size_t mi = 0, ni = 0, star = std::string::npos, resume = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
            ++mi;
            ++ni;
        } else if (mi < m.size() && m[mi] == '*') {
            // The star is first tried with an empty run; resume marks where that run would begin.
            star = mi++;
            resume = ni;
        } else if (star != std::string::npos) {
            // On a mismatch the latest star takes one more character and the rest of the mask
            // starts again behind it. For "*ab" against "aab" the first try fails at the second
            // "a", then the star takes one "a" and "ab" fits.
            mi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*') ++mi;
    // Stars left at the end match nothing and have been skipped. Any other character left over has
    // no counterpart in the name.
    return mi == m.size();
}

// Empty pieces and "." are dropped, so leading and doubled backslashes do no harm: "\a\\.\b" gives
// "a" and "b". A ".." is kept, and FindNoCase then finds nothing, since folder listings do not
// contain it.
std::vector<std::string> SplitBackslashes(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream stream(path);
    std::string part;
    while (std::getline(stream, part, '\\'))
        if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
}

// The folder below base named by a Windows relative path, letters compared
// without case; nothing when a step does not exist.
std::optional<fs::path> FindNoCase(const fs::path& base, const std::string& relative) {
    // Goes down one level at a time and compares with the listing, because a file system that
    // minds letter case would not find a name spelt differently in the script. An empty relative
    // path gives base itself, unchecked. The last step may be a file as well as a folder; the
    // script lookups use that.
    fs::path at = base;
    for (const std::string& part : SplitBackslashes(relative)) {
        std::error_code error;
        std::optional<fs::path> found;
        // With the error code, a level that cannot be listed, such as a file, gives an empty loop
        // instead of an exception, and the search ends with nothing.
        for (const auto& item : fs::directory_iterator(at, error)) {
            if (SameText(ScriptName(item.path()), part)) {
                found = item.path();
                break;
            }
        }
        if (!found) return std::nullopt;
        at = *found;
    }
    return at;
}

// Files matching a "folder\mask" pattern below folder (relative names with
// "\"), every level down with subfolders.
std::vector<std::string> MatchingFiles(const fs::path& folder, const std::string& pattern, bool subfolders) {
    // Splits the pattern at its last backslash, finds the folder part and tests the names in it
    // against the mask. The results are relative to folder and not to the folder part, so
    // CheckFiles can simply append them to folder.
    std::vector<std::string> found;
    const std::size_t slash = pattern.rfind('\\');
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // "bin\*.dll" gives the prefix "bin" and the mask "*.dll". Wildcards have no effect in the
    // prefix, which is compared as a plain name.
    const std::string prefix = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
    const auto start = FindNoCase(folder, prefix);
    // The prefix may lead to a file, since FindNoCase accepts any entry; then nothing matches.
    if (!start || !fs::is_directory(*start)) return found;
    std::error_code error;
    auto visit = [&](const fs::path& file) {
        if (MaskMatches(mask, ScriptName(file))) found.push_back(platform::PathToUtf8(file.lexically_relative(folder)));
    };
    if (subfolders) {
        for (const auto& item : fs::recursive_directory_iterator(*start, error))
            if (item.is_regular_file()) visit(item.path());
    } else {
        for (const auto& item : fs::directory_iterator(*start, error))
            if (item.is_regular_file()) visit(item.path());
    }
    return found;
}

// ---- placeholders -----------------------------------------------------------

// How a program expands a key's value before use, in order. RawRegistry:
// directory placeholders only, registry placeholders written as they are on
// purpose.
enum class Expansion { Dir, RawRegistry, Registry, RegistryThenDir, DirThenRegistry };

// One row of the tables below. A key without a row is one the program takes as written. The same
// stem may have two rows, plain and List, when it occurs both with and without a number.
struct ExpandedKey {
    const char* Key;
    Expansion How;
    bool DirHasValue;   // %DIR% has a value in this key
    bool List = false;  // Key is the stem of a numbered list
};

// [Project] keys. Path is the one row with directory placeholders, and %DIR% has no value there;
// the other rows take registry placeholders alone.
constexpr ExpandedKey kProjectExpanded[] = {{ScriptKey::Path, Expansion::Dir, false},
                                            {ScriptKey::ParentGroup, Expansion::Registry, false},
                                            {ScriptKey::Memo, Expansion::Registry, false},
                                            {ScriptKey::RegistryNode, Expansion::Registry, false},
                                            {ScriptKey::Part, Expansion::Registry, false, true},
                                            {ScriptKey::Win, Expansion::Registry, false, true},
                                            {ScriptKey::WSys, Expansion::Registry, false, true},
                                            {ScriptKey::W32Sys, Expansion::Registry, false, true},
                                            {ScriptKey::WinSys, Expansion::Registry, false, true},
                                            {ScriptKey::Exec, Expansion::Registry, false, true},
                                            {ScriptKey::Font, Expansion::Registry, false, true},
                                            {ScriptKey::FontName, Expansion::Registry, false, true}};
// Keys of a part's section. Order matters where both kinds are expanded, because the second step
// also sees what the first one inserted: Extension does the directories first, the RegistryThenDir
// rows do them last.
constexpr ExpandedKey kPartExpanded[] = {{ScriptKey::Dir, Expansion::Dir, false},
                                         {ScriptKey::TDir, Expansion::RegistryThenDir, true},
                                         {ScriptKey::Register, Expansion::RegistryThenDir, true},
                                         {ScriptKey::Register, Expansion::RegistryThenDir, true, true},
                                         {ScriptKey::RegisterX, Expansion::RawRegistry, true, true},
                                         {ScriptKey::Extension, Expansion::DirThenRegistry, true},
                                         {ScriptKey::UnInst, Expansion::RegistryThenDir, true},
                                         {ScriptKey::UIcon, Expansion::RegistryThenDir, true},
                                         {ScriptKey::Execute, Expansion::RegistryThenDir, true},
                                         {ScriptKey::Icon, Expansion::Registry, false},
                                         {ScriptKey::DefDir, Expansion::RegistryThenDir, true},
                                         {ScriptKey::Parm, Expansion::RegistryThenDir, true}};

// Written as an escape for the one byte, so the encoding of this source does not matter; in UTF-8
// the sign takes two bytes and would not fit a char.
constexpr char kRegistryMark = '\xA7';  // "§" in code page 1252

// A key as a message names it: numbered entries with their section.
std::string Where(const std::string& section, const std::string& key) {
    // A bare number says little on its own, so entry 3 of [DelFiles] becomes "[DelFiles] entry 3";
    // a key with a stem is named as it is.
    if (SplitKey(key).Stem.empty()) return "[" + section + "] entry " + key;
    return key;
}

// Expands the registry placeholders with the program's own walk and a
// stand-in for every value, reporting what the walk cannot resolve.
void CheckRegistryPlaceholders(Checker& checker, int line, const std::string& where, std::string& text,
                               TRegistryDialect dialect, const std::string& program) {
    // text is rewritten in place. The callback is asked for each placeholder the walk meets,
    // reports those it cannot resolve and returns what is to be inserted.
    ExpandRegistryPlaceholdersWith(text, dialect, [&](TRegistryLookup how, const std::string& name) {
        switch (how) {
        case TRegistryLookup::Unclosed:
            checker.Warn(line, "registry placeholder without closing \"%\" in " + where + ": " + program + " keeps \"" +
                                   name + "\" as written");
            return std::string();
        case TRegistryLookup::Unresolved:
            checker.Warn(line, "registry placeholder %" + std::string(1, kRegistryMark) + name + "% in " + where +
                                   " has no root letter: " + program +
                                   " reads only registry paths here and inserts empty text");
            return std::string();
        // The inserted text holds no "%", so a directory check that runs afterwards finds no
        // placeholder that came from here.
        default: return std::string("C:\\Value");
        }
    });
}

// Expands the directory placeholders with the installer's own code; what
// still holds a "%" afterwards (other than "%%", the shell's parameters and
// registry placeholders) is a placeholder Setup does not know or one without
// its closing "%".
void CheckDirPlaceholders(Checker& checker, int line, const std::string& where, std::string& text, bool dirHasValue,
                          Expansion how) {
    // Expands the known placeholders in text itself, so the loop below looks only at what is left.
    // An empty target makes a use of %DIR% come back as a failure.
    if (!ExpandDirPlaceholders(text, dirHasValue ? "C:\\Target\\" : ""))
        checker.Warn(line, "%DIR% has no value in " + where + ": Setup shows \"Gescheiterte Substitution:\"");
    // Each branch must either move p forward or return, or the same "%" would be found again
    // without end.
    for (std::size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p)) {
        if (p + 1 < text.size() && text[p + 1] == '%') {
            p += 2;
            continue;
        }
        // "%1", "%*": the shell's parameters in a command such as a file type's.
        if (p + 1 < text.size() && (std::isdigit(static_cast<unsigned char>(text[p + 1])) || text[p + 1] == '*')) {
            p += 2;
            continue;
        }
        // The search starts behind the opening sign. When it finds nothing, no "%" follows at all,
        // so the branches for the unclosed case can return without missing a later placeholder.
        const std::size_t close = text.find('%', p + 1);
        // Registry placeholders are the registry walk's business.
        if (p + 1 < text.size() && text[p + 1] == kRegistryMark) {
            if (close == std::string::npos) {
                // Where the registry walk runs, it has reported this already.
                if (how == Expansion::Dir)
                    checker.Warn(line, "registry placeholder without closing \"%\" in " + where +
                                           ": Setup expands no registry placeholders here and keeps \"" +
                                           text.substr(p) + "\" as written");
                return;
            }
            if (how == Expansion::Dir)
                checker.Warn(line, "registry placeholder " + text.substr(p, close - p + 1) + " in " + where +
                                       ": Setup expands no registry placeholders here and keeps it as written");
            p = close + 1;
            continue;
        }
        if (close == std::string::npos) {
            checker.Warn(line, "placeholder without closing \"%\" in " + where + ": Setup keeps \"" + text.substr(p) +
                                   "\" as written");
            return;
        }
        checker.Warn(line, "unknown placeholder " + text.substr(p, close - p + 1) + " in " + where +
                               ": Setup keeps it as written");
        // Continues behind the closing sign, or that would be taken for the start of the next
        // placeholder. In "%ABC%x%DEF%" the first pair ends at 4, the search resumes at 5 and
        // finds the next opening at 6.
        p = close + 1;
    }
}

// One value through the program's expansions, in the program's order.
void CheckPlaceholders(Checker& checker, const std::string& section, const Entry& e, Expansion how, bool dirHasValue,
                       TRegistryDialect dialect = TRegistryDialect::Long, const std::string& program = "Setup") {
    const std::string where = Where(section, e.Key);
    // Both checks rewrite this copy, so the second sees the result of the first as it would in the
    // program, while the entry keeps its text for other messages.
    std::string text = e.Value;
    if (how == Expansion::Registry || how == Expansion::RegistryThenDir)
        CheckRegistryPlaceholders(checker, e.Line, where, text, dialect, program);
    // RawRegistry takes this step alone. As the directory check mentions registry placeholders for
    // Dir only, the ones written on purpose in such a key pass without a warning.
    if (how != Expansion::Registry) CheckDirPlaceholders(checker, e.Line, where, text, dirHasValue, how);
    if (how == Expansion::DirThenRegistry) CheckRegistryPlaceholders(checker, e.Line, where, text, dialect, program);
}

// How a program expands a key of a section; nothing when it takes the value as written.
const ExpandedKey* ExpansionOf(const std::string& key, const ExpandedKey* begin, const ExpandedKey* end) {
    // A List row wants digits and compares the stem; a plain row compares the whole key. A stem
    // followed by 3 therefore meets the List row and the bare stem the plain one. Two null
    // pointers make an empty range, for which the answer is null for any key.
    const KeyName name = SplitKey(key);
    for (const ExpandedKey* k = begin; k != end; ++k)
        if (k->List ? !name.Digits.empty() && SameText(k->Key, name.Stem) : SameText(k->Key, key)) return k;
    return nullptr;
}

// Leaves dialect and program at their defaults, Long and Setup, so it fits sections of an install
// script; Erasor's sections call CheckPlaceholders with their own dialect.
void CheckSectionPlaceholders(Checker& checker, const Section& section, const ExpandedKey* begin,
                              const ExpandedKey* end) {
    for (const Entry& e : section.Entries)
        if (const ExpandedKey* k = ExpansionOf(e.Key, begin, end))
            CheckPlaceholders(checker, section.Name, e, k->How, k->DirHasValue);
}

// A registry placeholder in a key the program takes as written.
void CheckUnexpandedRegistryPlaceholders(Checker& checker, const Section& section, const ExpandedKey* begin,
                                         const ExpandedKey* end, const std::string& program) {
    // Looks for the opening pair alone, so a placeholder without its closing "%" is reported too.
    // Entries that have a row in the table are left to CheckSectionPlaceholders.
    const std::string marker = std::string("%") + kRegistryMark;
    for (const Entry& e : section.Entries)
        if (e.Value.find(marker) != std::string::npos && !ExpansionOf(e.Key, begin, end))
            checker.Warn(e.Line, "registry placeholder in " + Where(section.Name, e.Key) + ": " + program +
                                     " expands no placeholders there and keeps \"" + e.Value + "\" as written");
}

// ---- uninstall script -------------------------------------------------------

struct UninstallFacts {
    // From [Project], empty when the key is missing. CheckUninstallPair compares them, and the
    // groups below, with what the install script creates.
    std::string Name, UnInstall;
    std::set<std::string> Groups;  // [DelGroups] entries, lower case
};

void CheckDelFilesEntry(Checker& checker, const Entry& e) {
    // The suffixes are split off first so that the pattern alone is searched. The return keeps
    // such an entry to one warning.
    if (SplitDelFilesSuffixes(e.Value).Pattern.find("..") != std::string::npos) {
        checker.Warn(e.Line, "[DelFiles] entry " + e.Key +
                                 " contains \"..\": Erasor stops there and removes nothing from this entry on");
        return;
    }
    // An empty answer means that Erasor accepts the entry; otherwise the answer is the rest of the
    // sentence to print.
    if (const std::string why = ErasorRefusalOfEntry(e.Value); !why.empty())
        checker.Warn(e.Line, "[DelFiles] entry " + e.Key + " " + why);
}

// Checks sections and keys first, then the values Erasor depends on, and returns what the install
// script has to agree with. The script must have been read with the profile rules, as both callers
// do; otherwise untrimmed values and lines before the first section would be judged.
UninstallFacts CheckUninstall(const Script& script, Checker& checker) {
    static const std::vector<std::string> known(UninstallSections().begin(), UninstallSections().end());
    for (const auto& [lower, section] : script.Sections()) {
        const bool isKnown =
            std::any_of(known.begin(), known.end(), [&](const std::string& k) { return SameText(k, section.Name); });
        if (!isKnown) {
            checker.UnknownSection(section, known, "Erasor");
            continue;
        }
        // Of the known sections [Project] and [DelFiles] have key sets of their own; the others
        // are taken as plain numbered lists.
        const TSectionKeys& keys = SameText(section.Name, ScriptSection::Project)    ? UninstallProjectKeys()
                                   : SameText(section.Name, ScriptSection::DelFiles) ? DelFilesKeys()
                                                                                     : NumberedListKeys();
        if (SameText(section.Name, ScriptSection::CheckNoSubkeys)) {
            // n, ne1 and nt: only the numbered entries form the list.
            Section numbers{section.Name, section.Line, {}};
            for (const Entry& e : section.Entries) {
                const KeyName name = SplitKey(e.Key);
                if (!name.Digits.empty()) {
                    numbers.Entries.push_back(e);
                    continue;
                }
                const std::string stem = Lower(name.Stem);
                // ne1 splits into the stem "ne" and its "1".
                const bool suffix =
                    (stem.size() > 1 && stem.ends_with(Lower(ScriptKey::QuestionSuffix))) ||
                    (stem.size() > 2 && stem.ends_with(Lower(SplitKey(ScriptKey::KeptSubkeySuffix).Stem)) &&
                     std::isdigit(stem[0]));
                if (!suffix)
                    checker.Warn(e.Line, "unknown key " + e.Key + " in [" + section.Name + "]: Erasor never reads it");
            }
            checker.CheckKeys(numbers, keys, "Erasor");
        } else {
            checker.CheckKeys(section, keys, "Erasor");
        }
    }

    UninstallFacts facts;
    facts.Name = script.Text(ScriptSection::Project, ScriptKey::Name);
    facts.UnInstall = script.Text(ScriptSection::Project, ScriptKey::UnInstall);
    const Section* project = script.Find(ScriptSection::Project);
    const int projectLine = project ? project->Line : 1;
    if (facts.Name.empty()) checker.Warn(projectLine, "[Project] has no Name: Erasor closes at once");
    if (facts.UnInstall.empty())
        checker.Warn(projectLine, "[Project] has no UnInstall: Erasor removes the program list entry \"" +
                                      std::string(ScriptDefault::MissingName) +
                                      "\" and leaves this project's entry behind");

    if (const Section* delFiles = script.Find(ScriptSection::DelFiles)) {
        // The reasons are tried in turn and only the first that applies is reported: no Dir, no
        // drive, then Erasor's own refusal. A "%" counts as a possible drive, because a registry
        // placeholder may supply it.
        const Entry* dir = script.Value(ScriptSection::DelFiles, ScriptKey::Dir);
        if (!dir)
            checker.Warn(delFiles->Line,
                         "[DelFiles] has no Dir: Erasor stops with \"Angabe Dir=\\ fehlerhaft\" "
                         "and removes no files");
        else if (dir->Value.find(':') == std::string::npos && dir->Value.find('%') == std::string::npos)
            checker.Warn(dir->Line, "Dir has no drive: Erasor stops with \"Angabe Dir=" + dir->Value +
                                        " fehlerhaft\" and removes no files");
        else if (const std::string why = ErasorRefusalOfDir(dir->Value); !why.empty())
            checker.Warn(dir->Line, why);
        for (const Entry& e : delFiles->Entries)
            if (!SameText(e.Key, ScriptKey::Dir)) CheckDelFilesEntry(checker, e);
    }
    // Erasor expands the registry placeholders of these (its own dialect).
    for (const char* name : {ScriptSection::CheckRun, ScriptSection::DelFiles})
        if (const Section* section = script.Find(name))
            for (const Entry& e : section->Entries)
                CheckPlaceholders(checker, section->Name, e, Expansion::Registry, false, TRegistryDialect::Uninstaller,
                                  "Erasor");
    // The two sections handled above are left out, since placeholders work there. For the rest the
    // empty table makes each key count as taken as written.
    for (const auto& [lower, section] : script.Sections())
        if (!SameText(section.Name, ScriptSection::CheckRun) && !SameText(section.Name, ScriptSection::DelFiles))
            CheckUnexpandedRegistryPlaceholders(checker, section, nullptr, nullptr, "Erasor");
    // Stored folded; CheckUninstallPair folds the GroupReg value in the same way before looking it
    // up.
    if (const Section* groups = script.Find(ScriptSection::DelGroups))
        for (const Entry& e : groups->Entries) facts.Groups.insert(Lower(e.Value));
    return facts;
}

// ---- install script ---------------------------------------------------------

std::string UpperAscii(std::string text) {
    // Goes byte by byte; the cast keeps letters above 127 inside the range that toupper accepts.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The uninstall script a part's UnInst command names: its first word ending
// in .uni or .uns, relative to the part target ("%DIR%").
std::optional<std::string> UninstallScriptOf(const std::string& command) {
    std::string text = command;
    // With quotes turned into blanks, the command splits into words without stray quotes, so a
    // quoted "%DIR%\app.uni" becomes a word that ends in .uni.
    std::replace(text.begin(), text.end(), '"', ' ');
    std::stringstream words(text);
    std::string word;
    while (words >> word) {
        const std::string lower = Lower(word);
        if (!lower.ends_with(".uni") && !lower.ends_with(".uns")) continue;
        // Cuts the five characters of "%DIR%". The backslash that follows stays, as
        // SplitBackslashes drops the empty piece it makes.
        if (lower.starts_with("%dir%")) return word.substr(5);
        return std::nullopt;  // somewhere else: not part of this folder
    }
    return std::nullopt;
}

// ---- DelExt and Hold ---------------------------------------------------------

// The types DelExt names, without their dots, spelt as Setup compares them.
std::vector<std::string> DelExtTypes(const std::string& delExt) {
    std::vector<std::string> types;
    std::stringstream stream(delExt);
    std::string type;
    // ".BAK.INI" starts with a dot, so the first piece is empty and is skipped; "BAK" and "INI"
    // remain.
    while (std::getline(stream, type, '.'))
        if (!type.empty()) types.push_back(type);
    return types;
}

// Whether a Hold mask can match a file of that type (letters without case).
bool MaskCanMatchType(const std::string& mask, const std::string& type) {
    if (mask == "*.*") return true;
    // Only what follows the last dot is compared with the type: "data*.tx?" can match a TXT file.
    // A mask without a dot can match only if it has a star, so "*" can and "readme" cannot.
    const std::size_t dot = mask.rfind('.');
    if (dot == std::string::npos) return mask.find('*') != std::string::npos;
    return MaskMatches(mask.substr(dot + 1), type);
}

// An empty Install counts as none, so such a part is treated as one that copies files, where Hold
// takes effect.
bool InstallsSubProject(const Script& script, const std::string& part) {
    return !script.Text(part, ScriptKey::Install).empty();
}

// DelExt's clean-up keeps the files this installation's parts copied or hold.
// A sub-project installs in a window and a record of its own, so where its
// files share a folder with the parts' files, those of DelExt's types are moved
// aside unless a part that copies files holds them.
// A command line that Windows or Setup starts (the uninstall entry, its icon,
// a file type's command, Exec): a program path with blanks, or with a
// placeholder that may stand for a folder with blanks ("Program Files"),
// belongs in double quotes, or Windows may start C:\Program.exe instead.
void CheckQuotedProgram(Checker& checker, const Entry& e, const std::string& where, const std::string& command,
                        bool iconForm, bool placeholdersCount) {
    // A length of 0 leaves nothing to report; otherwise that many characters from the start are
    // the program path. command may be just a piece of the entry's value, as with Extension, so
    // the message is built from it and not from the entry.
    const std::size_t end = UnquotedProgramLength(command, iconForm);
    if (end == 0) return;
    const std::string program = command.substr(0, end);
    const bool blank = program.find(' ') != std::string::npos;
    // A path without blanks is still reported if it holds a "%" and the caller lets placeholders
    // count. For Exec it does not, since Setup itself quotes the path it builds there.
    if (!blank && !(placeholdersCount && program.find('%') != std::string::npos)) return;
    const char* why = iconForm ? ": the program list reads it as the start of a command line; write \""
                               : ": Windows may start another program, such as C:\\Program.exe; write \"";
    // Ends with the line as it should be written: the path in quotes, then the rest of the command
    // unchanged.
    checker.Warn(e.Line, "the program path " + program + " in " + where + " is not in double quotes and " +
                             (blank ? "holds blanks" : "may hold blanks once its placeholder is replaced") + why +
                             program + "\"" + command.substr(end));
}

void CheckDelExtWithSubProjects(const Script& script, Checker& checker, const std::vector<std::string>& parts) {
    const Entry* delExt = script.Value(ScriptSection::Project, ScriptKey::DelExt);
    if (!delExt) return;
    // A type in small letters never matches: Setup compares capitals.
    const std::vector<std::string> types = DelExtTypes(delExt->Value);
    // Stops when no type can match, which covers an empty DelExt too, as all_of is true for an
    // empty list. One type written without small letters is enough to go on.
    if (std::all_of(types.begin(), types.end(), [](const std::string& type) {
            return std::any_of(type.begin(), type.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        }))
        return;
    // One part that copies files and has a first Hold entry is enough to silence the warning for
    // the whole script. Entry 1 suffices for the test because a list without it is empty.
    const bool held = std::any_of(parts.begin(), parts.end(), [&](const std::string& part) {
        return !InstallsSubProject(script, part) && !script.Text(part, ScriptKey::Hold + std::string("1")).empty();
    });
    if (held) return;
    for (const std::string& part : parts)
        if (const Entry* install = script.Value(part, ScriptKey::Install); install && !install->Value.empty())
            checker.Warn(install->Line, "[" + part + "] installs the sub-project " + install->Value +
                                            " and DelExt is " + delExt->Value +
                                            " with no Hold entry: where the sub-project's files share a folder "
                                            "with this installation's, Setup's clean-up moves those of these types "
                                            "into \"old\"");
}

// Hold keeps files from DelExt's clean-up and does nothing else.
void CheckHoldEntries(const Script& script, Checker& checker, const std::vector<std::string>& parts) {
    // An entry gets at most one warning, for the first reason that applies: the part copies no
    // files, the path is absolute, DelExt is missing, or DelExt names no type the mask can match.
    const std::string delExt = script.Text(ScriptSection::Project, ScriptKey::DelExt);
    const std::vector<std::string> types = DelExtTypes(delExt);
    for (const std::string& part : parts) {
        // Follows the list as Setup does, up to the first missing or empty entry, so entries
        // behind a gap are left to CheckKeys.
        for (int n = 1;; ++n) {
            const Entry* hold = script.Value(part, ScriptKey::Hold + std::to_string(n));
            if (!hold || hold->Value.empty()) break;
            // Without a backslash rfind returns npos, and npos + 1 wraps to 0, so the whole value
            // is the mask.
            const std::string mask = hold->Value.substr(hold->Value.rfind('\\') + 1);
            if (InstallsSubProject(script, part)) {
                checker.Warn(hold->Line, hold->Key + "=" + hold->Value +
                                             " keeps nothing: Setup reads Hold only in parts that copy files, and "
                                             "this one installs a sub-project");
            } else if (hold->Value.find(':') != std::string::npos) {
                checker.Warn(hold->Line, hold->Key + "=" + hold->Value +
                                             " matches nothing: Setup reads it relative to the part's target folder");
            } else if (types.empty()) {
                checker.Warn(hold->Line, hold->Key + "=" + hold->Value +
                                             " keeps nothing: without DelExt Setup moves no file aside");
            } else if (std::none_of(types.begin(), types.end(),
                                    [&](const std::string& type) { return MaskCanMatchType(mask, type); })) {
                checker.Warn(hold->Line, hold->Key + "=" + hold->Value + " keeps nothing: DelExt moves only " +
                                             delExt + " files aside");
            }
        }
    }
}

// Downloaded files become programs that Setup, as administrator, installs and
// starts: over plain http anyone on the way can change them unless URLSha
// names the digest of the web folder's "tocopy.sha256".
void CheckWebFolders(const Script& script, Checker& checker, const std::vector<std::string>& parts) {
    for (const std::string& part : parts) {
        for (int n = 1;; ++n) {
            const Entry* dir = script.Value(part, ScriptKey::URLDir + std::to_string(n));
            if (!dir || dir->Value.empty()) break;
            // A digest belongs to the folder entry with the same number; a URLSha whose number has
            // no folder is not looked at here.
            const Entry* sha = script.Value(part, ScriptKey::URLSha + std::to_string(n));
            const std::string value = sha ? sha->Value : std::string();
            // A URLSha line that is present but malformed is reported as such, and the test for
            // plain http is reached only when there is no such line.
            if (sha && !IsSha256Hex(value)) {
                checker.Warn(sha->Line, sha->Key + " is no SHA-256 (64 hex digits): Setup refuses the web folder");
            } else if (!sha) {
                std::string scheme = dir->Value.substr(0, 7);
                for (char& c : scheme)
                    if (c >= 'A' && c <= 'Z') c = char(c + 32);
                if (scheme == "http://")
                    checker.Warn(dir->Line, dir->Key + " fetches over plain http without URLSha" +
                                                std::to_string(n) +
                                                ": anyone on the way can change the files Setup installs "
                                                "(pack --web-folder prints the URLSha line)");
            }
        }
    }
}

// Checks one install script against itself, the folders beside it and the uninstall scripts it
// names. An object is good for one Run, since used_ and ownFolders_ fill up on the way.
class InstallCheck {
public:
    // The path is copied, but the script and the checker are held by reference and must outlive
    // the object.
    InstallCheck(const fs::path& path, const Script& script, Checker& checker)
        : path_(path), script_(script), checker_(checker) {}

    void Run() {
        for (int line : script_.LostLines())
            checker_.Warn(line,
                          "a lone LF is no line end for Setup: the lines after it are part of this line "
                          "(save the script with CR LF)");
        std::vector<std::string> parts;
        // Without [Project] the list of parts stays empty, so sections meant as parts are reported
        // as unknown further down.
        if (const Section* project = script_.Find(ScriptSection::Project)) {
            checker_.CheckKeys(*project, InstallProjectKeys(), "Setup");
            CheckSectionPlaceholders(checker_, *project, std::begin(kProjectExpanded), std::end(kProjectExpanded));
            CheckUnexpandedRegistryPlaceholders(checker_, *project, std::begin(kProjectExpanded),
                                                std::end(kProjectExpanded), "Setup");
            // Collects the parts up to the first gap or the last number Setup reads. Since there
            // are no gaps, parts[k] belongs to entry k + 1, which CheckPartSections uses to find
            // the entry again.
            for (long long n = 1;; ++n) {
                const std::string part = script_.Text(ScriptSection::Project, ScriptKey::Part + std::to_string(n));
                if (part.empty() || n > LastListNumber(ScriptKey::Part)) break;
                parts.push_back(part);
            }
            CheckBytes();
            // Exec programs lie below the source root, which Setup puts in front and quotes itself.
            for (int n = 1;; ++n) {
                const Entry* exec = script_.Value(ScriptSection::Project, ScriptKey::Exec + std::to_string(n));
                if (!exec || exec->Value.empty()) break;
                CheckQuotedProgram(checker_, *exec, Where(ScriptSection::Project, exec->Key), exec->Value, false,
                                   false);
            }
            CheckDelExt(parts);
            CheckDelExtWithSubProjects(script_, checker_, parts);
            CheckHoldEntries(script_, checker_, parts);
            CheckWebFolders(script_, checker_, parts);
        } else {
            checker_.Warn(1, "no [Project] section: Setup installs nothing");
        }

        // The fixed section names and the parts together: a section outside this list is unknown,
        // and the list also supplies the suggestions.
        std::vector<std::string> known(InstallSections().begin(), InstallSections().end());
        known.insert(known.end(), parts.begin(), parts.end());
        for (const auto& [lower, section] : script_.Sections()) {
            if (section.Name.empty()) continue;  // lines before the first section
            // Has been checked above, before the parts were known.
            if (SameText(section.Name, ScriptSection::Project)) continue;
            if (SameText(section.Name, ScriptSection::Headline)) {
                // Its keys are not compared with any list; only placeholders that would stay as
                // written are reported.
                CheckUnexpandedRegistryPlaceholders(checker_, section, nullptr, nullptr, "Setup");
                continue;
            }
            if (SameText(section.Name, ScriptSection::Register)) {
                checker_.CheckKeys(section, RegisterSectionKeys(), "Setup");
                for (const Entry& e : section.Entries)
                    CheckPlaceholders(checker_, section.Name, e, Expansion::RegistryThenDir, true);
            } else if (SameText(section.Name, ScriptSection::StopRun)) {
                checker_.CheckKeys(section, StopRunKeys(), "Setup");
                CheckUnexpandedRegistryPlaceholders(checker_, section, nullptr, nullptr, "Setup");
            } else if (SameText(section.Name, ScriptSection::CheckRun)) {
                checker_.CheckKeys(section, NumberedListKeys(), "Setup");
                // Setup reads these with the short form: registry paths only.
                for (const Entry& e : section.Entries)
                    CheckPlaceholders(checker_, section.Name, e, Expansion::Registry, false, TRegistryDialect::Short);
            } else if (std::any_of(parts.begin(), parts.end(),
                                   [&](const std::string& p) { return SameText(p, section.Name); })) {
                // Reached when the name is none of the fixed ones above, so a part that shares its
                // name with one of those is judged as that section instead.
                checker_.CheckKeys(section, InstallPartKeys(), "Setup");
                CheckSectionPlaceholders(checker_, section, std::begin(kPartExpanded), std::end(kPartExpanded));
                CheckUnexpandedRegistryPlaceholders(checker_, section, std::begin(kPartExpanded),
                                                    std::end(kPartExpanded), "Setup");
                // Besides its warnings this records which files the part uses, which
                // CheckUninstalledFiles needs from every part.
                CheckPart(section);
            } else {
                checker_.UnknownSection(section, known, "Setup");
            }
        }
        CheckPartSections(parts, known);
        CheckGroupRecords(parts);
        // Must come after the loop: a file in one part's folder may be installed by a part whose
        // section is visited later.
        CheckUninstalledFiles();
    }

private:
    void CheckBytes() {
        const Entry* bytes = script_.Value(ScriptSection::Project, ScriptKey::Bytes);
        if (!bytes || bytes->Value.empty()) return;
        // Reads the value back through the document's own integer reader, so the forms accepted
        // here are the forms the document accepts.
        TIni probe{std::string()};
        probe.WriteString("P", "B", bytes->Value);
        // The default is 1, so a result of 0 comes from the value itself. The second test spares a
        // zero written out, such as "0" or "0x0", whose characters are all in the set.
        if (probe.ReadInteger("P", "B", 1) == 0 && bytes->Value.find_first_not_of("0+-$xX") != std::string::npos)
            checker_.Warn(bytes->Line, "Bytes is not a number: Setup takes 0 (no free-space check, no size)");
    }

    // A part without its section still gets a shortcut, to PART.EXE.
    void CheckPartSections(const std::vector<std::string>& parts, const std::vector<std::string>& known) {
        // Sections that nothing refers to. They are the likeliest misspellings of a part's
        // section, so the suggestion is chosen from them and not from all names.
        std::vector<std::string> unused;
        for (const auto& [lower, section] : script_.Sections())
            if (!section.Name.empty() && std::none_of(known.begin(), known.end(),
                                                      [&](const std::string& k) { return SameText(k, section.Name); }))
                unused.push_back(section.Name);
        for (std::size_t n = 0; n < parts.size(); ++n) {
            const std::string& part = parts[n];
            // A part name holding a "%" may be expanded from the registry, so its section cannot
            // be told from the script alone.
            if (script_.Find(part) || part.find('%') != std::string::npos) continue;
            // Cannot be null, because the name at this index was read from that very entry in Run.
            const Entry* entry = script_.Value(ScriptSection::Project, ScriptKey::Part + std::to_string(n + 1));
            const std::string upper = UpperAscii(part);
            checker_.Warn(entry->Line, entry->Key + " names the section [" + part +
                                           "], which does not exist: Setup copies nothing for it and makes a "
                                           "shortcut " +
                                           upper + " to " + upper + ".EXE in the target folder" +
                                           Suggestion(part, unused));
        }
    }

    // File types the project registers: a part's Extension, a [Register] key
    // that begins with ".".
    std::vector<std::pair<std::string, std::string>> RegisteredTypes(const std::vector<std::string>& parts) const {
        std::vector<std::pair<std::string, std::string>> types;  // extension, who registers it
        for (const std::string& part : parts) {
            const std::string extension = script_.Text(part, ScriptKey::Extension);
            // An Extension reads "type=command"; the text before the first "=" is the type.
            // Without a "=" nothing is registered and the entry is passed over.
            if (extension.find('=') != std::string::npos)
                types.emplace_back(extension.substr(0, extension.find('=')), "[" + part + "] Extension");
        }
        // For a value ".abc=Name" the "=" is at 4, so three characters from position 1 give "abc";
        // a backslash ends the type in the same way. With neither, npos - 1 is still longer than
        // the text and the rest of it is taken.
        if (const Section* classes = script_.Find(ScriptSection::Register))
            for (const Entry& e : classes->Entries)
                if (e.Value.size() > 1 && e.Value[0] == '.')
                    types.emplace_back(e.Value.substr(1, e.Value.find_first_of("=\\") - 1), "[Register] " + e.Key);
        return types;
    }

    // Whether a Hold entry of some part keeps every file of the extension.
    bool Held(const std::vector<std::string>& parts, const std::string& extension) const {
        for (const std::string& part : parts) {
            for (int n = 1;; ++n) {
                const std::string hold = script_.Text(part, ScriptKey::Hold + std::to_string(n));
                if (hold.empty()) break;
                if (MaskMatches(hold.substr(hold.rfind('\\') + 1), "*." + extension)) return true;
            }
        }
        return false;
    }

    void CheckDelExt(const std::vector<std::string>& parts) {
        const Entry* delExt = script_.Value(ScriptSection::Project, ScriptKey::DelExt);
        if (!delExt) return;
        if (std::any_of(delExt->Value.begin(), delExt->Value.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            checker_.Warn(delExt->Line, "DelExt " + delExt->Value +
                                            " has small letters: Setup compares extensions in capitals and never "
                                            "moves files of those types aside");
        // Setup's own test: the extension with "." on both sides within DelExt + ".".
        const std::string listed = delExt->Value + ".";
        for (const auto& [extension, who] : RegisteredTypes(parts)) {
            std::string upper = extension;
            UpperAnsi(upper);
            // With DelExt ".BAK.INI" the text searched is ".BAK.INI.", in which ".INI." is found
            // and ".IN." is not; without the dots on both sides a part of a type would match. An
            // empty type is skipped, and so is one that a Hold entry keeps.
            if (upper.empty() || listed.find("." + upper + ".") == std::string::npos || Held(parts, extension))
                continue;
            checker_.Warn(delExt->Line, "DelExt names ." + upper + ", the file type " + who +
                                            " registers, and no Hold entry keeps such files: Setup moves the user's ." +
                                            upper + " files in the installation's folders into \"old\"");
        }
    }

    // The folder that the parts' Dir entries are relative to: the script's own folder or IPath
    // below it. An IPath that does not exist gives an empty path, on which CheckPart skips the
    // comparison with the files on disk.
    fs::path SourceRoot() const {
        fs::path root = path_.parent_path();
        const std::string ipath = script_.Text(ScriptSection::Project, ScriptKey::IPath);
        if (ipath.empty()) return root;
        const auto found = FindNoCase(root, ipath);
        return found ? *found : fs::path();
    }

    // Setup records the program groups made so far when a part with UnInst
    // and GroupReg writes its uninstall entry, before that part's shortcut.
    void CheckGroupRecords(const std::vector<std::string>& parts) {
        const Entry* firstUnInst = nullptr;
        std::size_t lastRecorder = 0;  // one past the last part that records
        for (std::size_t n = 0; n < parts.size(); ++n) {
            const Entry* unInst = script_.Value(parts[n], ScriptKey::UnInst);
            // A GroupReg counts only in a part that also has UnInst, because it is that part's
            // uninstall entry which records the groups.
            if (!unInst || unInst->Value.empty()) continue;
            if (!firstUnInst) firstUnInst = unInst;
            if (!script_.Text(parts[n], ScriptKey::GroupReg).empty()) lastRecorder = n + 1;
        }
        if (!firstUnInst) return;
        // Nothing records any group, so even the project's main group is lost. One warning covers
        // this, and the part groups are not listed one by one.
        if (lastRecorder == 0) {
            std::string group = script_.Text(ScriptSection::Project, ScriptKey::Group);
            if (group.empty()) group = ScriptDefault::Group;
            checker_.Warn(firstUnInst->Line, "no part with UnInst has a GroupReg: the program group \"" + group +
                                                 "\" is never recorded and stays behind after uninstalling");
            return;
        }
        // Starts with the last recording part itself, since its own shortcut is made after the
        // recording. If that is the third part, lastRecorder is 3 and the loop begins at index 2.
        for (std::size_t n = lastRecorder - 1; n < parts.size(); ++n) {
            const Entry* group = script_.Value(parts[n], ScriptKey::Group);
            std::string icon = script_.Text(parts[n], ScriptKey::Icon);
            Trim(icon);
            // An Icon of "-" exempts the part, as no shortcut and so no group is expected from it.
            // The value is trimmed first because blanks around the sign would defeat the
            // comparison.
            if (group && !group->Value.empty() && icon != "-")
                checker_.Warn(group->Line, "the program group \"" + group->Value +
                                               "\" is made after the last GroupReg records the groups: it stays "
                                               "behind after uninstalling");
        }
    }

    // FileN copies one file under a new name.
    void CheckRenamedFiles(const Section& section) {
        for (int n = 1;; ++n) {
            const Entry* file = script_.Value(section.Name, ScriptKey::File + std::to_string(n));
            if (!file || file->Value.empty()) break;
            const Entry* renamed = script_.Value(section.Name, ScriptKey::FileN + std::to_string(n));
            // The suffixes are split off first, then wildcards are looked for behind the last
            // backslash, in the file name alone.
            const std::string pattern = SplitFileEntry(file->Value).Pattern;
            if (renamed && pattern.find_first_of("*?", pattern.rfind('\\') + 1) != std::string::npos)
                checker_.Warn(renamed->Line, renamed->Key + " names one file, but " + file->Key + "=" + file->Value +
                                                 " is a pattern: Setup copies nothing for it and the part fails");
        }
    }

    // Works out the part's source folder from Dir and compares entries, sub-project, uninstall
    // script and command lines with what is there. Checks that need a folder are skipped when it
    // cannot be known.
    void CheckPart(const Section& section) {
        CheckRenamedFiles(section);
        const Entry* dir = script_.Value(section.Name, ScriptKey::Dir);
        const std::string dirText = dir ? dir->Value : std::string();
        // Turned off by a placeholder, a ".." or a drive in Dir. In those cases the folder on disk
        // does not follow from the script, and each file entry would be reported for no good
        // reason.
        bool checkFiles = dirText.find('%') == std::string::npos;
        if (dir && dirText.find("..") != std::string::npos) {
            checker_.Warn(dir->Line,
                          "Dir contains \"..\": the part's files come from and go to a folder outside "
                          "the source root and the target folder");
            checkFiles = false;
        } else if (dir && dirText.size() >= 2 && dirText[1] == ':') {
            checker_.Warn(dir->Line,
                          "Dir is an absolute path without the leading \"\\\": Setup appends it to the "
                          "target folder");
            checkFiles = false;
        }

        const fs::path root = SourceRoot();
        std::optional<fs::path> folder;
        // No Dir, or one with a leading backslash, takes the files from the source root itself.
        // Any other Dir names a folder below it, and folder stays empty if that does not exist.
        if (!root.empty()) folder = (dirText.empty() || dirText[0] == '\\') ? root : FindNoCase(root, dirText);
        if (checkFiles && !root.empty() && !folder && dir)
            checker_.Warn(dir->Line, "the part's source folder " + dirText + " does not exist: Setup copies nothing");
        // The last argument is true only when the part names a folder of its own; just such
        // folders are searched for files that nothing installs.
        if (checkFiles && folder) CheckFiles(section, *folder, !dirText.empty() && dirText[0] != '\\');

        if (const Entry* install = script_.Value(section.Name, ScriptKey::Install)) {
            // Looked up beside the script and not below the source root. An empty Install leads to
            // that folder itself and so causes no warning.
            if (!FindNoCase(path_.parent_path(), install->Value))
                checker_.Warn(install->Line, "the sub-project script " + install->Value +
                                                 " does not exist beside this script: the part fails");
        }
        if (const Entry* unInst = script_.Value(section.Name, ScriptKey::UnInst); unInst && folder)
            CheckUninstallPair(section, *unInst, *folder);
        CheckCommandLines(section);
    }

    void CheckCommandLines(const Section& section) {
        // Both keys hold command lines, but for UIcon the path is judged by the rules for icons,
        // hence the comparison in the call.
        for (const char* key : {ScriptKey::UnInst, ScriptKey::UIcon})
            if (const Entry* e = script_.Value(section.Name, key))
                CheckQuotedProgram(checker_, *e, Where(section.Name, key), e->Value,
                                   std::string(key) == ScriptKey::UIcon, true);
        // Only the text after the first "=" is a command; what stands before it is the file type.
        if (const Entry* e = script_.Value(section.Name, ScriptKey::Extension);
            e && e->Value.find('=') != std::string::npos)
            CheckQuotedProgram(checker_, *e, Where(section.Name, ScriptKey::Extension),
                               e->Value.substr(e->Value.find('=') + 1), false, true);
    }

    void CheckFiles(const Section& section, const fs::path& folder, bool ownFolder) {
        const auto use = [&](const std::vector<std::string>& matches) {
            // Stored as full normalized paths and not relative to the part, so that a file reached
            // from two parts with different folders counts as the same one.
            for (const std::string& m : matches) used_.insert(UsedKey(folder / platform::PathFromUtf8(m)));
        };
        // The entries Setup reads: each list up to its first gap.
        for (const std::string stem : {ScriptKey::File, ScriptKey::FileMacro}) {
            for (int n = 1;; ++n) {
                const Entry* e = script_.Value(section.Name, stem + std::to_string(n));
                if (!e || e->Value.empty()) break;
                // Suffixes belong to File entries alone; a FileMacro value is taken whole as the
                // pattern.
                const TFileEntryPattern p =
                    stem == ScriptKey::File ? SplitFileEntry(e->Value) : TFileEntryPattern{e->Value};
                const std::vector<std::string> matches = MatchingFiles(folder, p.Pattern, p.Subfolders);
                // An entry marked as optional may match nothing. For the others the part would
                // fail, so the miss is reported.
                if (matches.empty() && !p.Optional)
                    checker_.Warn(e->Line, "no file in the part's source folder matches " + e->Key + "=" + e->Value +
                                               ": Setup shows \"nicht kopiert!\" and the part fails");
                use(matches);
            }
        }
        // The condition file is read from the folder, not installed.
        if (const Entry* cond = script_.Value(section.Name, ScriptKey::Cond); cond && !cond->Value.empty()) {
            // Counted among the used files even though it is not installed, or it would be
            // reported as left over.
            const std::vector<std::string> matches = MatchingFiles(folder, cond->Value, false);
            if (matches.empty())
                checker_.Warn(cond->Line, "the condition file " + cond->Value +
                                              " is not in the part's source folder: Setup shows \"not found.\" and "
                                              "skips the part");
            use(matches);
        }
        // The source root also holds the script and the programs.
        if (ownFolder) ownFolders_.emplace_back(&section, folder);
    }

    // Every path here comes from the folder's own listing, spelt as on disk.
    static std::string UsedKey(const fs::path& file) { return platform::PathToUtf8(file.lexically_normal()); }

    // Parts may share a folder or lie inside another's: a file counts as
    // installed when any part uses it, and is reported once, with the first
    // section of the script whose folder holds it.
    void CheckUninstalledFiles() {
        std::set<std::string> reported;
        // Sorting by section line makes the first section in the script claim a file that lies in
        // several parts' folders.
        std::sort(ownFolders_.begin(), ownFolders_.end(),
                  [](const auto& a, const auto& b) { return a.first->Line < b.first->Line; });
        for (const auto& [section, folder] : ownFolders_) {
            std::error_code error;
            std::vector<std::string> left;
            for (const auto& item : fs::recursive_directory_iterator(folder, error)) {
                const std::string key = UsedKey(item.path());
                // The insert comes last on purpose: it runs only for a regular file that no part
                // uses, and it fails if an earlier section has already reported that file.
                if (!item.is_regular_file() || used_.count(key) || !reported.insert(key).second) continue;
                left.push_back(platform::PathToUtf8(item.path().lexically_relative(folder)));
            }
            // A folder listing has no fixed order. As all these warnings share one line number and
            // the final sort is stable, the order set here is the one printed.
            std::sort(left.begin(), left.end());
            for (const std::string& name : left)
                checker_.Warn(section->Line, "no entry of [" + section->Name + "] installs " + name);
        }
    }

    void CheckUninstallPair(const Section& section, const Entry& unInst, const fs::path& folder) {
        // Checks the uninstall script that UnInst names and then compares both scripts. A command
        // that names none below the target folder ends the check without a word.
        const auto relative = UninstallScriptOf(unInst.Value);
        if (!relative) return;
        std::string windowsRelative = *relative;
        // FindNoCase splits at backslashes only, so forward slashes have to be turned first.
        std::replace(windowsRelative.begin(), windowsRelative.end(), '/', '\\');
        const auto file = FindNoCase(folder, windowsRelative);
        if (!file) {
            checker_.Warn(unInst.Line, "the uninstall script " + *relative +
                                           " is not in the part's source folder: the program list entry cannot "
                                           "remove the installation");
            return;
        }
        Script uninstall;
        // A checker of its own, so that the findings carry the uninstall script's name and line
        // numbers; they are handed over to the main checker below.
        Checker inner(platform::PathToUtf8(*file));
        if (!uninstall.Read(*file, true)) return;
        const UninstallFacts facts = CheckUninstall(uninstall, inner);
        for (ScriptDiagnostic& d : inner.Out()) checker_.Out().push_back(std::move(d));

        // The name of the program list entry that the part makes: its Name or, without one, the
        // section name in capitals.
        const std::string entryName = [&] {
            const std::string name = script_.Text(section.Name, ScriptKey::Name);
            return name.empty() ? UpperAscii(section.Name) : name;
        }();
        // The same default that CheckUninstall names in its warning: without UnInstall, Erasor
        // removes the entry of that name.
        const std::string removed = facts.UnInstall.empty() ? ScriptDefault::MissingName : facts.UnInstall;
        if (!SameText(entryName, removed))
            checker_.Warn(unInst.Line, "the uninstall script removes the program list entry \"" + removed +
                                           "\" but this part creates \"" + entryName +
                                           "\": the entry stays behind after uninstalling");
        const std::string projectName = script_.Text(ScriptSection::Project, ScriptKey::Name);
        // Compared exactly, letter case included, unlike the entry names above. A missing Name has
        // been reported by CheckUninstall already.
        if (!facts.Name.empty() && projectName != facts.Name)
            checker_.Warn(unInst.Line, "the uninstall script's Name \"" + facts.Name +
                                           "\" differs from [Project] Name \"" + projectName +
                                           "\": the installs record value stays behind");
        // Looks at every section and not just this part, since one uninstall script has to remove
        // the groups of the whole installation.
        for (const auto& [lower, part] : script_.Sections()) {
            const Entry* groupReg = script_.Value(part.Name, ScriptKey::GroupReg);
            if (groupReg && !facts.Groups.count(Lower(groupReg->Value)))
                checker_.Warn(groupReg->Line, "the uninstall script's [DelGroups] does not name " + groupReg->Value +
                                                  ": the program group stays behind after uninstalling");
        }
    }

    fs::path path_;
    const Script& script_;
    Checker& checker_;
    std::set<std::string> used_;  // files some part installs or reads, UsedKey
    // Filled by CheckFiles, then sorted and read by CheckUninstalledFiles. The pointers lead into
    // script_.
    std::vector<std::pair<const Section*, fs::path>> ownFolders_;
};

}  // namespace

std::string FormatDiagnostic(const ScriptDiagnostic& d) {
    return d.File + ":" + std::to_string(d.Line) + (d.Note ? ": note: " : ": warning: ") + d.Text;
}

namespace {

enum class ScriptKind { Install, Uninstall };

// Includes the article, so that it fits straight into "checked as ... script".
const char* KindName(ScriptKind kind) { return kind == ScriptKind::Install ? "an install" : "an uninstall"; }

// What only one kind of script holds, with the line of the first such thing.
struct KindSign {
    std::string What;
    int Line = 0;
};

std::optional<KindSign> FirstSign(const Script& script, std::initializer_list<const char*> sections,
                                  std::initializer_list<const char*> projectKeys) {
    std::optional<KindSign> first;
    auto take = [&](const std::string& what, int line) {
        // The lowest line wins whatever the order of the names given, so the note points to the
        // first sign a reader of the script would meet.
        if (!first || line < first->Line) first = KindSign{what, line};
    };
    for (const char* name : sections)
        if (const Section* section = script.Find(name)) take("[" + section->Name + "]", section->Line);
    // A key with an empty value is no sign, whereas a section counts even with nothing in it.
    for (const char* key : projectKeys)
        if (const Entry* e = script.Value(ScriptSection::Project, key); e && !e->Value.empty()) take(e->Key, e->Line);
    return first;
}

// The kind a script's content shows: nothing when it shows neither or both.
std::optional<std::pair<ScriptKind, KindSign>> KindByContent(const Script& script) {
    // Kept in a named string because the list below holds only a pointer to its text.
    const std::string firstPart = ScriptKey::Part + std::string("1");
    // Uses just what one kind alone has. [Project] and [CheckRun] occur in both kinds and so prove
    // nothing.
    const auto uninstall =
        FirstSign(script,
                  {ScriptSection::DelFiles, ScriptSection::DelGroups, ScriptSection::DelRegistryMachine,
                   ScriptSection::DelRegistryUser, ScriptSection::CheckNoSubkeys},
                  {ScriptKey::UnInstall});
    const auto install =
        FirstSign(script, {ScriptSection::Register, ScriptSection::StopRun, ScriptSection::Headline},
                  {firstPart.c_str(), ScriptKey::Path, ScriptKey::IPath, ScriptKey::Group, ScriptKey::DelExt});
    // Signs of both kinds cancel each other, and the decision falls back to the file name.
    if (uninstall && !install) return std::make_pair(ScriptKind::Uninstall, *uninstall);
    if (install && !uninstall) return std::make_pair(ScriptKind::Install, *install);
    return std::nullopt;
}

// Goes by the extension without regard to case; any other extension decides nothing.
std::optional<ScriptKind> KindByName(const fs::path& path) {
    const std::string extension = Lower(platform::PathToUtf8(path.extension()));
    if (extension == ".ins") return ScriptKind::Install;
    if (extension == ".uni" || extension == ".uns") return ScriptKind::Uninstall;
    return std::nullopt;
}

// The content decides; where it does not, the name; where neither does, the
// script is taken for an install script. A note says so where it was not plain.
ScriptKind DecideKind(const fs::path& path, const Script& script, Checker& checker) {
    const auto byName = KindByName(path);
    const auto byContent = KindByContent(script);
    if (byContent) {
        const auto& [kind, sign] = *byContent;
        // Content that contradicts the name is worth a note, placed at the line that settled the
        // matter. Where they agree nothing is said.
        if (byName && *byName != kind)
            checker.Note(sign.Line, "checked as " + std::string(KindName(kind)) + " script: it has " + sign.What +
                                        ", though its name ends in " + platform::PathToUtf8(path.extension()));
        return kind;
    }
    if (byName) return *byName;
    checker.Note(1, "checked as an install script: neither its name nor its content tells an install from an "
                    "uninstall script");
    return ScriptKind::Install;
}

}  // namespace

std::vector<ScriptDiagnostic> CheckScript(const fs::path& path) {
    Checker checker(platform::PathToUtf8(path));
    Script script;
    if (!script.Read(path, false)) {
        checker.Warn(0, "cannot read the script");
        return checker.Out();
    }
    if (DecideKind(path, script, checker) == ScriptKind::Install) {
        InstallCheck(path, script, checker).Run();
    } else {
        // Erasor reads it with the profile functions' rules.
        Script uninstall;
        // A second reading into a fresh Script, because the first kept untrimmed values and lines
        // before the first section. The first one served to tell the kind.
        if (!uninstall.Read(path, true)) {
            checker.Warn(0, "cannot read the script");
            return checker.Out();
        }
        CheckUninstall(uninstall, checker);
    }
    // Takes the findings out of the checker, which is not used after this.
    std::vector<ScriptDiagnostic> out = std::move(checker.Out());
    // The script's own lines first, then those of its uninstall script.
    const std::string main = platform::PathToUtf8(path);
    std::stable_sort(out.begin(), out.end(), [&](const ScriptDiagnostic& a, const ScriptDiagnostic& b) {
        // False sorts before true, so the main script comes first, then other files by name, each
        // by line. Being stable, the sort leaves findings on the same line in the order they were
        // made.
        return std::make_tuple(a.File != main, a.File, a.Line) < std::make_tuple(b.File != main, b.File, b.Line);
    });
    return out;
}

std::vector<fs::path> InstallScriptsBelow(const fs::path& folder) {
    std::vector<fs::path> scripts;
    std::error_code error;
    // A folder that cannot be opened gives an empty result instead of an exception.
    for (const auto& item : fs::recursive_directory_iterator(folder, error))
        if (item.is_regular_file() && SameText(platform::PathToUtf8(item.path().extension()), ".ins"))
            scripts.push_back(item.path());
    // The order of a folder listing depends on the file system; sorted, the scripts come out the
    // same on each run.
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}
