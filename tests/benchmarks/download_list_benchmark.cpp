// Reading a download list as Setup does: a list of the most lines it takes
// (100000), split, parsed and its names checked, and its "tocopy.sha256"
// read and its digest taken. Prints seconds and lines a second; run by hand:
//   tests/wine-run.sh build/bin/download_list_benchmark.exe
#include "download_list.h"
#include "sha256.h"
#include "stopwatch.h"

#include <cstdio>
#include <string>

int main() {
    std::string list, digests;
    for (std::size_t i = 0; i < kMaxDownloadListLines; ++i) {
        const std::string name = "folder" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".dll?v=2";
        list += (i % 3 ? " 1234567 , " : "1234567,") + std::to_string(i * 13) + "," + name + (i % 2 ? "\r\n" : "\n");
        digests += Sha256Hex(name) + "  " + name + "\n";
    }
    for (int round = 0; round < 3; ++round) {
        double start = Seconds();
        std::size_t accepted = 0;
        for (const std::string& line : DownloadListLines(list)) {
            TDownloadListEntry entry;
            accepted += ParseDownloadListLine(line, entry);
        }
        const double parsed = Seconds() - start;
        start = Seconds();
        const std::size_t named = ParseDigestList(digests).size();
        const std::string digest = Sha256Hex(digests);
        const double verified = Seconds() - start;
        std::printf("%zu lines (%.1f MB): list %.3f s (%.0f lines/s, %zu names accepted); "
                    "digests %.3f s (%zu names, SHA-256 %.8s...)\n",
                    kMaxDownloadListLines, list.size() / 1e6, parsed, kMaxDownloadListLines / parsed, accepted,
                    verified, named, digest.c_str());
    }
    return 0;
}
