// The Windows side of `make bench` (scripts/bench.sh): our extraction and
// delivery against an NSIS installer of the same payload, in one run,
// alternating, with medians and ratios; and single runs that print the peak
// working set. Not a test.
//
//   delivery_benchmark                          exits at once: the stand-in installer
//   delivery_benchmark extract ARCHIVE FOLDER   ExtractAll as Unpack's Start flow calls it
//   delivery_benchmark copy SOURCE FOLDER [MODE]  Setup's copy of a folder into FOLDER (mode 1, or MODE)
//   delivery_benchmark install FOLDER           the same of the program's own folder: a stand-in Setup
//   delivery_benchmark deliver ARCHIVE FOLDER   extract into a temporary folder, copy, delete it
//   delivery_benchmark remove FOLDER            Unpack's clean-up of its extraction folder
//   delivery_benchmark check RUNS INSTALLER FOLDER SMALL  the integrity check Unpack makes at start
//                                               against the extraction of the same installer, and what
//                                               it adds to Unpack's start beside that of SMALL (one file)
//   delivery_benchmark compare RUNS NSIS_EXE ARCHIVE WORK [UNPACK_EXTRACT UNPACK_DELIVER [UNPACK_SETUP]]
//
// ARCHIVE is a separate archive or a program carrying one. compare starts every
// run as its own process (NSIS with /S, ours through this program or, given the
// self-extractors, through Unpack's window and its Start button) and times it
// from start to exit; the folders are removed between runs, untimed.
// UNPACK_SETUP carries the real Setup.exe with a script of the project
// kBenchProject into WORK\kestrel; its "jetzt installieren" is pressed too.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "archive.h"
#include "archive_file.h"
#include "extraction_folder.h"
#include "file_handler.h"
#include "job_threads.h"
#include "program_paths.h"
#include "robot.h"
#include "stopwatch.h"
#include "tree_removal.h"

namespace {

double PeakMB() {
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    return double(memory.PeakWorkingSetSize) / 1e6;
}

bool Extract(const std::string& archivePath, const std::string& folder) {
    TArchive archive;
    if (!archive.OpenAppended(archivePath)) archive.OpenFile(archivePath);
    return archive.ExtractAll(WithBackslash(folder), nullptr, TExisting::Replace);
}

// Seconds of Unpack's integrity check of the installer, -1 when it is not intact.
double CheckSeconds(const std::string& installer) {
    const double start = Seconds();
    TArchiveFile file(installer);
    const auto report = archive_format::CheckIntegrity(file, archive_format::ArchiveForm::Appended, RunTogether);
    const double seconds = Seconds() - start;
    return report.Outcome == archive_format::IntegrityOutcome::Intact ? seconds : -1;
}

// Seconds from starting Unpack with the installer until its window waits for
// input (the check is over then); the window is closed afterwards, untimed.
double StartupSeconds(const std::string& installer) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + installer + "\"";
    const double start = Seconds();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForInputIdle(process.hProcess, 60000);
    const double seconds = Seconds() - start;
    if (HWND window = robot::WaitForWindow(process.dwProcessId, "", "", 60000)) PostMessageA(window, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return seconds;
}

// Setup's copy phase moves files with the file handler, replacing what is there.
bool Install(const std::string& source, const std::string& folder, std::uint8_t mode = kCopyAlways) {
    TFileHandler handler;
    int counter = 0;
    return handler.CopyTree(WithBackslash(source), WithBackslash(folder), false, counter, mode, "*") == TOutcome::Done;
}

// Started process, waited for; seconds from the start to its exit, -1 when it
// could not start or ended with a non-zero code.
double Run(std::string commandLine, const std::function<void(const PROCESS_INFORMATION&)>& drive = nullptr) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double start = Seconds();
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    if (drive) drive(process);
    WaitForSingleObject(process.hProcess, INFINITE);
    const double seconds = Seconds() - start;
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode == 0 ? seconds : -1;
}

// Unpack's window as a user meets it: Start pressed as soon as it shows. Waiting
// for the program to be idle first spares the robot's polling interval, which
// would otherwise be timed as Unpack's.
void PressStart(const PROCESS_INFORMATION& process) {
    WaitForInputIdle(process.hProcess, 60000);
    if (HWND window = robot::WaitForWindow(process.dwProcessId, "", "", 60000)) robot::ClickButton(window, "Start");
}

// The project of UNPACK_SETUP's script, its window's caption.
const char kBenchProject[] = "Kestrel bench";

