// The run sequence of the install engine: the checks before an installation,
// the order of its steps, the parts loop with its questions, and the list of
// copied files. The steps themselves are replaced by a recording fake.
#include "install_engine.h"

#include "file_handler.h"
#include "ini_document.h"
#include "recorded_boxes.h"
#include "registry_probe.h"
#include "stop_token.h"
#include "temp_folder.h"
#include "text_utilities.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A made-up path that no step creates. It comes back in the MakeIcon entries, which shows that the
// engine hands on what MakeGroup returned.
constexpr char kGroupFolder[] = "C:\\Gruppe\\";

// Records every step with its part; results can be chosen per part.
class TRecordingSteps : public TInstallSteps {
public:
    // One entry per call, in call order, with the part name where the engine passes one. Tests
    // compare the whole list, so an additional step fails them just like a missing one.
    std::vector<std::string> Log;
    // CopyFilesOf's result; default true.
    std::function<bool(TScriptInstall&, const std::string& part)> Copy;
    // The window result of a sub-project: 2 is the cancelled case in the tests below, 1 the
    // completed one.
    int SubProjectResult = 1;

    bool CopyWinFiles(TScriptInstall&) override { return Note("CopyWinFiles"); }
    bool CopyWinSystemFiles(TScriptInstall&) override { return Note("CopyWinSystemFiles"); }
    bool CopyWinSystem32Files(TScriptInstall&) override { return Note("CopyWinSystem32Files"); }
    bool ExecProgs(TScriptInstall&) override { return Note("ExecProgs"); }
    bool InstallFonts(TScriptInstall&) override { return Note("InstallFonts"); }
    std::string MakeGroup(TScriptInstall&, const std::string& group) override {
        Note("MakeGroup " + group);
        return kGroupFolder;
    }
    void WriteRegisterEntries(TScriptInstall&, const std::string& part, const TPartFolders&) override {
        Note("WriteRegisterEntries " + part);
    }
    bool Downloads(TScriptInstall&, const std::string& part, const TPartFolders&) override {
        return Note("Downloads " + part);
    }
    // Counting and copying get different names in the log, since the engine uses one method for
    // both. A count succeeds without calling Copy, so a test's function sees real copies only.
    bool CopyFilesOf(TScriptInstall& engine, const std::string& part, const TPartFolders&, bool countOnly) override {
        Note((countOnly ? "CountFilesOf " : "CopyFilesOf ") + part);
        return countOnly || !Copy || Copy(engine, part);
    }
    void RegisterExtension(TScriptInstall&, const std::string& part, const TPartFolders&) override {
        Note("RegisterExtension " + part);
    }
    void WriteUninstallEntry(TScriptInstall&, const std::string& part, const TPartFolders&) override {
        Note("WriteUninstallEntry " + part);
    }
    void MakeIcon(TScriptInstall&, const std::string& part, const TPartFolders&, const std::string& group) override {
        Note("MakeIcon " + part + " " + group);
    }
    int RunSubProject(TScriptInstall&, const std::string& part, const std::string& script) override {
        Note("RunSubProject " + part + " " + script);
        return SubProjectResult;
    }
    void WriteRegisterSection(TScriptInstall&) override { Note("WriteRegisterSection"); }
    void SetAsideUnusedFiles(TScriptInstall&) override { Note("SetAsideUnusedFiles"); }

private:
    // Returns true so that a step can log itself and report success in one expression.
    bool Note(const std::string& entry) {
        Log.push_back(entry);
        return true;
    }
};

// The steps of a part that installs completely.
std::vector<std::string> FullPart(const std::string& part) {
    // The order is part of the expectation. The last entry has no part name because the engine
    // does not pass one to that step, although it runs once for each part.
    return {"WriteRegisterEntries " + part, "Downloads " + part,           "CopyFilesOf " + part,
            "RegisterExtension " + part,    "WriteUninstallEntry " + part, "MakeIcon " + part + " " + kGroupFolder,
            "WriteRegisterSection"};
}

// The steps that run once, before the first part. The last one carries the Group value that Load
// writes into each script.
const std::vector<std::string> kPhases = {"CopyWinFiles", "CopyWinSystemFiles", "CopyWinSystem32Files",
                                          "ExecProgs",    "InstallFonts",       "MakeGroup Testgruppe"};

