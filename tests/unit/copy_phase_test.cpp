// The copying steps of the install engine on small source trees: the
// Windows folder phases and the copy phase of a part.
// Winsock 2 must come before windows.h.
#include "loopback_http_server.h"

#include "copy_phase.h"
#include "download_list.h"

#include "file_handler.h"
#include "file_utilities.h"
#include "install_engine.h"
#include "message_boxes.h"
#include "program_paths.h"
#include "recorded_boxes.h"
#include "sha256.h"
#include "stop_token.h"
#include "temp_folder.h"
#include "text_utilities.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Takes its text by value, so UpperAnsi works on the copy and the caller's string stays as it was.
// The set-aside tests need it for names that are compared in upper case.
std::string Upper(std::string text) {
    UpperAnsi(text);
    return text;
}

// 1 January 2000, 00:00, packed DOS form.
constexpr int kOldTime = (20 << 9 | 1 << 5 | 1) << 16;

// Shared ground for the tests: a temporary source tree, an engine with a script loaded from it,
// and the copying steps. RecordedBoxes stands in for the user: each request lands in asked, and
// answer decides the reply. A test that expects questions clears asked before a further pass,
// since the list otherwise grows over its loop.
class CopyPhaseTest : public ::testing::Test, protected RecordedBoxes {
protected:
    // Default: OK to every notice, No to every question.
    CopyPhaseTest()
        : RecordedBoxes([](const TMessageRequest& request) {
              // NotCopied is answered with 1, not with a button id; tests that set their own
              // answer for a whole part keep this value for it.
              if (request.Kind == TMessageKind::NotCopied) return 1;
              if (request.Kind == TMessageKind::CopyConfirm) return IDNO;
              // A request without buttons gets IDOK; any other takes its first button, so a test
              // sees a Cancel only when it sets its own answer.
              return request.Buttons.empty() ? IDOK : request.Buttons.front();
          }) {}
    void SetUp() override {
        // UserStop and DefaultCopyMode are globals shared with the engine. Without the reset, a
        // stop requested in one test would still stand when the next one copies.
        UserStop.Reset();
        DefaultCopyMode = kCopyAskDefault;
        CreateDirectoryA((folder / "win").c_str(), nullptr);
        CreateDirectoryA((folder / "sys").c_str(), nullptr);
        // Both folders end in a backslash, while CreateDirectoryA above gets them without one.
        steps.WindowsFolder = folder / "win\\";
        steps.SystemFolder = folder / "sys\\";
    }
    void TearDown() override { UserStop.Reset(); }

    // Script [Project] Name=... + sections in the test folder (the source
    // root); target folder "target\".
    void Load(const std::string& sections) {
        // The sections follow directly after the Name line, so keys placed before the first
        // bracket still belong to [Project]. Tests rely on this for W32Sys1, WSys1, Win1 and
        // DelExt, which they pass without a section of their own.
        folder.WriteFile("setup.ins", "[Project]\r\nName=CopyPhaseTest\r\n" + sections);
        engine.LoadScript(folder / "setup.ins");
        // Given without a final backslash, yet engine.TargetFolder carries one afterwards; tests
        // append bare names to it. A test that needs another target must set it after Load,
        // because this line would replace it.
        engine.SetTargetFolder(folder / "target");
    }
    // Writes name below the test folder, creating its folders.
    void Put(const std::string& name, const std::string& bytes, int dosTime = 0) {
        // Goes from backslash to backslash: "Teil\\sub\\b.txt" first makes "Teil", then
        // "Teil\\sub". CreateDirectoryA fails for a folder that is there already, and that result
        // is ignored on purpose of the loop. Forward slashes make no folders here.
        for (std::size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1))
            CreateDirectoryA((folder / name.substr(0, slash)).c_str(), nullptr);
        folder.WriteFile(name, bytes);
        // With dosTime 0 the file keeps the time of writing, which is later than kOldTime. The
        // tests use exactly this difference to make a target file newer than its source.
        if (dosTime) SetFileDate(folder / name, dosTime);
    }
    // The folders of the part are worked out anew at each call, so a target folder set after Load
    // counts. Callers name the part in upper case, "TEIL", though the script says [Teil].
    bool CopyPart(const std::string& part, bool countOnly = false) {
        return steps.CopyFilesOf(engine, part, engine.PartFolders(part), countOnly);
    }
    // Only the texts, in the order of asking, so that one comparison checks wording, order and
    // number of the messages together.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const TMessageRequest& request : asked) texts.push_back(request.Text);
        return texts;
    }

    // The order of these members matters: engine is given the address of files, so files must be
    // built before it and destroyed after it. The folder comes first and therefore goes last, when
    // nothing above it uses its files any longer.
    TempFolder folder;
    TFileHandler files;
    TScriptInstall engine{nullptr, &files};
    TCopySteps steps;
};

// The warning that closes a part with a failed file; it comes after the NotCopied notices and
// begins with the part's name in upper case.
const std::string kIncomplete = "TEIL: Anwendung nicht vollständig installiert!";

TEST_F(CopyPhaseTest, RecursiveOnlyWithBlankBeforeSlashS) {
    Put("Teil\\a.txt", "a");
    Put("Teil\\sub\\b.txt", "b");
    const struct {
        std::string entry;
        bool copiesTree;
    } cases[] = {{"*.* /s", true}, {"*.*/s", false}};
    for (const auto& c : cases) {
        Load("[Teil]\r\nDir=Teil\r\nFile1=" + c.entry + "\r\n");
        // std::to_string turns the bool into 1 or 0, which gives "target1\\" and "target0\\". With
        // separate targets, files copied by the first case cannot be mistaken for copies of the
        // second.
        const std::string target = "target" + std::to_string(c.copiesTree) + "\\";
        engine.SetTargetFolder(folder / target);
        asked.clear();
        EXPECT_EQ(CopyPart("TEIL"), c.copiesTree) << c.entry;
        EXPECT_EQ(folder.Exists(target + "Teil\\a.txt"), c.copiesTree) << c.entry;
        EXPECT_EQ(folder.Exists(target + "Teil\\sub\\b.txt"), c.copiesTree) << c.entry;
        if (c.copiesTree) {
            EXPECT_TRUE(asked.empty()) << c.entry;
        } else {
            ASSERT_EQ(asked.size(), 2u) << c.entry;
            EXPECT_EQ(asked[0].Kind, TMessageKind::NotCopied);
            EXPECT_EQ(asked[1].Text, kIncomplete);
        }
    }
}

// There are two ways to let a missing file pass: a "|" before the name for one entry, or
// ReportMissing false for the whole engine. Without either, CopyPart returns false, but File2 is
// still handled after the missing File1.
TEST_F(CopyPhaseTest, MissingFileIsReportedUnlessMarkedOptional) {
    Put("Teil\\here.dll", "x");
    const struct {
        std::string entry;
        bool reportMissing;
        bool passes;
    } cases[] = {
        {"|optional.dll", true, true},
        {"optional.dll", true, false},
        {"optional.dll", false, true},  // "$MissingList.txt" beside the script
    };
    for (const auto& c : cases) {
        Load("[Teil]\r\nDir=Teil\r\nFile1=" + c.entry + "\r\nFile2=here.dll\r\n");
        // The engine is the same object for all cases, so the flag is set on every pass; otherwise
        // the false of one case would carry over to a case added after it.
        engine.ReportMissing = c.reportMissing;
        asked.clear();
        EXPECT_EQ(CopyPart("TEIL"), c.passes) << c.entry;
        EXPECT_TRUE(folder.Exists("target\\Teil\\here.dll")) << "the list goes on after a missing file";
        if (c.passes) {
            EXPECT_TRUE(asked.empty()) << c.entry;
        } else {
            ASSERT_EQ(asked.size(), 2u) << c.entry;
            EXPECT_EQ(asked[0].Kind, TMessageKind::NotCopied);
            EXPECT_NE(asked[0].Text.find("optional.dll"), std::string::npos) << asked[0].Text;
            EXPECT_EQ(asked[1].Text, kIncomplete);
        }
    }
}

