// Copy speed of the file handler against the system: a tree of about 200 MB
// in 1,000 files is copied with CopyTree (mode 1) and with CopyFileA, in
// alternating order over a few rounds; prints the times of every round and
// the ratio of the best times (the least disturbed by other work on the host).
// Usage: copy_benchmark [work folder]   (default: the temporary folder)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "file_handler.h"
#include "file_utilities.h"
#include "stopwatch.h"
#include "tree_removal.h"

namespace {

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;

// Sizes from 100 KB to 300 KB (200 KB on average), filled with noise.
std::int64_t MakeSourceTree(const std::string& root) {
    std::uint32_t state = 2463534242u;
    std::vector<char> bytes(300 * 1024);
    std::int64_t total = 0;
    CreateDirectoryA(root.c_str(), nullptr);
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = root + "folder" + std::to_string(f) + "\\";
        CreateDirectoryA(folder.c_str(), nullptr);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const DWORD size = 100 * 1024 + static_cast<DWORD>((f * kFilesPerFolder + i) * 7919u % (200 * 1024));
            for (DWORD b = 0; b < size; ++b) {
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                bytes[b] = static_cast<char>(state);
            }
            HANDLE file = CreateFileA((folder + "file" + std::to_string(i) + ".bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(file, bytes.data(), size, &written, nullptr);
            CloseHandle(file);
            total += written;
        }
    }
    return total;
}

// The same walk as CopyTree, with the system's copy for every file.
int SystemCopyTree(const std::string& from, const std::string& to) {
    int count = 0;
    CreateDirectoryA(to.c_str(), nullptr);
    for (const TFileEntry& file : FileList(from + "*", false, false))
        count += CopyFileA((from + file.Name).c_str(), (to + file.Name).c_str(), FALSE) ? 1 : 0;
    for (const std::string& folder : SubFolderList(from))
        count += SystemCopyTree(from + folder + "\\", to + folder + "\\");
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    std::string work;
    if (argc > 1) {
        work = WithBackslash(argv[1]);
    } else {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        work = WithBackslash(temp);
    }
    work += "kestrel_copy_benchmark\\";
    RemoveTree(work);
    CreateDirectoryA(work.c_str(), nullptr);
    const std::string source = work + "source\\", byHandler = work + "handler\\", bySystem = work + "system\\";
    const std::int64_t bytes = MakeSourceTree(source);
    std::printf("tree: %d files, %.1f MB in %s\n", kFolders * kFilesPerFolder, bytes / 1e6, source.c_str());

    double handlerBest = 1e9, systemBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        double handlerTime = 0, systemTime = 0;
        int handlerCount = 0, systemCount = 0;
        // Alternating order, so that neither copy always follows the other's write-back.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                TFileHandler handler;
                const double start = Seconds();
                handler.CopyTree(source, byHandler, false, handlerCount, kCopyAlways, "*");
                handlerTime = Seconds() - start;
            } else {
                const double start = Seconds();
                systemCount = SystemCopyTree(source, bySystem);
                systemTime = Seconds() - start;
            }
        }
        std::printf("round %d: CopyTree %.3f s (%d files, %.0f MB/s), CopyFileA %.3f s (%d files, %.0f MB/s)\n",
                    round + 1, handlerTime, handlerCount, bytes / 1e6 / handlerTime, systemTime, systemCount,
                    bytes / 1e6 / systemTime);
        handlerBest = std::min(handlerBest, handlerTime);
        systemBest = std::min(systemBest, systemTime);
        RemoveTree(byHandler);
        RemoveTree(bySystem);
    }
    std::printf("best: CopyTree %.3f s, CopyFileA %.3f s, ratio CopyTree/CopyFileA = %.3f (target <= 1.10)\n",
                handlerBest, systemBest, handlerBest / systemBest);
    RemoveTree(work);
    return 0;
}
