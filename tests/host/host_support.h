#pragma once
// Helpers for the native tests: a temporary folder, whole-file access and a
// small archive reader built on the shared format code.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

#include "archive_format.h"
#include "integrity_record.h"

namespace host_test {

namespace fs = std::filesystem;
namespace af = archive_format;

class TempDir {
public:
    explicit TempDir(const fs::path& base = fs::temp_directory_path()) {
        std::string pattern = (base / "kestrel_host_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return path_; }
    fs::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

inline af::Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return af::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const af::Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline af::Bytes ToBytes(const std::string& text) { return af::Bytes(text.begin(), text.end()); }

// Pseudo-random bytes of a fixed seed: some runs of text, some noise, so that
// blocks neither vanish under compression nor stay the same size.
inline af::Bytes SampleData(std::size_t size, std::uint32_t seed) {
    af::Bytes data(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = (i / 64) % 2 ? std::uint8_t("pack the folder "[i % 16]) : std::uint8_t(state >> 24);
    }
    return data;
}

// An archive file as the reader sees it.
struct OpenedArchive {
    af::Bytes File;
    af::ArchiveLocation Location;
    af::Directory Dir;
};

// Locates (appended) or takes D = 0 (separate), then decodes the directory;
// records a test failure on damage.
inline OpenedArchive OpenArchive(const fs::path& path, bool separate) {
    OpenedArchive a;
    a.File = ReadBytes(path);
    if (separate) {
        a.Location = {0, false};
    } else {
        auto location = af::LocateArchiveInMemory(a.File);
        if (!location) {
            ADD_FAILURE() << "no trailer in " << path;
            return a;
        }
        a.Location = *location;
    }
    const auto decoded = af::DecodeDirectoryAt(af::ByteView(a.File).subspan(std::size_t(a.Location.DirStart)),
                                               a.Location.DirStart, std::int64_t(a.File.size()));
    EXPECT_TRUE(decoded.Ok()) << af::DamageName(decoded.Damage) << " at entry " << decoded.DamagedEntry;
    a.Dir = decoded.Dir;
    return a;
}

struct EntryData {
    af::Bytes Content;
    std::vector<std::size_t> BlockOutputSizes;
};

// Walks an entry's blocks the way the reader does and inflates each one.
inline EntryData ReadEntryData(const OpenedArchive& a, const af::PackedEntry& e) {
    EntryData result;
    af::BlockCursor cursor;
    while (!cursor.Finished()) {
        const std::size_t at = std::size_t(a.Location.DirStart + std::int64_t(e.Offset) + cursor.Offset);
        if (at + 4 > a.File.size()) throw std::runtime_error("block prefix beyond the file");
        const std::uint32_t length = af::ReadU32(a.File.data() + at);
        if (at + 4 + length > a.File.size()) throw std::runtime_error("block beyond the file");
        const af::Bytes out = af::InflateBlock(af::ByteView(a.File).subspan(at + 4, length));
        result.Content.insert(result.Content.end(), out.begin(), out.end());
        result.BlockOutputSizes.push_back(out.size());
        af::AdvanceCursor(cursor, length, e.StoredSize);
    }
    return result;
}

// What the pack program printed and returned for one command line.
struct RunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

inline RunResult RunPack(const TempDir& tmp, const std::string& arguments) {
    const fs::path out = tmp / "stdout.txt", err = tmp / "stderr.txt";
    const std::string command = std::string("'") + PACK_PROGRAM + "' " + arguments + " >'" + out.string() + "' 2>'" +
                                err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    RunResult r;
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const af::Bytes o = ReadBytes(out), e = ReadBytes(err);
    r.Out.assign(o.begin(), o.end());
    r.Err.assign(e.begin(), e.end());
    return r;
}

}  // namespace host_test
