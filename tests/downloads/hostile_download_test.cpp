// The real Setup.exe fetching a part's web folder from a server that is
// hostile or broken (tests/downloads/hostile_server.py on 127.0.0.1, started
// by tests/downloads/hostile-downloads.sh): each case installs what it may,
// says in its boxes why the rest is not copied, and leaves nothing outside
// the target folder, no ".~dl" file and the old good file as it was.
#include "program_paths.h"
#include "registry_probe.h"
#include "robot.h"
#include "sha256.h"
#include "temp_folder.h"
#include "window_asserts.h"

#include "../../setup/resource.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test describes a web folder and the expected result as a Case, and the fixture plays it
// against a real Setup process. Publish writes the folder the server reads from, Start writes
// install.ins and launches Setup, AnswerUntilTheSummary clicks through the boxes and collects
// their texts, and Run compares these with Said before CheckTarget compares the files. The tests
// that interrupt a transfer call these pieces themselves, since they must act between the start
// and the end. Requested reads the server's log to show what was never asked for. The process id
// makes the project name, and so its registry record, belong to this run alone.
const std::string kId = std::to_string(GetCurrentProcessId());
const std::string kProject = "KestrelWebE2E" + kId;
const char kCaption[] = "Kestrel Web E2E";
// The list's time for every file: 1980, before every file already in place.
const std::string kListed = "2162688";

// An unset variable gives length 0, and one that does not fit gives the size needed, at least
// MAX_PATH; both become "", which the tests reject with an assertion.
std::string Variable(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? value : "";
}

// Creates the folders on the way, so "sub/fine.txt" works. Binary mode keeps line ends as given,
// as the listed sizes and the digests count exact bytes.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be read gives "", the same as an empty one.
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The tests fill this by position, so the order of the members matters; the last three have
// defaults and may be left off. Name is both the folder below the web root and the last part of
// the URL.
struct Case {
    const char* Name;
    std::string List;                           // tocopy.txt
    std::map<std::string, std::string> Served;  // further files of the web folder
    std::map<std::string, std::string> Old;     // files in the target folder before
    // The whole content, with old files that must survive; only Setup's own "Deinst.ins" is left
    // out of the comparison.
    std::map<std::string, std::string> After;   // what the target folder must then hold
    // Empty means that no box at all may come before the summary.
    std::vector<std::string> Said;              // each is part of one box, in this order
    bool Verified = false;                      // with tocopy.sha256 and URLSha1
    // Changes the web folder after its digests were written.
    std::function<void(const fs::path& web)> Tamper = nullptr;
    std::string Url = "";  // of the server; the plain one when empty
};

// Trusts a certificate as a root of the machine while it lives.
class TTrustedRoot {
public:
    // Failures are not reported here but leave added_ null, so a test must ask Trusted() before
    // relying on the certificate.
    explicit TTrustedRoot(const std::string& file) {
        const std::string der = ReadBytes(file);
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
        if (store_ && !der.empty())
            CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                             DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_);
        // Written for Setup, another process, to see now.
        if (added_) CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    ~TTrustedRoot() {
        // The certificate goes before the store it belongs to is closed, and the machine's trust
        // ends with this object.
        if (added_) CertDeleteCertificateFromStore(added_);  // frees it too
        if (store_) CertCloseStore(store_, 0);
    }
    bool Trusted() const { return added_ != nullptr; }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT added_ = nullptr;
};

class HostileDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(webRoot.empty() || webUrl.empty())
            << "run tests/downloads/hostile-downloads.sh, which starts the server";
        // Setup and the install.ins that Start writes lie together in a fresh folder, apart from
        // the build folder.
        ASSERT_TRUE(CopyFileA((ExeDir() + "Setup.exe").c_str(), (medium / "Setup.exe").c_str(), FALSE));
        // A child process inherits the environment as it is at its start, so this must come before
        // Start. The 3000 ms are the "3 s" that the box of the "silent" case names.
        SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", "3000");
    }
    void TearDown() override {
        // A null value removes the variable, so it does not reach the next test.
        SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", nullptr);
        DeleteRegistryValue(HKEY_LOCAL_MACHINE, "Software\\Kestrel\\Installs", kProject);
    }

    // The web folder of a case, with its digests when verified; gives the URLSha1 line.
    std::string Publish(const Case& c) {
        const fs::path web = fs::path(webRoot) / c.Name;
        WriteBytes(web / "tocopy.txt", c.List);
        for (const auto& [name, bytes] : c.Served) WriteBytes(web / name, bytes);
        std::string keys;
        if (c.Verified) {
            // Digests are taken of the list and of the files in Served only. A file that is listed
            // but not served therefore has no line, which is what the "hash-missing-line" case
            // uses.
            std::string digests = Sha256Hex(c.List) + "  tocopy.txt\n";
            for (const auto& [name, bytes] : c.Served) digests += Sha256Hex(bytes) + "  " + name + "\n";
            WriteBytes(web / "tocopy.sha256", digests);
            // Closes the chain: install.ins vouches for tocopy.sha256, and that file for the list
            // and each served file. The value under URLSha1 is a SHA-256 digest.
            keys = "URLSha1=" + Sha256Hex(digests) + "\r\n";
        }
        // Must come after the digests, or they would match the changed files and nothing would be
        // refused.
        if (c.Tamper) c.Tamper(web);
        return keys;
    }

    // partKeys must be empty or end in a line break, because "Icon=-" follows it directly. Gives
    // null when Setup's window does not appear.
    HWND Start(const std::string& partKeys) {
        medium.WriteFile("install.ins", "[Project]\r\nHeadLine=" + std::string(kCaption) + "\r\nName=" + kProject +
                                            "\r\nPath=" + target + "\r\nMemo=Bitte warten.\r\nPart1=Web\r\n\r\n[Web]\r\n" +
                                            partKeys + "Icon=-\r\n");
        // Replaces the Program of the case before, as one test may run several cases with the same
        // fixture.
        setup = std::make_unique<robot::Program>("\"" + (medium / "Setup.exe") + "\"", medium.Path());
        window = robot::WaitForWindow(setup->Id(), kCaption);
        return window;
    }

    // A message box of Setup's other than its window, within the time given.
    HWND NextBox(DWORD milliseconds) {
        return robot::WaitForWindowThat(
            setup->Id(), "message box with OK or Yes beside the window",
            [&](HWND candidate) {
                // "#32770" is the window class of Windows dialogs. Asking for an OK or Yes button
                // as well passes over dialogs that cannot be answered.
                return candidate != window && robot::ClassName(candidate) == "#32770" &&
                       (robot::Child(candidate, IDOK) || robot::Child(candidate, IDYES));
            },
            milliseconds);
    }

    // Answers every box with OK (or Yes) until the summary; gives the texts before it.
    std::vector<std::string> AnswerUntilTheSummary() {
        std::vector<std::string> texts;
        // The bound ends the loop should Setup keep opening boxes; the longest case here, "names",
        // expects 12 before the summary.
        for (int i = 0; i < 60; ++i) {
            HWND box = NextBox(60000);
            EXPECT_FOUND(box) << "after: " << (texts.empty() ? "" : texts.back());
            if (!box) return texts;
            const std::string text = robot::StaticText(box);
            HWND button = robot::Child(box, IDOK) ? robot::Child(box, IDOK) : robot::Child(box, IDYES);
            robot::Click(button);
            // Without this wait NextBox could find the same box again and its text would be
            // recorded twice.
            robot::WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 20000);
            // Tests the beginning of the text only. The summary is answered like the others but
            // not returned, so a case without trouble gives an empty vector.
            if (text.rfind("Kopieren von Dateien:", 0) == 0) break;
            texts.push_back(text);
        }
        // Setup's own OK button shows only after the summary; pressing it lets the process end,
        // which must be with code 0.
        robot::WaitUntil([&] { return IsWindowVisible(robot::Child(window, IDC_BitBtnOK)) != FALSE; }, 20000);
        robot::Click(robot::Child(window, IDC_BitBtnOK));
        EXPECT_EQ(setup->WaitForExit(), 0);
        return texts;
    }

    // Nothing outside the target folder, no partial download in it, and the
    // target holds exactly what the case gives (old files included).
    void CheckTarget(const Case& c) {
        // The target is the one entry expected in destination, so a name that climbs out of it by
        // one level shows up here.
        for (const auto& entry : fs::directory_iterator(destination.Path()))
            EXPECT_EQ(entry.path().filename(), "Web") << "outside the target: " << entry.path();
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
            if (!entry.is_regular_file()) continue;
            std::string name = fs::relative(entry.path(), target).string();
            // Windows gives backslashes, while the keys of After use "/", as in "sub/fine.txt".
            std::replace(name.begin(), name.end(), '\\', '/');
            EXPECT_NE(entry.path().extension(), ".~dl") << "a partial download is left: " << name;
            if (name != "Deinst.ins") found[name] = ReadBytes(entry.path());
        }
        // Comparing whole maps catches a missing file, an extra one and changed bytes alike.
        EXPECT_EQ(found, c.After);
    }

    void Run(const Case& c) {
        SCOPED_TRACE(c.Name);
        // The cases of one test share this folder, so what the last one installed has to go first.
        fs::remove_all(target);
        for (const auto& [name, bytes] : c.Old) WriteBytes(fs::path(target) / name, bytes);
        const std::string keys = Publish(c);
        // Name and "/" complete the URL, so the server's address must itself end in "/". A failure
        // here leaves Run only; a loop over cases goes on with the next.
        ASSERT_FOUND(Start("URLDir1=" + (c.Url.empty() ? webUrl : c.Url) + c.Name + "/\r\n" + keys));
        robot::Click(robot::Child(window, IDC_BitBtnInstallNow));
        const std::vector<std::string> said = AnswerUntilTheSummary();
        // Only moves forward, which enforces the order. It stays on a box that matched, so two
        // parts may be found in the same box, and boxes that no part mentions are passed over.
        std::size_t at = 0;
        for (const std::string& part : c.Said) {
            while (at < said.size() && said[at].find(part) == std::string::npos) ++at;
            EXPECT_LT(at, said.size()) << "no box says \"" << part << "\" (in order); said: "
                                       << ::testing::PrintToString(said);
        }
        // With nothing expected the comparison is strict: any box before the summary fails the
        // case.
        if (c.Said.empty()) {
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
        }
        CheckTarget(c);
    }

    // The paths of a case's web folder that the server was asked for.
    std::vector<std::string> Requested(const std::string& caseName) {
        // The log is shared by all cases, so lines are picked by their "/case/" beginning. For
        // "/names/good.txt" the name has 5 characters and the two slashes make 7, which leaves
        // "good.txt".
        std::vector<std::string> paths;
        std::ifstream log(fs::path(webRoot) / "requests.log");
        for (std::string line; std::getline(log, line);)
            if (line.rfind("/" + caseName + "/", 0) == 0) paths.push_back(line.substr(caseName.size() + 2));
        return paths;
    }

    const std::string webRoot = Variable("KESTREL_TEST_WEB_ROOT");
    const std::string webUrl = Variable("KESTREL_TEST_WEB_URL");
    TempFolder medium;
    TempFolder destination;
    // Must stay below destination, since members are initialised in the order they are declared.
    const std::string target = destination / "Web\\";
    // Declared after the folders and so destroyed before them: Setup is ended before the folder it
    // runs from is removed.
    std::unique_ptr<robot::Program> setup;
    HWND window = nullptr;
};

