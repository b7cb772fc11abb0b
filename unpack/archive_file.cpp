/*
 * Reads the archive by position through one handle. ReadAt serves what it can from a read-ahead
 * window and fetches the rest through ReadDirect, which seeks only when the handle stands
 * elsewhere. Read errors and the file's end alike come back as short counts.
 */
#include "archive_file.h"

#include <algorithm>
#include <cstring>

HANDLE OpenArchiveForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

std::size_t ReadFrom(HANDLE file, std::uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so larger requests go in pieces of at most 1 GiB.
        const DWORD chunk = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        if (!ReadFile(file, data + done, chunk, &got, nullptr) || got == 0) break;
        done += got;
    }
    return done;
}

TArchiveFile::TArchiveFile(const std::string& path) : path_(path), file_(OpenArchiveForReading(path)) {
    LARGE_INTEGER size;
    if (Valid() && GetFileSizeEx(file_.Get(), &size)) length_ = size.QuadPart;
}

std::unique_ptr<archive_format::ByteSource> TArchiveFile::OpenAnother() const {
    auto another = std::make_unique<TArchiveFile>(path_);
    // A different length means the path now leads to another or changed file.
    if (!another->Valid() || another->Length() != length_) return nullptr;
    return another;
}

std::size_t TArchiveFile::ReadDirect(std::int64_t position, std::uint8_t* data, std::size_t count) {
    if (position != filePosition_) {
        LARGE_INTEGER to;
        to.QuadPart = position;
        if (position < 0 || !SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN)) return 0;
    }
    const std::size_t got = ReadFrom(file_.Get(), data, count);
    filePosition_ = position + std::int64_t(got);
    return got;
}

std::size_t TArchiveFile::ReadAt(std::int64_t position, std::uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    const std::int64_t aheadEnd = aheadStart_ + std::int64_t(ahead_.size());
    if (position >= aheadStart_ && position < aheadEnd) {
        // With 100 bytes held from 1000, 30 wanted at 1090 take 10 here and leave 20 from 1100.
        done = std::min(count, std::size_t(aheadEnd - position));
        std::memcpy(data, ahead_.data() + (position - aheadStart_), done);
    }
    if (done == count) return done;
    const std::int64_t at = position + std::int64_t(done);
    const std::size_t rest = count - done;
    // Large remainders bypass the window, whose old bytes stay valid for their positions.
    if (rest >= ReadAhead) return done + ReadDirect(at, data + done, rest);

    ahead_.resize(ReadAhead);
    // Cut to the bytes got, so the window never claims more than was read.
    ahead_.resize(ReadDirect(at, ahead_.data(), ReadAhead));
    aheadStart_ = at;
    const std::size_t take = std::min(rest, ahead_.size());
    std::memcpy(data + done, ahead_.data(), take);
    return done + take;
}
