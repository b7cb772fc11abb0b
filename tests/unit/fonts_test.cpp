// Font installation into the real Windows font folder of the Wine prefix,
// with a small font the test makes itself as the source: the copy, the .FOT
// file and where the font is recorded by version code, a second install that
// does nothing, an older font that cannot be deleted, and a refused copy.
// Every test removes its font file, resources, registry values and Win.Ini key.
#include "fonts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_handler.h"
#include "file_utilities.h"
#include "message_boxes.h"
#include "recorded_boxes.h"
#include "program_paths.h"
#include "registry_probe.h"
#include "temp_folder.h"
#include "test_font.h"

namespace {

const char* const kFontName = "Kestrel Test Tahoma";
const char* const kFileName = "KestrelTestTahoma.ttf";
// Font name plus " (TrueType)" is the name of the registry value and also the key in Win.Ini.
const char* const kValueName = "Kestrel Test Tahoma (TrueType)";
const char* const kNtKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char* const kWindowsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";

std::string ReadValue(const char* key) {
    const std::string value = RegistryText(HKEY_LOCAL_MACHINE, key, kValueName);
    // Uses the same marker as WinIniValue, so one text means "not recorded" in all expected
    // values.
    return value == "<missing>" ? "<none>" : value;
}

void DeleteValue(const char* key) { DeleteRegistryValue(HKEY_LOCAL_MACHINE, key, kValueName); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the next call.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveFile(const std::string& path) {
    // Windows can hold on to a font file while it is loaded, so the font is released first. The
    // attributes are reset because DeleteFile refuses read-only files. Results are ignored, as the
    // file may well not exist.
    RemoveFontResourceA(path.c_str());
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// Each test gets a fresh source font in its own temporary folder, but the targets are the real
// font folder, registry and Win.Ini, which all tests share.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = folder / kFileName;
        ASSERT_TRUE(WriteTestFont(source, kFontName)) << source;
        // Dated now, so the font from 2001 in the test for an older font really is older than the
        // source.
        SetFileDate(source, NowAsFileDate());
        fonts = WinDir() + "Fonts\\";
        dest = fonts + kFileName;
        fot = fonts + kFontName + ".FOT";
        oldFot = fonts + kFontName + " Standard.FOT";
        winIni = WinDir() + "Win.Ini";
        // Also runs before the test, because leftovers of a broken run could make the font look
        // installed already.
        CleanUp();
    }
    void TearDown() override { CleanUp(); }

    void CleanUp() {
        // The numbered name is the one under which an older font is put aside.
        for (const std::string& path : {fot, oldFot, dest, fonts + "KestrelTestTahoma0.ttf"}) RemoveFile(path);
        DeleteValue(kNtKey);
        DeleteValue(kWindowsKey);
        // A null value deletes the key.
        WritePrivateProfileStringA("Fonts", kValueName, nullptr, winIni.c_str());
    }

    std::string WinIniValue() const {
        char text[512];
        GetPrivateProfileStringA("Fonts", kValueName, "<none>", text, sizeof text, winIni.c_str());
        return text;
    }

    TempFolder folder;
    std::string source, fonts, dest, fot, oldFot, winIni;
};

// Ignore to a Cancel/Ignore question, OK to every other box.
int IgnoreOrOk(const TMessageRequest& request) { return request.Kind == TMessageKind::CancelIgnore ? IDIGNORE : IDOK; }

TEST_F(FontTest, VersionCodeDecidesFotFileAndRecord) {
    struct Case {
        int version;
        bool fotKept;
        const char* ntValue;
        const char* windowsValue;
        bool winIni;
    };
    const Case cases[] = {
        {2, true, "<none>", "<none>", false},    {4, true, "<none>", kFileName, false},
        {7, true, kFileName, "<none>", true},    {9, true, kFileName, "<none>", false},
        {13, false, kFileName, "<none>", false},
    };
    for (const Case& c : cases) {
        CleanUp();
        // Left by an earlier installation: removed in every case.
        WriteAll(fot, "stale");
        WriteAll(oldFot, "stale");
        ASSERT_TRUE(Exists(fot) && Exists(oldFot));
        RecordedBoxes notices(IgnoreOrOk);
        const int before = FontChangeBroadcasts();

        EXPECT_TRUE(InstallFont(source, kFontName, nullptr, c.version)) << c.version;

        EXPECT_EQ(ReadAll(dest), folder.ReadFile(kFileName)) << c.version;
        EXPECT_FALSE(Exists(oldFot)) << c.version;
        EXPECT_EQ(Exists(fot), c.fotKept) << c.version;
        if (c.fotKept) {
            EXPECT_NE(ReadAll(fot), "stale") << c.version;
        }
        EXPECT_EQ(ReadValue(kNtKey), c.ntValue) << c.version;
        EXPECT_EQ(ReadValue(kWindowsKey), c.windowsValue) << c.version;
        EXPECT_EQ(WinIniValue(), c.winIni ? fot : std::string("<none>")) << c.version;
        if (c.winIni) {
            EXPECT_EQ(FileAgeOf(fot), FileAgeOf(source)) << c.version;
        }
        EXPECT_EQ(FontChangeBroadcasts(), before + 1) << c.version;
        EXPECT_EQ(notices.Texts(), std::vector<std::string>()) << c.version;
    }
}

TEST_F(FontTest, SecondInstallFindsTheFontAndDoesNothing) {
    RecordedBoxes notices(IgnoreOrOk);
    TFileHandler handler;
    ASSERT_TRUE(InstallFont(source, kFontName, &handler));
    EXPECT_EQ(handler.CopiedCount, 1);
    EXPECT_TRUE(Exists(dest));
    EXPECT_EQ(ReadValue(kNtKey), kFileName);  // Wine reports an NT system
    const int broadcasts = FontChangeBroadcasts();
    DeleteValue(kNtKey);  // shows whether the second call records again

    EXPECT_TRUE(InstallFont(source, kFontName, &handler));
    EXPECT_EQ(handler.CopiedCount, 1);
    EXPECT_EQ(handler.SkippedCount, 1);
    EXPECT_EQ(ReadValue(kNtKey), "<none>");
    EXPECT_EQ(FontChangeBroadcasts(), broadcasts);
    EXPECT_EQ(notices.Texts(), std::vector<std::string>());
}

TEST_F(FontTest, OlderFontThatCannotBeDeletedIsMovedToANumberedName) {
    const std::string aside = fonts + "KestrelTestTahoma0.ttf";
    WriteAll(dest, "older font");
    const int jan2001 = ((2001 - 1980) << 9 | 1 << 5 | 1) << 16;  // packed DOS date, midnight
    ASSERT_TRUE(SetFileDate(dest, jan2001));
    SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_READONLY);  // DeleteFile fails, as on a font in use
    RecordedBoxes notices(IgnoreOrOk);

