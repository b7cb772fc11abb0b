// Unpack.exe for real: installers made by our packer (or, where the packer
// refuses, by the small writer below), started as a user would, with a
// stand-in installer that records how it was started.
#include "archive_format.h"
#include "integrity_record.h"
#include "block_compression.h"
#include "file_utilities.h"
#include "folder_chooser_ids.h"
#include "german_words.h"
#include "noise.h"
#include "pack_runner.h"
#include "program_paths.h"
#include "robot.h"
#include "scoped_resources.h"
#include "small_drive.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../unpack/resource.h"

#include <aclapi.h>
#include <commctrl.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace af = archive_format;

constexpr char kRecordVariable[] = "KESTREL_RECORD_FILE";
// After an entry that was not written, in place of starting the installer.
constexpr char kNotStarted[] =
    "The installation was not started.\rNot every file of the package could be written (see the messages before).";
constexpr std::uint64_t kEntryTime = 133485408000000000ull;  // 2024-01-01

// One entry for the writer below: stored as given, one block each.
struct RawEntry {
    std::string Name;
    std::string Content;
    std::int64_t Size = -1;         // the size the directory claims; -1: the content's
    std::uint32_t BlockLength = 0;  // the block's length prefix; 0: the stream's own
    std::uint64_t Time = kEntryTime;
};

// The tests' own archive writer, for what the packer refuses to write: the
// archive behind a copy of Unpack.exe, with extra records claimed in Count.
void WriteInstaller(const std::string& path, const std::vector<RawEntry>& entries, int extraCount = 0) {
    std::vector<af::PackedEntry> records(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) records[i].Name = entries[i].Name;
    std::uint64_t offset = af::DirectoryLength(records);
    af::Bytes blocks;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RawEntry& entry = entries[i];
        const af::Bytes stream = af::CompressBlock(
            af::ByteView(reinterpret_cast<const std::uint8_t*>(entry.Content.data()), entry.Content.size()), 6);
        records[i].Offset = offset;
        records[i].StoredSize = stream.size();
        records[i].Size = entry.Size < 0 ? entry.Content.size() : std::uint64_t(entry.Size);
        records[i].FileTime = entry.Time;
        af::AppendU32(blocks, entry.BlockLength ? entry.BlockLength : std::uint32_t(stream.size()));
        blocks.insert(blocks.end(), stream.begin(), stream.end());
        offset += 4 + stream.size();
    }
    af::Bytes directory = af::EncodeDirectory(records, af::DefaultBlockSize);
    const std::uint32_t count = std::uint32_t(entries.size() + extraCount);
    for (int i = 0; i < 4; ++i) directory[4 + i] = std::uint8_t(count >> (8 * i));
    const std::string stub = ReadWhole(ExeDir() + "Unpack.exe");
    std::string file = stub;
    for (const af::Bytes& part : {af::EncodeMark(), directory, blocks, af::EncodeTrailer(std::uint32_t(stub.size()))})
        file.append(part.begin(), part.end());
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(out, file.data(), DWORD(file.size()), &written, nullptr);
    CloseHandle(out);
    ASSERT_EQ(written, file.size());
}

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
        return robot::WaitForWindow(program.Id(), caption, "#32770");
    }
    // A message box of the program beside its main window; null when none came within ten seconds.
    static HWND BoxBeside(robot::Program& program, HWND window) {
        return robot::WaitForWindowThat(
            program.Id(), "box beside the main window", [&](HWND candidate) { return candidate != window; }, 10000);
    }
    static void Screenshot(HWND window, const std::string& name) {
        EXPECT_TRUE(robot::SaveScreenshot(window, ExeDir() + "..\\" + name));
    }
    struct FolderWindowSearch {
        const std::string& name;
        bool found;
    };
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
    ASSERT_TRUE(SetFileTime(planted, nullptr, nullptr, &packed.ftLastWriteTime));
    CloseHandle(planted);
    CreateDirectoryA((folder + "\\alt").c_str(), nullptr);
    HANDLE stray = CreateFileA((folder + "\\alt\\StartLine.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_READONLY, nullptr);
    CloseHandle(stray);

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack, "Meine Anwendung");
    ASSERT_FOUND(window);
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
        DeleteFileA((work / "record.txt").c_str());
        AddFile("StartLine.txt", c.startLine);
        const std::string installer = Pack();
        robot::Program unpack("\"" + installer + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_FOUND(window);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        ASSERT_EQ(unpack.WaitForExit(30000), 0);
        const std::vector<Start> starts = Starts();
        if (c.command.empty()) {
            EXPECT_EQ(starts.size(), 0u);
        } else {
            ASSERT_EQ(starts.size(), 1u);
            EXPECT_PRED2(SamePath, Plain(starts[0].Command), Plain(c.command));
            if (!c.workingFolder.empty()) {
                EXPECT_PRED2(SamePath, starts[0].Folder, c.workingFolder);
            }
        }
        EXPECT_FALSE(Exists(folder));
    }
}

