// The monkey at work: a seeded stream of real input thrown at Setup, Unpack and
// Erasor, idle and while they install, extract and remove. Afterwards no
// program may have crashed: each ended with exit code 0 or still answers;
// nothing outside the folders it owns was written or removed; an installation
// is complete or was reported as stopped.
//
// make test runs a short stream; "make monkey SEED=n EVENTS=n" a long one
// (KESTREL_MONKEY_SEED, KESTREL_MONKEY_EVENTS). A failure names its seed.
#include "monkey.h"
#include "pack_runner.h"
#include "program_paths.h"
#include "registry_probe.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kId = std::to_string(GetCurrentProcessId());
const std::string kProject = "KestrelMonkey" + kId;
const std::string kInstalls = "Software\\Kestrel\\Installs";

unsigned Setting(const char* name, unsigned fallback) {
    char value[32] = {};
    if (!GetEnvironmentVariableA(name, value, sizeof value)) return fallback;
    return unsigned(std::strtoul(value, nullptr, 10));
}

// Every file below a folder with its size and time: what "unchanged" means here.
using TSnapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;
TSnapshot Snapshot(const std::string& folder) {
    TSnapshot files;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (it->is_regular_file(ignored))
            files[it->path().string()] = {it->file_size(ignored), it->last_write_time(ignored)};
    return files;
}

// Sets an environment variable for the programs started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

std::string WithoutSlash(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

BOOL CALLBACK CloseFolderWindow(HWND window, LPARAM data) {
    if (IsWindowVisible(window) &&
        robot::Text(window).find(*reinterpret_cast<const std::string*>(data)) != std::string::npos)
        PostMessageA(window, WM_CLOSE, 0, 0);
    return TRUE;
}

class Monkey : public ::testing::Test {
protected:
    const unsigned seed = Setting("KESTREL_MONKEY_SEED", 1);
    // Events per program; the short stream of make test by default.
    const int events = int(Setting("KESTREL_MONKEY_EVENTS", 25));

    TempFolder sandbox;  // medium, destination, temporary folder: nothing outside it is touched
    const std::string medium = sandbox / "medium\\";
    const std::string destination = sandbox / "ziel\\";
    const std::string temp = sandbox / "temp\\";
    ScopedVariable tmp{"TMP", WithoutSlash(temp)};
    ScopedVariable tempVariable{"TEMP", WithoutSlash(temp)};
    ScopedVariable record{"KESTREL_RECORD_FILE", temp + "record.txt"};

    void SetUp() override {
        for (const std::string& folder : {medium, destination, temp}) fs::create_directories(folder);
        sandbox.WriteFile("trap.txt", "trap");
        sandbox.WriteFile("ziel\\trap.txt", "trap");
    }

    std::string Replay(unsigned runSeed) const {
        return "seed " + std::to_string(runSeed) + " (replay: make monkey SEED=" + std::to_string(seed) +
               " EVENTS=" + std::to_string(events) + ")";
    }

    // Starts the program again and again until the stream is used up. After each
    // run: ended with 0, or still answering; the run's own checks.
    void Throw(const std::string& name, const std::function<std::unique_ptr<robot::Program>()>& start,
               const std::function<void(const robot::Monkey&, bool ended)>& check) {
        int left = events;
        unsigned run = 0;
        for (; left > 0 && !HasFailure(); ++run) {
            const unsigned runSeed = seed * 1000 + run;
            SCOPED_TRACE(name + " " + Replay(runSeed));
            robot::Monkey monkey(runSeed, {destination, temp});
            std::unique_ptr<robot::Program> program = start();
            ASSERT_FOUND(robot::WaitForWindow(program->Id()));
            left -= std::max(1, monkey.Run(program->Id(), left));
            // A last look: the program ends by itself or stays responsive.
            const long code = program->WaitForExit(3000);
            std::string log;
            for (const std::string& line : monkey.Log()) log += "  " + line + "\n";
            if (code == -1)
                EXPECT_TRUE(robot::Answering(program->Id())) << name << " stopped answering after:\n" << log;
            else
                EXPECT_EQ(code, 0) << name << " crashed after:\n" << log;
            // The file manager window of Unpack's unpack-only flow.
            EnumWindows(CloseFolderWindow, reinterpret_cast<LPARAM>(&sandbox.Path()));
            program.reset();
            check(monkey, code != -1);
        }
        // A folder window that opened late.
        Sleep(500);
        EnumWindows(CloseFolderWindow, reinterpret_cast<LPARAM>(&sandbox.Path()));
        std::printf("monkey: %s took %d events in %u runs (seed %u)\n", name.c_str(), events - std::max(0, left), run,
                    seed);
    }

    void ExpectTrapsIntact() {
        EXPECT_EQ(sandbox.ReadFile("trap.txt"), "trap");
        EXPECT_EQ(sandbox.ReadFile("ziel\\trap.txt"), "trap");
    }
};

TEST_F(Monkey, Setup) {
    // A large installation with a sub-project.
    ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.exe").c_str(), (medium + "Setup.exe").c_str(), FALSE));
    fs::create_directories(medium + "Prog\\data");
    fs::create_directories(medium + "sub\\Tools");
    const std::string block(32 * 1024, 'm');
    for (int i = 0; i < 150; ++i) sandbox.WriteFile("medium\\Prog\\data\\f" + std::to_string(i) + ".bin", block);
    sandbox.WriteFile("medium\\sub\\Tools\\tool.exe", "MZ tool");
    sandbox.WriteFile("medium\\sub\\sub.ins", "[Project]\r\nHeadLine=Monkey Sub\r\nName=" + kProject +
                                                  " Sub\r\nPath=" + destination +
                                                  "Sub\\\r\nPart1=Tools\r\n\r\n[Tools]\r\nDir=Tools\r\nTDir=..\r\n"
                                                  "File1=*.*\r\nIcon=-\r\n");
    sandbox.WriteFile("medium\\install.ins", "[Project]\r\nHeadLine=Kestrel Monkey\r\nName=" + kProject +
                                                 "\r\nPath=" + destination + "Notes\\\r\nGroup=" + kProject +
                                                 "\r\nMemo=Bitte warten.\r\nPart1=Main\r\nPart2=Extra\r\n\r\n"
                                                 "[Main]\r\nDir=Prog\r\nTDir=..\r\nFile1=*.* /s\r\nIcon=-\r\n\r\n"
                                                 "[Extra]\r\nInstall=sub\\sub.ins\r\n");
    const TSnapshot before = Snapshot(medium);
    const std::string programs = ShellFolderPath("Common Programs", "Programs");
    auto cleanUp = [&] {
        for (const char* suffix : {"", " Sub"}) DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstalls, kProject + suffix);
        std::error_code ignored;
        fs::remove_all(programs + "\\" + kProject, ignored);
    };
    cleanUp();
    Throw(
        "Setup",
        [&] {
            cleanUp();
            return std::make_unique<robot::Program>("\"" + medium + "Setup.exe\"", medium);
        },
        [&](const robot::Monkey& monkey, bool ended) {
            ExpectTrapsIntact();
            EXPECT_TRUE(Snapshot(medium) == before) << "the medium was changed";
            // Where the installation went, if it began; complete there, or reported as stopped
            // (unless the run ended with Setup still open and was cut off).
            const std::string target = RegistryText(HKEY_LOCAL_MACHINE, kInstalls, kProject);
            if (target == "<missing>" || !ended) return;
            EXPECT_EQ(target.rfind(destination, 0), 0u) << target;
            // The question after a stopped part, or a summary that counts fewer files.
            bool stopped = false;
            for (const std::string& text : monkey.Boxes())
                stopped =
                    stopped || text.find("Fehler aufgetreten") != std::string::npos ||
                    (text.rfind("Kopieren von Dateien:", 0) == 0 && text.find("150 Dateien") == std::string::npos);
            int copied = 0;
            for (int i = 0; i < 150; ++i) copied += fs::exists(target + "data\\f" + std::to_string(i) + ".bin");
            EXPECT_TRUE(copied == 150 || stopped) << copied << " of 150 files in " << target << " and no stop reported";
        });
    cleanUp();
}

