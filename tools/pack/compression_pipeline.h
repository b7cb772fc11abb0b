#pragma once
// Compresses blocks on worker threads and hands them back in submission
// order. Small blocks travel in batches of up to BatchBytes, so that
// thousands of small files do not each cost a hand-off between threads; a
// block of that size or more is a batch of its own. At most MaxInFlight
// batches (read but not yet written) exist at any time, besides the one being
// filled, which bounds memory at about 2 x jobs x (the larger of block size
// and BatchBytes, plus its zlib bound).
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

    static constexpr std::size_t BatchBytes = 256 * 1024;
    static constexpr std::size_t MaxBatchBlocks = 1024;  // empty files add no bytes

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
    std::size_t PeakInFlight() const { return peakInFlight_; }  // batches

private:
    struct Batch {
        std::vector<archive_format::Bytes> Raw;
        std::vector<CompressedBlock> Results;  // Entry and RawSize set on submission
        std::size_t RawBytes = 0;
        std::exception_ptr Error;
        bool Done = false;
    };

    void WorkerLoop();
    // Hands the batch being filled to the workers.
    void Dispatch();
    // Writes finished batches from the front; with untilBelow it first waits
    // until the window holds fewer than that many batches.
    void WriteReady(std::size_t untilBelow);

    const int level_;
    const std::size_t maxInFlight_;
    Writer writer_;
    std::unique_ptr<Batch> filling_;  // submitting thread only
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable batchDone_;
    std::deque<Batch*> todo_;                    // not yet taken by a worker
    std::deque<std::unique_ptr<Batch>> window_;  // dispatched, not yet written, in order
    std::size_t peakInFlight_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
