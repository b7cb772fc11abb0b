/*
 * Packs a folder into one archive, standing alone or appended to a stub program, and checks such
 * files afterwards. Pack scans and validates the source files, then writes a temporary file beside
 * the output: stub and mark if wanted, a zeroed directory area, compressed blocks, and a trailer
 * for the stub form. Once offsets are known it goes back to write the directory, closes the file,
 * computes a CRC over the result and patches that in. The temporary file then takes the output's
 * place. FileSource gives random access both for that CRC and for VerifyInstaller, whose report
 * DescribeIntegrity turns into text.
 */
#include "packer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "compression_pipeline.h"
#include "integrity_record.h"
#include "platform.h"

namespace fs = std::filesystem;
using archive_format::Bytes;
using archive_format::PackedEntry;

std::string Quote(const fs::path& path) { return "\"" + platform::PathToUtf8(path) + "\""; }

// Tries "setup.exe.~pack", then "setup.exe.~pack1", "setup.exe.~pack2" and so on until a name is
// free. Staying in the output's own folder lets the finished file be moved into place without
// crossing file systems. symlink_status looks at a link itself, so a dangling link counts as a
// taken name and is not written through.
fs::path TemporaryBeside(const fs::path& output) {
    std::error_code error;
    for (int number = 0;; ++number) {
        fs::path name = output.filename();
        name += ".~pack" + (number ? std::to_string(number) : std::string());
        const fs::path candidate = output.parent_path() / name;
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
    }
}

namespace {

// Upper limit for PackOptions::BlockSize, 268435456 bytes. Pack reads a source file in pieces of
// the chosen size and keeps each piece in memory, so this also bounds a single read buffer.
constexpr std::int32_t MaxBlockSize = 256 << 20;

// ---- Names ------------------------------------------------------------------

// Code page 1252 for the code points that differ from Latin-1 (0x80 to 0x9F).
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// -1 when code page 1252 has no such character.
int ToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    // Reached for 0x80 to 0x9F and for anything above 0xFF. U+20AC sits at index 0 and gives byte
    // 0x80; U+0161 sits at index 26 and gives 0x9A. The control characters U+0080 to U+009F are
    // not in the table and end at -1, as do the zero slots.
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] != 0 && Cp1252High[i] == c) return 0x80 + i;
    return -1;
}

// Decodes one UTF-8 sequence at text[pos]; false for malformed input.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& c) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length;
    if (lead < 0x80) {
        c = lead;
        length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
        c = lead & 0x1F;
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        c = lead & 0x0F;
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        c = lead & 0x07;
        length = 4;
    } else {
        return false;
    }
    if (pos + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return false;
        c = c << 6 | (byte(pos + i) & 0x3F);
    }
    // Indexed by sequence length, the lowest code point that needs that many bytes. It rejects
    // overlong forms: C0 AF decodes to 0x2F, which is below 0x80, so it cannot pass as a second
    // spelling of "/". Surrogates and values above 0x10FFFF fail here too.
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    pos += length;
    return true;
}

// Lower case in code page 1252, for Windows' case-insensitive names.
unsigned char FoldCase(unsigned char c) {
    // In both ranges the lower-case letter lies 0x20 higher, so 0xC9 becomes 0xE9. 0xD7 is the
    // multiplication sign and has no case; folding it would turn it into 0xF7, the division sign,
    // and make two different names look equal.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 0x10;  // Š Œ Ž
    if (c == 0x9F) return 0xFF;                                // Ÿ
    return c;
}

// ---- Patterns ---------------------------------------------------------------

// Bytes of the UTF-8 character at text[pos]: its lead byte and the continuation bytes after it.
std::size_t CharLength(std::string_view text, std::size_t pos) {
    // Starts at 1 whatever byte is at pos, so the loops in GlobMatch advance even over a stray
    // continuation byte. It does not validate the sequence.
    std::size_t length = 1;
    while (pos + length < text.size() && (std::uint8_t(text[pos + length]) & 0xC0) == 0x80) ++length;
    return length;
}

// Patterns ignore case for A to Z only. A pattern with "É" does not match a name with "é",
// although ScanSource treats those two as the same letter when it looks for clashing names.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// One step of a parsed pattern. One and Star stay within a folder level, while Stars also crosses
// "/". Text is a view into the pattern string, so the tokens must not outlive it.
struct PatternToken {
    enum Kind { Literal, One, Star, Stars } Kind;
    std::string_view Text;  // the character of a Literal
};

