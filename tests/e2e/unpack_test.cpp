// Unpack.exe for real: installers made by our packer, started as a user
// would, with a stand-in installer that records how it was started.
#include "file_utilities.h"
#include "folder_chooser_ids.h"
#include "pack_runner.h"
#include "program_paths.h"
#include "robot.h"
#include "small_drive.h"
#include "temp_folder.h"

#include "../../unpack/resource.h"

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr char kRecordVariable[] = "KESTREL_RECORD_FILE";

// Sets an environment variable for the programs this test starts.
class ScopedVariable {
public:
    // GetEnvironmentVariableA returns the length without the terminator when the value fits, the
    // needed size when it does not, and 0 when there is none. Only a result from 1 to 4095 is
    // therefore kept as the old value. The name is held as a pointer, so it must outlive the
    // object; the callers pass literals and a constant.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        char old[4096];
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
        had_ = length > 0 && length < sizeof old;
        if (had_) old_ = old;
        SetEnvironmentVariableA(name, value.c_str());
    }
    // A null value removes the variable, which is the right end state when none was saved. Nested
    // objects for one name unwind in reverse order, each putting back what it found.
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

std::string WithoutSlash(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// Ignores case but compares text only: a short 8.3 name and its long form count as different, so
// both sides must be spelled alike.
bool SamePath(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// True for files and folders alike.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One start of the stand-in installer, as it recorded it.
struct Start {
    // Each member holds the raw text behind its label in the record. In Files and Missing the
    // names are separated by "|".
    std::string Command, Folder, Files, Missing;
};

// Member order matters here. The folders are built before the variables that take their paths, and
// destruction runs backwards, so the environment is restored before the folder objects go. The
// test framework builds a new fixture for each test, so no record or packed file carries over from
// one test to the next.
class UnpackTest : public ::testing::Test {
protected:
    // The folder that is packed.
    TempFolder app;
    // Installers, the record and Unpack's working folder.
    TempFolder work;
    // Unpack's temporary folder.
    TempFolder temp;
    // GetTempPath looks at TMP first and then at TEMP. Setting both to the same folder gives one
    // answer whichever is read.
    ScopedVariable tmp{"TMP", WithoutSlash(temp.Path())};
    ScopedVariable tempVariable{"TEMP", WithoutSlash(temp.Path())};
    ScopedVariable record{kRecordVariable, work / "record.txt"};

    // Creates one folder level at most: for "Daten\\info.txt" it makes "Daten", while a name two
    // levels deep needs its outer folder made beforehand. The result of CreateDirectoryA is
    // ignored because the folder may already exist from an earlier call.
    void AddFile(const std::string& name, const std::string& content) {
        const size_t slash = name.rfind('\\');
        if (slash != std::string::npos) CreateDirectoryA((app / name.substr(0, slash)).c_str(), nullptr);
        app.WriteFile(name, content);
    }
    // The copy overwrites an existing file. A failed ASSERT leaves only this helper, marks the
    // test as failed and lets the caller run on.
    void AddStandIn(const std::string& name) {
        const size_t slash = name.rfind('\\');
        if (slash != std::string::npos) CreateDirectoryA((app / name.substr(0, slash)).c_str(), nullptr);
        ASSERT_TRUE(CopyFileA((ExeDir() + "stand_in_installer.exe").c_str(), (app / name).c_str(), FALSE));
    }
    // Packs the app folder behind Unpack.exe (or, with --separate, alone).
    std::string Pack(const std::string& options = "", const std::string& name = "Setup-App.exe") {
        // The folder is passed without its last backslash, since a backslash right before the
        // closing quotation mark would escape that mark when the arguments are split. The path is
        // returned even when packing failed; the failure is reported with the packer's log.
        const std::string output = work / name;
        const std::string stub =
            options.find("--separate") == std::string::npos ? " --stub \"" + ExeDir() + "Unpack.exe\"" : std::string();
        std::string log;
        EXPECT_EQ(RunPack("\"" + WithoutSlash(app.Path()) + "\" -o \"" + output + "\"" + stub + " " + options,
                          work / "pack.log", log),
                  0)
            << log;
        return output;
    }
    // The program may report its folder in long form while the temporary path is short, so the
    // long form is built here for the comparisons. The temporary path must end with a backslash,
    // as the name is simply appended.
    std::string Extraction() const { return LongPathName(temp.Path()) + "Kestrel_inst"; }

    // Returns the starts in the order of the record, or an empty list when there is no record
    // file. Starts add up over several runs within a test, so a test either counts the total or
    // deletes the record in between.
    std::vector<Start> Starts() const {
        std::vector<Start> starts;
        const std::string text = ReadWhole(work / "record.txt");
        if (text == "<missing>") return starts;
        size_t at = 0;
        // Reads the value behind the next label and moves on past its line end. For "command:
        // X\r\n" at position 0, begin is 9, end is 10 and at becomes 12, where the search for
        // "folder: " goes on. Each record must hold its four labels in this order, each line ended
        // by \r\n, because only "command: " is looked for before reading.
        auto field = [&](const std::string& key) {
            const size_t begin = text.find(key, at) + key.size();
            const size_t end = text.find("\r\n", begin);
            at = end + 2;
            return text.substr(begin, end - begin);
        };
        while (text.find("command: ", at) != std::string::npos) {
            Start start;
            start.Command = field("command: ");
            start.Folder = field("folder: ");
            start.Files = field("files: ");
            start.Missing = field("missing: ");
            starts.push_back(start);
        }
        return starts;
    }

    static HWND MainWindow(robot::Program& program, const std::string& caption = "Unpack and setup") {
        // "#32770" is the system's window class for dialogs.
        return robot::WaitForWindow(program.Id(), caption, "#32770");
    }
    // A message box of the program beside its main window; null when none came within ten seconds.
    static HWND BoxBeside(robot::Program& program, HWND window) {
        // The main window is of the dialog class as well, so the box is told apart by its handle.
        // Any other top-level window of the program counts as the box, so this is meant for
        // moments when no further window is open.
        HWND box = nullptr;
        for (int i = 0; i < 200 && !box; ++i, Sleep(50))
            for (HWND candidate : robot::TopWindows(program.Id()))
                if (candidate != window) box = candidate;
        return box;
    }
    static void Screenshot(HWND window, const std::string& name) {
        EXPECT_TRUE(robot::SaveScreenshot(window, ExeDir() + "..\\" + name));
    }
    struct FolderWindowSearch {
        const std::string& name;
        bool found;
    };
    // The folder window belongs to the file manager and not to the tested program, so it is found
    // by its title among all top-level windows. Returning TRUE keeps the enumeration going, so
    // every visible match is closed. The message is posted so that the test does not wait for the
    // other process.
    static BOOL CALLBACK CloseIfFolderWindow(HWND window, LPARAM data) {
        auto& search = *reinterpret_cast<FolderWindowSearch*>(data);
        if (IsWindowVisible(window) && robot::Text(window).find(search.name) != std::string::npos) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            search.found = true;
        }
        return TRUE;
    }
    // Closes the file-manager window that the unpack-only flow opens on a folder of that name.
    static void CloseFolderWindow(const std::string& folderName) {
        // Tries for about three seconds, 30 rounds of 100 ms, and then gives up without failing
        // the test. The search holds a reference to folderName, which is valid because EnumWindows
        // returns only after its last callback.
        FolderWindowSearch search{folderName, false};
        for (int i = 0; i < 30 && !search.found; ++i, Sleep(100))
            EnumWindows(CloseIfFolderWindow, reinterpret_cast<LPARAM>(&search));
    }
};

// Documents of the type ".kdoc" open with the stand-in installer while this lives.
struct DocumentType {
    // The extension's default value names the type, and the type's key holds the command, in which
    // the shell replaces %1 with the document's path. Registered is false if either write fails,
    // for example without rights to this part of the registry, and the tests check it before going
    // on. The destructor removes both keys in either case.
    bool Registered = Set(".kdoc", "KestrelTest.kdoc") && Set("KestrelTest.kdoc\\shell\\open\\command",
                                                              "\"" + ExeDir() + "stand_in_installer.exe\" \"%1\"");
    DocumentType() = default;
    DocumentType(const DocumentType&) = delete;
    DocumentType& operator=(const DocumentType&) = delete;
    ~DocumentType() {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "KestrelTest.kdoc");
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".kdoc");
    }
    // Writes the default value of the key, which is what the null value name means. Missing keys
    // on the way, such as shell and open, are created by the same call. The size includes the
    // terminating null, as REG_SZ data requires.
    static bool Set(const char* key, const std::string& value) {
        HKEY handle;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const bool set = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                        DWORD(value.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(handle);
        return set;
    }
};

