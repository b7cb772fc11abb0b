// The wide (UTF-16) build of the file handler, as Erasor links it: names
// outside code page 1252 are copied, asked about and reported intact.
#include "file_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exception.h"
#include "message_boxes.h"
#include "recorded_boxes.h"
#include "system_utilities.h"
#include "temp_folder.h"
#include "wide_text.h"

static_assert(sizeof(TCHAR) == 2, "this program tests the wide build");

namespace {

// CREATE_ALWAYS replaces an existing file, which lets a test put a newer version over a copied
// one. The time is set after the write, since writing would otherwise move it to the present.
void MakeFile(const std::wstring& path, const std::string& bytes, std::int64_t time) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // FILETIME holds the 64-bit count as two halves: the first cast keeps the low 32 bits, the
    // shift delivers the high ones.
    const FILETIME t{static_cast<DWORD>(time), static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32)};
    SetFileTime(file, nullptr, nullptr, &t);
    CloseHandle(file);
}

std::string ReadAll(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A marker instead of a fatal assertion, so a file that was not copied shows up as a readable
    // mismatch in the caller.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    return bytes;
}

constexpr std::int64_t kTime = 132591672000000000;  // 2021-03-04, whole seconds
// FILETIME counts in steps of 100 ns, so an hour is 3600 * 10,000,000.
constexpr std::int64_t kHour = 36000000000;

}  // namespace

TEST(FileHandlerWideTest, TreeWithNamesOutsideTheAnsiCodePageIsCopiedAndAskedAbout) {
    TempFolder tmp;
    const std::wstring root = Widen(tmp.Path());
    const std::wstring from = root + L"Quelle Ωμέγα\\", to = root + L"Ziel Файл\\";
    TFileHandler files;
    std::vector<std::wstring> created;
    files.OnFolderCreated = [&](TFileHandler&, const std::wstring& folder) { created.push_back(folder); };
    ASSERT_TRUE(files.ForceFolder(from + L"Unterordner ž"));
    MakeFile(from + L"Ωμέγα.txt", "omega", kTime);
    MakeFile(from + L"Unterordner ž\\Файл.txt", "file", kTime);

    int counter = 0;
    EXPECT_EQ(files.CopyTree(from, to, true, counter, kCopyAsk, L"*.txt"), TOutcome::Done);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(ReadAll(to + L"Ωμέγα.txt"), "omega");
    EXPECT_EQ(ReadAll(to + L"Unterordner ž\\Файл.txt"), "file");
    EXPECT_EQ(created, (std::vector<std::wstring>{root + L"Quelle Ωμέγα", from + L"Unterordner ž", root + L"Ziel Файл",
                                                  to + L"Unterordner ž"}));

    // A newer destination is asked about with its full name.
    MakeFile(to + L"Ωμέγα.txt", "newer", kTime + kHour);
    const RecordedBoxes boxes(RecordedBoxes::Always(IDNO));
    std::uint8_t mode = kCopyAsk;
    EXPECT_EQ(files.CopyFile(from + L"Ωμέγα.txt", to + L"Ωμέγα.txt", mode), TOutcome::Done);
    ASSERT_EQ(boxes.asked.size(), 1u);
    const std::wstring start = to + L"Ωμέγα.txt\rist jünger!\r\r";
    EXPECT_EQ(boxes.asked[0].Text.substr(0, start.size()), start);
    EXPECT_NE(boxes.asked[0].Text.find(L"Bytes)\rüberschrieben werden?"), std::wstring::npos);
    EXPECT_EQ(ReadAll(to + L"Ωμέγα.txt"), "newer");
}

TEST(FileHandlerWideTest, FolderErrorKeepsTheWidePath) {
    TempFolder tmp;
    const std::wstring file = Widen(tmp.Path()) + L"Датei";
    MakeFile(file, "x", kTime);
    TFileHandler files;
    try {
        // The parent in this path is a file, so no folder can be made there. Error 183 is
        // ERROR_ALREADY_EXISTS, and the message names that file, not the subfolder asked for.
        files.ForceFolder(file + L"\\Unter");
        // Without this the test would pass silently if ForceFolder returned normally.
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Text(), file + L"\rkann nicht angelegt werden (183)");
        // The 8-bit message keeps what code page 1252 can show.
        EXPECT_NE(e.Message().find("ei\rkann nicht angelegt werden (183)"), std::string::npos);
    }
}
