// Allocation functions of the engine and the preset records, with three process-wide
// hooks that can replace the C heap. Called on any thread that creates or frees records;
// the audio thread never allocates through them after creation.
#pragma once

#include <cstddef>

typedef void* (*KaMemAllocHook)(size_t size);
typedef void (*KaMemFreeHook)(void* memory);

// Hooks are null at start (the C heap is used). They must not change while memory
// allocated through them is alive.
void KaMemSetAllocHook(KaMemAllocHook hook);
void KaMemSetFallbackHook(KaMemAllocHook hook);
void KaMemSetFreeHook(KaMemFreeHook hook);
KaMemAllocHook KaMemGetAllocHook();
KaMemAllocHook KaMemGetFallbackHook();
KaMemFreeHook KaMemGetFreeHook();

// The allocation hook (else malloc); when that gives null, the fallback hook once.
void* KaMemAlloc(size_t size);
// As KaMemAlloc, zero-filled (also when the fallback supplied it); null when both fail.
void* KaMemCalloc(size_t size);
// The free hook (else free). Null is ignored.
void KaMemFree(void* memory);
