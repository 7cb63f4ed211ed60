// Helpers shared by the engine tests: an allocation hook that fails a chosen call, a log
// capture, and multichannel signal buffers. Test thread only.
#pragma once

#include "KaLog.h"
#include "KaMem.h"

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

// While alive, log lines at or below level go to lines; level, decoration and sink are
// restored afterwards. Plain lines carry the message only; kept lines carry the decoration
// in force (tag and so on).
class LogCapture
{
public:
    enum Decoration
    {
        kPlain,
        kKeepDecoration
    };

    explicit LogCapture(int level, Decoration decoration = kPlain)
        : savedLevel(KaLogGetLevel()), savedDecor(KaLogGetDecor()), savedSink(KaLogGetSink()), outer(active)
    {
        if (decoration == kPlain)
            KaLogSetDecor(0);
        KaLogSetLevel(level);
        KaLogSetSink(&LogCapture::sink, this);
        active = this;
    }
    ~LogCapture()
    {
        // An enclosing capture gets its lines back; otherwise the sink from before.
        if (outer != nullptr)
            KaLogSetSink(&LogCapture::sink, outer);
        else
            KaLogSetSink(savedSink, nullptr);
        KaLogSetLevel(savedLevel);
        KaLogSetDecor(savedDecor);
        active = outer;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool has(const std::string& text) const { return countOf(text) > 0; }
    int countOf(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }

    std::vector<std::string> lines;

private:
    static void sink(void* context, int, const char* line)
    {
        static_cast<LogCapture*>(context)->lines.push_back(line);
    }
    int savedLevel;
    uint32_t savedDecor;
    KaLogSinkFn savedSink;
    LogCapture* outer;
    static inline LogCapture* active = nullptr;
};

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
