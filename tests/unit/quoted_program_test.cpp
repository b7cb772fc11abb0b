/*
 * Checks how a command line or icon entry gets quotes around a program path that contains blanks.
 * QuotedProgram finds where the program ends and leaves the rest as it is, and CommandInFolder
 * puts a folder in front before the same quoting rule applies.
 */
#include "quoted_program.h"

#include <gtest/gtest.h>

#include <string>

TEST(QuotedProgramTest, AProgramPathWithBlanksIsQuotedOnceAndNothingElseChanges) {
    struct Case {
        std::string command, quoted;
    };
    const Case cases[] = {
        // What Windows' program list would start as C:\Program.exe.
        {"C:\\Program Files (x86)\\Acme Editor\\Erasor.exe \"C:\\Program Files (x86)\\Acme Editor\\Uninstall.uni\"",
         "\"C:\\Program Files (x86)\\Acme Editor\\Erasor.exe\" \"C:\\Program Files (x86)\\Acme "
         "Editor\\Uninstall.uni\""},
        {"C:\\My Tools\\edit.EXE %1", "\"C:\\My Tools\\edit.EXE\" %1"},
        {"C:\\My Tools\\run.cmd", "\"C:\\My Tools\\run.cmd\""},
        {"C:\\My Tools\\setup.bat /q /x", "\"C:\\My Tools\\setup.bat\" /q /x"},
        // The first program extension followed by a blank ends the program, as Windows reads it.
        {"C:\\a b\\tool.exe c.exe", "\"C:\\a b\\tool.exe\" c.exe"},
        // Already quoted, no blank in the program, or no program extension: unchanged.
        {"\"C:\\Program Files\\App\\app.exe\" /s", "\"C:\\Program Files\\App\\app.exe\" /s"},
        {"C:\\Apps\\app.exe \"C:\\Program Files\\x.uni\"", "C:\\Apps\\app.exe \"C:\\Program Files\\x.uni\""},
        {"notepad.exe %1", "notepad.exe %1"},
        {"C:\\Program Files\\App\\app", "C:\\Program Files\\App\\app"},
        {"C:\\a.exe.d b\\x", "C:\\a.exe.d b\\x"},
        {"", ""},
    };
    // The second call feeds the result back in: quoting must change nothing the second time, or a
    // command handled twice would collect quotes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(QuotedProgram(c.command), c.quoted);
        EXPECT_EQ(QuotedProgram(c.quoted), c.quoted);
    }
}

TEST(QuotedProgramTest, AnIconPathIsQuotedBeforeItsIndex) {
    struct Case {
        std::string icon, quoted;
    };
    const Case cases[] = {
        {"C:\\Program Files\\App\\app.exe", "\"C:\\Program Files\\App\\app.exe\""},
        {"C:\\Program Files\\App\\app.exe,2", "\"C:\\Program Files\\App\\app.exe\",2"},
        {"C:\\Program Files\\App\\app.dll,-101", "\"C:\\Program Files\\App\\app.dll\",-101"},
        // A comma in a folder name is no index.
        {"C:\\Tools, Old\\app.ico", "\"C:\\Tools, Old\\app.ico\""},
        {"C:\\Apps\\app.exe,0", "C:\\Apps\\app.exe,0"},
        {"\"C:\\Program Files\\App\\app.exe\",1", "\"C:\\Program Files\\App\\app.exe\",1"},
    };
    // The true argument selects the icon form, where a comma and a number may follow the path. The
    // closing quote goes before that comma, so "app.dll,-101" becomes "app.dll",-101 with the
    // folder inside the quotes.
    for (const Case& c : cases) EXPECT_EQ(QuotedProgram(c.icon, true), c.quoted) << c.icon;
}

TEST(QuotedProgramTest, AProgramInAFolderWithBlanksIsQuotedWithTheFolder) {
    // The blanks are in the folder, so even vcredist.exe, which has none itself, needs quotes once
    // the two are joined.
    const std::string folder = "C:\\Documents and Settings\\Me\\Temp\\Kestrel_inst\\";
    EXPECT_EQ(CommandInFolder(folder, "vcredist.exe /q"), "\"" + folder + "vcredist.exe\" /q");
    // The quotes around the bare name must move out to the start of the folder; left in place they
    // would stand in the middle of the path.
    EXPECT_EQ(CommandInFolder(folder, "\"my tool.exe\" /q"), "\"" + folder + "my tool.exe\" /q");
    // Neither part has a blank, so the joined command stays without quotes.
    EXPECT_EQ(CommandInFolder("C:\\Temp\\", "tool.exe /q"), "C:\\Temp\\tool.exe /q");
}
