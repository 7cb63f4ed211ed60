// POSIX implementation of the engine's platform layer.
#include "platform/KaPlatform.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__) && defined(__linux__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace
{
// The counter behind KaPlatformPerfCounter, chosen once: the shell reads it twice per audio
// block, and at small blocks steady_clock through the vDSO (an ordered TSC read plus the
// kernel's conversion) costs about three times a plain TSC read.
struct PerfClock
{
    bool tsc = false;
    int64_t frequency = 0;
};

int64_t steadyTicks()
{
    return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

#if defined(__x86_64__) && defined(__linux__)
int64_t monotonicRawNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The kernel keeps time with the TSC only after it has found the counter invariant and in step
// across CPUs; the CPU's own invariant-TSC bit is asked too.
bool tscIsReliable()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0x80000007u, &a, &b, &c, &d) == 0 || (d & (1u << 8)) == 0)
        return false;
    FILE* f = fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "re");
    if (f == nullptr)
        return false;
    char name[32] = {};
    const bool read = fgets(name, sizeof(name), f) != nullptr;
    fclose(f);
    return read && std::strcmp(name, "tsc\n") == 0;
}

// A (nanoseconds, ticks) pair read as close together as the clock allows; false when every
// attempt was interrupted.
bool samplePair(int64_t& ns, uint64_t& ticks)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int64_t before = monotonicRawNs();
        const uint64_t t = __rdtsc();
        const int64_t after = monotonicRawNs();
        if (after - before < 2000)
        {
            ns = before + (after - before) / 2;
            ticks = t;
            return true;
        }
    }
    return false;
}

// Ticks per second against the raw monotonic clock over 2 ms (an error near 1e-5); 0 when the
// measurement failed or gave an implausible rate.
int64_t measureTscFrequency()
{
    int64_t ns0 = 0, ns1 = 0;
    uint64_t t0 = 0, t1 = 0;
    if (!samplePair(ns0, t0))
        return 0;
    // A signal may cut a sleep short: sleep again until the interval is complete.
    for (int64_t left = 2000000; left > 0; left = 2000000 - (monotonicRawNs() - ns0))
    {
        const timespec pause{0, static_cast<long>(left)};
        nanosleep(&pause, nullptr);
    }
    if (!samplePair(ns1, t1) || ns1 <= ns0 || t1 <= t0)
        return 0;
    const double hz = static_cast<double>(t1 - t0) * 1e9 / static_cast<double>(ns1 - ns0);
    if (!(hz >= 1e8 && hz <= 1e11))
        return 0;
    return static_cast<int64_t>(hz + 0.5);
}
#endif

PerfClock choosePerfClock()
{
    PerfClock clock;
#if defined(__x86_64__) && defined(__linux__)
    if (tscIsReliable())
    {
        clock.frequency = measureTscFrequency();
        clock.tsc = clock.frequency > 0;
    }
#endif
    if (!clock.tsc)
    {
        using period = std::chrono::steady_clock::period;
        clock.frequency = static_cast<int64_t>(period::den / period::num);
    }
    return clock;
}

const PerfClock& perfClock()
{
    static const PerfClock clock = choosePerfClock();
    return clock;
}

// Chosen while the library loads (on the thread that loads it), so the 2 ms measurement never
// falls on the audio thread.
[[maybe_unused]] const bool kPerfClockChosen = perfClock().tsc || true;
} // namespace

int64_t KaPlatformPerfCounter()
{
#if defined(__x86_64__) && defined(__linux__)
    // Unordered: the few cycles the read may move against its neighbours are nothing against
    // the block it times.
    if (perfClock().tsc)
        return static_cast<int64_t>(__rdtsc());
#endif
    return steadyTicks();
}

int64_t KaPlatformPerfFrequency()
{
    return perfClock().frequency;
}

void KaPlatformGetLocalTime(KaPlatformLocalTime* out)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm parts{};
    localtime_r(&secs, &parts);
    out->year = parts.tm_year + 1900;
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    out->millisecond = static_cast<int>(ts.tv_nsec / 1000000);
}

uint32_t KaPlatformThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

void KaPlatformDebugOutput(const char* line)
{
    if (line != nullptr)
        fputs(line, stderr);
}

bool KaPlatformFlushFile(FILE* stream)
{
    if (stream == nullptr)
        return false;
    bool ok = fflush(stream) == 0;
    const int fd = fileno(stream);
    if (fd >= 0)
        ok = fsync(fd) == 0 && ok;
    return ok;
}

uint32_t KaPlatformGetFpControl()
{
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void KaPlatformSetFpControl(uint32_t word)
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(word);
#else
    (void) word;
#endif
}
