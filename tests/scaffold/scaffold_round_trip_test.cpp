// The scripts "pack --new-scripts" wrote, packed behind Unpack.exe
// (tests/scaffold/scaffold-round-trip.sh prepares the installer and starts
// this program): installed through Unpack and Setup as a user does it, then
// removed through the command in Windows' program list, with nothing of the
// product left but the uninstaller, which never removes itself.
#include "link_reader.h"
#include "registry_probe.h"
#include "robot.h"
#include "temp_folder.h"

#include "../../unpack/resource.h"

#include <objbase.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kInstallsKey = "Software\\Kestrel\\Installs";
const std::string kUninstallKeys = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Variable(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? value : "";
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A shown top-level window of any process: Setup is started by Unpack.
HWND WaitForShownWindow(const std::string& caption, DWORD milliseconds) {
    HWND found = nullptr;
    robot::WaitUntil(
        [&] {
            found = FindWindowA(nullptr, caption.c_str());
            return found && IsWindowVisible(found);
        },
        milliseconds);
    return found && IsWindowVisible(found) ? found : nullptr;
}

DWORD ProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

// Presses a button of the next dialog that a process shows beside its window.
std::string Answer(DWORD process, HWND window, const std::string& button) {
    HWND dialog = robot::WaitForDialogOtherThan(process, {window}, 60000);
    if (!dialog) return "<no dialog>";
    const std::string text = robot::StaticText(dialog);
    EXPECT_TRUE(robot::ClickButton(dialog, button)) << text;
    return text;
}

class ScaffoldRoundTrip : public testing::Test {
protected:
    const std::string installer = Variable("KESTREL_SCAFFOLD_INSTALLER");
    const std::string product = Variable("KESTREL_SCAFFOLD_PRODUCT");
    const std::string uninstallKey = kUninstallKeys + product;
    const std::string productKey = "Software\\" + product;
    TempFolder work;

    void SetUp() override {
        ASSERT_FALSE(installer.empty() || product.empty())
            << "run tests/scaffold/scaffold-round-trip.sh, which names the installer and the product";
        Forget();
        CoInitialize(nullptr);
    }
    void TearDown() override {
        const std::string target = RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product);
        if (target != "<missing>") std::filesystem::remove_all(target);
        Forget();
        CoUninitialize();
    }
    // What an earlier run that failed half-way may have left.
    void Forget() const {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, uninstallKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, productKey);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstallsKey, product);
    }
};

TEST_F(ScaffoldRoundTrip, InstallsAndRemovesLeavingOnlyTheUninstaller) {
    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND unpackWindow = robot::WaitForWindow(unpack.Id(), "Unpack and setup", "#32770", 60000);
    ASSERT_NE(unpackWindow, nullptr);
    robot::Click(robot::Child(unpackWindow, IDC_BitBtnStart));

    HWND setupWindow = WaitForShownWindow(product, 120000);
    ASSERT_NE(setupWindow, nullptr) << "Setup's project window \"" << product << "\"";
    ASSERT_TRUE(robot::ClickButton(setupWindow, "jetzt installieren"));
    EXPECT_EQ(Answer(ProcessOf(setupWindow), setupWindow, "OK").rfind("Kopieren von Dateien:", 0), 0u);
    // Without a hint text the window closes after the summary; with one it offers OK.
    HWND ok = nullptr;
    ASSERT_TRUE(robot::WaitUntil([&] {
        return !IsWindow(setupWindow) || ((ok = robot::ChildByText(setupWindow, "OK")) && IsWindowVisible(ok));
    }));
    if (IsWindow(setupWindow)) robot::Click(ok);
    ASSERT_EQ(unpack.WaitForExit(120000), 0);

    // Installed: every file of the folder, the uninstaller, the shortcut and the program-list entry.
    std::string target = RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product);
    ASSERT_NE(target, "<missing>");
    if (target.back() != '\\') target += '\\';
    for (const char* file : {"Sample.exe", "readme.txt", "docs\\guide.txt", "docs\\img\\logo.txt", "Erasor.exe",
                             "Uninstall.uni", "Deinst.ins"})
        EXPECT_TRUE(Exists(target + file)) << file;
    std::string group = RegistryText(HKEY_LOCAL_MACHINE, productKey + "\\ProgGroup", "1");
    ASSERT_NE(group, "<missing>");
    if (group.back() != '\\') group += '\\';
    LinkProperties link;
    EXPECT_TRUE(ReadLink(group + product + ".LNK", link));
    EXPECT_EQ(link.Path, target + "Sample.exe");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName"), product);
    const std::string uninstall = RegistryText(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString");
    EXPECT_EQ(uninstall, target + "Erasor.exe \"" + target + "Uninstall.uni\"");

    // Removed through that command.
    robot::Program erasor(uninstall);
    HWND erasorWindow = robot::WaitForWindow(erasor.Id(), "Deinstallation", "", 60000);
    ASSERT_NE(erasorWindow, nullptr);
    ASSERT_TRUE(robot::ClickButton(erasorWindow, "Deinstallieren"));
    EXPECT_NE(Answer(erasor.Id(), erasorWindow, "Ja").find(product), std::string::npos);
    ASSERT_EQ(erasor.WaitForExit(120000), 0);

    EXPECT_EQ(NamesIn(target), std::vector<std::string>{"Erasor.exe"});
    EXPECT_FALSE(Exists(group));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product), "<missing>");
}

}  // namespace
