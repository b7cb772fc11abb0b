/*
 * Runs the small system helpers against the real system: pixels in a memory bitmap, messages in
 * the thread's own queue, programs that are really started, and a value under HKEY_LOCAL_MACHINE.
 * Started programs run beside the test, so their results arrive as files that WaitForFile polls
 * for. The stop flag, the message handler and the registry value outlive a single test, so the
 * tests that change them put them back. The last test needs the right to write to
 * HKEY_LOCAL_MACHINE.
 */
#include "system_utilities.h"

#include <gtest/gtest.h>

#include <string>

#include "application.h"
#include "exception.h"
#include "program_paths.h"
#include "registry_notation.h"
#include "stop_token.h"
#include "temp_folder.h"
#include "text_utilities.h"

namespace {

// Waits up to ten seconds for a file that a started program writes.
bool WaitForFile(const TempFolder& tmp, const std::string& name) {
    for (int i = 0; i < 200; ++i) {
        // Existence alone is not enough: cmd creates the target of ">" before the command writes
        // to it, so an empty file counts as not ready yet.
        if (tmp.Exists(name) && !tmp.ReadFile(name).empty()) return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

TEST(UtilitiesSystemTest, SysErrorTextGivesTheSystemTextOrTheNumber) {
    const std::string text = SysErrorText(ERROR_FILE_NOT_FOUND);
    // "2" is the code itself, so any other text shows that the system's message was found and not
    // the number used in its place.
    EXPECT_NE(text, "2");
    EXPECT_FALSE(text.empty());
    // The system ends its message texts with a line break, which must not reach the caller.
    EXPECT_NE(LastChar(text), '\n');
    EXPECT_NE(LastChar(text), '\r');
    // A code without a system message comes back as its decimal number: 0x2FEDCBA9 is 804113321.
    EXPECT_EQ(SysErrorText(0x2FEDCBA9), "804113321");

    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysErrorText(), SysErrorText(ERROR_ACCESS_DENIED));
}

TEST(UtilitiesSystemTest, DeleteGdiObjectIgnoresZeroAndRaisesOnFailure) {
    EXPECT_NO_THROW(DeleteGdiObject(nullptr));
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(brush, nullptr);
    EXPECT_NO_THROW(DeleteGdiObject(brush));
    // GetObjectType gives 0 for a handle that names no object, so the brush is really gone and the
    // next deletion must fail.
    EXPECT_EQ(GetObjectType(brush), 0u);
    try {
        DeleteGdiObject(brush);  // already gone
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "deleteObject gescheitert");
    }
}

TEST(UtilitiesSystemTest, FillRectColorFillsOnlyTheRectangle) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // A new memory DC holds a monochrome bitmap of one pixel; the 32-bit section gives it real
    // colours, and its pixels start as zero, which is the black checked below.
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);

    // Right and bottom are exclusive: {1, 1, 3, 3} covers the pixels 1 and 2 in each direction, so
    // (3, 3) stays black like (0, 0).
    FillRectColor(dc, RECT{1, 1, 3, 3}, RGB(10, 200, 30));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 200, 30));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(10, 200, 30));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(0, 0, 0));

    // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
    // first.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(UtilitiesSystemTest, UserStopPollProcessesPendingMessagesFirst) {
    constexpr UINT kCancel = WM_APP + 77;
    UserStop.Reset();
    Application.OnMessage = [](MSG& msg, bool& handled) {
        if (msg.message == kCancel) {
            handled = true;
            UserStop.Request();
        }
    };
    EXPECT_FALSE(UserStop.Poll());
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kCancel, 0, 0));
    // The request is still only a message in the queue here. Poll gives true only if it runs the
    // handler before it looks at the flag.
    const bool polled = UserStop.Poll();
    Application.OnMessage = nullptr;
    UserStop.Reset();
    EXPECT_TRUE(polled);
}

TEST(UtilitiesSystemTest, ShellOpenRunsTheFileInItsFolder) {
    TempFolder tmp;
    // The batch file writes to a bare file name, so here.txt turns up in tmp only if the program
    // was started with that folder as its current one.
    tmp.WriteFile("where.bat", "@cd > here.txt\r\n");
    // As with ShellExecute, values above 32 mean started and values up to 32 are errors; a good
    // value does not mean that the program has finished.
    EXPECT_GT(ShellOpen(nullptr, tmp / "where.bat", "", SW_HIDE), 32);
    ASSERT_TRUE(WaitForFile(tmp, "here.txt"));
    std::string folder = tmp.ReadFile("here.txt");
    TrimBlanks(folder);
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    // "cd" prints the folder without a closing backslash, while Path() ends with one.
    EXPECT_EQ(AnsiCompareText(folder + "\\", tmp.Path()), 0) << folder;
}