// The command line without quotation marks and trailing blanks.
std::string Plain(std::string command) {
    // Lets command lines be compared however the starter quoted them: "C:\\t\\Setup.exe" in
    // quotation marks with a blank behind it becomes C:\\t\\Setup.exe. Blanks inside the line
    // stay.
    std::string plain;
    for (char c : command)
        if (c != '"') plain += c;
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return plain;
}

TEST_F(UnpackTest, StartFlowRunsInstallerFromFreshFolderAndDeletesIt) {
    AddStandIn("Setup.exe");
    AddFile("install.ins", "[Project]\r\nName=Demo\r\n");
    AddFile("Daten\\info.txt", "Info");
    AddFile("groß.big", std::string(5000, 'x'));
    // Only the first Caption line may reach the window title, so the window is awaited as "Meine
    // Anwendung"; the Title line and the second Caption are decoys.
    AddFile("$UnPkTxt.txt", "Title=nicht gemeint\r\nCaption=Meine Anwendung\r\nCaption=zweite\r\n");
    const std::string installer = Pack("--placeholder *.big");

    // Left by an earlier run or planted: a Setup.exe with the archive's time stamp and a stray file.
    const std::string folder = Extraction();
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ExeDir() + "record_command_line.exe").c_str(), (folder + "\\Setup.exe").c_str(), FALSE));
    WIN32_FILE_ATTRIBUTE_DATA packed{};
    ASSERT_TRUE(GetFileAttributesExA((app / "Setup.exe").c_str(), GetFileExInfoStandard, &packed));
    HANDLE planted =
        CreateFileA((folder + "\\Setup.exe").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // With equal write times, a check by time stamp alone would take the planted program for the
    // packed one and keep it. The two null arguments leave the other times as they are.
    ASSERT_TRUE(SetFileTime(planted, nullptr, nullptr, &packed.ftLastWriteTime));
    CloseHandle(planted);
    CreateDirectoryA((folder + "\\alt").c_str(), nullptr);
    // DeleteFile refuses read-only files, so this one tests that the folder is really emptied. A
    // folder "alt" that survived would show up in the list of files below.
    HANDLE stray = CreateFileA((folder + "\\alt\\StartLine.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_READONLY, nullptr);
    CloseHandle(stray);

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack, "Meine Anwendung");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_Memo1)),
              "The steps of setup are:\r\n   Unpack files\r\n   Setup application\r\n   Delete temporary files");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnStart)), "Start");
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnCancel)), "Cancel");
    EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)));
    EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_ProgressBar1)));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 454);
    EXPECT_EQ(client.bottom, 160);
    Screenshot(window, "unpack-window-before.bmp");

    robot::Click(robot::Child(window, IDC_BitBtnStart));
    ASSERT_EQ(unpack.WaitForExit(30000), 0);

    const std::vector<Start> starts = Starts();
    ASSERT_EQ(starts.size(), 1u) << "the planted Setup.exe ran, or nothing did";
    EXPECT_PRED2(SamePath, Plain(starts[0].Command), folder + "\\Setup.exe");
    EXPECT_PRED2(SamePath, starts[0].Folder, folder);
    // The list is in byte order, so "$" comes first and capitals come before small letters.
    // "$MissingList.txt" was not packed but appears on extraction, and "groß.big" is present
    // although it is also listed as missing, because a placeholder takes its place.
    EXPECT_EQ(starts[0].Files, "$MissingList.txt|$UnPkTxt.txt|Daten|Setup.exe|groß.big|install.ins");
    EXPECT_EQ(starts[0].Missing, "groß.big|");
    EXPECT_FALSE(Exists(folder));
}

