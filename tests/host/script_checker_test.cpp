// The script checker: small scripts with the exact warnings expected, the
// packer's check of the folder it packs, and --strict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_support.h"
#include "script_checker.h"

namespace {

namespace fs = std::filesystem;
using host_test::TempDir;
using host_test::ToBytes;
using host_test::WriteBytes;

// Lines joined with CR LF, as the programs read them.
std::string Script(const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its CR LF too, so the text never ends in an open line. An empty list
    // gives an empty text.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// One project folder together with the full list of warnings it must give. Script texts hold code
// page 1252 bytes written as hex escapes. Where the next character is a hex digit, as in \\xFC
// before \"bersicht\", the literal has to be split, or the escape would swallow that digit.
struct CheckCase {
    // Becomes part of the test name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* Name;
    std::vector<std::string> Install;    // install.ins
    // Paths relative to the project folder, in UTF-8 with forward slashes, while the script names
    // the same files in code page 1252. One case relies on this: its File5 entry with a small
    // \\xFC must find Prog/Übersicht.txt with a capital letter on disk.
    std::vector<std::string> Files;      // files of the project folder
    // Its warnings appear in Expected with the prefix Prog/notes.uni and count lines from 1 in
    // this list.
    std::vector<std::string> Uninstall;  // Prog/notes.uni when not empty
    // Order matters. Warnings for install.ins come first and those for the uninstall script after
    // them, by line number within each file; one line can give several, as DelExt does with three
    // in one case.
    std::vector<std::string> Expected;   // "file:line: text", file without folder
};

// A part installing Prog, whose only file is Prog/app.exe.
const std::vector<std::string> kProject{"[Project]", "Name=Notes", "Part1=Main", "[Main]", "Dir=Prog"};

// Takes its first argument by value, so the shared kProject stays as it is and each case extends
// its own copy.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class ScriptCheckTest : public testing::TestWithParam<CheckCase> {};

// Builds the project folder, checks install.ins alone and compares the formatted result. The
// uninstall script is not passed in: the checker has to find it through the UnInst line of the
// install script.
TEST_P(ScriptCheckTest, GivesExactlyTheExpectedWarnings) {
    const CheckCase& c = GetParam();
    // A new folder for each case, so files of one case cannot satisfy or disturb the entries of
    // another.
    TempDir tmp;
    WriteBytes(tmp / "install.ins", ToBytes(Script(c.Install)));
    // One byte is enough, as these cases depend on which files exist and not on what they hold.
    for (const std::string& file : c.Files) WriteBytes(tmp / file, ToBytes("x"));
    // Written after Files and always under this name. One case refers to it as NOTES.UNI and still
    // expects its warnings, so the name has to be found without regard to letter case.
    if (!c.Uninstall.empty()) WriteBytes(tmp / "Prog/notes.uni", ToBytes(Script(c.Uninstall)));

    std::vector<std::string> got;
    // The loop runs over the findings for both scripts, as one call returns them in a single list.
    for (const ScriptDiagnostic& d : CheckScript(tmp / "install.ins")) {
        const std::string line = FormatDiagnostic(d);
        // rfind with position 0 looks at the start of the text alone, so this asks whether the
        // line begins with the temporary folder. It has to be an ASSERT: the next line cuts off
        // that many characters and would give nonsense, or throw, on a shorter text.
        ASSERT_EQ(line.rfind(tmp.Path().string() + "/", 0), 0u) << line;
        // The folder name differs from run to run and is cut off, with one more character for the
        // slash. What remains is, for example, \"install.ins:7: warning: ...\".
        got.push_back(line.substr(tmp.Path().string().size() + 1));
    }
    // Compares the whole list, so a warning too many fails just like a missing one. This is what
    // makes the correct lines in the cases count: they must stay silent.
    EXPECT_EQ(got, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptCheckTest,
    testing::Values(
        CheckCase{"clean",
                  With(kProject, {"File1=*.* /s", "UnInst=\"%DIR%Erasor.exe\" \"%DIR%notes.uni\"", "Name=KestrelNotes",
                                  "GroupReg=A\\Notes", "Extension=kno=\"%DIR%app.exe\" \"%1\" %*"}),
                  {"Prog/app.exe", "Prog/Erasor.exe", "Prog/doc/help.txt"},
                  {"x=1", "[Project]", "Name=Notes", "UnInstall=KestrelNotes", "[DelFiles]", "Dir=%§M\\Notes%",
                   "1=doc\\*.* /s", "2=*.exe,p", "[DelGroups]", "1=A\\Notes"},
                  {}},
        // Windows starts these command lines: an unquoted program path with
        // blanks, or with %DIR% (often "Program Files"), starts C:\Program.exe.
        CheckCase{"unquoted_program_paths",
                  {"[Project]", "Name=Notes", "Part1=Main", "Exec1=my setup.exe /q", "Exec2=%DIR%setup.exe",
                   "[Main]", "Dir=Prog", "File1=*.*", "UnInst=%DIR%Erasor.exe \"%DIR%notes.uni\"", "Name=KestrelNotes",
                   "GroupReg=A\\Notes", "UIcon=%DIR%app.exe,0", "Extension=kno=C:\\My Tools\\app.exe %1"},
                  {"Prog/app.exe", "Prog/Erasor.exe"},
                  {"[Project]", "Name=Notes", "UnInstall=KestrelNotes", "[DelFiles]", "Dir=%§M\\Notes%", "1=*.*",
                   "[DelGroups]", "1=A\\Notes"},
                  {"install.ins:4: warning: the program path my setup.exe in Exec1 is not in double quotes and holds "
                   "blanks: Windows may start another program, such as C:\\Program.exe; write \"my setup.exe\" /q",
                   "install.ins:9: warning: the program path %DIR%Erasor.exe in UnInst is not in double quotes and "
                   "may hold blanks once its placeholder is replaced: Windows may start another program, such as "
                   "C:\\Program.exe; write \"%DIR%Erasor.exe\" \"%DIR%notes.uni\"",
                   "install.ins:12: warning: the program path %DIR%app.exe in UIcon is not in double quotes and may "
                   "hold blanks once its placeholder is replaced: the program list reads it as the start of a "
                   "command line; write \"%DIR%app.exe\",0",
                   "install.ins:13: warning: the program path C:\\My Tools\\app.exe in Extension is not in double "
                   "quotes and holds blanks: Windows may start another program, such as C:\\Program.exe; write "
                   "\"C:\\My Tools\\app.exe\" %1"}},
        CheckCase{"web_folders_over_plain_http_need_their_digest",
                  With(kProject, {"File1=app.exe", "URLDir1=http://dl.example/app/", "URLDir2=HTTP://dl.example/b/",
                                  "URLSha2=" + std::string(64, 'a'), "URLDir3=https://dl.example/c/",
                                  "URLDir4=http://dl.example/d/", "URLSha4=abc"}),
                  {"Prog/app.exe"},
                  {},
                  {"install.ins:7: warning: URLDir1 fetches over plain http without URLSha1: anyone on the way can "
                   "change the files Setup installs (pack --web-folder prints the URLSha line)",
                   "install.ins:12: warning: URLSha4 is no SHA-256 (64 hex digits): Setup refuses the web folder"}},
        CheckCase{"unknown_sections_and_keys_with_suggestions",
                  With(kProject, {"Fiel2=app.exe", "File1=app.exe", "[Mian]", "HeadLine=x", "[Projekt]", "Talk=1",
                                  "[Project]", "HeadLin=Notes", "Colour9=1"}),
                  {"Prog/app.exe"},
                  {},
                  {"install.ins:6: warning: unknown key Fiel2 in [Main]: Setup never reads it (did you mean File2?)",
                   "install.ins:8: warning: unknown section [Mian]: Setup never reads it (did you mean Main?)",
                   "install.ins:10: warning: unknown section [Projekt]: Setup never reads it (did you mean Project?)",
                   "install.ins:13: warning: unknown key HeadLin in [Project]: Setup never reads it (did you mean "
                   "HeadLine?)",
                   "install.ins:14: warning: unknown key Colour9 in [Project]: Setup never reads it (did you mean "
                   "Color1?)"}},
        CheckCase{"list_gaps_digit_limits_and_duplicates",
                  With(kProject, {"File1=app.exe", "File2=b.dll", "File4=c.dll", "File1000=d.dll", "File05=e.dll",
                                  "file2=x.dll", "FileN4=z.dll", "[Project]", "Part0002=Main", "Part10000=Main"}),
                  {"Prog/app.exe", "Prog/b.dll"},
                  {},
                  {"install.ins:8: warning: File4 is never read: the list ends at the missing File3",
                   "install.ins:9: warning: File1000 is never read: the File list ends at 3 digits",
                   "install.ins:10: warning: File05 is never read: list numbers have no leading zeros",
                   "install.ins:11: warning: duplicate key file2 in [Main]: Setup uses only the first one (line 7)",
                   "install.ins:14: warning: Part0002 is never read: list numbers have no leading zeros",
                   "install.ins:15: warning: Part10000 is never read: the Part list ends at 4 digits"}},
        CheckCase{"files_compared_as_windows_compares_names",
                  With(kProject, {"File1=APP.EXE", "File2=missing.dll", "File3=|optional.dll", "File4=sub\\*.txt",
                                  "File5=\xFC"
                                  "bersicht.txt",
                                  "File6=\xC4*.txt", "Cond=COND.TXT"}),
                  {"Prog/app.exe", "Prog/left.txt", "Prog/SUB/a.txt", "Prog/Übersicht.txt", "Prog/änderungen.txt",
                   "Prog/cond.txt"},
                  {},
                  {"install.ins:4: warning: no entry of [Main] installs left.txt",
                   "install.ins:7: warning: no file in the part's source folder matches File2=missing.dll: Setup "
                   "shows \"nicht kopiert!\" and the part fails"}},
        CheckCase{"values_that_cannot_work",
                  {"[Project]", "Bytes=12k", "Part1=Up", "Part2=Abs", "Part3=Sub", "[Up]", "Dir=..\\x", "[Abs]",
                   "Dir=C:\\Fonts", "[Sub]", "Install=sub\\other.ins", "UnInst=x.exe", "Cond=ask.txt"},
                  {},
                  {},
                  {"install.ins:2: warning: Bytes is not a number: Setup takes 0 (no free-space check, no size)",
                   "install.ins:7: warning: Dir contains \"..\": the part's files come from and go to a folder "
                   "outside the source root and the target folder",
                   "install.ins:9: warning: Dir is an absolute path without the leading \"\\\": Setup appends it to "
                   "the target folder",
                   "install.ins:11: warning: the sub-project script sub\\other.ins does not exist beside this script: "
                   "the part fails",
                   "install.ins:12: warning: no part with UnInst has a GroupReg: the program group \"Group= "
                   "(untitled)\" is never recorded and stays behind after uninstalling",
                   "install.ins:13: warning: the condition file ask.txt is not in the part's source folder: Setup "
                   "shows \"not found.\" and skips the part"}},
        CheckCase{"placeholders_unknown_unterminated_or_without_value",
                  {"[Project]", "Path=%PDIR%\\%APPDIR%\\x", "CR=%yyyy%", "Part1=Main", "[Main]", "Dir=%DIR%Prog",
                   "Execute=%DIR%app.exe /p %%1", "DefDir=%\xA7M\\Notes%\\%WDIR", "Register3=x"},
                  {},
                  {},
                  {"install.ins:2: warning: unknown placeholder %APPDIR% in Path: Setup keeps it as written",
                   "install.ins:6: warning: %DIR% has no value in Dir: Setup shows \"Gescheiterte Substitution:\"",
                   "install.ins:8: warning: placeholder without closing \"%\" in DefDir: Setup keeps \"%WDIR\" as "
                   "written",
                   "install.ins:9: warning: Register3 is never read: the list ends at the missing Register1"}},
        CheckCase{"registry_placeholders_unknown_or_unterminated",
                  {"[Project]", "Name=Notes", "Memo=Saved in %\xA7M\\Software\\Notes\\Data",
                   "ParentGroup=%\xA7"
                   "E\\Group%",
                   "Part1=Main", "[Main]", "Dir=Prog", "File1=app.exe", "Execute=%\xA7M\\Software\\Notes%\\app.exe",
                   "Icon=%\xA7U\\Icons\\Notes",
                   "RegisterX1=M\\Software\\Notes\\Dir=%\xA7"
                   "E\\Dir%",
                   "Parm=%+\xA7M\\Software\\Notes\\Args%", "[CheckRun]", "1=%\xA7NotesExe%",
                   "2=%\xA7M\\Software\\Notes\\Exe%", "[Register]",
                   "R1=KestrelNotes\\DefaultIcon=%\xA7M\\Software\\Notes\\Icon", "[Project]",
                   "Path=%\xA7M\\Software\\Notes\\Folder%"},
                  {"Prog/app.exe"},
                  {},
                  {"install.ins:3: warning: registry placeholder without closing \"%\" in Memo: Setup keeps "
                   "\"%\xA7M\\Software\\Notes\\Data\" as written",
                   "install.ins:10: warning: registry placeholder without closing \"%\" in Icon: Setup keeps "
                   "\"%\xA7U\\Icons\\Notes\" as written",
                   "install.ins:14: warning: registry placeholder %\xA7NotesExe% in [CheckRun] entry 1 has no root "
                   "letter: Setup reads only registry paths here and inserts empty text",
                   "install.ins:17: warning: registry placeholder without closing \"%\" in R1: Setup keeps "
                   "\"%\xA7M\\Software\\Notes\\Icon\" as written",
                   "install.ins:19: warning: registry placeholder %\xA7M\\Software\\Notes\\Folder% in Path: Setup "
                   "expands no registry placeholders here and keeps it as written"}},
        CheckCase{"part_list_and_del_ext_against_the_projects_file_types",
                  {"[Project]", "Name=Notes", "DelExt=.EXE.KNO.KTPL.KDOC.dll", "Part1=Main", "Part2=Help", "[Main]",
                   "Dir=Prog", "File1=app.exe", "Extension=kno=\"%DIR%app.exe\" \"%1\"", "Hold1=Notes\\*.KTPL",
                   "[Register]", "R1=.ktpl=KestrelTemplate", "R2=.kdoc\\shell\\open\\command=x", "[Hlep]"},
                  {"Prog/app.exe"},
                  {},
                  {"install.ins:3: warning: DelExt .EXE.KNO.KTPL.KDOC.dll has small letters: Setup compares "
                   "extensions in capitals and never moves files of those types aside",
                   "install.ins:3: warning: DelExt names .KNO, the file type [Main] Extension registers, and no Hold "
                   "entry keeps such files: Setup moves the user's .KNO files in the installation's folders into "
                   "\"old\"",
                   "install.ins:3: warning: DelExt names .KDOC, the file type [Register] R2 registers, and no Hold "
                   "entry keeps such files: Setup moves the user's .KDOC files in the installation's folders into "
                   "\"old\"",
                   "install.ins:5: warning: Part2 names the section [Help], which does not exist: Setup copies "
                   "nothing for it and makes a shortcut HELP to HELP.EXE in the target folder (did you mean Hlep?)",
                   "install.ins:14: warning: unknown section [Hlep]: Setup never reads it (did you mean Help?)"}},
        CheckCase{"parts_sharing_a_folder_or_inside_another",
                  {"[Project]", "Name=Notes", "Part1=Main", "Part2=Extras", "Part3=Help", "[Main]", "Dir=Prog",
                   "File1=*.exe", "[Extras]", "Dir=prog", "File1=extra.dll", "[Help]", "Dir=Prog\\Help", "File1=*.txt"},
                  {"Prog/app.exe", "Prog/extra.dll", "Prog/Help/a.txt", "Prog/Help/old.bak", "Prog/stray.ini"},
                  {},
                  {"install.ins:6: warning: no entry of [Main] installs Help/old.bak",
                   "install.ins:6: warning: no entry of [Main] installs stray.ini"}},
        CheckCase{"groups_left_behind_and_renamed_patterns",
                  {"[Project]",
                   "Name=Notes",
                   "Group=Kestrel Notes",
                   "Part1=Main",
                   "Part2=Remove",
                   "Part3=Tools",
                   "[Main]",
                   "Dir=Prog",
                   "File1=*.txt",
                   "FileN1=readme.txt",
                   "File2=app.exe",
                   "Group=Notes Extras",
                   "[Remove]",
                   "File1=Erasor.exe",
                   "UnInst=\"%DIR%Erasor.exe\"",
                   "GroupReg=M\\Software\\Notes",
                   "Group=Notes Removal",
                   "[Tools]",
                   "Group=Notes Tools",
                   "Icon=-"},
                  {"Prog/a.txt", "Prog/app.exe", "Erasor.exe"},
                  {},
                  {"install.ins:10: warning: FileN1 names one file, but File1=*.txt is a pattern: Setup copies "
                   "nothing for it and the part fails",
                   "install.ins:17: warning: the program group \"Notes Removal\" is made after the last GroupReg "
                   "records the groups: it stays behind after uninstalling"}},
        CheckCase{"uninstall_script_against_the_install_script",
                  With(kProject, {"File1=*.*", "UnInst=\"%DIR%Erasor.exe\" \"%DIR%NOTES.UNI\"", "GroupReg=A\\Notes"}),
                  {"Prog/app.exe", "Prog/Erasor.exe"},
                  {"[Project]", "Name=Notes 2", "UnInstall=   ", "[DelFiles]", "Dir=Prog", "1=..\\Data\\*.*",
                   "2=\\*.* /s", "3=Cache\\*.tmp /s,p", "4=  *.ini  ", "4=x", "[DelGroup]", "[CheckRun]",
                   "1=%\xA7NotesExe%", "2=%\xA7M\\Notes\\Exe"},
                  {"install.ins:7: warning: the uninstall script removes the program list entry \"xxxxx\" but this "
                   "part creates \"MAIN\": the entry stays behind after uninstalling",
                   "install.ins:7: warning: the uninstall script's Name \"Notes 2\" differs from [Project] Name "
                   "\"Notes\": the installs record value stays behind",
                   "install.ins:8: warning: the uninstall script's [DelGroups] does not name A\\Notes: the program "
                   "group stays behind after uninstalling",
                   "Prog/notes.uni:1: warning: [Project] has no UnInstall: Erasor removes the program list entry "
                   "\"xxxxx\" and leaves this project's entry behind",
                   "Prog/notes.uni:5: warning: Dir has no drive: Erasor stops with \"Angabe Dir=Prog fehlerhaft\" "
                   "and removes no files",
                   "Prog/notes.uni:6: warning: [DelFiles] entry 1 contains \"..\": Erasor stops there and removes "
                   "nothing from this entry on",
                   "Prog/notes.uni:7: warning: [DelFiles] entry 2 uses /s without a subfolder: Erasor stops there "
                   "and removes nothing from this entry on",
                   "Prog/notes.uni:10: warning: duplicate key 4 in [DelFiles]: Erasor uses only the first one (line "
                   "9)",
                   "Prog/notes.uni:11: warning: unknown section [DelGroup]: Erasor never reads it (did you mean "
                   "DelGroups?)",
                   "Prog/notes.uni:14: warning: registry placeholder without closing \"%\" in [CheckRun] entry 2: "
                   "Erasor keeps \"%\xA7M\\Notes\\Exe\" as written"}},
        CheckCase{"registry_placeholders_where_no_program_expands_them",
                  {"[Project]", "Name=Notes %\xA7M\\Software\\Notes\\Edition%", "Part1=Main", "[Main]",
                   "Dir=%\xA7M\\Software\\Notes\\Folder", "Group=%\xA7U\\Groups%", "[Headline]",
                   "Main=Copying %\xA7M\\Software\\Notes\\Name"},
                  {},
                  {},
                  {"install.ins:2: warning: registry placeholder in Name: Setup expands no placeholders there and "
                   "keeps \"Notes %\xA7M\\Software\\Notes\\Edition%\" as written",
                   "install.ins:5: warning: registry placeholder without closing \"%\" in Dir: Setup expands no "
                   "registry placeholders here and keeps \"%\xA7M\\Software\\Notes\\Folder\" as written",
                   "install.ins:6: warning: registry placeholder in Group: Setup expands no placeholders there and "
                   "keeps \"%\xA7U\\Groups%\" as written",
                   "install.ins:8: warning: registry placeholder in Main: Setup expands no placeholders there and "
                   "keeps \"Copying %\xA7M\\Software\\Notes\\Name\" as written"}},
        CheckCase{"hold_entries_that_keep_nothing",
                  {"[Project]", "Name=Notes", "DelExt=.EXE.DLL", "Part1=Main", "Part2=Tools", "[Main]", "Dir=Prog",
                   "File1=app.exe", "Hold1=Data\\*.*", "Hold2=*.txt", "Hold3=C:\\Data\\*.dll", "Hold4=*.d*",
                   "[Tools]", "Install=tools.ins", "Hold1=*.exe"},
                  {"Prog/app.exe", "tools.ins"},
                  {},
                  {"install.ins:10: warning: Hold2=*.txt keeps nothing: DelExt moves only .EXE.DLL files aside",
                   "install.ins:11: warning: Hold3=C:\\Data\\*.dll matches nothing: Setup reads it relative to the "
                   "part's target folder",
                   "install.ins:15: warning: Hold1=*.exe keeps nothing: Setup reads Hold only in parts that copy "
                   "files, and this one installs a sub-project"}},
        CheckCase{"del_ext_with_a_sub_project_and_no_hold",
                  {"[Project]", "Name=Notes", "DelExt=.EXE", "Part1=Main", "Part2=Tools", "[Main]", "Dir=Prog",
                   "File1=app.exe", "[Tools]", "Install=tools.ins"},
                  {"Prog/app.exe", "tools.ins"},
                  {},
                  {"install.ins:10: warning: [Tools] installs the sub-project tools.ins and DelExt is .EXE with no "
                   "Hold entry: where the sub-project's files share a folder with this installation's, Setup's "
                   "clean-up moves those of these types into \"old\""}},
        CheckCase{"del_ext_in_small_letters_moves_nothing",
                  {"[Project]", "Name=Notes", "DelExt=.exe", "Part1=Main", "Part2=Tools", "[Main]", "Dir=Prog",
                   "File1=app.exe", "[Tools]", "Install=tools.ins"},
                  {"Prog/app.exe", "tools.ins"},
                  {},
                  {"install.ins:3: warning: DelExt .exe has small letters: Setup compares extensions in capitals and "
                   "never moves files of those types aside"}},
        CheckCase{"hold_without_del_ext",
                  With(kProject, {"File1=app.exe", "Hold1=Notes\\*.kno"}),
                  {"Prog/app.exe"},
                  {},
                  {"install.ins:7: warning: Hold1=Notes\\*.kno keeps nothing: without DelExt Setup moves no file "
                   "aside"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The kind of a script: its content decides, then its name; a note says which
// kind was taken where the two disagree or neither tells.
TEST(ScriptCheckKinds, MisnamedScriptsAreCheckedAsWhatTheyAre) {
    const std::vector<std::string> uninstall{"[Project]", "Name=Notes", "UnInstall=Notes", "[DelFiles]",
                                             "Dir=C:\\Notes", "1=..\\*.*"};
    const std::vector<std::string> install{"[Project]", "Name=Notes", "Part1=Main", "[Main]", "File1=app.exe",
                                           "File3=b.exe", "Icon=-"};
    // This text and the next begin with the line number, because the loop cuts off the path and
    // the colon after it.
    const std::string dotdot = "6: warning: [DelFiles] entry 1 contains \"..\": Erasor stops there and removes "
                               "nothing from this entry on";
    // Each of the two warnings belongs to one kind of script. Seeing it proves that the right
    // checks ran, where the note alone would just show what the checker claims.
    const std::string gap = "6: warning: File3 is never read: the list ends at the missing File2";
    // The file name is the point of each case: the same lines are stored under names that agree
    // with them, contradict them or say nothing.
    struct Case {
        const char* file;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"uninst.ins", uninstall,
         {"3: note: checked as an uninstall script: it has UnInstall, though its name ends in .ins", dotdot}},
        {"setup.uni", install, {"3: note: checked as an install script: it has Part1, though its name ends in .uni", gap}},
        {"notes.txt", uninstall, {dotdot}},
        {"notes.uns", With(uninstall, {"[Register]"}), {dotdot, "7: warning: unknown section [Register]: Erasor "
                                                                "never reads it"}},
        {"notes.cfg", {"[Project]", "Name=Notes"},
         {"1: note: checked as an install script: neither its name nor its content tells an install from an "
          "uninstall script"}},
    };
    for (const Case& c : cases) {
        // Adds the file name to any failure below, as all cases share the same source lines.
        SCOPED_TRACE(c.file);
        TempDir tmp;
        // Gives File1=app.exe its file. Without it the install case would also warn about a
        // missing file.
        WriteBytes(tmp / "app.exe", ToBytes("x"));
        WriteBytes(tmp / c.file, ToBytes(Script(c.lines)));
        std::vector<std::string> got;
        for (const ScriptDiagnostic& d : CheckScript(tmp / c.file)) {
            const std::string line = FormatDiagnostic(d);
            // Longer than the prefix in the test above: it includes the file name and the colon,
            // so what is left starts at the line number.
            const std::string prefix = (tmp / c.file).string() + ":";
            // Also makes sure that the finding is about this very file, before the prefix is cut
            // off by length.
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            got.push_back(line.substr(prefix.size()));
        }
        // Notes and warnings come in one list, and their order is checked together with their
        // text.
        EXPECT_EQ(got, c.expected);
    }
}

// A note is no warning: --strict lets a misnamed but clean script pass.
TEST(ScriptCheckKinds, NotesPassStrict) {
    TempDir tmp;
    // Apart from the misleading name there is nothing to report: Dir has a drive and the entry
    // stays inside that folder. So a failing exit code could come from the note alone.
    WriteBytes(tmp / "uninst.ins",
               ToBytes(Script({"[Project]", "Name=Notes", "UnInstall=Notes", "[DelFiles]", "Dir=C:\\Notes", "1=*.txt"})));
    // Runs the program and not CheckScript, because the exit code and the meaning of --strict are
    // decided there.
    const host_test::RunResult checked =
        host_test::RunPack(tmp, "--check --strict '" + (tmp / "uninst.ins").string() + "'");
    EXPECT_EQ(checked.ExitCode, 0);
    // The note is still printed, on standard error, and nothing else is: the comparison covers the
    // whole output. The number 3 is the line of UnInstall.
    EXPECT_EQ(checked.Err, (tmp / "uninst.ins").string() +
                               ":3: note: checked as an uninstall script: it has UnInstall, though its name ends in "
                               ".ins\n");
}

// A lone LF is no line end: the whole file is one section head.
TEST(ScriptCheckLines, UnixLineEndsAreReported) {
    TempDir tmp;
    // Written without Script(), which would end the lines with CR LF and remove the very thing
    // under test.
    WriteBytes(tmp / "install.ins", ToBytes("[Project]\nName=Notes\nPart1=Main\n"));
    std::vector<std::string> got;
    // Takes number and text from the fields, so no folder has to be cut off as in the tests that
    // use FormatDiagnostic.
    for (const ScriptDiagnostic& d : CheckScript(tmp / "install.ins"))
        got.push_back(std::to_string(d.Line) + " " + d.Text);
    EXPECT_EQ(got, std::vector<std::string>{"1 a lone LF is no line end for Setup: the lines after it are part of "
                                            "this line (save the script with CR LF)"});
}

// The packer checks every install script of the folder it packs; --strict
// makes a warning an error and writes nothing.
TEST(ScriptCheckPacking, WarnsWhilePackingAndRefusesWithStrict) {
    TempDir tmp;
    const fs::path src = tmp / "src";
    WriteBytes(src / "install.ins", ToBytes(Script(With(kProject, {"File1=app.exe", "File3=x.dll"}))));
    // Satisfies File1 and is the one file in the part's folder, so the gap in the list stays the
    // single warning.
    WriteBytes(src / "Prog/app.exe", ToBytes("x"));
    const std::string out = "'" + (tmp / "out.bin").string() + "'";
    // The complete line with folder and line end, since the tests below compare all of standard
    // error with it.
    const std::string warning =
        (src / "install.ins").string() + ":7: warning: File3 is never read: the list ends at the missing File2\n";

    // Without --strict a warning does not stop the run: the exit code is 0 and the archive is
    // written. Equality on standard error also shows that the script is reported once.
    const host_test::RunResult packed = host_test::RunPack(tmp, "'" + src.string() + "' --separate -o " + out);
    EXPECT_EQ(packed.ExitCode, 0) << packed.Err;
    EXPECT_EQ(packed.Err, warning);
    EXPECT_TRUE(fs::exists(tmp / "out.bin"));
    // Needed for the strict run below: with the first archive still there, its absence could not
    // show that nothing was written.
    fs::remove(tmp / "out.bin");

    const host_test::RunResult strict = host_test::RunPack(tmp, "'" + src.string() + "' --separate --strict -o " + out);
    EXPECT_EQ(strict.ExitCode, 1);
    // The warning itself comes first and the reason for stopping after it, with the number of
    // warnings. The exit code is 1, as for other runs that fail, and not 2, which stands for a
    // refused command line.
    EXPECT_EQ(strict.Err, warning + "pack: 1 script warning(s) with --strict: nothing packed\n");
    EXPECT_FALSE(fs::exists(tmp / "out.bin"));

    const std::string script = "'" + (src / "install.ins").string() + "'";
    // With --check alone the same warning leaves the exit code at 0; it takes --strict to turn it
    // into a failure.
    EXPECT_EQ(host_test::RunPack(tmp, "--check " + script).ExitCode, 0);
    const host_test::RunResult checked = host_test::RunPack(tmp, "--check --strict " + script);
    EXPECT_EQ(checked.ExitCode, 1);
    // The line about packing must not appear here, because --check packs nothing in the first
    // place. Standard error holds the warning and no more.
    EXPECT_EQ(checked.Err, warning);
}

}  // namespace