// Follows every position of the pattern at once, so the time grows with the
// name's length times the pattern's, whatever the stars.
bool GlobMatch(std::string_view pattern, std::string_view name) {
    std::vector<PatternToken> tokens;
    for (std::size_t i = 0; i < pattern.size();) {
        // Tested before the single star so that a run of two or more becomes one Stars token:
        // "***" is the same as "**". find_first_not_of returns npos when the run ends the pattern,
        // hence the min with the size.
        if (pattern.substr(i).starts_with("**")) {
            i = std::min(pattern.find_first_not_of('*', i), pattern.size());
            tokens.push_back({PatternToken::Stars, {}});
        } else if (pattern[i] == '*' || pattern[i] == '?') {
            tokens.push_back({pattern[i] == '*' ? PatternToken::Star : PatternToken::One, {}});
            ++i;
        } else {
            const std::size_t length = CharLength(pattern, i);
            tokens.push_back({PatternToken::Literal, pattern.substr(i, length)});
            i += length;
        }
    }
    const std::size_t n = tokens.size();
    // Positions reachable without a character: past a star, and past "**/" as no level at all.
    const auto close = [&](std::vector<char>& at) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!at[i] || (tokens[i].Kind != PatternToken::Star && tokens[i].Kind != PatternToken::Stars)) continue;
            at[i + 1] = 1;
            if (tokens[i].Kind == PatternToken::Stars && i + 1 < n && tokens[i + 1].Kind == PatternToken::Literal &&
                tokens[i + 1].Text == "/")
                at[i + 2] = 1;
        }
    };
    // at[i] means that the first i tokens can match the part of the name read so far; the extra
    // slot n stands for the whole pattern. For "a*b" and the name "acb", reading "a" marks 1 and
    // 2, "c" keeps 2, and "b" marks 2 and 3, so at[3] is set and the name matches.
    std::vector<char> at(n + 1, 0), next(n + 1, 0);
    at[0] = 1;
    close(at);
    for (std::size_t pos = 0; pos < name.size();) {
        const std::string_view c = name.substr(pos, CharLength(name, pos));
        pos += c.size();
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (!at[i]) continue;
            switch (tokens[i].Kind) {
            case PatternToken::Literal:
                if (SameIgnoringAsciiCase(tokens[i].Text, c)) next[i + 1] = 1;
                break;
            case PatternToken::One:
                if (c != "/") next[i + 1] = 1;
                break;
            case PatternToken::Star:
                if (c != "/") next[i] = 1;
                break;
            case PatternToken::Stars: next[i] = 1; break;
            }
        }
        close(next);
        at.swap(next);
    }
    return at[n] != 0;
}

// ---- Source folder ----------------------------------------------------------

struct SourceFile {
    fs::path Path;
    std::string SortKey;
    PackedEntry Entry;
    bool Placeholder = false;
};

// The real path with every link resolved, as far as it exists.
fs::path ResolvedPath(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    // weakly_canonical resolves the part that exists and appends the rest, which matters because
    // the output usually does not exist yet. On an error the plain absolute path is used instead.
    // The step after it turns "folder/" into "folder" so that no empty last component spoils a
    // comparison, but leaves a bare root alone.
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = absolute;
    if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
    return resolved;
}

// The output must never be one of the files it is made of, nor replace one.
void CheckOutputOutsideSource(const PackOptions& options) {
    const fs::path source = ResolvedPath(options.Source), output = ResolvedPath(options.Output);
    // The comparison goes component by component, not by characters: with source "/a/src", the
    // output "/a/src/x.exe" is refused but "/a/src2/x.exe" is allowed. An output equal to the
    // source folder is refused as well.
    if (std::mismatch(source.begin(), source.end(), output.begin(), output.end()).first == source.end())
        throw PackError("the output must not lie inside the source folder: " + Quote(options.Output));
}

