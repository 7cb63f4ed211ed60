// Tests of the allocation functions and their three hooks.
#include "KaMem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Hooks hand out blocks of a small arena filled with garbage, and record their calls.
struct HookLog
{
    // Each hook notes the size before it decides to fail, so refused requests are logged as well
    // and a test can count attempts as well as successes.
    std::vector<size_t> allocSizes;
    std::vector<size_t> fallbackSizes;
    std::vector<void*> freed;
    // The failure switches live in the log, so assigning a fresh HookLog clears them together with
    // the records. A test must therefore set them after that assignment, not before.
    bool allocFails = false;
    bool fallbackFails = false;
};

// The hooks receive a size or a pointer and no user data, so what they record has to be reachable
// from a global. SetUp replaces it before each test.
HookLog hookLog;
// A hook returns the start of its own arena each time, so the address alone tells which hook
// supplied a block. It also means only one block per hook can be in use: the next call refills the
// same bytes.
alignas(16) unsigned char primaryArena[256];
alignas(16) unsigned char fallbackArena[256];

void* primaryHook(size_t size)
{
    hookLog.allocSizes.push_back(size);
    // The arena has 256 bytes, so a request for 257 fails even with allocFails off.
    if (hookLog.allocFails || size > sizeof(primaryArena))
        return nullptr;
    // The whole arena is filled, not just the requested bytes. After a zeroed request for 100
    // bytes, byte 100 still holds 0xA5, which lets a test see where the clearing stopped.
    std::memset(primaryArena, 0xA5, sizeof(primaryArena));
    return primaryArena;
}

void* fallbackHook(size_t size)
{
    hookLog.fallbackSizes.push_back(size);
    if (hookLog.fallbackFails || size > sizeof(fallbackArena))
        return nullptr;
    std::memset(fallbackArena, 0x5A, sizeof(fallbackArena));
    return fallbackArena;
}

// The pointer is only recorded and nothing is released, so a test may pass the address of
// something that never came from a heap.
void freeHook(void* memory)
{
    hookLog.freed.push_back(memory);
}

bool allZero(const void* memory, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(memory);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

class KaMemTest : public ::testing::Test
{
protected:
    void SetUp() override { hookLog = HookLog(); }
    // The hooks are process-wide and would outlast the test that set them. TearDown also runs
    // after a failed ASSERT, so the next test starts with null hooks, which the first test below
    // relies on.
    void TearDown() override
    {
        KaMemSetAllocHook(nullptr);
        KaMemSetFallbackHook(nullptr);
        KaMemSetFreeHook(nullptr);
    }
};
} // namespace

TEST_F(KaMemTest, HooksStartNullAndReadBackWhatWasSet)
{
    EXPECT_EQ(KaMemGetAllocHook(), nullptr);
    EXPECT_EQ(KaMemGetFallbackHook(), nullptr);
    EXPECT_EQ(KaMemGetFreeHook(), nullptr);
    KaMemSetAllocHook(&primaryHook);
    KaMemSetFallbackHook(&fallbackHook);
    KaMemSetFreeHook(&freeHook);
    EXPECT_EQ(KaMemGetAllocHook(), &primaryHook);
    EXPECT_EQ(KaMemGetFallbackHook(), &fallbackHook);
    EXPECT_EQ(KaMemGetFreeHook(), &freeHook);
}

TEST_F(KaMemTest, WithoutHooksTheCHeapIsUsed)
{
    auto* memory = static_cast<unsigned char*>(KaMemAlloc(64));
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 0xFF, 64); // the sanitizer build checks the block is really 64 bytes
    KaMemFree(memory);

    auto* zeroed = static_cast<unsigned char*>(KaMemCalloc(100));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(allZero(zeroed, 100));
    KaMemFree(zeroed);
    // Freeing null without a hook has to be accepted quietly, as the C function does.
    KaMemFree(nullptr);
}

TEST_F(KaMemTest, AllocationHookReplacesMallocAndFallbackIsNotAsked)
{
    KaMemSetAllocHook(&primaryHook);
    KaMemSetFallbackHook(&fallbackHook);
    // The block is not given to KaMemFree: no free hook is set here, so a static arena would reach
    // the C heap's free.
    EXPECT_EQ(KaMemAlloc(48), primaryArena);
    // ASSERT rather than EXPECT, because the next line indexes the vector and must not run when it
    // is empty.
    ASSERT_EQ(hookLog.allocSizes.size(), 1u);
    EXPECT_EQ(hookLog.allocSizes[0], 48u);
    EXPECT_TRUE(hookLog.fallbackSizes.empty());
}

