#pragma once

// A few helper threads kept for the life of their owner, for a loop that
// hands them the same kind of batch again and again: starting threads for
// every batch costs more than the batch itself, and fresh threads start
// late. With run, the caller takes its share of each batch and returns once
// every job is done, so the batch may use the caller's data; with start, the
// helpers take up a task that owns its data while the caller goes on, and
// wait_until_idle waits for the ones still in it.
//
// Entry points: WorkerPool (run, start, wait_until_idle, helpers).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/instant.hpp"

namespace varlo {

class WorkerPool {
public:
    // Starts up to `helpers` threads; one that the system cannot make is
    // left out, and its share falls to the others.
    explicit WorkerPool(std::size_t helpers);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Stops the helpers and waits for them.
    ~WorkerPool();

    // Calls job(i) once for every i below count, on the calling thread and
    // on the helpers, each taking the next undone index; returns when all
    // have finished. A helper that wakes too late for the batch takes no
    // part in it, so the caller never waits for a helper that has no job.
    // Called from one thread at a time.
    void run(std::size_t count, const std::function<void(std::size_t)>& job);

    // Has every helper call task() once, and returns at once: for work the
    // caller shares out itself, without waiting for helpers that are slow to
    // come. The caller wakes one helper, and each helper the next. Replaces
    // a task that a helper has not taken up yet; such a helper takes up the
    // new one instead. Called from one thread at a time, not during run.
    // With `next_expected`, the time the caller expects to start the next
    // task, the helpers are awake and watching for it about then (briefly,
    // giving way to other threads), so that it starts at once without
    // waking costs.
    void start(std::shared_ptr<const std::function<void()>> task,
               std::optional<Instant> next_expected = std::nullopt);

    // Returns once no helper is inside a task that start handed out; a
    // helper that comes to one later finds none.
    void wait_until_idle();

    std::size_t helpers() const { return threads_.size(); }

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace varlo