// Walks the folder and returns its files sorted, with names already converted for the archive. A
// problem with a single file stops the whole scan by throwing, except for a file time out of
// range, which is adjusted and reported through warnings. Nothing has been written at this point.
std::vector<SourceFile> ScanSource(const PackOptions& options, std::vector<std::string>& warnings) {
    std::error_code error;
    if (!fs::exists(options.Source, error)) throw PackError("source folder not found: " + Quote(options.Source));
    if (!fs::is_directory(options.Source, error)) throw PackError("source is not a folder: " + Quote(options.Source));
    CheckOutputOutsideSource(options);
    platform::FileFacts outputFacts;
    // QueryFile returns an error code, so the negation means that the output is there. The facts
    // are kept to compare with each source file, which catches an output that is a hard link to
    // one of them or is reached through a link; the path check above cannot see a hard link.
    const bool outputExists = !platform::QueryFile(options.Output, outputFacts);
    fs::path source = fs::absolute(options.Source, error).lexically_normal();
    if (!source.has_filename()) source = source.parent_path();  // "folder/" names the same folder
    // The walk's paths start with the source folder and a separator; what
    // follows is the relative name, without building a relative path.
    const std::size_t prefixLength = (source / "x").native().size() - 1;

    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(source, error), end;
    if (error) throw PackError("cannot read folder " + Quote(options.Source) + ": " + error.message());
    for (; it != end; it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        // The walk knows each entry's type from the folder itself, so one
        // status query a file (links followed) is all it costs.
        const bool link = it->is_symlink(error);
        if (!error && !link && it->is_directory(error)) continue;
        if (error) throw PackError("cannot read " + Quote(path) + ": " + error.message());
        platform::FileFacts facts;
        const std::error_code queryError = platform::QueryFile(path, facts);
        if (queryError)
            throw PackError(
                "cannot read " + Quote(path) + ": " +
                (queryError == std::errc::no_such_file_or_directory ? "broken link" : queryError.message()));
        if (facts.Type == platform::FileFacts::Directory) continue;  // a linked folder is not followed
        if (facts.Type != platform::FileFacts::Regular) throw PackError("not a regular file: " + Quote(path));
        if (outputExists && platform::SameFile(path, facts, options.Output, outputFacts))
            throw PackError("the output is the same file as the source file " + Quote(path));

        SourceFile file;
        file.Path = path;
        std::string relative;
        // prefixLength counts the separator that the path type itself adds: for "/data" it is 6,
        // for the root "/" it is 1, so the tail starts at the first character of the relative name
        // either way. If the path does not begin with the source, lexically_relative does the same
        // job more slowly.
        if (path.native().size() > prefixLength && path.native().starts_with(source.native())) {
            const fs::path tail(path.native().substr(prefixLength));
            const std::u8string generic = tail.generic_u8string();
            relative.assign(generic.begin(), generic.end());
        } else {
            const std::u8string generic = path.lexically_relative(source).generic_u8string();
            relative.assign(generic.begin(), generic.end());
        }
        file.Entry.Name = ArchiveName(relative);
        file.Entry.NameLength = file.Entry.Name.size();
        file.Entry.Size = facts.Size;
        bool clamped = false;
        file.Entry.FileTime = EntryFileTime(facts.FileTime, clamped);
        if (clamped)
            warnings.push_back("the last-write time of " + Quote(path) +
                               " lies outside what Windows can hold; stored as the nearest time it can");
        file.Placeholder = std::any_of(options.PlaceholderPatterns.begin(), options.PlaceholderPatterns.end(),
                                       [&](const std::string& p) { return MatchesPattern(p, relative); });
        // Names never hold control characters, so 0x01 in place of the
        // backslash sorts a folder's files together, before deeper levels.
        file.SortKey = file.Entry.Name;
        std::replace(file.SortKey.begin(), file.SortKey.end(), '\\', '\x01');
        files.push_back(std::move(file));
    }
    // When increment fails, the iterator becomes the end iterator, so the loop stops as if the
    // walk were complete. Without this test an unreadable subfolder would lead to an archive that
    // silently lacks files.
    if (error) throw PackError("cannot read folder " + Quote(options.Source) + ": " + error.message());

    // Makes the entry order independent of the order in which the file system lists the folder.
    // With the changed separator, "a\b" sorts before "a.txt", while the backslash itself would
    // sort after the dot. The position in this vector is the entry index that Pack uses from here
    // on.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.SortKey < b.SortKey; });
    // A case-sensitive file system can hold both "Read.txt" and "read.txt", but on Windows the
    // second would overwrite the first when unpacked. The folded name serves only as the key; the
    // stored name keeps its case.
    std::unordered_set<std::string> seen;
    for (const auto& file : files) {
        std::string folded = file.Entry.Name;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return char(FoldCase(static_cast<unsigned char>(c))); });
        if (!seen.insert(folded).second)
            throw PackError("two files differ only in letter case, which Windows cannot keep apart: " +
                            Quote(file.Path));
    }
    return files;
}

// ---- Files ------------------------------------------------------------------

// Written under a temporary name; errors name the file it is going to be.
class OutputFile {
public:
    OutputFile(const fs::path& temporary, const fs::path& path) : path_(path) {
        file_ = platform::OpenFile(temporary, "wb");
        if (!file_) throw PackError("cannot write " + Quote(path) + ": " + platform::ErrorText(errno));
        // A buffer of our own: given none, glibc keeps its 4 KiB whatever size is asked.
        std::setvbuf(file_, buffer_.get(), _IOFBF, BufferSize);
    }
    ~OutputFile() {
        if (file_) std::fclose(file_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) {
        // The size test comes first because an empty vector may hand over a null pointer.
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) Fail();
        position_ += std::int64_t(size);
    }
    void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
    // Flushing first makes a failed write of buffered data show up here, with its own error.
    // Afterwards Position() reports the new place and no longer the end of the file, so a caller
    // that needs the total must fetch it before seeking.
    void SeekTo(std::int64_t position) {
        if (std::fflush(file_) != 0 || !platform::Seek(file_, position)) Fail();
        position_ = position;
    }
    // fclose writes out what is still buffered, so a full disk may show up only here; relying on
    // the destructor would lose that error. file_ is cleared before closing so that the destructor
    // does not close it again. The object must not be written to after this.
    void Close() {
        std::FILE* file = std::exchange(file_, nullptr);
        if (std::fclose(file) != 0) Fail();
    }
    std::int64_t Position() const { return position_; }

private:
    [[noreturn]] void Fail() const {
        throw PackError("cannot write " + Quote(path_) + ": " + platform::ErrorText(errno));
    }

