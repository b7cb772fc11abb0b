#pragma once
// A few threads of their own for small file jobs: creating, copying or deleting
// one file. Such a job mostly waits for the system (under Wine each open and
// close is a round trip to its server), so two or more in flight finish in
// far less time than one after the other. The caller takes the outcomes back
// in the order it gave the jobs (TOrderedJobs): counting, events, questions
// and messages stay on its own thread, in the order of a run without threads.
#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TJobThreads {
public:
    // Two to four threads, as many as there are processors.
    TJobThreads();
    // Lets the jobs begun end; a job not begun must have been taken back (Drop).
    ~TJobThreads();
    TJobThreads(const TJobThreads&) = delete;
    TJobThreads& operator=(const TJobThreads&) = delete;

    class TJob {
    public:
        explicit TJob(std::function<void()> run) : run_(std::move(run)) {}

    private:
        friend class TJobThreads;
        enum class TState { Waiting, Running, Done, Dropped };
        std::function<void()> run_;
        TState state_ = TState::Waiting;  // under the lock
    };

    void Add(const std::shared_ptr<TJob>& job);
    // Waits until the job is done or dropped; meanwhile runs every interval
    // milliseconds while waiting (a window's messages).
    void Wait(const TJob& job, const std::function<void()>& meanwhile, DWORD interval);
    // Takes a job not begun back; true when it will not run.
    bool Drop(TJob& job);
    // True when the job ran to its end.
    bool Done(const TJob& job);

    int Count() const { return int(threads_.size()); }

private:
    static DWORD WINAPI ThreadMain(void* self);
    void Work();
    void RunToItsEnd(TJob& job);

    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE ready_;
    CONDITION_VARIABLE done_;
    std::deque<std::shared_ptr<TJob>> waiting_;
    std::vector<HANDLE> threads_;
    bool ending_ = false;
};

// Runs the first job on the caller's thread and the others on job threads at
// the same time; returns when all have ended.
void RunTogether(const std::vector<std::function<void()>>& jobs);

// Jobs whose outcomes are taken back oldest first. A Record holds what its job
// needs and what it reports; the job alone touches it until it is done.
template <typename Record>
class TOrderedJobs {
public:
    // undo(record) takes back what a job did that was never taken back (a
    // stop, an error); meanwhile runs every interval milliseconds while Oldest waits.
    TOrderedJobs(TJobThreads& threads, std::size_t depth, std::function<void(Record&)> undo = nullptr,
                 std::function<void()> meanwhile = nullptr, DWORD interval = 15)
        : threads_(threads), depth_(depth), undo_(std::move(undo)), meanwhile_(std::move(meanwhile)),
          interval_(interval) {}
    // Jobs not begun never run; those begun end and are undone before their records go.
    ~TOrderedJobs() { DropAll(undo_); }
    TOrderedJobs(const TOrderedJobs&) = delete;
    TOrderedJobs& operator=(const TOrderedJobs&) = delete;

    bool Full() const { return items_.size() >= depth_; }
    bool Empty() const { return items_.empty(); }

    // work(record) runs on one of the threads.
    void Add(Record record, std::function<void(Record&)> work) {
        auto item = std::make_unique<TItem>();
        item->Held = std::move(record);
        Record* held = &item->Held;
        item->Job = std::make_shared<TJobThreads::TJob>([held, work = std::move(work)] { work(*held); });
        threads_.Add(item->Job);
        items_.push_back(std::move(item));
    }
    // The oldest record, its job done.
    Record& Oldest() {
        threads_.Wait(*items_.front()->Job, meanwhile_, interval_);
        return items_.front()->Held;
    }
    void Pop() { items_.pop_front(); }
    // Takes back every job not begun and waits for the others; calls
    // undo(record) for each job that ran to its end, oldest first, and forgets them all.
    void DropAll(const std::function<void(Record&)>& undo = nullptr) {
        for (auto& item : items_) threads_.Drop(*item->Job);
        for (auto& item : items_) {
            threads_.Wait(*item->Job, nullptr, INFINITE);
            if (undo && threads_.Done(*item->Job)) undo(item->Held);
        }
        items_.clear();
    }

private:
    struct TItem {
        Record Held;
        std::shared_ptr<TJobThreads::TJob> Job;
    };
    TJobThreads& threads_;
    std::size_t depth_;
    std::function<void(Record&)> undo_;
    std::function<void()> meanwhile_;
    DWORD interval_;
    std::deque<std::unique_ptr<TItem>> items_;
};
