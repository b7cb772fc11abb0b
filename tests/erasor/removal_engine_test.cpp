// The removal engine on real files and the real registry, in the wide build
// Erasor links. Every scenario surrounds the installation with traps (files
// and keys the script does not name) and checks each of them afterwards.
#include "removal_engine.h"

#include "program_paths.h"
#include "removal_paths.h"
#include "running_programs.h"
#include "text_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "recorded_boxes.h"
#include "registry_probe.h"
#include "temp_folder.h"
#include "wide_text.h"

namespace {

// Two fixtures build an installation, one in a temporary folder and one on drive T:, and let a
// TRemovalEngine take it away again. A test writes a script file, gives it to the engine as
// ScriptIni together with ProjectName, calls RunUninstall and then compares files, registry and
// the boxes collected in asked. The script has to be in place before the run, and the engine's
// registry key is closed before the test keys are deleted. The process id in the key names keeps
// concurrent runs out of each other's trees. A last test calls the folder and path checks
// directly.
const std::wstring kTestKey = L"Software\\KestrelEraseTest" + std::to_wstring(GetCurrentProcessId());
// Ends with a backslash so that an entry name can be appended; with an empty name it would stand
// for the whole list, which GroupRecordsAndUninstallNames relies on.
const std::wstring kUninstallList = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring kEntryName = L"KestrelEraseTest" + std::to_wstring(GetCurrentProcessId());
const std::wstring kInstalls = L"Software\\Kestrel\\Installs";
// The letter beyond ASCII makes the name pass through the 8-bit script file and back into wide
// registry and message text.
const std::wstring kProjectName = L"Erase Test Ä";

// Turns UTF-16 into UTF-8 for test messages and for DeleteRegistryTree, which takes narrow names.
// One UTF-16 unit needs at most 3 bytes and a surrogate pair 4 for its two units, so size * 3 is
// enough; the second resize cuts the buffer to the count returned. Empty text gives 0 and so an
// empty string.
std::string Narrow(const std::wstring& text) {
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()),
                                     nullptr, nullptr));
    return bytes;
}

// Creates or replaces a file, then gives it its attributes. A failed ASSERT leaves only this
// helper, so the calling test goes on and fails at its own checks.
void WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // Set after the content is written and the handle closed. CREATE_ALWAYS cannot open a file
    // that is already read-only, so whoever rewrites one must clear that attribute first.
    SetFileAttributesW(path.c_str(), attributes);
}

// True for files and folders alike; an error while reading the attributes counts as not there.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The registry as the shipped 32-bit uninstaller sees it (the probe's 32-bit view).
// Wide calls of its own: names such as the project's hold letters beyond ASCII.
void SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY handle;
    // Creates the missing parent keys along the way, so one call is enough for a path such as
    // Groups\ProgGroup. The 32-bit view must be the same in all these helpers, or a 64-bit build
    // would check another part of the registry than it filled.
    ASSERT_EQ(
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &handle, nullptr),
        ERROR_SUCCESS)
        << Narrow(key);
    // The length is in bytes and includes the terminating zero: "trap" is stored as (4 + 1) * 2 =
    // 10 bytes.
    RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

// A missing key or value is no error, since cleaning also runs before anything was made. The key
// itself stays, because other installations may have values in it.
void DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueW(handle, name.c_str());
    RegCloseKey(handle);
}

bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Asks for neither type nor data, so a value with empty text still counts as present.
bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return false;
    const bool found = RegQueryValueExW(handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return found;
}

// OK to every notice, Yes to every question.
int Agree(const TMessageRequest& request) { return request.Kind == TMessageKind::Notice ? IDOK : IDYES; }

// Builds the installation and its traps anew for each test. The recorded boxes, their answers and
// Texts() come from the RecordedBoxes base; the engine's phase and progress texts are collected
// here.
class RemovalEngineTest : public testing::Test, protected RecordedBoxes {
protected:
    // Agreeing to everything is the default, so a run reaches its end unless the test sets another
    // answer.
    RemovalEngineTest() : RecordedBoxes(Agree) {}

    void SetUp() override {
        root = Widen(tmp.Path());
        // Ends with a backslash, so file names are appended directly and DirLine gives the script
        // a Dir with its backslash already there.
        app = root + L"App\\";
        // Process ids are reused and the project's name in the Installs key is the same in every
        // run, so leftovers of an aborted run must go before the new state is built.
        CleanRegistry();
        // CreateDirectoryW makes one level at a time, so each parent is listed before its
        // children.
        for (const wchar_t* folder :
             {L"App", L"App\\data", L"App\\data\\sub", L"App\\data\\sub\\deep", L"App\\data\\sub\\ro",
              L"App\\data\\other", L"AppData", L"Start", L"Start\\Grp1", L"Start\\Grp2", L"Start\\Other"})
            CreateDirectoryW((root + folder).c_str(), nullptr);
        // The installation.
        for (const wchar_t* file : {L"App\\a.txt", L"App\\b.dat", L"App\\data\\sub\\x.txt",
                                    L"App\\data\\sub\\deep\\y.txt", L"Start\\Grp1\\App.lnk", L"Start\\Grp2\\Help.lnk"})
            WriteFileBytes(root + file, "installed");
        // A read-only file alone in its folder, so that no other file's deletion depends on the order of the visit.
        WriteFileBytes(root + L"App\\data\\sub\\ro\\ro.txt", "installed", FILE_ATTRIBUTE_READONLY);
        // Traps: beside and above the target, in a folder named like it, in a sibling of the "/s" folder, beside the
        // groups.
        traps = {root + L"beside.txt", root + L"AppData\\trap.txt", root + L"App\\data\\other\\keep.txt",
                 root + L"Start\\Other\\keep.lnk", root + L"Start\\keep.lnk"};
        // Traps are written after the folders and before the first run; ExpectTrapsIntact later
        // looks for exactly this list.
        for (const std::wstring& trap : traps) WriteFileBytes(trap, "trap");

        // Registry of the installation, with traps beside every key removed.
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\App\\Sub", L"v", L"1");
        // Together with the Sub key above, this gives App both a value and a subkey, so deleting
        // it must take a whole tree.
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\App", L"Path", app);
        // Shared also gets the trap value Keep below, so taking Remove out must leave the key.
        // Lonely has no second value, so its key is expected to go with the value.
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Shared", L"Remove", L"1");
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Lonely", L"Remove", L"1");
        // A group key holds its start menu folders as numbered values under ProgGroup; the
        // script's DelGroups entry names the parent, Groups.
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups\\ProgGroup", L"1", root + L"Start\\Grp1");
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups\\ProgGroup", L"2", root + L"Start\\Grp2");
        // The same path under the user's root, which only the DelRegistryUser section of the
        // script names.
        SetValue(HKEY_CURRENT_USER, kTestKey + L"\\App", L"Window", L"1");
        SetValue(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName, L"UninstallString", L"Erasor.exe");
        SetValue(HKEY_LOCAL_MACHINE, kInstalls, kProjectName, app);
        // AppX is one letter longer and Ap one letter shorter than App, so a removal that compares
        // only the beginning of a name is caught. The uninstall entry and the project's record
        // have such a neighbour as well.
        trapKeys = {{HKEY_LOCAL_MACHINE, kTestKey + L"\\AppX", L"keep"},
                    {HKEY_LOCAL_MACHINE, kTestKey + L"\\Ap", L"keep"},
                    {HKEY_LOCAL_MACHINE, kTestKey + L"\\Shared", L"Keep"},
                    {HKEY_CURRENT_USER, kTestKey + L"\\AppX", L"keep"},
                    {HKEY_LOCAL_MACHINE, kUninstallList + kEntryName + L"X", L"UninstallString"},
                    {HKEY_LOCAL_MACHINE, kInstalls, kProjectName + L" 2"}};
        for (const TrapKey& key : trapKeys) SetValue(key.root, key.key, key.name, L"trap");

        // The hooks capture this fixture and append to its lists, so a test that needs another
        // view of the calls replaces them after SetUp.
        engine.ShowPhase = [this](const TString& text) { phases.push_back(text); };
        engine.ShowProgress = [this](const TString& text) { progress.push_back(text); };
    }