// Cancel on the closing warning does more than fail the part: it also sets UserStop, the signal
// shared by the whole installation. TearDown clears it again.
TEST_F(CopyPhaseTest, CancelOnTheIncompleteWarningStopsTheInstallation) {
    Load("[Teil]\r\nFile1=fehlt.dll\r\n");
    // The notice for the file itself still gets 1; only the warning that follows is cancelled. The
    // check of asked.back() confirms that the warning was the last thing asked.
    answer = [](const TMessageRequest& request) { return request.Kind == TMessageKind::NotCopied ? 1 : IDCANCEL; };
    EXPECT_FALSE(CopyPart("TEIL"));
    EXPECT_EQ(asked.back().Text, kIncomplete);
    EXPECT_TRUE(UserStop.Requested());
}

// File1 finds doc\\hilfe.txt, and the copy keeps its "doc" folder below the target. FileN2 gives
// the second file its new name, so readme.txt must not appear beside it. FileNoCopy3=1 switches
// off the third entry together with its new name, so nie.txt is never made.
TEST_F(CopyPhaseTest, FileNRenamesAndFolderPartsAreKept) {
    Put("Teil\\readme.txt", "lies mich");
    Put("Teil\\doc\\hilfe.txt", "hilfe");
    Load(
        "[Teil]\r\nDir=Teil\r\nFile1=doc\\*.txt\r\nFile2=readme.txt\r\nFileN2=liesmich.txt\r\n"
        "File3=doc\\hilfe.txt\r\nFileNoCopy3=1\r\nFileN3=nie.txt\r\n");
    EXPECT_TRUE(CopyPart("TEIL"));
    EXPECT_EQ(folder.ReadFile("target\\Teil\\liesmich.txt"), "lies mich");
    EXPECT_FALSE(folder.Exists("target\\Teil\\readme.txt"));
    EXPECT_EQ(folder.ReadFile("target\\Teil\\doc\\hilfe.txt"), "hilfe");
    EXPECT_FALSE(folder.Exists("target\\Teil\\doc\\nie.txt"));
    EXPECT_TRUE(asked.empty());
}

// The source dates from 2000 and the target was written just now, so the target is the newer one.
// FileOverride1=1 replaces it without a question; FileOverride1=0 behaves like a missing key and
// asks. The fixture answers No, the target stays, and CopyPart still returns true: a declined
// replacement is not a failure.
TEST_F(CopyPhaseTest, FileOverrideReplacesANewerFileWithoutAsking) {
    const struct {
        std::string overrideKey;
        bool asks;
        std::string result;
    } cases[] = {{"FileOverride1=1\r\n", false, "neu"}, {"", true, "jünger"}, {"FileOverride1=0\r\n", true, "jünger"}};
    for (const auto& c : cases) {
        // Both files are written again on each pass, because the first case replaces the target
        // with "neu" and the next case needs the newer one back.
        Put("app.exe", "neu", kOldTime);
        Put("target\\app.exe", "jünger");
        Load("[Teil]\r\nFile1=app.exe\r\n" + c.overrideKey);
        asked.clear();
        EXPECT_TRUE(CopyPart("TEIL")) << c.overrideKey;
        EXPECT_EQ(folder.ReadFile("target\\app.exe"), c.result) << c.overrideKey;
        ASSERT_EQ(asked.size(), c.asks ? 1u : 0u) << c.overrideKey;
        if (c.asks) {
            EXPECT_EQ(asked[0].Kind, TMessageKind::CopyConfirm);
        }
    }
}

// The number after the comma is the latest file time that may be deleted, in packed DOS form, and
// "$" starts a hexadecimal one. A file of kOldTime is later than 0 and stays; it is earlier than
// $7FFFFFFF and goes. Without a number there is no limit.
TEST_F(CopyPhaseTest, DeleteListHonoursItsLatestTime) {
    const struct {
        std::string entry;
        bool deleted;
    } cases[] = {{"*.tmp", true}, {"*.tmp,0", false}, {"*.tmp,$7FFFFFFF", true}};
    for (const auto& c : cases) {
        // Written anew on each pass, since the first case deletes it. The neighbour bleibt.txt
        // does not match the pattern and shows that the deletion keeps to its list.
        Put("target\\alt.tmp", "alt", kOldTime);
        Put("target\\bleibt.txt", "x");
        Load("[Teil]\r\nDel1=" + c.entry + "\r\n");
        EXPECT_TRUE(CopyPart("TEIL")) << c.entry;
        EXPECT_EQ(folder.Exists("target\\alt.tmp"), !c.deleted) << c.entry;
        EXPECT_TRUE(folder.Exists("target\\bleibt.txt")) << c.entry;
    }
    EXPECT_TRUE(asked.empty());
}

