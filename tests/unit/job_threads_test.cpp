// The ordered-jobs pipeline: outcomes are settled in the order the jobs were
// given, however the jobs end; depth and byte budget bound what is in flight;
// work not settled to its end is undone, work not begun never runs; a job's
// error is raised in its turn; the jobs in flight never share a file.
#include "job_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "file_identity.h"

namespace {

struct TRecord {
    int Number = 0;
    DWORD Delay = 0;
    int Result = -1;
    bool Settled = false;
};

void Finish(TRecord& record) {
    Sleep(record.Delay);
    record.Result = record.Number * 10;
}

std::vector<int> Tens(int count) {
    std::vector<int> tens;
    for (int n = 0; n < count; ++n) tens.push_back(n * 10);
    return tens;
}

TEST(OrderedJobs, OutcomesAreSettledInTheOrderGivenAndTheCallerWorksMeanwhile) {
    TJobThreads threads;
    EXPECT_GE(threads.Count(), 2);
    int looks = 0;
    std::vector<int> settled;
    DWORD settler = 0;
    TOrderedJobs<TRecord> jobs({
                                   .Work = Finish,
                                   .Settle =
                                       [&](TRecord& record) {
                                           settler = GetCurrentThreadId();
                                           settled.push_back(record.Result);
                                           return true;
                                       },
                                   .Meanwhile = [&] { ++looks; },
                                   .Interval = 5,
                                   .Depth = 8,
                               },
                               threads);
    // The first job is the slowest: the later ones end before it.
    for (int n = 0; n < 40; ++n) ASSERT_TRUE(jobs.Submit(TRecord{n, DWORD(n == 0 ? 200 : n % 3)}));
    ASSERT_TRUE(jobs.Drain());
    EXPECT_TRUE(jobs.Empty());
    EXPECT_EQ(settled, Tens(40));
    EXPECT_EQ(settler, GetCurrentThreadId()) << "settled on the caller's thread";
    EXPECT_GT(looks, 5) << "the caller's messages are handled while it waits for a slow job";
}

// How many jobs were in flight at most, one after each Submit.
TEST(OrderedJobs, TheDepthAndTheByteBudgetBoundTheJobsInFlight) {
    struct TCase {
        std::size_t Depth, Budget, Bytes, Peak;
    } cases[] = {
        {4, SIZE_MAX, 10, 4},  // depth
        {16, 100, 40, 2},      // budget: a third would exceed it
        {16, 100, 50, 2},      // exactly the budget fits
        {16, 100, 500, 1},     // one alone larger than the budget still goes
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.Depth) + ", budget " + std::to_string(c.Budget) + ", bytes " +
                     std::to_string(c.Bytes));
        int submitted = 0, settled = 0, peak = 0;
        TOrderedJobs<TRecord> jobs({
            .Work = Finish,
            .Settle =
                [&](TRecord& record) {
                    EXPECT_EQ(record.Number, settled);
                    ++settled;
                    return true;
                },
            .Depth = c.Depth,
            .Budget = c.Budget,
        });
        for (int n = 0; n < 12; ++n) {
            ASSERT_TRUE(jobs.Submit(TRecord{n, 2}, c.Bytes));
            peak = std::max(peak, ++submitted - settled);
        }
        ASSERT_TRUE(jobs.Drain());
        EXPECT_EQ(peak, int(c.Peak));
        EXPECT_EQ(settled, 12);
    }
}

