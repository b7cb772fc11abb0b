#pragma once
// A few threads of their own for small file jobs: creating, copying or deleting
// one file. Such a job mostly waits for the system (under Wine each open and
// close is a round trip to its server), so two or more in flight finish in
// far less time than one after the other. The caller settles the outcomes in
// the order it gave the jobs (TOrderedJobs): counting, events, questions and
// messages stay on its own thread, in the order of a run without threads.
#include <windows.h>

#include "scoped_resources.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

template <typename Record>
class TOrderedJobs;

class TJobThreads {
public:
    // Two to four threads, as many as there are processors.
    TJobThreads();
    // Lets the jobs begun end; a job not begun must have been taken back.
    ~TJobThreads();
    TJobThreads(const TJobThreads&) = delete;
    TJobThreads& operator=(const TJobThreads&) = delete;

    int Count() const { return int(threads_.size()); }

private:
    template <typename Record>
    friend class TOrderedJobs;
    friend void RunTogether(const std::vector<std::function<void()>>& jobs);

    class TJob {
    public:
        explicit TJob(std::function<void()> run) : run_(std::move(run)) {}

    private:
        friend class TJobThreads;
        enum class TState { Waiting, Running, Done, Dropped };
        std::function<void()> run_;
        TState state_ = TState::Waiting;  // under the lock
        std::exception_ptr error_;        // what the job threw; read once it is done
    };

    void Add(const std::shared_ptr<TJob>& job);
    // Waits until the job is done or dropped; meanwhile runs every interval
    // milliseconds while waiting (a window's messages).
    void Wait(const TJob& job, const std::function<void()>& meanwhile, DWORD interval);
    // Takes a job not begun back; true when it will not run.
    bool Drop(TJob& job);
    // True when the job ran to its end, thrown or not.
    bool Done(const TJob& job);
    // What a job that is done threw, or null.
    static std::exception_ptr Error(const TJob& job) { return job.error_; }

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

// The program's threads, made on first use and kept until the process ends.
TJobThreads& ProgramJobThreads();

// The files the jobs in flight may touch, each by a key of the file Windows
// opens (see FileIdentity in file_identity.h): a key touches an equal one and
// those of the files below it or of the folders above it.
class TTouchedFiles {
public:
    void Add(const std::wstring& key) { keys_.push_back(key); }
    void Remove(const std::wstring& key);
    bool Touches(const std::wstring& key) const;
    bool Empty() const { return keys_.empty(); }

private:
    std::vector<std::wstring> keys_;  // at most a pipeline's depth
};

// The ordered-jobs pipeline. A Record holds what its job needs and what it
// reports; the job alone touches it until it is done. Every job is settled
// on the caller's thread, oldest first; a job's exception travels with its
// record and is raised there in its turn. Work given and never settled to its
// end (a stop, an error, the pipeline going) is undone.
template <typename Record>
class TOrderedJobs {
public:
    struct TSteps {
        std::function<void(Record&)> Work{};    // on one of the threads
        std::function<bool(Record&)> Settle{};  // on the caller's thread, in order; false stops
        // Gets every record whose job ran and whose settling did not end with
        // true (stopped, raised, never reached): it must look at the record to
        // see what is still to take back.
        std::function<void(Record&)> Undo{};
        std::function<void()> Meanwhile{};  // while waiting, at most every Interval milliseconds
        DWORD Interval = 15;
        std::size_t Depth = 16;         // jobs in flight, at most
        std::size_t Budget = SIZE_MAX;  // their bytes, at most (one alone may be more)
    };

    explicit TOrderedJobs(TSteps steps, TJobThreads& threads = ProgramJobThreads())
        : steps_(std::move(steps)), threads_(threads) {}
    // Jobs not begun never run; those begun end and are undone before their records go.
    ~TOrderedJobs() {
        try {
            TakeBack();
        } catch (...) {
            // Undoing is best effort on the way out; an error of its own must not end the program.
        }
    }
    TOrderedJobs(const TOrderedJobs&) = delete;
    TOrderedJobs& operator=(const TOrderedJobs&) = delete;

    // Hands the record to a thread, settling the oldest first while the depth
    // or the byte budget is full. touches: the key of the file the job works
    // on; the caller makes way for it first (MakeWay). False, and nothing
    // handed out, once a settling stopped.
    bool Submit(Record record, std::size_t bytes = 0, const std::wstring& touches = {}) {
        if (stopped_) return false;
        while (!items_.empty() && (items_.size() >= steps_.Depth || bytes_ + bytes > steps_.Budget))
            if (!SettleOldest()) return false;
        auto item = std::make_unique<TItem>();
        item->Held = std::move(record);
        item->Bytes = bytes;
        item->Touches = touches;
        Record* held = &item->Held;
        item->Job = std::make_shared<TJobThreads::TJob>([this, held] { steps_.Work(*held); });
        items_.push_back(std::move(item));
        if (!touches.empty()) touched_.Add(touches);
        bytes_ += bytes;
        threads_.Add(items_.back()->Job);
        return true;
    }
    // Settles the oldest until no job in flight touches the file of that key;
    // an empty key (a name whose file is in doubt) settles them all. False when
    // a settling stopped.
    bool MakeWay(const std::wstring& key) {
        if (stopped_) return false;
        while (!items_.empty() && (key.empty() || touched_.Touches(key)))
            if (!SettleOldest()) return false;
        return true;
    }
    // Settles every job; false when a settling stopped.
    bool Drain() { return MakeWay({}); }
    // Takes back every job not settled: those not begun never run, those
    // begun end and are undone, oldest first. The pipeline may be used again.
    void TakeBack() {
        for (auto& item : items_) threads_.Drop(*item->Job);
        while (!items_.empty()) {
            std::unique_ptr<TItem> item = std::move(items_.front());
            Forget(*item);
            threads_.Wait(*item->Job, nullptr, INFINITE);
            if (threads_.Done(*item->Job)) Undo(item->Held);
        }
        stopped_ = false;
    }

    bool Empty() const { return items_.empty(); }
    bool Stopped() const { return stopped_; }

private:
    struct TItem {
        Record Held;
        std::size_t Bytes = 0;
        std::wstring Touches;
        std::shared_ptr<TJobThreads::TJob> Job;
    };

    // Drops the item from the queue and its claims.
    void Forget(TItem& item) {
        items_.pop_front();
        bytes_ -= item.Bytes;
        if (!item.Touches.empty()) touched_.Remove(item.Touches);
    }
    void Undo(Record& record) {
        if (steps_.Undo) steps_.Undo(record);
    }
    bool SettleOldest() {
        threads_.Wait(*items_.front()->Job, steps_.Meanwhile, steps_.Interval);
        std::unique_ptr<TItem> item = std::move(items_.front());
        Forget(*item);
        bool settled = false;
        try {
            if (std::exception_ptr error = TJobThreads::Error(*item->Job)) std::rethrow_exception(error);
            settled = steps_.Settle(item->Held);
        } catch (...) {
            stopped_ = true;
            Undo(item->Held);
            throw;
        }
        if (!settled) {
            stopped_ = true;
            Undo(item->Held);
        }
        return settled;
    }

    TSteps steps_;
    TJobThreads& threads_;
    std::deque<std::unique_ptr<TItem>> items_;
    TTouchedFiles touched_;
    std::size_t bytes_ = 0;
    bool stopped_ = false;
};