// Here the existing target is newer and read-only as well. The copy has to get past both without a
// question, then put the read-only attribute on the new file and give it the time of the stamp
// file.
TEST_F(CopyPhaseTest, ReadOnlyAndTimeStampRules) {
    Put("Teil\\a.dll", "neu", kOldTime);
    Put("target\\Teil\\a.dll", "alt");
    SetFileAttributesA((folder / "target\\Teil\\a.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    // The low word of a packed DOS time counts seconds in steps of two, so adding 2 means
    // 00:00:04. This differs from the source's own time, and the check below can tell a stamped
    // copy from one that merely kept its date.
    Put("target\\Teil\\stempel.dat", "s", kOldTime + 2);  // the stamp file in the destination
    Load("[Teil]\r\nDir=Teil\r\nFile1=a.dll\r\nFileOverride1=1\r\nFileReadOnly1=1\r\nCode1=2,stempel.dat\r\n");
    EXPECT_TRUE(CopyPart("TEIL"));
    EXPECT_TRUE(asked.empty());
    const std::string copied = folder / "target\\Teil\\a.dll";
    EXPECT_EQ(folder.ReadFile("target\\Teil\\a.dll"), "neu");
    EXPECT_TRUE(GetFileAttributesA(copied.c_str()) & FILE_ATTRIBUTE_READONLY);
    // The expected time is that of stempel.dat in the destination folder; a plain copy of the
    // source would show kOldTime.
    EXPECT_EQ(FileAgeOf(copied), kOldTime + 2);
    SetFileAttributesA(copied.c_str(), FILE_ATTRIBUTE_NORMAL);  // lets the folder be removed
}

// FileN renames the copy: read-only and the time stamp act on the new name.
TEST_F(CopyPhaseTest, ReadOnlyAndTimeStampActOnTheRenamedCopy) {
    Put("Teil\\a.dll", "neu", kOldTime);
    Put("target\\Teil\\stempel.dat", "s", kOldTime + 2);
    // The destination has no b.dll beforehand, so no override key is needed. If the attribute or
    // the time were applied to the name in File1, b.dll would keep kOldTime and stay writable.
    Load("[Teil]\r\nDir=Teil\r\nFile1=a.dll\r\nFileN1=b.dll\r\nFileReadOnly1=1\r\nCode1=stempel.dat\r\n");
    EXPECT_TRUE(CopyPart("TEIL"));
    // The text after << is only evaluated when the check fails, that is when asked holds
    // something, so front() is not called on an empty list.
    EXPECT_TRUE(asked.empty()) << asked.front().Text;
    const std::string copied = folder / "target\\Teil\\b.dll";
    EXPECT_EQ(folder.ReadFile("target\\Teil\\b.dll"), "neu");
    EXPECT_TRUE(GetFileAttributesA(copied.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(FileAgeOf(copied), kOldTime + 2);
    SetFileAttributesA(copied.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// With countOnly the two dlls are only added up, 10 + 20 = 30 bytes in two files, and not written.
// The macro file is handled all the same and counts as the one copied file.
TEST_F(CopyPhaseTest, DeclinedConditionCountsFilesAsUnchangedButWritesMacroFiles) {
    Put("Teil\\a.dll", std::string(10, 'a'));
    Put("Teil\\b.dll", std::string(20, 'b'));
    // This text tries the macro rules together: "%%" gives one "%", the unknown %OTHER% stays as
    // written, and names are read in either case. An underscore after DIR drops the final
    // backslash, one before it drops the drive.
    Put("Teil\\pfad.ini", "Path=%DIR%bin\r\nRabatt 100%% bei %OTHER% %dir_%\r\nX=%_DIR_%;%drive%\r\n");
    Load("[Teil]\r\nDir=Teil\r\nFile1=*.dll\r\nFileMacro1=pfad.ini\r\nFileMacroN1=app.ini\r\n");
    const std::string target = engine.TargetFolder;
    // For a target of "C:\\x\\target\\" this is "C:\\x\\target". The expected text takes substr(2)
    // of it, "\\x\\target", for %_DIR_%, and the first letter, "C", for %drive%.
    const std::string withoutSlash = target.substr(0, target.size() - 1);
    // The destination folders are made in advance, so the macro file has a place to go although
    // the pass itself copies no files of the part.
    CreateDirectoryA((folder / "target").c_str(), nullptr);
    CreateDirectoryA((folder / "target\\Teil").c_str(), nullptr);

    EXPECT_TRUE(CopyPart("TEIL", true));
    EXPECT_EQ(files.SkippedCount, 2);
    EXPECT_EQ(files.SkippedBytes, 30);
    EXPECT_FALSE(folder.Exists("target\\Teil\\a.dll"));
    EXPECT_EQ(files.CopiedCount, 1);  // the macro file
    EXPECT_EQ(folder.ReadFile("target\\Teil\\app.ini"), "Path=" + target + "bin\r\nRabatt 100% bei %OTHER% " +
                                                            withoutSlash + "\r\nX=" + withoutSlash.substr(2) + ";" +
                                                            target.substr(0, 1) + "\r\n");
    EXPECT_TRUE(asked.empty());
}

// Calls ExpandMacroLine directly with a source file and a target on different drives, which shows
// which macros read which path: %CD% and %SELFDIR% follow the source on C, the DIR and DRIVE
// macros follow the target on D.
TEST_F(CopyPhaseTest, MacroLineEdges) {
    const std::string target = "D:\\Ziel\\";
    // A "%" without a partner stays in the text, at the end of a line as well as before a word. In
    // "%DIR83_%%DRIVE%" the two signs in the middle are no escape: the first closes DIR83_, the
    // second opens DRIVE, which gives "D:\\Ziel" and then "D".
    const struct {
        std::string line, expanded;
    } cases[] = {
        {"%CD%:%SELFDIR%", "C:C:\\Quelle\\"},
        {"ende 5%", "ende 5%"},
        {"%offen", "%offen"},
        {"%%DIR%", "%DIR%"},  // "%%" is one "%", then the name is read no further
        {"%DIR83_%%DRIVE%", "D:\\ZielD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandMacroLine(c.line, "C:\\Quelle\\a.ini", target, "P"), c.expanded) << c.line;
}

// Checks CopyMacroFile without a part around it. The line end in the expected result is not in the
// source, which ends after %DRIVE%: the writer ends the last line itself.
TEST_F(CopyPhaseTest, MacroFileAsksBeforeReplacingANewerOneAndReportsFailures) {
    Put("m.ini", "X=%DRIVE%", kOldTime);
    // Loaded with no sections, only to set the target folder. It has to come before the table,
    // whose entries read the drive letter from engine.TargetFolder.
    Load("");
    const struct {
        bool overrideNewer;
        int answer;
        std::string result;
        std::size_t questions;
    } cases[] = {
        {false, IDNO, "jünger", 1},
        {false, IDYES, "X=" + engine.TargetFolder.substr(0, 1) + "\r\n", 1},
        {true, IDNO, "X=" + engine.TargetFolder.substr(0, 1) + "\r\n", 0},
    };
    for (const auto& c : cases) {
        Put("ziel.ini", "jünger");
        asked.clear();
        // The reply refers to c, which is gone after the loop. Every pass sets the function again,
        // and a new one is set below before the next call, so it is not used past its case.
        answer = [&](const TMessageRequest&) { return c.answer; };
        CopyMacroFile(engine, folder / "m.ini", folder / "ziel.ini", c.overrideNewer);
        EXPECT_EQ(folder.ReadFile("ziel.ini"), c.result) << c.overrideNewer << c.answer;
        ASSERT_EQ(asked.size(), c.questions);
        if (c.questions) {
            // The slash binds the whole literal to the folder, so the words of the message simply
            // follow the file name in the joined string. The same holds for both halves of the
            // expected text further down.
            EXPECT_EQ(asked[0].Text, folder / "ziel.ini ist jünger.\rTrotzdem kopieren?");
        }
    }
    asked.clear();
    answer = [](const TMessageRequest&) { return IDOK; };
    // The source does not exist. Override is on, so no question about a newer target comes first,
    // and the failure message is the only one.
    CopyMacroFile(engine, folder / "fehlt.ini", folder / "ziel.ini", true);
    EXPECT_EQ(Texts(), std::vector<std::string>{folder / "fehlt.ini ->\r" + folder / "ziel.ini\rgescheitert."});
}

// Only the capital U forces the replacement. With a small u the newer file in the system folder
// stays, the user gets a NotCopied notice without being asked first, and the phase returns false.
// No warning about an incomplete part follows, as there is no part here.
TEST_F(CopyPhaseTest, W32SysCapitalUReplacesUnconditionally) {
    Put("mylib.dll", "neu", kOldTime);
    const struct {
        std::string entry;
        bool passes;
        std::string result;
    } cases[] = {{"mylib.dll,U", true, "neu"}, {"mylib.dll,u", false, "jünger"}};
    for (const auto& c : cases) {
        Put("sys\\mylib.dll", "jünger");
        Load("W32Sys1=" + c.entry + "\r\n");
        // In a part this setting silences missing files; here the notice for the second case must
        // still come.
        engine.ReportMissing = false;  // not for this phase
        asked.clear();
        EXPECT_EQ(steps.CopyWinSystem32Files(engine), c.passes) << c.entry;
        EXPECT_EQ(folder.ReadFile("sys\\mylib.dll"), c.result) << c.entry;
        if (c.passes) {
            EXPECT_TRUE(asked.empty());
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].Kind, TMessageKind::NotCopied);
        }
    }
}

// W32Sys files go to the system folder of the program's own bitness: for the
// shipped 32-bit Setup on 64-bit Windows, "System32" is redirected to
// SysWOW64; this 64-bit build writes to the real System32 and leaves SysWOW64
// alone. (docs/windows-bitness.md)
TEST_F(CopyPhaseTest, W32SysGoesToTheSystemFolderOfTheProgramsBitness) {
    // Unlike the tests around it, this one writes to the real system folder of the machine and
    // needs the rights to do so.
    char system[MAX_PATH] = {}, wow64[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    // The function returns 0 on a Windows without SysWOW64, that is a 32-bit one. Then there is no
    // second folder to look at, and the comparison is skipped.
    const bool wow64Exists = GetSystemWow64DirectoryA(wow64, MAX_PATH) > 0;
    // The process id keeps the name apart from files that belong to Windows and from another run
    // of the tests at the same time.
    const std::string name = "KestrelW32SysTest" + std::to_string(GetCurrentProcessId()) + ".dll";
    Put(name, "neu");
    steps.SystemFolder.clear();  // the real one, SysDir()
    Load("W32Sys1=" + name + "\r\n");
    ASSERT_TRUE(steps.CopyWinSystem32Files(engine));

    const std::string copied = std::string(system) + "\\" + name;
    EXPECT_EQ(SysDir() + name, copied);
    EXPECT_NE(GetFileAttributesA(copied.c_str()), INVALID_FILE_ATTRIBUTES) << copied;
    if (wow64Exists) {
        // In a 32-bit process Windows redirects System32 to SysWOW64, so both paths lead to the
        // same file and it must be found here. In a 64-bit process they are two folders, and this
        // one must stay empty of it.
        const std::string redirected = std::string(wow64) + "\\" + name;
#ifdef _WIN64
        EXPECT_EQ(GetFileAttributesA(redirected.c_str()), INVALID_FILE_ATTRIBUTES) << redirected;
#else
        EXPECT_NE(GetFileAttributesA(redirected.c_str()), INVALID_FILE_ATTRIBUTES) << redirected;
#endif
    }
    // The temporary folder does not cover this file, so it is deleted by hand. The checks after
    // the copy are all EXPECTs, which let the test run on to this line even when one of them
    // fails.
    DeleteFileA(copied.c_str());
}

// A file that already stands in the Windows folder is replaced there and gets no second copy in
// "system". Otherwise it goes to win\\system, a folder the fixture does not make, so the copy has
// to create it.
TEST_F(CopyPhaseTest, WSysGoesToTheWindowsFolderOnlyWhenTheFileIsThere) {
    Put("x.dll", "neu");
    for (const bool present : {true, false}) {
        // The second pass must find neither file, or the x.dll left by the first would count as
        // present. Where a file is not there, the failed deletion does no harm.
        DeleteFileA((folder / "win\\x.dll").c_str());
        DeleteFileA((folder / "win\\system\\x.dll").c_str());
        // Older than the source, so the replacement needs no question.
        if (present) Put("win\\x.dll", "alt", kOldTime);
        Load("WSys1=x.dll\r\n");
        EXPECT_TRUE(steps.CopyWinSystemFiles(engine));
        EXPECT_EQ(folder.Exists("win\\system\\x.dll"), !present);
        EXPECT_EQ(folder.ReadFile(present ? "win\\x.dll" : "win\\system\\x.dll"), "neu");
    }
    EXPECT_TRUE(asked.empty());
}

// Unlike the File entries of a part, Win1 drops the folder of its pattern: sub\\a.dll arrives as
// win\\a.dll. The WinSys key makes the phase return false with its message, but the files of Win1
// are copied nonetheless.
TEST_F(CopyPhaseTest, WinCopiesFromSubfoldersAndNamesTheObsoleteKey) {
    Put("sub\\a.dll", "a");
    Load("Win1=sub\\*.dll\r\nWinSys1=alt.dll\r\n");
    EXPECT_FALSE(steps.CopyWinFiles(engine));
    EXPECT_EQ(folder.ReadFile("win\\a.dll"), "a");
    EXPECT_EQ(Texts(), std::vector<std::string>{"WinSys#= now unsupported, use Win#= or WSys#= !"});
}

// Each file in the target stands for one rule. app.exe was copied and keep.exe is held, so both
// stay unlisted. alt.exe is unused with a listed extension and is moved. notiz.txt and LIESMICH
// are unused with other endings: they stay, but are named in UNUSED.TXT. sicher.~pa stays and is
// not named.
TEST_F(CopyPhaseTest, UnusedFilesWithListedExtensionsAreSetAside) {
    Put("target\\app.exe", "neu");
    Put("target\\keep.exe", "gehalten");
    Put("target\\alt.exe", "alt");
    Put("target\\notiz.txt", "n");
    Put("target\\sicher.~pa", "b");
    Put("target\\LIESMICH", "ohne Extension");
    Put("target\\old\\schon.da", "x");  // an earlier set-aside: the next one is old1
    Load("DelExt=.EXE.DLL\r\n[Teil]\r\nHold1=keep.*\r\n");
    const std::string target = engine.TargetFolder;
    // HandledFiles is the record that the clean-up compares the folder with. It must exist and
    // hold the copied files before SetAsideUnusedFiles runs; app.exe would otherwise look unused.
    engine.HandledFiles = std::make_unique<std::vector<THandledFile>>();
    engine.HandledFiles->push_back({Upper(target + "app.exe"), kFileCopied});
    // Turns the pattern keep.* of Hold1 into a record of the file found, keep.exe. It therefore
    // has to run after the file is in place and before the clean-up.
    AddHoldFiles(engine, target, "TEIL");
    // No does not prevent the move: alt.exe is set aside although the single question gets this
    // reply.
    answer = [](const TMessageRequest&) { return IDNO; };

    steps.SetAsideUnusedFiles(engine);
    EXPECT_EQ(folder.ReadFile("target\\old1\\alt.exe"), "alt");
    EXPECT_FALSE(folder.Exists("target\\alt.exe"));
    for (const char* kept : {"app.exe", "keep.exe", "notiz.txt", "sicher.~pa", "LIESMICH"})
        EXPECT_TRUE(folder.Exists(std::string("target\\") + kept)) << kept;
    EXPECT_EQ(engine.SetAside, 1);
    // Three names in alphabetical order, all in upper case. alt.exe is listed although it has been
    // moved, under the path it had before.
    EXPECT_EQ(folder.ReadFile("target\\UNUSED.TXT"), Upper(target + "alt.exe") + "\r\n" + Upper(target + "LIESMICH") +
                                                         "\r\n" + Upper(target + "notiz.txt") + "\r\n");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].Text.find("old1\\)"), std::string::npos) << asked[0].Text;
    // cf.txt lists the files that belong to the installation, in the order of the record: app.exe
    // in the upper case in which it was entered, keep.exe as it is written on disk. The
    // installer's own three files follow.
    EXPECT_EQ(folder.ReadFile("target\\cf.txt"), Upper(target + "app.exe") + "\r\n" + target + "keep.exe\r\n" + target +
                                                     "cf.txt\r\n" + target + "Unused.txt\r\n" + target +
                                                     "Deinst.ins\r\n");
    engine.HandledFiles.reset();
}

// Parts with an absolute Dir, a TDir or ".." hand in folders outside the
// target folder; nothing there is ever moved.
TEST_F(CopyPhaseTest, SetAsideTouchesNothingOutsideTheTargetFolder) {
    // Each outside folder holds a file from the record and an unused neighbour with a listed
    // extension. Inside the target folder that neighbour would be moved; here it must stay.
    // alt.exe shows that the clean-up did run.
    Put("target\\alt.exe", "alt");
    Put("outsidex\\used.dll", "u");
    Put("outsidex\\victim.dll", "v");
    Put("elsewhere\\used.dll", "u");
    Put("elsewhere\\victim.dll", "v");
    Load("DelExt=.EXE.DLL\r\n");
    engine.HandledFiles = std::make_unique<std::vector<THandledFile>>();
    engine.HandledFiles->push_back({Upper(folder / "outsidex\\used.dll"), kFileCopied});
    // As text, this path begins with the target folder, but ".." leads out of it. Comparing only
    // the beginnings of paths would take elsewhere\\victim.dll for a file of the target and move
    // it.
    engine.HandledFiles->push_back({Upper(engine.TargetFolder + "..\\elsewhere\\used.dll"), kFileCopied});
    answer = [](const TMessageRequest&) { return IDNO; };

    steps.SetAsideUnusedFiles(engine);
    for (const char* kept : {"outsidex\\victim.dll", "outsidex\\used.dll", "elsewhere\\victim.dll"})
        EXPECT_TRUE(folder.Exists(kept)) << kept;
    EXPECT_EQ(folder.ReadFile("target\\old\\alt.exe"), "alt");
    EXPECT_EQ(engine.SetAside, 1);
    EXPECT_EQ(folder.ReadFile("target\\UNUSED.TXT"), Upper(engine.TargetFolder + "alt.exe") + "\r\n");
    engine.HandledFiles.reset();
}

// sub\\alt.dll goes to old\\SUB\\ALT.DLL, so files of the same name from different folders cannot
// meet in one place. The question names the folder "old" itself and not the subfolder below it.
TEST_F(CopyPhaseTest, SetAsideKeepsTheSubfolderBelowTheFirstOldFolder) {
    Put("target\\sub\\neu.dll", "neu");
    Put("target\\sub\\alt.dll", "alt");
    Load("DelExt=.EXE.DLL\r\n");
    engine.HandledFiles = std::make_unique<std::vector<THandledFile>>();
    engine.HandledFiles->push_back({Upper(engine.TargetFolder + "sub\\neu.dll"), kFileCopied});
    answer = [](const TMessageRequest&) { return IDNO; };

    steps.SetAsideUnusedFiles(engine);
    EXPECT_EQ(folder.ReadFile("target\\old\\SUB\\ALT.DLL"), "alt");
    EXPECT_FALSE(folder.Exists("target\\sub\\alt.dll"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].Text.find("\\old\\)"), std::string::npos) << asked[0].Text;
    engine.HandledFiles.reset();
}

}  // namespace

namespace {

// Serves the web folder "/web/": its "tocopy.txt" and the files it lists.
class CopyPhaseDownloadTest : public CopyPhaseTest {
protected:
    // Looks up the exact target of the request, including upper and lower case and the query. The
    // keys in served are in lower case, so a client that asked for "/Web/Help" as written in a
    // script or list would get the 404.
    std::string Respond(const std::string& request) {
        const std::string target = TLoopbackServer::TargetOf(request);
        const auto file = served.find(target);
        if (file == served.end()) return TLoopbackServer::Response("404 Not Found", "");
        if (file->second.rfind("HTTP/", 0) == 0) return file->second;  // a whole response, faults included
        return TLoopbackServer::Response("200 OK", file->second);
    }
    // A stalled transfer gives up after two seconds here.
    CopyPhaseDownloadTest() { SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", "2000"); }
    ~CopyPhaseDownloadTest() override { SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", nullptr); }
    // Declared before the server, whose handler reads it, and so destroyed after it. The handler
    // runs on the server's thread and no lock guards the map, so tests change it before they call
    // Downloads and not during the call.
    std::map<std::string, std::string> served;
    TLoopbackServer server{[this](const std::string& request) { return Respond(request); }};
};

// A list line holds time, size and name. aktuell.txt has the listed size and a later time, so it
// is left alone; alt.txt has the size but dates from 1999 and is fetched. kurz.txt brings 12 bytes
// instead of 99 and fails, which makes the result false. The three others count as updated.
TEST_F(CopyPhaseDownloadTest, FetchesWhatIsOutOfDateAndChecksTheSize) {
    const std::string time = std::to_string(kOldTime);
    served["/web/tocopy.txt"] = time + ",5,Help/Intro.htm?v=2\r\n\r\n" + time + ",3,aktuell.txt\r\n" + time +
                                ",99,kurz.txt\r\n" + time + ",4,neu.txt\r\n" + time + ",3,alt.txt\r\n";
    served["/web/help/intro.htm?v=2"] = "intro";
    served["/web/aktuell.txt"] = "neu";
    served["/web/kurz.txt"] = "nur 12 Bytes";
    served["/web/neu.txt"] = "neu!";
    served["/web/alt.txt"] = "neu";
    Put("target\\Teil\\aktuell.txt", "alt");                            // same size, later than listed
    Put("target\\Teil\\alt.txt", "alt", (19 << 9 | 1 << 5 | 1) << 16);  // same size, earlier
    // "/Web" is written with a capital and without a final slash; both must be evened out for the
    // requests to reach "/web/".
    Load("[Teil]\r\nDir=Teil\r\nURLDir1=" + server.Url("/Web") + "\r\n");
    files.ForceFolder(folder / "target\\Teil");

    EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    // The query "?v=2" is part of the request but not of the file name, and the name is stored in
    // lower case. The next check shows that the file takes its time from the list, which is what
    // lets a later run find it up to date.
    EXPECT_EQ(folder.ReadFile("target\\Teil\\help\\intro.htm"), "intro");
    EXPECT_EQ(FileAgeOf(folder / "target\\Teil\\help\\intro.htm"), kOldTime);
    EXPECT_EQ(folder.ReadFile("target\\Teil\\aktuell.txt"), "alt");
    EXPECT_EQ(folder.ReadFile("target\\Teil\\neu.txt"), "neu!");  // the list goes on after OK
    EXPECT_EQ(folder.ReadFile("target\\Teil\\alt.txt"), "neu");
    EXPECT_EQ(engine.Updated, 3);
    // A failed file gives two messages: first the reason with the full address, then the name of
    // the file with its section.
    EXPECT_EQ(Texts(), (std::vector<std::string>{server.Url("/web/kurz.txt") +
                                                     "\rDie Übertragung endete nach 12 von 99 Bytes",
                                                 "Sektion TEIL\rkurz.txt nicht kopiert!"}));
    EXPECT_FALSE(folder.Exists("target\\Teil\\kurz.txt")) << "a download of the wrong size is not kept";
    for (const std::string& request : server.Requests())
        EXPECT_EQ(TLoopbackServer::TargetOf(request).find("aktuell"), std::string::npos);
}

// weg.txt is not served and gives a 404. After OK the list goes on to ok.txt; after Cancel the
// rest of this list is dropped and UserStop is set. URLDir2 is fetched in both cases, and since
// its list succeeds last, Downloads returns true.
TEST_F(CopyPhaseDownloadTest, FailedDownloadAsksWhetherTheListGoesOn) {
    served["/web/tocopy.txt"] = "1,4,weg.txt\r\n1,2,ok.txt\r\n";
    served["/web/ok.txt"] = "ok";
    served["/zwei/tocopy.txt"] = "1,4,zwei.txt\r\n";
    served["/zwei/zwei.txt"] = "zwei";
    const struct {
        int reply;
        bool restFetched;
    } cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const auto& c : cases) {
        DeleteFileA((folder / "target\\ok.txt").c_str());
        DeleteFileA((folder / "target\\zwei.txt").c_str());
        Put("target\\weg.txt", "alt", kOldTime);  // out of date: its size differs from the list's
        UserStop.Reset();
        Load("[Teil]\r\nURLDir1=" + server.Url("/web/") + "\r\nURLDir2=" + server.Url("/zwei/") + "\r\n");
        files.ForceFolder(folder / "target");
        asked.clear();
        answer = [&c](const TMessageRequest&) { return c.reply; };

        // The result is the last list's: the second one succeeds.
        EXPECT_TRUE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL"))) << c.reply;
        EXPECT_EQ(folder.ReadFile("target\\weg.txt"), "alt") << "a failed download keeps the old file";
        // Downloads are written under the name with ".~dl" first. After a failure neither that
        // file nor a changed weg.txt may remain.
        EXPECT_FALSE(folder.Exists("target\\weg.txt.~dl")) << c.reply;
        EXPECT_EQ(folder.Exists("target\\ok.txt"), c.restFetched) << c.reply;
        EXPECT_EQ(folder.ReadFile("target\\zwei.txt"), "zwei") << "the next web folder is still fetched";
        EXPECT_EQ(UserStop.Requested(), c.reply == IDCANCEL);
        const std::vector<std::string> texts = Texts();
        ASSERT_EQ(texts.size(), 2u) << c.reply;
        EXPECT_NE(texts[0].find("weg.txt\r"), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find("404"), std::string::npos) << texts[0];
        EXPECT_EQ(texts[1], "Sektion TEIL\rweg.txt nicht kopiert!");
    }
}

// A broken transfer ends by itself with its message and keeps the old file.
TEST_F(CopyPhaseDownloadTest, BrokenTransfersKeepTheOldFile) {
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: ";
    // Exactly 25 bytes, the size given in the list. The first two cases announce 25 and send the 9
    // bytes "neue Fass"; the third announces 9 and sends all 25.
    const std::string body = "neue Fassung, 25 Bytes.\r\n";
    const struct {
        const char* title;
        std::string response;
    } cases[] = {
        {"stalls in the body", head + "25\r\n\r\n" + body.substr(0, 9) + TLoopbackServer::Stall},
        {"closes early", head + "25\r\n\r\n" + body.substr(0, 9)},
        {"sends more than announced", head + "9\r\n\r\n" + body},
    };
    served["/web/tocopy.txt"] = "1,25,datei.txt\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        served["/web/datei.txt"] = c.response;
        // Three bytes against 25 in the list, so the file is out of date and the transfer is tried
        // in each case.
        Put("target\\datei.txt", "alt", kOldTime);
        Load("[Teil]\r\nURLDir1=" + server.Url("/web/") + "\r\n");
        files.ForceFolder(folder / "target");
        asked.clear();

        EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
        EXPECT_EQ(folder.ReadFile("target\\datei.txt"), "alt");
        EXPECT_FALSE(folder.Exists("target\\datei.txt.~dl"));
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().Text, "Sektion TEIL\rdatei.txt nicht kopiert!");
    }
    // The server's thread sees the client's close a moment after the client gave up.
    for (int wait = 0; wait < 100 && server.StallsEndedByClient() < 1; ++wait) Sleep(50);
    EXPECT_EQ(server.StallsEndedByClient(), 1) << "the stalled download did not give up by itself";
}

// The list comes from the network: a name that would leave the part's folder
// is refused before anything is fetched or written.
TEST_F(CopyPhaseDownloadTest, NamesLeavingTheFolderAreRefused) {
    // The names cover both kinds of slash, a drive, a root and a colon inside a name. Windows
    // drops blanks and dots at the end of a name, so ".. " would act like ".." although it does
    // not look the same in a comparison.
    const std::vector<std::string> refused = {"..\\escaped.txt", "sub/../../up.txt", "c:\\drive.txt",
                                              "\\root.txt",      "/root.txt",        "a:b.txt",
                                              "... \\dots.txt",  "../escaped.txt",   ".. /escaped.txt"};
    std::string list;
    for (const std::string& name : refused) {
        list += "1000000,5,";
        list += name;
        list += "\r\n";
    }
    served["/web/tocopy.txt"] = list + "1,2,ok.txt\r\n";
    served["/web/ok.txt"] = "ok";
    Load("[Teil]\r\nDir=Teil\r\nURLDir1=" + server.Url("/web/") + "\r\n");
    files.ForceFolder(folder / "target\\Teil");
    answer = [](const TMessageRequest&) { return IDOK; };

    EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    std::vector<std::string> expected;
    for (const std::string& name : refused)
        expected.push_back("Sektion TEIL\r" + name + ": unzulässiger Dateiname, nicht kopiert!");
    // One message for each refused name, in the order of the list and with the name as listed. No
    // reason from a transfer comes with it, since nothing was requested.
    EXPECT_EQ(Texts(), expected);
    EXPECT_EQ(folder.ReadFile("target\\Teil\\ok.txt"), "ok");
    EXPECT_EQ(server.Requests().size(), 2u) << "only the list and ok.txt are fetched";
    for (const char* outside : {"target\\escaped.txt", "target\\up.txt", "escaped.txt"})
        EXPECT_FALSE(folder.Exists(outside)) << outside;
}

// A name that opens a device, holds what Windows refuses, is too long or
// cannot be created is that one file not copied, with the reason; the files
// listed after it are still fetched, and nothing is requested for it.
TEST_F(CopyPhaseDownloadTest, UnusableNamesAreNotCopiedAndTheListGoesOn) {
    const std::string device = ": Gerätename, nicht kopiert!";
    const std::string characters = ": Zeichen, die Windows in Namen nicht zulässt, nicht kopiert!";
    // Device names count with an extension, "lpt1.log", and as a folder in the middle of a path,
    // "sub\\con\\x". The literal with \\x01 is split in two because the "b" after it would
    // otherwise be read as a further hexadecimal digit. "punkt." ends in a dot, which Windows
    // would drop.
    const struct {
        std::string name;
        std::string why;
    } cases[] = {
        {"nul", device},           {"com1", device},          {"lpt1.log", device},
        {"prn", device},           {"aux.txt", device},       {"sub/com1", device},
        {"sub\\con\\x", device},   {"a<b.txt", characters},   {"a>b.txt", characters},
        {"a\"b.txt", characters},  {"a|b.txt", characters},   {"a*b.txt", characters},
        {"a\x01" "b.txt", characters}, {"punkt.", characters},
        {std::string(300, 'n'), ": Name zu lang, nicht kopiert!"},
        {"blockiert\\x.txt", ""},  // a file stands where the folder would be
    };
    std::string list;
    for (const auto& c : cases) list += "1000000,5," + c.name + "\r\n";
    served["/web/tocopy.txt"] = list + "1,2,ok.txt\r\n1,3,sub/gut.txt\r\n";
    served["/web/ok.txt"] = "ok";
    served["/web/sub/gut.txt"] = "gut";
    Load("[Teil]\r\nDir=Teil\r\nURLDir1=" + server.Url("/web/") + "\r\n");
    // The file takes the place of the folder that "blockiert\\x.txt" needs. It must be there
    // before the download, and it must survive it unchanged.
    Put("target\\Teil\\blockiert", "eine Datei");

    EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string name = cases[i].name;
        LowerAnsi(name);
        // rfind with start 0 only tests the beginning of the text: the section, the name and a
        // colon.
        EXPECT_EQ(texts[i].rfind("Sektion TEIL\r" + name + ": ", 0), 0u) << texts[i];
        // An empty reason marks the blocked folder. Its full wording is not compared, only its
        // beginning, its ending and, after the loop, the part saying that it cannot be created.
        if (!cases[i].why.empty()) {
            EXPECT_EQ(texts[i], "Sektion TEIL\r" + name + cases[i].why);
        }
        EXPECT_NE(texts[i].find("nicht kopiert!"), std::string::npos) << texts[i];
    }
    EXPECT_NE(texts.back().find("kann nicht angelegt werden"), std::string::npos) << texts.back();
    EXPECT_EQ(folder.ReadFile("target\\Teil\\ok.txt"), "ok");
    EXPECT_EQ(folder.ReadFile("target\\Teil\\sub\\gut.txt"), "gut");
    EXPECT_EQ(folder.ReadFile("target\\Teil\\blockiert"), "eine Datei");
    EXPECT_EQ(server.Requests().size(), 3u) << "only the list and the two good files";
    EXPECT_EQ(engine.Updated, 2);
}

// Line ends of any system, a byte order mark, blank lines and blanks around
// the fields all give the same two files.
TEST_F(CopyPhaseDownloadTest, ListFormsOfEverySystemGiveTheSameFiles) {
    const std::string t = std::to_string(kOldTime);
    // The second form ends its lines with a bare carriage return and has no line end after the
    // last one; the third uses bare line feeds with a blank line between. The byte order mark must
    // not become part of the first number.
    const std::string lists[] = {
        t + ",1,a.txt\r\n" + t + ",2,sub/b.txt\r\n",
        t + ",1,a.txt\r" + t + ",2,sub/b.txt",
        t + ",1,a.txt\n\n" + t + ",2,sub/b.txt\n",
        "\xEF\xBB\xBF" + t + ",1,a.txt\r\n" + t + ",2,sub/b.txt\r\n",
        "  \r\n\t\r\n " + t + " , 1 ,  a.txt  \r\n   \r\n" + t + ",\t2\t,sub/b.txt\t\r\n",
    };
    served["/web/a.txt"] = "a";
    served["/web/sub/b.txt"] = "bb";
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        // Downloaded files carry the listed time and size, so files left by the previous form
        // would be up to date and nothing would be fetched. Updated also counts on over several
        // calls and is set back to 0 for the same comparison.
        std::filesystem::remove_all(folder / "target");
        served["/web/tocopy.txt"] = list;
        Load("[Teil]\r\nURLDir1=" + server.Url("/web/") + "\r\n");
        asked.clear();
        engine.Updated = 0;

        EXPECT_TRUE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
        EXPECT_EQ(folder.ReadFile("target\\a.txt"), "a");
        EXPECT_EQ(folder.ReadFile("target\\sub\\b.txt"), "bb");
        EXPECT_EQ(engine.Updated, 2);
        EXPECT_TRUE(asked.empty()) << asked.front().Text;
    }
}

TEST_F(CopyPhaseDownloadTest, ListOfMoreThanTheMostLinesIsRefusedAsAWhole) {
    std::string list;
    // The "<=" makes one line more than kMaxDownloadListLines, the smallest list that must be
    // refused. Nothing of it is used: the list is the only request, and not even its first file is
    // fetched.
    for (std::size_t i = 0; i <= kMaxDownloadListLines; ++i) list += "1,1,f" + std::to_string(i) + ".txt\n";
    served["/web/tocopy.txt"] = list;
    Load("[Teil]\r\nURLDir1=" + server.Url("/web/") + "\r\n");

    EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Sektion TEIL\rtocopy.txt: mehr als 100000 Zeilen, nicht geladen!"});
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(folder.Exists("target\\f0.txt"));
}

// With URLSha the installer names the digest of "tocopy.sha256", which names
// the digests of the list and of every file: a list or a file that differs,
// or one without its line, is not installed, and the old file stays.
TEST_F(CopyPhaseDownloadTest, VerifiedWebFolderInstallsOnlyWhatItsDigestsName) {
    // The sizes match "neues MZ" with 8 bytes and "hilf" with 4. The replaced content "boese MZ"
    // also has 8, so the check of the size lets it through and only the digest tells the two
    // apart.
    const std::string list = "1,8,app.exe\r\n1,4,help/a.htm?v=2\r\n";
    // Builds the lines as sha256sum writes them: digest, two blanks, name. The line for the help
    // file begins with a backslash, the mark that tool sets before an escaped name, and it must be
    // read like the others.
    auto digests = [&](const std::string& forList, const std::string& forApp, bool withHelp) {
        return Sha256Hex(forList) + "  tocopy.txt\n" + Sha256Hex(forApp) + "  app.exe\n" +
               (withHelp ? "\\" + Sha256Hex("hilf") + "  help/a.htm?v=2\n" : std::string());
    };
    const std::string good = digests(list, "neues MZ", true);
    // Each case breaks one link of the chain from URLSha to tocopy.sha256 to the list and the
    // files. A broken link at the top stops everything below it, while a single bad file leaves
    // the other one installed. In the case without a line, URLSha is computed for the shorter
    // text, so that only the missing line is at fault.
    const struct {
        const char* title;
        std::string digestList, urlSha, servedList, app;
        std::vector<std::string> texts;
        bool appInstalled, helpInstalled;
    } cases[] = {
        {"all as named", good, Sha256Hex(good), list, "neues MZ", {}, true, true},
        {"a file that differs", good, Sha256Hex(good), list, "boese MZ",
         {"Sektion TEIL\rapp.exe: SHA-256 stimmt nicht mit tocopy.sha256 überein, nicht kopiert!"}, false, true},
        {"a list that differs", good, Sha256Hex(good), "1,8,app.exe\r\n1,4,evil.exe\r\n", "neues MZ",
         {"Sektion TEIL\rtocopy.txt: SHA-256 stimmt nicht mit tocopy.sha256 überein, nicht geladen!"}, false, false},
        {"a file without its line", digests(list, "neues MZ", false), Sha256Hex(digests(list, "neues MZ", false)),
         list, "neues MZ", {"Sektion TEIL\rhelp/a.htm?v=2: fehlt in tocopy.sha256, nicht kopiert!"}, true, false},
        {"digests that differ from URLSha", good, Sha256Hex(good + " "), list, "neues MZ",
         {"Sektion TEIL\rtocopy.sha256: SHA-256 stimmt nicht mit URLSha überein, nicht geladen!"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove_all(folder / "target");
        Put("target\\app.exe", "alt", kOldTime);  // of another size: fetched
        served["/web/tocopy.sha256"] = c.digestList;
        served["/web/tocopy.txt"] = c.servedList;
        served["/web/app.exe"] = c.app;
        served["/web/help/a.htm?v=2"] = "hilf";
        Load("[Teil]\r\nURLDir1=" + server.Url("/web/") + "\r\nURLSha1=" + Upper(c.urlSha) + "\r\n");
        asked.clear();

        // An empty list of expected messages also means success: Downloads returns true exactly in
        // the case without any message.
        EXPECT_EQ(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")), c.texts.empty());
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(folder.ReadFile("target\\app.exe"), c.appInstalled ? "neues MZ" : "alt");
        EXPECT_EQ(folder.Exists("target\\help\\a.htm"), c.helpInstalled);
        EXPECT_FALSE(folder.Exists("target\\app.exe.~dl"));
        EXPECT_FALSE(folder.Exists("target\\evil.exe"));
    }
}

// The extra backslash before the full path marks Dir as absolute. The folder does not exist
// beforehand, so the download creates it, and the target folder is not even made.
TEST_F(CopyPhaseDownloadTest, AbsoluteDirIsThePartsFolder) {
    served["/web/tocopy.txt"] = "1,3,neu.txt\r\n";
    served["/web/neu.txt"] = "neu";
    Load("[Teil]\r\nDir=\\" + (folder / "woanders") + "\r\nURLDir1=" + server.Url("/web/") + "\r\n");

    EXPECT_TRUE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    EXPECT_EQ(folder.ReadFile("woanders\\neu.txt"), "neu");
    EXPECT_FALSE(folder.Exists("target")) << "nothing below the target folder";
}

// A downloaded file belongs to the installation: the DelExt clean-up keeps it.
TEST_F(CopyPhaseDownloadTest, DownloadedFilesAreNotSetAside) {
    served["/web/tocopy.txt"] = "1,3,neu.exe\r\n" + std::to_string(kOldTime) + ",3,da.exe\r\n";
    served["/web/neu.exe"] = "neu";
    Put("target\\da.exe", "alt", kOldTime);  // up to date: not fetched, still listed
    Put("target\\weg.exe", "weg");
    Load("DelExt=.EXE\r\n[Teil]\r\nURLDir1=" + server.Url("/web/") + "\r\n");
    // The record has to exist before Downloads runs, because the downloads enter their files in it
    // and the clean-up reads it afterwards.
    engine.HandledFiles = std::make_unique<std::vector<THandledFile>>();
    answer = [](const TMessageRequest&) { return IDNO; };

    EXPECT_TRUE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    steps.SetAsideUnusedFiles(engine);
    EXPECT_EQ(folder.ReadFile("target\\neu.exe"), "neu");
    EXPECT_EQ(folder.ReadFile("target\\da.exe"), "alt");
    EXPECT_EQ(folder.ReadFile("target\\old\\weg.exe"), "weg");
    // Only weg.exe is moved. da.exe was not fetched, yet it counts as part of the installation
    // because the list names it.
    EXPECT_EQ(engine.SetAside, 1);
    engine.HandledFiles.reset();
}

// No server listens on this port, so the connection fails before any reply. The first message is
// only compared up to the address, as the reason after it comes from the system; the second is the
// same as for a list that is not found.
TEST_F(CopyPhaseDownloadTest, ServerThatIsDownGivesNoList) {
    const std::string down = "http://127.0.0.1:" + std::to_string(TLoopbackServer::ClosedPort()) + "/web/";
    Load("[Teil]\r\nURLDir1=" + down + "\r\n");
    EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind(down + "tocopy.txt\r", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1], "Sektion TEIL\rtocopy.txt nicht gefunden!");
}

// A missing list is treated more strictly than a missing file: the web folders after it are not
// tried, so the single request is the one for the first list.
TEST_F(CopyPhaseDownloadTest, MissingListEndsTheDownloads) {
    served["/zwei/tocopy.txt"] = "1,1,x.txt\r\n";
    Load("[Teil]\r\nURLDir1=" + server.Url("/fehlt/") + "\r\nURLDir2=" + server.Url("/zwei") + "\r\n");
    EXPECT_FALSE(steps.Downloads(engine, "TEIL", engine.PartFolders("TEIL")));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().Text, "Sektion TEIL\rtocopy.txt nicht gefunden!");
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace

namespace {

// Holds the user's Internet settings values for the proxy and puts them back.
class TProxySettingsGuard {
public:
    // Reads the three values as they are, whatever their type, so that the destructor can write
    // back the same bytes under the same type.
    TProxySettingsGuard() {
        for (Saved& value : saved_) {
            // RegGetValueA takes the size of the buffer here and returns the size of the data in
            // it, so it is set afresh for every value.
            DWORD size = sizeof value.Data;
            value.Present = RegGetValueA(HKEY_CURRENT_USER, kKey, value.Name, RRF_RT_ANY, &value.Type, value.Data,
                                         &size) == ERROR_SUCCESS;
            value.Size = size;
        }
    }
    // Runs however the test ends, also after a failed ASSERT. A value that was not there before is
    // deleted again and not left behind empty.
    ~TProxySettingsGuard() {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)) return;
        for (const Saved& value : saved_) {
            if (value.Present)
                RegSetValueExA(key, value.Name, 0, value.Type, value.Data, value.Size);
            else
                RegDeleteValueA(key, value.Name);
        }
        RegCloseKey(key);
    }
    // Changes the real settings of the current user, so it is only called while the guard lives.
    // It returns void because ASSERT_EQ leaves the function with a plain return.
    void Set(int enable, const std::string& server, const std::string& bypass = "") {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const DWORD value = enable;
        RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        // The length of a REG_SZ value includes the closing zero, hence size() + 1.
        RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       DWORD(server.size() + 1));
        RegSetValueExA(key, "ProxyOverride", 0, REG_SZ, reinterpret_cast<const BYTE*>(bypass.c_str()),
                       DWORD(bypass.size() + 1));
        RegCloseKey(key);
    }

private:
    static constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    struct Saved {
        const char* Name;
        bool Present = false;
        DWORD Type = 0, Size = 0;
        BYTE Data[1024] = {};
    };
    Saved saved_[3] = {{"ProxyEnable"}, {"ProxyServer"}, {"ProxyOverride"}};
};

// The host in the first cases ends in ".invalid", which no name server resolves, so a successful
// download proves that the proxy was used. The last two cases reach the server directly, once
// through the bypass list and once because ProxyEnable is 0 while the proxy's address is still
// set.
TEST_F(CopyPhaseDownloadTest, DownloadsUseTheProxyOnlyWhenItIsEnabled) {
    served["/web/tocopy.txt"] = "1,3,neu.txt\r\n";
    served["/web/neu.txt"] = "neu";
    // Answers requests for a host that only the proxy can reach.
    TLoopbackServer proxy{[this](const std::string& request) {
        // A client that talks to a proxy sends the full address as the target, not just the path.
        // The host is cut off here, and the rest is answered from the same served map as a direct
        // request.
        const std::string target = TLoopbackServer::TargetOf(request);
        const std::string host = "http://kestrel-download.invalid";
        if (target.rfind(host, 0) != 0) return TLoopbackServer::Response("502 Bad Gateway", "");
        std::string path = target.substr(host.size());
        // Removes the three characters ":80" and leaves the slash: ":80/web/neu.txt" becomes
        // "/web/neu.txt".
        if (path.rfind(":80/", 0) == 0) path.erase(0, 3);  // the client may name the default port
        return Respond("GET " + path + " HTTP/1.1\r\n\r\n");
    }};
    // Declared after the proxy, so the user's settings are restored before the proxy shuts down.
    TProxySettingsGuard settings;
    const struct {
        int enable;
        std::string address;
        bool viaProxy;
        std::string bypass = "";
        std::string server = "";  // the proxy's form, "http=" list by default
    } cases[] = {
        {1, "http://kestrel-download.invalid/web/", true},
        {1, "http://kestrel-download.invalid/web/", true, "", "http://127.0.0.1:" + std::to_string(proxy.Port())},
        {1, "http://kestrel-download.invalid/web/", true, "*.example;<local>"},
        {1, server.Url("/web/"), false, "intranet.example;127.0.0.1"},
        {0, server.Url("/web/"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server + " | " + c.bypass);
        // The usual form names a proxy for each protocol. The entry for ftp comes first and points
        // to another port, so the client has to pick the one for http and must not simply take the
        // first.
        settings.Set(c.enable,
                     c.server.empty() ? "ftp=127.0.0.1:1;http=127.0.0.1:" + std::to_string(proxy.Port()) : c.server,
                     c.bypass);
        DeleteFileA((folder / "target\\neu.txt").c_str());
        Load("[Teil]\r\nURLDir1=" + c.address + "\r\n");
        files.ForceFolder(folder / "target");
        TCopySteps fresh;  // reads the settings when it makes its client
        // Both servers count requests over all cases, so each case compares with the numbers from
        // before it. Two requests are the list and neu.txt, and they must all go the same way.
        const std::size_t proxied = proxy.Requests().size(), direct = server.Requests().size();

        EXPECT_TRUE(fresh.Downloads(engine, "TEIL", engine.PartFolders("TEIL"))) << c.enable;
        EXPECT_EQ(folder.ReadFile("target\\neu.txt"), "neu") << c.enable;
        EXPECT_EQ(proxy.Requests().size() - proxied, c.viaProxy ? 2u : 0u) << c.enable;
        EXPECT_EQ(server.Requests().size() - direct, c.viaProxy ? 0u : 2u) << c.enable;
        EXPECT_TRUE(asked.empty());
    }
}

}  // namespace