std::vector<std::string> Joined(std::vector<std::vector<std::string>> pieces) {
    std::vector<std::string> all;
    for (auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // The cut keeps the final backslash, so a file name can be appended directly.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

bool IsRunning(const std::string& program) {
    // Full paths are compared without regard to case, since Windows may report another spelling
    // than the one used to start the program.
    for (const std::string& path : RunningProgramPaths())
        if (lstrcmpiA(path.c_str(), program.c_str()) == 0) return true;
    return false;
}

class InstallRunTest : public ::testing::Test, protected RecordedBoxes {
protected:
    InstallRunTest() : RecordedBoxes(Unexpected(IDNO)) {}
    void SetUp() override { UserStop.Reset(); }
    void TearDown() override {
        UserStop.Reset();
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", projectName);
    }

    // The script below [Project] Name=... Group=Testgruppe; the target folder is "target\" in the test folder.
    TScriptInstall& Load(const std::string& sections) {
        // The file is written anew on each call, so a loop can load a different script per round
        // into the same engine.
        folder.WriteFile("setup.ins", "[Project]\r\nName=" + projectName + "\r\nGroup=Testgruppe\r\n" + sections);
        // The engine owns the recorder and steps merely points to it. Each Load deletes the
        // previous one, so a log or a Copy function has to be read or set after the Load it
        // belongs to.
        engine.Steps.reset(steps = new TRecordingSteps);
        engine.LoadScript(folder / "setup.ins");
        engine.SetTargetFolder(folder / "target");
        // Reports 2^40 free bytes, so the space check passes whatever the real disk holds. Tests
        // about space replace this after Load.
        engine.FreeSpace = [](char) { return std::int64_t(1) << 40; };
        engine.OnProgress = [this](const std::string& text, const std::string&) { progress.push_back(text); };
        return engine;
    }

    std::string projectName = "KestrelRunTest" + std::to_string(GetCurrentProcessId());
    TempFolder folder;
    TFileHandler files;
    TScriptInstall engine{nullptr, &files};
    TRecordingSteps* steps = nullptr;
    std::vector<std::string> progress;
};

TEST_F(InstallRunTest, InstallRunsThePhasesThePartsAndTheEndInOrder) {
    // Alpha has no titles and Beta has two, one in [Headline] and one in its own section. The
    // progress list shows both cases: "Alpha" and "ALPHA" as substitutes, then the two texts of
    // Beta.
    Load("Part1=Alpha\r\nPart2=Beta\r\n[Headline]\r\nBeta=Zweiter Teil\r\n[Beta]\r\nHeadLine=Beta kopieren\r\n");
    std::string memo = "unverändert";
    ASSERT_TRUE(engine.Install(memo));

    // Part names reach the steps in capitals although the script has them in mixed case, while the
    // title shown for Alpha keeps its spelling.
    EXPECT_EQ(steps->Log, Joined({kPhases, FullPart("ALPHA"), FullPart("BETA"), {"SetAsideUnusedFiles"}}));
    const std::vector<std::string> expectedProgress = {"Init",
                                                       "CheckDiskSpace",
                                                       "CopyWinFiles",
                                                       "CopyWinSystemFiles",
                                                       "CopyWinSystem32Files",
                                                       "ExecProgs",
                                                       "Fonts",
                                                       "MakeGroup",
                                                       "Alpha",
                                                       "ALPHA",
                                                       "Zweiter Teil",
                                                       "Beta kopieren",
                                                       "EndInstall",
                                                       " ",
                                                       "Ready"};
    EXPECT_EQ(progress, expectedProgress);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(memo, "unverändert");
    // Target folder made, installs record written, script given up.
    EXPECT_NE(GetFileAttributesA((folder / "target").c_str()), INVALID_FILE_ATTRIBUTES);
    // The recorded folder ends in a backslash although Load passes it without one.
    EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", projectName), folder / "target\\");
    EXPECT_EQ(engine.Script, nullptr);
    EXPECT_TRUE(engine.Parts.empty());
    // Without its script the engine cannot install again.
    EXPECT_FALSE(engine.Install(memo));
}

TEST_F(InstallRunTest, ScriptWithoutPartsStillMakesTheGroup) {
    Load("");
    std::string memo;
    EXPECT_TRUE(engine.Install(memo));
    // No part steps run, but the phases before the parts and the clean-up after them still do.
    EXPECT_EQ(steps->Log, Joined({kPhases, {"SetAsideUnusedFiles"}}));
}

TEST_F(InstallRunTest, InstallRecordInTheTargetFolderKeepsTheCreatedFolders) {
    Load("");
    // Neither level exists, so two folders must be created. The record lists them from the outside
    // in, and the empty P3 shows that nothing else was noted.
    engine.SetTargetFolder(folder / "target\\neu");
    std::string memo;
    ASSERT_TRUE(engine.Install(memo));
    // The engine has let go of its record, so the document opened next reads what is really on
    // disk.
    EXPECT_EQ(engine.Record, nullptr);
    TIni record(folder / "target\\neu\\Deinst.ins");
    EXPECT_EQ(record.ReadString("Pathes", "P1", ""), folder / "target");
    EXPECT_EQ(record.ReadString("Pathes", "P2", ""), folder / "target\\neu");
    EXPECT_EQ(record.ReadString("Pathes", "P3", ""), "");
}

TEST_F(InstallRunTest, DefaultStepsFailLoudly) {
    Load("Part1=Alpha\r\n");
    // This deletes the recorder, so steps must not be used in the rest of this test.
    engine.Steps = std::make_unique<TInstallSteps>();
    std::string memo;
    try {
        engine.Install(memo);
        ADD_FAILURE() << "a step that is not built passed";
    } catch (const Exception& error) {
        // The base class raises at the first step and names it, so an engine without real steps
        // cannot appear to succeed.
        EXPECT_NE(error.Message().find("CopyWinFiles"), std::string::npos) << error.Message();
    }
}

TEST_F(InstallRunTest, DiskSpaceMustExceedTheBytesNeeded) {
    const struct {
        std::string target;
        std::int64_t free;
        bool passes;
    } cases[] = {
        {"c:\\Ziel\\", 5000, false},  // equal is not enough
        {"c:\\Ziel\\", 5001, true},
        {"\\\\server\\share\\", -1, false},  // no drive letter
    };
    for (const auto& c : cases) {
        Load("Bytes=5000\r\n");
        engine.SetTargetFolder(c.target);
        char queried = 0;
        // Notes the letter the engine asks for. The share has no drive letter, so there the real
        // function is asked and its failure is what the engine sees.
        engine.FreeSpace = [&](char letter) {
            queried = letter;
            return c.target[0] == '\\' ? DriveFreeSpace(letter) : c.free;
        };
        asked.clear();
        answer = [](const TMessageRequest&) { return IDOK; };
        // DoInstall is called directly, and the part list is filled by Install, so a passing case
        // runs just the six phases and the clean-up: seven entries.
        EXPECT_EQ(engine.DoInstall(), c.passes) << c.target;
        if (c.passes) {
            // The letter is passed as a capital although the target folder has it in lower case.
            EXPECT_EQ(queried, 'C');
            EXPECT_EQ(steps->Log.size(), kPhases.size() + 1) << c.target;
            EXPECT_TRUE(asked.empty());
        } else {
            // The space check comes before the first step, so a refusal leaves nothing half done.
            EXPECT_TRUE(steps->Log.empty()) << c.target;
            ASSERT_EQ(asked.size(), 1u) << c.target;
            // The message has to name the letter that was queried, also for the share, where the
            // test does not know it beforehand.
            const std::string letter(1, queried);
            EXPECT_EQ(asked[0].Text, "Auf dem Laufwerk " + letter + ": ist nicht genügend\rSpeicherplatz vorhanden.\r" +
                                         "benötigt: " + FormatSize(5000, false) +
                                         "\rnoch frei: " + FormatSize(double(c.free), false));
        }
    }
    EXPECT_GT(DriveFreeSpace(UpCaseAnsi(folder.Path()[0])), 0);
}

// Bytes is a 64-bit number: 2^31 and more must not pass the check as 0.
TEST_F(InstallRunTest, BytesBeyond32BitsAreNeededInFull) {
    // The low 32 bits of $100000000 are all zero, so a 32-bit read would need no space at all. The
    // last number is 2^63, one more than the type can hold, and gives 0.
    const struct {
        const char* bytes;
        std::int64_t value;
    } cases[] = {{"3000000000", 3000000000}, {"$100000000", std::int64_t(1) << 32}, {"9223372036854775808", 0}};
    for (const auto& c : cases) {
        Load(std::string("Bytes=") + c.bytes + "\r\n");
        EXPECT_EQ(engine.NeededBytes(), c.value) << c.bytes;
        EXPECT_EQ(engine.Bytes(), c.value) << c.bytes;
    }
    Load("Bytes=3000000000\r\n");
    // The free space lies between zero and the need. Squeezed into 32 signed bits, 3000000000
    // would become -1294967296 and the check would pass.
    engine.FreeSpace = [](char) { return std::int64_t(2000000000); };
    answer = [](const TMessageRequest&) { return IDOK; };
    EXPECT_FALSE(engine.DoInstall());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].Text.find("benötigt: " + FormatSize(3000000000.0, false)), std::string::npos) << asked[0].Text;
}