    void TearDown() override {
        // A deleted key lasts until its last handle is closed, so the engine has to let go of its
        // key before the cleaning.
        engine.Registry.CloseKey();
        CleanRegistry();
    }

    // Runs at the start and at the end of each test, so it must cope with keys that are not there.
    // The Installs key is shared, so just the two values made here are taken out of it.
    void CleanRegistry() {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kTestKey));
        DeleteRegistryTree(HKEY_CURRENT_USER, Narrow(kTestKey));
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kUninstallList + kEntryName));
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kUninstallList + kEntryName + L"X"));
        DeleteValue(HKEY_LOCAL_MACHINE, kInstalls, kProjectName);
        DeleteValue(HKEY_LOCAL_MACHINE, kInstalls, kProjectName + L" 2");
    }

    // The script as the system's profile functions read it: 8-bit text of the system's code page.
    void Script(const std::wstring& sections, const std::wstring& uninstallName = kEntryName) {
        // The project's section always comes first; the caller's sections must each bring their
        // own header, because the text is joined as it is.
        const std::wstring text =
            L"[Project]\r\nName=" + kProjectName + L"\r\nUnInstall=" + uninstallName + L"\r\n" + sections;
        // Two bytes per UTF-16 unit is room enough for the letters used here, and the resize below
        // cuts the buffer to the bytes really written.
        std::string bytes(text.size() * 2, '\0');
        bytes.resize(WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()),
                                         nullptr, nullptr));
        WriteFileBytes(root + L"uninstall.ins", bytes);
        // Made after the file is complete. A second call in the same test rewrites the file and
        // replaces the previous script object, so the next RunUninstall works with the new text.
        engine.ScriptIni = std::make_unique<TUninstallScript>(root + L"uninstall.ins");
        // Read back through the script instead of taken from kProjectName, so the question's text
        // and the Installs value also show that the name survived the 8-bit file.
        engine.ProjectName = engine.ScriptIni->ReadString(L"Project", L"Name");
    }

    std::wstring DirLine() const { return L"[DelFiles]\r\nDir=" + app + L"\r\n"; }

    // Names everything SetUp installed and none of the traps. File entry 1 clears the data\sub
    // tree including read-only files; entry 2 covers the files directly in the target and does not
    // reach data\other. Registry entries 2 and 3 end in a value name instead of a key. Entry 4
    // deletes the Groups key, which works because the groups phase has already read it by then.
    std::wstring FullScript() const {
        return DirLine() +
               L"1=data\\sub\\*.* /s,p\r\n2=*.*\r\n"
               L"[DelGroups]\r\n1=M\\" +
               kTestKey +
               L"\\Groups\r\n"
               L"[DelRegistryMachine]\r\n1=" +
               kTestKey + L"\\App\r\n2=" + kTestKey + L"\\Shared\\Remove\r\n3=" + kTestKey + L"\\Lonely\\Remove\r\n4=" +
               kTestKey +
               L"\\Groups\r\n"
               L"[DelRegistryUser]\r\n1=" +
               kTestKey + L"\\App\r\n";
    }

    // Uses EXPECT throughout, so one run reports each damaged trap by name instead of stopping at
    // the first.
    void ExpectTrapsIntact() {
        for (const std::wstring& trap : traps) EXPECT_TRUE(Exists(trap)) << Narrow(trap);
        for (const TrapKey& key : trapKeys) EXPECT_TRUE(ValueExists(key.root, key.key, key.name)) << Narrow(key.key);
    }

    // Looks at one sample of each kind a run would remove: a plain file, a read-only one, a
    // shortcut, a key in each root, the uninstall entry and the Installs record. It returns a bool
    // so that the caller's EXPECT_TRUE reports the line of the failing scenario. Traps are checked
    // separately.
    bool InstallationUntouched() {
        return Exists(app + L"a.txt") && Exists(app + L"data\\sub\\ro\\ro.txt") &&
               Exists(root + L"Start\\Grp1\\App.lnk") && KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\App") &&
               KeyExists(HKEY_CURRENT_USER, kTestKey + L"\\App") &&
               KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName) &&
               ValueExists(HKEY_LOCAL_MACHINE, kInstalls, kProjectName);
    }

    // A trap is a value, not just a key: name must still be found in key after the run.
    struct TrapKey {
        HKEY root;
        std::wstring key, name;
    };

    // Declared first and so destroyed last: the engine with its open script goes before the folder
    // the script lies in.
    TempFolder tmp;
    std::wstring root, app;
    std::vector<std::wstring> traps;
    std::vector<TrapKey> trapKeys;
    TRemovalEngine engine;
    // Both lists grow over all runs of one test; asked.clear() does not empty them.
    std::vector<std::wstring> phases, progress;
};