    EXPECT_TRUE(InstallFont(source, kFontName, nullptr, 13));

    EXPECT_EQ(ReadAll(aside), "older font");
    EXPECT_EQ(ReadAll(dest), folder.ReadFile(kFileName));
    EXPECT_EQ(ReadValue(kNtKey), kFileName);
    EXPECT_EQ(notices.Texts(), std::vector<std::string>());
}

TEST_F(FontTest, RefusedCopyIsReportedAndRegistersNothing) {
    // A placeholder source: the file handler offers Cancel/Ignore; Ignore refuses the copy.
    std::string placeholder = "DUMMY$#$" + std::string(8, '\x01') + std::string(8, '\0');
    folder.WriteFile(kFileName, placeholder);
    RecordedBoxes notices(IgnoreOrOk);
    const int before = FontChangeBroadcasts();

    EXPECT_FALSE(InstallFont(source, kFontName, nullptr, 13));

    ASSERT_EQ(notices.asked.size(), 2u);
    EXPECT_EQ(notices.asked[0].Kind, TMessageKind::CancelIgnore);
    EXPECT_EQ(notices.asked[1].Text, dest + " konnte nicht kopiert werden.");
    EXPECT_FALSE(Exists(dest));
    EXPECT_EQ(ReadValue(kNtKey), "<none>");
    EXPECT_EQ(FontChangeBroadcasts(), before);
}

TEST_F(FontTest, MissingSourceGivesFalseSilently) {
    RecordedBoxes notices(IgnoreOrOk);
    EXPECT_FALSE(InstallFont(folder / "missing.ttf", kFontName, nullptr));
    EXPECT_EQ(notices.Texts(), std::vector<std::string>());
}

}  // namespace