TEST_F(InstallRunTest, DeclinedConditionCountsThePartInstead) {
    CreateDirectoryA((folder / "Teil").c_str(), nullptr);
    folder.WriteFile("Teil\\a.dll", std::string(1000, 'a'));
    // Together with a.dll this makes 2048 bytes, the size expected in the question. The .txt files
    // in the folder must not be added.
    folder.WriteFile("Teil\\b.dll", std::string(1048, 'b'));
    folder.WriteFile("Teil\\c.txt", "nicht gezählt");
    // Mixes placeholders with text that only resembles them: %FSIZE and %DISKFREE become sizes and
    // %ja% becomes JA, while the doubled sign and the unclosed %offen stay as they are.
    folder.WriteFile("Teil\\cond.txt", "Kopiere %FSIZE *.dll% nach %DISKFREE %\r\n100%% sicher? %ja%, %offen\r\n");
    const struct {
        std::string cond;
        int answer;
        std::string question;
        std::vector<std::string> partSteps;
    } cases[] = {
        {"cond.txt",
         IDNO,
         "Kopiere " + FormatSize(2048, false) + " nach " + FormatSize(123456, false) +
             "\r\n100%% sicher? JA, %offen\r\n",
         {"CountFilesOf ALPHA", "WriteRegisterSection"}},
        {"cond.txt", IDYES, "", FullPart("ALPHA")},
        {"fehlt.txt", IDOK, folder / "Teil\\fehlt.txt\rnot found.", {"CountFilesOf ALPHA", "WriteRegisterSection"}},
    };
    for (const auto& c : cases) {
        Load("Part1=Alpha\r\n[Alpha]\r\nDir=Teil\r\nCond=" + c.cond + "\r\n");
        engine.FreeSpace = [](char) { return std::int64_t(123456); };
        asked.clear();
        answer = [&](const TMessageRequest&) { return c.answer; };
        std::string memo;
        // A declined part is no failure: the installation goes on to its end and reports success.
        // The part's files are merely counted, and its register section is still written.
        EXPECT_TRUE(engine.Install(memo)) << c.cond;
        EXPECT_EQ(steps->Log, Joined({kPhases, c.partSteps, {"SetAsideUnusedFiles"}})) << c.cond;
        ASSERT_EQ(asked.size(), 1u);
        // The second case leaves the question empty because it shows the same text as the first.
        if (!c.question.empty()) {
            EXPECT_EQ(asked[0].Text, c.question);
        }
    }
}

