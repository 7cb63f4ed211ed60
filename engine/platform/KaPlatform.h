// Platform layer of the engine: the few operating-system services the engine needs
// (high-resolution counter, local time, thread id, debugger output, durable file flush,
// floating-point control word), one implementation per platform.
// Any thread may call these; none of them allocates or takes a lock.
#pragma once

#include <cstdint>
#include <cstdio>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#endif

// High-resolution counter in ticks and its frequency in ticks per second; the frequency is
// fixed while the process runs (on Linux the counter is chosen and measured as the library loads).
int64_t KaPlatformPerfCounter();
int64_t KaPlatformPerfFrequency();

struct KaPlatformLocalTime
{
    int year;
    int month; // 1..12
    int day;   // 1..31
    int hour;
    int minute;
    int second;
    int millisecond;
};

// Reads the local wall-clock time once (thread-safe).
void KaPlatformGetLocalTime(KaPlatformLocalTime* out);

// Id of the calling thread as 32 bits.
uint32_t KaPlatformThreadId();

// Sends a line to the debugger's output channel (stderr where no debugger channel exists).
void KaPlatformDebugOutput(const char* line);

// Flushes the stream and then asks the OS to put the file's data on disk; false when either
// failed (a null stream fails).
bool KaPlatformFlushFile(FILE* stream);

// Floating-point control word (MXCSR on x86). Scope guard that sets flush-to-zero and
// denormals-are-zero on top of the caller's mode and restores the caller's word exactly.
uint32_t KaPlatformGetFpControl();
void KaPlatformSetFpControl(uint32_t word);

class FxDenormalGuard
{
public:
    static constexpr uint32_t kFlushToZero = 0x8000u;
    static constexpr uint32_t kDenormalsAreZero = 0x0040u;

    // Once per audio block, so the word is read and written inline. The restore also clears
    // any exception flags the block raised, so the caller gets back exactly its own word.
    FxDenormalGuard() : saved(getWord()) { setWord(saved | kFlushToZero | kDenormalsAreZero); }
    ~FxDenormalGuard() { setWord(saved); }

    FxDenormalGuard(const FxDenormalGuard&) = delete;
    FxDenormalGuard& operator=(const FxDenormalGuard&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    static uint32_t getWord() { return _mm_getcsr(); }
    static void setWord(uint32_t word) { _mm_setcsr(word); }
#else
    static uint32_t getWord() { return KaPlatformGetFpControl(); }
    static void setWord(uint32_t word) { KaPlatformSetFpControl(word); }
#endif
    uint32_t saved;
};