// A stop, a settling that raises and the pipeline going: every record not
// settled to its end whose job ran is undone, in order; a job not begun never runs.
TEST(OrderedJobs, WorkNotSettledToItsEndIsUndoneAndWorkNotBegunNeverRuns) {
    enum class TEnd { Stop, Raise, Leave };
    for (const TEnd end : {TEnd::Stop, TEnd::Raise, TEnd::Leave}) {
        SCOPED_TRACE(int(end));
        TJobThreads threads;
        std::atomic<int> started{0};
        std::vector<int> settled, undone;
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread opener;
        try {
            TOrderedJobs<TRecord> jobs(
                {
                    .Work =
                        [&](TRecord& record) {
                            ++started;
                            if (record.Number >= 3) WaitForSingleObject(release, 5000);
                            record.Result = record.Number;
                        },
                    .Settle =
                        [&](TRecord& record) {
                            if (record.Number == 2 && end == TEnd::Raise) throw std::runtime_error("event");
                            // Settled to its end from here on, whatever the caller then decides.
                            record.Settled = true;
                            settled.push_back(record.Number);
                            return !(record.Number == 2 && end == TEnd::Stop);
                        },
                    .Undo = [&](TRecord& record) { undone.push_back(record.Settled ? -record.Number : record.Number); },
                    .Depth = 64,
                },
                threads);
            for (int n = 0; n < 20; ++n) ASSERT_TRUE(jobs.Submit(TRecord{n}));
            // Jobs 3 and on hold every thread; the rest wait their turn.
            while (started < 3 + threads.Count()) Sleep(1);
            // The held jobs go on only once the pipeline stopped or is going.
            opener = std::thread([&] {
                Sleep(200);
                SetEvent(release);
            });
            if (end != TEnd::Leave) {
                EXPECT_FALSE(jobs.Drain());
                EXPECT_TRUE(jobs.Stopped());
                EXPECT_FALSE(jobs.Submit(TRecord{99})) << "nothing is handed out after a stop";
            }
            if (end == TEnd::Leave) throw std::runtime_error("caller");
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), end == TEnd::Raise ? "event" : "caller");
        }
        opener.join();
        CloseHandle(release);
        EXPECT_EQ(started.load(), 3 + threads.Count()) << "no job began after the pipeline stopped";
        std::vector<int> expectedSettled{0, 1}, expectedUndone;
        if (end == TEnd::Stop) {
            expectedSettled.push_back(2);
            expectedUndone.push_back(-2);  // the record says it was settled: nothing to take back
        } else if (end == TEnd::Raise) {
            expectedUndone.push_back(2);
        } else {
            expectedSettled = {};
            expectedUndone = {0, 1, 2};
        }
        for (int n = 3; n < 3 + threads.Count(); ++n) expectedUndone.push_back(n);
        EXPECT_EQ(settled, expectedSettled);
        EXPECT_EQ(undone, expectedUndone);
    }
}

// A job's exception travels with its record: the jobs before it are settled,
// it is raised on the caller's thread in its turn, and the later ones are undone.
TEST(OrderedJobs, AJobsErrorIsRaisedInItsTurn) {
    std::vector<int> settled, undone;
    try {
        TOrderedJobs<TRecord> jobs({
            .Work =
                [](TRecord& record) {
                    if (record.Number == 5) throw std::runtime_error("job 5");
                    Finish(record);
                },
            .Settle =
                [&](TRecord& record) {
                    settled.push_back(record.Result);
                    return true;
                },
            .Undo = [&](TRecord& record) { undone.push_back(record.Number); },
            .Depth = 4,
        });
        for (int n = 0; n < 12; ++n) jobs.Submit(TRecord{n, DWORD(n < 5 ? 30 : 0)});
        jobs.Drain();
        ADD_FAILURE() << "the error was not raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "job 5");
    }
    EXPECT_EQ(settled, Tens(5));
    ASSERT_FALSE(undone.empty());
    EXPECT_EQ(undone.front(), 5) << "the failed job may have left something behind";
    for (std::size_t i = 1; i < undone.size(); ++i) EXPECT_EQ(undone[i], 5 + int(i));
    EXPECT_LE(undone.size(), 4u) << "no job beyond the depth was handed out";
}