// A damaged or cut-short installer: one box in both languages before anything
// is extracted, no Start, the window closed by its close box or Esc; the
// Windows packer's --verify refuses the same file.
TEST_F(UnpackTest, DamagedInstallerIsRefusedBeforeAnythingIsExtracted) {
    AddStandIn("Setup.exe");
    AddFile("readme.txt", "Bitte lesen");
    AddFile("Daten\\gross.bin", std::string(3 << 20, 'k'));
    const std::string installer = Pack();
    const std::string intact = ReadWhole(installer);
    std::string log;
    EXPECT_EQ(RunPack("--verify \"" + installer + "\"", work / "verify.log", log), 0) << log;

    const af::ByteView bytes(reinterpret_cast<const std::uint8_t*>(intact.data()), intact.size());
    const auto location = af::LocateArchiveInMemory(bytes);
    ASSERT_TRUE(location);
    const auto decoded = af::DecodeDirectoryAt(bytes.subspan(std::size_t(location->DirStart)), location->DirStart,
                                               std::int64_t(intact.size()));
    ASSERT_TRUE(decoded.Ok());
    const std::size_t d = std::size_t(location->DirStart), firstName = d + af::DirHeaderSize + af::RecordFixedSize;
    const af::PackedEntry& big = decoded.Dir.Entries.front();  // "Daten\gross.bin" sorts first
    ASSERT_EQ(big.Name, "Daten\\gross.bin");
    struct Case {
        const char* what;
        std::size_t at;
        bool cut;
    } cases[] = {
        {"a byte of a name", firstName + 2, false},
        {"a byte of a file time", firstName - 8 + 3, false},
        {"block data", d + std::size_t(big.Offset) + 40, false},
        {"the record's CRC", d + 4 + decoded.RecordsEnd + af::IntegrityCrcField, false},
        // In the DOS stub's text: covered by the record, yet the damaged program still starts.
        {"the stub image", 0x60, false},
        {"cut in the data", intact.size() / 2, true},
        {"cut in the trailer", intact.size() - 3, true},
    };
    const std::string text =
        "The setup file is damaged or incomplete, probably because its download was interrupted.\r"
        "Please download it again.\rNothing was unpacked or started.\r\r"
        "Die Setup-Datei ist beschädigt oder unvollständig, vermutlich wurde das Herunterladen unterbrochen.\r"
        "Bitte laden Sie sie erneut herunter.\rEs wurde nichts entpackt oder gestartet.";
    const std::string path = work / "Setup-Damaged.exe";
    // The last case: an older packer's archive (no record) whose directory claims a record too many.
    for (std::size_t i = 0; i <= std::size(cases); ++i) {
        if (i == std::size(cases)) {
            SCOPED_TRACE("an archive without a record, a directory record too few");
            WriteInstaller(path, {{"Setup.exe", ReadWhole(app / "Setup.exe")}, {"a.txt", "a"}}, 1);
        } else {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            std::string damaged = intact;
            if (c.cut)
                damaged.resize(c.at);
            else
                damaged[c.at] = char(damaged[c.at] ^ 0x21);
            HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD written = 0;
            WriteFile(out, damaged.data(), DWORD(damaged.size()), &written, nullptr);
            CloseHandle(out);
            ASSERT_EQ(written, damaged.size());
        }
        EXPECT_EQ(RunPack("--verify \"" + path + "\"", work / "verify.log", log), 1) << log;

        robot::Program unpack("\"" + path + "\"", work.Path());
        HWND box = BoxBeside(unpack, nullptr);
        ASSERT_FOUND(box);
        EXPECT_EQ(robot::Text(box), "Setup-Damaged");  // the program's title
        EXPECT_EQ(robot::StaticText(box), text);
        if (i == 0) Screenshot(box, "unpack-damaged-installer.bmp");
        robot::Click(robot::Child(box, IDOK));
        HWND window = MainWindow(unpack);
        ASSERT_FOUND(window);
        EXPECT_FALSE(IsWindowVisible(robot::Child(window, IDC_BitBtnStart)));
        if (i == 0) {
            // The unpack-only flow refuses too, before its folder chooser.
            robot::BringToFront(window);
            robot::PressKey(VK_F3);
            ASSERT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)); }));
            robot::Click(robot::Child(window, IDC_BitBtnUnpack));
            box = BoxBeside(unpack, window);
            ASSERT_FOUND(box);
            EXPECT_EQ(robot::StaticText(box), text);
            robot::Click(robot::Child(box, IDOK));
            ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(box); }));
        }
        if (i % 2 == 0) {
            robot::BringToFront(window);
            robot::PressKey(VK_ESCAPE);
        } else {
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        EXPECT_EQ(unpack.WaitForExit(10000), 0);
        EXPECT_FALSE(Exists(Extraction())) << "something was extracted";
        EXPECT_EQ(Starts().size(), 0u);
    }
}