    static constexpr std::size_t BufferSize = 1 << 20;
    fs::path path_;
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(BufferSize);  // outlives file_
    std::FILE* file_ = nullptr;
    std::int64_t position_ = 0;
};

// Sequential reading with seeks, used for the stub program. The constructor throws when the file
// cannot be opened, so a constructed object holds an open handle and the destructor can close it
// without a test.
class InputFile {
public:
    explicit InputFile(const fs::path& path) : path_(path) {
        file_ = platform::OpenFile(path, "rb");
        if (!file_) throw PackError("cannot read " + Quote(path) + ": " + platform::ErrorText(errno));
    }
    ~InputFile() { std::fclose(file_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Up to size bytes; fewer only at the end of the file. The buffer grows
    // as bytes arrive, so asking for a large chunk of a short file costs little.
    Bytes Read(std::size_t size) {
        Bytes data;
        std::size_t got = 0;
        while (got < size) {
            // The buffer goes from 64 KiB to 128 KiB, 256 KiB and on up to size, and stops growing
            // at the first short read. A request for less than 64 KiB gets exactly that much.
            data.resize(std::min(size, std::max<std::size_t>(64 * 1024, got * 2)));
            got += std::fread(data.data() + got, 1, data.size() - got, file_);
            if (std::ferror(file_)) throw PackError("cannot read " + Quote(path_) + ": " + platform::ErrorText(errno));
            if (got < data.size()) break;
        }
        data.resize(got);
        data.shrink_to_fit();
        return data;
    }
    void SeekTo(std::int64_t position) {
        if (!platform::Seek(file_, position))
            throw PackError("cannot read " + Quote(path_) + ": " + platform::ErrorText(errno));
    }

private:
    fs::path path_;
    std::FILE* file_;
};

// A source file, block by block. The size the walk saw sizes each buffer and
// spares the read that would only confirm the end; a file that changed since
// is read as it is now.
class SourceReader {
public:
    SourceReader(const fs::path& path, std::uint64_t knownSize) : path_(path), file_(path), remaining_(knownSize) {
        if (!file_.IsOpen()) throw PackError("cannot read " + Quote(path) + ": " + platform::ErrorText(errno));
    }

    // Up to size bytes; fewer only at the end of the file.
    Bytes Read(std::size_t size) {
        const std::size_t expected = std::size_t(std::min<std::uint64_t>(size, remaining_));
        // One byte more than expected leaves room to notice growth. With size 1000 and 100 bytes
        // remaining, the buffer holds 101: a read of 100 ends the loop without another call, while
        // a read of 101 shows that the file has grown, and the buffer is enlarged to go on.
        Bytes data(expected < size ? expected + 1 : size);
        std::size_t got = 0;
        for (;;) {
            const std::ptrdiff_t n = file_.ReadSome(data.data() + got, data.size() - got);
            if (n < 0) throw PackError("cannot read " + Quote(path_) + ": " + platform::ErrorText(errno));
            if (n == 0) break;
            got += std::size_t(n);
            if (got == size) break;
            if (got == expected) break;  // a short read where the walk saw the end
            if (got == data.size()) data.resize(std::min(size, std::max<std::size_t>(64 * 1024, got * 2)));
        }
        // Kept from wrapping below zero when the file turned out longer than the walk saw. From
        // then on remaining_ is 0, and later calls start with a one-byte buffer and grow from
        // there.
        remaining_ -= std::min<std::uint64_t>(remaining_, got);
        data.resize(got);
        if (data.capacity() - got > 4096) data.shrink_to_fit();  // the file grew or shrank
        return data;
    }

private:
    fs::path path_;
    platform::ReadOnlyFile file_;
    std::uint64_t remaining_;
};

}  // namespace

FileSource::FileSource(const fs::path& path) : path_(path), file_(platform::OpenFile(path, "rb")) {
    if (!file_) throw PackError("cannot read " + Quote(path) + ": " + platform::ErrorText(errno));
    std::error_code error;
    length_ = std::int64_t(fs::file_size(path, error));
    if (error) length_ = -1;
}

FileSource::~FileSource() { std::fclose(file_); }

// ReadAt moves the position of the shared handle, so two threads cannot use one FileSource; this
// opens the same path again with a handle of its own. A file whose length differs by now is
// refused. Null means that no second reader is to be had, and the failure is not passed on as an
// exception.
std::unique_ptr<archive_format::ByteSource> FileSource::OpenAnother() const {
    try {
        auto another = std::make_unique<FileSource>(path_);
        if (another->Length() == length_) return another;
    } catch (const PackError&) {
    }
    return nullptr;
}

// Returns how many bytes were read: fewer than count at the end of the file or on a read error,
// and 0 when the seek fails. The caller has to compare the result with what it asked for.
std::size_t FileSource::ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) {
    if (!platform::Seek(file_, position)) return 0;
    return std::fread(data, 1, count, file_);
}

