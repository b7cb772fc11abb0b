// Extraction speed of TArchive against bare zlib: a payload of about 100 MB in
// 1,000 files (half text, half noise) is packed by Pack.exe beside this
// program, then extracted with ExtractAll into an empty folder; the same
// blocks are inflated from memory without any file access. Prints both times,
// their ratio and the peak working set. Not a test; run it by hand:
//   extract_benchmark [MEGABYTES] [work folder]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive.h"
#include "program_paths.h"
#include "stopwatch.h"
#include "tree_removal.h"

namespace af = archive_format;

namespace {

// At the default 100 MB a file averages 100,000 bytes (100,000,000 / 1,000).
constexpr int kFiles = 1000;
// File i goes to folder i % 10, so a folder gets 100 files. As 10 is even, a folder holds either
// text or noise, never both: folder 0 gets files 0, 10, 20 and so on, all of them text.
constexpr int kFolders = 10;

// A xorshift generator. The state must not be 0, because 0 maps to itself and would give zeros for
// ever.
std::uint32_t Next(std::uint32_t& state) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    return state;
}

// Even files are text made of words, odd files noise; sizes vary by +-50 %.
std::int64_t MakePayload(const std::string& root, std::int64_t totalBytes) {
    // The index is taken modulo 16, so the table must keep exactly 16 entries or that number must
    // change with it.
    static const char* const words[] = {"Archiv", "Datei", "Ordner", "install", "Setup", "Fenster", "und", "der",
                                        "die",    "das",   "Block",  "zlib",    "1024",  "Kestrel", "=",   "\r\n"};
    // The fixed seed gives the same sizes and contents on every run with the same total, so times
    // of different runs can be compared.
    std::uint32_t state = 2463534242u;
    const std::int64_t average = totalBytes / kFiles;
    // Sizes run from average / 2 to just below average * 3 / 2. For an average of 100,000 that is
    // 50,000 to 149,999 bytes, and the buffer of 150,064 holds the largest.
    std::vector<char> bytes(std::size_t(average * 3 / 2 + 64));
    std::int64_t total = 0;
    CreateDirectoryA(root.c_str(), nullptr);
    for (int i = 0; i < kFiles; ++i) {
        const std::string folder = root + "ordner" + std::to_string(i % kFolders) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::size_t size = std::size_t(average / 2 + std::int64_t(Next(state) % std::uint32_t(average)));
        if (i % 2 == 0) {
            // Both inner steps test b against size, so the last word may be cut short and the text
            // fills exactly size bytes.
            for (std::size_t b = 0; b < size;) {
                for (const char* w = words[Next(state) % 16]; *w && b < size; ++w) bytes[b++] = *w;
                if (b < size) bytes[b++] = ' ';
            }
        } else {
            for (std::size_t b = 0; b < size; ++b) bytes[b] = char(Next(state) >> 24);
        }
        HANDLE file = CreateFileA((folder + "datei" + std::to_string(i) + (i % 2 ? ".bin" : ".txt")).c_str(),
                                  GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(size), &written, nullptr);
        CloseHandle(file);
        // Counts what WriteFile reports, not the size asked for; main compares this sum with the
        // inflated bytes.
        total += written;
    }
    return total;
}

// True only when the program could be started and ended with exit code 0.
bool RunPack(const std::string& arguments) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The quotes keep a program path with blanks in one piece, as CreateProcessA gets no separate
    // program name and takes it from this line.
    std::string commandLine = "\"" + ExeDir() + "Pack.exe\" " + arguments;
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts as a failure, so an exit code that cannot be fetched does not pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0;
}

af::Bytes ReadWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    af::Bytes bytes(std::size_t(size.QuadPart));
    DWORD got = 0;
    // One call reads everything, and its length is a DWORD, so the archive has to stay below 4 GB.
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// Every block of every entry inflated from memory; gives the bytes produced.
std::int64_t InflateAll(const TArchive& archive, const af::Bytes& file) {
    std::int64_t produced = 0;
    for (int i = 0; i < archive.Count(); ++i) {
        const TPackedFile& entry = archive.Entry(i);
        if (entry.IsPlaceholder()) continue;
        TBlockCursor cursor;
        while (!cursor.Finished()) {
            // Entry offsets count from DirStart and the cursor's offset from the start of the
            // entry; the sum is formed in 64 bits.
            const std::size_t at =
                std::size_t(std::uint64_t(archive.DirStart) + entry.Offset + std::uint64_t(cursor.Offset));
            // A block is stored as a 4-byte length followed by that many compressed bytes, hence
            // the view from at + 4.
            const std::uint32_t length = af::ReadU32(file.data() + at);
            // An upper bound for the block. With a block size of 1,000, an entry of 400 bytes
            // gives 400 and one of 2,500 gives 1,000 for all its blocks, also for the last one
            // with 500; the size really produced is what gets added.
            const std::uint64_t expected = std::min<std::uint64_t>(entry.Size, std::uint64_t(archive.BlockSize));
            produced += std::int64_t(af::InflateBlock(af::ByteView(file).subspan(at + 4, length), expected).size());
            af::AdvanceCursor(cursor, length, entry.StoredSize);
        }
    }
    return produced;
}

