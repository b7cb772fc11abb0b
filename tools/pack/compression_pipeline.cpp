#include "compression_pipeline.h"

#include "block_compression.h"

#include <algorithm>

CompressionPipeline::CompressionPipeline(unsigned jobs, int level, Writer writer)
    : level_(level), maxInFlight_(2 * std::size_t(std::max(1u, jobs))), writer_(std::move(writer)) {
    const unsigned count = std::max(1u, jobs);
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

CompressionPipeline::~CompressionPipeline() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void CompressionPipeline::WorkerLoop() {
    for (;;) {
        Job* job;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
            if (stopping_) return;
            job = todo_.front();
            todo_.pop_front();
        }
        try {
            job->Result.Stream = archive_format::CompressBlock(job->Raw, level_);
        } catch (...) {
            job->Error = std::current_exception();
        }
        job->Result.Entry = job->Entry;
        job->Result.RawSize = job->Raw.size();
        archive_format::Bytes().swap(job->Raw);  // give the input back early
        {
            std::lock_guard lock(mutex_);
            job->Done = true;
        }
        jobDone_.notify_all();
    }
}

void CompressionPipeline::Submit(std::size_t entry, archive_format::Bytes raw) {
    WriteReady(maxInFlight_);
    auto job = std::make_unique<Job>();
    job->Entry = entry;
    job->Raw = std::move(raw);
    {
        std::lock_guard lock(mutex_);
        todo_.push_back(job.get());
        window_.push_back(std::move(job));
        peakInFlight_ = std::max(peakInFlight_, window_.size());
    }
    workAvailable_.notify_one();
    WriteReady(0);
}

void CompressionPipeline::Finish() { WriteReady(1); }

void CompressionPipeline::WriteReady(std::size_t untilBelow) {
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            if (untilBelow > 0 && window_.size() >= untilBelow)
                jobDone_.wait(lock, [this] { return window_.front()->Done; });
            if (window_.empty() || !window_.front()->Done) return;
            job = std::move(window_.front());
            window_.pop_front();
        }
        if (job->Error) std::rethrow_exception(job->Error);
        writer_(job->Result);
    }
}