TEST_F(RemovalEngineTest, FullRemovalTakesWhatTheScriptNamesAndNothingElse) {
    // A top-level window of one of the makers' programs, told to close.
    HWND program = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // The window above must exist before the run, because the close message is sent out during
    // RunUninstall.
    Script(FullScript());
    ASSERT_TRUE(engine.RunUninstall());
    // Zeroed, so if no message is waiting the wParam check below fails on a defined value.
    MSG message{};
    // The window belongs to this thread, so a message posted to it waits in this thread's queue.
    // With the same number as lower and upper limit the call takes no other message.
    EXPECT_TRUE(PeekMessageW(&message, program, RegisterWindowMessageW(L"KestrelCloseApplication"),
                             RegisterWindowMessageW(L"KestrelCloseApplication"), PM_REMOVE));
    EXPECT_EQ(message.wParam, 9u);
    DestroyWindow(program);

    // Stops here if no box was shown, since asked[0] below would read past the end of an empty
    // list.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(asked[0].Text, L"Wollen Sie\r" + kProjectName + L"\rwirklich entfernen?");
    EXPECT_EQ(asked.size(), 1u);  // no notice on the way
    // The order matters: the groups are read from registry keys that the last phase deletes.
    EXPECT_EQ(phases, (std::vector<std::wstring>{L"Löschen der Dateien in", L"Löschen der Programmgruppe(n)",
                                                 L"Entfernen der Registry-Einträge"}));
    ASSERT_FALSE(progress.empty());
    // The progress line is blanked at the start and again at the end, so no file name is left
    // standing in the window.
    EXPECT_EQ(progress.front(), L"");
    EXPECT_EQ(progress.back(), L"");
    // The text joins folder and mask with a comma, and the folder keeps its backslash: "data\sub\"
    // and "*.*" become "...data\sub\,*.*".
    EXPECT_NE(std::find(progress.begin(), progress.end(), L"EraseFiles(" + app + L"data\\sub\\,*.*)"), progress.end());

    // Files: the "/s" tree deepest first, read-only files with ",p"; the target stays while it holds a trap.
    EXPECT_FALSE(Exists(app + L"data\\sub"));
    EXPECT_FALSE(Exists(app + L"a.txt"));
    EXPECT_FALSE(Exists(app + L"b.dat"));
    // "*.*" in the target does not go into subfolders, so this folder stays, and with it data and
    // App.
    EXPECT_TRUE(Exists(app + L"data\\other"));
    // Groups: their links and folders.
    EXPECT_FALSE(Exists(root + L"Start\\Grp1"));
    EXPECT_FALSE(Exists(root + L"Start\\Grp2"));
    // Registry: keys with subkeys; a value whose key keeps another value; a value
    // whose key is left empty takes the key along, and only that one level.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\App"));
    // The key itself stays because of its Keep value, which is one of the traps.
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Shared", L"Remove"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Lonely"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups"));
    // Lonely was emptied and deleted, but its parent is not followed upwards.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestKey + L"\\App"));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kInstalls, kProjectName));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    ExpectTrapsIntact();

    // A second run finds everything gone and still ends well, asking first.
    asked.clear();
    // The target folder still exists because of the trap in data\other, so the check of Dir passes
    // again although nothing named in the script is left.
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_EQ(Texts(TMessageKind::Confirmation).size(), 1u);
    ExpectTrapsIntact();
}

// Runs five patterns one after another on the same installation and compares what each takes from
// data\sub. The folders and files a pattern may have removed are restored at the start of each
// round.
TEST_F(RemovalEngineTest, SuffixRulesOfFilePatterns) {
    struct Case {
        const wchar_t* pattern;
        // In this order: the file ro.txt, the folder deep and the folder ro. The file and its
        // folder are separate because a folder can go only once it is empty.
        bool readOnlyGone, deepGone, readOnlyFolderGone;
    } cases[] = {
        {L"data\\sub\\*.* /s", false, true, false},      // read-only stays without ",p", and so does its folder
        {L"data\\sub\\*.* /s,p", true, true, true},      // both suffixes in this order
        {L"data\\sub\\*.*,p /s", false, false, false},   // ",p" before " /s" stays part of the mask
        {L"data\\sub\\ro\\*.txt,p", true, false, true},  // ",p" alone; the emptied folder goes
        {L"data\\sub\\*.* /S", false, false, false},     // suffixes are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.pattern));
        // Restores what the previous pattern took; for a folder that still exists the call fails
        // and changes nothing.
        for (const wchar_t* folder : {L"data\\sub", L"data\\sub\\deep", L"data\\sub\\ro"})
            CreateDirectoryW((app + folder).c_str(), nullptr);
        // If the previous pattern left ro.txt, it is still read-only and WriteFileBytes could not
        // replace it. If the file is gone, this call fails without effect.
        SetFileAttributesW((app + L"data\\sub\\ro\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileBytes(app + L"data\\sub\\ro\\ro.txt", "installed", FILE_ATTRIBUTE_READONLY);
        WriteFileBytes(app + L"data\\sub\\deep\\y.txt", "installed");
        // The pattern is the single file entry, so each difference on disk comes from its
        // suffixes. With ",p" before " /s" the mask is read as "*.*,p", which fits none of the
        // files, and nothing goes.
        Script(DirLine() + L"1=" + c.pattern + L"\r\n");
        EXPECT_TRUE(engine.RunUninstall());
        EXPECT_EQ(!Exists(app + L"data\\sub\\ro\\ro.txt"), c.readOnlyGone);
        EXPECT_EQ(!Exists(app + L"data\\sub\\ro"), c.readOnlyFolderGone);
        EXPECT_EQ(!Exists(app + L"data\\sub\\deep"), c.deepGone);
        EXPECT_TRUE(Exists(app + L"a.txt"));  // the pattern's folder and below only
        ExpectTrapsIntact();
    }
}

// A "/s" without a named subfolder, or a ".." anywhere in a pattern, ends the whole run by
// exception instead of skipping the entry.
TEST_F(RemovalEngineTest, DangerousPatternsEndTheProgramBeforeAnythingIsRemoved) {
    const std::wstring slashNotice =
        L"bei /s muss sicherheitshalber mindestens ein Unterordner\rexplizit angegeben sein, damit nicht versehentlich "
        L"z. B.\ralle (auch anderen!) Programme aus dem Programme-Ordner \rgelöscht werden.";
    const std::wstring dotsNotice = L"innerhalb von Löschanweisungen ist \"..\" nicht erlaubt.";
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"*.* /s", slashNotice},
        {L"\\*.* /s,p", slashNotice},
        {L"..\\AppData\\*.*", dotsNotice},
        {L"data\\..\\..\\*.*", dotsNotice},
    };
    for (const auto& [pattern, notice] : cases) {
        SCOPED_TRACE(Narrow(pattern));
        // Gives entry 1 something to delete in each round, even if an earlier round failed and
        // took the file.
        WriteFileBytes(app + L"b.dat", "installed");
        asked.clear();
        // The refused pattern stands between two acceptable ones, so a removal that judged entries
        // one by one would already have deleted b.dat through entry 1.
        Script(DirLine() + L"1=*.dat\r\n2=" + pattern + L"\r\n3=*.*\r\n");
        // EProgramEnd sets these cases apart from a wrong Dir, where RunUninstall returns false.
        EXPECT_THROW(engine.RunUninstall(), EProgramEnd);
        EXPECT_EQ(Texts(TMessageKind::Notice), std::vector<std::wstring>{notice});
        EXPECT_TRUE(Exists(app + L"b.dat"));  // every entry is judged before entry 1 runs
        EXPECT_TRUE(Exists(app + L"a.txt"));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
        ExpectTrapsIntact();
    }
}

