#include "ini_document.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "exception.h"
#include "temp_folder.h"
#include "utilities.h"

namespace {

// Sets the last-write time of path to a local time.
void SetLocalWriteTime(const std::string& path, WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    FILETIME local, utc;
    // A failed ASSERT leaves just this helper, not the calling test, and needs a function that
    // returns void.
    ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
    // This conversion applies the offset in force now, not the one of the given date. The stamps
    // compared later match only if the reading side converts back by the same rule.
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    // The right to write attributes is all that SetFileTime needs; the content is not opened for
    // writing.
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &utc));
    CloseHandle(h);
}

// The tests share one file name in a folder of their own. Write and Saved work on raw bytes, past
// TIni, so both the input and the result are exact to the line end.
class IniDocumentTest : public testing::Test {
protected:
    std::string Path() const { return tmp_ / "test.ini"; }
    void Write(const std::string& content) const { tmp_.WriteFile("test.ini", content); }
    std::string Saved() const { return tmp_.ReadFile("test.ini"); }

    TempFolder tmp_;
};

// Each line stands for one parsing rule. The two blocks [Main] and [main] form one section, a
// header without a closing bracket runs to the end of its line, and text after the bracket is
// dropped.
const char kLookupFixture[] =
    "before=top\r\n"
    "[Main]\r\n"
    " Key One = value \r\n"
    "quoted='  in  '\r\n"
    "single='\r\n"
    "empty=''\r\n"
    "dropped=\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    "tab\tkey=t\r\n"
    "\"dq\"=\"x\"\r\n"
    ";commented=1\r\n"
    "a=b=c\r\n"
    "[main]\r\n"
    "later=2\r\n"
    "[ Spaced ]\r\n"
    "k=spaced\r\n"
    "[NoClose\r\n"
    "k=noclose\r\n"
    "[Trail]junk\r\n"
    "k=trail\r\n"
    "[Ärger]\r\n"
    "k=umlaut\r\n";

}  // namespace

TEST_F(IniDocumentTest, LooksUpSectionsAndKeysByTheLineRules) {
    Write(kLookupFixture);
    TIni ini(Path());
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // A line splits at its first "=", so a=b=c gives key a and value b=c. A pair of single quotes
    // around a value is removed and protects its blanks, while one lone quote and double quotes
    // are ordinary characters.
    const Case cases[] = {
        {"", "before", "top"},           // lines before the first header
        {"MAIN", "key one", " value "},  // key trimmed, value verbatim
        {"Main", "quoted", "  in  "},   {"Main", "single", "'"},
        {"Main", "empty", "DEF"},    // '' is stored empty and reads as the default
        {"Main", "dropped", "DEF"},  // nothing after "=": no entry
        {"Main", "dup", "first"},       {"Main", "tab\tkey", "t"},
        {"Main", "\"dq\"", "\"x\""},    {"Main", ";commented", "DEF"},  // a comment is no key
        {"Main", "a", "b=c"},           {"Main", "later", "2"},         // the second [main] block is merged
        {" Spaced ", "k", "spaced"},    {"Spaced", "k", "DEF"},
        {"NoClose", "k", "noclose"},    {"Trail", "k", "trail"},
        {"ärger", "K", "umlaut"},  // case ignored beyond ASCII too
        {"Missing", "k", "DEF"},        {"Main", "missing", "DEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.section << "] " << c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "DEF"), c.expected);
    }
    // Lookups that end in the default must not create entries.
    EXPECT_FALSE(ini.Modified());
}

TEST_F(IniDocumentTest, SectionNameIsCutAt80Characters) {
    const std::string name(100, 'n');
    Write("[" + name + "]\r\nk=v\r\n");
    TIni ini(Path());
    EXPECT_EQ(ini.ReadString(name.substr(0, 80), "k", "DEF"), "v");
    // The cut applies to the header as it is read, not to the name asked for, so the full
    // 100-character name finds nothing.
    EXPECT_EQ(ini.ReadString(name, "k", "DEF"), "DEF");
}

TEST_F(IniDocumentTest, KeyIsCutAt254Characters) {
    // At 300 characters the key passes its own limit of 254 while the whole line, 302 characters
    // long, stays below the line limit of 498.
    const std::string key(300, 'k');
    Write("[S]\r\n" + key + "=v\r\n");
    TIni ini(Path());
    EXPECT_EQ(ini.ReadString("S", key.substr(0, 254), "DEF"), "v");
}