TEST_F(UnpackTest, StartLineVariants) {
    AddStandIn("Setup.exe");
    AddStandIn("tools\\run.exe");
    AddFile("Handbuch.kdoc", "Dokument");
    const DocumentType kdoc;
    ASSERT_TRUE(kdoc.Registered);

    const std::string folder = Extraction();
    // A plain relative name is taken from the extraction folder, and the program's own folder
    // becomes its working folder. The second line is handed over untouched, so §TempDir§ stays
    // literal there, while §TempDir<§ in the first line is replaced by the extraction folder and a
    // backslash. An empty workingFolder means that it is not checked.
    struct Case {
        const char* what;
        std::string startLine, command, workingFolder;  // empty command: nothing started
    } cases[] = {
        {"program with parameters, taken as written", "tools\\run.exe\r\n-x §TempDir§ \"a b\"\r\n",
         "\"" + folder + "\\tools\\run.exe\" -x §TempDir§ \"a b\"", folder + "\\tools"},
        {"document through its file type", "§TempDir<§Handbuch.kdoc\r\n",
         "\"" + ExeDir() + "stand_in_installer.exe\" \"" + folder + "\\Handbuch.kdoc\"", ""},
        {"empty first line", "\r\nSetup.exe\r\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the starts of the previous case would still be counted.
        DeleteFileA((work / "record.txt").c_str());
        AddFile("StartLine.txt", c.startLine);
        const std::string installer = Pack();
        robot::Program unpack("\"" + installer + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_NE(window, nullptr);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        ASSERT_EQ(unpack.WaitForExit(30000), 0);
        const std::vector<Start> starts = Starts();
        if (c.command.empty()) {
            EXPECT_EQ(starts.size(), 0u);
        } else {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_PRED2(SamePath, Plain(starts[0].Command), Plain(c.command));
            if (!c.workingFolder.empty()) EXPECT_PRED2(SamePath, starts[0].Folder, c.workingFolder);
        }
        EXPECT_FALSE(Exists(folder));
    }
}

TEST_F(UnpackTest, WhereTheArchiveComesFrom) {
    AddStandIn("Setup.exe");

    // The bare stub: the message under the program's title, and no window.
    ASSERT_TRUE(CopyFileA((ExeDir() + "Unpack.exe").c_str(), (work / "Unpack.exe").c_str(), FALSE));
    {
        robot::Program unpack("\"" + (work / "Unpack.exe") + "\"", work.Path());
        HWND box = robot::WaitForDialog(unpack.Id());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(robot::Text(box), "Unpack");
        EXPECT_EQ(robot::StaticText(box), "Archivs currupted.");
        // The one window is the message box itself, which shows that no main window was opened
        // beside it.
        EXPECT_EQ(robot::TopWindows(unpack.Id()).size(), 1u);
        EXPECT_TRUE(robot::ClickButton(box, "OK"));
        EXPECT_EQ(unpack.WaitForExit(), 0);
    }

    // A separate archive named on the command line.
    const std::string separate = Pack("--separate", "app.pak");
    {
        robot::Program unpack("\"" + (work / "Unpack.exe") + "\" \"" + separate + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_NE(window, nullptr);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        ASSERT_EQ(unpack.WaitForExit(30000), 0);
        EXPECT_EQ(Starts().size(), 1u);
    }

    // An installer signed after packing: bytes behind the trailer.
    const std::string installer = Pack();
    {
        HANDLE file = CreateFileA(installer.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const std::string signature(6000, 'S');
        DWORD written = 0;
        WriteFile(file, signature.data(), DWORD(signature.size()), &written, nullptr);
        CloseHandle(file);
        robot::Program unpack("\"" + installer + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_NE(window, nullptr);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        ASSERT_EQ(unpack.WaitForExit(30000), 0);
        // The record still holds the start from the separate archive, so this run makes it two.
        EXPECT_EQ(Starts().size(), 2u);
    }
}

TEST_F(UnpackTest, CancelOrEscBeforeAnyFlowEndsTheProgram) {
    AddStandIn("Setup.exe");
    const std::string installer = Pack();
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        robot::Program unpack("\"" + installer + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_NE(window, nullptr);
        if (escape)
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);  // what the dialog makes of the Esc key
        else
            robot::Click(robot::Child(window, IDC_BitBtnCancel));
        EXPECT_EQ(unpack.WaitForExit(), 0);
    }
    EXPECT_EQ(Starts().size(), 0u);
    EXPECT_FALSE(Exists(Extraction()));
}

TEST_F(UnpackTest, CorruptBlockShowsMessageAndLeavesWindowUsable) {
    AddStandIn("Setup.exe");
    AddFile("daten.txt", std::string(20000, 'd'));
    std::string bytes = ReadWhole(Pack());
    // The first data area: behind the directory, after its block's length.
    auto u32 = [&](size_t at) { return *reinterpret_cast<const std::uint32_t*>(bytes.data() + at); };
    // The number eight bytes before the end, plus 4, gives the start of the directory, whose first
    // number is its length counted from there. With 1000 at the end, dirStart is 1004; a length of
    // 200 puts the block at 1204; a block length of 5000 puts the changed byte at 1204 + 4 + 2500
    // = 3708. XOR with a value other than zero is certain to change the byte.
    const size_t dirStart = u32(bytes.size() - 8) + 4;
    const size_t block = dirStart + u32(dirStart);
    bytes[block + 4 + u32(block) / 2] ^= 0x55;
    work.WriteFile("Setup-App.exe", bytes);

    robot::Program unpack("\"" + (work / "Setup-App.exe") + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_NE(window, nullptr);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    HWND box = BoxBeside(unpack, window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(robot::Text(box), "Setup-App");
    EXPECT_FALSE(robot::StaticText(box).empty());
    EXPECT_TRUE(robot::ClickButton(box, "OK"));

    // Nothing was started and the window still answers: F3 shows the Unpack button.
    Sleep(300);
    EXPECT_TRUE(unpack.Running());
    EXPECT_EQ(Starts().size(), 0u);
    PostMessageA(window, WM_KEYDOWN, VK_F3, 0);
    EXPECT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)) != FALSE; }));
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(unpack.WaitForExit(), 0);
}

// The temporary folder on a drive too small for the archive: the entry that
// does not fit is named, no half-written file stays, and what the start line
// names is not started on an incomplete set of files (an installer would pass
// over the missing ones). The document opens with the stand-in installer,
// which lies outside the drive; the stand-in itself is too large for it.
TEST_F(UnpackTest, FullDiskNamesTheEntryLeavesNothingAndStartsNothing) {
    if (!SmallDriveMounted()) GTEST_SKIP() << kNoSmallDrive;
    std::error_code ignored;
    // The overload with an error code does not throw when the folder is absent. The drive must be
    // empty at the beginning, because the last check expects it to be empty again.
    std::filesystem::remove_all("S:\\Kestrel_inst", ignored);  // left by an earlier run that failed
    ASSERT_EQ(NamesIn("S:\\"), std::vector<std::string>{});
    const DocumentType kdoc;
    ASSERT_TRUE(kdoc.Registered);
    AddFile("Daten.bin", std::string(3 * 1024 * 1024, 'd'));
    AddFile("Handbuch.kdoc", "Dokument");
    AddFile("StartLine.txt", "§TempDir<§Handbuch.kdoc\r\n");
    const std::string installer = Pack();
    // Set after packing, so that only Unpack works on the small drive. These objects hide the
    // fixture's TMP and TEMP and put them back at the end of the test.
    ScopedVariable smallTmp{"TMP", "S:\\"};
    ScopedVariable smallTemp{"TEMP", "S:\\"};

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_NE(window, nullptr);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    HWND box = BoxBeside(unpack, window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(robot::StaticText(box), "Daten.bin\rnicht geschrieben");
    // Either small file may or may not have been written, so both are allowed; a partial
    // "Daten.bin" is not.
    for (const std::string& name : NamesIn("S:\\Kestrel_inst\\"))
        EXPECT_TRUE(name == "Handbuch.kdoc" || name == "StartLine.txt") << name << " written while the disk was full";
    EXPECT_TRUE(robot::ClickButton(box, "OK"));
    ASSERT_EQ(unpack.WaitForExit(30000), 0);

    EXPECT_EQ(Starts().size(), 0u);
    EXPECT_EQ(NamesIn("S:\\"), std::vector<std::string>{}) << "the extraction folder is removed";
}

class UnpackOnlyFlow : public UnpackTest {
protected:
    // The main window after F3 has shown its Unpack button.
    static HWND WindowWithUnpackButton(robot::Program& unpack) {
        HWND window = MainWindow(unpack);
        if (!window) return nullptr;
        // The posted key is handled later by the program, so the button is polled for. The window
        // is returned even if the button never appears.
        PostMessageA(window, WM_KEYDOWN, VK_F3, 0);
        robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)) != FALSE; });
        return window;
    }
    static HWND OpenChooser(robot::Program& unpack, HWND window) {
        robot::Click(robot::Child(window, IDC_BitBtnUnpack));
        return robot::WaitForWindow(unpack.Id(), "Zielordner:");
    }
    // Picks "Ziel", the only sub-folder of the preselected temporary folder, and presses OK.
    void ChooseTarget(robot::Program& unpack, HWND window) {
        HWND chooser = OpenChooser(unpack, window);
        ASSERT_NE(chooser, nullptr);
        HWND tree = robot::Child(chooser, IDC_DirSel_ShellTreeView1);
        // In a tree view the first Right key expands the selected folder and the second moves to
        // its first child. That child is "Ziel" only if the test created it before the chooser
        // opened and nothing else lies beside it. The label is awaited before OK is pressed, since
        // the posted keys take effect later.
        PostMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
        PostMessageA(tree, WM_KEYDOWN, VK_RIGHT, 0);
        HWND label = robot::Child(chooser, IDC_DirSel_LabelDirectory);
        robot::WaitUntil([&] { return SamePath(robot::Text(label), temp / "Ziel"); });
        EXPECT_PRED2(SamePath, robot::Text(robot::Child(chooser, IDC_DirSel_LabelDirectory)), temp / "Ziel");
        robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnOK));
    }
};