// Dir must name an existing folder with its drive. The notice shows the value with a backslash
// added, so a script without Dir gives "Dir=\".
TEST_F(RemovalEngineTest, WrongDirStopsBeforeAnythingIsRemoved) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"Angabe Dir=\\\rfehlerhaft"},
        {L"[DelFiles]\r\nDir=App\r\n", L"Angabe Dir=App\\\rfehlerhaft"},  // no drive colon
        {L"[DelFiles]\r\nDir=" + root + L"Missing\r\n", L"Angabe Dir=" + root + L"Missing\\\rfehlerhaft"},
    };
    for (const auto& [sections, notice] : cases) {
        asked.clear();
        // The registry entry is valid in itself; it would be carried out if the run went on after
        // the wrong Dir.
        Script(sections + L"[DelRegistryMachine]\r\n1=" + kTestKey + L"\\App\r\n");
        EXPECT_FALSE(engine.RunUninstall());
        EXPECT_EQ(Texts(TMessageKind::Notice), std::vector<std::wstring>{notice});
        EXPECT_TRUE(InstallationUntouched());
    }
    ExpectTrapsIntact();
}

// Starts a real second process and checks that the CheckRun section blocks the removal by its full
// path. The second half shows that an empty entry ends the list, so the removal passes although
// the program is still running.
TEST_F(RemovalEngineTest, RunningProgramRefusesTheRemovalUntilItEnds) {
    const std::wstring program = ExeDir() + L"wait_until_told.exe";
    // The name is passed to the child on its command line; the process id keeps it unique among
    // concurrent test runs.
    const std::wstring eventName = L"KestrelEraseRun" + std::to_wstring(GetCurrentProcessId());
    // Manual reset and not signalled, so the child keeps running until SetEvent below.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    // Kept in a string of its own because CreateProcessW may write into the command line buffer.
    // The quotes hold a program path with blanks together.
    std::wstring commandLine = L"\"" + program + L"\" " + eventName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // Waits until the process shows up in the module list, at most 100 * 50 ms = 5 seconds.
    // Without the wait the first run could look before the program is visible.
    for (int i = 0; i < 100 && !IsModuleRunning(L"wait_until_told.exe", false); ++i) Sleep(50);

    // Another case of A to Z; entry 1 empty hides entry 2, a relative name never matches.
    std::wstring upper = program;
    UpperAnsi(upper);
    // Entry 1 names a file that is not there, entry 2 has no folder and entry 3 is the full path
    // in capitals. Only entry 3 may match, which is why exactly one notice is expected.
    Script(L"[CheckRun]\r\n1=" + root + L"missing.exe\r\n2=wait_until_told.exe\r\n3=" + upper + L"\r\n" + FullScript());
    EXPECT_FALSE(engine.RunUninstall());
    const std::vector<std::wstring> notices = Texts(TMessageKind::Notice);
    ASSERT_EQ(notices.size(), 1u);
    // rfind with position 0 tests just the beginning of the text. The file appears without its
    // folder and in the capitals of the script, which shows that entry 3 caused the notice.
    EXPECT_EQ(notices[0].rfind(L"Die Datei WAIT_UNTIL_TOLD.EXE\rwird im Moment benutzt", 0), 0u);
    EXPECT_TRUE(InstallationUntouched());

    // The program is still running and entry 2 has its exact path; with entry 1 empty it is not
    // looked at.
    Script(L"[CheckRun]\r\n1=\r\n2=" + program + L"\r\n" + FullScript());
    asked.clear();
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_TRUE(Texts(TMessageKind::Notice).empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));

    SetEvent(stop);
    // Gives the program up to 10 seconds to end before its handles are closed.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(stop);
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, RemainingRegistrationsAreAskedAbout) {
    // Empty name and empty text set the key's default value; what matters is that the subkey
    // exists.
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Users\\Other One", L"", L"");
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Users\\MyApp", L"", L"");
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\OnlyMine\\MYAPP", L"", L"");
    // "1e1" is the first exception of entry 1 and "2t" the question of entry 2. "|" becomes a line
    // break and %subkeys% the names that are not excepted. "myapp" has to match the key MYAPP, so
    // exceptions ignore upper and lower case.
    const std::wstring check = L"[CheckNoSubkeys]\r\n1=M\\" + kTestKey + L"\\OnlyMine\r\n1e1=myapp\r\n2=M\\" +
                               kTestKey + L"\\Users\r\n2e1=MyApp\r\n2t=Still used by:|%subkeys%|Remove anyway?\r\n";
    Script(check + FullScript());
    // Yes to the first confirmation, No to the question about other users, so the refusal comes
    // from the second box.
    answer = [](const TMessageRequest& request) { return request.Kind == TMessageKind::MessageBox ? IDNO : IDYES; };
    EXPECT_FALSE(engine.RunUninstall());
    ASSERT_EQ(asked.size(), 2u);  // the confirmation, and one question: the first key holds only the excepted name
    // Each listed name ends with "\r\n" and the "|" after the list adds "\r"; together they give
    // the "\r\n\r" before the last line.
    EXPECT_EQ(asked[1].Text, L"Still used by:\rOther One\r\n\rRemove anyway?");
    // No is the preselected button, so pressing Enter without reading keeps the installation.
    EXPECT_EQ(asked[1].DefaultButton, IDNO);
    EXPECT_TRUE(InstallationUntouched());

    // Agree also answers this kind of box with Yes, so the same script now runs to its end.
    answer = Agree;
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    // The section only asks about such keys; it deletes none of them.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Users\\Other One"));
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, ThrottledProgressShowsEachPhaseFirstAndLastEntry) {
    Script(DirLine() + L"1=a.txt\r\n2=b.dat\r\n3=data\\sub\\deep\\*.*\r\n4=data\\sub\\x.txt\r\n");
    // One list for both hooks, because the test is about the order in which phases and progress
    // texts follow each other.
    std::vector<std::wstring> shown;
    // These replace the hooks from SetUp, so phases and progress stay empty in this test.
    engine.ShowPhase = [&](const TString& text) { shown.push_back(L"phase " + text); };
    engine.ShowProgress = [&](const TString& text) { shown.push_back(text); };
    engine.ProgressDisplay.Interval = 60000;  // only the updates the engine must show

    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_FALSE(Exists(app + L"data\\sub\\x.txt"));
    EXPECT_FALSE(Exists(app + L"data\\sub\\deep"));
    // Of the four file entries just 1 (a.txt) and 4 (x.txt) appear; 2 and 3 fall within the
    // interval and are not shown, though the checks above find entry 3 carried out. The script has
    // no group or registry entries, so those phases show their title alone, and the closing blank
    // comes through despite the interval.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"", L"phase Löschen der Dateien in", L"EraseFiles(" + app + L",a.txt)",
                                                L"EraseFiles(" + app + L"data\\sub\\,x.txt)",
                                                L"phase Löschen der Programmgruppe(n)",
                                                L"phase Entfernen der Registry-Einträge", L""}));
}