TEST_F(InstallRunTest, CancelDuringAPartAsksAndStopsTheLoop) {
    for (const int reply : {IDYES, IDNO}) {
        Load("Part1=Alpha\r\nPart2=Beta\r\nPart3=Gamma\r\n");
        // The file handler stops after the current file when cancel was pressed.
        steps->Copy = [](TScriptInstall&, const std::string& part) {
            if (part != "BETA") return true;
            UserStop.Request();
            return false;
        };
        asked.clear();
        answer = [&](const TMessageRequest&) { return reply; };
        std::string memo;
        EXPECT_EQ(engine.Install(memo), reply == IDYES);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Text, "Im Teil Beta ist ein Fehler aufgetreten.\rSoll dennoch fortgesetzt werden?");
        EXPECT_EQ(asked[0].DefaultButton, IDNO);
        std::vector<std::string> expected =
            Joined({kPhases, FullPart("ALPHA"), {"WriteRegisterEntries BETA", "Downloads BETA", "CopyFilesOf BETA"}});
        // Stopped: Gamma was never installed, so no clean-up may judge its files unused.
        EXPECT_EQ(steps->Log, expected) << reply;
    }
}

TEST_F(InstallRunTest, FailedCopyAsksWhetherToGoOnWithTheShortcut) {
    for (const int reply : {IDYES, IDNO}) {
        Load("Part1=Alpha\r\n");
        steps->Copy = [](TScriptInstall&, const std::string&) { return false; };
        asked.clear();
        // Two different questions can come up. The reply under test goes to "Weiter?" only, and
        // the question about the failed part always gets No.
        answer = [&](const TMessageRequest& request) { return request.Text == "Weiter?" ? reply : IDNO; };
        std::string memo;
        const bool result = engine.Install(memo);
        std::vector<std::string> expected = {"WriteRegisterEntries ALPHA", "Downloads ALPHA", "CopyFilesOf ALPHA"};
        if (reply == IDYES) {
            // The part goes on with its shortcut only.
            EXPECT_TRUE(result);
            // RegisterExtension and WriteUninstallEntry are left out: after a failed copy the part
            // gets its shortcut but no registration.
            expected.insert(expected.end(), {std::string("MakeIcon ALPHA ") + kGroupFolder, "WriteRegisterSection",
                                             "SetAsideUnusedFiles"});
            EXPECT_EQ(asked.size(), 1u);
        } else {
            // The part fails: the question about the part follows.
            EXPECT_FALSE(result);
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].Text.rfind("Im Teil Alpha ", 0), 0u);
        }
        // With No the log ends at the copy. There is neither a shortcut nor a clean-up.
        EXPECT_EQ(steps->Log, Joined({kPhases, expected})) << reply;
    }
}

