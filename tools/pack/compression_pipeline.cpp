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
    archive_format::BlockCompressor compressor;
    for (;;) {
        Batch* batch;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
            // Tested before the queue is looked at, so destruction after an error does not
            // compress batches that nobody will write.
            if (stopping_) return;
            batch = todo_.front();
            todo_.pop_front();
        }
        try {
            for (std::size_t i = 0; i < batch->Raw.size(); ++i) {
                batch->Results[i].Stream = compressor.Compress(batch->Raw[i], level_);
                archive_format::Bytes().swap(batch->Raw[i]);  // give the input back early
            }
        } catch (...) {
            batch->Error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            // The worker's last touch of the batch: once Done is seen, the submitting thread may
            // write and free it.
            batch->Done = true;
        }
        batchDone_.notify_all();
    }
}

void CompressionPipeline::Submit(std::size_t entry, archive_format::Bytes raw) {
    // With 200 KiB collected, a block of 100 KiB would pass 256 KiB, so the 200 KiB leave first
    // and the new block starts the next batch.
    if (filling_ && (filling_->RawBytes + raw.size() > BatchBytes || filling_->Raw.size() >= MaxBatchBlocks))
        Dispatch();
    if (!filling_) filling_ = std::make_unique<Batch>();
    filling_->RawBytes += raw.size();
    filling_->Results.push_back({entry, raw.size(), {}});
    filling_->Raw.push_back(std::move(raw));
    if (filling_->RawBytes >= BatchBytes) Dispatch();
    WriteReady(0);
}

void CompressionPipeline::Dispatch() {
    // Leaves at most maxInFlight_ - 1 batches, so the push below reaches the limit without passing
    // it: 2 jobs allow 4, and this waits until 3 are left.
    WriteReady(maxInFlight_);
    {
        std::lock_guard lock(mutex_);
        todo_.push_back(filling_.get());
        window_.push_back(std::move(filling_));
        peakInFlight_ = std::max(peakInFlight_, window_.size());
    }
    workAvailable_.notify_one();
}

void CompressionPipeline::Finish() {
    if (filling_) Dispatch();
    WriteReady(1);
}

void CompressionPipeline::WriteReady(std::size_t untilBelow) {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            // 0 never waits and 1 empties the window. Waiting for the front is enough, because
            // nothing behind it may be written earlier.
            if (untilBelow > 0 && window_.size() >= untilBelow)
                batchDone_.wait(lock, [this] { return window_.front()->Done; });
            if (window_.empty() || !window_.front()->Done) return;
            batch = std::move(window_.front());
            window_.pop_front();
        }
        // An error raised on a worker surfaces here, on the submitting thread, before any block of
        // that batch is written.
        if (batch->Error) std::rethrow_exception(batch->Error);
        for (const CompressedBlock& block : batch->Results) writer_(block);
    }
}