TEST_F(UnpackTest, WhereTheArchiveComesFrom) {
    AddStandIn("Setup.exe");

    // The bare stub: the message under the program's title, and no window.
    ASSERT_TRUE(CopyFileA((ExeDir() + "Unpack.exe").c_str(), (work / "Unpack.exe").c_str(), FALSE));
    {
        robot::Program unpack("\"" + (work / "Unpack.exe") + "\"", work.Path());
        HWND box = robot::WaitForDialog(unpack.Id());
        ASSERT_FOUND(box);
        EXPECT_EQ(robot::Text(box), "Unpack");
        EXPECT_EQ(robot::StaticText(box), "Archivs currupted.");
        EXPECT_EQ(robot::TopWindows(unpack.Id()).size(), 1u);
        EXPECT_TRUE(robot::ClickButton(box, "OK"));
        EXPECT_EQ(unpack.WaitForExit(), 0);
    }

    // A separate archive named on the command line.
    const std::string separate = Pack("--separate", "app.pak");
    {
        robot::Program unpack("\"" + (work / "Unpack.exe") + "\" \"" + separate + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_FOUND(window);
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
        ASSERT_FOUND(window);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        ASSERT_EQ(unpack.WaitForExit(30000), 0);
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
        ASSERT_FOUND(window);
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
    const size_t dirStart = u32(bytes.size() - 8) + 4;
    const size_t block = dirStart + u32(dirStart);
    bytes[block + 4 + u32(block) / 2] ^= 0x55;
    // Sealed again after the damage, as if the packer had written the bad block:
    // the integrity check passes and the extraction meets the block.
    af::MemorySource source(af::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const af::IntegrityReport report = af::CheckIntegrity(source, af::ArchiveForm::Appended);
    ASSERT_GE(report.CrcPosition, 0);
    af::Bytes crc;
    af::AppendU32(crc, report.ComputedCrc);
    std::copy(crc.begin(), crc.end(), bytes.begin() + std::ptrdiff_t(report.CrcPosition));
    work.WriteFile("Setup-App.exe", bytes);

    robot::Program unpack("\"" + (work / "Setup-App.exe") + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    HWND box = BoxBeside(unpack, window);
    ASSERT_FOUND(box);
    EXPECT_EQ(robot::Text(box), "Setup-App");
    EXPECT_FALSE(robot::StaticText(box).empty());
    // The partial extraction was deleted before the box.
    EXPECT_FALSE(Exists(Extraction()));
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
    std::filesystem::remove_all("S:\\Kestrel_inst", ignored);  // left by an earlier run that failed
    ASSERT_EQ(NamesIn("S:\\"), std::vector<std::string>{});
    const DocumentType kdoc;
    ASSERT_TRUE(kdoc.Registered);
    AddFile("Daten.bin", std::string(3 * 1024 * 1024, 'd'));
    AddFile("Handbuch.kdoc", "Dokument");
    AddFile("StartLine.txt", "§TempDir<§Handbuch.kdoc\r\n");
    const std::string installer = Pack();
    ScopedVariable smallTmp{"TMP", "S:\\"};
    ScopedVariable smallTemp{"TEMP", "S:\\"};

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    HWND box = BoxBeside(unpack, window);
    ASSERT_FOUND(box);
    EXPECT_EQ(robot::StaticText(box), "Daten.bin\rnicht geschrieben");
    for (const std::string& name : NamesIn("S:\\Kestrel_inst\\"))
        EXPECT_TRUE(name == "Handbuch.kdoc" || name == "StartLine.txt") << name << " written while the disk was full";
    EXPECT_TRUE(robot::ClickButton(box, "OK"));
    ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(box); }));
    box = BoxBeside(unpack, window);
    ASSERT_FOUND(box);
    EXPECT_EQ(robot::StaticText(box), kNotStarted);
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
        PostMessageA(window, WM_KEYDOWN, VK_F3, 0);
        robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)) != FALSE; });
        return window;
    }
    static HWND OpenChooser(robot::Program& unpack, HWND window) {
        robot::Click(robot::Child(window, IDC_BitBtnUnpack));
        return robot::WaitForWindow(unpack.Id(), "Target folder:");
    }
    // Picks "Ziel", the only sub-folder of the preselected temporary folder, and presses OK.
    void ChooseTarget(robot::Program& unpack, HWND window) {
        HWND chooser = OpenChooser(unpack, window);
        ASSERT_FOUND(chooser);
        HWND tree = robot::Child(chooser, IDC_DirSel_ShellTreeView1);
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
    ASSERT_FOUND(window);
    ASSERT_TRUE(IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)));
    EXPECT_EQ(robot::Text(robot::Child(window, IDC_BitBtnUnpack)), "Unpack");

    // Cancelling the chooser leaves the window open.
    HWND chooser = OpenChooser(unpack, window);
    ASSERT_FOUND(chooser);
    EXPECT_PRED2(SamePath, robot::Text(robot::Child(chooser, IDC_DirSel_LabelDirectory)), WithoutSlash(temp.Path()));
    robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnCancel));
    Sleep(500);
    EXPECT_TRUE(unpack.Running());

    ChooseTarget(unpack, window);
    ASSERT_EQ(unpack.WaitForExit(30000), 0);
    CloseFolderWindow("Ziel");

    EXPECT_EQ(ReadWhole(temp / "Ziel\\Daten\\b.txt"), "b");
    EXPECT_EQ(ReadWhole(temp / "Ziel\\fehlt.big").substr(0, 8), "DUMMY$#$");
    EXPECT_EQ(ReadWhole(temp / "Ziel\\$MissingList.txt"), "fehlt.big\r\n");
    EXPECT_TRUE(Exists(temp / "Ziel\\Setup.exe"));
    EXPECT_EQ(Starts().size(), 0u);
}

TEST_F(UnpackOnlyFlow, CancelDuringLongExtractionStopsAfterCurrentEntry) {
    constexpr int kFiles = 120;
    const std::string noise = Noise(256 * 1024, 12345);
    for (int i = 0; i < kFiles; ++i) AddFile("Teil" + std::to_string(1000 + i) + ".bin", noise);
    const std::string installer = Pack("--level 1");
    CreateDirectoryA((temp / "Ziel").c_str(), nullptr);

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = WindowWithUnpackButton(unpack);
    ASSERT_FOUND(window);
    ChooseTarget(unpack, window);

    HWND bar = robot::Child(window, IDC_ProgressBar1);
    for (int i = 0; i < 1000 && !IsWindowVisible(bar); ++i) Sleep(10);
    ASSERT_TRUE(IsWindowVisible(bar));
    Screenshot(window, "unpack-window-extracting.bmp");
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    ASSERT_EQ(unpack.WaitForExit(30000), 0);
    CloseFolderWindow("Ziel");

    int written = 0;
    for (int i = 0; i < kFiles; ++i) written += Exists(temp / ("Ziel\\Teil" + std::to_string(1000 + i) + ".bin"));
    EXPECT_GE(written, 1);
    EXPECT_LT(written, kFiles);
    EXPECT_EQ(ReadWhole(temp / "Ziel\\$MissingList.txt"), "");
    // Every file there is whole, and nothing else is.
    const std::vector<std::string> names = NamesIn(temp / "Ziel\\");
    EXPECT_EQ(names.size(), std::size_t(written) + 1);
    for (const std::string& name : names)
        if (name != "$MissingList.txt") {
            EXPECT_TRUE(ReadWhole(temp / ("Ziel\\" + name)) == noise) << name;
        }
}

// An attacker who writes into the folder while Unpack extracts: a Setup.exe
// with the archive entry's time and a start line naming a program of its own.
// Neither runs: every entry is written as the archive holds it, and the start
// line is read from the archive, which has none.
TEST_F(UnpackTest, FilesPlantedDuringTheExtractionAreNeverStarted) {
    AddStandIn("Setup.exe");
    const std::string noise = Noise(32 * 1024, 99);
    for (int i = 0; i < 300; ++i) AddFile("Daten\\Teil" + std::to_string(1000 + i) + ".bin", noise);
    const std::string installer = Pack("--level 1");
    WIN32_FILE_ATTRIBUTE_DATA packed{};
    ASSERT_TRUE(GetFileAttributesExA((app / "Setup.exe").c_str(), GetFileExInfoStandard, &packed));
    const std::uint64_t time =
        std::uint64_t(packed.ftLastWriteTime.dwHighDateTime) << 32 | packed.ftLastWriteTime.dwLowDateTime;
    ScopedVariable plantRecord{"KESTREL_PLANT_RECORD", work / "planted.txt"};

    robot::Program planter(
        "\"" + ExeDir() + "plant_during_extraction.exe\" \"" + Extraction() + "\" " + std::to_string(time),
        work.Path());
    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    ASSERT_EQ(unpack.WaitForExit(60000), 0);
    ASSERT_EQ(planter.WaitForExit(), 0) << "the planter came too late (2) or saw no folder (3)";

    EXPECT_EQ(ReadWhole(work / "planted.txt"), "<missing>") << "a planted program ran";
    const std::vector<Start> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_PRED2(SamePath, Plain(starts[0].Command), Extraction() + "\\Setup.exe");
    EXPECT_FALSE(Exists(Extraction()));
}