// Decimal megabytes, matching the factor 1000000 that main applies to its argument.
double MB(std::int64_t bytes) { return double(bytes) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    std::string work;
    if (argc > 2) {
        work = argv[2];
    } else {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        work = base;
    }
    if (!work.empty() && work.back() != '\\') work += '\\';
    // The process id keeps two runs in the same work folder apart, and RemoveTree at the end takes
    // away nothing but this run's folder.
    work += "extract_benchmark_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(work.c_str(), nullptr);

    const std::string source = work + "quelle\\";
    const std::int64_t sourceBytes = MakePayload(source, megabytes * 1000000);
    const std::string archivePath = work + "payload.pak";
    double start = Seconds();
    // The source folder is given without its final backslash, since a backslash right before the
    // closing quote would be read as an escaped quote.
    if (!RunPack("\"" + work + "quelle\" -o \"" + archivePath + "\" --separate --jobs 2")) {
        std::fprintf(stderr, "Pack.exe failed\n");
        RemoveTree(work);
        return 1;
    }
    const double packSeconds = Seconds() - start;

    TArchive archive;
    archive.OpenFile(archivePath);
    std::int64_t stored = 0;
    for (int i = 0; i < archive.Count(); ++i) stored += std::int64_t(archive.Entry(i).StoredSize);
    std::printf("payload: %d files, %.1f MB (half text, half noise); archive %.1f MB stored, block size %d\n",
                archive.Count(), MB(sourceBytes), MB(stored), archive.BlockSize);
    std::printf("Pack.exe --jobs 2 under Wine:  %7.3f s  %7.1f MB/s\n", packSeconds, MB(sourceBytes) / packSeconds);

    const std::string target = work + "ziel\\";
    start = Seconds();
    const bool extracted = archive.ExtractAll(target, nullptr, TExisting::Replace);  // as the Start flow
    const double extractSeconds = Seconds() - start;
    PROCESS_MEMORY_COUNTERS memory{};
    // Taken before ReadWhole loads the whole archive into memory, which would raise the peak.
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);

    start = Seconds();
    archive.ExtractAll(target, nullptr);  // every entry up to date
    const double skipSeconds = Seconds() - start;

    // ReadBlock alone: opening the archive, reading and inflating, no writes.
    start = Seconds();
    std::int64_t readBack = 0;
    for (int i = 0; i < archive.Count(); ++i) {
        TBlockCursor cursor;
        af::Bytes block;
        while (!cursor.Finished() && archive.ReadBlock(i, cursor, block) >= 0) readBack += std::int64_t(block.size());
    }
    const double readSeconds = Seconds() - start;

    // The best of three runs, so that first-touch costs do not count.
    const af::Bytes file = ReadWhole(archivePath);
    std::int64_t inflated = 0;
    // Larger than any real run, so the first measured time replaces it.
    double inflateSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        start = Seconds();
        inflated = InflateAll(archive, file);
        inflateSeconds = std::min(inflateSeconds, Seconds() - start);
    }

    std::printf("ExtractAll into an empty folder: %7.3f s  %7.1f MB/s%s\n", extractSeconds,
                MB(sourceBytes) / extractSeconds, extracted ? "" : "  (not every entry written!)");
    std::printf("inflate of the same blocks:      %7.3f s  %7.1f MB/s  (%.1f MB, from memory, best of 3)\n",
                inflateSeconds, MB(inflated) / inflateSeconds, MB(inflated));
    std::printf("ReadBlock over every entry:      %7.3f s  %7.1f MB/s  (file reads and inflate, no writes)\n",
                readSeconds, MB(readBack) / readSeconds);
    // For example, 2.0 s for ExtractAll against 0.5 s for inflating prints 4.00.
    std::printf("ratio ExtractAll / inflate:      %7.2f\n", extractSeconds / inflateSeconds);
    std::printf("second ExtractAll (all skipped): %7.3f s\n", skipSeconds);
    std::printf("peak working set up to the first ExtractAll: %.1f MB\n", double(memory.PeakWorkingSetSize) / 1e6);
    RemoveTree(work);
    // Success needs both a complete extraction and exactly as many inflated bytes as MakePayload
    // wrote.
    return extracted && inflated == sourceBytes ? 0 : 1;
}
