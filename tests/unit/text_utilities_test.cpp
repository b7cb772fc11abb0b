/*
 * Checks the text helpers, largely with tables of inputs and expected results whose failure
 * messages name the case. The expectations fix conventions that callers depend on: positions count
 * from 1 with 0 for "not found", letters are converted byte by byte in code page 1252, and the
 * integer readers stop at a stray character without raising an error. ParseIntAt hands back the
 * value and the new position together, so the fields of a line are read by stepping over the
 * separator and calling it again.
 */
#include "text_utilities.h"

#include <gtest/gtest.h>

#include <string>

#include "exception.h"

namespace {

// Where char is signed, code 228 would read as -28 and fail the comparison with the table's int,
// hence the step through unsigned char.
unsigned char Code(char c) { return static_cast<unsigned char>(c); }
char Char(int code) { return static_cast<char>(code); }

}  // namespace

TEST(UtilitiesTextTest, CaseTableMapsCodePage1252Pairs) {
    // The first six pairs lie 32 codes apart, the next three 16 and the last one 96, so adding or
    // subtracting a fixed 32 would not do.
    struct Pair {
        int lower, upper;
    };
    // Letters, the accented range, the four letters 1252 keeps below 160, and ÷/× (part of the range).
    const Pair pairs[] = {{'a', 'A'}, {'z', 'Z'}, {228, 196}, {224, 192}, {254, 222},
                          {247, 215}, {154, 138}, {156, 140}, {158, 142}, {255, 159}};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.lower);
        EXPECT_EQ(Code(UpCaseAnsi(Char(pair.lower))), pair.upper);
        EXPECT_EQ(Code(LowCaseAnsi(Char(pair.upper))), pair.lower);
        EXPECT_EQ(Code(UpCaseAnsi(Char(pair.upper))), pair.upper);
        EXPECT_EQ(Code(LowCaseAnsi(Char(pair.lower))), pair.lower);
    }
}

TEST(UtilitiesTextTest, CaseTableChangesExactlyTheListedCodesAndLowerIsItsInverse) {
    int changed = 0;
    // The counter has to be an int: an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        const char upper = UpCaseAnsi(Char(code));
        if (upper != Char(code)) {
            ++changed;
            EXPECT_EQ(LowCaseAnsi(upper), Char(code));
        }
    }
    EXPECT_EQ(changed, 26 + 31 + 4);  // a-z, 224..254, 154/156/158/255
    // "@" and "[" enclose the capitals A to Z, and 0xFF - 0x60 is 159, the capital of 255, which
    // is upper case already.
    for (int code : {int('0'), int('@'), int('['), 0xDF /* ß */, 0xAA, 0xB5, 0xFF - 0x60})
        EXPECT_EQ(UpCaseAnsi(Char(code)), Char(code)) << code;
}

TEST(UtilitiesTextTest, UpperAndLowerConvertWholeTexts) {
    // The conversion works on single bytes, so these literals must be compiled as code page 1252.
    // In UTF-8 the two bytes of an umlaut would be converted separately and the comparison would
    // fail.
    std::string text = "Grüße aus Œland, ÿ & š!";
    UpperAnsi(text);
    EXPECT_EQ(text, "GRÜßE AUS ŒLAND, Ÿ & Š!");
    LowerAnsi(text);
    EXPECT_EQ(text, "grüße aus œland, ÿ & š!");
}

TEST(UtilitiesTextTest, TrimRemovesOnlySpaces) {
    struct Case {
        std::string text, both, left, right;
    };
    const Case cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
        {"   ", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing spaces visible in a failure message.
        SCOPED_TRACE("[" + c.text + "]");
        std::string both = c.text, left = c.text, right = c.text;
        TrimBlanks(both);
        TrimLeftBlanks(left);
        TrimRightBlanks(right);
        EXPECT_EQ(both, c.both);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
    }
}

TEST(UtilitiesTextTest, StartsAndEndsWith) {
    EXPECT_TRUE(StartsWith("Set", "Setup.exe"));
    EXPECT_FALSE(StartsWith("set", "Setup.exe"));
    // A prefix longer than the text must give false instead of being compared beyond the text's
    // end.
    EXPECT_FALSE(StartsWith("Setup.exe!", "Setup.exe"));
    EXPECT_TRUE(StartsWith("", "x"));
    EXPECT_TRUE(EndsWith(".exe", "Setup.exe"));
    EXPECT_FALSE(EndsWith(".EXE", "Setup.exe"));
    EXPECT_FALSE(EndsWith("xSetup.exe", "Setup.exe"));
    EXPECT_TRUE(EndsWithText(".EXE", "Setup.exe"));
    EXPECT_TRUE(EndsWithText("ÄÖ", "xäö"));
    EXPECT_FALSE(EndsWithText(".EXE", "Setup.ex"));
}

