// DSP building blocks: delay lines, gain ramps, peak meter, buffer helpers, lookup table.
#include "FxBlocks.h"

#include "KaLog.h"
#include "KaMem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>

namespace
{
constexpr size_t kMaxDelayLimit = size_t(1) << 30; // keeps the size a positive 32-bit power of two
constexpr size_t kDefaultCrossfadeLength = 256;
constexpr size_t kDefaultRampLength = 128;
constexpr float kFlushBelow = 1e-10f;
} // namespace

// ---------------------------------------------------------------------------------------------
// FxDelayLine

FxDelayLine* FxDelayLineCreate(size_t maxDelay)
{
    const size_t maxD = std::max<size_t>(1, maxDelay);
    if (maxD >= kMaxDelayLimit)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "delay line: max delay %llu is too large",
                       static_cast<unsigned long long>(maxD));
        return nullptr;
    }
    size_t size = 2;
    while (size <= maxD)
        size <<= 1;

    void* memory = KaMemCalloc(sizeof(FxDelayLine));
    if (memory == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "delay line: out of memory");
        return nullptr;
    }
    FxDelayLine* line = new (memory) FxDelayLine();
    line->maxDelay = maxD;
    line->size = static_cast<int32_t>(size);
    line->mask = static_cast<int32_t>(size - 1);
    line->crossfadeLength = kDefaultCrossfadeLength;
    line->buffer = static_cast<float*>(KaMemCalloc(size * sizeof(float)));
    if (line->buffer == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "delay line: could not allocate %llu samples",
                       static_cast<unsigned long long>(size));
        FxDelayLineDestroy(line);
        return nullptr;
    }
    return line;
}

void FxDelayLineDestroy(FxDelayLine* line)
{
    if (line == nullptr)
        return;
    KaMemFree(line->buffer);
    line->~FxDelayLine();
    KaMemFree(line);
}

void FxDelayLine::requestDelay(size_t delay, bool crossfade)
{
    requestedDelay.store(std::min(delay, maxDelay), std::memory_order_relaxed);
    crossfadeNeeded.store(crossfade ? 1 : 0, std::memory_order_relaxed);
    changePending.store(1, std::memory_order_release);
}

void FxDelayLine::clear()
{
    if (buffer != nullptr)
        std::memset(buffer, 0, static_cast<size_t>(size) * sizeof(float));
}

void FxDelayLine::process(const float* in, float* out, size_t n)
{
    const size_t m = static_cast<size_t>(mask);

    if (fadeFramesLeft == 0 && changePending.load(std::memory_order_relaxed) != 0 &&
        changePending.exchange(0, std::memory_order_acquire) != 0)
    {
        const size_t requested = requestedDelay.load(std::memory_order_relaxed);
        const bool crossfade = crossfadeNeeded.load(std::memory_order_relaxed) != 0;
        if (requested != currentDelay)
        {
            if (crossfade && crossfadeLength != 0)
            {
                newDelay = requested;
                fadeGain = 1.0f;
                fadeFromEmpty = currentDelay == 0 ? 1 : 0;
                fadeFramesLeft = 2 * crossfadeLength;
                fadeStep = 1.0f / static_cast<float>(crossfadeLength);
            }
            else
            {
                currentDelay = requested;
                readIndex = (writeIndex - requested) & m;
            }
        }
    }

    while (n > 0 && fadeFramesLeft > 0)
    {
        size_t done;
        if (fadeFramesLeft > crossfadeLength)
        {
            // Fade the old delay's output out.
            done = std::min(n, fadeFramesLeft - crossfadeLength);
            float g = fadeGain;
            size_t w = writeIndex, r = readIndex;
            for (size_t i = 0; i < done; ++i)
            {
                buffer[w] = in[i];
                out[i] = buffer[r] * g;
                w = (w + 1) & m;
                r = (r + 1) & m;
                g -= fadeStep;
            }
            fadeGain = g;
            writeIndex = w;
            readIndex = r;
        }
        else
        {
            if (fadeFramesLeft == crossfadeLength)
            {
                currentDelay = newDelay;
                readIndex = (writeIndex - newDelay) & m;
                // The buffer was not written while the delay was 0: its contents are stale.
                if (fadeFromEmpty)
                    clear();
            }
            done = std::min(n, fadeFramesLeft);
            float g = fadeGain;
            size_t w = writeIndex, r = readIndex;
            if (fadeFromEmpty)
            {
                // Fade the input in as it is written, so the output rises from silence.
                for (size_t i = 0; i < done; ++i)
                {
                    buffer[w] = in[i] * g;
                    out[i] = buffer[r];
                    w = (w + 1) & m;
                    r = (r + 1) & m;
                    g += fadeStep;
                }
            }
            else
            {
                for (size_t i = 0; i < done; ++i)
                {
                    buffer[w] = in[i];
                    out[i] = buffer[r] * g;
                    w = (w + 1) & m;
                    r = (r + 1) & m;
                    g += fadeStep;
                }
            }
            fadeGain = g;
            writeIndex = w;
            readIndex = r;
        }
        fadeFramesLeft -= done;
        n -= done;
        in += done;
        out += done;
    }

    if (n == 0)
        return;

    if (currentDelay == 0)
    {
        if (in != out)
            FxCopy(out, in, n);
        return;
    }
    plain(in, out, n);
}

