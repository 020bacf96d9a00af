#include "platform/worker_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/named_thread.hpp"

namespace varlo {
namespace {

// One batch. A helper keeps its own reference, so one that takes an index
// after the batch ended finds it past the count and calls nothing.
struct Batch {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
};

}  // namespace

struct WorkerPool::Shared {
    std::mutex lock;
    std::condition_variable batch_ready;
    std::condition_variable batch_done;
    std::uint64_t generation = 0;
    std::shared_ptr<Batch> batch;
    bool stopping = false;
};

namespace {

// Runs the batch's undone jobs; tells the caller when the last one finished.
void work_on(Batch& batch, WorkerPool::Shared& shared) {
    for (std::size_t i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1)) {
        (*batch.job)(i);
        if (batch.done.fetch_add(1) + 1 == batch.count) {
            const std::scoped_lock held(shared.lock);
            shared.batch_done.notify_all();
        }
    }
}

void helper_loop(const std::shared_ptr<WorkerPool::Shared>& shared) {
    std::uint64_t seen = 0;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock held(shared->lock);
            shared->batch_ready.wait(held, [&] { return shared->stopping || shared->generation != seen; });
            if (shared->stopping) return;
            seen = shared->generation;
            batch = shared->batch;
        }
        if (batch) work_on(*batch, *shared);
    }
}

}  // namespace

WorkerPool::WorkerPool(std::size_t helpers) : shared_(std::make_shared<Shared>()) {
    threads_.reserve(helpers);
    for (std::size_t h = 0; h < helpers; ++h) {
        Result<std::thread> thread = start_named_thread("varlo-workers", [shared = shared_] { helper_loop(shared); });
        if (thread) threads_.push_back(std::move(*thread));
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::scoped_lock held(shared_->lock);
        shared_->stopping = true;
    }
    shared_->batch_ready.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::run(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (count == 0) return;
    const auto batch = std::make_shared<Batch>();
    batch->job = &job;
    batch->count = count;
    if (count > 1 && !threads_.empty()) {
        {
            const std::scoped_lock held(shared_->lock);
            shared_->batch = batch;
            ++shared_->generation;
        }
        shared_->batch_ready.notify_all();
    }
    work_on(*batch, *shared_);
    std::unique_lock held(shared_->lock);
    shared_->batch_done.wait(held, [&] { return batch->done.load() == count; });
    // Helpers that wake from here on find no batch.
    shared_->batch.reset();
}

}  // namespace varlo