TEST(UtilitiesSystemTest, ShellOpenPassesParameters) {
    TempFolder tmp;
    EXPECT_GT(ShellOpen(nullptr, SysDir() + "cmd.exe", "/c echo passed> \"" + (tmp / "out.txt") + "\"", SW_HIDE), 32);
    ASSERT_TRUE(WaitForFile(tmp, "out.txt"));
    // Only the word is compared, because echo adds a line break behind it.
    EXPECT_EQ(tmp.ReadFile("out.txt").substr(0, 6), "passed");
}

TEST(UtilitiesSystemTest, ShellOpenOfAMissingFileFails) {
    TempFolder tmp;
    EXPECT_LE(ShellOpen(nullptr, tmp / "missing.exe", "", SW_HIDE), 32);
}

TEST(UtilitiesSystemTest, WindowsAndSystemFolders) {
    EXPECT_TRUE(IsCompleteWindowsPath(WinDir())) << WinDir();
    EXPECT_EQ(LastChar(WinDir()), '\\');
    EXPECT_EQ(LastChar(SysDir()), '\\');
    EXPECT_TRUE(StartsWith(WinDir(), SysDir())) << SysDir();
    EXPECT_EQ(&WinDir(), &WinDir());  // computed once

    struct Case {
        const char* folder;
        bool complete;
    };
    // A drive letter of either case, ":\" and at least one more character are needed; the closing
    // backslash is optional. "C:WINDOWS" depends on the drive's current folder, and a network path
    // has no drive.
    const Case cases[] = {{"C:\\WINDOWS\\", true}, {"c:\\W", true},         {"C:\\", false},        {"C:\\W\\", true},
                          {"C:WINDOWS", false},    {"\\\\srv\\win", false}, {"1:\\WINDOWS", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(IsCompleteWindowsPath(c.folder), c.complete) << c.folder;
}

namespace {

const char* const kFileSystemKey = "SYSTEM\\CurrentControlSet\\Control\\FileSystem";
const char* const k8dot3Value = "NtfsDisable8dot3NameCreation";

// Keeps the switch as the test found it.
class Saved8dot3Switch {
public:
    Saved8dot3Switch() {
        // Goes in as the room in data_ and comes back as the value's length, which the destructor
        // writes back together with the type.
        size_ = sizeof data_;
        had_ = RegGetValueA(HKEY_LOCAL_MACHINE, kFileSystemKey, k8dot3Value, RRF_RT_ANY, &type_, data_, &size_) ==
               ERROR_SUCCESS;
    }
    ~Saved8dot3Switch() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFileSystemKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        // A value that was missing before is deleted again, not left behind with some default.
        if (had_)
            RegSetValueExA(key, k8dot3Value, 0, type_, data_, size_);
        else
            RegDeleteValueA(key, k8dot3Value);
        RegCloseKey(key);
    }
    static void Set(DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, kFileSystemKey, k8dot3Value, type, data, size), ERROR_SUCCESS);
    }

private:
    bool had_ = false;
    DWORD type_ = 0, size_ = 0;
    BYTE data_[64] = {};
};

}  // namespace

// Read by the registry notation's integer rule: a value of another type is an error, not "on".
TEST(UtilitiesSystemTest, Is8dot3EnabledReadsTheSwitchAsAnInteger) {
    // Must stand before the first Set, so that the destructor restores the value even when the
    // test ends early.
    Saved8dot3Switch saved;
    // The value says "disable", so 1 switches short names off and 0 leaves them on.
    const DWORD off = 1, on = 0;
    Saved8dot3Switch::Set(REG_DWORD, &off, sizeof off);
    EXPECT_FALSE(Is8dot3Enabled());
    Saved8dot3Switch::Set(REG_DWORD, &on, sizeof on);
    EXPECT_TRUE(Is8dot3Enabled());
    Saved8dot3Switch::Set(REG_SZ, "1", 2);
    EXPECT_THROW(Is8dot3Enabled(), ERegistryException);
}