TEST_F(UnpackOnlyFlow, F3ExtractsIntoChosenFolderAndOpensIt) {
    AddStandIn("Setup.exe");
    AddFile("Daten\\b.txt", "b");
    AddFile("fehlt.big", "gross");
    const std::string installer = Pack("--placeholder *.big");
    CreateDirectoryA((temp / "Ziel").c_str(), nullptr);

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = WindowWithUnpackButton(unpack);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)));
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnUnpack)), "Unpack");

    // Cancelling the chooser leaves the window open.
    HWND chooser = OpenChooser(unpack, window);
    ASSERT_NE(chooser, nullptr);
    EXPECT_PRED2(SamePath, robot::Text(robot::Child(chooser, IDC_DirSel_LabelDirectory)), WithoutSlash(temp.Path()));
    robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnCancel));
    Sleep(500);
    EXPECT_TRUE(unpack.Running());

    ChooseTarget(unpack, window);
    ASSERT_EQ(unpack.WaitForExit(30000), 0);
    CloseFolderWindow("Ziel");

    EXPECT_EQ(ReadWhole(temp / "Ziel\\Daten\\b.txt"), "b");
    EXPECT_EQ(ReadWhole(temp / "Ziel\\fehlt.big").substr(0, 8), "DUMMY$#$");
    // The list names each placeholder on a line of its own, without the folder it was extracted
    // to.
    EXPECT_EQ(ReadWhole(temp / "Ziel\\$MissingList.txt"), "fehlt.big\r\n");
    EXPECT_TRUE(Exists(temp / "Ziel\\Setup.exe"));
    EXPECT_EQ(Starts().size(), 0u);
}