namespace
{
// Copies n samples into the ring from index at, wrapping once at most (n <= size). Plain loops
// rather than memcpy: the runs are short (a block, a window), where a library call costs more
// than the copy.
void ringWrite(float* ring, size_t size, size_t at, const float* __restrict in, size_t n)
{
    const size_t first = std::min(n, size - at);
    float* __restrict dst = ring + at;
    for (size_t i = 0; i < first; ++i)
        dst[i] = in[i];
    for (size_t i = first; i < n; ++i)
        ring[i - first] = in[i];
}

void ringRead(const float* ring, size_t size, size_t at, float* __restrict out, size_t n)
{
    const size_t first = std::min(n, size - at);
    const float* __restrict src = ring + at;
    for (size_t i = 0; i < first; ++i)
        out[i] = src[i];
    for (size_t i = first; i < n; ++i)
        out[i] = ring[i - first];
}
} // namespace

void FxDelayLine::plain(const float* in, float* out, size_t n)
{
    const size_t m = static_cast<size_t>(mask);
    const size_t size = m + 1;
    const size_t d = (writeIndex - readIndex) & m;
    size_t w = writeIndex, r = readIndex;
    if (d == 0)
    {
        // Reads meet the writes of the same frame: sample by sample.
        for (size_t i = 0; i < n; ++i)
        {
            buffer[w] = in[i];
            if (out != nullptr)
                out[i] = buffer[r];
            w = (w + 1) & m;
            r = (r + 1) & m;
        }
    }
    else
    {
        // In runs of at most min(d, size - d) frames the slots read and the slots written are
        // disjoint, and every slot read still holds what it held before the run: each run can
        // write all its input and then read all its output as contiguous copies (at most two
        // per ring), which is also safe in place. Sample by sample the masked indexes cost far
        // more than the copies.
        const size_t run = std::min(d, size - d);
        while (n > 0)
        {
            const size_t len = std::min(n, run);
            ringWrite(buffer, size, w, in, len);
            if (out != nullptr)
            {
                ringRead(buffer, size, r, out, len);
                out += len;
            }
            w = (w + len) & m;
            r = (r + len) & m;
            in += len;
            n -= len;
        }
    }
    writeIndex = w;
    readIndex = r;
}

void FxDelayLine::feed(const float* in, size_t n)
{
    if (fadeFramesLeft == 0 && changePending.load(std::memory_order_relaxed) == 0)
    {
        // Steady: the ring takes the input (nothing at delay 0), the output is not wanted.
        if (currentDelay == 0 || n == 0)
            return;
        const size_t size = static_cast<size_t>(mask) + 1;
        if (n > size)
        {
            // Only the last size samples stay in the ring.
            const size_t skip = n - size;
            writeIndex = (writeIndex + skip) & static_cast<size_t>(mask);
            readIndex = (readIndex + skip) & static_cast<size_t>(mask);
            in += skip;
            n = size;
        }
        plain(in, nullptr, n);
        return;
    }
    // A change or a crossfade: the full rule, into a scratch block that is discarded.
    float scratch[256];
    while (n > 0)
    {
        const size_t len = std::min(n, sizeof(scratch) / sizeof(scratch[0]));
        process(in, scratch, len);
        in += len;
        n -= len;
    }
}

