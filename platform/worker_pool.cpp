#include "platform/worker_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include <pthread.h>
#include <sched.h>

#include "platform/named_thread.hpp"

namespace varlo {
namespace {

// One batch. A helper keeps its own reference, so one that takes an index
// after the batch ended finds it past the count and calls nothing.
struct Batch {
    // A started task, called once by each helper, or else jobs by index.
    std::shared_ptr<const std::function<void()>> task;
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
    // Helpers inside a started task.
    std::size_t in_tasks = 0;
    std::condition_variable tasks_left;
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
    // A helper that wakes does not take the processor from the thread that
    // woke it, which has its own share to do.
    const sched_param batch_priority{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch_priority);
    std::uint64_t seen = 0;
    for (;;) {
        std::shared_ptr<Batch> batch;
        {
            std::unique_lock held(shared->lock);
            shared->batch_ready.wait(held, [&] { return shared->stopping || shared->generation != seen; });
            if (shared->stopping) return;
            seen = shared->generation;
            batch = shared->batch;
            if (batch && batch->task) ++shared->in_tasks;
        }
        if (!batch) continue;
        if (!batch->task) {
            work_on(*batch, *shared);
            continue;
        }
        // Each helper that takes a task wakes the next one: waking a thread
        // costs its waker a while, and the one that started the task has
        // better things to do.
        shared->batch_ready.notify_one();
        (*batch->task)();
        const std::scoped_lock held(shared->lock);
        if (--shared->in_tasks == 0) shared->tasks_left.notify_all();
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

void WorkerPool::start(std::shared_ptr<const std::function<void()>> task) {
    if (threads_.empty()) return;
    const auto batch = std::make_shared<Batch>();
    batch->task = std::move(task);
    {
        const std::scoped_lock held(shared_->lock);
        shared_->batch = batch;
        ++shared_->generation;
    }
    shared_->batch_ready.notify_one();
}

void WorkerPool::wait_until_idle() {
    std::unique_lock held(shared_->lock);
    shared_->batch.reset();
    shared_->tasks_left.wait(held, [&] { return shared_->in_tasks == 0; });
}

}  // namespace varlo
