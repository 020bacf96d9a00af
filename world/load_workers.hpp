#pragma once

// Helper threads kept for the length of one map load, so that its many
// batches of independent jobs (brushes, surface records, the halves of the
// brush tree) do not each pay for starting threads, which costs more than
// many of the batches themselves. The jobs of a batch only read shared data
// and write their own results, so what a load makes never depends on which
// thread ran which job or when.
//
// Entry points: LoadWorkers (made at the start of a load, its threads
// joined when it goes) and LoadWorkers::run.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varlo {

class LoadWorkers {
public:
    // Starts up to `helpers` threads; any the system cannot make leave their
    // share to the others. With none, run does everything on the caller.
    // Returns before the helpers are running; batches run before they are
    // start on the caller alone.
    explicit LoadWorkers(std::size_t helpers);
    ~LoadWorkers();
    LoadWorkers(const LoadWorkers&) = delete;
    LoadWorkers& operator=(const LoadWorkers&) = delete;

    // How many helpers were asked for; those the system could not make
    // leave their share to the others.
    std::size_t helpers() const { return wanted_; }

    // Calls job(i) once for every i below count, on the calling thread and on
    // whichever helpers are free, and returns when every job is done. A job
    // may itself call run: the caller of a batch always works through it, so
    // a batch never waits for a thread that is busy elsewhere.
    void run(std::size_t count, const std::function<void(std::size_t)>& job);

private:
    struct Batch;

    void serve();
    void work_through(Batch& batch);

    std::mutex mutex_;
    std::condition_variable work_waiting_;
    std::condition_variable batch_left_;
    // Batches that may still have jobs nobody has taken, oldest first.
    std::vector<Batch*> open_;
    // How many there are, for helpers looking without the mutex.
    std::atomic<std::size_t> open_count_{0};
    bool stopping_ = false;
    std::size_t wanted_ = 0;
    // The first helper starts the others, so that the caller goes on with
    // its own work at once.
    std::thread first_;
    std::vector<std::thread> others_;  // guarded by the mutex
};

}  // namespace varlo
