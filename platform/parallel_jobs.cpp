#include "platform/parallel_jobs.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/named_thread.hpp"

namespace varlo {

void run_parallel_jobs(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
    };
    std::vector<std::thread> threads;
    if (count > 1) {
        threads.reserve(helpers);
        for (std::size_t h = 0; h < helpers && h + 1 < count; ++h) {
            Result<std::thread> thread = start_named_thread("varlo-jobs", work);
            if (thread) threads.push_back(std::move(*thread));
        }
    }
    work();
    for (std::thread& thread : threads) thread.join();
}

std::size_t helper_threads(std::size_t most) {
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    return std::min(most, cores - 1);
}

}  // namespace varlo
