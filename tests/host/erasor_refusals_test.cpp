// The script checker warns, with the line, about the [DelFiles] paths and Dirs
// that Erasor refuses or passes over, and stays quiet about the safe forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_support.h"
#include "script_checker.h"

namespace {

using host_test::TempDir;
using host_test::ToBytes;
using host_test::WriteBytes;

// Gives each diagnostic as its line number, a space and its text, leaving out the file name. The
// strings are complete before the temporary folder is removed at the end of the call, so nothing
// returned depends on the script file.
std::vector<std::string> Warnings(const std::string& delFiles) {
    TempDir tmp;
    WriteBytes(tmp / "notes.uni", ToBytes("[Project]\r\nName=Notes\r\nUnInstall=Notes\r\n[DelFiles]\r\n" + delFiles));
    std::vector<std::string> got;
    for (const ScriptDiagnostic& d : CheckScript(tmp / "notes.uni"))
        got.push_back(std::to_string(d.Line) + " " + d.Text);
    return got;
}

TEST(ErasorRefusals, PatternsErasorRefusesAreWarnedAboutWithTheirLine) {
    // Two outcomes are told apart: a refused /s pattern ends the whole run, while a passed-over
    // entry is just skipped.
    const std::string ends = ": Erasor ends with the /s notice before removing anything";
    const std::string passed = ": Erasor passes it over";
    const struct {
        const char* entry;
        std::string warning;  // empty: no warning
    } cases[] = {
        {"/*.* /s", "uses /s without a subfolder: Erasor stops there and removes nothing from this entry on"},
        {".\\*.* /s", "uses /s on Dir itself" + ends},
        {"\\\\\\*.* /s,p", "uses /s on Dir itself" + ends},
        {"C:\\*.* /s", "uses /s on a folder less than two levels below a drive root" + ends},
        {"C:\\Program Files\\*.* /s", "uses /s on a folder less than two levels below a drive root" + ends},
        {"C:\\Program Files\\.\\*.* /s", "uses /s on a folder less than two levels below a drive root" + ends},
        {"R:*.* /s", "uses /s on a drive-relative path" + ends},
        {"sub\\x/y\\*.* /s", "uses /s on a path with \"/\" or a colon inside, which names no folder" + ends},
        {"R:*.txt", "names a drive-relative path" + passed},
        {"C:\\*.txt", "names files in a drive root" + passed},
        {"sub/x\\*.txt", "has \"/\" or a colon inside its path, which names no folder" + passed},
        // Safe forms, and placeholders whose values only the user's machine knows.
        {"sub\\*.* /s", ""},
        {"C:\\Program Files\\Notes\\*.* /s", ""},
        {"%\xA7M\\Software\\Notes\\Data%\\*.* /s", ""},
        {"*.*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::vector<std::string> expected = c.warning.empty()
                                                      ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"6 [DelFiles] entry 1 " + c.warning};
        EXPECT_EQ(Warnings("Dir=C:\\Program Files\\Notes\r\n1=" + std::string(c.entry) + "\r\n"), expected);
    }
}

TEST(ErasorRefusals, DirsErasorRefusesAreWarnedAboutWithTheirLine) {
    const struct {
        const char* dir;
        std::string warning;
    } cases[] = {
        {"C:", "Dir is a drive root: Erasor stops with \"Angabe Dir=C:\\ fehlerhaft\" and removes no files"},
        {"C:\\.\\", "Dir is a drive root: Erasor stops with \"Angabe Dir=C:\\.\\ fehlerhaft\" and removes no files"},
        {"C:Notes",
         "Dir is drive-relative: Erasor stops with \"Angabe Dir=C:Notes\\ fehlerhaft\" and removes no files"},
        {"C:\\Notes/Data",
         "Dir has \"/\" or a colon inside: Erasor stops with \"Angabe Dir=C:\\Notes/Data\\ fehlerhaft\" and removes no "
         "files"},
        {"C:\\Program Files\\Notes", ""},
        {"%\xA7M\\Software\\Notes\\Path%", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        const std::vector<std::string> expected =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{"5 " + c.warning};
        EXPECT_EQ(Warnings("Dir=" + std::string(c.dir) + "\r\n"), expected);
    }
}

}  // namespace
