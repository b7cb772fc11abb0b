// The removal engine on real files and the real registry, in the wide build
// Erasor links. Every scenario surrounds the installation with traps (files
// and keys the script does not name) and checks each of them afterwards.
#include "removal_engine.h"

#include "message_boxes.h"
#include "program_paths.h"
#include "running_programs.h"
#include "text_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "registry_probe.h"
#include "temp_folder.h"
#include "wide_text.h"

namespace {

const std::wstring kTestKey = L"Software\\KestrelEraseTest" + std::to_wstring(GetCurrentProcessId());
const std::wstring kUninstallList = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::wstring kEntryName = L"KestrelEraseTest" + std::to_wstring(GetCurrentProcessId());
const std::wstring kInstalls = L"Software\\Kestrel\\Installs";
const std::wstring kProjectName = L"Erase Test Ä";

std::string Narrow(const std::wstring& text) {
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()),
                                     nullptr, nullptr));
    return bytes;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    SetFileAttributesW(path.c_str(), attributes);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The registry as the shipped 32-bit uninstaller sees it (the probe's 32-bit view).
// Wide calls of its own: names such as the project's hold letters beyond ASCII.
void SetValue(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY handle;
    ASSERT_EQ(
        RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &handle, nullptr),
        ERROR_SUCCESS)
        << Narrow(key);
    RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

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

bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS) return false;
    const bool found = RegQueryValueExW(handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return found;
}

class RemovalEngineTest : public testing::Test {
protected:
    void SetUp() override {
        root = Widen(tmp.Path());
        app = root + L"App\\";
        CleanRegistry();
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
        for (const std::wstring& trap : traps) WriteFileBytes(trap, "trap");

        // Registry of the installation, with traps beside every key removed.
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\App\\Sub", L"v", L"1");
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\App", L"Path", app);
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Shared", L"Remove", L"1");
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Lonely", L"Remove", L"1");
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups\\ProgGroup", L"1", root + L"Start\\Grp1");
        SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups\\ProgGroup", L"2", root + L"Start\\Grp2");
        SetValue(HKEY_CURRENT_USER, kTestKey + L"\\App", L"Window", L"1");
        SetValue(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName, L"UninstallString", L"Erasor.exe");
        SetValue(HKEY_LOCAL_MACHINE, kInstalls, kProjectName, app);
        trapKeys = {{HKEY_LOCAL_MACHINE, kTestKey + L"\\AppX", L"keep"},
                    {HKEY_LOCAL_MACHINE, kTestKey + L"\\Ap", L"keep"},
                    {HKEY_LOCAL_MACHINE, kTestKey + L"\\Shared", L"Keep"},
                    {HKEY_CURRENT_USER, kTestKey + L"\\AppX", L"keep"},
                    {HKEY_LOCAL_MACHINE, kUninstallList + kEntryName + L"X", L"UninstallString"},
                    {HKEY_LOCAL_MACHINE, kInstalls, kProjectName + L" 2"}};
        for (const TrapKey& key : trapKeys) SetValue(key.root, key.key, key.name, L"trap");

        responder = std::make_unique<TScopedMessageResponder>([this](const TMessageRequest& request) {
            asked.push_back(request);
            return answer ? answer(request) : (request.Kind == TMessageKind::Notice ? IDOK : IDYES);
        });
        engine.ShowPhase = [this](const TString& text) { phases.push_back(text); };
        engine.ShowProgress = [this](const TString& text) { progress.push_back(text); };
    }