// Listed with 4 bytes, the length of "good". Placed after a bad entry, it shows that Setup goes on
// with the rest of the list.
const std::string kGood = kListed + ",4,good.txt\r\n";

TEST_F(HostileDownloads, BrokenServersFailTheFileAndTheListGoesOn) {
    const Case cases[] = {
        {"endless", kListed + ",16,endless.bin\r\n" + kGood, {{"good.txt", "good"}}, {{"endless.bin", "old!"}},
         {{"endless.bin", "old!"}, {"good.txt", "good"}},
         {"endless.bin\rDer Server sendete mehr als die erwarteten 16 Bytes", "endless.bin nicht kopiert!"}},
        {"silent", kListed + ",16,silent.bin\r\n" + kGood, {{"good.txt", "good"}}, {{"silent.bin", "old!"}},
         {{"silent.bin", "old!"}, {"good.txt", "good"}},
         {"silent.bin\rZeitüberschreitung: der Server hat 3 s lang nichts gesendet", "silent.bin nicht kopiert!"}},
        {"trickle", kListed + ",100,trickle.bin\r\n" + kGood, {{"good.txt", "good"}}, {{"trickle.bin", "old!"}},
         {{"trickle.bin", "old!"}, {"good.txt", "good"}},
         {"trickle.bin\rZeitüberschreitung: die Übertragung dauerte länger als", "trickle.bin nicht kopiert!"}},
        {"partial", kListed + ",16,partial.bin\r\n" + kGood, {{"good.txt", "good"}}, {{"partial.bin", "old!"}},
         {{"partial.bin", "old!"}, {"good.txt", "good"}},
         {"partial.bin\rDer Server antwortete mit 206 Partial Content", "partial.bin nicht kopiert!"}},
        {"elsewhere", kListed + ",4,elsewhere.bin\r\n" + kGood, {{"good.txt", "good"}}, {},
         {{"good.txt", "good"}},
         {"elsewhere.bin\rUmleitung auf einen anderen Server abgelehnt: http://localhost:", "elsewhere.bin nicht kopiert!"}},
    };
    for (const Case& c : cases) Run(c);
}

