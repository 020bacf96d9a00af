// The load's helper threads: every job of a batch runs exactly once, batches
// started from inside jobs (as the brush tree's halves are) finish without
// waiting on each other, a job throwing on the caller leaves the helpers
// ready for the next batch, and without helpers everything runs on the
// caller, in order.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "world/load_workers.hpp"

namespace varlo {
namespace {

TEST(LoadWorkers, RunEveryJobOnceAcrossNestedBatches) {
    LoadWorkers workers(7);
    constexpr std::size_t outer = 40;
    constexpr std::size_t inner = 300;
    std::vector<std::atomic<int>> runs(outer * inner);
    for (int round = 0; round < 5; ++round) {
        workers.run(outer, [&](std::size_t i) {
            workers.run(inner, [&](std::size_t j) {
                // A third level, as deep ranges of the tree make.
                workers.run(2, [&](std::size_t k) {
                    if (k == 0) runs[i * inner + j].fetch_add(1);
                });
            });
        });
    }
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 5) << "job " << i;
}

TEST(LoadWorkers, WithoutHelpersRunOnTheCallerInOrder) {
    LoadWorkers workers(0);
    EXPECT_EQ(workers.helpers(), 0u);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    workers.run(6, [&](std::size_t i) {
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(elsewhere);
}

TEST(LoadWorkers, AJobThrowingOnTheCallerLeavesTheWorkersUsable) {
    LoadWorkers workers(3);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> caller_ran{false};
    // The helpers' jobs hold on until the caller has run one, so the caller
    // is sure to take a job, and it throws there.
    EXPECT_THROW(workers.run(64,
                             [&](std::size_t) {
                                 if (std::this_thread::get_id() == caller) {
                                     caller_ran = true;
                                     throw std::runtime_error("job failed");
                                 }
                                 const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                 while (!caller_ran && std::chrono::steady_clock::now() < deadline) {
                                     std::this_thread::yield();
                                 }
                             }),
                 std::runtime_error);
    std::vector<std::atomic<int>> runs(100);
    workers.run(runs.size(), [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
}

TEST(LoadWorkers, AnEmptyBatchReturnsAtOnce) {
    LoadWorkers workers(3);
    bool ran = false;
    workers.run(0, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace varlo