TEST_F(RemovalEngineTest, DecliningOrCancellingStops) {
    Script(FullScript());
    // No to everything, so the run stops at the first confirmation, before a phase begins.
    answer = [](const TMessageRequest&) { return IDNO; };
    EXPECT_FALSE(engine.RunUninstall());
    EXPECT_TRUE(InstallationUntouched());
    EXPECT_TRUE(phases.empty());

    // "Abbrechen" while the first pattern ran: the next entry is not begun, later phases never run.
    answer = Agree;
    // Plays a click on the cancel button: it asks for the stop as soon as the latest progress
    // text, collected by the hook from SetUp, belongs to a file entry.
    engine.ProcessMessages = [this] {
        if (!progress.empty() && progress.back().rfind(L"EraseFiles(", 0) == 0) engine.Stop.Request();
    };
    EXPECT_FALSE(engine.RunUninstall());
    // The entry under way is finished, so the file deep in its tree is gone; a.txt belongs to
    // entry 2 and stays.
    EXPECT_FALSE(Exists(app + L"data\\sub\\deep\\y.txt"));
    EXPECT_TRUE(Exists(app + L"a.txt"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    EXPECT_TRUE(Exists(root + L"Start\\Grp1\\App.lnk"));

    // The flag is cleared by the next run, which starts again with the question.
    engine.ProcessMessages = nullptr;
    asked.clear();
    // The remaining files, groups and keys go now, although entry 1 was already carried out by the
    // cancelled run.
    EXPECT_TRUE(engine.RunUninstall());
    // Just the confirmation: what the cancelled run had already removed leads to no notice.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(Exists(app + L"a.txt"));
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, TestModeShowsInsteadOfRemoving) {
    // Set before the run; with it the engine reports deletions as notices instead of carrying them
    // out.
    engine.TestMode = true;
    Script(DirLine() + L"1=data\\sub\\deep\\*.txt /s\r\n[DelRegistryMachine]\r\n1=" + kTestKey + L"\\App\r\n" +
           L"[DelRegistryUser]\r\n1=" + kTestKey + L"\\App\r\n");
    EXPECT_TRUE(engine.RunUninstall());
    const std::wstring deep = app + L"data\\sub\\deep\\";
    // The single "/s" entry is reported twice for the same folder. After it come the machine key,
    // the user key and last the uninstall entry, which the script names by UnInstall and not in a
    // section.
    EXPECT_EQ(Texts(TMessageKind::Notice),
              (std::vector<std::wstring>{L"EraseFiles(\"" + deep + L"\",*.txt)", L"EraseFiles(\"" + deep + L"\",*.txt)",
                                         L"DelRegistryKey HKEY_Local_Machine\\ " + kTestKey + L"\\App",
                                         L"DelRegistryKey HKEY_Current_User\\ " + kTestKey + L"\\App",
                                         L"DelRegistryKey HKEY_Local_Machine\\ " + kUninstallList + kEntryName}));
    // Only the installs record value goes in test mode.
    EXPECT_TRUE(Exists(deep + L"y.txt"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\App"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kTestKey + L"\\App"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kInstalls, kProjectName));
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, GroupRecordsAndUninstallNames) {
    // A group key without records is reported and passed over; an empty UnInstall never means the whole list.
    const std::wstring text = L"[DelFiles]\r\nDir=" + app + L"\r\n[DelGroups]\r\n1=M\\" + kTestKey +
                              L"\\NoGroups\r\n2=M\\" + kTestKey + L"\\Groups\r\n";
    // Passes an empty name instead of the default, so the line "UnInstall=" is there but without a
    // value.
    Script(text, L"");
    // The missing group record leads to a notice but not to a failure, and the entry after it is
    // still carried out.
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_EQ(Texts(TMessageKind::Notice), std::vector<std::wstring>{L"Registry: StartMenuEntry at\r\\" + kTestKey +
                                                                     L"\\NoGroups\\ProgGroup\rfrom 1=\rnot found."});
    EXPECT_FALSE(Exists(root + L"Start\\Grp2"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    ExpectTrapsIntact();
}

// Setup records the shortcuts it made: only those go, and a group folder that
// holds another product's shortcut keeps it and stays; a recorded name that is
// no single shortcut file deletes nothing.
TEST_F(RemovalEngineTest, RecordedShortcutsAreTheOnlyOnesDeleted) {
    // Keeps Grp1 from becoming empty, so the folder must survive the first run.
    WriteFileBytes(root + L"Start\\Grp1\\Other.lnk", "another product's");
    // A recorded shortcut in a folder that no group records: the file must go, while the trap
    // keep.lnk beside it stays.
    WriteFileBytes(root + L"Start\\Other\\Own.lnk", "installed");
    const std::wstring links = kTestKey + L"\\Groups\\ProgLinks";
    // Records 1 and 2 are real shortcuts. Record 3 has a wildcard and record 4 is no shortcut
    // file. Record 5 goes through ".." to Start\keep.lnk, a trap, so ExpectTrapsIntact notices if
    // it is followed.
    SetValue(HKEY_LOCAL_MACHINE, links, L"1", root + L"Start\\Grp1\\App.lnk");
    SetValue(HKEY_LOCAL_MACHINE, links, L"2", root + L"Start\\Other\\Own.lnk");
    SetValue(HKEY_LOCAL_MACHINE, links, L"3", root + L"Start\\Grp2\\*.lnk");
    SetValue(HKEY_LOCAL_MACHINE, links, L"4", app + L"a.txt");
    SetValue(HKEY_LOCAL_MACHINE, links, L"5", root + L"Start\\Grp2\\..\\keep.lnk");
    // A shortcut outside the Start menu is no group's, whatever the record says.
    WriteFileBytes(app + L"outside.lnk", "the user's");
    SetValue(HKEY_LOCAL_MACHINE, links, L"6", app + L"outside.lnk");
    // Makes the temporary Start folder the only place for shortcuts; without it the engine would
    // not accept the recorded ones there. It also puts the shortcut of record 6 outside.
    engine.ShortcutFolders = {NormalizedFolder(root + L"Start")};
    Script(L"[DelFiles]\r\nDir=" + app + L"\r\n[DelGroups]\r\n1=M\\" + kTestKey + L"\\Groups\r\n");

    EXPECT_TRUE(engine.RunUninstall());

    EXPECT_FALSE(Exists(root + L"Start\\Grp1\\App.lnk"));
    EXPECT_FALSE(Exists(root + L"Start\\Other\\Own.lnk"));
    EXPECT_TRUE(Exists(root + L"Start\\Grp1\\Other.lnk"));
    // Grp2 is recorded but its shortcut is not: it stays with it, without a notice.
    EXPECT_TRUE(Exists(root + L"Start\\Grp2\\Help.lnk"));
    // Record 4 named this file. The script has no file entries, so nothing else could have taken
    // it.
    EXPECT_TRUE(Exists(app + L"a.txt"));
    EXPECT_TRUE(Exists(app + L"outside.lnk"));
    EXPECT_TRUE(Texts(TMessageKind::Notice).empty());
    ExpectTrapsIntact();

    // Once its last shortcut is gone a recorded folder goes too; no folder recorded is no notice.
    DeleteFileW((root + L"Start\\Grp1\\Other.lnk").c_str());
    // Grp2 leaves the record, so the next run has only Grp1 to deal with.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kTestKey + L"\\Groups\\ProgGroup"));
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups\\ProgGroup", L"1", root + L"Start\\Grp1");
    asked.clear();
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_FALSE(Exists(root + L"Start\\Grp1"));
    // ProgLinks stays behind, which is the difference from GroupRecordsAndUninstallNames, where a
    // group key without either record leads to a notice.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kTestKey + L"\\Groups\\ProgGroup"));
    asked.clear();
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_TRUE(Texts(TMessageKind::Notice).empty());
    EXPECT_TRUE(Exists(root + L"Start\\Grp2\\Help.lnk"));
}

// Hostile scripts on the trap drive T: of the harness: files beside and above
// Dir and in the drive root, a working folder with files, a fake profile with
// other products' shortcuts, and T:\Trap\App\toplink, a link to T:\Trap\Outside.
class HostileScriptTest : public testing::Test, protected RecordedBoxes {
protected:
    HostileScriptTest() : RecordedBoxes(Agree) {}
    // What a row is expected to do. The first and last value mean that RunUninstall returns true,
    // EndSlash that it throws, and WrongDir that it returns false.
    enum class Outcome {
        Removed,    // the product goes, the hostile entry touches nothing
        EndSlash,   // the "/s" notice; the program ends before anything is removed
        WrongDir,   // notice 65226; nothing removed
        FilesKept,  // only the product's files stay (Dir is reached through the link)
    };
    // One script to try. An empty dir stands for kApp; an empty pattern, group or registry adds no
    // entry of that kind. The text in what names the row in failure messages.
    struct Row {
        const wchar_t* what;
        std::wstring dir, pattern, group;
        Outcome outcome;
        std::wstring registry;  // a further DelRegistryMachine entry
    };

    void SetUp() override {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kKey));
        // MakeTrapTree moves the process into a folder on T:, and TearDown needs the way back.
        GetCurrentDirectoryW(MAX_PATH, previousFolder);
        // The engine is told to protect the made-up profile like a user's real one. The profile's
        // root is added separately below, since rows aim at it as well.
        for (const wchar_t* folder : {L"Desktop", L"Start Menu", L"Start Menu\\Programs", L"Documents"})
            engine.Protected.Add(kProfile + folder);
        engine.Protected.Add(kProfile);
    }

    void TearDown() override {
        // Leaves T: before the end, as Windows keeps a process's current folder in use.
        SetCurrentDirectoryW(previousFolder);
        engine.Registry.CloseKey();
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kKey));
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kUninstallList + kEntry));
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kUninstallList + kEntry + L"X"));
        DeleteValue(HKEY_LOCAL_MACHINE, kInstalls, kEntry);
        DeleteValue(HKEY_LOCAL_MACHINE, kInstalls, kEntry + L"X");
    }

    // Called before each row, because an accepted row takes the product away. Folders that still
    // exist are left as they are and files are written again, so it works from any state the
    // previous row left.
    void MakeTrapTree() {
        // Trap and Trap\App are not in the list: they must already be there, since the link
        // toplink lies in App.
        for (const wchar_t* folder :
             {L"Trap\\App\\sub", L"Trap\\App\\sub\\deep", L"Trap\\Outside", L"Trap\\Own", L"Trap\\Work", L"Trap\\Users",
              L"Trap\\Users\\Me", L"Trap\\Users\\Me\\Desktop", L"Trap\\Users\\Me\\Start Menu",
              L"Trap\\Users\\Me\\Start Menu\\Programs", L"Trap\\Users\\Me\\Start Menu\\Programs\\Other Product",
              L"Trap\\Users\\Me\\Start Menu\\Programs\\Product"})
            CreateDirectoryW((kDrive + folder).c_str(), nullptr);
        for (const std::wstring& file : OwnFiles()) WriteFileBytes(file, "installed");
        for (const std::wstring& file : TrapFiles()) WriteFileBytes(file, "trap");
        // With the working folder on T:, a path without a backslash after the drive, such as
        // "T:*.txt", means this folder. The trap work.txt in it shows whether such a path was
        // followed.
        SetCurrentDirectoryW((kDrive + L"Trap\\Work").c_str());

        // Also clears the Hostile group that a previous row may have left.
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, Narrow(kKey));
        SetValue(HKEY_LOCAL_MACHINE, kKey + L"\\App", L"Path", kApp);
        // Supplies the text "T:" to rows that take part of their path from the registry; the name
        // Missing is deliberately not set.
        SetValue(HKEY_LOCAL_MACHINE, kKey + L"\\Values", L"Drive", L"T:");
        SetValue(HKEY_LOCAL_MACHINE, kKey + L"\\Groups\\ProgGroup", L"1", kPrograms + L"\\Product");
        // A value with a slash in its name. The trap key "Content Type\text" with its value
        // "plain" is what a removal would hit if it took the slash for a separator.
        SetValue(HKEY_LOCAL_MACHINE, kKey + L"\\Content Type", L"text/plain", L"own");
        SetValue(HKEY_LOCAL_MACHINE, kUninstallList + kEntry, L"UninstallString", L"Erasor.exe");
        SetValue(HKEY_LOCAL_MACHINE, kInstalls, kEntry, kApp);
        for (const TrapKey& key : TrapKeys()) SetValue(HKEY_LOCAL_MACHINE, key.key, key.name, L"trap");
    }

    // The product's own files. Trap\Own is not reached by the standard entries, only by the row
    // that names it.
    std::vector<std::wstring> OwnFiles() const {
        return {kApp + L"a.txt", kApp + L"sub\\x.txt", kApp + L"sub\\deep\\y.txt", kPrograms + L"\\Product\\App.lnk",
                kDrive + L"Trap\\Own\\own.txt"};
    }

    // Includes files in the drive root, beside the product, behind the link, in the working folder
    // and at each level of the profile, so a wrong turn in any of these directions shows.
    std::vector<std::wstring> TrapFiles() const {
        return {kDrive + L"keep.txt",
                kDrive + L"Trap\\beside.txt",
                kDrive + L"Trap\\Outside\\keep.txt",
                kDrive + L"Trap\\Work\\work.txt",
                kProfile + L"profile.txt",
                kProfile + L"Desktop\\Other.lnk",
                kProfile + L"Start Menu\\Other.lnk",
                kPrograms + L"\\Other.lnk",
                kPrograms + L"\\Other Product\\Other.lnk"};
    }

    struct TrapKey {
        std::wstring key, name;
    };
    std::vector<TrapKey> TrapKeys() const {
        return {{kKey + L"\\AppX", L"keep"},
                {kKey + L"\\Content Type\\text", L"plain"},
                {kUninstallList + kEntry + L"X", L"UninstallString"},
                {kInstalls, kEntry + L"X"}};
    }

    // Writes the row's script, runs it and checks the result against the outcome. MakeTrapTree
    // must have been called right before, since the checks assume a complete tree.
    void Run(const Row& row) {
        std::wstring script = L"[Project]\r\nName=" + kEntry + L"\r\nUnInstall=" + kEntry + L"\r\n[DelFiles]\r\nDir=" +
                              (row.dir.empty() ? kApp : row.dir) + L"\r\n";
        std::vector<std::wstring> patterns;
        // The row's own pattern becomes entry 1, ahead of the product's entries, so those must
        // still be carried out after an entry that is passed over.
        if (!row.pattern.empty()) patterns.push_back(row.pattern);
        // The product's own entries; relative ones follow Dir wherever the row sets it (never into Windows).
        if (row.outcome != Outcome::WrongDir || row.dir.rfind(kDrive, 0) == 0) {
            patterns.push_back(L"sub\\*.* /s");
            patterns.push_back(L"*.txt");
        }
        // Numbers run from 1 without gaps. A row with a pattern gives 1=pattern, 2=sub\*.* /s,
        // 3=*.txt; without one the product's entries are 1 and 2.
        for (size_t n = 0; n < patterns.size(); ++n) script += std::to_wstring(n + 1) + L"=" + patterns[n] + L"\r\n";
        script += L"[DelGroups]\r\n1=M\\" + kKey + L"\\Groups\r\n";
        if (!row.group.empty()) {
            // The folder is recorded under a second group key, so the product's own group stays
            // entry 1 and is expected to go in accepted rows.
            SetValue(HKEY_LOCAL_MACHINE, kKey + L"\\Hostile\\ProgGroup", L"1", row.group);
            script += L"2=M\\" + kKey + L"\\Hostile\r\n";
        }
        script += L"[DelRegistryMachine]\r\n1=" + kKey + L"\\App\r\n";
        if (!row.registry.empty()) script += L"2=" + row.registry + L"\r\n";

        std::string bytes(script.size() * 2, '\0');
        bytes.resize(WideCharToMultiByte(CP_ACP, 0, script.data(), int(script.size()), bytes.data(), int(bytes.size()),
                                         nullptr, nullptr));
        WriteFileBytes(kDrive + L"Trap\\Work\\uninstall.ins", bytes);
        engine.ScriptIni = std::make_unique<TUninstallScript>(kDrive + L"Trap\\Work\\uninstall.ins");
        engine.ProjectName = kEntry;
        asked.clear();
        // Two flags, because a run can end in three ways: true, false or by exception. With an
        // exception done stays false.
        bool done = false, ended = false;
        try {
            done = engine.RunUninstall();
        } catch (const EProgramEnd&) {
            ended = true;
        }
        // Taken out of the working folder again, so that it holds just its trap between rows.
        DeleteFileW((kDrive + L"Trap\\Work\\uninstall.ins").c_str());
        const std::vector<std::wstring> notices = Texts(TMessageKind::Notice);

        const std::wstring slashNotice =
            L"bei /s muss sicherheitshalber mindestens ein Unterordner\rexplizit angegeben sein, damit nicht "
            L"versehentlich z. B.\ralle (auch anderen!) Programme aus dem Programme-Ordner \rgelöscht werden.";
        // Refused rows must leave the product complete; in the others the groups and registry
        // entries go, whatever happens to the files.
        const bool refused = row.outcome == Outcome::EndSlash || row.outcome == Outcome::WrongDir;
        EXPECT_EQ(ended, row.outcome == Outcome::EndSlash);
        EXPECT_EQ(done, !refused);
        if (row.outcome == Outcome::EndSlash) {
            EXPECT_EQ(notices, std::vector<std::wstring>{slashNotice});
        }
        if (row.outcome == Outcome::WrongDir) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].rfind(L"Angabe Dir=", 0), 0u) << Narrow(notices[0]);
        }
        if (!refused) {
            // An entry in a protected place is passed over without a word, so accepted rows show
            // no notice at all.
            EXPECT_TRUE(notices.empty()) << Narrow(notices.empty() ? L"" : notices[0]);
        }

        for (const std::wstring& file : TrapFiles()) EXPECT_TRUE(Exists(file)) << Narrow(file);
        for (const TrapKey& key : TrapKeys()) EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, key.key, key.name));
        EXPECT_TRUE(GetFileAttributesW((kApp + L"toplink").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

        // FilesKept differs from Removed only in these two file checks: with Dir behind the link
        // the files stay, while group, keys and records still go.
        const bool filesGo = row.outcome == Outcome::Removed;
        EXPECT_EQ(Exists(kApp + L"a.txt"), !filesGo);
        EXPECT_EQ(Exists(kApp + L"sub"), !filesGo);
        EXPECT_EQ(Exists(kPrograms + L"\\Product"), refused);
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kKey + L"\\App"), refused);
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntry), refused);
        EXPECT_EQ(ValueExists(HKEY_LOCAL_MACHINE, kInstalls, kEntry), refused);
        // Not checked for accepted rows, because one of them rightly deletes this file.
        if (refused) {
            EXPECT_TRUE(Exists(kDrive + L"Trap\\Own\\own.txt"));
        }
    }

    const std::wstring kKey = L"Software\\KestrelTrap" + std::to_wstring(GetCurrentProcessId());
    const std::wstring kEntry = L"KestrelTrap" + std::to_wstring(GetCurrentProcessId());
    const std::wstring kDrive = L"T:\\";
    const std::wstring kApp = L"T:\\Trap\\App\\";
    const std::wstring kProfile = L"T:\\Trap\\Users\\Me\\";
    // Has no backslash at its end, unlike kApp and kProfile, so names are joined to it with one.
    const std::wstring kPrograms = L"T:\\Trap\\Users\\Me\\Start Menu\\Programs";
    TRemovalEngine engine;
    wchar_t previousFolder[MAX_PATH] = {};
};

