// pack --new-scripts: the scripts it writes for a publisher's folder pass the
// checker, name what the folder holds, and never replace a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_support.h"
#include "packer.h"
#include "script_checker.h"
#include "script_scaffold.h"

namespace {

namespace fs = std::filesystem;
using host_test::ReadBytes;
using host_test::TempDir;
using host_test::ToBytes;
using host_test::WriteBytes;

// The bytes go into the string unchanged, so the tests below can compare CR LF line ends and
// single bytes such as \xA7 exactly.
std::string Text(const fs::path& path) {
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The diagnostics become plain strings so that a failed comparison with an empty list prints the
// checker's messages. An empty result means the checker found nothing to report.
std::vector<std::string> Diagnostics(const fs::path& script) {
    std::vector<std::string> lines;
    for (const ScriptDiagnostic& d : CheckScript(script)) lines.push_back(FormatDiagnostic(d));
    return lines;
}

// googletest builds a new fixture for each test, so a test starts with its own temporary folder
// and no scripts from another one.
class ScaffoldTest : public testing::Test {
protected:
    // tmp has to stay the first member: app and programs are initialised from it, and members are
    // initialised in the order of their declaration.
    TempDir tmp;
    fs::path app = tmp / "Notes App";
    fs::path programs = tmp / "bin";

    // The contents are short on purpose, because their lengths enter the Bytes= sums: "erasor"
    // counts 6. The app folder is left to the tests, which fill it before they call Write.
    void SetUp() override {
        WriteBytes(programs / "Setup.exe", ToBytes("setup"));
        WriteBytes(programs / "Erasor.exe", ToBytes("erasor"));
    }
    // Runs the scaffold with a fixed publisher and the default version. The scripts land in tmp,
    // the parent of app, not in app itself. A test that needs another version, no publisher or the
    // English modules fills in ScaffoldOptions itself.
    ScaffoldResult Write(const std::string& name = "Kestrel Notes", const std::string& exe = "") {
        ScaffoldOptions options;
        options.Folder = app;
        options.Name = name;
        options.Exe = exe;
        options.Programs = programs;
        options.Publisher = "Kestrel Software";
        return WriteNewScripts(options);
    }
};

// Two levels of subfolders and a name outside ASCII make the scripts use a recursive copy, a
// wildcard delete and a converted character. The files are one byte long, so together they add 4
// to Bytes=.
TEST_F(ScaffoldTest, ScriptsForAFolderWithSubfoldersPassTheCheckAndNameEveryFile) {
    WriteBytes(app / "notes.exe", ToBytes("x"));
    WriteBytes(app / "Übersicht.txt", ToBytes("x"));
    WriteBytes(app / "help/guide.txt", ToBytes("x"));
    WriteBytes(app / "help/img/a.png", ToBytes("x"));
    const ScaffoldResult result = Write();
    // Vectors compare in order, so this also fixes the sequence: both scripts come first, then the
    // caption file, then the copied programs.
    EXPECT_EQ(result.Written, (std::vector<fs::path>{tmp / "install.ins", tmp / "Remove/Uninstall.uni",
                                                      tmp / "$UnPkTxt.txt", tmp / "Setup.exe",
                                                      tmp / "Remove/Erasor.exe"}));
    EXPECT_TRUE(result.Notes.empty());
    EXPECT_EQ(Text(tmp / "Setup.exe"), "setup");

    // The install script's check takes in its uninstall script.
    EXPECT_EQ(Diagnostics(tmp / "install.ins"), std::vector<std::string>{});
    EXPECT_EQ(Diagnostics(tmp / "Remove/Uninstall.uni"), std::vector<std::string>{});
    const std::string install = Text(tmp / "install.ins");
    // Bytes: the folder's four files, the uninstall script and Erasor.exe.
    const std::string bytes = std::to_string(4 + fs::file_size(tmp / "Remove/Uninstall.uni") + 6);
    // The expected pieces include the CR LF, so a value with something appended does not match:
    // "Version=1.0" would also be found in "Version=1.01", but not with the line end. Setup.exe is
    // copied beside the script but its 5 bytes are not part of the Bytes= sum.
    for (const std::string& line : std::vector<std::string>
         {"Path=%PDIR%\\Kestrel Notes\r\n", "Dir=Notes App\r\n", "File1=*.* /s\r\n", "Execute=notes.exe\r\n",
          "UnInst=\"%DIR%Erasor.exe\" \"%DIR%Uninstall.uni\"\r\n", "UIcon=\"%DIR%notes.exe\"\r\n",
          "Version=1.0\r\n", "Publisher=Kestrel Software\r\n", "Bytes=" + bytes + "\r\n",
          "[CheckRun]\r\n1=%\xA7M\\Software\\Kestrel Notes\\Program%\r\n"})
        EXPECT_NE(install.find(line), std::string::npos) << line;
    // English was not asked for, so the install script must not mention a module with that ending.
    EXPECT_EQ(install.find("ENU"), std::string::npos);
    // The caption is the name, a space and the version, here the default 1.0.
    EXPECT_EQ(Text(tmp / "$UnPkTxt.txt"), "Caption=Kestrel Notes 1.0\r\n");
    const std::string uninstall = Text(tmp / "Remove/Uninstall.uni");
    // Top-level files are deleted by name, while the subfolder help takes a single recursive entry
    // that covers guide.txt and img/a.png too. The uninstaller's own files follow. Ü is the one
    // byte \xDC in the script, not the two bytes of UTF-8. The literal is split after it because
    // the b and e that follow are hex digits and would be read as part of the escape.
    EXPECT_NE(uninstall.find("[DelFiles]\r\nDir=%\xA7M\\Software\\Kestrel Notes\\Program\\%\r\n1=notes.exe\r\n"
                             "2=\xDC"
                             "bersicht.txt\r\n3=help\\*.* /s\r\n4=Uninstall.uni\r\n5=Deinst.ins\r\n6=Erasor.exe\r\n"),
              std::string::npos)
        << uninstall;
}

// An update is the same Name with another Version; the English modules go into
// both scripts; what the publisher still has to decide is said.
TEST_F(ScaffoldTest, VersionPublisherAndEnglishModules) {
    WriteBytes(app / "notes.exe", ToBytes("x"));
    // SetUp does not provide the English modules, so they are added here before options.English
    // asks for them.
    WriteBytes(programs / "Setup.ENU", ToBytes("setup-enu"));
    WriteBytes(programs / "Erasor.ENU", ToBytes("erasor-enu"));
    // Built by hand instead of through Write, which would set a publisher. With the field left
    // empty, the name is used as publisher and a note says so.
    ScaffoldOptions options;
    options.Folder = app;
    options.Name = "Kestrel Notes 2.0";
    options.Programs = programs;
    options.Version = "2.1";
    options.English = true;
    const ScaffoldResult result = WriteNewScripts(options);

    EXPECT_EQ(Diagnostics(tmp / "install.ins"), std::vector<std::string>{});
    EXPECT_EQ(Text(tmp / "Setup.ENU"), "setup-enu");
    EXPECT_EQ(Text(tmp / "Remove/Erasor.ENU"), "erasor-enu");
    const std::string install = Text(tmp / "install.ins");
    // 1 byte for notes.exe, the uninstall script, 6 for "erasor" and 10 for "erasor-enu". As with
    // Setup.exe, Setup.ENU is not counted.
    const std::string bytes = std::to_string(1 + fs::file_size(tmp / "Remove/Uninstall.uni") + 6 + 10);
    for (const std::string& line : std::vector<std::string>{"Version=2.1\r\n", "Publisher=Kestrel Notes 2.0\r\n", "Bytes=" + bytes + "\r\n",
                                   "File2=Uninstall.uni\r\nFile3=Erasor.ENU\r\n"})
        EXPECT_NE(install.find(line), std::string::npos) << line;
    // The number 5 follows from the entries before it: notes.exe is 1, Uninstall.uni 2, Deinst.ins
    // 3 and Erasor.exe 4.
    EXPECT_NE(Text(tmp / "Remove/Uninstall.uni").find("=Erasor.exe\r\n5=Erasor.ENU\r\n"), std::string::npos);
    EXPECT_EQ(Text(tmp / "$UnPkTxt.txt"), "Caption=Kestrel Notes 2.0 2.1\r\n");
    // An assertion that ends the test, since the next lines index both notes. The second one is
    // there because the name itself ends in 2.0.
    ASSERT_EQ(result.Notes.size(), 2u);
    EXPECT_NE(result.Notes[0].find("Publisher"), std::string::npos) << result.Notes[0];
    EXPECT_NE(result.Notes[1].find("version number"), std::string::npos) << result.Notes[1];

    // Both scripts of the previous run are deleted first. If they stayed, WriteNewScripts would
    // throw because they exist, and the bad version would not be what is tested.
    for (const char* version : {"", " 1.0", "1/2", "1=2", "50%"}) {
        fs::remove_all(tmp / "Remove");
        fs::remove(tmp / "install.ins");
        options.Version = version;
        EXPECT_THROW(WriteNewScripts(options), PackError) << version;
        // The version has to be refused before the install script is written.
        EXPECT_FALSE(fs::exists(tmp / "install.ins")) << version;
    }
}

TEST_F(ScaffoldTest, AFlatFolderIsCopiedWithoutSubfoldersAndExeChoosesAmongPrograms) {
    WriteBytes(app / "Tool.EXE", ToBytes("x"));
    WriteBytes(app / "main.exe", ToBytes("x"));
    EXPECT_THROW(Write(), PackError);  // two programs: which one is meant?
    EXPECT_FALSE(fs::exists(tmp / "install.ins"));
    // The program is matched without regard to case, and the script then takes the folder's
    // spelling, Tool.EXE, not the tool.exe given here.
    Write("Kestrel Tool", "tool.exe");
    const std::string install = Text(tmp / "install.ins");
    // The line end straight after the pattern shows that " /s" is absent, as the folder has no
    // subfolders.
    EXPECT_NE(install.find("File1=*.*\r\n"), std::string::npos);
    EXPECT_NE(install.find("Execute=Tool.EXE\r\n"), std::string::npos);
    EXPECT_EQ(Diagnostics(tmp / "install.ins"), std::vector<std::string>{});
}

TEST_F(ScaffoldTest, NothingIsEverReplaced) {
    WriteBytes(app / "notes.exe", ToBytes("x"));
    WriteBytes(tmp / "Setup.exe", ToBytes("the publisher's own"));
    const ScaffoldResult first = Write();
    // A program that is already there does not stop the run. It is kept and left out of Written,
    // unlike an existing script, which makes the run throw.
    EXPECT_EQ(first.Written, (std::vector<fs::path>{tmp / "install.ins", tmp / "Remove/Uninstall.uni",
                                                     tmp / "$UnPkTxt.txt", tmp / "Remove/Erasor.exe"}));
    EXPECT_EQ(Text(tmp / "Setup.exe"), "the publisher's own");

    // A second run finds the scripts and writes nothing, whichever of them is there.
    WriteBytes(tmp / "install.ins", ToBytes("edited"));
    EXPECT_THROW(Write(), PackError);
    EXPECT_EQ(Text(tmp / "install.ins"), "edited");
    // With install.ins gone, Remove/Uninstall.uni from the first run is still there and must be
    // enough to refuse. The install script must not come back either.
    fs::remove(tmp / "install.ins");
    EXPECT_THROW(Write(), PackError);
    EXPECT_FALSE(fs::exists(tmp / "install.ins"));
}

TEST_F(ScaffoldTest, RefusesWhatWouldNotWork) {
    WriteBytes(app / "notes.exe", ToBytes("x"));
    // One row per refusal; what labels the failure output, and an empty exe leaves the choice of
    // program to the scaffold.
    struct Case {
        const char* what;
        std::string name, exe;
    } cases[] = {
        {"placeholder in the name", "Notes 100%", ""},
        {"registry placeholder in the name", "Notes \xC2\xA7M", ""},
        {"key syntax in the name", "Notes=1", ""},
        {"folder level in the name", "Kestrel/Notes", ""},
        {"device name", "CON", ""},
        {"trailing dot", "Notes 1.", ""},
        {"empty name", "", ""},
        {"program not in the folder", "Notes", "other.exe"},
        {"program outside the folder", "Notes", "../notes.exe"},
    };
    // The rounds need no cleaning up, because a refused run must leave neither the install script
    // nor the Remove folder behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(Write(c.name, c.exe), PackError);
        EXPECT_FALSE(fs::exists(tmp / "install.ins"));
        EXPECT_FALSE(fs::exists(tmp / "Remove"));
    }
    // Names the scripts would read as placeholders.
    WriteBytes(app / "50%.exe", ToBytes("x"));
    EXPECT_THROW(Write("Notes", "50%.exe"), PackError);
    // Has to go before the next case: with two programs in the folder, Write would already throw
    // because it cannot choose one.
    fs::remove(app / "50%.exe");
    WriteBytes(app / "Preis %\u00A7.txt", ToBytes("x"));
    EXPECT_THROW(Write("Notes"), PackError);
    fs::remove(app / "Preis %\u00A7.txt");
    EXPECT_FALSE(fs::exists(tmp / "install.ins"));

    fs::remove(app / "notes.exe");
    WriteBytes(app / "readme.txt", ToBytes("x"));
    EXPECT_THROW(Write(), PackError);  // no program at all
    // The rename relies on the refusals above not having created Remove. app is then pointed at
    // the new place, so that Write passes the renamed folder.
    fs::rename(app, tmp / "Remove");
    app = tmp / "Remove";
    EXPECT_THROW(Write("Notes", "readme.txt"), PackError);  // the uninstaller's folder
}

TEST_F(ScaffoldTest, CommandLineWritesAndChecks) {
    WriteBytes(app / "notes.exe", ToBytes("x"));
    // The single quotes keep the space in "Notes App" and in the name from splitting the
    // arguments.
    const host_test::RunResult run =
        host_test::RunPack(tmp, "--new-scripts '" + app.string() + "' --name 'Kestrel Notes' --publisher 'Kestrel Software'");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(fs::exists(tmp / "install.ins"));
    // Status 2 stands for a wrong command line and 1 for a run that failed. The scripts already
    // exist here, so getting 2 shows that the missing name is reported first.
    EXPECT_EQ(host_test::RunPack(tmp, "--new-scripts '" + app.string() + "'").ExitCode, 2);  // no --name
    const host_test::RunResult again =
        host_test::RunPack(tmp, "--new-scripts '" + app.string() + "' --name 'Kestrel Notes' --publisher 'Kestrel Software'");
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_NE(again.Err.find("exists: nothing written"), std::string::npos) << again.Err;
}

}  // namespace