// ---------------------------------------------------------------------------------------------
// FxDelaySet

FxDelaySet::FxDelaySet(int numChannels, size_t maxDelay) : channels(0), lines(nullptr), valid(true)
{
    if (numChannels <= 0)
        return;
    lines = static_cast<FxDelayLine**>(KaMemCalloc(sizeof(FxDelayLine*) * static_cast<size_t>(numChannels)));
    if (lines == nullptr)
    {
        valid = false;
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "delay set: out of memory for %d lines", numChannels);
        return;
    }
    for (int ch = 0; ch < numChannels; ++ch)
    {
        lines[ch] = FxDelayLineCreate(maxDelay);
        if (lines[ch] == nullptr)
        {
            for (int k = 0; k < ch; ++k)
                FxDelayLineDestroy(lines[k]);
            KaMemFree(lines);
            lines = nullptr;
            valid = false;
            return;
        }
    }
    channels = numChannels;
}

FxDelaySet::~FxDelaySet()
{
    for (int ch = 0; ch < channels; ++ch)
        FxDelayLineDestroy(lines[ch]);
    KaMemFree(lines);
    lines = nullptr;
    channels = 0;
}

void FxDelaySet::clear()
{
    for (int ch = 0; ch < channels; ++ch)
        lines[ch]->clear();
}

void FxDelaySet::process(const float* const* in, float* const* out, size_t frames)
{
    for (int ch = 0; ch < channels; ++ch)
        lines[ch]->process(in[ch], out[ch], frames);
}

void FxDelaySet::feed(const float* const* in, size_t frames)
{
    for (int ch = 0; ch < channels; ++ch)
        lines[ch]->feed(in[ch], frames);
}

void FxDelaySet::requestDelay(size_t delay, bool crossfade)
{
    for (int ch = 0; ch < channels; ++ch)
        lines[ch]->requestDelay(delay, crossfade);
}

FxDelaySet* FxDelaySetCreate(int channels, size_t maxDelay)
{
    void* memory = KaMemAlloc(sizeof(FxDelaySet));
    if (memory == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "delay set: out of memory");
        return nullptr;
    }
    FxDelaySet* set = new (memory) FxDelaySet(channels, maxDelay);
    if (!set->isValid())
    {
        FxDelaySetDestroy(set);
        return nullptr;
    }
    return set;
}

void FxDelaySetDestroy(FxDelaySet* set)
{
    if (set == nullptr)
        return;
    set->~FxDelaySet();
    KaMemFree(set);
}

// ---------------------------------------------------------------------------------------------
// FxGainRamp

void FxGainRamp::init(int numChannels)
{
    channels = numChannels > 0 ? numChannels : 0;
    gain = 1.0f;
    increment = 0.0f;
    target = 0.0f;
    rampLength = kDefaultRampLength;
    framesLeft = 0;
}

void FxGainRamp::rampTo(float t, bool interpolate)
{
    if (interpolate && rampLength != 0 && gain != t)
    {
        framesLeft = rampLength;
        target = t;
        increment = (t - gain) / static_cast<float>(rampLength);
        return;
    }
    // A jump also stops a running ramp, which would otherwise carry on to its old target.
    framesLeft = 0;
    target = t;
    gain = t;
}

void FxGainRamp::applyConstant(const float* const* in, float* const* out, size_t frames)
{
    const float g = gain;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = in[ch];
        float* dst = out[ch];
        for (size_t i = 0; i < frames; ++i)
            dst[i] = g * src[i];
    }
}

void FxGainRamp::apply(const float* const* in, float* const* out, size_t frames)
{
    if (framesLeft == 0)
    {
        applyConstant(in, out, frames);
        return;
    }

    const size_t m = std::min(framesLeft, frames);
    const float start = gain;
    float end = start;
    if (channels > 0)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = in[ch];
            float* dst = out[ch];
            float g = start;
            for (size_t i = 0; i < m; ++i)
            {
                dst[i] = g * src[i];
                g += increment;
            }
            end = g;
        }
    }
    else
    {
        for (size_t i = 0; i < m; ++i)
            end += increment;
    }
    gain = end;
    framesLeft -= m;
    if (framesLeft == 0)
        gain = target;

    if (m < frames)
    {
        const float g = gain;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = in[ch] + m;
            float* dst = out[ch] + m;
            for (size_t i = 0; i < frames - m; ++i)
                dst[i] = g * src[i];
        }
    }
}