namespace {

// Each job on a thread of its own.
void RunOnThreads(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::thread> threads;
    for (const auto& job : jobs) threads.emplace_back(job);
    for (std::thread& thread : threads) thread.join();
}

std::string Number(std::int64_t value) { return std::to_string(value); }

std::string Hex(std::uint32_t value) {
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789abcdef"[(value >> shift) & 15];
    return text;
}

}  // namespace

std::string DescribeIntegrity(const archive_format::IntegrityReport& report) {
    std::string text =
        "file: " + Number(report.FileLength) + " bytes, " +
        (report.Form == archive_format::ArchiveForm::Appended ? "installer (program with appended archive)"
                                                              : "separate archive") +
        (report.Signed ? ", signed\n" : "\n");
    if (report.DirStart >= 0 && report.Outcome != archive_format::IntegrityOutcome::NoArchive)
        text += "directory: at " + Number(report.DirStart) + ", " + Number(std::int64_t(report.Entries)) + " entries\n";
    // Skipped ranges are printed as length and start: a range of 4 bytes at 216 and one of 8 at
    // 304 read "except 4 at 216, 8 at 304". The CRC line follows inside the same condition, as it
    // means nothing without the covered range.
    if (report.CoveredEnd >= 0 && !report.Skipped.empty()) {
        text += "integrity record: CRC-32 over bytes 0 to " + Number(report.CoveredEnd) + " except";
        for (std::size_t i = 0; i < report.Skipped.size(); ++i)
            text += std::string(i ? "," : "") + " " + Number(report.Skipped[i].Length) + " at " +
                    Number(report.Skipped[i].Start);
        text += "\nCRC-32: stored " + Hex(report.StoredCrc) + ", computed " + Hex(report.ComputedCrc) + "\n";
    }
    const char* outcome = "";
    switch (report.Outcome) {
    case archive_format::IntegrityOutcome::Intact: outcome = "intact"; break;
    case archive_format::IntegrityOutcome::NoRecord: outcome = "not checked"; break;
    case archive_format::IntegrityOutcome::Damaged: outcome = "DAMAGED"; break;
    case archive_format::IntegrityOutcome::NoArchive: outcome = "no archive"; break;
    }
    text += std::string("result: ") + outcome;
    if (report.Outcome != archive_format::IntegrityOutcome::Intact) text += std::string(": ") + report.Finding;
    // DamagedEntry counts from 0, the text from 1, so index 0 is shown as "entry 1".
    if (report.Damage != archive_format::DirectoryDamage::None)
        text += std::string(" (") + archive_format::DamageName(report.Damage) + ", entry " +
                Number(std::int64_t(report.DamagedEntry) + 1) + ")";
    return text + "\n";
}

archive_format::IntegrityReport VerifyInstaller(const fs::path& path) {
    FileSource file(path);
    archive_format::IntegrityReport report =
        archive_format::CheckIntegrity(file, archive_format::ArchiveForm::Appended, RunOnThreads);
    // As Unpack takes a file without an archive behind a program: as a separate archive.
    if (report.Outcome == archive_format::IntegrityOutcome::NoArchive && !report.Program)
        report = archive_format::CheckIntegrity(file, archive_format::ArchiveForm::Separate, RunOnThreads);
    return report;
}

