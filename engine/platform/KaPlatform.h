// Platform layer of the engine: the few operating-system services the engine needs
// (high-resolution counter, local time, thread id, debugger output, durable file flush,
// floating-point control word), one implementation per platform.
// Any thread may call these; none of them allocates or takes a lock.
#pragma once

#include <cstdint>
#include <cstdio>

// High-resolution counter in ticks and its frequency in ticks per second.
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

    FxDenormalGuard() : saved(KaPlatformGetFpControl())
    {
        KaPlatformSetFpControl(saved | kFlushToZero | kDenormalsAreZero);
    }
    ~FxDenormalGuard() { KaPlatformSetFpControl(saved); }

    FxDenormalGuard(const FxDenormalGuard&) = delete;
    FxDenormalGuard& operator=(const FxDenormalGuard&) = delete;

private:
    uint32_t saved;
};