// The threads are shared by every pipeline of the program and end only with it;
// threads of one's own let the jobs begun end before they go.
TEST(OrderedJobs, ThreadsAreMadeOnceAndEndAfterTheirJobs) {
    EXPECT_EQ(&ProgramJobThreads(), &ProgramJobThreads());
    EXPECT_GE(ProgramJobThreads().Count(), 2);
    std::atomic<int> started{0}, finished{0};
    {
        TJobThreads threads;
        TOrderedJobs<TRecord> jobs({.Work =
                                        [&](TRecord& record) {
                                            ++started;
                                            Finish(record);
                                            ++finished;
                                        },
                                    .Settle = [](TRecord&) { return true; }},
                                   threads);
        for (int n = 0; n < 16; ++n) jobs.Submit(TRecord{n, 20});
        while (started == 0) Sleep(1);
    }
    const int atEnd = finished.load();
    EXPECT_EQ(atEnd, started.load()) << "the jobs begun ended before their records went";
    Sleep(100);
    EXPECT_EQ(finished.load(), atEnd) << "no job began after its records were gone";
    EXPECT_LT(atEnd, 16);
}

// Two spellings of one file give one key; a key touches its own file, the
// folders above it and what lies below it, and nothing else.
TEST(OrderedJobs, JobsInFlightNeverShareAFile) {
    const std::pair<std::string, std::string> same[] = {
        {"x.txt", "X.TXT"},
        {"x.txt", "x.txt."},
        {"x.txt", "x.txt "},
        {"x.txt", "x.txt. . "},
        {"sub\\a.txt", "sub/a.txt"},
        {"sub\\a.txt", "sub\\\\a.txt"},
        {"sub\\a.txt", "SUB.\\a.txt"},
        {"sub\\a.txt", "sub\\/a.txt"},
        {"\xe4rger.txt", "\xc4RGER.TXT"},
        {"sub\\", "sub"},
    };
    for (const auto& [one, other] : same) {
        EXPECT_FALSE(FileIdentity(one).empty()) << one;
        EXPECT_EQ(FileIdentity(one), FileIdentity(other)) << one << " / " << other;
    }
    EXPECT_NE(FileIdentity("x.txt"), FileIdentity("x.txt2"));
    EXPECT_NE(FileIdentity("a b.txt"), FileIdentity("ab.txt"));
    // The file cannot be told from the spelling: a short alias, a stream, "." and "..".
    for (const char* doubtful : {"LONGNA~1.TXT", "SUB~1\\a.txt", "x.txt:s", "sub\\..\\x.txt", ".\\x.txt", ".."})
        EXPECT_TRUE(FileIdentity(doubtful).empty()) << doubtful;

    TTouchedFiles touched;
    touched.Add(FileIdentity("sub\\a.txt"));
    touched.Add(FileIdentity("b"));
    for (const char* touching : {"SUB\\A.TXT", "sub", "sub\\a.txt\\c", "b", "B\\c.txt"})
        EXPECT_TRUE(touched.Touches(FileIdentity(touching))) << touching;
    for (const char* apart : {"su", "sub\\a.tx", "sub\\b.txt", "bb", "c\\b"})
        EXPECT_FALSE(touched.Touches(FileIdentity(apart))) << apart;
    touched.Remove(FileIdentity("b"));
    EXPECT_FALSE(touched.Touches(FileIdentity("b")));

    // MakeWay settles the oldest jobs up to the last one touching the key.
    std::vector<int> settled;
    TOrderedJobs<TRecord> jobs({.Work = Finish, .Settle = [&](TRecord& record) {
                                    settled.push_back(record.Number);
                                    return true;
                                }});
    const char* names[] = {"a", "b", "c", "d"};
    for (int n = 0; n < 4; ++n) ASSERT_TRUE(jobs.Submit(TRecord{n, 50}, 0, FileIdentity(names[n])));
    ASSERT_TRUE(jobs.MakeWay(FileIdentity("B.")));
    EXPECT_EQ(settled, (std::vector<int>{0, 1}));
    ASSERT_TRUE(jobs.MakeWay(FileIdentity("e")));
    EXPECT_EQ(settled.size(), 2u) << "a file no job touches waits for none";
    ASSERT_TRUE(jobs.MakeWay({}));
    EXPECT_EQ(settled, (std::vector<int>{0, 1, 2, 3})) << "a file in doubt waits for every job";
}

}  // namespace