FxGainRamp* FxGainRampCreate(int channels)
{
    FxGainRamp* ramp = static_cast<FxGainRamp*>(KaMemCalloc(sizeof(FxGainRamp)));
    if (ramp == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "gain ramp: out of memory");
        return nullptr;
    }
    ramp->init(channels);
    return ramp;
}

void FxGainRampDestroy(FxGainRamp* ramp)
{
    KaMemFree(ramp);
}

// ---------------------------------------------------------------------------------------------
// FxPeakMeter

void FxPeakMeter::init(int numChannels)
{
    channels = numChannels < 0 ? 0 : std::min(numChannels, kFxPeakMeterMaxChannels);
    for (auto& p : peak)
        p.store(0.0f, std::memory_order_relaxed);
    frames.store(0, std::memory_order_relaxed);
    framesTaken = 0;
}

void FxPeakMeter::accumulate(float* const* buffers, size_t n)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        float* b = buffers[ch];
        if (b == nullptr)
            continue;
        // Sixteen samples at a time, into two maxima so that the max chain does not bound the
        // loop, and one test of the four groups' flush masks. maxps(a, max) keeps max where a is
        // NaN, as the scalar test a > max does, and the lanes' maxima of non-negative values
        // combine in any order. The flush stores only where a lane is below the threshold,
        // which is what sample-by-sample stores of 0 would leave.
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 below = _mm_set1_ps(kFlushBelow);
        __m128 vmax = _mm_setzero_ps();
        __m128 vmax2 = _mm_setzero_ps();
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
        {
            const __m128 x0 = _mm_loadu_ps(b + i);
            const __m128 x1 = _mm_loadu_ps(b + i + 4);
            const __m128 x2 = _mm_loadu_ps(b + i + 8);
            const __m128 x3 = _mm_loadu_ps(b + i + 12);
            const __m128 a0 = _mm_and_ps(x0, absMask);
            const __m128 a1 = _mm_and_ps(x1, absMask);
            const __m128 a2 = _mm_and_ps(x2, absMask);
            const __m128 a3 = _mm_and_ps(x3, absMask);
            vmax = _mm_max_ps(a0, vmax);
            vmax2 = _mm_max_ps(a1, vmax2);
            vmax = _mm_max_ps(a2, vmax);
            vmax2 = _mm_max_ps(a3, vmax2);
            const __m128 t0 = _mm_cmplt_ps(a0, below);
            const __m128 t1 = _mm_cmplt_ps(a1, below);
            const __m128 t2 = _mm_cmplt_ps(a2, below);
            const __m128 t3 = _mm_cmplt_ps(a3, below);
            if (_mm_movemask_ps(_mm_or_ps(_mm_or_ps(t0, t1), _mm_or_ps(t2, t3))) != 0)
            {
                _mm_storeu_ps(b + i, _mm_andnot_ps(t0, x0));
                _mm_storeu_ps(b + i + 4, _mm_andnot_ps(t1, x1));
                _mm_storeu_ps(b + i + 8, _mm_andnot_ps(t2, x2));
                _mm_storeu_ps(b + i + 12, _mm_andnot_ps(t3, x3));
            }
        }
        vmax = _mm_max_ps(vmax, vmax2);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps(b + i);
            const __m128 a = _mm_and_ps(x, absMask);
            vmax = _mm_max_ps(a, vmax);
            const __m128 tiny = _mm_cmplt_ps(a, below);
            if (_mm_movemask_ps(tiny) != 0)
                _mm_storeu_ps(b + i, _mm_andnot_ps(tiny, x));
        }
        vmax = _mm_max_ps(vmax, _mm_shuffle_ps(vmax, vmax, _MM_SHUFFLE(1, 0, 3, 2)));
        vmax = _mm_max_ps(vmax, _mm_shuffle_ps(vmax, vmax, _MM_SHUFFLE(2, 3, 0, 1)));
        float blockMax = _mm_cvtss_f32(vmax);
        for (; i < n; ++i)
        {
            const float a = std::fabs(b[i]);
            blockMax = a > blockMax ? a : blockMax;
            if (a < kFlushBelow)
                b[i] = 0.0f;
        }
        // Only this thread raises the peak; the reader only exchanges it with 0.
        float current = peak[ch].load(std::memory_order_relaxed);
        while (blockMax > current &&
               !peak[ch].compare_exchange_weak(current, blockMax, std::memory_order_relaxed))
        {
        }
    }
    // Only this thread writes the total, so a load and a store add without a locked instruction.
    if (n > 0)
        frames.store(frames.load(std::memory_order_relaxed) + static_cast<uint64_t>(n), std::memory_order_relaxed);
}