TEST(UtilitiesTextTest, PositionsAreOneBasedAndZeroWhenAbsent) {
    // "ftp=a;" takes up six characters, so the match, found regardless of case, begins at 7.
    EXPECT_EQ(PosText("http=", "ftp=a;HTTP=proxy:80"), 7);
    EXPECT_EQ(PosText("ÄB", "xxäb"), 3);
    // An empty search text counts as not found here, while StartsWith accepts an empty prefix.
    EXPECT_EQ(PosText("", "abc"), 0);
    EXPECT_EQ(PosText("a", ""), 0);
    EXPECT_EQ(PosText("q", "abc"), 0);

    EXPECT_EQ(PosFrom("ab", "abcab", 1), 1);
    // Starting at 2 skips the match at 1 and finds the one at 4. Starting at 5 leaves only "b",
    // too short for a match.
    EXPECT_EQ(PosFrom("ab", "abcab", 2), 4);
    EXPECT_EQ(PosFrom("ab", "abcab", 5), 0);
    EXPECT_EQ(PosFrom("AB", "abcab", 1), 0);

    EXPECT_EQ(PosCharFrom(',', "a,b,c", 1), 2);
    EXPECT_EQ(PosCharFrom(',', "a,b,c", 3), 4);
    EXPECT_EQ(PosCharFrom(',', "a,b,c", 5), 0);
    // Without a match the result is the length plus one, 6 for five characters and 1 for an empty
    // text, so a caller can take the part before it without a special case.
    EXPECT_EQ(PosCharOrEnd(',', "a,b,c", 5), 6);
    EXPECT_EQ(PosCharOrEnd(',', "a,b,c", 3), 4);
    EXPECT_EQ(PosCharOrEnd(',', "", 1), 1);

    EXPECT_EQ(LastPosChar('\\', "C:\\a\\b.txt"), 5);
    EXPECT_EQ(LastPosChar('/', "C:\\a"), 0);
}

TEST(UtilitiesTextTest, CharacterHelpers) {
    EXPECT_EQ(LastChar(std::string("abc")), 'c');
    EXPECT_EQ(LastChar(std::string()), ' ');
    EXPECT_EQ(LastChar("xyz"), 'z');
    EXPECT_EQ(LastChar(""), ' ');
    EXPECT_EQ(LastChar(static_cast<const char*>(nullptr)), ' ');
    EXPECT_EQ(FirstChar("abc"), 'a');
    EXPECT_EQ(FirstChar(""), ' ');

    std::string text = "ab";
    DropLastChar(text);
    EXPECT_EQ(text, "a");
    DropLastChar(text);
    // The text is already empty at this third call, which must leave it as it is.
    DropLastChar(text);
    EXPECT_EQ(text, "");

    // The cut is made at the first question mark, even if more follow.
    EXPECT_EQ(CutAtQuestionMark("info@x.de?subject=Hi?"), "info@x.de");
    EXPECT_EQ(CutAtQuestionMark("plain"), "plain");
    EXPECT_EQ(CutAtQuestionMark("?x"), "");
}

TEST(UtilitiesTextTest, SkipToStopsAtTheCharacterOrTheEnd) {
    const char* text = "key=value";
    const char* p = text;
    EXPECT_EQ(SkipTo('=', p), '=');
    EXPECT_EQ(p, text + 3);
    EXPECT_EQ(SkipTo('=', p), '=');  // already there
    EXPECT_EQ(p, text + 3);
    // Without a match the pointer stops on the terminating zero, nine characters on, and not
    // behind it.
    EXPECT_EQ(SkipTo(';', p), '\0');
    EXPECT_EQ(p, text + 9);

    const char* none = nullptr;
    try {
        SkipTo('x', none);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "skipTo mit Nil-Pointer");
    }
}

TEST(UtilitiesTextTest, ParseIntTextReadsUpToTheFirstStrayCharacter) {
    struct Case {
        const char* text;
        int value;
    };
    // "$" starts a hexadecimal number but is not accepted after a minus, so "-$1" gives 0.
    // "$FFFFFFFF" fills all 32 bits and therefore reads as -1. The smallest int is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    const Case cases[] = {
        {"123", 123},
        {"-45x", -45},
        {"$1F", 31},
        {"$ff;", 255},
        {"0042", 42},
        {"12 34", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"$", 0},
        {"-$1", 0},
        {"+5", 0},
        {" 5", 0},
        {"1F", 1},
        {"2147483647", 2147483647},
        {"$FFFFFFFF", -1},
        {"-2147483648", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIntText(c.text), c.value) << c.text;
}