TEST_F(IniDocumentTest, LongLinesKeep498Characters) {
    // One 600-character line, then a line that must still be read.
    Write("[S]\r\nk=" + std::string(596, 'a') + "\r\nnext=1\r\n");
    {
        TIni ini(Path());
        // The limit counts the whole line: 498 characters less the two of "k=" leave 496 for the
        // value. The rest of the line is dropped and does not turn up as a line of its own.
        EXPECT_EQ(ini.ReadString("S", "k", ""), std::string(496, 'a'));
        EXPECT_EQ(ini.ReadString("S", "next", ""), "1");
    }
    // LF-only line ends do not end a line: the whole file is one cut line.
    std::string lfOnly = "k=";
    for (int i = 0; i < 300; ++i) lfOnly += "v\n";
    Write(lfOnly);
    TIni ini(Path());
    // The text has 602 characters and is cut at 498, so the value is the 496 characters after
    // "k=", line feeds included.
    EXPECT_EQ(ini.ReadString("", "k", ""), lfOnly.substr(2, 496));
}

TEST_F(IniDocumentTest, ReadIntegerConvertsLikeThePlatform) {
    Write(
        "[N]\r\n"
        "dec=42\r\nneg=-17\r\nplus=+5\r\nlead=   7\r\ntrail=7 \r\ntab=\t7\r\n"
        "dollar=$1F\r\nlowX=x1f\r\nupX=X10\r\nzx=0x1F\r\nnegHex=-$10\r\nallBits=$FFFFFFFF\r\nnineDigits=$100000000\r\n"
        "bad=12a\r\nword=abc\r\nsign=-\r\nprefix=$\r\nzero=0\r\n"
        "max=2147483647\r\nmin=-2147483648\r\nover=2147483648\r\n"
        "cut=" +
        std::string(18, ' ') + "123\r\nempty=''\r\n");
    TIni ini(Path());
    struct Case {
        const char* key;
        int expected;
    };
    // The default 99 comes back only for a missing or empty entry; text that is no number gives 0.
    // Leading blanks are skipped, but a trailing blank or a tab spoils the number. Hexadecimal may
    // fill all 32 bits, so $FFFFFFFF is -1, whereas decimal 2147483648 is out of range and gives
    // 0. In "cut", 18 blanks and the digits 12 use up the 20 characters. The minimum is written as
    // a difference because 2147483648 does not fit an int.
    const Case cases[] = {
        {"dec", 42},     {"neg", -17},    {"plus", 5},       {"lead", 7},         {"trail", 0},
        {"tab", 0},      {"dollar", 31},  {"lowX", 31},      {"upX", 16},         {"zx", 31},
        {"negHex", -16}, {"allBits", -1}, {"nineDigits", 0}, {"bad", 0},          {"word", 0},
        {"sign", 0},     {"prefix", 0},   {"zero", 0},       {"max", 2147483647}, {"min", -2147483647 - 1},
        {"over", 0},     {"cut", 12},  // only the first 20 characters count
        {"empty", 99},   {"missing", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("N", c.key, 99), c.expected);
    }
}

TEST_F(IniDocumentTest, ReadBoolIsFalseOnlyForExactlyZero) {
    Write("[B]\r\nzero=0\r\nzeros=00\r\none=1\r\nno=no\r\nfalse=false\r\nblankZero= 0\r\nempty=''\r\n");
    TIni ini(Path());
    struct Case {
        const char* key;
        bool fallback;
        bool expected;
    };
    // The stored text is compared with "0" as it stands, not as a number, so 00 and a 0 after a
    // blank are both true. The fallback counts only for an empty or missing entry.
    const Case cases[] = {
        {"zero", true, false},   {"zeros", false, true},     {"one", false, true},  {"no", false, true},
        {"false", false, true},  {"blankZero", false, true}, {"empty", true, true}, {"empty", false, false},
        {"missing", true, true}, {"missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " default " << c.fallback);
        EXPECT_EQ(ini.ReadBool("B", c.key, c.fallback), c.expected);
    }
}

TEST_F(IniDocumentTest, WriteStringSetsModifiedOnlyOnChange) {
    TIni ini("");  // no backing file: nothing is loaded or saved
    EXPECT_FALSE(ini.Modified());

    // An empty value means deletion, and there is nothing to delete, so the document stays
    // unchanged.
    ini.WriteString("S", "k", "");  // empty value for a missing key
    EXPECT_FALSE(ini.Modified());

    ini.WriteString("S", "k", "Value");
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.ReadString("s", "K", "DEF"), "Value");
}

TEST_F(IniDocumentTest, WritingTheStoredValueChangesNothingButLetterCaseCounts) {
    Write("[S]\r\nk=Value\r\n");
    TIni ini(Path());
    ini.WriteString("s", "K", "Value");
    EXPECT_FALSE(ini.Modified());
    // Section and key are found in any letter case, but the values are compared exactly, so this
    // write is a change.
    ini.WriteString("s", "K", "VALUE");
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.ReadString("S", "k", ""), "VALUE");
}