float FxPeakMeter::takePeak(int ch)
{
    if (ch < 0 || ch >= channels)
        return 0.0f;
    return peak[ch].exchange(0.0f, std::memory_order_relaxed);
}

uint64_t FxPeakMeter::takeFrames()
{
    const uint64_t total = frames.load(std::memory_order_relaxed);
    const uint64_t since = total - framesTaken;
    framesTaken = total;
    return since;
}

void FxPeakMeter::raisePeak(int ch, float value)
{
    if (ch < 0 || ch >= channels)
        return;
    // As in accumulate: only this thread raises, the reader only exchanges with 0.
    float current = peak[ch].load(std::memory_order_relaxed);
    while (value > current && !peak[ch].compare_exchange_weak(current, value, std::memory_order_relaxed))
    {
    }
}

float FxPeakMeter::getPeak(int ch) const
{
    if (ch < 0 || ch >= channels)
        return 0.0f;
    return peak[ch].load(std::memory_order_relaxed);
}

void FxPeakMeter::clearPeaks()
{
    for (auto& p : peak)
        p.store(0.0f, std::memory_order_relaxed);
}

FxPeakMeter* FxPeakMeterCreate(int channels)
{
    void* memory = KaMemCalloc(sizeof(FxPeakMeter));
    if (memory == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "peak meter: out of memory");
        return nullptr;
    }
    FxPeakMeter* meter = new (memory) FxPeakMeter();
    meter->init(channels);
    return meter;
}

void FxPeakMeterDestroy(FxPeakMeter* meter)
{
    if (meter == nullptr)
        return;
    meter->~FxPeakMeter();
    KaMemFree(meter);
}

// ---------------------------------------------------------------------------------------------
// FxTruePeakFeed

void FxTruePeakFeed::remember(const float* const* buffers, size_t n)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* b = buffers[ch];
        float* w = work[ch];
        if (b == nullptr)
            continue;
        if (n >= kHistory)
        {
            std::memcpy(w, b + (n - kHistory), kHistory * sizeof(float));
        }
        else if (n > 0)
        {
            std::memmove(w, w + n, (kHistory - n) * sizeof(float));
            std::memcpy(w + (kHistory - n), b, n * sizeof(float));
        }
    }
}

void FxTruePeakFeed::scan(const float* const* buffers, size_t n, FxPeakMeter* meter)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* b = buffers[ch];
        float* w = work[ch];
        if (b == nullptr)
            continue;
        float best = 0.0f;
        for (size_t pos = 0; pos < n;)
        {
            const size_t m = std::min(kChunk, n - pos);
            std::memcpy(w + kHistory, b + pos, m * sizeof(float));
            // Samples kTruePeakTaps .. kTruePeakTaps + m - 1 of the buffer have kTruePeakTaps
            // samples before them and kLag after them: all that the scan reads. Taking the best
            // so far as the floor gives the same value and skips the refinement below it.
            best = TruePeakScanAbove(w + kTruePeakTaps, m, best);
            std::memmove(w, w + m, kHistory * sizeof(float));
            pos += m;
        }
        if (meter != nullptr)
            meter->raisePeak(ch, best);
    }
}

void FxTruePeakFeed::clear()
{
    for (int ch = 0; ch < channels; ++ch)
        std::memset(work[ch], 0, (kHistory + kChunk) * sizeof(float));
}