namespace {

// Size of the stub, after checking that it can carry the archive mark.
std::int64_t CheckStub(const PackOptions& options) {
    std::error_code error;
    if (options.Stub.empty()) throw PackError("no stub program given (use --stub PATH or --separate)");
    if (!fs::is_regular_file(options.Stub, error)) throw PackError("stub program not found: " + Quote(options.Stub));
    // equivalent follows links and compares the actual files, so a different spelling of the
    // stub's path is caught too. It reports an error for a missing file, hence the test for
    // existence before it.
    if (fs::exists(options.Output, error) && fs::equivalent(options.Stub, options.Output, error))
        throw PackError("the output must not be the stub program itself: " + Quote(options.Output));
    const std::int64_t size = std::int64_t(fs::file_size(options.Stub, error));
    if (error) throw PackError("cannot read " + Quote(options.Stub) + ": " + error.message());
    if (size == 0) throw PackError("stub program is empty: " + Quote(options.Stub));
    if (size > archive_format::MaxMarkOffset)
        throw PackError("stub program is " + std::to_string(size) +
                        " bytes; the archive mark would lie beyond offset 2147483647, which the "
                        "trailer's 32-bit field cannot hold: " +
                        Quote(options.Stub));

    // A stub that already carries an archive, signed or not, would hide the new one.
    InputFile stub(options.Stub);
    const std::int64_t end = archive_format::ArchiveSearchEnd(
        stub.Read(std::size_t(std::min<std::int64_t>(size, archive_format::PeHeadersProbeSize))), size);
    // Looks for an archive the way a reader would: up to TrailerScanSize bytes before the search
    // end are loaded, and probe checks whether the four bytes at a candidate offset are the
    // archive mark. A position too near the end gives fewer than four bytes and counts as no mark.
    const std::size_t tailSize = std::size_t(std::min<std::int64_t>(end, archive_format::TrailerScanSize));
    stub.SeekTo(end - std::int64_t(tailSize));
    const Bytes tail = stub.Read(tailSize);
    auto probe = [&](std::int64_t offset) {
        stub.SeekTo(offset);
        const Bytes mark = stub.Read(4);
        return mark.size() == 4 && archive_format::ReadU32(mark.data()) == archive_format::ArchiveMark;
    };
    if (archive_format::LocateArchive(tail, end, probe))
        throw PackError("stub program already carries an archive: " + Quote(options.Stub));
    // Signing covers the whole file; the archive behind a signed stub would make its signature invalid.
    stub.SeekTo(0);
    const archive_format::PeLayout pe = archive_format::ReadPeLayout(stub.Read(archive_format::PeHeadersProbeSize));
    if (pe.CertificateTable != 0 || pe.CertificateSize != 0)
        throw PackError("stub program is signed already; pack an unsigned stub and sign the installer after packing: " +
                        Quote(options.Stub));
    return size;
}

// Fills in the integrity record's CRC of the finished file.
void SealIntegrityRecord(const fs::path& file, const fs::path& output, archive_format::ArchiveForm form,
                         std::int64_t coveredEnd, std::int64_t crcPosition) {
    std::optional<std::uint32_t> crc;
    {
        FileSource source(file);
        Bytes head(std::size_t(std::min<std::int64_t>(source.Length(), archive_format::PeHeadersProbeSize)));
        head.resize(source.ReadAt(0, head.data(), head.size()));
        // The CRC field is among the skipped ranges, because a checksum cannot cover the place
        // where it is stored itself. That is why the record can be written with 0 first and
        // patched later without changing the result.
        crc = archive_format::CoveredCrc(source, coveredEnd, archive_format::SkippedRanges(head, form, crcPosition),
                                         RunOnThreads);
    }
    if (!crc) throw PackError("cannot read back " + Quote(output));
    Bytes field;
    archive_format::AppendU32(field, *crc);
    // The block above has closed its read handle before the file is opened for writing. "r+b"
    // keeps the contents, where "wb" would empty the file.
    std::FILE* out = platform::OpenFile(file, "r+b");
    const bool written = out && platform::Seek(out, crcPosition) && std::fwrite(field.data(), 1, 4, out) == 4;
    // The order of the tests matters: fclose runs for an open file even when the write failed, so
    // the handle is released, and it also reports an error that shows up only when the buffer is
    // flushed.
    if (!out || std::fclose(out) != 0 || !written)
        throw PackError("cannot write " + Quote(output) + ": " + platform::ErrorText(errno));
}


void CopyStub(const fs::path& stubPath, std::int64_t expectedSize, OutputFile& out) {
    InputFile stub(stubPath);
    for (;;) {
        const Bytes chunk = stub.Read(1 << 20);
        out.Write(chunk);
        if (chunk.size() < (1u << 20)) break;
    }
    // out must have been empty at the start, since its position is compared with the stub's size.
    // That size was measured earlier and goes into the trailer as the mark's offset, so a stub
    // replaced in the meantime would leave readers pointed at the wrong place.
    if (out.Position() != expectedSize) throw PackError("stub program changed while packing: " + Quote(stubPath));
}

// Windows drops a trailing dot or blank, so "a." would become "a" (and a level
// of only dots or blanks a folder step), and opens a device for a reserved
// name whatever its extension.
void CheckLevel(std::string_view level, const std::string& relativeUtf8) {
    if (!level.empty() && (level.back() == '.' || level.back() == ' '))
        throw PackError("file name ends with a dot or blank, which Windows drops: \"" + relativeUtf8 + "\"");
    if (archive_format::IsDeviceName(level))
        throw PackError("file name is a device name that Windows reserves: \"" + relativeUtf8 + "\"");
}

}  // namespace

