#pragma once
// Packs a folder into the self-extractor's archive: appended behind a stub
// program (mark, directory, data, trailer) or as a separate archive file.
// The output depends only on the input files and the options, never on the
// number of threads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_format.h"
#include "integrity_record.h"

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackProgress {
    std::uint64_t DoneBytes = 0;   // source bytes written so far
    std::uint64_t TotalBytes = 0;  // source bytes of all entries with data
    std::size_t DoneFiles = 0;
    std::size_t TotalFiles = 0;
};

struct PackOptions {
    std::filesystem::path Source;
    std::filesystem::path Output;
    std::filesystem::path Stub;  // the appended form's program; unused with Separate
    bool Separate = false;
    std::int32_t BlockSize = archive_format::DefaultBlockSize;
    int Level = 6;
    std::vector<std::string> PlaceholderPatterns;  // files stored without data
    unsigned Jobs = 1;                             // compression threads
    std::function<void(const PackProgress&)> OnProgress;
};

struct PackSummary {
    std::size_t Files = 0;
    std::size_t Placeholders = 0;
    std::uint64_t SourceBytes = 0;  // bytes of the files stored with data
    std::uint64_t OutputBytes = 0;
    std::int64_t DirStart = 0;
    std::size_t PeakBatchesInFlight = 0;  // batches of blocks handed to the compression threads
    std::vector<std::string> Warnings;    // what was packed but deserves a word
};

// Throws PackError with a message naming the path at fault.
PackSummary Pack(const PackOptions& options);

// A file opened for the integrity check's positioned reads.
class FileSource : public archive_format::ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path);  // throws PackError
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::int64_t Length() const override { return length_; }
    std::size_t ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) override;
    std::unique_ptr<archive_format::ByteSource> OpenAnother() const override;

private:
    std::filesystem::path path_;
    std::FILE* file_;
    std::int64_t length_ = -1;
};

// The check Unpack makes before it extracts, of an installer or, when the
// file carries no archive behind a program, a separate archive.
archive_format::IntegrityReport VerifyInstaller(const std::filesystem::path& path);
// The report as `pack --verify` prints it, one finding a line.
std::string DescribeIntegrity(const archive_format::IntegrityReport& report);

// A path in quotation marks, as messages name it.
std::string Quote(const std::filesystem::path& path);

// A name beside output that no file has yet, for a file written before it is
// put in place.
std::filesystem::path TemporaryBeside(const std::filesystem::path& output);

// A relative path (UTF-8, '/' between levels) as an archive name: code page
// 1252, backslash between levels. Throws PackError for characters that code
// page 1252 lacks or that Windows forbids in names, for levels that Windows
// would merge with another name (a trailing dot or blank) or that name a
// device (CON, nul.txt), and for names over 255 bytes.
std::string ArchiveName(const std::string& relativeUtf8);

// A last-write time as an entry keeps it: inside what Windows can hold and
// never 0, which extraction takes for "no file". clamped tells whether it moved.
std::uint64_t EntryFileTime(std::int64_t fileTime, bool& clamped);

// Placeholder patterns: '*' and '?' stay within one level, '**' crosses
// levels, letters compare without case, '\' and '/' both separate levels.
// A pattern without a separator is matched against the file name alone,
// otherwise against the whole relative path.
bool MatchesPattern(const std::string& pattern, const std::string& relativeUtf8);
