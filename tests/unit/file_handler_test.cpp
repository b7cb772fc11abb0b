// The file handler on real files: copy decisions by mode, time and size, the
// overwrite question and the placeholder dialog, folders, trees, counters and
// the failures (read-only or locked destination, abort, a full disk), which never lose the old file.
#include "file_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "application.h"
#include "exception.h"
#include "forms.h"
#include "message_boxes.h"
#include "recorded_boxes.h"
#include "robot.h"
#include "small_drive.h"
#include "stop_token.h"
#include "temp_folder.h"

namespace {

// File times count steps of 100 ns, so ten million of them make one second. Fractions are written
// with the multiplication first, as 3 * kSecond / 10 = 3000000, because 3 / 10 alone would be 0 in
// whole numbers.
constexpr std::int64_t kSecond = 10000000;

// 2021-03-04 05:06:08 UTC: a whole number of seconds that is even, so a
// multiple of two seconds as a FAT volume stores it.
std::int64_t BaseTime() {
    // The third value is the day of the week (4, a Thursday), which SystemTimeToFileTime ignores;
    // the fourth is the day of the month.
    SYSTEMTIME t{2021, 3, 4, 4, 5, 6, 8, 0};
    FILETIME f;
    SystemTimeToFileTime(&t, &f);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}
// Computed once at start-up by a call into the platform, so it is const and not constexpr. The
// case tables that use it live inside the tests and are built later.
const std::int64_t kBase = BaseTime();

// Splits the 64-bit count into the two halves of a FILETIME. The low half is taken by cutting off
// the upper bits, the high half by an unsigned shift.
FILETIME ToFileTime(std::int64_t time) {
    return FILETIME{static_cast<DWORD>(time), static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32)};
}

// Writes a file with the given content and last-write time.
void MakeFile(const std::string& path, const std::string& bytes, std::int64_t time) {
    // An existing file is emptied and rewritten, so tests also use this to put new content and a
    // new time on a name already in use. CREATE_ALWAYS with these plain attributes is refused for
    // a hidden file, so a hidden mark has to be set afterwards.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT leaves only this function, not the calling test: a file that could not be made is
    // reported here, and the test runs on without it.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const FILETIME t = ToFileTime(time);
    // Set after the write, because writing itself moves the last-write time to now. The creation
    // and last-access times are left as they are.
    SetFileTime(file, nullptr, nullptr, &t);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << path;
}

std::int64_t WriteTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A file that cannot be found gives -1, which equals none of the times the tests use, so a
    // comparison with an expected time fails visibly.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
}

std::string ReadAll(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The same text stands for a file that is missing and for one that cannot be opened, for
    // example while another handle holds it without sharing. Tests that hold a file this way close
    // their handle before they read it here.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    return bytes;
}

// True for folders as well as files; several tests use it to ask whether a folder was created.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A placeholder standing for a file of recordedSize bytes.
std::string Placeholder(std::uint64_t recordedSize) {
    // The result is 24 bytes: eight characters of mark, eight fill bytes 0x7F and the size as
    // eight bytes, lowest first. A size of 5000 (0x1388) therefore ends in 88 13 followed by six
    // zero bytes.
    std::string bytes = "DUMMY$#$" + std::string(8, '\x7F');
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((recordedSize >> (8 * i)) & 0xFF);
    return bytes;
}

// A file time as the questions show it, formatted here without the library.
std::string LocalText(std::int64_t time) {
    const FILETIME utc = ToFileTime(time);
    FILETIME local;
    SYSTEMTIME t;
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &t);
    char text[32];
    // The year is cut to two digits and the milliseconds follow a comma. With a local time equal
    // to UTC, kBase would read "04.03.21 05:06:08,000".
    std::snprintf(text, sizeof text, "%02u.%02u.%02u %02u:%02u:%02u,%03u", t.wDay, t.wMonth, t.wYear % 100, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// Builds the whole expected question. The reason brings its own leading \r, and the sizes are
// passed as finished text with their thousands points, so that the tests state the grouping
// themselves and don't compute it.
std::string QuestionText(const std::string& dest, const std::string& reason, std::int64_t destTime,
                         const std::string& destSize, std::int64_t sourceTime, const std::string& sourceSize) {
    return dest + reason + "\r\rSoll die vorhandene Datei vom\r  " + LocalText(destTime) + " (" + destSize +
           " Bytes)\rdurch diejenige vom\r  " + LocalText(sourceTime) + " (" + sourceSize +
           " Bytes)\rüberschrieben werden?";
}

// The expected message when the source is a placeholder and the destination does not match it. The
// destination and its time come first, then the source.
std::string PlaceholderText(const std::string& dest, std::int64_t destTime, const std::string& source,
                            std::int64_t sourceTime) {
    return dest + "\rvom " + LocalText(destTime) + "\rkann nicht aktualisiert werden, weil\r" + source + "\rvom " +
           LocalText(sourceTime) + "\rlediglich eine Platzhalterdatei ist.";
}

// A copy of what the handler showed at the moment of OnFileDone. It has to be taken there, because
// CurrentBytes is back at 0 once the copy call has returned.
struct Done {
    int kind;
    std::int64_t currentBytes;
    std::string dest;
};

// Gives each test its own folder, handler and list of finished files. tmp is declared first and so
// is destroyed last, after the handler that worked in it.
class FileHandlerTest : public testing::Test {
protected:
    // The default mode and the stop request lie outside the handler and outlive a test. They are
    // set before and after each one, so that an "All" answer or a Cancel in one test cannot change
    // the decisions of the next.
    void SetUp() override {
        DefaultCopyMode = 4;
        UserStop.Reset();
        Watch(files);
    }
    void TearDown() override {
        DefaultCopyMode = 4;
        UserStop.Reset();
    }
    // Records each finished file in done. Tests that make a handler per case call this for it;
    // tests that assign their own OnFileDone replace this recording and must fill done themselves.
    void Watch(TFileHandler& handler) {
        handler.OnFileDone = [this](TFileHandler& sender, int kind) {
            done.push_back({kind, sender.CurrentBytes, sender.DestName});
        };
    }

    TempFolder tmp;
    TFileHandler files;
    std::vector<Done> done;
};

// Runs each row with a fresh folder and handler, so that the counters can be compared with fixed
// numbers. A row tells what lies at the destination, the answer given and whether the bytes must
// have changed.
TEST_F(FileHandlerTest, ModesDecideByTimeAndSize) {
    enum class Dest { Missing, SameSizeAndTime, Newer, SameTimeOtherSize, Older, EmptyNewer, HiddenOlder };
    struct Case {
        const char* title;
        std::uint8_t mode;
        Dest dest;
        int answer;          // to the overwrite question
        const char* reason;  // shown in the question; nullptr: no question
        TOutcome result;
        bool copied;
    };
    // Read together, the rows give the rules. Modes 3 and 4 ask when the destination is newer or
    // has the same time but another size, and copy without asking when it is older, missing or
    // empty. Mode 6 copies in the asking cases too, without the question, but still skips a file
    // that is up to date. Mode 1 copies even that one.
    const Case cases[] = {
        {"missing", 3, Dest::Missing, 0, nullptr, TOutcome::Done, true},
        {"up to date", 3, Dest::SameSizeAndTime, 0, nullptr, TOutcome::Done, false},
        {"newer, No", 3, Dest::Newer, IDNO, "\rist jünger!", TOutcome::Done, false},
        {"newer, Cancel", 4, Dest::Newer, IDCANCEL, "\rist jünger!", TOutcome::Stopped, false},
        {"other size, Yes", 3, Dest::SameTimeOtherSize, IDYES, "\rhat eine andere Dateigröße.", TOutcome::Done, true},
        {"other size, No", 4, Dest::SameTimeOtherSize, IDNO, "\rhat eine andere Dateigröße.", TOutcome::Done, false},
        {"older", 4, Dest::Older, 0, nullptr, TOutcome::Done, true},
        {"empty and newer", 3, Dest::EmptyNewer, 0, nullptr, TOutcome::Done, true},
        {"hidden and older", 3, Dest::HiddenOlder, 0, nullptr, TOutcome::Done, true},
        {"mode 6, newer", 6, Dest::Newer, 0, nullptr, TOutcome::Done, true},
        {"mode 6, other size", 6, Dest::SameTimeOtherSize, 0, nullptr, TOutcome::Done, true},
        {"mode 6, up to date", 6, Dest::SameSizeAndTime, 0, nullptr, TOutcome::Done, false},
        {"mode 1, up to date", 1, Dest::SameSizeAndTime, 0, nullptr, TOutcome::Done, true},
    };
    // 0.3 s past an even second, so a time rounded to whole or to two seconds on its way to the
    // destination would be noticed.
    const std::int64_t sourceTime = kBase + 3 * kSecond / 10;
    const std::string sourceBytes(5000, 's');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        TFileHandler handler;
        done.clear();
        Watch(handler);
        // The row answered with Cancel leaves a stop request behind, which would end the copies of
        // the following rows.
        UserStop.Reset();
        const std::string source = folder / "source.bin", dest = folder / "dest.bin";
        MakeFile(source, sourceBytes, sourceTime);
        std::string destBytes(5000, 'd');
        switch (c.dest) {
        case Dest::Missing: destBytes = "<missing>"; break;
        case Dest::SameSizeAndTime: MakeFile(dest, destBytes, sourceTime); break;
        case Dest::Newer: MakeFile(dest, destBytes, sourceTime + 3600 * kSecond); break;
        case Dest::SameTimeOtherSize:
            destBytes.resize(4000);
            MakeFile(dest, destBytes, sourceTime);
            break;
        case Dest::Older: MakeFile(dest, destBytes, sourceTime - 3600 * kSecond); break;
        case Dest::EmptyNewer:
            destBytes.clear();
            MakeFile(dest, destBytes, sourceTime + 3600 * kSecond);
            break;
        case Dest::HiddenOlder:
            MakeFile(dest, destBytes, sourceTime - 3600 * kSecond);
            SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_HIDDEN);
            break;
        }
        // Takes away the archive mark that a new file carries, so that the mark wanted further
        // down is not simply left over from MakeFile, even where the old file is kept. The hidden
        // file is left out because NORMAL would remove its hidden mark too.
        if (c.dest != Dest::Missing && c.dest != Dest::HiddenOlder)
            SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_NORMAL);

        // Rows without a question carry the answer 0, which is never used: the check below wants
        // the list of asked questions to be empty.
        RecordedBoxes dialogs(RecordedBoxes::InTurn({c.answer}));
        std::uint8_t mode = c.mode;
        EXPECT_EQ(handler.CopyFile(source, dest, mode), c.result);

        if (c.reason) {
            ASSERT_EQ(dialogs.asked.size(), 1u);
            EXPECT_EQ(dialogs.asked[0].Kind, TMessageKind::CopyConfirm);
            // Only the start of the text is compared: destination, reason and the two \r after it.
            // The full text with times and sizes is checked in the next test.
            EXPECT_EQ(dialogs.asked[0].Text.substr(0, dest.size() + std::string(c.reason).size() + 2),
                      dest + c.reason + "\r\r");
        } else {
            EXPECT_TRUE(dialogs.asked.empty());
        }
        EXPECT_EQ(ReadAll(dest), c.copied ? sourceBytes : destBytes);
        if (c.copied) {
            EXPECT_EQ(WriteTimeOf(dest), sourceTime);
        }
        // A replaced file keeps its hidden mark, as one overwritten in place did. (Its creation
        // time is kept too, which Wine cannot show: it has no creation time of its own on Linux.)
        EXPECT_EQ((GetFileAttributesA(dest.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, c.dest == Dest::HiddenOlder);
        // The exact listing also shows that no temporary file stays beside the destination.
        EXPECT_EQ(NamesIn(folder.Path()), c.dest == Dest::Missing && !c.copied
                                              ? std::vector<std::string>{"source.bin"}
                                              : (std::vector<std::string>{"dest.bin", "source.bin"}));
        EXPECT_TRUE(GetFileAttributesA(dest.c_str()) & FILE_ATTRIBUTE_ARCHIVE);
        EXPECT_EQ(handler.CopiedCount, c.copied ? 1 : 0);
        // A file refused with No or Cancel counts as skipped, just like one that is up to date.
        EXPECT_EQ(handler.SkippedCount, c.copied ? 0 : 1);
        // The bytes counted are those of the source, also for a skipped file: with a destination
        // of 4000 bytes and the answer No, 5000 are added.
        EXPECT_EQ(handler.CopiedBytes + handler.SkippedBytes, 5000);
        EXPECT_EQ(handler.CurrentBytes, 0);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].kind, c.copied ? kFileCopied : kFileSkipped);
        EXPECT_EQ(done[0].currentBytes, 5000);
        EXPECT_EQ(done[0].dest, dest);
        EXPECT_EQ(UserStop.Requested(), c.result == TOutcome::Stopped);
        EXPECT_EQ(DefaultCopyMode, 4);
    }
}