// Replacing keeps the entry's place and key spelling; of duplicates the
// first is replaced; an empty value deletes; new keys go to the end.
TEST_F(IniDocumentTest, WritesEditEntriesInPlaceAndSaveAtDestruction) {
    Write("[S]\r\na=1\r\nDup=1\r\nb=2\r\ndup=2\r\nc=3\r\n");
    {
        // The block ends the document's life before the final comparison, because the destructor
        // does the saving.
        TIni ini(Path());
        ini.WriteString("S", "DUP", "9");
        ini.WriteString("S", "b", "");
        ini.WriteString("S", "new", "n");
        ini.WriteString("T", "t", "x");
        EXPECT_EQ(ini.ReadString("S", "dup", ""), "9");
        EXPECT_EQ(ini.ReadString("S", "b", "DEF"), "DEF");
        EXPECT_EQ(Saved(), "[S]\r\na=1\r\nDup=1\r\nb=2\r\ndup=2\r\nc=3\r\n");  // the file is fresh: no auto-save
    }
    // The first of the two duplicates has the new value under its old spelling, and the second is
    // untouched. Key b is gone, new stands last in its section, and a blank line closes each
    // section.
    EXPECT_EQ(Saved(), "[S]\r\na=1\r\nDup=9\r\ndup=2\r\nc=3\r\nnew=n\r\n\r\n[T]\r\nt=x\r\n\r\n");
}

// Sections come out alphabetically (case ignored, nameless first), empty
// ones are skipped, comments and lines without "=" survive, blank lines and
// lines with nothing after "=" do not, and quotes are gone.
TEST_F(IniDocumentTest, SaveWritesTheNormalisedDocument) {
    Write(
        "top=1\r\n"
        "[zeta]\r\nz=1\r\n"
        "[Alpha]\r\n;note\r\nplain line\r\nk = v\r\n=onlyvalue\r\nq='x'\r\nblank=\r\n\r\n"
        "[beta]\r\n"
        "[ALPHA]\r\nk=dup\r\n");
    {
        TIni ini(Path());
        // A real change is needed here, since an unmodified document is not written at all.
        ini.WriteString("zeta", "z", "2");
    }
    // The blank before "=" goes and the one after it stays, so "k = v" becomes "k= v". The line
    // without a key loses its "=", and k=dup from the second block follows the lines of the first.
    const std::string expected =
        "top=1\r\n\r\n"
        "[Alpha]\r\n;note\r\nplain line\r\nk= v\r\nonlyvalue\r\nq=x\r\nk=dup\r\n\r\n"
        "[zeta]\r\nz=2\r\n\r\n";
    EXPECT_EQ(Saved(), expected);

    // The saved form re-reads to the same content.
    {
        TIni ini(Path());
        EXPECT_EQ(ini.ReadString("alpha", "k", ""), " v");
        // The first write marks the document as changed and the second restores the value, so
        // saving it again must give the same bytes.
        ini.WriteString("zeta", "z", "3");
        ini.WriteString("zeta", "z", "2");
    }
    EXPECT_EQ(Saved(), expected);
}

TEST_F(IniDocumentTest, UnmodifiedDocumentLeavesTheFileAlone) {
    // The text is deliberately not in saved form: its sections are out of order and it has a blank
    // before "=" and quotes. Any save would therefore be visible.
    const std::string content = "[b]\r\nx = 1\r\n\r\n[a]\r\ny=''\r\n";
    Write(content);
    {
        TIni ini(Path());
        ini.WriteString("a", "y", "");  // already empty: no change
        EXPECT_EQ(ini.ReadString("b", "x", ""), " 1");
    }
    EXPECT_EQ(Saved(), content);
}

TEST_F(IniDocumentTest, ManySectionsAreFoundInAnyInsertionOrder) {
    std::vector<int> order(60);
    for (int i = 0; i < 60; ++i) order[i] = i;
    // The fixed seed repeats the same order in each run, so a failure can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    {
        TIni ini(Path());
        // In alphabetical order Sec10 comes before Sec2, so new sections land at the front, in the
        // middle and at the end of those already there.
        for (int i : order) ini.WriteString("Sec" + std::to_string(i), "v", std::to_string(i));
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(ini.ReadString("SEC" + std::to_string(i), "V", ""), std::to_string(i));
        }
    }
    TIni reread(Path());
    for (int i = 0; i < 60; ++i) EXPECT_EQ(reread.ReadInteger("sec" + std::to_string(i), "v", -1), i);
}

