#include "job_threads.h"

#include <algorithm>

TJobThreads::TJobThreads() {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&ready_);
    InitializeConditionVariable(&done_);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // One processor still gives 2 threads, 16 give 4.
    const int count = std::clamp(int(system.dwNumberOfProcessors), 2, 4);
    for (int i = 0; i < count; ++i)
        if (HANDLE thread = CreateThread(nullptr, 256 * 1024, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                         nullptr))
            threads_.push_back(thread);
}

TJobThreads::~TJobThreads() {
    EnterCriticalSection(&lock_);
    // Set under the lock, so a worker that has just tested the flag is already asleep when the
    // wake comes and cannot miss it.
    ending_ = true;
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&ready_);
    for (HANDLE thread : threads_) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    DeleteCriticalSection(&lock_);
}

DWORD WINAPI TJobThreads::ThreadMain(void* self) {
    static_cast<TJobThreads*>(self)->Work();
    return 0;
}

void TJobThreads::Work() {
    EnterCriticalSection(&lock_);
    for (;;) {
        while (waiting_.empty() && !ending_) SleepConditionVariableCS(&ready_, &lock_, INFINITE);
        // An empty queue here means the end was asked for; jobs still queued then are run first.
        if (waiting_.empty()) break;
        std::shared_ptr<TJob> job = std::move(waiting_.front());
        waiting_.pop_front();
        // Changed under the same lock as the removal from the queue: Drop relies on Waiting
        // meaning "still queued".
        job->state_ = TJob::TState::Running;
        LeaveCriticalSection(&lock_);
        RunToItsEnd(*job);
        EnterCriticalSection(&lock_);
    }
    LeaveCriticalSection(&lock_);
}

void TJobThreads::RunToItsEnd(TJob& job) {
    // A job reports its own failures; nothing may end the thread.
    try {
        job.run_();
    } catch (...) {
    }
    EnterCriticalSection(&lock_);
    job.state_ = TJob::TState::Done;
    LeaveCriticalSection(&lock_);
    WakeAllConditionVariable(&done_);
}

void TJobThreads::Add(const std::shared_ptr<TJob>& job) {
    if (threads_.empty()) {
        // No thread could be made: the job runs here and now.
        RunToItsEnd(*job);
        return;
    }
    EnterCriticalSection(&lock_);
    waiting_.push_back(job);
    LeaveCriticalSection(&lock_);
    WakeConditionVariable(&ready_);
}

void TJobThreads::Wait(const TJob& job, const std::function<void()>& meanwhile, DWORD interval) {
    // The unsigned difference of ticks survives the counter's wrap: from 0xFFFFFFF0 to 0x10 it is
    // 32.
    DWORD since = GetTickCount();
    EnterCriticalSection(&lock_);
    while (job.state_ == TJob::TState::Waiting || job.state_ == TJob::TState::Running) {
        SleepConditionVariableCS(&done_, &lock_, meanwhile ? interval : INFINITE);
        // Other jobs ending wake this one too: the interval is counted, not the wakes.
        if (meanwhile && GetTickCount() - since >= interval) {
            // Released so that workers can take and finish jobs while the callback runs.
            LeaveCriticalSection(&lock_);
            meanwhile();
            since = GetTickCount();
            EnterCriticalSection(&lock_);
        }
    }
    LeaveCriticalSection(&lock_);
}

// The job must have been given to Add, since a Waiting job is looked up in the queue and erased
// there.
bool TJobThreads::Drop(TJob& job) {
    EnterCriticalSection(&lock_);
    const bool dropped = job.state_ == TJob::TState::Waiting;
    if (dropped) {
        job.state_ = TJob::TState::Dropped;
        waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                    [&](const std::shared_ptr<TJob>& held) { return held.get() == &job; }));
    }
    LeaveCriticalSection(&lock_);
    return dropped;
}

bool TJobThreads::Done(const TJob& job) {
    EnterCriticalSection(&lock_);
    const bool done = job.state_ == TJob::TState::Done;
    LeaveCriticalSection(&lock_);
    return done;
}

void RunTogether(const std::vector<std::function<void()>>& jobs) {
    if (jobs.empty()) return;
    TJobThreads threads;
    std::vector<std::shared_ptr<TJobThreads::TJob>> others;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        others.push_back(std::make_shared<TJobThreads::TJob>(jobs[i]));
        threads.Add(others.back());
    }
    jobs.front()();
    for (const auto& job : others) threads.Wait(*job, nullptr, 0);
}