TEST_F(FileHandlerTest, OverwriteQuestionShowsTimesAndGroupedSizesThenCopiesInWholeBlocks) {
    // The compare program would add a Retry button, and the list of buttons expected below would
    // no longer fit.
    ASSERT_FALSE(Exists(kCompareToolPath)) << "no Retry is offered without the compare program";
    const std::string source = tmp / "big.bin", dest = tmp / "big.copy";
    // The destination is one day and 3723.5 s later, that is 1 h 2 min 3.5 s, and the source lies
    // 125 ms after kBase. Every field of the displayed time except month and year thus differs,
    // milliseconds included.
    const std::int64_t sourceTime = kBase + kSecond / 8, destTime = kBase + 86400 * kSecond + 37235 * kSecond / 10;
    std::string bytes(1234567, '\0');
    // The pattern repeats after 1 MiB, but a block is one byte longer. A block written twice or at
    // the wrong place would therefore be off by at least 7 in each byte and show up in the
    // comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    MakeFile(source, bytes, sourceTime);
    MakeFile(dest, std::string(2000, 'd'), destTime);
    std::vector<std::int64_t> totals;
    // Records the total after each step. The second block holds the remaining 1234567 - 1048577 =
    // 185990 bytes. The last step repeats the total, because the current bytes only move over to
    // the copied ones.
    files.OnProgress = [&](TFileHandler& sender) { totals.push_back(sender.TotalBytes()); };

    RecordedBoxes dialogs(RecordedBoxes::InTurn({IDYES}));
    std::uint8_t mode = 3;
    EXPECT_EQ(files.CopyFile(source, dest, mode), TOutcome::Done);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].Text, QuestionText(dest, "\rist jünger!", destTime, "2.000", sourceTime, "1.234.567"));
    EXPECT_EQ(dialogs.asked[0].Buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL, mrAll}));
    EXPECT_EQ(ReadAll(dest), bytes);
    // One step per block of 1 MiB + 1, then one when the file is done; never counted twice.
    EXPECT_EQ(totals, (std::vector<std::int64_t>{1048577, 1234567, 1234567}));
    EXPECT_EQ(files.TotalBytes(), 1234567);
    // Kept to show after the second copy that the handler still uses the same memory.
    const BYTE* buffer = files.Buffer();
    ASSERT_NE(buffer, nullptr);

    // Sizes beyond 31 bits keep their grouping (a sparse destination of 3 GB).
    HANDLE file = CreateFileA(dest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    // Above 2147483647, the largest signed 32-bit value. Moving the end of the file gives it this
    // size without writing the bytes.
    size.QuadPart = 3000000123LL;
    const bool grown = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    const FILETIME t = ToFileTime(destTime);
    // Only after the size was changed, since the change would otherwise set the write time anew.
    SetFileTime(file, nullptr, nullptr, &t);
    CloseHandle(file);
    ASSERT_TRUE(grown);
    // While both recorders exist, the newer one receives the question. The mode is still 3 after
    // the Yes above, otherwise nothing would be asked here.
    RecordedBoxes more(RecordedBoxes::InTurn({IDNO}));
    EXPECT_EQ(files.CopyFile(source, dest, mode), TOutcome::Done);
    ASSERT_EQ(more.asked.size(), 1u);
    EXPECT_EQ(more.asked[0].Text,
              QuestionText(dest, "\rist jünger!", destTime, "3.000.000.123", sourceTime, "1.234.567"));
    EXPECT_EQ(files.Buffer(), buffer) << "one buffer per handler";
    // Removed at once, so that a file of this size does not stay until the folder goes.
    DeleteFileA(dest.c_str());
}

