#include "job_threads.h"

#include <algorithm>

TJobThreads::TJobThreads() {
    InitializeCriticalSection(&lock_);
    InitializeConditionVariable(&ready_);
    InitializeConditionVariable(&done_);
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const int count = std::clamp(int(system.dwNumberOfProcessors), 2, 4);
    threads_.reserve(count);
    for (int i = 0; i < count; ++i)
        if (HANDLE thread = CreateThread(nullptr, 256 * 1024, ThreadMain, this, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                         nullptr))
            threads_.push_back(thread);
}

TJobThreads::~TJobThreads() {
    {
        TScopedLock lock(lock_);
        ending_ = true;
    }
    WakeAllConditionVariable(&ready_);
    for (HANDLE thread : threads_) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    DeleteCriticalSection(&lock_);
}

TJobThreads& ProgramJobThreads() {
    // Never destroyed: idle threads end with the process, and no pipeline outlives its caller.
    static TJobThreads* const threads = new TJobThreads;
    return *threads;
}

DWORD WINAPI TJobThreads::ThreadMain(void* self) {
    static_cast<TJobThreads*>(self)->Work();
    return 0;
}

void TJobThreads::Work() {
    for (;;) {
        std::shared_ptr<TJob> job;
        {
            TScopedLock lock(lock_);
            while (waiting_.empty() && !ending_) SleepConditionVariableCS(&ready_, &lock_, INFINITE);
            if (waiting_.empty()) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
            job->state_ = TJob::TState::Running;
        }
        RunToItsEnd(*job);
    }
}

void TJobThreads::RunToItsEnd(TJob& job) {
    // Nothing may end the thread: what the job throws is raised where it is settled.
    try {
        job.run_();
    } catch (...) {
        job.error_ = std::current_exception();
    }
    {
        TScopedLock lock(lock_);
        job.state_ = TJob::TState::Done;
    }
    WakeAllConditionVariable(&done_);
}

void TJobThreads::Add(const std::shared_ptr<TJob>& job) {
    if (threads_.empty()) {
        // No thread could be made: the job runs here and now.
        RunToItsEnd(*job);
        return;
    }
    {
        TScopedLock lock(lock_);
        waiting_.push_back(job);
    }
    WakeConditionVariable(&ready_);
}

void TJobThreads::Wait(const TJob& job, const std::function<void()>& meanwhile, DWORD interval) {
    DWORD since = GetTickCount();
    for (;;) {
        {
            TScopedLock lock(lock_);
            while (job.state_ == TJob::TState::Waiting || job.state_ == TJob::TState::Running) {
                if (meanwhile && GetTickCount() - since >= interval) break;
                SleepConditionVariableCS(&done_, &lock_, meanwhile ? interval : INFINITE);
            }
            if (job.state_ == TJob::TState::Done || job.state_ == TJob::TState::Dropped) return;
        }
        // Other jobs ending wake this one too: the interval is counted, not the wakes.
        meanwhile();
        since = GetTickCount();
    }
}

bool TJobThreads::Drop(TJob& job) {
    TScopedLock lock(lock_);
    if (job.state_ != TJob::TState::Waiting) return false;
    job.state_ = TJob::TState::Dropped;
    waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                [&](const std::shared_ptr<TJob>& held) { return held.get() == &job; }));
    return true;
}

bool TJobThreads::Done(const TJob& job) {
    TScopedLock lock(lock_);
    return job.state_ == TJob::TState::Done;
}

void TTouchedFiles::Remove(const std::wstring& key) {
    const auto found = std::find(keys_.begin(), keys_.end(), key);
    if (found != keys_.end()) keys_.erase(found);
}

namespace {

// Whether path names a file at or below folder.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == L'\\');
}

}  // namespace

bool TTouchedFiles::Touches(const std::wstring& key) const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [&](const std::wstring& held) { return IsAtOrBelow(key, held) || IsAtOrBelow(held, key); });
}

void RunTogether(const std::vector<std::function<void()>>& jobs) {
    if (jobs.empty()) return;
    TJobThreads& threads = ProgramJobThreads();
    std::vector<std::shared_ptr<TJobThreads::TJob>> others;
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        others.push_back(std::make_shared<TJobThreads::TJob>(jobs[i]));
        threads.Add(others.back());
    }
    jobs.front()();
    for (const auto& job : others) threads.Wait(*job, nullptr, 0);
}
