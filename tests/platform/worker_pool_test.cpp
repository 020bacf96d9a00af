#include "platform/worker_pool.hpp"

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(WorkerPool, EveryBatchRunsEachIndexOnceAndMayUseTheCallersData) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.helpers(), 3u);
    // Batches of many sizes one after another, each writing into data that
    // lives only for its own call: a helper late for one batch must not
    // touch it, nor miss or repeat an index of the next.
    for (std::size_t count = 0; count < 200; ++count) {
        std::vector<int> runs(count, 0);
        pool.run(count, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i], 1) << "batch of " << count << ", index " << i;
    }
}

TEST(WorkerPool, WithoutHelpersTheCallerRunsTheJobsInOrder) {
    WorkerPool pool(0);
    std::vector<std::size_t> order;
    pool.run(5, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(WorkerPool, HelpersRunJobsBesideTheCaller) {
    WorkerPool pool(1);
    // Each job waits for the other to have started: only two threads at
    // once get through. The wait has a deadline so that a failure ends.
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    bool both_met = true;
    pool.run(2, [&](std::size_t) {
        std::unique_lock held(lock);
        ++started;
        changed.notify_all();
        if (!changed.wait_for(held, std::chrono::seconds(30), [&] { return started == 2; })) both_met = false;
    });
    EXPECT_TRUE(both_met);
}

// A started task returns to its caller at once, while a helper is held in
// it; every helper comes to it, and wait_until_idle waits for the held one.
TEST(WorkerPool, AStartedTaskReachesEveryHelperWithoutHoldingTheCaller) {
    WorkerPool pool(3);
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
    std::atomic<bool> idle_returned{false};
    pool.start(std::make_shared<const std::function<void()>>([&] {
        std::unique_lock held(lock);
        ++arrived;
        changed.notify_all();
        changed.wait_for(held, std::chrono::seconds(30), [&] { return released; });
    }));
    {
        // Here, past start, with every helper held inside the task.
        std::unique_lock held(lock);
        EXPECT_TRUE(changed.wait_for(held, std::chrono::seconds(30), [&] { return arrived == 3; }));
    }
    std::thread waiter([&] {
        pool.wait_until_idle();
        idle_returned = true;
    });
    EXPECT_FALSE(idle_returned.load());
    {
        const std::scoped_lock held(lock);
        released = true;
    }
    changed.notify_all();
    waiter.join();
    EXPECT_TRUE(idle_returned.load());
    // The pool still runs batches after a task.
    std::vector<int> runs(50, 0);
    pool.run(runs.size(), [&](std::size_t i) { ++runs[i]; });
    EXPECT_EQ(runs, std::vector<int>(50, 1));
}

}  // namespace
}  // namespace varlo