// Converts a relative path with "/" into the stored form: code page 1252 with backslashes. A name
// that cannot be stored exactly is an error, not an approximation, so nothing is renamed without
// notice.
std::string ArchiveName(const std::string& relativeUtf8) {
    std::string name;
    for (std::size_t pos = 0; pos < relativeUtf8.size();) {
        char32_t c;
        if (!NextCodePoint(relativeUtf8, pos, c))
            throw PackError("file name is not valid UTF-8: \"" + relativeUtf8 + "\"");
        if (c == '/') {
            name += '\\';
            continue;
        }
        // The slash has been dealt with above, so a backslash here is part of a file name, as
        // other systems allow. Letting it through would make one file name look like a folder and
        // a file.
        if (c < 0x20 || c == 0x7F || std::u32string_view(U"\\:*?\"<>|").find(c) != std::u32string_view::npos)
            throw PackError("file name has a character Windows does not allow: \"" + relativeUtf8 + "\"");
        const int b = ToCp1252(c);
        if (b < 0) throw PackError("file name has a character outside code page 1252: \"" + relativeUtf8 + "\"");
        name += char(b);
    }
    // Counted after conversion, so "é" is one byte here although it takes two in UTF-8.
    if (name.size() > archive_format::MaxNameLength)
        throw PackError("relative path longer than 255 bytes: \"" + relativeUtf8 + "\"");
    // Checks folder names as well as the file name. For "dir\a.txt", 9 bytes long, the levels are
    // "dir" from 0 and "a.txt" from 4; then start becomes 10 and the loop ends. A level ".." fails
    // because it ends with a dot.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('\\', start), name.size());
        CheckLevel(std::string_view(name).substr(start, end - start), relativeUtf8);
        start = end + 1;
    }
    return name;
}

std::uint64_t EntryFileTime(std::int64_t fileTime, bool& clamped) {
    // The platform layer stops at the end of the 64-bit range, which Windows
    // cannot turn into a date either.
    constexpr std::int64_t Latest = (std::numeric_limits<std::int64_t>::max)() - 1;
    // Both ends of the usable range are kept away from: 0 is stored as 1, and the largest 64-bit
    // value as one less, each with clamped set. clamped is written on every call, so the caller
    // need not reset it.
    clamped = fileTime < 1 || fileTime > Latest;
    return std::uint64_t(std::clamp<std::int64_t>(fileTime, 1, Latest));
}

bool MatchesPattern(const std::string& pattern, const std::string& relativeUtf8) {
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    while (p.starts_with("./")) p.erase(0, 2);
    if (p.starts_with('/')) p.erase(0, 1);
    if (p.find('/') == std::string::npos) {
        const std::size_t slash = relativeUtf8.rfind('/');
        return GlobMatch(p, slash == std::string::npos ? relativeUtf8 : relativeUtf8.substr(slash + 1));
    }
    return GlobMatch(p, relativeUtf8);
}