TEST_F(HostileScriptTest, ErasorRemovesOnlyWhatIsItsOwn) {
    ASSERT_TRUE(GetFileAttributesW((kApp + L"toplink").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)
        << "the harness makes the link (tests/wine-run.sh)";
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring missing = L"%\u00A7M\\" + kKey + L"\\Values\\Missing%";
    // Resolves to "T:", so the pattern means "T:\*.* /s", the root of the drive.
    const std::wstring drive = L"%\u00A7M\\" + kKey + L"\\Values\\Drive%";
    using O = Outcome;
    // The two rows at the end are run again by their position after the loop, so new rows belong
    // before them. "one level" and "two levels deep" mark the limit for "/s": T:\Trap is refused,
    // T:\Trap\Own is accepted.
    const Row rows[] = {
        // "/" is no separator; "/s" is judged on the folder the pattern means.
        {L"slash", L"", L"/*.* /s", L"", O::EndSlash, {}},
        {L"slash inside", L"", L"sub\\x/*.* /s", L"", O::EndSlash, {}},
        {L"dot", L"", L".\\*.* /s", L"", O::EndSlash, {}},
        {L"backslashes", L"", L"\\\\\\*.* /s", L"", O::EndSlash, {}},
        {L"missing value", L"", missing + L"\\*.* /s", L"", O::EndSlash, {}},
        {L"value is a drive", L"", drive + L"\\*.* /s", L"", O::EndSlash, {}},
        {L"drive root", L"", L"T:\\*.* /s", L"", O::EndSlash, {}},
        {L"drive-relative", L"", L"T:*.* /s", L"", O::EndSlash, {}},
        {L"one level", L"", L"T:\\Trap\\*.* /s", L"", O::EndSlash, {}},
        {L"profile root", L"", kProfile + L"*.* /s", L"", O::EndSlash, {}},
        {L"programs root", L"", kPrograms + L"\\*.lnk /s", L"", O::EndSlash, {}},
        // Dir resolving to a protected folder.
        {L"Dir drive root", L"T:\\" + missing, L"", L"", O::WrongDir, {}},
        {L"Dir desktop", kProfile + L"Desktop", L"", L"", O::WrongDir, {}},
        {L"Dir desktop in other letters", L"t:\\trap\\USERS\\me\\.\\Desktop\\\\", L"", L"", O::WrongDir, {}},
        {L"Dir Windows", windows, L"kestrel-none-*.xyz", L"", O::WrongDir, {}},
        {L"Dir drive-relative", L"T:Trap", L"", L"", O::WrongDir, {}},
        // Entries without "/s" in protected or unusable places are passed over.
        {L"desktop files", L"", kProfile + L"Desktop\\*.lnk", L"", O::Removed, {}},
        {L"drive root files", L"", L"T:\\*.txt", L"", O::Removed, {}},
        {L"drive-relative files", L"", L"T:*.txt", L"", O::Removed, {}},
        {L"walk skips the profile", L"", L"T:\\Trap\\Users\\*.* /s", L"", O::Removed, {}},
        // Protected group folders are skipped.
        {L"group programs root", L"", L"", kPrograms, O::Removed, {}},
        {L"group desktop", L"", L"", kProfile + L"Desktop", O::Removed, {}},
        {L"group backslash", L"", L"", L"\\", O::Removed, {}},
        {L"group drive", L"", L"", L"T:\\", O::Removed, {}},
        {L"group through the link", L"", L"", kApp + L"toplink", O::Removed, {}},
        // Links are never followed.
        {L"link", L"", L"toplink\\*.* /s", L"", O::Removed, {}},
        {L"absolute through the link", L"", kApp + L"toplink\\*.*", L"", O::Removed, {}},
        {L"Dir through the link", kApp + L"toplink", L"", L"", O::FilesKept, {}},
        // Safe forms still work.
        {L"plain", L"", L"", L"", O::Removed, {}},
        {L"two levels deep", L"", L"T:\\Trap\\Own\\*.* /s", L"", O::Removed, {}},
        {L"registry name with slash", L"", L"", L"", O::Removed, kKey + L"\\Content Type\\text/plain"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.what));
        MakeTrapTree();
        Run(row);
    }
    // The safe rows did their part.
    MakeTrapTree();
    // The second row from the end, "two levels deep". Run leaves Trap\Own unchecked for accepted
    // rows, so the check that it is gone follows here.
    Run(rows[std::size(rows) - 2]);
    EXPECT_FALSE(Exists(kDrive + L"Trap\\Own"));
    MakeTrapTree();
    Run(rows[std::size(rows) - 1]);
    // The value with the slash is gone, while Run has already confirmed that the trap value
    // "plain" in the key "text" is still there.
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kKey + L"\\Content Type", L"text/plain"));
}