TEST_F(KaMemTest, FallbackIsTriedOnceWhenAllocationFails)
{
    struct Row
    {
        bool allocFails;
        bool fallbackFails;
        void* expected;
        size_t fallbackCalls;
    };
    // The rows follow the order of the attempts: the first hook succeeds and the fallback gets 0
    // calls, the fallback rescues the request with 1 call, or both fail and that 1 call is not
    // repeated.
    const Row rows[] = {
        {false, false, primaryArena, 0},
        {true, false, fallbackArena, 1},
        {true, true, nullptr, 1},
    };
    KaMemSetAllocHook(&primaryHook);
    KaMemSetFallbackHook(&fallbackHook);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "alloc fails " << row.allocFails << " fallback fails " << row.fallbackFails);
        // A fresh log per row sets the counts back to zero; otherwise the second row would find 2
        // allocation calls instead of 1.
        hookLog = HookLog();
        hookLog.allocFails = row.allocFails;
        hookLog.fallbackFails = row.fallbackFails;
        EXPECT_EQ(KaMemAlloc(32), row.expected);
        EXPECT_EQ(hookLog.allocSizes.size(), 1u);
        ASSERT_EQ(hookLog.fallbackSizes.size(), row.fallbackCalls);
        if (row.fallbackCalls > 0)
        {
            EXPECT_EQ(hookLog.fallbackSizes[0], 32u);
        }
    }
}

TEST_F(KaMemTest, FailedAllocationWithoutFallbackGivesNull)
{
    KaMemSetAllocHook(&primaryHook);
    hookLog.allocFails = true;
    EXPECT_EQ(KaMemAlloc(16), nullptr);
    // The zero fill has to be skipped when no memory was obtained, or this call would write
    // through null.
    EXPECT_EQ(KaMemCalloc(16), nullptr);
}

TEST_F(KaMemTest, CallocZeroFillsWhicheverHookSuppliedTheMemory)
{
    struct Row
    {
        bool allocFails;
        bool fallbackFails;
        void* expected;
    };
    const Row rows[] = {
        {false, false, primaryArena},
        {true, false, fallbackArena},
        {true, true, nullptr},
    };
    KaMemSetAllocHook(&primaryHook);
    KaMemSetFallbackHook(&fallbackHook);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "alloc fails " << row.allocFails << " fallback fails " << row.fallbackFails);
        hookLog = HookLog();
        hookLog.allocFails = row.allocFails;
        hookLog.fallbackFails = row.fallbackFails;
        void* memory = KaMemCalloc(100);
        EXPECT_EQ(memory, row.expected);
        if (memory != nullptr)
        {
            EXPECT_TRUE(allZero(memory, 100));
            // Only the requested bytes are cleared: the hook's garbage lies beyond.
            EXPECT_NE(static_cast<unsigned char*>(memory)[100], 0);
        }
    }
}

TEST_F(KaMemTest, FallbackCoversAFailingMalloc)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports an impossible malloc instead of returning null";
#else
    KaMemSetFallbackHook(&fallbackHook);
    // The volatile keeps the compiler from seeing a constant size, so the request is really made
    // at run time instead of being judged or folded while compiling.
    volatile size_t impossible = SIZE_MAX / 2;
    EXPECT_EQ(KaMemAlloc(impossible), nullptr); // the arena is too small as well
    // The result is null whether or not the fallback was asked, so only the log proves that
    // malloc's failure led to it.
    ASSERT_EQ(hookLog.fallbackSizes.size(), 1u);
    EXPECT_EQ(hookLog.fallbackSizes[0], impossible);
#endif
}

TEST_F(KaMemTest, FreeHookReplacesFreeAndNeverSeesNull)
{
    KaMemSetFreeHook(&freeHook);
    // A local variable can stand for a block because the hook replaces the real free, which would
    // not accept this address.
    int block = 0;
    KaMemFree(&block);
    KaMemFree(nullptr);
    // Two calls leave one entry: the null is dropped before the hook is reached.
    ASSERT_EQ(hookLog.freed.size(), 1u);
    EXPECT_EQ(hookLog.freed[0], &block);
}
