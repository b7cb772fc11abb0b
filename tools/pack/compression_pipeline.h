#pragma once
// Compresses blocks on worker threads and hands them back in submission
// order. At most MaxInFlight blocks (read but not yet written) exist at any
// time, which bounds memory at about 2 x jobs x (block size + its zlib bound).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive_format.h"

struct CompressedBlock {
    std::size_t Entry = 0;         // caller's tag, handed back unchanged
    std::size_t RawSize = 0;       // bytes before compression
    archive_format::Bytes Stream;  // one complete zlib stream
};

class CompressionPipeline {
public:
    using Writer = std::function<void(const CompressedBlock&)>;

    // writer runs on the submitting thread, once per block, in order.
    CompressionPipeline(unsigned jobs, int level, Writer writer);
    ~CompressionPipeline();
    CompressionPipeline(const CompressionPipeline&) = delete;
    CompressionPipeline& operator=(const CompressionPipeline&) = delete;

    // Queues a block; writes finished blocks and waits while the limit is
    // reached. Rethrows a compression or writer error.
    void Submit(std::size_t entry, archive_format::Bytes raw);
    // Writes every remaining block.
    void Finish();

    std::size_t MaxInFlight() const { return maxInFlight_; }
    std::size_t PeakInFlight() const { return peakInFlight_; }

private:
    struct Job {
        std::size_t Entry = 0;
        archive_format::Bytes Raw;
        CompressedBlock Result;
        std::exception_ptr Error;
        bool Done = false;
    };

    void WorkerLoop();
    // Writes finished blocks from the front; with untilBelow it first waits
    // until the window holds fewer than that many blocks.
    void WriteReady(std::size_t untilBelow);

    const int level_;
    const std::size_t maxInFlight_;
    Writer writer_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable jobDone_;
    std::deque<Job*> todo_;                    // not yet taken by a worker
    std::deque<std::unique_ptr<Job>> window_;  // submitted, not yet written, in order
    std::size_t peakInFlight_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