// A server whose certificate is not trusted gives nothing; once it is, a
// redirection to http is refused and the rest of the list still comes over https.
TEST_F(HostileDownloads, HttpsIsNeverRedirectedToHttp) {
    const std::string tlsUrl = Variable("KESTREL_TEST_WEB_TLS_URL");
    ASSERT_FALSE(tlsUrl.empty());
    Case untrusted{"tls", kListed + ",4,good.txt\r\n", {{"good.txt", "good"}}, {}, {},
                   {"tocopy.txt\rKeine sichere Verbindung (TLS) zum Server möglich", "tocopy.txt nicht gefunden!"}};
    untrusted.Url = tlsUrl;
    // Has to run before the certificate is trusted below; without a secure connection not even the
    // list is fetched, so the target stays empty.
    Run(untrusted);
    // Lives to the end of the test and so covers the second Run.
    TTrustedRoot root(Variable("KESTREL_TEST_WEB_CERT"));
    ASSERT_TRUE(root.Trusted());
    Case c{"tls", kListed + ",4,tohttp.bin\r\n" + kGood, {{"good.txt", "good"}}, {}, {{"good.txt", "good"}},
           {"tohttp.bin\rUmleitung von https auf http abgelehnt: http://127.0.0.1:", "tohttp.bin nicht kopiert!"}};
    c.Url = tlsUrl;
    Run(c);
}

TEST_F(HostileDownloads, UnusableNamesAreNotCopiedAndTheGoodOnesAre) {
    // Windows reserves these names with an extension too, as in "lpt1.log", and the cases also
    // place them in or as a subfolder.
    const std::vector<std::string> devices = {"nul", "com1", "lpt1.log", "prn", "aux.txt", "sub/com1", "con",
                                              "sub/con/x"};
    // The literal is split after \x01 because "b" is a hex digit and would become part of the
    // escape. The name of 300 characters is over the 255 that Windows file systems allow for one
    // name.
    const std::vector<std::string> refused = {"a<b.txt", "a|b.txt", "a\x01" "b.txt", std::string(300, 'n')};
    Case c{"names", "", {{"good.txt", "good"}, {"sub/fine.txt", "fine"}}, {}, {{"good.txt", "good"}, {"sub/fine.txt", "fine"}}, {}};
    for (const std::string& name : devices) {
        c.List += kListed + ",4," + name + "\r\n";
        c.Said.push_back(name + ": Gerätename, nicht kopiert!");
    }
    for (const std::string& name : refused) {
        c.List += kListed + ",4," + name + "\r\n";
        // Only the first 40 characters are looked for: all of a short name, but just the beginning
        // of the long one.
        c.Said.push_back(name.substr(0, 40));
    }
    c.List += kGood + kListed + ",4,sub/fine.txt\r\n";
    Run(c);
    // Refused names must not reach the server at all, so the check of a name has to come before
    // its download.
    EXPECT_EQ(Requested("names"), (std::vector<std::string>{"tocopy.txt", "good.txt", "sub/fine.txt"}));
}

TEST_F(HostileDownloads, ListsWithCarriageReturnsOrAByteOrderMarkAreRead) {
    // The first list ends its lines with a lone "\r". The second starts with the UTF-8 byte order
    // mark and has a blank line and spaces around its fields; both must install without any box.
    const Case cases[] = {
        {"cr-only", kListed + ",4,good.txt\r" + kListed + ",4,sub/fine.txt\r", {{"good.txt", "good"}, {"sub/fine.txt", "fine"}},
         {}, {{"good.txt", "good"}, {"sub/fine.txt", "fine"}}, {}},
        {"bom", "\xEF\xBB\xBF" + kListed + ",4,good.txt\n \n" + kListed + " , 4 , sub/fine.txt \n",
         {{"good.txt", "good"}, {"sub/fine.txt", "fine"}}, {}, {{"good.txt", "good"}, {"sub/fine.txt", "fine"}}, {}},
    };
    for (const Case& c : cases) Run(c);
}

