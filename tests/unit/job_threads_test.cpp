// The threads that run small file jobs: outcomes come back in the order the
// jobs were given, however the jobs end; jobs taken back never run, and only
// those that ran are undone.
#include "job_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TRecord {
    int Number = 0;
    DWORD Delay = 0;
    int Result = -1;
};

void Finish(TRecord& record) {
    Sleep(record.Delay);
    record.Result = record.Number * 10;
}

TEST(JobThreads, OutcomesComeBackInTheOrderGivenAndTheCallerWorksMeanwhile) {
    TJobThreads threads;
    EXPECT_GE(threads.Count(), 2);
    int looks = 0;
    TOrderedJobs<TRecord> jobs(threads, 8, nullptr, [&] { ++looks; }, 5);
    std::vector<int> taken;
    // The first job is the slowest: the later ones end before it.
    for (int n = 0; n < 40; ++n) {
        if (jobs.Full()) {
            taken.push_back(jobs.Oldest().Result);
            jobs.Pop();
        }
        jobs.Add(TRecord{n, DWORD(n == 0 ? 200 : n % 3)}, Finish);
    }
    while (!jobs.Empty()) {
        taken.push_back(jobs.Oldest().Result);
        jobs.Pop();
    }
    std::vector<int> expected;
    for (int n = 0; n < 40; ++n) expected.push_back(n * 10);
    EXPECT_EQ(taken, expected);
    EXPECT_GT(looks, 5) << "the caller's messages are handled while it waits for a slow job";
}

TEST(JobThreads, DroppedJobsNeverRunAndOnlyJobsThatRanAreUndone) {
    TJobThreads threads;
    std::atomic<int> started{0};
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<int> undone;
    std::thread opener;
    {
        TOrderedJobs<TRecord> jobs(threads, 64, [&](TRecord& record) { undone.push_back(record.Result); });
        // Every thread is held by a job of its own; the rest wait their turn.
        for (int n = 0; n < 20; ++n)
            jobs.Add(TRecord{n}, [&](TRecord& record) {
                ++started;
                WaitForSingleObject(release, 5000);
                record.Result = record.Number;
            });
        while (started < threads.Count()) Sleep(1);
        // Leaving the scope without taking the jobs back, as an error does; the
        // held jobs go on only once the others have been taken back.
        opener = std::thread([&] {
            Sleep(200);
            SetEvent(release);
        });
    }
    opener.join();
    CloseHandle(release);
    // The jobs that had begun ran to their end and were undone, in order; no other one ran.
    EXPECT_EQ(started.load(), threads.Count());
    std::vector<int> expected;
    for (int n = 0; n < threads.Count(); ++n) expected.push_back(n);
    EXPECT_EQ(undone, expected);
}

TEST(JobThreads, NoJobRunsAfterItsRecordsAreGone) {
    TJobThreads threads;
    std::atomic<int> started{0}, finished{0};
    {
        TOrderedJobs<TRecord> jobs(threads, 16);
        for (int n = 0; n < 16; ++n)
            jobs.Add(TRecord{n, 20}, [&](TRecord& record) {
                ++started;
                Finish(record);
                ++finished;
            });
        while (started == 0) Sleep(1);
    }
    const int atEnd = finished.load();
    EXPECT_EQ(atEnd, started.load()) << "the jobs begun ended before their records went";
    Sleep(100);
    EXPECT_EQ(finished.load(), atEnd) << "no job began after its records were gone";
    EXPECT_LT(atEnd, 16);
}

}  // namespace
