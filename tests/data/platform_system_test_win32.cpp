/*
 * Lowers the priority of a worker thread and checks that the thread running the test keeps its
 * own.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "data/platform_system.hpp"

namespace orvane {
namespace {

TEST(PlatformSystem, LowerThreadPriorityActsOnTheCallingThreadOnly) {
    int lowered = 0;
    std::thread worker([&] {
        platform::lower_thread_priority();
        lowered = GetThreadPriority(GetCurrentThread());
    });
    // Joining first makes the worker's write to lowered visible here without an atomic.
    worker.join();
    EXPECT_EQ(lowered, THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

}  // namespace
}  // namespace orvane