// Throws PackError on bad options or a failed step. files, entries and blockCounts share one index
// throughout, and the pipeline hands that index back with each block.
PackSummary Pack(const PackOptions& options) {
    if (options.Level < 0 || options.Level > 9) throw PackError("compression level must be 0 to 9");
    if (options.BlockSize < 1 || options.BlockSize > MaxBlockSize)
        throw PackError("block size must be 1 to " + std::to_string(MaxBlockSize) + " bytes");
    if (options.Jobs < 1) throw PackError("jobs must be at least 1");

    PackSummary summary;
    std::vector<SourceFile> files = ScanSource(options, summary.Warnings);
    if (files.empty())
        summary.Warnings.push_back("the source folder holds no files; the archive has no entries: " +
                                   Quote(options.Source));
    const std::int64_t stubSize = options.Separate ? 0 : CheckStub(options);

    std::vector<PackedEntry> entries;
    std::vector<std::uint64_t> blockCounts(files.size(), 0);
    PackProgress progress;
    progress.TotalFiles = files.size();
    for (const auto& file : files) {
        entries.push_back(file.Entry);
        if (file.Placeholder) {
            ++summary.Placeholders;
        } else {
            progress.TotalBytes += file.Entry.Size;
            // The size from the walk serves the progress total only. The directory gets the sum of
            // the bytes actually read, so it stays correct when a file changes while packing. A
            // placeholder is not read and keeps the walk's size.
            entries.back().Size = 0;  // counted again while reading
        }
    }
    summary.Files = files.size();
    // Fixed before the files are read, although their sizes and offsets are still unknown, so the
    // directory's encoded length must not depend on those values. If it did, the directory written
    // later would overwrite the first block or leave a gap.
    const std::uint64_t dirLen = archive_format::DirectoryLength(entries) + archive_format::IntegrityRecordSize;

    // Written beside the output and put in its place only when whole, so a
    // failure leaves an earlier output as it was.
    const fs::path temporary = TemporaryBeside(options.Output);
    bool created = false;
    try {
        OutputFile out(temporary, options.Output);
        created = true;
        if (!options.Separate) {
            CopyStub(options.Stub, stubSize, out);
            out.Write(archive_format::EncodeMark());
        }
        const std::int64_t dirStart = out.Position();
        out.Write(Bytes(std::size_t(dirLen), 0));  // rewritten once the offsets are known

        // Blocks are simply appended, so they must arrive in the order of their entries; the
        // offsets worked out later assume that. StoredSize counts the compressed bytes alone, and
        // blockCounts keeps the number of prefixes to add to it.
        auto writeBlock = [&](const CompressedBlock& block) {
            out.Write(archive_format::EncodeBlockPrefix(block.Stream.size()));
            out.Write(block.Stream);
            entries[block.Entry].StoredSize += block.Stream.size();
            ++blockCounts[block.Entry];
            progress.DoneBytes += block.RawSize;
            progress.DoneFiles = block.Entry + 1;
            if (options.OnProgress) options.OnProgress(progress);
        };
        CompressionPipeline pipeline(options.Jobs, options.Level, writeBlock);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i].Placeholder) continue;
            SourceReader in(files[i].Path, files[i].Entry.Size);
            // A short block marks the end of the file. With a block size of 1000, 2500 bytes give
            // blocks of 1000, 1000 and 500; 2000 bytes give two full blocks and then an empty read
            // that is dropped; an empty file submits one block of 0 bytes.
            for (bool first = true;; first = false) {
                Bytes raw = in.Read(std::size_t(options.BlockSize));
                const std::size_t got = raw.size();
                if (got == 0 && !first) break;  // an empty file still gets its one block
                entries[i].Size += got;
                pipeline.Submit(i, std::move(raw));
                if (got < std::size_t(options.BlockSize)) break;
            }
        }
        // Must come before the entries are used: until the pipeline has delivered its last block,
        // StoredSize and blockCounts are still changing.
        pipeline.Finish();
        summary.PeakBatchesInFlight = pipeline.PeakInFlight();

        std::uint64_t offset = dirLen;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Offsets count from the start of the directory, not of the file, so the first data
            // lies at dirLen. With dirLen 500 and a file stored as blocks of 100 and 60 bytes, the
            // next entry starts at 660 plus two block prefixes. A placeholder has no blocks and
            // adds no prefixes.
            entries[i].Offset = offset;
            offset += entries[i].StoredSize + archive_format::BlockPrefixSize * blockCounts[i];
            if (!files[i].Placeholder) summary.SourceBytes += entries[i].Size;
        }
        // Compares the computed end of the data with the bytes really written, before a directory
        // with wrong offsets can be stored. It checks the total and cannot tell whether blocks
        // came in the wrong order.
        if (dirStart + std::int64_t(offset) != out.Position())
            throw PackError("internal error: data areas out of step");
        if (!options.Separate) {
            out.Write(archive_format::EncodeTrailer(std::uint32_t(stubSize)));
            // Readers scan for the mark only in files longer than 8192 bytes.
            if (out.Position() <= std::int64_t(archive_format::TrailerScanSize))
                throw PackError("the program with its archive would be only " + std::to_string(out.Position()) +
                                " bytes; readers look for the archive mark only in files longer than 8192 "
                                "bytes, so the stub is too small: " +
                                Quote(options.Stub));
        }
        summary.OutputBytes = std::uint64_t(out.Position());
        // Everything up to here is covered: the stub, the archive and its trailer.
        const std::int64_t coveredEnd = out.Position();
        const Bytes directory = archive_format::EncodeDirectory(
            entries, options.BlockSize, archive_format::EncodeIntegrityRecord(std::uint64_t(coveredEnd), 0));
        out.SeekTo(dirStart);
        out.Write(directory);
        out.Close();
        // The CRC covers the directory too, so this has to follow both the final directory and the
        // Close that puts it on disk. The integrity record is the last part of the directory, so
        // the field's place is found by stepping back from the directory's end.
        SealIntegrityRecord(
            temporary, options.Output,
            options.Separate ? archive_format::ArchiveForm::Separate : archive_format::ArchiveForm::Appended,
            coveredEnd,
            dirStart + std::int64_t(directory.size() - archive_format::IntegrityRecordSize +
                                    archive_format::IntegrityCrcField));
        if (!platform::MoveIntoPlace(temporary, options.Output))
            throw PackError("cannot write " + Quote(options.Output) + ": " + platform::ErrorText(errno));
        // The temporary name no longer belongs to this run once the move has succeeded, so an
        // exception from the progress callback below must not lead to its removal.
        created = false;
        summary.DirStart = dirStart;
        // writeBlock counts up to the last file that has blocks, so placeholders at the end of the
        // list would leave the count short without this final report.
        progress.DoneFiles = files.size();
        if (options.OnProgress) options.OnProgress(progress);
    } catch (...) {
        // The pipeline and out are destroyed before this handler runs, so the file is closed by
        // now, which Windows requires for removal. If opening it failed, created is still false
        // and nothing is deleted. An error while removing is ignored so that the caller sees the
        // original one.
        if (created) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        throw;
    }
    return summary;
}
