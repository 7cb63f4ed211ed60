// Helpers shared by the engine tests: an allocation hook that fails a chosen call, the
// shared log capture, and multichannel signal buffers. Test thread only.
#pragma once

#include "KaLog.h"
#include "KaMem.h"
#include "LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace EngineTest
{
// While alive, the engine's allocation hook fails one chosen call (counted from 1), or every
// call (-1); 0 fails none. The fallback hook is removed, so a failure is not retried.
class AllocFailure
{
public:
    explicit AllocFailure(int which)
    {
        calls = 0;
        failAt = which;
        KaMemSetFallbackHook(nullptr);
        KaMemSetAllocHook(&AllocFailure::hook);
    }
    ~AllocFailure() { KaMemSetAllocHook(nullptr); }
    AllocFailure(const AllocFailure&) = delete;
    AllocFailure& operator=(const AllocFailure&) = delete;

private:
    static void* hook(size_t size)
    {
        ++calls;
        if (failAt == -1 || calls == failAt)
            return nullptr;
        return std::malloc(size);
    }
    static inline int calls = 0;
    static inline int failAt = 0;
};

// The shared log capture: while alive, lines at or below the given level are collected.
using LogCapture = TestSupport::LogCapture;

// A multichannel signal, one vector per channel, with per-channel pointers at an offset.
struct Signal
{
    std::vector<std::vector<float>> ch;

    Signal(int channels, size_t frames) : ch(static_cast<size_t>(channels), std::vector<float>(frames, 0.0f))
    {
    }
    size_t frames() const { return ch.empty() ? 0 : ch[0].size(); }
    std::vector<float*> at(size_t offset)
    {
        std::vector<float*> p;
        for (auto& c : ch)
            p.push_back(c.data() + offset);
        return p;
    }
};

// Frames from to to (at most the signal's end) of s, in place, in blocks of block frames:
// process(channel pointers, frames) for each block.
template <typename Process>
void runInPlaceBlocks(Signal& s, size_t block, size_t from, size_t to, Process process)
{
    to = std::min(to, s.frames());
    for (size_t pos = from; pos < to;)
    {
        const size_t n = std::min(block, to - pos);
        std::vector<float*> p = s.at(pos);
        process(p.data(), n);
        pos += n;
    }
}

// amp x sin(2 pi freq t / rate + channelPhase x channel).
inline Signal sine(int channels, size_t frames, double rate, double freq, double amp, double channelPhase)
{
    const double kPi = 3.14159265358979323846;
    Signal s(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            s.ch[static_cast<size_t>(c)][i] = static_cast<float>(
                amp * std::sin(2.0 * kPi * freq * static_cast<double>(i) / rate + channelPhase * c));
    return s;
}
} // namespace EngineTest