TEST_F(UnpackOnlyFlow, CancelDuringLongExtractionStopsAfterCurrentEntry) {
    constexpr int kFiles = 120;
    // Noise hardly compresses, so 120 files of 256 KiB leave about 30 MiB to extract and time to
    // press Cancel. The generator wraps at 32 bits and starts from a fixed value, so each run
    // packs the same bytes. The top byte is used because the low bits of such a generator repeat
    // quickly.
    std::string noise(256 * 1024, '\0');
    std::uint32_t state = 12345;
    for (char& c : noise) c = char((state = state * 1664525u + 1013904223u) >> 24);
    for (int i = 0; i < kFiles; ++i) AddFile("Teil" + std::to_string(1000 + i) + ".bin", noise);
    const std::string installer = Pack("--level 1");
    CreateDirectoryA((temp / "Ziel").c_str(), nullptr);

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = WindowWithUnpackButton(unpack);
    ASSERT_NE(window, nullptr);
    ChooseTarget(unpack, window);

    HWND bar = robot::Child(window, IDC_ProgressBar1);
    // Polls every 10 ms for up to about ten seconds; a slower poll would use up the time left for
    // cancelling.
    for (int i = 0; i < 1000 && !IsWindowVisible(bar); ++i) Sleep(10);
    ASSERT_TRUE(IsWindowVisible(bar));
    Screenshot(window, "unpack-window-extracting.bmp");
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    ASSERT_EQ(unpack.WaitForExit(30000), 0);
    CloseFolderWindow("Ziel");

    int written = 0;
    for (int i = 0; i < kFiles; ++i) written += Exists(temp / ("Ziel\\Teil" + std::to_string(1000 + i) + ".bin"));
    // At least one file shows that extraction had begun, and fewer than 120 shows that Cancel cut
    // it short.
    EXPECT_GE(written, 1);
    EXPECT_LT(written, kFiles);
    EXPECT_EQ(ReadWhole(temp / "Ziel\\$MissingList.txt"), "");
    // Every file there is whole, and nothing else is.
    const std::vector<std::string> names = NamesIn(temp / "Ziel\\");
    // The extra one is "$MissingList.txt", which is written, though empty, even after a cancel.
    EXPECT_EQ(names.size(), std::size_t(written) + 1);
    // Compared inside EXPECT_TRUE so that a failure prints the file's name and not 256 KiB of
    // noise.
    for (const std::string& name : names)
        if (name != "$MissingList.txt") EXPECT_TRUE(ReadWhole(temp / ("Ziel\\" + name)) == noise) << name;
}