// Every file below a folder with its size and last-write time, by relative path.
std::vector<std::string> Inventory(const std::string& folder, const std::string& relative = "") {
    std::vector<std::string> lines;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + relative + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return lines;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            lines.push_back(relative + name + "\\");
            for (const std::string& line : Inventory(folder, relative + name + "\\")) lines.push_back(line);
        } else {
            lines.push_back(relative + name + " " + std::to_string(found.nFileSizeLow) + " " +
                            std::to_string(found.ftLastWriteTime.dwLowDateTime));
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// An unprivileged program races the Start flow again and again: it swaps the
// extraction folder and its sub-folders for links to a trap folder during the
// extraction, the installer's run and the clean-up, or puts a link where a
// sub-folder is still to be made. Every run leaves every trap file as it was
// and writes nothing into the trap. Under Wine the racer also swaps the
// folders past the sharing rules (by the Linux kernel): then the held
// handles alone keep the writes and deletions in the folders made.
TEST_F(UnpackTest, LinksSwappedInDuringTheStartFlowNeverReachTheTrap) {
    AddStandIn("Setup.exe");
    for (int i = 0; i < 120; ++i) AddFile("Daten\\Teil" + std::to_string(i) + ".txt", std::string(2000 + i, 'd'));
    for (int i = 0; i < 60; ++i) AddFile("Wurzel" + std::to_string(i) + ".txt", std::string(900 + i, 'w'));
    CreateDirectoryA((app / "Mehr").c_str(), nullptr);
    for (int i = 0; i < 40; ++i) AddFile("Mehr\\Tief\\Blatt" + std::to_string(i) + ".txt", std::string(300, 'm'));
    const std::string installer = Pack();
    TempFolder trapRoot;
    const std::string trap = trapRoot / "Falle";
    CreateDirectoryA(trap.c_str(), nullptr);
    CreateDirectoryA((trap + "\\Daten").c_str(), nullptr);
    for (int i = 0; i < 20; ++i) {
        trapRoot.WriteFile("Falle\\Teil" + std::to_string(i) + ".txt", "Falle");
        trapRoot.WriteFile("Falle\\Daten\\Teil" + std::to_string(i) + ".txt", "Falle");
    }
    trapRoot.WriteFile("Falle\\Wurzel0.txt", "Falle");
    const std::vector<std::string> before = Inventory(trap + "\\");
    const std::string stop = work / "stop";

    struct Mode {
        const char* name;
        int runs;
    };
    const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    int met = 0, started = 0, runs = 0;
    for (const Mode mode : {Mode{"swap", 50}, Mode{"plant", 8}, Mode{"kernel", underWine ? 10 : 0}}) {
        const bool kernel = std::string(mode.name) == "kernel";
        int modeMet = 0, modeSwapped = 0, modePlanted = 0, modeRunsSwapped = 0;
        for (int run = 0; run < mode.runs; ++run, ++runs) {
            SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(run));
            DeleteFileA(stop.c_str());
            const std::string report = work / ("report" + std::to_string(runs) + ".txt");
            robot::Program racer("\"" + ExeDir() + "swap_in_links.exe\" " + mode.name + " \"" + Extraction() + "\" \"" +
                                     trap + "\" \"" + stop + "\" \"" + report + "\" Mehr",
                                 work.Path());
            robot::Program unpack("\"" + installer + "\"", work.Path());
            HWND window = MainWindow(unpack);
            ASSERT_FOUND(window);
            robot::Click(robot::Child(window, IDC_BitBtnStart));
            // A box of the program, or none once it has ended (or after the time).
            auto boxWithin = [&](DWORD milliseconds) {
                HWND box = nullptr;
                robot::WaitUntil(
                    [&] {
                        for (HWND candidate : robot::TopWindows(unpack.Id()))
                            if (candidate != window) box = candidate;
                        return box || !unpack.Running();
                    },
                    milliseconds);
                return box;
            };
            // Ends by itself, or refuses a sub-folder that is a link with a box.
            HWND box = boxWithin(60000);
            if (box && kernel) {
                // The folder's path now leads into the trap: the installer is
                // not found there, or an entry cannot be written.
                for (int boxes = 0; box && boxes < 10; ++boxes) {
                    robot::ClickButton(box, "OK");
                    box = boxWithin(1000);
                }
                PostMessageA(window, WM_CLOSE, 0, 0);
            } else if (box) {
                EXPECT_NE(robot::StaticText(box).find("kann nicht angelegt werden"), std::string::npos)
                    << robot::StaticText(box);
                // Deleted before the box: at most the planted link itself is left (Wine cannot
                // remove it). A swapping racer may have its own link at the folder's path now.
                if (std::string(mode.name) == "plant") {
                    for (const std::string& line : Inventory(Extraction() + "\\")) {
                        EXPECT_EQ(line.rfind("Mehr", 0), 0u) << line;
                    }
                }
                EXPECT_TRUE(robot::ClickButton(box, "OK"));
                PostMessageA(window, WM_CLOSE, 0, 0);
            } else if (!kernel) {
                ++started;
            }
            ASSERT_EQ(unpack.WaitForExit(60000), 0);
            work.WriteFile("stop", "");
            ASSERT_EQ(racer.WaitForExit(30000), 0);
            EXPECT_EQ(Inventory(trap + "\\"), before);
            int tries = 0, runMet = 0, runSwapped = 0, runPlanted = 0;
            ASSERT_EQ(std::sscanf(ReadWhole(report).c_str(), "tries %d met %d swapped %d planted %d", &tries, &runMet,
                                  &runSwapped, &runPlanted),
                      4);
            modeMet += runMet;
            modeSwapped += runSwapped;
            modePlanted += runPlanted;
            modeRunsSwapped += runSwapped > 0;
            // Once the racer has taken back its links, nothing of the run is left in
            // the folder's place; a folder renamed away keeps its new name (and,
            // renamed by the kernel, what could no longer be deleted by its old path).
            // Under Wine a link in the folder cannot be removed, so a folder whose
            // sub-folder was swapped stays, holding only what the racer renamed away
            // (empty: a held folder cannot be renamed while it has content).
            const std::vector<std::string> left = Inventory(Extraction() + "\\");
            const bool onlyRenamedAway = std::all_of(left.begin(), left.end(), [](const std::string& line) {
                return line.find(".weg") != std::string::npos && line.back() == '\\';
            });
            if (!kernel && runSwapped > 0 && Exists(Extraction()) && onlyRenamedAway) {
                // Deepest first, so that the next run meets no folder of this one.
                for (auto line = left.rbegin(); line != left.rend(); ++line)
                    EXPECT_TRUE(RemoveDirectoryA((Extraction() + "\\" + *line).c_str())) << *line;
                EXPECT_TRUE(RemoveDirectoryA(Extraction().c_str()));
            } else if (!kernel && box) {
                EXPECT_EQ(left, std::vector<std::string>{});
            } else if (!kernel) {
                std::string listed;
                for (const std::string& line : left) listed += line + "\n";
                EXPECT_FALSE(Exists(Extraction())) << "swaps taken " << runSwapped << ", left:\n" << listed;
            }
        }
        // Every run without a box started the installer from the folder made, and only then.
        if (!kernel) {
            EXPECT_EQ(Starts().size(), std::size_t(started));
        }
        met += modeMet;
        std::printf("%s: %d runs, the race met %d times, %d swaps took in %d runs, %d links planted\n", mode.name,
                    mode.runs, modeMet, modeSwapped, modeRunsSwapped, modePlanted);
    }
    EXPECT_GT(met, 0) << "the racer never met a folder of the flow";
}