TEST(UtilitiesTextTest, ParseIntAtReadsFromAPositionAndMovesIt) {
    struct Case {
        const char* text;
        int start;
        int value;
        int end;
    };
    // Each leading minus flips the sign, so "--5" gives 5 and "---5" gives -5. A sign or "$" that
    // was read stays consumed even if no digit follows: "-x" and "$$5" both end at 2. After a
    // number that reaches the end of the text the position is the length plus one, as with
    // "proxy:8080", which has ten characters and ends at 11.
    const Case cases[] = {
        {"proxy:8080", 7, 8080, 11},
        {"123,456", 1, 123, 4},
        {"123,456", 5, 456, 8},
        {"-5", 1, -5, 3},
        {"--5", 1, 5, 4},
        {"---5", 1, -5, 5},
        {"$1f;", 1, 31, 4},
        {"x12", 1, 0, 1},  // stray character: position stays on it
        {"-x", 1, 0, 2},
        {" 5", 1, 0, 1},
        {"", 1, 0, 1},
        {"ab", 3, 0, 3},
        {"12-$5", 3, 0, 1},  // "$" after "-": position back to 1
        {"12$-5", 3, 0, 1},
        {"$$5", 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
        int position = c.start;
        EXPECT_EQ(ParseIntAt(c.text, position), c.value);
        EXPECT_EQ(position, c.end);
    }
}

TEST(UtilitiesTextTest, ParseIntAtReadsTwoNumbersOfADownloadListLine) {
    // A list line: time, one separator, size, one separator, name.
    const std::string line = "1234567 89 name.txt";
    int position = 1;
    EXPECT_EQ(ParseIntAt(line, position), 1234567);
    // The first number fills positions 1 to 7 and leaves the position on the separator at 8.
    // Without this step the second read would meet the space and give 0.
    ++position;
    EXPECT_EQ(ParseIntAt(line, position), 89);
    // The position, 11, is the one-based place of the second separator. substr counts from zero,
    // so the same number starts just behind it.
    EXPECT_EQ(line.substr(position), "name.txt");
}

TEST(UtilitiesTextTest, ParseIntAtReadsOnlyTheFirst255Characters) {
    const std::string text = std::string(250, ' ') + "1234567890";
    // The digits begin at 251, so five of them, up to 255, lie inside the limit and the position
    // ends at 256.
    int position = 251;
    EXPECT_EQ(ParseIntAt(text, position), 12345);
    EXPECT_EQ(position, 256);
}

TEST(UtilitiesTextTest, FormatThousandsGroupsByThreeFromTheRight) {
    struct Case {
        int value;
        const char* text;
    };
    // 1005 checks that the zeros inside a group are kept, since a group printed as a plain number
    // would give "1.5".
    const Case cases[] = {{0, "0"},
                          {999, "999"},
                          {1000, "1.000"},
                          {1005, "1.005"},
                          {123456, "123.456"},
                          {1000000, "1.000.000"},
                          {1234567, "1.234.567"},
                          {2147483647, "2.147.483.647"}};
    for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

TEST(UtilitiesTextTest, FormatSizeChoosesTheUnitAndDecimals) {
    struct Case {
        double bytes;
        const char* shortText;
        const char* longText;
    };
    // The unit follows from the byte count before rounding. One byte below a gigabyte is still
    // shown in MB, where 1023.999999 rounds to "1024,000", while 1048575 bytes are 1023.999 KB and
    // keep their digits.
    const Case cases[] = {
        {0, "0 B", "0 Byte"},
        {1023, "1023 B", "1023 Byte"},
        {1024, "1,000 KB", "1,000 KByte"},
        {1536, "1,500 KB", "1,500 KByte"},
        {1048575, "1023,999 KB", "1023,999 KByte"},
        {1048576, "1,000 MB", "1,000 MByte"},
        {1073741823, "1024,000 MB", "1024,000 MByte"},
        {1073741824, "1,000 GB", "1,000 GByte"},
        {5.5 * 1073741824, "5,500 GB", "5,500 GByte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatSize(c.bytes, true, ","), c.shortText) << c.bytes;
        EXPECT_EQ(FormatSize(c.bytes, false, ","), c.longText) << c.bytes;
    }
}

TEST(UtilitiesTextTest, FormatSizeUsesTheUsersDecimalSeparator) {
    char separator[8] = {};
    // The expected text is built from the user's own separator, so the test passes under German
    // and English settings alike.
    ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator), 0);
    EXPECT_EQ(FormatSize(1536, true), std::string("1") + separator + "500 KB");
    EXPECT_EQ(FormatSize(100, false), "100 Byte");
}

TEST(UtilitiesTextTest, IntToStrAndCompareText) {
    EXPECT_EQ(IntToStr(-9000000000LL), "-9000000000");
    EXPECT_EQ(AnsiCompareText("Äpfel", "äPFEL"), 0);
    // A plain byte comparison would put "B" (66) before "a" (97) and give the opposite sign.
    EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
}