TEST_F(IniDocumentTest, FileStampIsThePackedLocalWriteTime) {
    Write("[S]\r\nk=v\r\n");
    SetLocalWriteTime(Path(), 2005, 6, 7, 8, 9, 10);
    // Year since 1980, month, day, hour, minute and half seconds are packed from the top bit down;
    // here the sum is 851919141. The last field holds 5 for 10 seconds, so odd seconds are lost.
    const int expected = ((2005 - 1980) << 25) | (6 << 21) | (7 << 16) | (8 << 11) | (9 << 5) | (10 / 2);
    EXPECT_EQ(FileAgeOf(Path()), expected);
    TIni ini(Path());
    EXPECT_EQ(ini.FileStamp(), expected);

    EXPECT_EQ(FileAgeOf(tmp_ / "missing.ini"), -1);
    TIni missing(tmp_ / "missing.ini");
    // A missing file gives -1 when asked directly, but a document that loaded nothing keeps 0.
    EXPECT_EQ(missing.FileStamp(), 0);  // never loaded
}

TEST_F(IniDocumentTest, NewDocumentIsSavedByTheNextReadAndAgainAtDestruction) {
    {
        TIni ini(Path());
        ini.WriteString("S", "k", "v");
        EXPECT_FALSE(tmp_.Exists("test.ini"));
        // The file does not exist yet, so this read writes it first, and the stamp below is taken
        // from the new file.
        EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
        EXPECT_EQ(Saved(), "[S]\r\nk=v\r\n\r\n");
        EXPECT_FALSE(ini.Modified());
        EXPECT_EQ(ini.FileStamp(), FileAgeOf(Path()));

        // Now the file is fresh: a further write waits for destruction.
        ini.WriteString("S", "k", "w");
        EXPECT_EQ(ini.ReadString("S", "k", ""), "w");
        EXPECT_TRUE(ini.Modified());
        EXPECT_EQ(Saved(), "[S]\r\nk=v\r\n\r\n");
    }
    EXPECT_EQ(Saved(), "[S]\r\nk=w\r\n\r\n");
}

TEST_F(IniDocumentTest, OldFileIsSavedBeforeARead) {
    Write("[S]\r\nk=v\r\n");
    SetLocalWriteTime(Path(), 2005, 6, 7, 8, 9, 10);
    TIni ini(Path());
    const int oldStamp = ini.FileStamp();
    ini.WriteString("S", "k", "w");
    // The key is missing and the default comes back, yet the read still saves the pending change:
    // saving does not depend on what is found.
    EXPECT_EQ(ini.ReadInteger("S", "other", 5), 5);
    EXPECT_EQ(Saved(), "[S]\r\nk=w\r\n\r\n");
    EXPECT_FALSE(ini.Modified());
    // Larger time units sit in higher bits, so stamps compare as plain numbers in order of time.
    EXPECT_GT(ini.FileStamp(), oldStamp);
    // One step is two seconds, so 5 allows about ten. A turn of the minute costs 3 steps instead
    // of 1, because the field goes from 29 to 32, and stays within the allowance.
    EXPECT_GE(ini.FileStamp(), NowAsFileDate() - 5);
}

TEST_F(IniDocumentTest, SaveWritesAModifiedDocumentAtOnce) {
    Write("[S]\r\nk=v\r\n");
    TIni ini(Path());
    ini.WriteString("S", "k", "w");
    ini.Save();
    EXPECT_EQ(Saved(), "[S]\r\nk=w\r\n\r\n");
    EXPECT_FALSE(ini.Modified());

    // Unmodified: the file is left as it is.
    Write("changed outside");
    ini.Save();
    EXPECT_EQ(Saved(), "changed outside");
}

// A failed save raises from a read and from Save; the destructor tries again
// and drops the error.
TEST_F(IniDocumentTest, FailedSaveRaisesFromReadAndFromSaveNotFromDestruction) {
    const std::string path = tmp_ / "no such folder\\test.ini";
    const std::string message = "\"" + path + "\" kann nicht geschrieben werden";
    TIni ini(path);
    ini.WriteString("S", "k", "v");
    for (const auto& save :
         std::initializer_list<std::function<void()>>{[&] { ini.ReadString("S", "k", ""); }, [&] { ini.Save(); }}) {
        try {
            save();
            ADD_FAILURE() << "the save did not raise";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_TRUE(ini.Modified());
    }
}

// A save that fails while another error unwinds must not end the program;
// the first error is the one that arrives.
TEST_F(IniDocumentTest, FailedSaveDuringUnwindingKeepsTheFirstError) {
    try {
        TIni ini(tmp_ / "no such folder\\test.ini");
        ini.WriteString("S", "k", "v");
        // The destructor now runs during unwinding and its save fails. A second exception escaping
        // at that point would end the program through std::terminate.
        throw std::logic_error("first");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}
