/*
 * Starts two threads that each read back their own name, one short enough to be kept whole and one
 * of 16 characters that loses its last.
 */
#include "platform/named_thread.hpp"

#include <pthread.h>

#include <string>

#include <gtest/gtest.h>

namespace varlo {
namespace {

std::string own_thread_name() {
    // Linux keeps 15 bytes and a terminator.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(NamedThread, RunsTheBodyUnderItsNameCutToWhatTheSystemKeeps) {
    std::string short_name;
    std::string long_name;
    Result<std::thread> first = start_named_thread("backend key", [&] { short_name = own_thread_name(); });
    Result<std::thread> second = start_named_thread("master heartbeat", [&] { long_name = own_thread_name(); });
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    // Both joins must come before the strings are read, since the threads write them.
    first->join();
    second->join();
    EXPECT_EQ(short_name, "backend key");
    EXPECT_EQ(long_name, "master heartbea");
}

}  // namespace
}  // namespace varlo