// The session ends during the extraction: Unpack stops as Cancel would,
// starts nothing and deletes its folder.
TEST_F(UnpackTest, ExtractionCancelledByTheSessionsEndStartsNothing) {
    AddStandIn("Setup.exe");
    const std::string noise = Noise(32 * 1024, 7);
    for (int i = 0; i < 400; ++i) AddFile("Daten\\Teil" + std::to_string(1000 + i) + ".bin", noise);
    const std::string installer = Pack("--level 1");

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    ASSERT_TRUE(robot::WaitUntil([&] { return Exists(Extraction() + "\\Daten"); }, 30000));
    DWORD_PTR answer = 1;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(answer, 0u) << "the end of the session is not refused while extracting";
    SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer);
    ASSERT_EQ(unpack.WaitForExit(60000), 0);
    EXPECT_EQ(Starts().size(), 0u) << "the installer ran from an incomplete folder";
    EXPECT_FALSE(Exists(Extraction()));
}

// The access list of a fresh extraction folder. Where the system keeps the
// list as given (Windows), it is exactly the extraction folder's own; Wine
// without stored security descriptors maps it to the folder's Unix mode and
// shows only who may enter at all: then, unlike a folder made plainly beside
// it, nobody but SYSTEM and the user.
std::vector<std::string> AccessList(const std::string& folder, std::string& owner, bool& isProtected) {
    std::vector<std::string> aces;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    PSID ownerSid = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &ownerSid, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return {"<unreadable>"};
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    char* text = nullptr;
    ConvertSidToStringSidA(ownerSid, &text);
    owner = text;
    LocalFree(text);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        GetAce(dacl, i, reinterpret_cast<void**>(&ace));
        char* sid = nullptr;
        ConvertSidToStringSidA(&ace->SidStart, &sid);
        char rest[32];
        wsprintfA(rest, " %x %x %lx", ace->Header.AceType, ace->Header.AceFlags, ace->Mask);
        aces.push_back(std::string(sid) + rest);
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return aces;
}

std::string UserSid() {
    HANDLE opened = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened);
    const TKernelHandle token(opened);
    BYTE user[256];
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &size);
    char* text = nullptr;
    ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text);
    const std::string sid = text ? text : "";
    LocalFree(text);
    return sid;
}

void ExpectProtectedFolder(const std::string& folder) {
    std::string owner;
    bool isProtected = false;
    const std::vector<std::string> aces = AccessList(folder, owner, isProtected);
    const std::string user = UserSid();
    if (owner == "S-1-5-32-544") {
        EXPECT_TRUE(isProtected);
        EXPECT_EQ(aces,
                  (std::vector<std::string>{"S-1-5-32-544 0 3 1f01ff", "S-1-5-18 0 3 1f01ff", user + " 0 3 1200a9"}));
        return;
    }
    const std::string plain = WithoutSlash(ExtractFilePath(folder)) + "\\Kestrel_plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    std::string plainOwner;
    const std::vector<std::string> plainAces = AccessList(plain, plainOwner, isProtected);
    RemoveDirectoryA(plain.c_str());
    EXPECT_EQ(aces, (std::vector<std::string>{"S-1-5-18 0 3 1f01ff", user + " 0 3 1f01ff"}));
    EXPECT_NE(aces, plainAces) << "the same access as a folder made plainly";
}