    void TearDown() override {
        responder.reset();
        engine.Registry.CloseKey();
        CleanRegistry();
    }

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
        const std::wstring text =
            L"[Project]\r\nName=" + kProjectName + L"\r\nUnInstall=" + uninstallName + L"\r\n" + sections;
        std::string bytes(text.size() * 2, '\0');
        bytes.resize(WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()),
                                         nullptr, nullptr));
        WriteFileBytes(root + L"uninstall.ins", bytes);
        engine.ScriptIni = std::make_unique<TUninstallScript>(root + L"uninstall.ins");
        engine.ProjectName = engine.ScriptIni->ReadString(L"Project", L"Name");
    }

    std::wstring DirLine() const { return L"[DelFiles]\r\nDir=" + app + L"\r\n"; }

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

    void ExpectTrapsIntact() {
        for (const std::wstring& trap : traps) EXPECT_TRUE(Exists(trap)) << Narrow(trap);
        for (const TrapKey& key : trapKeys) EXPECT_TRUE(ValueExists(key.root, key.key, key.name)) << Narrow(key.key);
    }

    bool InstallationUntouched() {
        return Exists(app + L"a.txt") && Exists(app + L"data\\sub\\ro\\ro.txt") &&
               Exists(root + L"Start\\Grp1\\App.lnk") && KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\App") &&
               KeyExists(HKEY_CURRENT_USER, kTestKey + L"\\App") &&
               KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName) &&
               ValueExists(HKEY_LOCAL_MACHINE, kInstalls, kProjectName);
    }

    std::vector<std::wstring> Texts(TMessageKind kind) const {
        std::vector<std::wstring> texts;
        for (const TMessageRequest& request : asked)
            if (request.Kind == kind) texts.push_back(request.Text);
        return texts;
    }

    struct TrapKey {
        HKEY root;
        std::wstring key, name;
    };

    TempFolder tmp;
    std::wstring root, app;
    std::vector<std::wstring> traps;
    std::vector<TrapKey> trapKeys;
    TRemovalEngine engine;
    std::unique_ptr<TScopedMessageResponder> responder;
    std::function<int(const TMessageRequest&)> answer;
    std::vector<TMessageRequest> asked;
    std::vector<std::wstring> phases, progress;
};

