// Pack.exe --new-scripts on Windows, where paths come with backslashes: the
// scripts name the publisher's subfolders as Setup and Erasor read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "pack_runner.h"
#include "temp_folder.h"

namespace {

TEST(PackNewScripts, SubfoldersAreNamedWithBackslashes) {
    TempFolder temp;
    CreateDirectoryA((temp / "App").c_str(), nullptr);
    // CreateDirectoryA makes one level only, so App has to exist before its subfolder.
    CreateDirectoryA((temp / "App\\Hilfe").c_str(), nullptr);
    temp.WriteFile("App\\Notes.exe", "x");
    temp.WriteFile("App\\Hilfe\\Anleitung.txt", "x");
    std::string log;
    ASSERT_EQ(RunPack("--new-scripts \"" + (temp / "App") + "\" --name \"Kestrel Notes 1.0\" --exe notes.EXE",
                      temp / "pack.log", log),
              0)
        << log;
    const std::string install = temp.ReadFile("install.ins");
    // For installing, one recursive pattern covers the whole tree.
    EXPECT_NE(install.find("File1=*.* /s\r\n"), std::string::npos) << install;
    // The option said notes.EXE; the script carries the name as the file on disk spells it.
    EXPECT_NE(install.find("Execute=Notes.exe\r\n"), std::string::npos) << install;
    const std::string uninstall = temp.ReadFile("Remove\\Uninstall.uni");
    // The uninstall script instead numbers the entries of the folder: the file first, then the
    // subfolder with a backslash before its pattern.
    EXPECT_NE(uninstall.find("1=Notes.exe\r\n2=Hilfe\\*.* /s\r\n"), std::string::npos) << uninstall;
    EXPECT_TRUE(temp.Exists("Setup.exe"));
    EXPECT_TRUE(temp.Exists("Remove\\Erasor.exe"));
}

}  // namespace
