// The scripts "pack --new-scripts" wrote, packed behind Unpack.exe
// (tests/scaffold/scaffold-round-trip.sh and product-life.sh prepare the
// installers and start this program): installed through Unpack and Setup as a
// user does it, updated, then removed through the command in Windows' program
// list, with nothing of the product left but the uninstaller, which never
// removes itself.
#include "link_reader.h"
#include "registry_probe.h"
#include "robot.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../unpack/resource.h"

#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

DWORD ProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

// Presses a button of the next dialog that a process shows beside its window.
std::string Answer(DWORD process, HWND window, const std::string& button) {
    HWND dialog = robot::WaitForDialogOtherThan(process, {window}, 60000);
    EXPECT_FOUND(dialog);
    if (!dialog) return "<no dialog>";
    const std::string text = robot::StaticText(dialog);
    EXPECT_TRUE(robot::ClickButton(dialog, button)) << text;
    return text;
}

// Unpack with the given caption, its Start, and Setup's "jetzt installieren";
// during gives the questions before the summary their answers.
void InstallThroughUnpack(const std::string& installer, const std::string& unpackCaption,
                          const std::string& setupCaption, const std::string& workingFolder,
                          const std::function<void(DWORD, HWND)>& during = nullptr) {
    robot::Program unpack("\"" + installer + "\"", workingFolder);
    HWND unpackWindow = robot::WaitForWindow(unpack.Id(), unpackCaption, "#32770", 60000);
    ASSERT_FOUND(unpackWindow) << "Unpack's window \"" << unpackCaption << "\"";
    robot::Click(robot::Child(unpackWindow, IDC_BitBtnStart));

    // Of any process: Setup is started by Unpack.
    HWND setupWindow = robot::WaitForWindow(robot::kAnyProcess, setupCaption, "", 120000);
    ASSERT_FOUND(setupWindow) << "Setup's project window \"" << setupCaption << "\"";
    ASSERT_TRUE(robot::ClickButton(setupWindow, "jetzt installieren"));
    if (during) during(ProcessOf(setupWindow), setupWindow);
    EXPECT_EQ(Answer(ProcessOf(setupWindow), setupWindow, "OK").rfind("Kopieren von Dateien:", 0), 0u);
    // Without a hint text the window closes after the summary; with one it offers OK.
    HWND ok = nullptr;
    ASSERT_TRUE(robot::WaitUntil([&] {
        return !IsWindow(setupWindow) || ((ok = robot::ChildByText(setupWindow, "OK")) && IsWindowVisible(ok));
    }));
    if (IsWindow(setupWindow)) robot::Click(ok);
    ASSERT_EQ(unpack.WaitForExit(120000), 0);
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
    // The scaffold's $UnPkTxt.txt names the product and its version in Unpack's window.
    ASSERT_NO_FATAL_FAILURE(InstallThroughUnpack(installer, product + " 1.0", product, work.Path()));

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
    EXPECT_EQ(uninstall, "\"" + target + "Erasor.exe\" \"" + target + "Uninstall.uni\"");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, uninstallKey, "DisplayVersion"), "1.0");

    // Removed through that command.
    robot::Program erasor(uninstall);
    HWND erasorWindow = robot::WaitForWindow(erasor.Id(), "Deinstallation", "", 60000);
    ASSERT_FOUND(erasorWindow);
    ASSERT_TRUE(robot::ClickButton(erasorWindow, "Deinstallieren"));
    EXPECT_NE(Answer(erasor.Id(), erasorWindow, "Ja").find(product), std::string::npos);
    ASSERT_EQ(erasor.WaitForExit(120000), 0);

    EXPECT_EQ(NamesIn(target), std::vector<std::string>{"Erasor.exe"});
    EXPECT_FALSE(Exists(group));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product), "<missing>");
}

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below folder, relative to it.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
    return files;
}

// The target holds every file of the publisher's folder, byte for byte.
void ExpectInstalledAsShipped(const fs::path& source, const fs::path& target) {
    const std::vector<fs::path> files = FilesBelow(source);
    EXPECT_GE(files.size(), 80u);
    for (const fs::path& file : files) EXPECT_EQ(Bytes(target / file), Bytes(source / file)) << file.string();
}

// A product of a real product's shape, as tests/scaffold/product-life.sh
// builds and packs it: installed into a vendor's existing program group,
// updated to 1.1 while it runs, removed through the program list, with a
// planted C:\Program.exe that an unquoted command line would start.
class ProductLife : public testing::Test {
protected:
    const std::string installer10 = Variable("KESTREL_LIFE_INSTALLER_1_0");
    const std::string installer11 = Variable("KESTREL_LIFE_INSTALLER_1_1");
    const std::string source10 = Variable("KESTREL_LIFE_SOURCE_1_0");
    const std::string source11 = Variable("KESTREL_LIFE_SOURCE_1_1");
    const std::string planted = Variable("KESTREL_LIFE_PLANTED");
    const std::string product = "Acme Editor";
    const std::string uninstallKey = kUninstallKeys + product;
    const std::string productKey = "Software\\" + product;
    const std::string plantedProgram = "C:\\Program.exe";
    std::string vendorGroup, otherShortcut;
    TempFolder work;