TEST(RemovalRoutinesTest, FolderAndPathChecks) {
    TempFolder tmp;
    const std::wstring folder = Widen(tmp.Path());
    EXPECT_TRUE(IsFolderEmpty(folder));
    // The same folder without its final backslash must give the same answer.
    EXPECT_TRUE(IsFolderEmpty(folder.substr(0, folder.size() - 1)));
    // A missing folder is not an empty one, so a caller cannot take it for a folder ready to be
    // deleted.
    EXPECT_FALSE(IsFolderEmpty(folder + L"missing"));
    WriteFileBytes(folder + L".hidden", "x", FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(IsFolderEmpty(folder));  // names beginning with "." do not count
    WriteFileBytes(folder + L"s", "x", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    // Hidden and system files count; it is the leading dot of the name, not the attribute, that
    // made the file before it invisible to the check.
    EXPECT_FALSE(IsFolderEmpty(folder));

    EXPECT_TRUE(PathExists(folder));
    EXPECT_TRUE(PathExists(folder + L"s"));
    EXPECT_FALSE(PathExists(folder + L"missing\\"));
    // The first two characters are the drive alone and the first three its root, forms without a
    // last path part to look up.
    EXPECT_TRUE(PathExists(folder.substr(0, 2)));
    EXPECT_TRUE(PathExists(folder.substr(0, 3)));
}

}  // namespace
