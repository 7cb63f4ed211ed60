// POSIX implementation of the engine's platform layer.
#include "platform/KaPlatform.h"

#include <chrono>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

int64_t KaPlatformPerfCounter()
{
    return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

int64_t KaPlatformPerfFrequency()
{
    using period = std::chrono::steady_clock::period;
    return static_cast<int64_t>(period::den / period::num);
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
