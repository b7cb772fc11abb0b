#pragma once
// The file that holds an archive, open for a run of positioned reads. Blocks
// lie back to back, so small ones are served from one read-ahead buffer and
// large ones are read straight into the caller's memory: extracting thousands
// of small entries costs a few reads instead of an open, a seek, two reads
// and a close for each of them.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "integrity_record.h"
#include "scoped_resources.h"

// Also the source of the integrity check's reads.
class TArchiveFile : public archive_format::ByteSource {
public:
    // Read-ahead in bytes; a block at least this large bypasses the buffer.
    static constexpr std::size_t ReadAhead = 256 * 1024;

    // Opens path for reading; Valid() tells whether that worked.
    explicit TArchiveFile(const std::string& path);

    bool Valid() const { return file_.Valid(); }
    // -1 when the size cannot be read.
    std::int64_t Length() const override { return length_; }
    // Copies up to count bytes from position on; fewer only at the end of the
    // file or on a read error.
    std::size_t ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) override;
    // The same file opened once more, for a reading thread of its own.
    std::unique_ptr<archive_format::ByteSource> OpenAnother() const override;

private:
    std::size_t ReadDirect(std::int64_t position, std::uint8_t* data, std::size_t count);

    std::string path_;
    TFileHandle file_;
    std::int64_t length_ = -1;
    std::int64_t filePosition_ = 0;  // where the handle's pointer stands
    std::vector<std::uint8_t> ahead_;
    std::int64_t aheadStart_ = 0;  // file position of ahead_[0]
};

// Opens a file for sequential reading by the archive reader.
HANDLE OpenArchiveForReading(const std::string& path);

// Bytes read from the file's current position; fewer than asked only at the
// end of the file or on an error.
std::size_t ReadFrom(HANDLE file, std::uint8_t* data, std::size_t count);
