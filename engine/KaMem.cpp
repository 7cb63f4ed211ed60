// Allocation functions with replaceable hooks.
#include "KaMem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Routes allocation and release through three process-wide hooks, using the C heap while they are
// null. KaMemAlloc tries its hook or malloc and then the fallback hook; KaMemCalloc builds on it,
// and KaMemFree picks the free hook or free. The hooks are relaxed atomics: a pointer is read
// whole, but no other memory is ordered by it.
std::atomic<KaMemAllocHook> allocHook{nullptr};
std::atomic<KaMemAllocHook> fallbackHook{nullptr};
std::atomic<KaMemFreeHook> freeHook{nullptr};
} // namespace

void KaMemSetAllocHook(KaMemAllocHook hook) { allocHook.store(hook, std::memory_order_relaxed); }
void KaMemSetFallbackHook(KaMemAllocHook hook) { fallbackHook.store(hook, std::memory_order_relaxed); }
void KaMemSetFreeHook(KaMemFreeHook hook) { freeHook.store(hook, std::memory_order_relaxed); }
KaMemAllocHook KaMemGetAllocHook() { return allocHook.load(std::memory_order_relaxed); }
KaMemAllocHook KaMemGetFallbackHook() { return fallbackHook.load(std::memory_order_relaxed); }
KaMemFreeHook KaMemGetFreeHook() { return freeHook.load(std::memory_order_relaxed); }

void* KaMemAlloc(size_t size)
{
    KaMemAllocHook hook = KaMemGetAllocHook();
    void* memory = hook != nullptr ? hook(size) : std::malloc(size);
    if (memory == nullptr)
    {
        KaMemAllocHook fallback = KaMemGetFallbackHook();
        if (fallback != nullptr)
            memory = fallback(size);
    }
    return memory;
}

void* KaMemCalloc(size_t size)
{
    void* memory = KaMemAlloc(size);
    if (memory != nullptr)
        std::memset(memory, 0, size);
    return memory;
}

void KaMemFree(void* memory)
{
    if (memory == nullptr)
        return;
    // Nothing records where a block came from, so blocks from the fallback hook are released here
    // too. The installed release path must accept both kinds.
    KaMemFreeHook hook = KaMemGetFreeHook();
    if (hook != nullptr)
        hook(memory);
    else
        std::free(memory);
}
