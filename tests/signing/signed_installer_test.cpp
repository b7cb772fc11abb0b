// The Start flow of installers that osslsigncode signed after packing
// (tests/signing/signing-matrix.sh makes them and starts this program).
// Each installer carries the same archive: a stand-in Setup.exe that records
// how it was started, and one data file. Whatever the signature holds, Unpack
// must extract exactly that archive, start the stand-in and clean up.
#include "pack_runner.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../unpack/resource.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A folder of installers, given by the script.
std::string InstallerFolder(const char* variable = "KESTREL_SIGNED_INSTALLERS") {
    char folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(variable, folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(folder) + "\\" : std::string();
}

std::vector<std::string> Installers(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : NamesIn(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) names.push_back(name);
    return names;
}

// Points TMP and TEMP at a folder while it lives.
class TemporaryFolderVariables {
public:
    explicit TemporaryFolderVariables(std::string folder) {
        folder.pop_back();  // without its backslash, as Windows keeps it
        for (const char* name : {"TMP", "TEMP"}) {
            char old[MAX_PATH] = {};
            GetEnvironmentVariableA(name, old, MAX_PATH);
            old_.push_back(old);
            SetEnvironmentVariableA(name, folder.c_str());
        }
    }
    ~TemporaryFolderVariables() {
        SetEnvironmentVariableA("TMP", old_[0].c_str());
        SetEnvironmentVariableA("TEMP", old_[1].c_str());
    }
    TemporaryFolderVariables(const TemporaryFolderVariables&) = delete;
    TemporaryFolderVariables& operator=(const TemporaryFolderVariables&) = delete;

private:
    std::vector<std::string> old_;
};

// Unpack's Start on one installer, checked through the stand-in's record.
void RunsTheStartFlowOnItsOwnArchive(const std::string& installer) {
    TempFolder temp, work;
    const TemporaryFolderVariables variables(temp.Path());
    SetEnvironmentVariableA("KESTREL_RECORD_FILE", (work / "record.txt").c_str());

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = robot::WaitForWindow(unpack.Id(), "Unpack and setup", "#32770");
    ASSERT_FOUND(window) << "no Unpack window: the archive was not found";
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    ASSERT_EQ(unpack.WaitForExit(30000), 0);

    const std::string record = ReadWhole(work / "record.txt");
    EXPECT_NE(record.find("files: $MissingList.txt|Setup.exe|daten.txt\r\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("command: "), record.rfind("command: ")) << "started once: " << record;
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>{}) << "the extraction folder is removed";
}

TEST(SignedInstaller, EverySignedInstallerRunsTheStartFlowOnItsOwnArchive) {
    const std::string folder = InstallerFolder();
    ASSERT_FALSE(folder.empty()) << "KESTREL_SIGNED_INSTALLERS names no folder: run tests/signing/signing-matrix.sh";
    const std::vector<std::string> installers = Installers(folder);
    ASSERT_EQ(installers.size(), 5u) << "the script signs five variants";
    for (const std::string& name : installers) {
        SCOPED_TRACE(name);
        RunsTheStartFlowOnItsOwnArchive(folder + name);
    }
}

// One byte changed inside the signed part, of a signed or an unsigned
// installer: the box that the file is damaged, no Start, nothing extracted.
TEST(SignedInstaller, ATamperedInstallerIsRefusedBeforeAnythingIsExtracted) {
    const std::string folder = InstallerFolder("KESTREL_TAMPERED_INSTALLERS");
    ASSERT_FALSE(folder.empty()) << "KESTREL_TAMPERED_INSTALLERS names no folder: run tests/signing/signing-matrix.sh";
    const std::vector<std::string> installers = Installers(folder);
    ASSERT_EQ(installers.size(), 3u) << "the script changes three installers";
    for (const std::string& name : installers) {
        SCOPED_TRACE(name);
        TempFolder temp, work;
        const TemporaryFolderVariables variables(temp.Path());
        SetEnvironmentVariableA("KESTREL_RECORD_FILE", (work / "record.txt").c_str());
        robot::Program unpack("\"" + folder + name + "\"", work.Path());
        HWND box = robot::WaitForDialog(unpack.Id());
        ASSERT_FOUND(box);
        EXPECT_EQ(robot::StaticText(box).rfind("The setup file is damaged or incomplete", 0), 0u)
            << robot::StaticText(box);
        robot::Click(robot::Child(box, IDOK));
        HWND window = robot::WaitForWindow(unpack.Id(), "Unpack and setup", "#32770");
        ASSERT_FOUND(window);
        EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_BitBtnStart)));
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(unpack.WaitForExit(10000), 0);
        EXPECT_EQ(ReadWhole(work / "record.txt"), "<missing>") << "the installer was started";
        EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>{}) << "something was extracted";
    }
}

}  // namespace