TEST_F(RemovalEngineTest, FullRemovalTakesWhatTheScriptNamesAndNothingElse) {
    // A top-level window of one of the makers' programs, told to close.
    HWND program = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    Script(FullScript());
    ASSERT_TRUE(engine.RunUninstall());
    MSG message{};
    EXPECT_TRUE(PeekMessageW(&message, program, RegisterWindowMessageW(L"KestrelCloseApplication"),
                             RegisterWindowMessageW(L"KestrelCloseApplication"), PM_REMOVE));
    EXPECT_EQ(message.wParam, 9u);
    DestroyWindow(program);

    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].Kind, TMessageKind::Confirmation);
    EXPECT_EQ(asked[0].Text, L"Wollen Sie\r" + kProjectName + L"\rwirklich entfernen?");
    EXPECT_EQ(asked.size(), 1u);  // no notice on the way
    EXPECT_EQ(phases, (std::vector<std::wstring>{L"Löschen der Dateien in", L"Löschen der Programmgruppe(n)",
                                                 L"Entfernen der Registry-Einträge"}));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), L"");
    EXPECT_EQ(progress.back(), L"");
    EXPECT_NE(std::find(progress.begin(), progress.end(), L"EraseFiles(" + app + L"data\\sub\\,*.*)"), progress.end());

    // Files: the "/s" tree deepest first, read-only files with ",p"; the target stays while it holds a trap.
    EXPECT_FALSE(Exists(app + L"data\\sub"));
    EXPECT_FALSE(Exists(app + L"a.txt"));
    EXPECT_FALSE(Exists(app + L"b.dat"));
    EXPECT_TRUE(Exists(app + L"data\\other"));
    // Groups: their links and folders.
    EXPECT_FALSE(Exists(root + L"Start\\Grp1"));
    EXPECT_FALSE(Exists(root + L"Start\\Grp2"));
    // Registry: keys with subkeys; a value whose key keeps another value; a value
    // whose key is left empty takes the key along, and only that one level.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\App"));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Shared", L"Remove"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Lonely"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Groups"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTestKey + L"\\App"));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, kInstalls, kProjectName));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    ExpectTrapsIntact();

    // A second run finds everything gone and still ends well, asking first.
    asked.clear();
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_EQ(Texts(TMessageKind::Confirmation).size(), 1u);
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, SuffixRulesOfFilePatterns) {
    struct Case {
        const wchar_t* pattern;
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
        for (const wchar_t* folder : {L"data\\sub", L"data\\sub\\deep", L"data\\sub\\ro"})
            CreateDirectoryW((app + folder).c_str(), nullptr);
        SetFileAttributesW((app + L"data\\sub\\ro\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileBytes(app + L"data\\sub\\ro\\ro.txt", "installed", FILE_ATTRIBUTE_READONLY);
        WriteFileBytes(app + L"data\\sub\\deep\\y.txt", "installed");
        Script(DirLine() + L"1=" + c.pattern + L"\r\n");
        EXPECT_TRUE(engine.RunUninstall());
        EXPECT_EQ(!Exists(app + L"data\\sub\\ro\\ro.txt"), c.readOnlyGone);
        EXPECT_EQ(!Exists(app + L"data\\sub\\ro"), c.readOnlyFolderGone);
        EXPECT_EQ(!Exists(app + L"data\\sub\\deep"), c.deepGone);
        EXPECT_TRUE(Exists(app + L"a.txt"));  // the pattern's folder and below only
        ExpectTrapsIntact();
    }
}

TEST_F(RemovalEngineTest, DangerousPatternsEndTheProgramAndKeepWhatWasRemoved) {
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
        WriteFileBytes(app + L"b.dat", "installed");
        asked.clear();
        Script(DirLine() + L"1=*.dat\r\n2=" + pattern + L"\r\n3=*.*\r\n");
        EXPECT_THROW(engine.RunUninstall(), EProgramEnd);
        EXPECT_EQ(Texts(TMessageKind::Notice), std::vector<std::wstring>{notice});
        EXPECT_FALSE(Exists(app + L"b.dat"));  // entry 1 ran before
        EXPECT_TRUE(Exists(app + L"a.txt"));   // entry 3 never did
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
        ExpectTrapsIntact();
    }
}

TEST_F(RemovalEngineTest, WrongDirStopsBeforeAnythingIsRemoved) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"Angabe Dir=\\\rfehlerhaft"},
        {L"[DelFiles]\r\nDir=App\r\n", L"Angabe Dir=App\\\rfehlerhaft"},  // no drive colon
        {L"[DelFiles]\r\nDir=" + root + L"Missing\r\n", L"Angabe Dir=" + root + L"Missing\\\rfehlerhaft"},
    };
    for (const auto& [sections, notice] : cases) {
        asked.clear();
        Script(sections + L"[DelRegistryMachine]\r\n1=" + kTestKey + L"\\App\r\n");
        EXPECT_FALSE(engine.RunUninstall());
        EXPECT_EQ(Texts(TMessageKind::Notice), std::vector<std::wstring>{notice});
        EXPECT_TRUE(InstallationUntouched());
    }
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, RunningProgramRefusesTheRemovalUntilItEnds) {
    const std::wstring program = ExeDir() + L"wait_until_told.exe";
    const std::wstring eventName = L"KestrelEraseRun" + std::to_wstring(GetCurrentProcessId());
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring commandLine = L"\"" + program + L"\" " + eventName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    for (int i = 0; i < 100 && !IsModuleRunning(L"wait_until_told.exe", false); ++i) Sleep(50);

    // Another case of A to Z; entry 1 empty hides entry 2, a relative name never matches.
    std::wstring upper = program;
    UpperAnsi(upper);
    Script(L"[CheckRun]\r\n1=" + root + L"missing.exe\r\n2=wait_until_told.exe\r\n3=" + upper + L"\r\n" + FullScript());
    EXPECT_FALSE(engine.RunUninstall());
    const std::vector<std::wstring> notices = Texts(TMessageKind::Notice);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind(L"Die Datei WAIT_UNTIL_TOLD.EXE\rwird im Moment benutzt", 0), 0u);
    EXPECT_TRUE(InstallationUntouched());

    Script(L"[CheckRun]\r\n1=\r\n2=" + program + L"\r\n" + FullScript());
    asked.clear();
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_TRUE(Texts(TMessageKind::Notice).empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));

    SetEvent(stop);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(stop);
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, RemainingRegistrationsAreAskedAbout) {
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Users\\Other One", L"", L"");
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\Users\\MyApp", L"", L"");
    SetValue(HKEY_LOCAL_MACHINE, kTestKey + L"\\OnlyMine\\MYAPP", L"", L"");
    const std::wstring check = L"[CheckNoSubkeys]\r\n1=M\\" + kTestKey + L"\\OnlyMine\r\n1e1=myapp\r\n2=M\\" +
                               kTestKey + L"\\Users\r\n2e1=MyApp\r\n2t=Still used by:|%subkeys%|Remove anyway?\r\n";
    Script(check + FullScript());
    answer = [](const TMessageRequest& request) { return request.Kind == TMessageKind::MessageBox ? IDNO : IDYES; };
    EXPECT_FALSE(engine.RunUninstall());
    ASSERT_EQ(asked.size(), 2u);  // the confirmation, and one question: the first key holds only the excepted name
    EXPECT_EQ(asked[1].Text, L"Still used by:\rOther One\r\n\rRemove anyway?");
    EXPECT_EQ(asked[1].DefaultButton, IDNO);
    EXPECT_TRUE(InstallationUntouched());

    answer = nullptr;
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey + L"\\Users\\Other One"));
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, ThrottledProgressShowsEachPhaseFirstAndLastEntry) {
    Script(DirLine() + L"1=a.txt\r\n2=b.dat\r\n3=data\\sub\\deep\\*.*\r\n4=data\\sub\\x.txt\r\n");
    std::vector<std::wstring> shown;
    engine.ShowPhase = [&](const TString& text) { shown.push_back(L"phase " + text); };
    engine.ShowProgress = [&](const TString& text) { shown.push_back(text); };
    engine.ProgressDisplay.Interval = 60000;  // only the updates the engine must show

    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_FALSE(Exists(app + L"data\\sub\\x.txt"));
    EXPECT_FALSE(Exists(app + L"data\\sub\\deep"));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"", L"phase Löschen der Dateien in", L"EraseFiles(" + app + L",a.txt)",
                                                L"EraseFiles(" + app + L"data\\sub\\,x.txt)",
                                                L"phase Löschen der Programmgruppe(n)",
                                                L"phase Entfernen der Registry-Einträge", L""}));
}