    void SetUp() override {
        ASSERT_FALSE(installer10.empty() || installer11.empty() || source10.empty() || source11.empty() ||
                     planted.empty())
            << "run tests/scaffold/product-life.sh, which builds the product and names its installers";
        Forget();
        CoInitialize(nullptr);
        vendorGroup = ShellFolderPath("Common Programs", "Programs") + "\\Acme\\";
        otherShortcut = vendorGroup + "Acme Calculator.lnk";
        fs::create_directories(vendorGroup);
        std::ofstream(otherShortcut, std::ios::binary) << "another product's shortcut";
        ASSERT_TRUE(CopyFileA(planted.c_str(), plantedProgram.c_str(), FALSE));
        DeleteFileA((plantedProgram + ".started").c_str());
    }
    void TearDown() override {
        const std::string target = RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product);
        std::error_code ignored;
        if (target != "<missing>") fs::remove_all(target, ignored);
        fs::remove_all(vendorGroup, ignored);
        DeleteFileA(plantedProgram.c_str());
        DeleteFileA((plantedProgram + ".started").c_str());
        Forget();
        CoUninitialize();
    }
    void Forget() const {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, uninstallKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, productKey);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstallsKey, product);
    }
    std::string Uninstall(const std::string& name) const {
        return RegistryText(HKEY_LOCAL_MACHINE, uninstallKey, name);
    }
};

TEST_F(ProductLife, InstallUpdateWhileRunningAndUninstallThroughTheProgramList) {
    ASSERT_NO_FATAL_FAILURE(InstallThroughUnpack(installer10, product + " 1.0", product, work.Path()));

    std::string target = RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product);
    ASSERT_NE(target, "<missing>");
    if (target.back() != '\\') target += '\\';
    ASSERT_NE(target.find(' '), std::string::npos) << "a target below Program Files: " << target;
    ExpectInstalledAsShipped(source10, target);
    // The program list starts Erasor, not C:\Program.exe, and shows the version.
    EXPECT_EQ(Uninstall("UninstallString"), "\"" + target + "Erasor.exe\" \"" + target + "Uninstall.uni\"");
    EXPECT_EQ(Uninstall("DisplayIcon"), "\"" + target + "editor.exe\"");
    EXPECT_EQ(Uninstall("DisplayVersion"), "1.0");
    EXPECT_EQ(Uninstall("Publisher"), "Acme Software");
    EXPECT_GE(std::stoul(Uninstall("EstimatedSize").substr(6)), 12u * 1024);  // KB
    // The vendor's group was there: not recorded as made here; the shortcut made in it is.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, productKey + "\\ProgGroup", "1"), "<missing>");
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, productKey + "\\ProgLinks", "1"), vendorGroup + product + ".LNK");
    LinkProperties link;
    EXPECT_TRUE(ReadLink(vendorGroup + product + ".LNK", link));
    EXPECT_EQ(link.Path, target + "editor.exe");

    // The product runs while its update installs: Setup waits until it has ended.
    const std::string eventName = "KestrelProductLife" + std::to_string(GetCurrentProcessId());
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(stop, nullptr);
    robot::Program editor("\"" + link.Path + "\" " + eventName, target);
    // Setup's question while it runs: the program ends, and the answer lets the update go on.
    auto whileRunning = [&](DWORD setup, HWND window) {
        HWND question = robot::WaitForDialogOtherThan(setup, {window}, 60000);
        ASSERT_FOUND(question);
        const std::string text = robot::StaticText(question);
        EXPECT_EQ(text.rfind("Die Datei editor.exe\rwird im Moment benutzt", 0), 0u) << text;
        SetEvent(stop);
        EXPECT_EQ(editor.WaitForExit(60000), 0);
        // The system box, with the system's captions.
        EXPECT_TRUE(robot::ClickButton(question, "Yes") || robot::ClickButton(question, "Ja"));
        EXPECT_TRUE(robot::WaitUntil([&] { return !IsWindow(question); }));
    };
    ASSERT_NO_FATAL_FAILURE(InstallThroughUnpack(installer11, product + " 1.1", product, work.Path(), whileRunning));
    CloseHandle(stop);

    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product), target);
    ExpectInstalledAsShipped(source11, target);
    EXPECT_FALSE(Exists(target + "tools\\clock.exe"));
    EXPECT_NE(Bytes(target + "clock.exe").find("root clock"), std::string::npos);
    EXPECT_TRUE(Exists(target + "tools\\liesmich.txt"));
    EXPECT_EQ(Uninstall("DisplayVersion"), "1.1");

    // Removed through the registered command, as Windows' program list starts it.
    robot::Program erasor(Uninstall("UninstallString"));
    HWND erasorWindow = robot::WaitForWindow(erasor.Id(), "Deinstallation", "", 60000);
    EXPECT_FALSE(Exists(plantedProgram + ".started")) << "the planted C:\\Program.exe was started";
    ASSERT_FOUND(erasorWindow);
    ASSERT_TRUE(robot::ClickButton(erasorWindow, "Deinstallieren"));
    EXPECT_NE(Answer(erasor.Id(), erasorWindow, "Ja").find(product), std::string::npos);
    ASSERT_EQ(erasor.WaitForExit(120000), 0);

    EXPECT_FALSE(Exists(plantedProgram + ".started")) << "the planted C:\\Program.exe was started";
    EXPECT_EQ(NamesIn(target), std::vector<std::string>{"Erasor.exe"});
    EXPECT_FALSE(Exists(vendorGroup + product + ".LNK"));
    EXPECT_EQ(Bytes(otherShortcut), "another product's shortcut");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, uninstallKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, productKey));
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kInstallsKey, product), "<missing>");
}

}  // namespace
