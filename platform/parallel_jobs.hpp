#pragma once

// Runs a batch of independent jobs on a few short-lived helper threads while
// the calling thread takes its share, and returns when every job is done.
// For work that must finish within one step of a loop (the results are used
// right after) and splits into jobs that only read shared data and write
// their own results.
//
// Entry points: run_parallel_jobs, helper_threads.

#include <cstddef>
#include <functional>

namespace varlo {

// Calls job(i) once for every i below count, on the calling thread and up to
// `helpers` extra threads, each taking the next undone index. A helper thread
// that the system cannot make leaves its share to the others; with no
// helpers everything runs on the calling thread, in index order.
void run_parallel_jobs(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& job);

// How many helper threads to ask for: one fewer than the machine's cores, at
// most `most`.
std::size_t helper_threads(std::size_t most);

}  // namespace varlo