// A second Unpack's Start while the first one's installer runs: it says so,
// and neither Cancel nor a Retry while the first still runs touches the
// first one's files; a Retry after it has ended installs.
TEST_F(UnpackTest, OneStartFlowAtATimeInAFolderOfItsOwn) {
    AddStandIn("Setup.exe");
    AddFile("Daten\\a.txt", "a");
    const std::string installer = Pack();
    const std::string eventName = "KestrelHold" + std::to_string(GetCurrentProcessId());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ScopedVariable holdVariable{"KESTREL_HOLD_EVENT", eventName};
    const std::string folder = Extraction();

    robot::Program first("\"" + installer + "\"", work.Path());
    HWND firstWindow = MainWindow(first);
    ASSERT_FOUND(firstWindow);
    robot::Click(robot::Child(firstWindow, IDC_BitBtnStart));
    ASSERT_TRUE(robot::WaitUntil([&] { return Starts().size() == 1; }, 30000));
    ExpectProtectedFolder(folder);

    const std::string busy =
        "Another setup is running on this computer.\rWait until it has finished, then press Retry.\r\r"
        "Cancel ends this setup; nothing is installed.";
    auto secondBox = [&](robot::Program& second, HWND window) {
        HWND box = BoxBeside(second, window);
        EXPECT_FOUND(box);
        if (!box) return box;
        EXPECT_EQ(robot::Text(box), "Unpack and setup");
        EXPECT_EQ(robot::StaticText(box), busy);
        return box;
    };
    // Presses Start in another Unpack: the box that says the first one runs.
    auto startSecond = [&](robot::Program& second, HWND& window) -> HWND {
        window = MainWindow(second);
        if (!window) return nullptr;
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        return secondBox(second, window);
    };
    HWND window = nullptr;
    {
        robot::Program second("\"" + installer + "\"", work.Path());
        HWND box = startSecond(second, window);
        ASSERT_FOUND(box);
        robot::Click(robot::Child(box, IDCANCEL));
        EXPECT_EQ(second.WaitForExit(), 0);
    }
    robot::Program third("\"" + installer + "\"", work.Path());
    HWND box = startSecond(third, window);
    ASSERT_FOUND(box);
    robot::Click(robot::Child(box, IDRETRY));
    ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(box); }));
    box = secondBox(third, window);
    ASSERT_FOUND(box);
    EXPECT_EQ(ReadWhole(folder + "\\Daten\\a.txt"), "a") << "the second one touched the first one's files";
    EXPECT_EQ(Starts().size(), 1u);

    SetEvent(hold);
    EXPECT_EQ(first.WaitForExit(30000), 0);
    EXPECT_FALSE(Exists(folder));
    robot::Click(robot::Child(box, IDRETRY));
    EXPECT_EQ(third.WaitForExit(30000), 0);
    CloseHandle(hold);
    const std::vector<Start> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_PRED2(SamePath, starts[1].Folder, folder);
    EXPECT_FALSE(Exists(folder));
}

// Archives the packer does not write, each with a stand-in Setup.exe: what
// the user is told, box by box, and that nothing is started.
TEST_F(UnpackTest, RefusedAndDamagedEntriesStartNothingAndSaySo) {
    const std::string standIn = ReadWhole(ExeDir() + "stand_in_installer.exe");
    struct Case {
        const char* title;
        std::vector<RawEntry> entries;
        int extraCount;
        std::vector<std::string> boxes;  // texts in order
        bool staysOpen;                  // after an error the window stays
    };
    std::vector<Case> cases;
    {
        Case devices{"device names", {}, 0, {}, false};
        for (const char* name : {"NUL", "nul.txt", "Daten\\Nul.dat", "COM1", "lpt1.log", "AUX", "con.TXT"}) {
            devices.entries.push_back({name, "Gerät"});
            devices.boxes.push_back(std::string(name) + "\rnicht geschrieben");
        }
        devices.boxes.push_back(kNotStarted);
        cases.push_back(devices);
    }
    cases.push_back({"a name beginning with $, its block cut short",
                     {{"$Weg.txt", "weg", -1, 0x7FFFFFF0}},
                     0,
                     {"$Weg.txt\rnicht geschrieben", kNotStarted},
                     false});
    cases.push_back({"a block that inflates beyond its entry",
                     {{"Bombe.bin", std::string(16 * 1024 * 1024, '\0'), 100}},
                     0,
                     {"Block ergibt mehr Daten, als die Datei fasst\r\rThe installation was not started."},
                     true});

    for (Case& c : cases) {
        SCOPED_TRACE(c.title);
        DeleteFileA((work / "record.txt").c_str());
        c.entries.insert(c.entries.begin(), RawEntry{"Setup.exe", standIn});
        const std::string installer = work / "Setup-Raw.exe";
        WriteInstaller(installer, c.entries, c.extraCount);
        robot::Program unpack("\"" + installer + "\"", work.Path());
        HWND window = nullptr;
        window = MainWindow(unpack);
        ASSERT_FOUND(window);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        for (const std::string& expected : c.boxes) {
            HWND box = BoxBeside(unpack, window);
            ASSERT_FOUND(box) << expected;
            EXPECT_EQ(robot::StaticText(box), expected);
            robot::Click(robot::Child(box, IDOK));
            ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(box); }));
        }
        if (c.staysOpen) {
            Sleep(300);
            EXPECT_TRUE(unpack.Running());
            EXPECT_FALSE(Exists(Extraction() + "\\Bombe.bin")) << "half-written file left";
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        EXPECT_EQ(unpack.WaitForExit(30000), 0);
        EXPECT_EQ(Starts().size(), 0u);
        std::error_code ignored;
        std::filesystem::remove_all(Extraction(), ignored);
    }
}

