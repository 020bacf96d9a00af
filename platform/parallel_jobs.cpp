#include "platform/parallel_jobs.hpp"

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

}  // namespace varlo