// A destination that lies on a whole two-second step and is at most two seconds later may just be
// the rounded time of the same file, so it counts as older and is copied over without a question.
// Both sizes are 3000, which leaves the decision to the times alone.
TEST_F(FileHandlerTest, DestinationOnFatStepsUpToTwoSecondsLaterCountsAsOlder) {
    struct Case {
        const char* title;
        std::int64_t sourceTime, destTime;
        bool placeholder;
        bool asked;
        bool copied;
    };
    const std::int64_t tenth = kSecond / 10;
    // kBase lies on a two-second step. Source +0.3 s and destination +2 s are 1.7 s apart: copied.
    // Source -0.3 s makes it 2.3 s: asked. In the fourth row the destination is only 1 s later but
    // stands at +1.3 s, off the steps, so it counts as truly newer and is asked about.
    const Case cases[] = {
        {"1.7 s later", kBase + 3 * tenth, kBase + 2 * kSecond, false, false, true},
        {"exactly 2 s later", kBase, kBase + 2 * kSecond, false, false, true},
        {"2.3 s later", kBase - 3 * tenth, kBase + 2 * kSecond, false, true, false},
        {"1 s later, off the 2 s steps", kBase + 3 * tenth, kBase + 13 * tenth, false, true, false},
        {"placeholder, 1.7 s later", kBase + 3 * tenth, kBase + 2 * kSecond, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        done.clear();
        const std::string source = folder / "s.txt", dest = folder / "d.txt";
        // The placeholder stands for 3000 bytes, the size of the destination. With a time inside
        // the tolerance the destination is up to date, so there is neither a dialog nor a copy.
        const std::string sourceBytes = c.placeholder ? Placeholder(3000) : std::string(3000, 's');
        MakeFile(source, sourceBytes, c.sourceTime);
        MakeFile(dest, std::string(3000, 'd'), c.destTime);
        RecordedBoxes dialogs(RecordedBoxes::InTurn({IDNO}));
        std::uint8_t mode = 3;
        EXPECT_EQ(files.CopyFile(source, dest, mode), TOutcome::Done);
        EXPECT_EQ(dialogs.asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(ReadAll(dest), c.copied ? sourceBytes : std::string(3000, 'd'));
        EXPECT_EQ(WriteTimeOf(dest), c.copied ? c.sourceTime : c.destTime);
        ASSERT_EQ(done.size(), 1u);
        // An up-to-date placeholder counts with its recorded size.
        EXPECT_EQ(done[0].currentBytes, 3000);
    }
}

// The destinations are an hour newer, so each file would be asked about. One "All" must silence
// the running copy and also the mode that later copies start from.
TEST_F(FileHandlerTest, AllAnswerCopiesTheRestAndLaterDefaultModeCopiesWithoutAsking) {
    const std::string from = tmp / "from\\", to = tmp / "to\\";
    ASSERT_TRUE(files.ForceFolder(from));
    ASSERT_TRUE(files.ForceFolder(to));
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) MakeFile(to + name, "old", kBase + 3600 * kSecond);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(from + name, std::string("new ") + name, kBase);
    // Kept outside the source folder, so that the folder copy counts three files and this one is
    // left for the single copy below.
    MakeFile(tmp / "d.txt", "new d.txt", kBase);

    RecordedBoxes dialogs(RecordedBoxes::InTurn({mrAll}));
    int counter = 0;
    // The default mode itself is passed in. Answering "All" turns it from 4 into 1, which the
    // later copy then uses.
    EXPECT_EQ(files.CopyFiles(from, to, true, counter, DefaultCopyMode, "*.txt"), TOutcome::Done);
    EXPECT_EQ(dialogs.asked.size(), 1u) << "only the first file is asked about";
    EXPECT_EQ(counter, 3);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(ReadAll(to + name), std::string("new ") + name);
    EXPECT_EQ(DefaultCopyMode, 1);

    // A later copy in the default mode does not ask either.
    EXPECT_EQ(files.CopyOneFile(tmp / "d.txt", to + "d.txt", DefaultCopyMode), TOutcome::Done);
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(ReadAll(to + "d.txt"), "new d.txt");

    // CopyFile hands the All answer back through its mode.
    DefaultCopyMode = 4;
    MakeFile(to + "a.txt", "old", kBase + 3600 * kSecond);
    RecordedBoxes again(RecordedBoxes::InTurn({mrAll}));
    std::uint8_t mode = 3;
    EXPECT_EQ(files.CopyFile(from + "a.txt", to + "a.txt", mode), TOutcome::Done);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(DefaultCopyMode, 1);
}

// Length and mark must both fit. The first rows are right in both, the next two have 25 and 23
// bytes, and the last has the right length but small letters in the mark. A missing file is no
// placeholder and raises nothing.
TEST_F(FileHandlerTest, PlaceholderIsRecognisedOnlyInItsExactForm) {
    struct Case {
        const char* title;
        std::string bytes;
        bool placeholder;
    };
    const Case cases[] = {
        {"exact", Placeholder(5000), true},
        {"recorded size zero", Placeholder(0), true},
        {"one byte more", Placeholder(5000) + "x", false},
        {"one byte less", Placeholder(5000).substr(0, 23), false},
        {"lower case", "dummy$#$" + Placeholder(5000).substr(8), false},
    };
    for (const Case& c : cases) {
        MakeFile(tmp / "p.bin", c.bytes, kBase);
        EXPECT_EQ(IsPlaceholderFile(tmp / "p.bin"), c.placeholder) << c.title;
    }
    EXPECT_FALSE(IsPlaceholderFile(tmp / "missing.bin"));
}

// Whatever the mode and the answer, the destination must keep its bytes and its time. What changes
// is the result, the dialog and the way the file is counted.
TEST_F(FileHandlerTest, PlaceholderSourceIsNeverCopied) {
    struct Case {
        const char* title;
        std::uint8_t mode;
        int destSize;
        std::int64_t destTime;
        int answer;  // to the placeholder dialog; 0: no dialog expected
        TOutcome result;
        int skipped;
        std::int64_t skippedBytes;
    };
    const std::int64_t sourceTime = kBase + 3 * kSecond / 10;
    // If size and time match the recorded ones, the file is skipped as up to date and counts with
    // the recorded 5000 bytes. Otherwise it counts with the length of the placeholder itself. Mode
    // 6, which asks nothing for ordinary files, still shows this dialog; mode 1 shows none, counts
    // nothing and reports by its result.
    const Case cases[] = {
        {"matching size and time", 3, 5000, sourceTime, 0, TOutcome::Done, 1, 5000},
        {"other size, Ignore", 3, 4000, sourceTime, IDIGNORE, TOutcome::NotDone, 1, kPlaceholderSize},
        {"other time, Ignore", 4, 5000, sourceTime + 3600 * kSecond, IDIGNORE, TOutcome::NotDone, 1, kPlaceholderSize},
        {"other size, Cancel", 3, 4000, sourceTime, IDCANCEL, TOutcome::Stopped, 1, kPlaceholderSize},
        {"other size, mode 6", 6, 4000, sourceTime, IDIGNORE, TOutcome::NotDone, 1, kPlaceholderSize},
        {"mode 1", 1, 4000, sourceTime, 0, TOutcome::NotDone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        TFileHandler handler;
        UserStop.Reset();
        const std::string source = folder / "app.exe", dest = folder / "installed.exe";
        MakeFile(source, Placeholder(5000), sourceTime);
        const std::string destBytes(c.destSize, 'd');
        MakeFile(dest, destBytes, c.destTime);
        RecordedBoxes dialogs(RecordedBoxes::InTurn({c.answer}));
        std::uint8_t mode = c.mode;
        EXPECT_EQ(handler.CopyFile(source, dest, mode), c.result);
        if (c.answer) {
            ASSERT_EQ(dialogs.asked.size(), 1u);
            EXPECT_EQ(dialogs.asked[0].Kind, TMessageKind::CancelIgnore);
            EXPECT_EQ(dialogs.asked[0].Text, PlaceholderText(dest, c.destTime, source, sourceTime));
        } else {
            EXPECT_TRUE(dialogs.asked.empty());
        }
        EXPECT_EQ(ReadAll(dest), destBytes);
        EXPECT_EQ(WriteTimeOf(dest), c.destTime);
        EXPECT_EQ(handler.CopiedCount, 0);
        EXPECT_EQ(handler.SkippedCount, c.skipped);
        EXPECT_EQ(handler.SkippedBytes, c.skippedBytes);
        EXPECT_EQ(UserStop.Requested(), c.result == TOutcome::Stopped);
    }
}

// Five files, each in another situation: a read-only destination, an ordinary copy, a placeholder,
// a system file and a destination held open. One that fails must not stop the rest, and the result
// is NotDone although b.txt was copied.
TEST_F(FileHandlerTest, FilesThatCannotBeCopiedAreReportedAndTheOthersCopied) {
    const std::string from = tmp / "from\\", to = tmp / "to\\";
    files.ForceFolder(from);
    files.ForceFolder(to);
    MakeFile(from + "a.txt", "new a", kBase);
    MakeFile(to + "a.txt", "old a", kBase - 3600 * kSecond);
    SetFileAttributesA((to + "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    MakeFile(from + "b.txt", "new b", kBase);
    MakeFile(from + "c.txt", Placeholder(10), kBase);
    MakeFile(from + "d.txt", "system file", kBase);
    SetFileAttributesA((from + "d.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);
    MakeFile(from + "e.txt", "new e", kBase);
    MakeFile(to + "e.txt", "old e", kBase - 3600 * kSecond);
    // Opened without any sharing, so the old file can be neither written nor replaced until the
    // handle is closed.
    HANDLE inUse = CreateFileA((to + "e.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);

    RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
    int counter = 0;
    EXPECT_EQ(files.CopyFiles(from, to, true, counter, 1, "*.txt"), TOutcome::NotDone);
    // Closed before the checks, since ReadAll could not open the file while it is held.
    CloseHandle(inUse);
    EXPECT_EQ(counter, 1);
    // d.txt is missing from the reports: a system file is never found by the search, so it is
    // neither copied nor a failure.
    ASSERT_EQ(dialogs.asked.size(), 3u);
    const char* notCopied[] = {"a.txt", "c.txt", "e.txt"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dialogs.asked[i].Kind, TMessageKind::MessageBox);
        EXPECT_EQ(dialogs.asked[i].Owner, nullptr);
        EXPECT_EQ(dialogs.asked[i].Text, "from: " + from + "\rto: " + to + "\r" + notCopied[i] + " not copied");
    }
    EXPECT_EQ(ReadAll(to + "a.txt"), "old a");
    EXPECT_EQ(ReadAll(to + "b.txt"), "new b");
    EXPECT_FALSE(Exists(to + "c.txt")) << "a placeholder is not copied";
    EXPECT_FALSE(Exists(to + "d.txt")) << "system files are not found";
    EXPECT_EQ(ReadAll(to + "e.txt"), "old e");
    EXPECT_EQ(NamesIn(to), (std::vector<std::string>{"a.txt", "b.txt", "e.txt"}));
    // A read-only file cannot be deleted on Windows, which would get in the way when the folder is
    // cleared.
    SetFileAttributesA((to + "a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

    // Missing or folder sources and a copy onto itself give 1 and change nothing.
    std::uint8_t mode = 1;
    EXPECT_EQ(files.CopyFile(from + "missing.txt", to + "x.txt", mode), TOutcome::NotDone);
    EXPECT_EQ(files.CopyFile(tmp / "from", to + "x.txt", mode), TOutcome::NotDone);
    EXPECT_FALSE(Exists(to + "x.txt"));
    EXPECT_EQ(files.CopyFile(from + "b.txt", from + "b.txt", mode), TOutcome::NotDone);
    EXPECT_EQ(ReadAll(from + "b.txt"), "new b");
}

// With the report flag off, a mask without a match is no failure. With it on, the dialog decides:
// OK gives NotDone, Cancel gives Stopped. The destination folder must not appear in any of these
// cases.
TEST_F(FileHandlerTest, NoMatchingFileIsReportedOnlyWhenAsked) {
    struct Case {
        bool report;
        int answer;
        TOutcome result;
    };
    for (const Case& c :
         {Case{false, 0, TOutcome::Done}, Case{true, IDOK, TOutcome::NotDone}, Case{true, IDCANCEL, TOutcome::Stopped}}) {
        RecordedBoxes dialogs(RecordedBoxes::InTurn({c.answer}));
        int counter = 0;
        EXPECT_EQ(files.CopyFiles(tmp.Path(), tmp / "to", c.report, counter, 3, "*.xyz"), c.result);
        ASSERT_EQ(dialogs.asked.size(), c.report ? 1u : 0u);
        if (c.report) {
            EXPECT_EQ(dialogs.asked[0].Kind, TMessageKind::NotCopied);
            EXPECT_EQ(dialogs.asked[0].Text, "from: " + tmp.Path() + "\r*.xyz nicht kopiert!");
        }
        EXPECT_FALSE(Exists(tmp / "to")) << "no destination folder without files";
    }
}

// The queue is not looked at for every block (a look costs as much as a
// small file's copy), but a message waiting a moment is handled within the
// copy of the next file, so that the window stays alive.
TEST_F(FileHandlerTest, WindowMessagesAreHandledWhileFilesAreCopied) {
    constexpr UINT kProbe = WM_APP + 7;
    const std::string from = tmp / "from\\", to = tmp / "to\\";
    files.ForceFolder(from);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(from + name, name, kBase);
    std::vector<std::string> handledDuring;
    // A message posted to the thread has no window, so it is caught here, in front of the usual
    // dispatch. The destination name at this moment tells which file was being copied when the
    // message was handled.
    Application.OnMessage = [&](MSG& msg, bool& handled) {
        if (msg.message != kProbe) return;
        handledDuring.push_back(files.DestName);
        handled = true;
    };
    // Application outlives the test, and the hook refers to local variables. Being declared after
    // them, this object is destroyed before them and removes the hook even if the test ends early.
    struct Restore {
        ~Restore() { Application.OnMessage = nullptr; }
    } restore;
    // Each file posts one message as it starts. If the messages were only handled after the last
    // file, the list below would show c.txt three times; if a look came too late, it would show
    // the following name.
    files.OnFileStart = [&](TFileHandler&) {
        PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0);
        Sleep(50);  // longer than the pause between two looks
    };

    int counter = 0;
    EXPECT_EQ(files.CopyFiles(from, to, false, counter, kCopyAlways, "*.txt"), TOutcome::Done);
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(handledDuring, (std::vector<std::string>{to + "a.txt", to + "b.txt", to + "c.txt"}));
}

// Each file holds its own relative path as content, so one copied to the wrong folder is noticed.
// Subfolders are entered at any depth, except the one whose name begins with a dot, and files
// outside the mask are left out.
TEST_F(FileHandlerTest, CopyTreeWalksSubfoldersAndReportsAnUpToDateTree) {
    const std::string from = tmp / "src", to = tmp / "dst";
    for (const char* folder : {"src\\sub1\\deep", "src\\sub2", "src\\.cache"}) files.ForceFolder(tmp / folder);
    for (const char* name : {"src\\a.txt", "src\\sub1\\b.txt", "src\\sub1\\deep\\c.txt", "src\\sub2\\d.txt",
                             "src\\.cache\\x.txt", "src\\z.dat"})
        MakeFile(tmp / name, name, kBase);

    int counter = 0;
    EXPECT_EQ(files.CopyTree(from, to, true, counter, 3, "*.txt"), TOutcome::Done);
    EXPECT_EQ(counter, 4);
    for (const char* name : {"a.txt", "sub1\\b.txt", "sub1\\deep\\c.txt", "sub2\\d.txt"})
        EXPECT_EQ(ReadAll(to + "\\" + name), "src\\" + std::string(name));
    EXPECT_FALSE(Exists(to + "\\.cache"));
    EXPECT_FALSE(Exists(to + "\\z.dat"));

    // Up-to-date files are done too: they count, and the tree is no failure.
    RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
    counter = 0;
    EXPECT_EQ(files.CopyTree(from, to, true, counter, 3, "*.txt"), TOutcome::Done);
    EXPECT_EQ(counter, 4);
    // The handler's counts add up over both runs: four copied in the first and four skipped in the
    // second. The counter belongs to the caller and was set back to 0.
    EXPECT_EQ(files.SkippedCount, 4);
    EXPECT_EQ(files.CopiedCount, 4);
    // A mask that matches nowhere in the tree is reported by the result alone.
    counter = 0;
    // Unlike a single folder, a tree shows no dialog when nothing matches. The report flag only
    // changes the result from Done to NotDone.
    EXPECT_EQ(files.CopyTree(from, to, true, counter, 3, "*.none"), TOutcome::NotDone);
    EXPECT_EQ(files.CopyTree(from, to, false, counter, 3, "*.none"), TOutcome::Done);
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(dialogs.asked.empty());
}

// The event fires once per level that was really made, from the outside in. Level A exists
// beforehand and so is not announced; calling again for the finished path, or for a bare drive,
// succeeds without an event.
TEST_F(FileHandlerTest, ForceFolderCreatesEachMissingLevelOnce) {
    std::vector<std::string> created;
    files.OnFolderCreated = [&](TFileHandler&, const TString& folder) { created.push_back(folder); };
    ASSERT_TRUE(CreateDirectoryA((tmp / "A").c_str(), nullptr));

    EXPECT_TRUE(files.ForceFolder(tmp / "A\\B\\C\\"));
    EXPECT_EQ(created, (std::vector<std::string>{tmp / "A\\B", tmp / "A\\B\\C"}));
    EXPECT_TRUE(Exists(tmp / "A\\B\\C"));
    EXPECT_TRUE(files.ForceFolder(tmp / "A\\B\\C"));
    EXPECT_TRUE(files.ForceFolder("C:"));
    EXPECT_EQ(created.size(), 2u);

    // A file blocks the way at level F. The error must name that level, not the whole path; 183 is
    // the Windows code for a name that already exists.
    MakeFile(tmp / "F", "a file", kBase);
    try {
        files.ForceFolder(tmp / "F\\G");
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), tmp / "F" + "\rkann nicht angelegt werden (183)");
    }
    // The free function of the same name, which works without the handler of this test.
    EXPECT_TRUE(ForceFolder(tmp / "shared\\one"));
    EXPECT_TRUE(Exists(tmp / "shared\\one"));
}

// The first copy creates the target folder and fills it. The second must not take it for empty
// just because this handler made it: a.txt would then be overwritten without a question.
TEST_F(FileHandlerTest, AFilePresentInAFolderTheHandlerCreatedIsStillComparedAndAskedAbout) {
    const std::string first = tmp / "first\\", second = tmp / "second\\", to = tmp / "dst\\";
    files.ForceFolder(first);
    files.ForceFolder(second);
    MakeFile(first + "a.txt", "first a", kBase);
    MakeFile(second + "a.txt", "second a, older", kBase - 3600 * kSecond);
    MakeFile(second + "b.txt", "second b", kBase);
    RecordedBoxes dialogs(RecordedBoxes::InTurn({IDNO}));

    int counter = 0;
    EXPECT_EQ(files.CopyFiles(first, to, true, counter, kCopyAsk, "*"), TOutcome::Done);
    EXPECT_EQ(ReadAll(to + "a.txt"), "first a");
    EXPECT_EQ(WriteTimeOf(to + "a.txt"), kBase);
    // The same folder again: a.txt, now present and newer, is asked about and kept; b.txt is new.
    EXPECT_EQ(files.CopyFiles(second, to, true, counter, kCopyAsk, "*"), TOutcome::Done);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // A search that may only match at position 0, so this checks that the text begins with the
    // name and the reason.
    EXPECT_EQ(dialogs.asked[0].Text.rfind(to + "a.txt\rist jünger!", 0), 0u) << dialogs.asked[0].Text;
    EXPECT_EQ(ReadAll(to + "a.txt"), "first a");
    EXPECT_EQ(ReadAll(to + "b.txt"), "second b");
    // The caller's counter runs on over both calls: one file from the first, two from the second.
    // The file kept with No counts as dealt with.
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(files.CopiedCount, 2);
    EXPECT_EQ(files.SkippedCount, 1);
}

// With an interval longer than the test, ordinary updates are held back. The first name, the last
// name and the final position must still be shown, and so must the name of a file that is asked
// about.
TEST_F(FileHandlerTest, ThrottledDisplayShowsTheLastNameAndPositionAndTheFileAskedAbout) {
    for (const char* folder : {"src\\sub", "src\\.cache"}) files.ForceFolder(tmp / folder);
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.bin", "sub\\d.txt", "sub\\e.txt"};
    std::int64_t total = 0;
    for (const std::string& name : names) {
        MakeFile(tmp / ("src\\" + name), name + std::string(100, 'x'), kBase);
        // Only the files that will be copied are added up: the names have 5 + 5 + 5 + 9 + 9 = 33
        // characters, and with 100 bytes more for each of the five this gives 533. The file in
        // .cache is left out.
        total += std::int64_t(name.size()) + 100;
    }
    MakeFile(tmp / "src\\.cache\\x.txt", "x", kBase);
    const std::string to = tmp / "dst\\";
    std::vector<std::string> shown;
    std::int64_t position = -1;
    files.OnFileStart = [&](TFileHandler& sender) { shown.push_back(sender.DestName); };
    files.OnProgress = [&](TFileHandler& sender) { position = sender.TotalBytes(); };
    files.Display.Interval = 60000;  // only the first update and those the handler must show

    int counter = 0;
    EXPECT_EQ(files.CopyTree(tmp / "src", to, true, counter, kCopyAlways, "*"), TOutcome::Done);
    EXPECT_EQ(counter, 5);
    for (const std::string& name : names) EXPECT_TRUE(Exists(to + name)) << name;
    EXPECT_FALSE(Exists(to + ".cache"));
    ASSERT_FALSE(shown.empty());
    // Fewer names than files proves that the display was held back. Without this check the test
    // would also pass if every file were shown.
    EXPECT_LT(shown.size(), names.size());
    EXPECT_EQ(shown.front(), to + "a.txt");
    EXPECT_EQ(shown.back(), to + "sub\\e.txt");
    EXPECT_EQ(position, total);

    // A question shows the file it is about, though the interval has not passed.
    MakeFile(to + "b.txt", "newer", kBase + 3600 * kSecond);
    std::string shownWhenAsked;
    RecordedBoxes question([&](const TMessageRequest&) {
        shownWhenAsked = shown.back();
        return IDNO;
    });
    counter = 0;
    EXPECT_EQ(files.CopyTree(tmp / "src", to, true, counter, kCopyAsk, "*"), TOutcome::Done);
    EXPECT_EQ(shownWhenAsked, to + "b.txt");
    EXPECT_EQ(shown.back(), to + "sub\\e.txt");
    EXPECT_EQ(ReadAll(to + "b.txt"), "newer");
}

// First a stop that is already requested when the tree copy begins, then one in the middle of a
// file, with and without an old file at the destination.
TEST_F(FileHandlerTest, AbortStopsBeforeTheNextFileAndDeletesAPartialCopy) {
    for (const char* folder : {"src\\sub1", "src\\sub2"}) files.ForceFolder(tmp / folder);
    for (const char* name : {"src\\a.txt", "src\\sub1\\b.txt", "src\\sub2\\c.txt"}) MakeFile(tmp / name, "x", kBase);
    UserStop.Request();
    int counter = 0;
    EXPECT_EQ(files.CopyTree(tmp / "src", tmp / "dst", false, counter, 1, "*"), TOutcome::Stopped);
    EXPECT_EQ(counter, 0);
    for (const char* name : {"dst\\a.txt", "dst\\sub1\\b.txt", "dst\\sub2\\c.txt"}) EXPECT_FALSE(Exists(tmp / name));

    // Stopped after the first block of three.
    UserStop.Reset();
    // 2500000 bytes make two blocks of 1048577 and a rest of 402846. The stop comes after the
    // first block, when a part of the copy has been written.
    MakeFile(tmp / "big.bin", std::string(2500000, 'b'), kBase);
    files.OnProgress = [](TFileHandler& sender) {
        if (sender.CurrentBytes > 0) UserStop.Request();
    };
    std::uint8_t mode = 1;
    EXPECT_EQ(files.CopyFile(tmp / "big.bin", tmp / "big.copy", mode), TOutcome::Stopped);
    EXPECT_FALSE(Exists(tmp / "big.copy"));
    EXPECT_EQ(files.CopiedCount, 0);
    EXPECT_EQ(files.CopiedBytes, 0);
    EXPECT_EQ(files.CurrentBytes, 0);
    // A file given up halfway is not announced as done, neither as copied nor as skipped.
    EXPECT_TRUE(done.empty());

    // An old file in the way stays whole, with its time.
    MakeFile(tmp / "big.copy", "old copy", kBase - 3600 * kSecond);
    // The stop above is still requested. Without the reset this copy would end before its first
    // block, and the old file would not be put to the test.
    UserStop.Reset();
    EXPECT_EQ(files.CopyFile(tmp / "big.bin", tmp / "big.copy", mode), TOutcome::Stopped);
    EXPECT_EQ(ReadAll(tmp / "big.copy"), "old copy");
    EXPECT_EQ(WriteTimeOf(tmp / "big.copy"), kBase - 3600 * kSecond);
    // No temporary file is left. The folder dst is there, made by the stopped tree copy, but it
    // holds none of the files.
    EXPECT_EQ(NamesIn(tmp.Path()), (std::vector<std::string>{"big.bin", "big.copy", "dst", "src"}));
    EXPECT_TRUE(done.empty());
}

// Small new files are copied by the handler's threads; what is counted and
// what stands in the target must stay that of one file after the other.
TEST_F(FileHandlerTest, AStopDuringThreadedCopiesLeavesExactlyTheFilesCounted) {
    const std::string from = tmp / "from\\";
    files.ForceFolder(from);
    // Size, letter and time differ from file to file (100 bytes for the first, 4503 for the last),
    // so a thread that mixed up two files would be caught by one of the comparisons.
    for (int i = 0; i < 120; ++i)
        MakeFile(from + "f" + std::to_string(1000 + i) + ".txt", std::string(100 + 37 * i, char('a' + i % 26)),
                 kBase + i * kSecond);
    for (const std::uint8_t mode : {kCopyAlways, kCopyAskDefault}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Each mode gets its own target folder, because the files must be new there.
        const std::string to = tmp / ("to" + std::to_string(mode) + "\\");
        done.clear();
        UserStop.Reset();
        files.ResetCounters();
        files.OnFileDone = [&](TFileHandler& sender, int kind) {
            done.push_back({kind, sender.CurrentBytes, sender.DestName});
            // The stop is requested while the fortieth file is being announced. Threads may have
            // finished later files by then; those are not counted and must disappear again.
            if (done.size() == 40) UserStop.Request();
        };
        RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
        int counter = 0;
        EXPECT_EQ(files.CopyFiles(from, to, false, counter, mode, "*.txt"), TOutcome::Stopped);
        EXPECT_EQ(counter, 40);
        EXPECT_EQ(files.CopiedCount, 40);
        EXPECT_TRUE(dialogs.asked.empty());
        std::vector<std::string> counted;
        std::int64_t bytes = 0;
        for (const Done& d : done) {
            EXPECT_EQ(d.kind, kFileCopied);
            counted.push_back(d.dest.substr(to.size()));
            bytes += d.currentBytes;
            const std::string source = from + counted.back();
            EXPECT_EQ(ReadAll(d.dest), ReadAll(source)) << d.dest;
            EXPECT_EQ(d.currentBytes, std::int64_t(ReadAll(source).size())) << d.dest;
            EXPECT_EQ(WriteTimeOf(d.dest), WriteTimeOf(source)) << d.dest;
        }
        EXPECT_EQ(files.CopiedBytes, bytes);
        // done has the order of the events, so it is sorted before it is compared with the folder
        // listing.
        std::sort(counted.begin(), counted.end());
        EXPECT_EQ(NamesIn(to), counted) << "copies not counted are undone";
    }
}

// On a drive that fills up midway, every small file is either whole and
// counted or reported as not copied, the reports in the listed order.
TEST_F(FileHandlerTest, ThreadedCopiesOntoAFullDiskAreReportedInOrderAndLeaveNothingHalf) {
    if (!SmallDriveMounted()) GTEST_SKIP() << kNoSmallDrive;
    const std::string from = tmp / "from\\", to = "S:\\threads\\";
    files.ForceFolder(from);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".bin");
        MakeFile(from + names.back(), std::string(100 * 1024, char('a' + i % 26)), kBase);
    }
    RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
    int counter = 0;
    // The report flag is off, yet the failures are shown: in this test and the one for a mask
    // without a match, the flag only matters when no file is found at all.
    EXPECT_EQ(files.CopyFiles(from, to, false, counter, kCopyAskDefault, "*.bin"), TOutcome::NotDone);
    std::vector<std::string> reported;
    // Each failed file gives two dialogs in a row, first the NotCopied one and then the one with
    // both folders. They are taken in pairs, and the check after the loop makes sure that none is
    // left over.
    for (std::size_t i = 0; i + 1 < dialogs.asked.size(); i += 2) {
        EXPECT_EQ(dialogs.asked[i].Kind, TMessageKind::NotCopied);
        const std::string text = dialogs.asked[i + 1].Text;
        // The name stands between the last \r and the first space after it, as in "...\rf123.bin
        // not copied".
        const std::string name = text.substr(text.rfind('\r') + 1, text.find(' ', text.rfind('\r')) - text.rfind('\r') - 1);
        EXPECT_EQ(dialogs.asked[i].Text, from + name + " nicht kopiert!");
        reported.push_back(name);
    }
    EXPECT_EQ(dialogs.asked.size() % 2, 0u);
    EXPECT_FALSE(reported.empty()) << "the drive holds fewer than 40 such files";
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Copied and reported files together give the full forty, so none was passed over in silence.
    EXPECT_EQ(counter + int(reported.size()), 40);
    EXPECT_EQ(files.CopiedCount, counter);
    std::vector<std::string> present = NamesIn(to);
    EXPECT_EQ(int(present.size()), counter);
    for (const std::string& name : present) {
        EXPECT_EQ(std::find(reported.begin(), reported.end(), name), reported.end()) << name;
        EXPECT_EQ(ReadAll(to + name), ReadAll(from + name)) << name;
    }
    // The drive is small and shared with other tests, which count on its space and partly on an
    // empty listing.
    for (const std::string& name : present) DeleteFileA((to + name).c_str());
    RemoveDirectoryA(to.c_str());
}

// An event that raises once a file was counted: that file and those before it
// stay, as without threads; the copies not counted yet are undone.
TEST_F(FileHandlerTest, AnEventsErrorNeverUndoesAFileCounted) {
    const std::string from = tmp / "from\\", to = tmp / "to\\";
    files.ForceFolder(from);
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".txt");
        MakeFile(from + names.back(), std::string(500 + i, 'x'), kBase);
    }
    files.OnFileDone = [&](TFileHandler& sender, int) {
        // Recorded before the raise, so the fifth file is already announced when its own event
        // fails. It must stay, as the four before it.
        done.push_back({kFileCopied, sender.CurrentBytes, sender.DestName});
        if (done.size() == 5) throw Exception("Ereignis");
    };
    int counter = 0;
    EXPECT_THROW(files.CopyFiles(from, to, false, counter, kCopyAskDefault, "*.txt"), Exception);
    // Exactly the first five remain. Any copies the threads had made beyond them are gone,
    // although the call was left by an exception.
    EXPECT_EQ(NamesIn(to), std::vector<std::string>(names.begin(), names.begin() + 5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadAll(to + names[i]), ReadAll(from + names[i])) << names[i];
}

// A stop while copies made by the threads are not counted yet: each of them is
// undone only while it is still the file this copy made. One that someone
// replaced meanwhile, or holds open, stays as it is.
TEST_F(FileHandlerTest, AStopUndoesOnlyTheCopiesThatAreStillOurs) {
    const std::string from = tmp / "from\\", to = tmp / "to\\";
    files.ForceFolder(from);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        names.push_back("f" + std::to_string(100 + i) + ".txt");
        MakeFile(from + names.back(), std::string(700 + i, char('a' + i)), kBase);
    }
    // Waits until the thread has closed the copy: then nobody else holds it.
    auto closedCopy = [&](const std::string& name) {
        return robot::WaitUntil([&] {
            // Opening without sharing only succeeds when no other handle is open on the file.
            // Together with the size check this means that the copy is complete and the thread has
            // let go of it.
            HANDLE probe = CreateFileA((to + name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (probe == INVALID_HANDLE_VALUE) return false;
            const bool whole = GetFileSize(probe, nullptr) == ReadAll(from + name).size();
            CloseHandle(probe);
            return whole;
        });
    };
    HANDLE held = INVALID_HANDLE_VALUE;
    files.OnFileDone = [&](TFileHandler& sender, int kind) {
        done.push_back({kind, sender.CurrentBytes, sender.DestName});
        // Acts once, at the third file. The handler waits inside this event, so the fourth and
        // fifth copies (names[3] and names[4]) can already be finished by the threads but not yet
        // counted.
        if (done.size() != 3) return;
        // Another program's doing, between the copy and its undoing.
        ASSERT_TRUE(closedCopy(names[3]));
        ASSERT_TRUE(closedCopy(names[4]));
        ASSERT_TRUE(DeleteFileA((to + names[3]).c_str()));
        // Same name and same write time as the copy that was deleted, but another file with other
        // content. The undoing has to notice that this is not the one it made.
        MakeFile(to + names[3], "theirs", kBase);
        // The handle does not share deletion, so Windows refuses to remove this copy while it is
        // open.
        held = CreateFileA((to + names[4]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        UserStop.Request();
    };
    int counter = 0;
    EXPECT_EQ(files.CopyFiles(from, to, false, counter, kCopyAskDefault, "*.txt"), TOutcome::Stopped);
    CloseHandle(held);
    EXPECT_EQ(counter, 3);
    // Three counted files, the foreign one and the held one. All later copies are undone, so the
    // folder has five names while the counter stays at 3.
    EXPECT_EQ(NamesIn(to), std::vector<std::string>(names.begin(), names.begin() + 5));
    EXPECT_EQ(ReadAll(to + names[3]), "theirs");
    EXPECT_EQ(ReadAll(to + names[4]), ReadAll(from + names[4]));
}

// Files of mixed sizes onto a drive that fills up midway: the files copied
// and those reported are exactly those of one file after the other (CopyFile
// in the listed order), the holes a smaller file fills included; ten rounds
// with other sizes give the threads their chances to differ.
TEST_F(FileHandlerTest, AFullDiskGetsTheFilesOfACopyWithoutThreads) {
    if (!SmallDriveMounted()) GTEST_SKIP() << kNoSmallDrive;
    const std::string from = tmp / "from\\";
    files.ForceFolder(from);
    for (std::uint32_t round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The sizes come from a fixed calculation that starts with the round number, so a failing
        // round gives the same sizes in every run.
        std::uint32_t state = round * 2654435761u + 7;
        std::vector<std::string> names;
        for (int i = 0; i < 36; ++i) {
            state = state * 1664525u + 1013904223u;
            names.push_back("f" + std::to_string(100 + i) + ".bin");
            // Sizes run from 8192 to 253951 bytes. The lowest eight bits of the state are dropped,
            // because in this kind of generator they repeat after a few steps.
            MakeFile(from + names.back(), std::string(8 * 1024 + (state >> 8) % (240 * 1024), char('a' + i % 26)),
                     kBase);
        }
        // One after the other.
        std::vector<std::string> copiedAlone, reportedAlone;
        {
            RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
            const std::string to = "S:\\alone\\";
            files.ForceFolder(to);
            for (const std::string& name : names) {
                // Set anew for each file, since CopyFile takes the mode by reference and may
                // change it.
                std::uint8_t mode = kCopyAskDefault;
                (files.CopyFile(from + name, to + name, mode) == TOutcome::Done ? copiedAlone : reportedAlone)
                    .push_back(name);
            }
            EXPECT_EQ(NamesIn(to), copiedAlone);
            // The second run must start with the same free space, otherwise the two lists could
            // differ without any fault in the threads.
            for (const std::string& name : copiedAlone) DeleteFileA((to + name).c_str());
            RemoveDirectoryA(to.c_str());
        }
        // If everything fitted, the round would compare nothing about a full drive.
        ASSERT_FALSE(reportedAlone.empty()) << "the drive holds all of them";
        // The same list through the threads.
        RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
        // The copies made one by one were recorded here too, through the same handler.
        done.clear();
        const std::string to = "S:\\threads\\";
        int counter = 0;
        EXPECT_EQ(files.CopyFiles(from, to, false, counter, kCopyAskDefault, "*.bin"), TOutcome::NotDone);
        std::vector<std::string> copied, reported;
        for (const Done& d : done) copied.push_back(d.dest.substr(to.size()));
        // Only the first of the two dialogs per file is used. The name follows the source folder
        // and ends at the first space of the text, so the folder's path must hold none.
        for (const TMessageRequest& request : dialogs.asked)
            if (request.Kind == TMessageKind::NotCopied)
                reported.push_back(request.Text.substr(from.size(), request.Text.find(' ') - from.size()));
        EXPECT_EQ(copied, copiedAlone);
        EXPECT_EQ(reported, reportedAlone);
        EXPECT_EQ(NamesIn(to), copiedAlone);
        EXPECT_EQ(counter, int(copiedAlone.size()));
        for (const std::string& name : NamesIn(to)) DeleteFileA((to + name).c_str());
        RemoveDirectoryA(to.c_str());
        for (const std::string& name : names) DeleteFileA((from + name).c_str());
    }
}

// The new file is written under a temporary name beside the old one; a file
// that already carries that name belongs to someone else.
TEST_F(FileHandlerTest, AFileWithTheTemporaryNameIsLeftAlone) {
    MakeFile(tmp / "a.txt", "new", kBase);
    MakeFile(tmp / "b.txt", "old", kBase - 3600 * kSecond);
    // The name formed from b.txt with another ending. The destination is older, so it is replaced
    // without a question, and the handler must find its way around this file: three names remain,
    // with nothing of its own left over.
    MakeFile(tmp / "b.~up", "not ours", kBase);
    std::uint8_t mode = 3;
    EXPECT_EQ(files.CopyFile(tmp / "a.txt", tmp / "b.txt", mode), TOutcome::Done);
    EXPECT_EQ(ReadAll(tmp / "b.txt"), "new");
    EXPECT_EQ(ReadAll(tmp / "b.~up"), "not ours");
    EXPECT_EQ(NamesIn(tmp.Path()), (std::vector<std::string>{"a.txt", "b.txt", "b.~up"}));
}

// Run once without and once with an old file at the destination. Both runs use the same handler,
// so the zeros checked at the end also show that a failed copy leaves nothing in the counters.
TEST_F(FileHandlerTest, FullDiskShowsNotCopiedAndLosesNothing) {
    if (!SmallDriveMounted()) GTEST_SKIP() << kNoSmallDrive;
    MakeFile(tmp / "big.bin", std::string(3 * 1024 * 1024, 'b'), kBase);
    const std::int64_t oldTime = kBase - 3600 * kSecond;
    for (const bool oldFile : {false, true}) {
        SCOPED_TRACE(oldFile ? "over an old file" : "no old file");
        DeleteFileA("S:\\big.bin");
        if (oldFile) MakeFile("S:\\big.bin", std::string(64 * 1024, 'o'), oldTime);
        // Makes sure that the drive starts empty apart from the old file, which depends on the
        // other tests having cleared up.
        ASSERT_EQ(NamesIn("S:\\"), oldFile ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});

        RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
        int counter = 0;
        EXPECT_EQ(files.CopyFiles(tmp.Path(), "S:\\", false, counter, 1, "big.bin"), TOutcome::NotDone);
        ASSERT_EQ(dialogs.asked.size(), 2u);
        EXPECT_EQ(dialogs.asked[0].Kind, TMessageKind::NotCopied);
        EXPECT_EQ(dialogs.asked[0].Text, tmp / "big.bin" + " nicht kopiert!");
        EXPECT_EQ(dialogs.asked[1].Text, "from: " + tmp.Path() + "\rto: S:\\\r" + "big.bin not copied");
        if (oldFile) {
            // Keeping the old content needs the new file to be written beside it: once the old one
            // had been cut short, a full drive could not bring it back.
            EXPECT_EQ(ReadAll("S:\\big.bin"), std::string(64 * 1024, 'o'));
            EXPECT_EQ(WriteTimeOf("S:\\big.bin"), oldTime);
        }
        EXPECT_EQ(NamesIn("S:\\"), oldFile ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});
        EXPECT_EQ(counter, 0);
        EXPECT_EQ(files.CopiedCount, 0);
        EXPECT_EQ(files.CopiedBytes, 0);
        EXPECT_EQ(files.CurrentBytes, 0);
    }
    DeleteFileA("S:\\big.bin");

    // The space is free again for a file that fits.
    MakeFile(tmp / "small.bin", std::string(512 * 1024, 's'), kBase);
    std::uint8_t mode = 1;
    EXPECT_EQ(files.CopyFile(tmp / "small.bin", "S:\\small.bin", mode), TOutcome::Done);
    EXPECT_EQ(ReadAll("S:\\small.bin").size(), 512u * 1024);
    DeleteFileA("S:\\small.bin");
}

// Calls the counting methods directly and adds up their effects. Progress must come to 5: one step
// for AddCopied, one for SkipFiles and three for DownloadWork, while DownloadWorkBegin gives none.
TEST_F(FileHandlerTest, CountersAndNamesFollowTheirOperations) {
    int progress = 0;
    std::vector<std::string> started;
    files.OnProgress = [&](TFileHandler&) { ++progress; };
    files.OnFileStart = [&](TFileHandler& sender) { started.push_back(sender.SourceName + "|" + sender.DestName); };

    files.AddCopied(2, 1000);
    MakeFile(tmp / "one.txt", std::string(10, 'x'), kBase);
    MakeFile(tmp / "two.txt", std::string(20, 'x'), kBase);
    CreateDirectoryA((tmp / "dir.txt").c_str(), nullptr);
    files.SkipFiles(tmp / "*.txt");
    files.DownloadWorkBegin();
    // The value is the running total of one download, so only the growth counts: 100, then 150.
    // After the next DownloadWorkBegin counting starts from 0 again and 50 are added, which gives
    // 300.
    files.DownloadWork(100);
    files.DownloadWork(250);
    files.DownloadWorkBegin();
    files.DownloadWork(50);
    EXPECT_EQ(files.CopiedCount, 2);
    EXPECT_EQ(files.CopiedBytes, 1000);
    EXPECT_EQ(files.SkippedCount, 3) << "a matching folder counts too";
    EXPECT_EQ(files.SkippedBytes, 30);
    EXPECT_EQ(files.DownloadedBytes, 300);
    // The sum of 1000 copied, 30 skipped and 300 downloaded bytes.
    EXPECT_EQ(files.TotalBytes(), 1330);
    EXPECT_EQ(files.CurrentBytes, 0);
    // One event per call, not per file: the two copied files and the three skipped entries are
    // each announced together, with their bytes as the sum.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].kind, kFileCopied);
    EXPECT_EQ(done[0].currentBytes, 1000);
    EXPECT_EQ(done[1].kind, kFileSkipped);
    EXPECT_EQ(done[1].currentBytes, 30);
    EXPECT_EQ(progress, 5);

    files.SetNames("C:\\a", "D:\\b");
    files.SetSource("web.zip");
    // SetSource puts its text into both names. Each of the two calls counts as the start of a
    // file.
    EXPECT_EQ(started, (std::vector<std::string>{"C:\\a|D:\\b", "web.zip|web.zip"}));
    files.ResetCounters();
    EXPECT_EQ(progress, 6);
    EXPECT_EQ(files.CopiedCount + files.SkippedCount, 0);
    EXPECT_EQ(files.TotalBytes(), 0);
    EXPECT_TRUE(files.SourceName.empty() && files.DestName.empty());

    // CountFiles counts every entry with any attribute, "." and ".." too.
    std::int64_t total = -1;
    // Two files, one folder, "." and ".." make five, while only the files add bytes. The total
    // starts at -1 here to show that it is set, not added to.
    EXPECT_EQ(CountFiles(tmp / "*", total), 5);
    EXPECT_EQ(total, 30);
    RecordedBoxes dialogs(RecordedBoxes::Always(IDOK));
    files.SkipFiles(tmp / "*.none");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].Text, "Nicht gefunden:\r" + tmp / "*.none");
    EXPECT_EQ(files.SkippedCount, 0);
}

// The free function works with a handler that is shared, so an event left behind would be called
// by later copies after its variables are gone. It must therefore be removed after success and
// also when the event itself raises.
TEST_F(FileHandlerTest, SharedCopyUsesTheProgressEventOnlyForItsDuration) {
    MakeFile(tmp / "a.txt", "content", kBase);
    int calls = 0;
    EXPECT_EQ(CopyOneFile(tmp / "a.txt", tmp / "b.txt", 1, [&](TFileHandler&) { ++calls; }), TOutcome::Done);
    EXPECT_EQ(ReadAll(tmp / "b.txt"), "content");
    EXPECT_GT(calls, 0);
    EXPECT_FALSE(SharedFileHandler().OnProgress);

    const auto failing = [](TFileHandler&) { throw std::runtime_error("progress failed"); };
    EXPECT_THROW(CopyOneFile(tmp / "a.txt", tmp / "c.txt", 1, failing), std::runtime_error);
    EXPECT_FALSE(SharedFileHandler().OnProgress);
}

TEST_F(FileHandlerTest, ReadErrorOfThePlatformIsRaised) {
    // Reading the start of a process's memory file fails with an I/O error on Linux.
    const std::string source = "Z:\\proc\\self\\mem";
    if (!Exists(source)) GTEST_SKIP() << "no Linux /proc on drive Z:";
    MakeFile(tmp / "copy.bin", "old", kBase);
    std::uint8_t mode = 1;
    try {
        // An error while reading is raised as an exception, unlike a missing source or a full
        // drive, which are reported through the result.
        files.CopyFile(source, tmp / "copy.bin", mode);
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        const std::string message = e.Message();
        // The error number between this start and the \r is left out of the comparison.
        EXPECT_EQ(message.substr(0, 11), "E/A-Fehler ");
        EXPECT_EQ(message.substr(message.find('\r')), "\r" + source);
    }
    EXPECT_EQ(files.CurrentBytes, 0);
    EXPECT_EQ(files.CopiedCount, 0);
    // The old destination survives, and the listing shows that the partly written new file was
    // removed.
    EXPECT_EQ(ReadAll(tmp / "copy.bin"), "old");
    EXPECT_EQ(NamesIn(tmp.Path()), std::vector<std::string>{"copy.bin"});
}

// The compare program, when present, is offered as Retry and started on the two folders.
TEST_F(FileHandlerTest, RetryStartsTheCompareProgramAndAsksAgain) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string stand_in =
        std::string(self).substr(0, std::string(self).rfind('\\') + 1) + "record_command_line.exe";
    // The test would overwrite and later delete the program at this path, so it must not run where
    // one is installed.
    if (Exists(kCompareToolPath)) GTEST_SKIP() << "a real compare program is installed";
    ASSERT_TRUE(Exists(stand_in)) << stand_in;
    // True only if the folder was made just now. A folder that was there before is not removed at
    // the end.
    const bool madeProgramme = CreateDirectoryA("C:\\Programme", nullptr);
    CreateDirectoryA("C:\\Programme\\wincmd", nullptr);
    ASSERT_TRUE(CopyFileA(stand_in.c_str(), kCompareToolPath, FALSE));
    const std::string record = std::string(kCompareToolPath) + ".started";
    struct Cleanup {
        std::string record;
        bool madeProgramme;
        ~Cleanup() {
            // The started program may still be running for a moment.
            for (int i = 0; i < 100 && !DeleteFileA(kCompareToolPath); ++i) Sleep(50);
            DeleteFileA(record.c_str());
            RemoveDirectoryA("C:\\Programme\\wincmd");
            if (madeProgramme) RemoveDirectoryA("C:\\Programme");
        }
    } cleanup{record, madeProgramme};

    files.ForceFolder(tmp / "new");
    files.ForceFolder(tmp / "old");
    MakeFile(tmp / "new\\f.txt", "new", kBase);
    MakeFile(tmp / "old\\f.txt", "old", kBase + 3600 * kSecond);
    // Retry starts the program and must lead to the same question again; the No that follows then
    // ends the copy with the old file kept.
    RecordedBoxes dialogs(RecordedBoxes::InTurn({IDRETRY, IDNO}));
    std::uint8_t mode = 3;
    EXPECT_EQ(files.CopyFile(tmp / "new\\f.txt", tmp / "old\\f.txt", mode), TOutcome::Done);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].Buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL, IDRETRY, mrAll}));
    EXPECT_EQ(dialogs.asked[1].Text, dialogs.asked[0].Text);
    EXPECT_EQ(ReadAll(tmp / "old\\f.txt"), "old");

    // The started program writes the record on its own time. Up to 5 s are allowed for the file to
    // appear and a little more for its content to be finished.
    for (int i = 0; i < 100 && !Exists(record); ++i) Sleep(50);
    Sleep(100);
    // The two folders are passed, source first, each quoted and with its closing backslash; the
    // file names are not.
    EXPECT_EQ(ReadAll(record),
              "\"" + std::string(kCompareToolPath) + "\" \"" + tmp / "new\\" + "\" \"" + tmp / "old\\" + "\"\r\n");
}