FxTruePeakFeed* FxTruePeakFeedCreate(int channels)
{
    void* memory = KaMemCalloc(sizeof(FxTruePeakFeed));
    if (memory == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxBlocks", "true-peak feed: out of memory");
        return nullptr;
    }
    FxTruePeakFeed* feed = new (memory) FxTruePeakFeed();
    feed->channels = channels < 0 ? 0 : std::min(channels, kFxPeakMeterMaxChannels);
    for (int ch = 0; ch < kFxPeakMeterMaxChannels; ++ch)
        feed->work[ch] = nullptr;
    for (int ch = 0; ch < feed->channels; ++ch)
    {
        feed->work[ch] = static_cast<float*>(KaMemCalloc((FxTruePeakFeed::kHistory + FxTruePeakFeed::kChunk) * sizeof(float)));
        if (feed->work[ch] == nullptr)
        {
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError("FxBlocks", "true-peak feed: out of memory");
            FxTruePeakFeedDestroy(feed);
            return nullptr;
        }
    }
    return feed;
}

void FxTruePeakFeedDestroy(FxTruePeakFeed* feed)
{
    if (feed == nullptr)
        return;
    for (int ch = 0; ch < kFxPeakMeterMaxChannels; ++ch)
        KaMemFree(feed->work[ch]);
    feed->~FxTruePeakFeed();
    KaMemFree(feed);
}

// ---------------------------------------------------------------------------------------------
// Buffer helpers

void FxCopy(float* destination, const float* source, size_t n)
{
    // memmove picks the direction that is safe for overlapping ranges.
    if (n == 0 || destination == source)
        return;
    std::memmove(destination, source, n * sizeof(float));
}

namespace
{
void addDisjoint(float* __restrict d, const float* __restrict s, size_t n)
{
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (size_t k = 0; k < 16; ++k)
            d[i + k] += s[i + k];
    for (; i < n; ++i)
        d[i] += s[i];
}
} // namespace

void FxAdd(float* destination, const float* source, size_t n)
{
    if (n == 0)
        return;
    const uintptr_t d = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t s = reinterpret_cast<uintptr_t>(source);
    const uintptr_t bytes = n * sizeof(float);
    if (d + bytes <= s || s + bytes <= d)
    {
        addDisjoint(destination, source, n);
        return;
    }
    // Overlapping ranges: element by element, in order.
    for (size_t i = 0; i < n; ++i)
        destination[i] += source[i];
}

// ---------------------------------------------------------------------------------------------
// FxLookupTable

namespace
{
// Linear interpolation of the to column at key in the from column, which rises with the index;
// clamped to the end points. Without pairs the key comes back unchanged.
float interpolate(const FxLookupPair* pairs, int32_t count, float key, float FxLookupPair::*from,
                  float FxLookupPair::*to)
{
    if (pairs == nullptr || count <= 0)
        return key;
    if (key <= pairs[0].*from)
        return pairs[0].*to;
    if (key >= pairs[count - 1].*from)
        return pairs[count - 1].*to;
    int32_t lo = 0, hi = count - 1;
    while (hi > lo + 1)
    {
        const int32_t mid = (lo + hi) / 2;
        if (pairs[mid].*from <= key)
            lo = mid;
        else
            hi = mid;
    }
    return pairs[lo].*to +
           (pairs[hi].*to - pairs[lo].*to) / (pairs[hi].*from - pairs[lo].*from) * (key - pairs[lo].*from);
}
} // namespace

float FxLookupTable::xToY(float x) const
{
    return interpolate(pairs, count, x, &FxLookupPair::x, &FxLookupPair::y);
}

float FxLookupTable::yToX(float y) const
{
    return interpolate(pairs, count, y, &FxLookupPair::y, &FxLookupPair::x);
}

namespace
{
inline float sanitizeSample(float x)
{
    const float a = std::fabs(x);
    // NaN fails the comparison: it and the infinities give 0.
    return a <= kFxSampleLimit ? x : (std::isfinite(x) ? std::copysign(kFxSampleLimit, x) : 0.0f);
}
} // namespace

void FxSanitize(float* buffer, size_t n)
{
    // Nearly every sample is in range and stays as it is: four are tested at once and only a
    // group with a sample out of range (or NaN, which fails the test) is written, sample by
    // sample with the scalar rule.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 limit = _mm_set1_ps(kFxSampleLimit);
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_and_ps(_mm_loadu_ps(buffer + i), absMask);
        if (_mm_movemask_ps(_mm_cmple_ps(a, limit)) != 0xf)
            for (size_t k = i; k < i + 4; ++k)
                buffer[k] = sanitizeSample(buffer[k]);
    }
    for (; i < n; ++i)
        buffer[i] = sanitizeSample(buffer[i]);
}
