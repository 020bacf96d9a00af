#include "platform/named_thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace varlo {
namespace {

constexpr std::size_t longest_thread_name = 15;

}  // namespace

Result<std::thread> start_named_thread(std::string name, std::function<void()> body) {
    name.resize(std::min(name.size(), longest_thread_name));
    try {
        return std::thread([name = std::move(name), body = std::move(body)] {
            // A name the system refuses leaves the thread unnamed; it runs all the same.
            (void)pthread_setname_np(pthread_self(), name.c_str());
            body();
        });
    } catch (const std::system_error& error) {
        return failure(error.code().message());
    }
}

}  // namespace varlo
