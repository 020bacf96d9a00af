#include "world/load_workers.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "platform/named_thread.hpp"

namespace varlo {

struct LoadWorkers::Batch {
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    // Threads inside the batch, its caller included; guarded by the mutex.
    // A batch leaves the open list before its caller waits for this to
    // reach 0, so no thread can join it afterwards.
    std::size_t users = 0;
};

LoadWorkers::LoadWorkers(std::size_t helpers) : wanted_(helpers) {
    if (helpers == 0) return;
    Result<std::thread> first = start_named_thread("varlo-load", [this] {
        for (std::size_t h = 1; h < wanted_; ++h) {
            Result<std::thread> thread = start_named_thread("varlo-load", [this] { serve(); });
            if (!thread) continue;
            const std::lock_guard lock(mutex_);
            others_.push_back(std::move(*thread));
        }
        serve();
    });
    if (first) first_ = std::move(*first);
}

LoadWorkers::~LoadWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_waiting_.notify_all();
    // The first helper has started all the others by the time it ends; one
    // started after the stop ends at once.
    if (first_.joinable()) first_.join();
    for (std::thread& thread : others_) thread.join();
}

void LoadWorkers::work_through(Batch& batch) {
    for (std::size_t i = batch.next.fetch_add(1); i < batch.count; i = batch.next.fetch_add(1)) (*batch.job)(i);
}

// A helper out of work looks for the next batch this long before it sleeps:
// a load's batches follow each other within microseconds, and waking a
// sleeping thread takes far longer than that here.
constexpr std::chrono::microseconds keep_looking{300};

void LoadWorkers::serve() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (open_.empty() && !stopping_) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + keep_looking;
            while (open_count_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            lock.lock();
        }
        work_waiting_.wait(lock, [&] { return stopping_ || !open_.empty(); });
        if (stopping_) return;
        Batch& batch = *open_.front();
        ++batch.users;
        lock.unlock();
        work_through(batch);
        lock.lock();
        // Every job of the batch is taken: nobody else need look at it.
        std::erase(open_, &batch);
        open_count_.store(open_.size(), std::memory_order_relaxed);
        if (--batch.users == 0) batch_left_.notify_all();
    }
}

void LoadWorkers::run(std::size_t count, const std::function<void(std::size_t)>& job) {
    if (wanted_ == 0 || count < 2) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    Batch batch;
    batch.job = &job;
    batch.count = count;
    batch.users = 1;
    {
        const std::lock_guard lock(mutex_);
        open_.push_back(&batch);
        open_count_.store(open_.size(), std::memory_order_relaxed);
    }
    const std::size_t wake = std::min(count - 1, wanted_);
    for (std::size_t i = 0; i < wake; ++i) work_waiting_.notify_one();
    // The batch lives on this stack: whatever a job throws here, the batch
    // leaves the list and its other users are waited for first.
    const auto leave = [&] {
        std::unique_lock lock(mutex_);
        std::erase(open_, &batch);
        open_count_.store(open_.size(), std::memory_order_relaxed);
        --batch.users;
        batch_left_.wait(lock, [&] { return batch.users == 0; });
    };
    try {
        work_through(batch);
    } catch (...) {
        // No further job of the batch is started.
        batch.next.store(count);
        leave();
        throw;
    }
    leave();
}

}  // namespace varlo