TEST_F(InstallRunTest, CancelledSubProjectAbortsUnlessOptional) {
    const struct {
        std::string keys;
        int windowResult;
        bool aborted;
    } cases[] = {
        {"AbortText=Ohne Unterprojekt geht es nicht.", 2, true},
        {"AbortText=Ohne Unterprojekt geht es nicht.\r\nfak=1", 2, false},
        {"AbortText=Ohne Unterprojekt geht es nicht.", 1, false},
    };
    for (const auto& c : cases) {
        Load("Part1=Sub\r\nPart2=Beta\r\n[Sub]\r\nInstall=sub\\sub.ins\r\n" + c.keys + "\r\n");
        steps->SubProjectResult = c.windowResult;
        asked.clear();
        answer = [](const TMessageRequest&) { return IDNO; };
        std::string memo;
        std::vector<std::string> expected = Joined({kPhases, {"RunSubProject SUB " + folder / "sub\\sub.ins"}});
        if (c.aborted) {
            // The part counts as failed; the remaining parts are not installed.
            EXPECT_FALSE(engine.Install(memo));
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0].Text, "Ohne Unterprojekt geht es nicht.");
            EXPECT_EQ(asked[1].Text.rfind("Im Teil Sub ", 0), 0u);
        } else {
            EXPECT_TRUE(engine.Install(memo));
            EXPECT_TRUE(asked.empty());
            expected = Joined({expected, {"WriteRegisterSection"}, FullPart("BETA"), {"SetAsideUnusedFiles"}});
        }
        EXPECT_EQ(UserStop.Requested(), c.aborted);
        EXPECT_EQ(steps->Log, expected) << c.keys << " " << c.windowResult;
    }
}

TEST_F(InstallRunTest, TalkModeTwoListsTheCopiedFiles) {
    folder.WriteFile("neu.txt", "neu");
    folder.WriteFile("alt.txt", "alt");
    for (const int talkMode : {2, 1}) {
        Load("Part1=Alpha\r\n");
        CreateDirectoryA((folder / "target").c_str(), nullptr);
        // The second round needs the same start as the first: neu.txt absent, so that it is copied
        // again, and alt.txt present.
        DeleteFileA((folder / "target\\neu.txt").c_str());
        // CopyFileA carries over the write time, so the engine's copy finds alt.txt up to date and
        // counts it as unchanged.
        CopyFileA((folder / "alt.txt").c_str(), (folder / "target\\alt.txt").c_str(), FALSE);
        steps->Copy = [this](TScriptInstall& engine, const std::string&) {
            for (const char* name : {"neu.txt", "alt.txt"})
                engine.Files->CopyOneFile(folder / name, folder / "target\\" + name, kCopyUnlessUpToDate);
            // Files kept by the clean-up come without kind.
            engine.HandledFiles->push_back({"C:\\HOLD.TXT", 0});
            return true;
        };
        engine.TalkMode = talkMode;
        std::string memo = "vorher";
        ASSERT_TRUE(engine.Install(memo));
        EXPECT_EQ(engine.Updated, 1);
        EXPECT_EQ(engine.Unchanged, 1);
        std::string copied = folder / "target\\neu.txt";
        // The memo lists paths in capitals, so the expected path is converted in the same way.
        UpperAnsi(copied);
        // Only the newly copied file is listed, and the list replaces the former memo text. Talk
        // mode 1 leaves the text alone, although the counters above are the same in both modes.
        EXPECT_EQ(memo, talkMode == 2 ? "kopiert wurden:\r\n" + copied + "\r\n" : "vorher") << talkMode;
        // The list exists during the installation only, so the engine must not keep a pointer to
        // it afterwards.
        EXPECT_EQ(engine.HandledFiles, nullptr);
    }
}

