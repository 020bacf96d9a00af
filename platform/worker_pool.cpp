#include "platform/worker_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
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

// How long before and after the time a task is expected the helpers watch
// for it.
constexpr std::chrono::microseconds watch_early{500};
constexpr std::chrono::microseconds watch_late{1500};

struct WorkerPool::Shared {
    std::mutex lock;
    std::condition_variable batch_ready;
    std::condition_variable batch_done;
    // Both also read without the lock by helpers watching for a task.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> stopping{false};
    std::shared_ptr<Batch> batch;
    // When the next task is expected: idle helpers wake by themselves at
    // `watch_from` and watch for it until `watch_until`.
    std::optional<Instant> watch_from;
    Instant watch_until;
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

// Until a new batch or the stop. While a task is expected, the helper wakes
// by itself when it is due and watches for it, giving way to other threads,
// so that the one that starts it need not wake anybody and the helpers are
// there at once.
void wait_for_batch(WorkerPool::Shared& shared, std::unique_lock<std::mutex>& held, std::uint64_t seen) {
    const auto ready = [&] { return shared.stopping || shared.generation != seen; };
    while (!ready()) {
        const Instant now = Clock::now();
        if (!shared.watch_from || now >= shared.watch_until) {
            shared.batch_ready.wait(held);
            continue;
        }
        if (now < *shared.watch_from) {
            shared.batch_ready.wait_until(held, *shared.watch_from);
            continue;
        }
        const Instant until = shared.watch_until;
        held.unlock();
        while (!ready() && Clock::now() < until) std::this_thread::yield();
        held.lock();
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
            wait_for_batch(*shared, held, seen);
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

void WorkerPool::start(std::shared_ptr<const std::function<void()>> task, std::optional<Instant> next_expected) {
    if (threads_.empty()) return;
    const auto batch = std::make_shared<Batch>();
    batch->task = std::move(task);
    {
        const std::scoped_lock held(shared_->lock);
        shared_->batch = batch;
        ++shared_->generation;
        shared_->watch_from.reset();
        if (next_expected) {
            shared_->watch_from = *next_expected - watch_early;
            shared_->watch_until = *next_expected + watch_late;
        }
    }
    shared_->batch_ready.notify_one();
}

void WorkerPool::wait_until_idle() {
    std::unique_lock held(shared_->lock);
    shared_->batch.reset();
    shared_->watch_from.reset();
    shared_->tasks_left.wait(held, [&] { return shared_->in_tasks == 0; });
}

}  // namespace varlo
