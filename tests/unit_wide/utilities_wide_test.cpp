// The wide (UTF-16) build of the utilities, as Erasor links them.
#include "utilities.h"
#include "message_boxes.h"
#include "recorded_boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"
#include "wide_text.h"

static_assert(sizeof(TCHAR) == 2, "this program tests the wide build");

namespace {}  // namespace

TEST(UtilitiesWideTest, CaseTableActsOnTheSameLettersInUtf16) {
    struct Pair {
        wchar_t lower, upper;
    };
    const Pair pairs[] = {{L'a', L'A'}, {L'ä', L'Ä'}, {L'þ', L'Þ'}, {L'š', L'Š'},
                          {L'œ', L'Œ'}, {L'ž', L'Ž'}, {L'ÿ', L'Ÿ'}};
    // Both directions are checked, so a letter mapped one way only would be noticed.
    for (const Pair& pair : pairs) {
        EXPECT_EQ(UpCaseAnsi(pair.lower), pair.upper) << int(pair.lower);
        EXPECT_EQ(LowCaseAnsi(pair.upper), pair.lower) << int(pair.upper);
    }
    // Outside code page 1252 nothing changes, neither do the C1 controls.
    for (wchar_t c : {L'ā', L'Ā', L'ж', L'Ж', wchar_t(0x9A), wchar_t(0x9F), wchar_t(0xDF)}) {
        // 0x9A and 0x9F are š and Ÿ as bytes of code page 1252 but control characters in UTF-16,
        // so a table indexed by byte value would wrongly change them. 0xDF is ß, which has no
        // capital in that page.
        EXPECT_EQ(UpCaseAnsi(c), c) << int(c);
        EXPECT_EQ(LowCaseAnsi(c), c) << int(c);
    }
    std::wstring text = L"Löschen: Ÿ ÿ";
    UpperAnsi(text);
    EXPECT_EQ(text, L"LÖSCHEN: Ÿ Ÿ");
    // The search ignores case and counts from one: "Datei " fills 1 to 6, L and Ö are 7 and 8, so
    // the match starts at 9.
    EXPECT_EQ(PosText(L"schen", L"Datei LÖSCHEN"), 9);
}

TEST(UtilitiesWideTest, NumbersAndCommands) {
    EXPECT_EQ(FormatThousands(1234567), L"1.234.567");
    // 1536 / 1024 is 1.5, shown with three decimals and the separator passed in.
    EXPECT_EQ(FormatSize(1536, false, L","), L"1,500 KByte");
    int position = 7;
    // Position 7, counted from one, is the "$" that marks a hexadecimal number: 1 * 16 + 15 = 31.
    EXPECT_EQ(ParseIntAt(L"proxy:$1F", position), 31);
    const TCommandParts parts = SplitCommand(L"\"C:\\Programme\\Übung\\x.exe\" /q");
    EXPECT_EQ(parts.Program, L"C:\\Programme\\Übung\\x.exe");
    EXPECT_EQ(parts.Parameters, L"/q");
    EXPECT_STREQ(WindowsNames[17], L"7 (64 Bit)");
}

TEST(UtilitiesWideTest, FileFunctionsKeepNamesOutsideTheAnsiCodePage) {
    TempFolder tmp;
    const std::wstring folder = Widen(tmp.Path());
    const std::wstring name = L"Ωμέγα Файл.txt";
    HANDLE file =
        CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "abc", 3, &written, nullptr);
    CloseHandle(file);

    const std::vector<TFileEntry> list = FileList(folder + L"*.txt", false, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, name);
    EXPECT_EQ(list[0].Info->Size, 3);
    EXPECT_EQ(FileSize64Of(folder + name), 3);
    EXPECT_EQ(UniqueFileName(folder + name), folder + L"Ωμέγα Файл0.txt");
    EXPECT_EQ(FileDateText(folder + name).size(), 21u);
    EXPECT_EQ(EraseFiles(folder, L"Ω*", false, kAnyFileTime), TOutcome::Done);
    EXPECT_EQ(FileAgeOf(folder + name), -1);
}

// In the wide build as in the 8-bit one: a text that begins with a name
// from outside keeps its "$" or "!".
TEST(UtilitiesWideTest, PlainMessageTextsAreNeverReadAsTags) {
    const RecordedBoxes boxes(RecordedBoxes::Always(IDOK));
    ShowMessageBox(TPlainText{L"$Ordner ü\rnicht gelöscht"}, kNoOwner, MB_OK | MB_ICONSTOP);
    MsgInfo(TPlainText{L"!wichtig.txt"}, kNoOwner);
    MsgInfo(L"$Tag Satz", kNoOwner);
    EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{L"$Ordner ü\rnicht gelöscht", L"!wichtig.txt", L"Satz"}));
}
