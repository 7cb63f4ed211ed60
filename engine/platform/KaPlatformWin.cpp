// Windows implementation of the engine's platform layer: the real Windows interfaces.
#include "platform/KaPlatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>
#include <xmmintrin.h>

// Answers the platform calls with Win32 and C runtime services and keeps no state of its own.
// Counter values are raw ticks, so a difference between two of them becomes seconds when divided
// by the reported frequency.
int64_t KaPlatformPerfCounter()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<int64_t>(counter.QuadPart);
}

int64_t KaPlatformPerfFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<int64_t>(frequency.QuadPart);
}

void KaPlatformGetLocalTime(KaPlatformLocalTime* out)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    out->year = st.wYear;
    out->month = st.wMonth;
    out->day = st.wDay;
    out->hour = st.wHour;
    out->minute = st.wMinute;
    out->second = st.wSecond;
    out->millisecond = st.wMilliseconds;
}

uint32_t KaPlatformThreadId()
{
    return static_cast<uint32_t>(GetCurrentThreadId());
}

void KaPlatformDebugOutput(const char* line)
{
    if (line != nullptr)
        OutputDebugStringA(line);
}

bool KaPlatformFlushFile(FILE* stream)
{
    if (stream == nullptr)
        return false;
    // The C runtime's buffer must reach the OS first, because FlushFileBuffers cannot write data
    // still held in the stream.
    bool ok = fflush(stream) == 0;
    const int fd = _fileno(stream);
    if (fd < 0)
        return ok;
    const intptr_t handle = _get_osfhandle(fd);
    // The flush stands left of && so that it runs even after fflush failed, while ok still carries
    // that failure.
    if (handle != -1)
        ok = FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0 && ok;
    return ok;
}

uint32_t KaPlatformGetFpControl()
{
    return _mm_getcsr();
}

void KaPlatformSetFpControl(uint32_t word)
{
    _mm_setcsr(word);
}