// Start in Unpack's window, then "jetzt installieren" in Setup's, which Unpack started.
void PressStartAndInstall(const PROCESS_INFORMATION& process) {
    PressStart(process);
    HWND setup = nullptr;
    robot::WaitUntil(
        [&] {
            setup = FindWindowA(nullptr, kBenchProject);
            return setup && IsWindowVisible(setup) && robot::ChildByText(setup, "jetzt installieren");
        },
        60000);
    if (setup) robot::ClickButton(setup, "jetzt installieren");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Contender {
    const char* Name;
    std::function<double()> RunOnce;
    std::vector<double> Times;
};

int Compare(int runs, const std::string& nsis, const std::string& archive, const std::string& work,
            const std::string& unpackExtract, const std::string& unpackDeliver, const std::string& unpackSetup) {
    const std::string self = "\"" + ExePath() + "\" ";
    const std::string nsisFolder = work + "nsis", ours = work + "kestrel";
    const bool withUnpack = !unpackExtract.empty();
    // Where Unpack extracts: the long form of the temporary folder + "Kestrel_inst".
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string unpackFolder = WithBackslash(LongPathName(temp)) + "Kestrel_inst\\";
    auto clean = [&] {
        RemoveTree(WithBackslash(nsisFolder));
        RemoveTree(WithBackslash(ours));
        RemoveTree(unpackFolder);
    };
    std::vector<Contender> contenders = {
        {"NSIS silent install", [&] { return Run("\"" + nsis + "\" /S /D=" + nsisFolder); }, {}},
        {withUnpack ? "Unpack Start flow, stand-in installer" : "ExtractAll (no Unpack.exe yet)",
         [&] {
             return withUnpack ? Run("\"" + unpackExtract + "\"", PressStart)
                               : Run(self + "extract \"" + archive + "\" \"" + ours + "\"");
         },
         {}},
        {withUnpack ? "Unpack, Setup's copy, clean-up" : "extract, Setup's copy, clean-up",
         [&] {
             return withUnpack ? Run("\"" + unpackDeliver + "\"", PressStart)
                               : Run(self + "deliver \"" + archive + "\" \"" + ours + "\"");
         },
         {}},
    };
    if (!unpackSetup.empty())
        contenders.push_back({"Unpack, Setup.exe with its window, clean-up",
                              [&] { return Run("\"" + unpackSetup + "\"", PressStartAndInstall); },
                              {}});
    clean();
    for (int run = 0; run < runs; ++run) {
        std::printf("run %d:", run + 1);
        // A rotating order, so that no contender always follows the same one's write-back.
        for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
            Contender& c = contenders[(std::size_t(run) + turn) % contenders.size()];
            const double seconds = c.RunOnce();
            clean();
            if (seconds < 0) {
                std::printf("\n%s failed\n", c.Name);
                return 1;
            }
            c.Times.push_back(seconds);
            std::printf("  %s %.3f s", c.Name, seconds);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    const double reference = Median(contenders[0].Times);
    for (Contender& c : contenders) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < c.Times.size(); ++i) ratios.push_back(c.Times[i] / contenders[0].Times[i]);
        std::printf("%-40s median %7.3f s  ratio to NSIS %.2f (median of the pairs %.2f)\n", c.Name, Median(c.Times),
                    Median(c.Times) / reference, Median(ratios));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return 0;
    const std::string& command = args[0];
    if (command == "extract" && args.size() == 3) {
        const double start = Seconds();
        const bool ok = Extract(args[1], args[2]);
        std::printf("extraction: %.3f s, peak working set %.1f MB\n", Seconds() - start, PeakMB());
        return ok ? 0 : 1;
    }
    if (command == "copy" && (args.size() == 3 || args.size() == 4)) {
        const double start = Seconds();
        const bool ok =
            Install(args[1], args[2], args.size() == 4 ? std::uint8_t(std::atoi(args[3].c_str())) : kCopyAlways);
        std::printf("Setup's copy: %.3f s, peak working set %.1f MB\n", Seconds() - start, PeakMB());
        return ok ? 0 : 1;
    }
    if (command == "remove" && args.size() == 2) {
        const double start = Seconds();
        const bool ok = DeleteFolderTree(args[1], false);
        std::printf("clean-up: %.3f s\n", Seconds() - start);
        return ok ? 0 : 1;
    }
    if (command == "check" && args.size() == 5) {
        std::vector<double> checks, extractions, starts, smallStarts;
        for (int run = 0; run < std::atoi(args[1].c_str()); ++run) {
            checks.push_back(CheckSeconds(args[2]));
            const double start = Seconds();
            const bool ok = Extract(args[2], args[3]);
            extractions.push_back(Seconds() - start);
            RemoveTree(WithBackslash(args[3]));
            starts.push_back(StartupSeconds(args[2]));
            smallStarts.push_back(StartupSeconds(args[4]));
            if (checks.back() < 0 || !ok || starts.back() < 0 || smallStarts.back() < 0) {
                std::printf("the installer did not pass the check, extract or start\n");
                return 1;
            }
        }
        const double check = Median(checks), extraction = Median(extractions);
        const double added = std::max(0.0, Median(starts) - Median(smallStarts));
        std::printf("integrity check %.3f s, ExtractAll %.3f s: the check alone is %.1f %% of the extraction\n", check,
                    extraction, 100 * check / extraction);
        std::printf(
            "Unpack waits for input after %.3f s, with a one-file installer after %.3f s: the check, run "
            "while the window is made, adds %.3f s = %.1f %% of the extraction (target <= 3 %%)\n",
            Median(starts), Median(smallStarts), added, 100 * added / extraction);
        return 0;
    }
    if (command == "install" && args.size() == 2) return Install(ExeDir(), args[1]) ? 0 : 1;
    if (command == "deliver" && args.size() == 3) {
        const std::string temp = WithBackslash(args[2]) + "..\\Kestrel_inst_" + std::to_string(GetCurrentProcessId());
        double start = Seconds();
        bool ok = Extract(args[1], temp);
        const double extractSeconds = Seconds() - start;
        start = Seconds();
        ok = Install(temp, args[2]) && ok;
        const double copySeconds = Seconds() - start;
        start = Seconds();
        RemoveTree(WithBackslash(temp));
        std::printf("extraction %.3f s, Setup's copy %.3f s, clean-up %.3f s\n", extractSeconds, copySeconds,
                    Seconds() - start);
        return ok ? 0 : 1;
    }
    if (command == "compare" && args.size() >= 5 && args.size() <= 8 && args.size() != 6)
        return Compare(std::atoi(args[1].c_str()), args[2], args[3], WithBackslash(args[4]),
                       args.size() >= 7 ? args[5] : "", args.size() >= 7 ? args[6] : "",
                       args.size() == 8 ? args[7] : "");
    std::fprintf(stderr, "usage: see the head of delivery_benchmark.cpp\n");
    return 2;
}