// Entries naming one file in two spellings (the short alias the system gives
// a long name among them), each pair in flight together on the extraction's
// threads: the installer reads the later entry's content in
// every run and is started every time, nothing reported. 40 runs (before,
// the first entry's content stood there in 23 of 40 runs of one pair).
TEST_F(UnpackTest, TheLaterOfTwoSpellingsIsWhatTheInstallerReads) {
    struct TPair {
        const char* First;
        const char* Later;
        const char* Canonical;
    } pairs[] = {
        {"case.txt", "CASE.TXT", "case.txt"},
        {"dot.txt", "dot.txt.", "dot.txt"},
        {"blank.txt", "Blank.txt ", "blank.txt"},
        {"sub\\slash.txt", "sub/slash.txt", "sub\\slash.txt"},
        {"sub\\\\double.txt", "sub\\double.txt", "sub\\double.txt"},
        {"sub.\\folder.txt", "SUB\\folder.txt", "sub\\folder.txt"},
        {"\xc4rger.txt", "\xe4rger.txt", "\xe4rger.txt"},
    };
    // The short (8.3) alias the system gives a long name, as a later spelling of it.
    std::vector<TPair> all(std::begin(pairs), std::end(pairs));
    const std::string longName = "longfilename.txt";
    work.WriteFile(longName, "");
    char alias[MAX_PATH] = {};
    const std::string shortPath = GetShortPathNameA((work / longName).c_str(), alias, MAX_PATH) ? alias : "";
    const std::string aliasName = shortPath.substr(shortPath.rfind('\\') + 1);
    if (!aliasName.empty() && aliasName != longName)
        all.push_back({longName.c_str(), aliasName.c_str(), longName.c_str()});
    std::vector<RawEntry> entries{{"Setup.exe", ReadWhole(ExeDir() + "stand_in_installer.exe")}};
    std::string names, expected;
    for (const TPair& pair : all) {
        entries.push_back({pair.First, std::string("first ") + pair.First});
        names += (names.empty() ? "" : "|") + std::string(pair.Canonical);
        expected += (expected.empty() ? "" : "|") + std::string("later ") + pair.Later;
    }
    for (int i = 0; i < 4; ++i) entries.push_back({"filler" + std::to_string(i) + ".dat", std::string(3000, 'f')});
    for (const TPair& pair : all) entries.push_back({pair.Later, std::string("later ") + pair.Later});
    std::printf("short alias of %s: %s\n", longName.c_str(), aliasName.c_str());
    const std::string installer = work / "Setup-Spellings.exe";
    WriteInstaller(installer, entries);
    ScopedVariable content("KESTREL_RECORD_CONTENT", names);

    int wrong = 0;
    for (int run = 0; run < 40; ++run) {
        DeleteFileA((work / "record.txt").c_str());
        robot::Program unpack("\"" + installer + "\"", work.Path());
        HWND window = MainWindow(unpack);
        ASSERT_FOUND(window);
        robot::Click(robot::Child(window, IDC_BitBtnStart));
        HWND box = nullptr;
        ASSERT_TRUE(robot::WaitUntil([&] {
            for (HWND candidate : robot::TopWindows(unpack.Id()))
                if (candidate != window) box = candidate;
            return box != nullptr || !unpack.Running();
        }));
        if (box) {
            ADD_FAILURE() << "run " << run << ": " << robot::StaticText(box);
            PostMessageA(window, WM_CLOSE, 0, 0);
            robot::Click(robot::Child(box, IDOK));
        }
        ASSERT_EQ(unpack.WaitForExit(30000), 0);
        const std::string record = ReadWhole(work / "record.txt");
        const std::size_t at = record.find("content: ");
        ASSERT_NE(at, std::string::npos) << "run " << run << ": the installer was not started";
        const std::string read = record.substr(at + 9, record.find("\r\n", at) - at - 9);
        wrong += read != expected;
        EXPECT_EQ(read, expected) << "run " << run;
    }
    EXPECT_EQ(wrong, 0) << "runs of 40 in which the installer read a first spelling's content";
}

// A Setup that runs another of our installers from its run list: that one's
// Start flow runs at once, one level deeper in a folder of its own, while the
// outer one waits for its Setup.
TEST_F(UnpackTest, InstallerRunFromSetupsRunListDoesNotWaitForTheOuterOne) {
    const std::string project = "KestrelNestedE2E" + std::to_string(GetCurrentProcessId());
    TempFolder inner;
    ASSERT_TRUE(CopyFileA((ExeDir() + "stand_in_installer.exe").c_str(), (inner / "Setup.exe").c_str(), FALSE));
    inner.WriteFile("$UnPkTxt.txt", "Caption=Inner Setup\r\n");
    std::string log;
    ASSERT_EQ(RunPack("\"" + WithoutSlash(inner.Path()) + "\" -o \"" + (app / "Inner.exe") + "\" --stub \"" + ExeDir() +
                          "Unpack.exe\"",
                      work / "pack.log", log),
              0)
        << log;
    ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.exe").c_str(), (app / "Setup.exe").c_str(), FALSE));
    AddFile("install.ins", "[Project]\r\nHeadLine=Kestrel Nested E2E\r\nName=" + project +
                               "\r\nPath=" + (temp / "Ziel\\") + "\r\ntalk=0\r\nExec1=Inner.exe\r\n");
    const std::string installer = Pack();

    robot::Program outer("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(outer);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    // Setup and the nested one are started by Unpack and by Setup.
    auto topWindow = [](const char* caption) { return robot::WaitForWindow(robot::kAnyProcess, caption, "", 30000); };
    HWND setup = topWindow("Kestrel Nested E2E");
    ASSERT_FOUND(setup);
    robot::Click(robot::ChildByText(setup, "jetzt installieren"));
    HWND nested = topWindow("Inner Setup");
    ASSERT_FOUND(nested);
    robot::Click(robot::Child(nested, IDC_BitBtnStart));
    EXPECT_EQ(outer.WaitForExit(60000), 0);
    ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(nested); }, 30000));
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", project.c_str());

    const std::vector<Start> starts = Starts();
    ASSERT_EQ(starts.size(), 1u) << "the nested installer's Setup did not run";
    EXPECT_PRED2(SamePath, starts[0].Folder, Extraction() + "2");
    EXPECT_FALSE(Exists(Extraction() + "2"));
    // The outer flow could not delete the running Inner.exe.
    std::error_code ignored;
    std::filesystem::remove_all(Extraction(), ignored);
}

// A file at a path of 258 characters, older than the archive's entry, is
// replaced: the file written beside it never has a longer path.
TEST_F(UnpackOnlyFlow, FileAtA258CharacterPathIsReplaced) {
    const std::string folder = temp / "Ziel\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::size_t length = 258 - folder.size();
    ASSERT_LE(length, 255u);
    std::string relative;
    while (length - relative.size() > 120) {
        relative += std::string(100, 'o') + "\\";
        CreateDirectoryA((folder + relative).c_str(), nullptr);
    }
    relative += std::string(length - relative.size() - 4, 'n') + ".txt";
    const std::string path = folder + relative;
    ASSERT_EQ(path.size(), 258u);
    HANDLE old = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(old, "alt", 3, &written, nullptr);
    const std::uint64_t before = kEntryTime - 864000000000ull;  // a day older
    const FILETIME stamp{DWORD(before), DWORD(before >> 32)};
    SetFileTime(old, nullptr, nullptr, &stamp);
    CloseHandle(old);
    const std::string installer = work / "Setup-Lang.exe";
    WriteInstaller(installer, {{relative, "neu"}});

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = WindowWithUnpackButton(unpack);
    ASSERT_FOUND(window);
    ChooseTarget(unpack, window);
    ASSERT_EQ(unpack.WaitForExit(30000), 0) << "a box instead of the replacement";
    CloseFolderWindow("Ziel");

    EXPECT_EQ(ReadWhole(path), "neu");
    EXPECT_EQ(NamesIn(ExtractFilePath(path)), std::vector<std::string>{relative.substr(relative.rfind('\\') + 1)});
}