TEST_F(UnpackTest, AboutBoxNamesTheFileDateWithoutMilliseconds) {
    AddStandIn("Setup.exe");
    robot::Program unpack("\"" + Pack() + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_NE(window, nullptr);
    robot::Click(robot::Child(window, IDC_SpeedButton1));
    HWND about = robot::WaitForWindow(unpack.Id(), "Unpack");
    ASSERT_NE(about, nullptr);
    std::string date;  // the footer's right-hand text is the last line
    // Each match overwrites the one before, so the last visible, non-empty text remains.
    for (HWND child : robot::Children(about))
        if (robot::ClassName(child) == "Static" && IsWindowVisible(child) && !robot::Text(child).empty())
            date = robot::Text(child);
    // regex_match must cover the whole text: "01.02.03 04:05:06" passes, and the same text with
    // ".789" behind it fails.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)"))) << date;
    ASSERT_TRUE(robot::ClickButton(about, "OK"));
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(unpack.WaitForExit(), 0);
}

TEST_F(UnpackTest, KeyboardAloneStartsTheInstaller) {
    AddStandIn("Setup.exe");
    robot::Program unpack("\"" + Pack() + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(robot::Focus(window), robot::Child(window, IDC_BitBtnStart));  // Enter starts at once
    // PressKey names no window, so the key goes wherever the focus is; the window has to be in
    // front first.
    robot::BringToFront(window);
    robot::PressKey(VK_F3);
    ASSERT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)) != FALSE; }));
    // Four steps lead once around and back to Start, so the Enter key that follows presses Start
    // and not the button shown by F3.
    EXPECT_EQ(robot::TabOrder(window, 4),
              (std::vector<int>{IDC_SpeedButton1, IDC_BitBtnUnpack, IDC_BitBtnCancel, IDC_BitBtnStart}));
    robot::PressKey(VK_RETURN);
    EXPECT_EQ(unpack.WaitForExit(30000), 0);
    EXPECT_EQ(Starts().size(), 1u);
}

}  // namespace
