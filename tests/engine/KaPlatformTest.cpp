// The platform layer's performance counter: it keeps time with the system's steady clock and
// never runs backwards between threads, whichever counter the layer chose on this machine.
#include "platform/KaPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

TEST(KaPlatformTest, PerfCounterKeepsTimeWithTheSteadyClock)
{
    const int64_t frequency = KaPlatformPerfFrequency();
    ASSERT_GT(frequency, 0);
    const auto steady0 = std::chrono::steady_clock::now();
    const int64_t c0 = KaPlatformPerfCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t c1 = KaPlatformPerfCounter();
    const auto steady1 = std::chrono::steady_clock::now();

    const double counted = static_cast<double>(c1 - c0) / static_cast<double>(frequency);
    const double elapsed = std::chrono::duration<double>(steady1 - steady0).count();
    // The two reads of each clock are a few hundred nanoseconds apart at most; a wrong
    // frequency would be off by far more than this.
    EXPECT_NEAR(counted / elapsed, 1.0, 0.005) << "counted " << counted << " s, elapsed " << elapsed << " s";
    EXPECT_EQ(KaPlatformPerfFrequency(), frequency) << "the frequency is fixed";
}

TEST(KaPlatformTest, PerfCounterNeverRunsBackwardsAcrossThreads)
{
    // Each thread starts after the read before it and is joined before the read after it, so a
    // counter that is not in step across CPUs shows as a smaller later value.
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t)
    {
        const int64_t before = KaPlatformPerfCounter();
        int64_t inside = 0;
        std::thread other([&inside] { inside = KaPlatformPerfCounter(); });
        other.join();
        const int64_t after = KaPlatformPerfCounter();
        EXPECT_LE(before, inside) << "thread " << t;
        EXPECT_LE(inside, after) << "thread " << t;
    }
}
