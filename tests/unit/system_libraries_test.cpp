// Libraries planted beside the programs under the names of the libraries
// they bind at run time are never loaded.
#include <gtest/gtest.h>

#include <windows.h>

#include <initializer_list>
#include <string>

#include "program_paths.h"
#include "temp_folder.h"

namespace {

const char* const kPlantedNames[] = {"VERSION.dll", "WINHTTP.dll", "PSAPI.DLL", "SRCLIENT.DLL"};

// Wine prefers its own built-in libraries; for the programs of these tests it
// searches these names as Windows does. Windows itself ignores the key. Wine's
// own user32 imports version.dll (Windows' does not), and every program loads
// it at start (the stack protector seeds its canary through CryptoAPI, whose
// Wine version brings user32), so the built-in one stays for that name; the
// same hook binds version.dll and winhttp.dll, and winhttp is searched as on
// Windows.
class TSearchAsWindows {
public:
    TSearchAsWindows() {
        Override("use_system_libraries.exe", {"winhttp", "psapi", "srclient"});
        Override("Runcheck.exe", {"winhttp", "psapi", "srclient"});
    }
    ~TSearchAsWindows() {
        for (const char* program : {"use_system_libraries.exe", "Runcheck.exe"})
            RegDeleteTreeA(HKEY_CURRENT_USER, (std::string(kAppDefaults) + program).c_str());
    }

private:
    static constexpr const char* kAppDefaults = "Software\\Wine\\AppDefaults\\";

    static void Override(const std::string& program, std::initializer_list<const char*> names) {
        HKEY key;
        const std::string path = kAppDefaults + program + "\\DllOverrides";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr))
            return;
        for (const char* name : names)
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
        RegCloseKey(key);
    }
};

// Runs program with arguments; its exit code, or -1 when it did not end in time.
int RunProgram(const std::string& program, const std::string& arguments) {
    TSearchAsWindows searchAsWindows;
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    if (!started) return -2;
    DWORD exitCode = DWORD(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(exitCode);
}

// A folder holding a copy of program and a marker library under every planted name.
void PlantBeside(const TempFolder& folder, const std::string& program) {
    ASSERT_TRUE(CopyFileA((ExeDir() + program).c_str(), (folder / program).c_str(), FALSE)) << program;
    for (const char* name : kPlantedNames)
        ASSERT_TRUE(CopyFileA((ExeDir() + "planted_library.dll").c_str(), (folder / name).c_str(), FALSE));
}

TEST(PlantedLibrariesTest, ABareNameTakesTheLibraryBesideTheProgram) {
    // Shows that the markers work here: the loader's own search finds them.
    TempFolder folder;
    PlantBeside(folder, "use_system_libraries.exe");
    EXPECT_EQ(RunProgram(folder / "use_system_libraries.exe", "/plain"), 0);
    EXPECT_TRUE(folder.Exists("WINHTTP.dll.loaded"));
}

TEST(PlantedLibrariesTest, TheProgramsBindTheSystemLibrariesOnly) {
    TempFolder folder;
    PlantBeside(folder, "use_system_libraries.exe");
    PlantBeside(folder, "Runcheck.exe");
    EXPECT_EQ(RunProgram(folder / "use_system_libraries.exe", ""), 0);
    EXPECT_EQ(RunProgram(folder / "Runcheck.exe", "1 2 \"\" \"" + (folder / "none.exe") + "\""), 0);
    for (const char* name : kPlantedNames) EXPECT_FALSE(folder.Exists(std::string(name) + ".loaded")) << name;
}

}  // namespace
