// Packing speed and memory: generates a folder (200 MB unless told otherwise),
// packs it with the pack program for --jobs 1 and 2 and prints MB/s and the
// packer's peak resident memory. Not a test; run it by hand:
//   build/host/pack_benchmark [MEGABYTES]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_format.h"

namespace fs = std::filesystem;

namespace {

// Half text, half noise: compresses to roughly 55 %, like a mix of program
// files and data.
void WriteSample(const fs::path& path, std::size_t size, std::uint32_t seed) {
    std::vector<unsigned char> data(size);
    std::uint32_t state = seed * 2654435761u + 1;
    const char text[] = "The quick brown fox packs the folder into blocks. ";
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = (i / 256) % 2 ? static_cast<unsigned char>(text[i % (sizeof text - 1)])
                                : static_cast<unsigned char>(state >> 24);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(data.data(), 1, size, file) != size || std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

struct Run {
    double Seconds = 0;
    double CpuSeconds = 0;  // user + system: shows how much ran in parallel
    long PeakKilobytes = 0;
    int Status = -1;
};

Run RunPack(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(PACK_PROGRAM));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);  // or the child writes the parent's pending output again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);  // keep the table readable
        execv(PACK_PROGRAM, argv.data());
        _exit(127);
    }
    Run run;
    struct rusage usage {};
    int status = 0;
    wait4(child, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakKilobytes = usage.ru_maxrss;
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::size_t fileSize = 5u << 20;
    const std::size_t files = std::max<std::size_t>(1, megabytes * (1u << 20) / fileSize);

    std::string pattern = (fs::temp_directory_path() / "pack_benchmark_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path source = root / "source";
    for (std::size_t i = 0; i < files; ++i) {
        const fs::path folder = source / ("folder" + std::to_string(i % 4));
        fs::create_directories(folder);
        WriteSample(folder / ("file" + std::to_string(i) + ".bin"), fileSize, std::uint32_t(i));
    }
    const double sourceMB = double(files * fileSize) / 1e6;
    sync();  // the generated files' write-back must not slow the runs
    std::printf("source: %zu files, %.1f MB, block size %d bytes\n", files, sourceMB, archive_format::DefaultBlockSize);

    for (const char* jobs : {"1", "2"}) {
        const fs::path output = root / (std::string("out") + jobs + ".pak");
        const Run run = RunPack({source.string(), "-o", output.string(), "--separate", "--jobs", jobs});
        if (run.Status != 0) {
            std::fprintf(stderr, "pack failed with status %d\n", run.Status);
            fs::remove_all(root);
            return 1;
        }
        std::printf("--jobs %s: %6.2f s (cpu %6.2f s)  %7.1f MB/s  peak memory %6.1f MB  archive %.1f MB\n", jobs,
                    run.Seconds, run.CpuSeconds, sourceMB / run.Seconds, double(run.PeakKilobytes) / 1024.0,
                    double(fs::file_size(output)) / 1e6);
    }
    fs::remove_all(root);
    return 0;
}