TEST_F(UnpackTest, AboutBoxNamesTheFileDateWithoutMilliseconds) {
    AddStandIn("Setup.exe");
    robot::Program unpack("\"" + Pack() + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_SpeedButton1));
    HWND about = robot::WaitForWindow(unpack.Id(), "Unpack");
    ASSERT_FOUND(about);
    std::string date;  // the footer's right-hand text is the last line
    for (HWND child : robot::Children(about))
        if (robot::ClassName(child) == "Static" && IsWindowVisible(child) && !robot::Text(child).empty())
            date = robot::Text(child);
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)"))) << date;
    ASSERT_TRUE(robot::ClickButton(about, "OK"));
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(unpack.WaitForExit(), 0);
}

TEST_F(UnpackTest, KeyboardAloneStartsTheInstaller) {
    AddStandIn("Setup.exe");
    robot::Program unpack("\"" + Pack() + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    EXPECT_EQ(robot::Focus(window), robot::Child(window, IDC_BitBtnStart));  // Enter starts at once
    robot::BringToFront(window);
    robot::PressKey(VK_F3);
    ASSERT_TRUE(robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnUnpack)) != FALSE; }));
    EXPECT_EQ(robot::TabOrder(window, 4),
              (std::vector<int>{IDC_SpeedButton1, IDC_BitBtnUnpack, IDC_BitBtnCancel, IDC_BitBtnStart}));
    robot::PressKey(VK_RETURN);
    EXPECT_EQ(unpack.WaitForExit(30000), 0);
    EXPECT_EQ(Starts().size(), 1u);
}

// While its installer runs, Unpack's window thread goes on answering: other
// programs' messages come back at once and the window can be moved, while
// its buttons and close requests still do nothing until the installer ends.
TEST_F(UnpackTest, AnswersWhileItsInstallerRuns) {
    AddStandIn("Setup.exe");
    const std::string installer = Pack();
    const std::string eventName = "KestrelAnswer" + std::to_string(GetCurrentProcessId());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ScopedVariable holdVariable{"KESTREL_HOLD_EVENT", eventName};

    robot::Program unpack("\"" + installer + "\"", work.Path());
    HWND window = MainWindow(unpack);
    ASSERT_FOUND(window);
    robot::Click(robot::Child(window, IDC_BitBtnStart));
    ASSERT_TRUE(robot::WaitUntil([&] { return Starts().size() == 1; }, 30000));

    for (int i = 0; i < 10; ++i, Sleep(50)) {
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &answer), 0)
            << "no answer within 100 ms, try " << i;
    }
    char caption[64] = {};
    DWORD_PTR copied = 0;
    ASSERT_NE(SendMessageTimeoutA(window, WM_GETTEXT, sizeof caption, LPARAM(caption), SMTO_ABORTIFHUNG, 100, &copied),
              0);
    EXPECT_STREQ(caption, "Unpack and setup");

    RECT before{};
    GetWindowRect(window, &before);
    const POINT grip{before.left + 60, before.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
    robot::MouseDrag(grip, POINT{grip.x + 40, grip.y + 30});
    RECT after{};
    EXPECT_TRUE(robot::WaitUntil([&] {
        GetWindowRect(window, &after);
        return after.left == before.left + 40 && after.top == before.top + 30;
    }, 3000)) << "moved to " << after.left << "," << after.top << " from " << before.left << "," << before.top;
    Screenshot(window, "unpack-waiting.bmp");

    robot::Click(robot::Child(window, IDC_SpeedButton1));
    PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer);  // both were handled
    Sleep(300);
    EXPECT_TRUE(unpack.Running());
    EXPECT_EQ(robot::TopWindows(unpack.Id()), std::vector<HWND>{window}) << "a box or the About box came up";

    SetEvent(hold);
    EXPECT_EQ(unpack.WaitForExit(30000), 0);
    CloseHandle(hold);
    EXPECT_EQ(Starts().size(), 1u);
    EXPECT_FALSE(Exists(Extraction()));
}

// Unpack speaks English as its window does: the About box and the folder
// chooser of the unpack-only flow too.
TEST_F(UnpackOnlyFlow, EnglishWalkMeetsNoGermanWord) {
    AddStandIn("Setup.exe");
    robot::Program unpack("\"" + Pack() + "\"", work.Path());
    HWND window = WindowWithUnpackButton(unpack);
    ASSERT_FOUND(window);
    std::vector<std::pair<std::string, std::string>> seen{{"window", robot::ShownTexts(window)}};
    robot::Click(robot::Child(window, IDC_SpeedButton1));
    HWND about = robot::WaitForWindow(unpack.Id(), "Unpack");
    ASSERT_FOUND(about);
    seen.emplace_back("About box", robot::ShownTexts(about));
    EXPECT_NE(robot::ChildByText(about, "&Help"), nullptr);
    ASSERT_TRUE(robot::ClickButton(about, "OK"));
    ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindowVisible(about); }));
    HWND chooser = OpenChooser(unpack, window);
    ASSERT_FOUND(chooser);
    seen.emplace_back("folder chooser", robot::ShownTexts(chooser));
    EXPECT_EQ(robot::Text(robot::Child(chooser, IDC_DirSel_BitBtnCancel)), "Cancel");
    robot::Click(robot::Child(chooser, IDC_DirSel_BitBtnCancel));
    ASSERT_TRUE(robot::WaitUntil([&] { return !IsWindow(chooser) || !IsWindowVisible(chooser); }));
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_EQ(unpack.WaitForExit(), 0);
    for (const auto& [where, texts] : seen)
        EXPECT_EQ(GermanWordsIn(texts), std::vector<std::string>{}) << where << ":\n" << texts;
}

}  // namespace