// Runs action on this thread while a robot thread presses the button with
// that caption in the dialog it shows; text gets the dialog's message.
TOutcome AnswerForReal(const std::function<TOutcome()>& action, const char* caption, std::string& text) {
    std::thread robotThread([&] {
        HWND dialog = robot::WaitForDialog(GetCurrentProcessId(), 10000);
        if (!dialog) return;
        text = robot::StaticText(dialog);
        robot::ClickButton(dialog, caption);
        // A dialog that ignored the press is closed so that the test ends (and fails).
        for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(50);
        if (IsWindow(dialog)) PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    const TOutcome result = action();
    robotThread.join();
    return result;
}

// No recorder is set up here, so the dialogs appear for real and the buttons are found by their
// captions. The expected sizes "4" and "6" are the lengths of "dest" and "source".
TEST_F(FileHandlerTest, RealQuestionsAreAnsweredByTheRobot) {
    const std::string source = tmp / "s.txt", dest = tmp / "d.txt";
    const std::int64_t sourceTime = kBase + kSecond / 4, destTime = kBase + 7200 * kSecond;
    MakeFile(source, "source", sourceTime);
    MakeFile(dest, "dest", destTime);
    std::string shown;
    std::uint8_t mode = 3;
    EXPECT_EQ(AnswerForReal([&] { return files.CopyFile(source, dest, mode); }, "&Nein", shown), TOutcome::Done);
    EXPECT_EQ(shown, QuestionText(dest, "\rist jünger!", destTime, "4", sourceTime, "6"));
    EXPECT_EQ(ReadAll(dest), "dest");

    // The recorded size of 100 does not match the 4 bytes of the destination, so the placeholder
    // dialog appears. The mode is still 3 after the No above.
    MakeFile(source, Placeholder(100), sourceTime);
    EXPECT_EQ(AnswerForReal([&] { return files.CopyFile(source, dest, mode); }, "&Ignorieren", shown),
              TOutcome::NotDone);
    EXPECT_EQ(shown, PlaceholderText(dest, destTime, source, sourceTime));
    EXPECT_EQ(ReadAll(dest), "dest");
    EXPECT_FALSE(UserStop.Requested());
}

}  // namespace