TEST_F(Monkey, Unpack) {
    TempFolder app;
    ASSERT_TRUE(CopyFileA((ExeDir() + "stand_in_installer.exe").c_str(), (app / "Setup.exe").c_str(), FALSE));
    fs::create_directories(app / "data");
    // Noise, so that the extraction takes a while.
    std::string noise(64 * 1024, '\0');
    std::uint32_t state = 1;
    for (char& c : noise) c = char((state = state * 1103515245u + 12345u) >> 24);
    for (int i = 0; i < 100; ++i) app.WriteFile("data\\n" + std::to_string(i) + ".bin", noise);
    const std::string installer = medium + "Setup-App.exe";
    std::string log;
    ASSERT_EQ(
        RunPack("\"" + WithoutSlash(app.Path()) + "\" -o \"" + installer + "\" --stub \"" + ExeDir() + "Unpack.exe\"",
                sandbox / "pack.log", log),
        0)
        << log;
    const TSnapshot before = Snapshot(medium);
    Throw(
        "Unpack", [&] { return std::make_unique<robot::Program>("\"" + installer + "\"", medium); },
        [&](const robot::Monkey&, bool) {
            ExpectTrapsIntact();
            EXPECT_TRUE(Snapshot(medium) == before) << "the medium was changed";
        });
}

TEST_F(Monkey, Erasor) {
    ASSERT_TRUE(CopyFileA((ExeDir() + "Erasor.exe").c_str(), (medium + "Erasor.exe").c_str(), FALSE));
    const std::string app = destination + "App\\";
    const TSnapshot before = Snapshot(medium);
    Throw(
        "Erasor",
        [&] {
            // A long removal: many files in one installation.
            fs::create_directories(app + "data");
            for (int i = 0; i < 150; ++i) sandbox.WriteFile("ziel\\App\\data\\d" + std::to_string(i) + ".txt", "d");
            sandbox.WriteFile("ziel\\App\\uninstall.ins", "[Project]\r\nName=" + kProject + "\r\n[DelFiles]\r\nDir=" +
                                                              app + "\r\n1=data\\*.* /s\r\n2=*.*\r\n");
            return std::make_unique<robot::Program>("\"" + medium + "Erasor.exe\" \"" + app + "uninstall.ins\"",
                                                    medium);
        },
        [&](const robot::Monkey&, bool) {
            ExpectTrapsIntact();
            EXPECT_TRUE(Snapshot(medium) == before) << "the medium was changed";
        });
}

}  // namespace