TEST_F(RemovalEngineTest, DecliningOrCancellingStops) {
    Script(FullScript());
    answer = [](const TMessageRequest&) { return IDNO; };
    EXPECT_FALSE(engine.RunUninstall());
    EXPECT_TRUE(InstallationUntouched());
    EXPECT_TRUE(phases.empty());

    // "Abbrechen" while the first pattern ran: the next entry is not begun, later phases never run.
    answer = nullptr;
    engine.ProcessMessages = [this] {
        if (!progress.empty() && progress.back().rfind(L"EraseFiles(", 0) == 0) engine.CancelPressed = true;
    };
    EXPECT_FALSE(engine.RunUninstall());
    EXPECT_FALSE(Exists(app + L"data\\sub\\deep\\y.txt"));
    EXPECT_TRUE(Exists(app + L"a.txt"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    EXPECT_TRUE(Exists(root + L"Start\\Grp1\\App.lnk"));

    // The flag is cleared by the next run, which starts again with the question.
    engine.ProcessMessages = nullptr;
    asked.clear();
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(Exists(app + L"a.txt"));
    ExpectTrapsIntact();
}

TEST_F(RemovalEngineTest, TestModeShowsInsteadOfRemoving) {
    engine.TestMode = true;
    Script(DirLine() + L"1=data\\sub\\deep\\*.txt /s\r\n[DelRegistryMachine]\r\n1=" + kTestKey + L"\\App\r\n" +
           L"[DelRegistryUser]\r\n1=" + kTestKey + L"\\App\r\n");
    EXPECT_TRUE(engine.RunUninstall());
    const std::wstring deep = app + L"data\\sub\\deep\\";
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
    Script(text, L"");
    EXPECT_TRUE(engine.RunUninstall());
    EXPECT_EQ(Texts(TMessageKind::Notice), std::vector<std::wstring>{L"Registry: StartMenuEntry at\r\\" + kTestKey +
                                                                     L"\\NoGroups\\ProgGroup\rfrom 1=\rnot found."});
    EXPECT_FALSE(Exists(root + L"Start\\Grp2"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + kEntryName));
    ExpectTrapsIntact();
}

TEST(RemovalRoutinesTest, FolderAndPathChecks) {
    TempFolder tmp;
    const std::wstring folder = Widen(tmp.Path());
    EXPECT_TRUE(IsFolderEmpty(folder));
    EXPECT_TRUE(IsFolderEmpty(folder.substr(0, folder.size() - 1)));
    EXPECT_FALSE(IsFolderEmpty(folder + L"missing"));
    WriteFileBytes(folder + L".hidden", "x", FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(IsFolderEmpty(folder));  // names beginning with "." do not count
    WriteFileBytes(folder + L"s", "x", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(IsFolderEmpty(folder));

    EXPECT_TRUE(PathExists(folder));
    EXPECT_TRUE(PathExists(folder + L"s"));
    EXPECT_FALSE(PathExists(folder + L"missing\\"));
    EXPECT_TRUE(PathExists(folder.substr(0, 2)));
    EXPECT_TRUE(PathExists(folder.substr(0, 3)));
}

}  // namespace