TEST_F(InstallRunTest, TraceLevelShowsTheStepNames) {
    const std::vector<std::string> always = {"DoInstall1: " + folder / "setup.ins",
                                             "vor Fonts",
                                             "nach Fonts",
                                             "vor MakeGroup",
                                             "nach CreateGroup",
                                             "Part ALPHA",
                                             "vor CopyPacked"};
    const std::vector<std::string> withIcon = Joined({always, {"vor MakeIcon:\rALPHA: Teil\\"}});
    // The level is a character, and a higher one includes the lower ones: '1' shows seven texts,
    // '3' adds the one before MakeIcon, '9' adds nothing more, and a blank shows none.
    const struct {
        char level;
        std::vector<std::string> traces;
    } cases[] = {{' ', {}}, {'1', always}, {'3', withIcon}, {'9', withIcon}};
    for (const auto& c : cases) {
        Load("Part1=Alpha\r\n[Alpha]\r\nDir=Teil\r\n");
        engine.TraceLevel = c.level;
        // DoInstall does not build this list itself. Without this line the loop would have no
        // parts and the part traces would be missing.
        engine.Parts = engine.PartNames();  // as Install prepares them
        asked.clear();
        answer = [](const TMessageRequest&) { return IDOK; };
        EXPECT_TRUE(engine.DoInstall());
        std::vector<std::string> shown;
        for (const TMessageRequest& request : asked) {
            shown.push_back(request.Text);
        }
        EXPECT_EQ(shown, c.traces) << "level " << c.level;
    }
}

TEST_F(InstallRunTest, CheckRunFindsARunningProgramAndRetries) {
    // The helper program is expected in the same folder as the test program.
    const std::string program = ProgramFolder() + "wait_until_told.exe";
    const std::string eventName = "KestrelCheckRun" + std::to_string(GetCurrentProcessId());
    // A manual-reset event stays set once it is signalled, so the helper sees it even if it begins
    // to wait later, and setting it twice does no harm.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(stop, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The quotes keep a path with blanks together as one argument. The string is a variable
    // because CreateProcess takes a pointer to a writable buffer.
    std::string commandLine = "\"" + program + "\" " + eventName;
    ASSERT_TRUE(CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // The process does not have to appear in the list at once, so this polls for up to 100 times
    // 50 ms, about five seconds.
    for (int i = 0; i < 100 && !IsRunning(program); ++i) Sleep(50);
    ASSERT_TRUE(IsRunning(program));

    // The entry's letters in another case still match; the first entry is not running.
    std::string entry = program;
    LowerAnsi(entry);
    // The program stands second, behind one that is not running, so a check that looked at the
    // first entry only would miss it.
    Load("[CheckRun]\r\n1=" + folder / "nicht_da.exe" + "\r\n2=" + entry + "\r\n");
    const std::string question = "Die Datei wait_until_told.exe\rwird im Moment benutzt";

    // No ends the check after a single question, and the result is false because the program is
    // still in use.
    answer = [](const TMessageRequest&) { return IDNO; };
    EXPECT_FALSE(engine.CheckRun());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text.rfind(question, 0), 0u) << asked[0].Text;
    EXPECT_NE(asked[0].Text.find("\r\rErneut versuchen?"), std::string::npos);

    // Retry while it still runs asks again; after it has ended the check passes.
    asked.clear();
    answer = [&](const TMessageRequest&) {
        // The first question is answered while the program runs, so the check must ask again.
        // During the second the program is told to stop, and the wait makes sure that it has ended
        // before Yes triggers the third look, which finds nothing.
        if (asked.size() == 2) {
            SetEvent(stop);
            WaitForSingleObject(process.hProcess, 10000);
        }
        return IDYES;
    };
    EXPECT_TRUE(engine.CheckRun());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(IsRunning(program));

    // Repeated for the case that the second question never came: the helper must end here even if
    // the expectations above have failed.
    SetEvent(stop);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(stop);
}

}  // namespace