TEST_F(HostileDownloads, VerifiedWebFolderInstallsOnlyWhatItsDigestsName) {
    // "MZ neu" has the 6 bytes listed here. The changed file "MZ b\xF6s" has 6 as well, so its
    // size gives nothing away and only the digest can refuse it.
    const std::string list = kListed + ",6,app.exe\r\n" + kGood;
    const std::map<std::string, std::string> served = {{"app.exe", "MZ neu"}, {"good.txt", "good"}};
    const std::map<std::string, std::string> old = {{"app.exe", "MZ alt!"}};
    Case cases[] = {
        {"hash-good", list, served, old, {{"app.exe", "MZ neu"}, {"good.txt", "good"}}, {}, true},
        {"hash-wrong-file", list, served, old, {{"app.exe", "MZ alt!"}, {"good.txt", "good"}},
         {"app.exe: SHA-256 stimmt nicht mit tocopy.sha256 überein, nicht kopiert!"}, true,
         [](const fs::path& web) { WriteBytes(web / "app.exe", "MZ b\xF6s"); }},
        {"hash-wrong-list", list, served, old, old,
         {"tocopy.txt: SHA-256 stimmt nicht mit tocopy.sha256 überein, nicht geladen!"}, true,
         [](const fs::path& web) { WriteBytes(web / "tocopy.txt", kListed + ",6,app.exe\r\n" + kListed + ",4,evil.exe\r\n"); }},
        {"hash-missing-line", list + kListed + ",4,extra.txt\r\n", served, old,
         {{"app.exe", "MZ neu"}, {"good.txt", "good"}}, {"extra.txt: fehlt in tocopy.sha256, nicht kopiert!"}, true},
    };
    for (const Case& c : cases) Run(c);
    // The digests are fetched before the list. As the list does not match them, nothing it names
    // is requested, neither "evil.exe" nor the files that were in the genuine list.
    EXPECT_TRUE(Requested("hash-wrong-list") == (std::vector<std::string>{"tocopy.sha256", "tocopy.txt"}));
}

// Abbrechen while a transfer waits for the server: the window answers
// meanwhile, the transfer ends at once, and nothing more is fetched.
TEST_F(HostileDownloads, CancelDuringATransferStopsIt) {
    // With the 3 s of SetUp the transfer would end by itself within the 5 s allowed below, and the
    // test would pass without the button having any effect.
    SetEnvironmentVariableA("KESTREL_HTTP_TIMEOUT_MS", nullptr);  // the full 30 s: only the stop can end it soon
    // "good.txt" is listed and served but missing from the expected files, because the cancel must
    // also stop the entries that follow.
    const Case c{"cancel", kListed + ",100,stall.bin\r\n" + kGood, {{"good.txt", "good"}}, {{"stall.bin", "old!"}},
                 {{"stall.bin", "old!"}}, {}};
    fs::remove_all(target);
    WriteBytes(fs::path(target) / "stall.bin", "old!");
    Publish(c);
    ASSERT_FOUND(Start("URLDir1=" + webUrl + "cancel/\r\n"));
    robot::Click(robot::Child(window, IDC_BitBtnInstallNow));
    const std::string partial = target + "stall.bin.~dl";
    // Ten of the 100 listed bytes have arrived, so the transfer is known to be under way and not
    // finished.
    ASSERT_TRUE(robot::WaitUntil([&] { return fs::exists(partial) && fs::file_size(partial) == 10; }, 20000));
    Sleep(500);
    DWORD_PTR ignored = 0;
    // WM_NULL does nothing; a reply within a second only shows that the window's thread still
    // handles messages.
    EXPECT_NE(SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored), 0)
        << "the window answers while the transfer waits";
    robot::Click(robot::Child(window, IDC_BitBtnCancel));
    EXPECT_TRUE(robot::WaitUntil([&] { return !fs::exists(partial); }, 5000)) << "the transfer did not stop";
    // The texts are not compared here, but the summary must still come and Setup must end with
    // code 0.
    AnswerUntilTheSummary();
    CheckTarget(c);
    EXPECT_EQ(Requested("cancel"), (std::vector<std::string>{"tocopy.txt", "stall.bin"}));
}

// Setup ended by force in the middle of a transfer leaves no partial file.
TEST_F(HostileDownloads, KilledDuringATransferLeavesNoPartialFile) {
    const Case c{"killed", kListed + ",100,stall.bin\r\n", {}, {{"stall.bin", "old!"}}, {{"stall.bin", "old!"}}, {}};
    fs::remove_all(target);
    WriteBytes(fs::path(target) / "stall.bin", "old!");
    Publish(c);
    ASSERT_FOUND(Start("URLDir1=" + webUrl + "killed/\r\n"));
    robot::Click(robot::Child(window, IDC_BitBtnInstallNow));
    const std::string partial = target + "stall.bin.~dl";
    ASSERT_TRUE(robot::WaitUntil([&] { return fs::exists(partial) && fs::file_size(partial) == 10; }, 20000));
    setup.reset();  // ends it by force
    // A process ended by force runs none of its own clean-up, so the partial file has to vanish
    // without Setup's help.
    EXPECT_TRUE(robot::WaitUntil([&] { return !fs::exists(partial); }, 5000));
    // The old file must be untouched, which holds only if the download never writes to it before
    // it is complete.
    CheckTarget(c);
}

}  // namespace
