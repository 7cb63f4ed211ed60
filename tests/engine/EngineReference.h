// Straightforward reference forms of the engine's hot loops, sample by sample in the order
// the arithmetic is specified, as the engine had them before they were reshaped for speed: the
// dither's error-feedback loop (one filter call per sample), the limiter's chunk loop, the peak
// meter, the delay line, the input sanitizer, and a maximizer (RefMaxiFx) whose entry and steady
// and segment chains are built from these. The bit-exact tests run them beside the engine in the same build. Test thread only.
#pragma once

#include "FirFilter.h"
#include "FxBlocks.h"
#include "MaxiDither.h"
#include "MaxiFx.h"
#include "MaxiLimiter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace EngineRef
{
// Processes audio in plain loops that work directly on the engine's own state structs, so a run
// advances dither, limiter, meters and delay lines just as it writes the output. RefMaxiFx joins
// these loops into a full chain: process cleans the input in place, processSteady runs the settled
// signal path, and processInterp mixes ramped wet and dry paths. State is carried from call to
// call, so a comparison needs equal starting state and the same block lengths. Rounding for the
// dither sends ties away from zero (2.5 gives 3, -2.5 gives -3) and saturates before the cast,
// which is undefined for values out of range.
inline int32_t roundToCount(double t)
{
    const double r = t > 0.0 ? std::trunc(t + 0.5) : std::trunc(t - 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

inline void ditherProcess(MaxiDither* dither, const float* const* in, float* const* out, uint64_t frames)
{
    const int channels = dither->channels;
    // When disabled, the samples are only copied; generator, filters and feedback keep their
    // state.
    if (!dither->enable)
    {
        for (int ch = 0; ch < channels; ++ch)
            FxCopy(out[ch], in[ch], static_cast<size_t>(frames));
        return;
    }
    const double kDrawScale = 2.3283064370807974e-10;
    // With a fullScale of 4 the step is 0.5 and top is 0.5, so the output levels are -1, -0.5, 0
    // and 0.5: one more below zero than above.
    const double step = 2.0 / dither->fullScale;
    const double top = 1.0 - step;
    // Rounding adds at most half a step and the noise at most one, so an error beyond two steps
    // arises only when roundToCount saturates.
    const double maxError = 2.0 * step;
    const uint32_t a = dither->multiplier;
    const uint32_t c = dither->increment;
    // One generator serves all channels in turn, two draws per sample. With 64 frames, channel 1
    // starts 128 draws after channel 0, so the block length decides which noise it gets.
    uint32_t state = dither->state;
    const bool mute = dither->mute != 0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = in[ch];
        float* dst = out[ch];
        FirFilter* filter = dither->filters[ch];
        double fb = dither->feedback[ch];
        for (uint64_t n = 0; n < frames; ++n)
        {
            // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Both draws are
            // made even when muted, so muting does not shift the sequence.
            const uint32_t u1 = a * state + c;
            const uint32_t u2 = a * u1 + c;
            state = u2;
            double x = static_cast<double>(src[n]);
            // A NaN would pass both error clamps below, as its comparisons are false, and go on
            // into the filter.
            if (!std::isfinite(x))
                x = 0.0;
            const double v = x - fb;
            // The sum of two draws, each scaled to 0..1, less 1 gives triangular noise between -1
            // and 1 step. Regrouping the terms could change the last bit.
            const double noise = mute ? 0.0 : (u2 * kDrawScale + u1 * kDrawScale - 1.0) * step;
            const int32_t r = roundToCount((v + noise) / step);
            const double q = r * step;
            // Taken from q before the output is clipped, so clipping at full scale is not fed back
            // as error.
            double e = q - v;
            if (e > maxError)
                e = maxError;
            else if (e < -maxError)
                e = -maxError;
            // The filter also runs while muted, which keeps its history current; only its result
            // is left out of the feedback.
            const float y = FirFilterProcess(filter, static_cast<float>(e));
            fb = mute ? 0.0 : static_cast<double>(y);
            dst[n] = static_cast<float>(q < -1.0 ? -1.0 : (q > top ? top : q));
        }
        dither->feedback[ch] = fb;
    }
    dither->state = state;
}

// Lowers the shared minimum without a lock. A failed exchange reloads current, so the loop ends as
// soon as the stored value is no higher than g: with 0.8 stored, 0.5 replaces it and 0.9 does not.
inline void publishMinimum(std::atomic<float>& minimum, float g)
{
    float current = minimum.load(std::memory_order_relaxed);
    while (g < current && !minimum.compare_exchange_weak(current, g, std::memory_order_relaxed))
    {
    }
}

// Splits the block so that no chunk crosses a window boundary, and carries the position over to
// the next call. The pointer arrays hold two entries, so channels must not exceed 2. Input and
// output may be the same buffers, because each chunk is first driven into driveBuffer.
inline void limiterProcess(MaxiLimiter* limiter, const float* const* in, float* const* out, uint64_t frames)
{
    const int channels = limiter->channels;
    const float* src[2] = {};
    float* dst[2] = {};
    for (int ch = 0; ch < channels; ++ch)
    {
        src[ch] = in[ch];
        dst[ch] = out[ch];
    }
    const uint64_t n = limiter->window;
    uint64_t left = frames;
    while (left > 0)
    {
        // Handled at the start of a chunk, so a block that ends exactly on the boundary leaves
        // this to the next call. The position must come back below n, or len would be 0 and the
        // loop would not advance.
        if (limiter->position >= n)
            MaxiLimiterWindowBoundary(limiter);
        const uint64_t p = limiter->position;
        // With a window of 100, position 90 and 64 frames, the chunks are 10 and 54.
        const size_t len = static_cast<size_t>(std::min(left, n - p));
        float* const* driven = limiter->driveBuffer;
        limiter->driveRamp->apply(src, driven, len);
        // Summed in float, channel after channel; another order could round differently.
        float energy = limiter->energy;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* x = driven[ch];
            for (size_t i = 0; i < len; ++i)
                energy += x[i] * x[i];
        }
        limiter->energy = energy;
        const int b = limiter->bank;
        const float g = limiter->gain;
        switch (limiter->state)
        {
            case kMaxiLimiterAttack:
            {
                float last = g;
                // Reads the bank at p before MaxiCopyAbsPeak overwrites those slots further down,
                // so the output is audio stored earlier. The gain field stays as it is, since
                // cosTable + p gives the place in the fade from g to windowTarget.
                for (int ch = 0; ch < channels; ++ch)
                    last = MaxiCrossfadeMul(limiter->delayBank[b][ch] + p, dst[ch], len, limiter->cosTable + p, g,
                                            limiter->windowTarget);
                publishMinimum(limiter->grMinimum, last);
                break;
            }
            case kMaxiLimiterRelease:
            {
                publishMinimum(limiter->grMinimum, g);
                float after = g;
                // Each channel ramps from the same g. The end gain is stored only after the loop,
                // as the start of the next chunk.
                for (int ch = 0; ch < channels; ++ch)
                    after = MaxiRampMul(limiter->delayBank[b][ch] + p, dst[ch], len, g, limiter->increment);
                limiter->gain = after;
                break;
            }
            default:
                for (int ch = 0; ch < channels; ++ch)
                    MaxiScale(limiter->delayBank[b][ch] + p, dst[ch], len, g);
                publishMinimum(limiter->grMinimum, g);
                break;
        }
        float peak = limiter->windowPeak;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float chunkPeak = MaxiCopyAbsPeak(driven[ch], limiter->delayBank[b][ch] + p, len);
            if (chunkPeak > peak)
                peak = chunkPeak;
        }
        limiter->windowPeak = peak;
        // Squared peak over mean square: a peak of 0.5 with a mean square of 0.0625 gives 4.
        // Silence would divide by zero, so it gives 0.
        limiter->crest = limiter->meanSquare > 0.0f ? peak * peak / limiter->meanSquare : 0.0f;
        // Added after the minimum is published and with release order, so a reader that acquires
        // this count also sees that minimum.
        limiter->framesSinceRead.fetch_add(len, std::memory_order_release);
        limiter->position = p + len;
        for (int ch = 0; ch < channels; ++ch)
        {
            src[ch] += len;
            dst[ch] += len;
        }
        left -= len;
    }
}

// Meters and also edits the audio: samples below 1e-10 become 0 in place, so later stages see the
// changed buffer. Null buffers are skipped, yet the frames are still counted.
inline void peakAccumulate(FxPeakMeter* meter, float* const* buffers, size_t n)
{
    for (int ch = 0; ch < meter->channels; ++ch)
    {
        float* b = buffers[ch];
        if (b == nullptr)
            continue;
        float blockMax = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            const float a = std::fabs(b[i]);
            // A NaN fails the comparison and leaves the maximum as it was.
            blockMax = a > blockMax ? a : blockMax;
            if (a < 1e-10f)
                b[i] = 0.0f;
        }
        float current = meter->peak[ch].load(std::memory_order_relaxed);
        while (blockMax > current && !meter->peak[ch].compare_exchange_weak(current, blockMax))
        {
        }
    }
    meter->frames.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

// A delay on a ring buffer whose indexes wrap through the mask, so the size has to be a power of
// two. A change of delay either jumps or fades out at the old delay and in at the new one, over as
// many calls as it takes. Each input sample is read before its output is written, so both may
// share a buffer.
inline void delayLineProcess(FxDelayLine* l, const float* in, float* out, size_t n)
{
    const size_t m = static_cast<size_t>(l->mask);
    // While a fade runs, the flag is not even read, so a new request stays pending until the fade
    // is over.
    if (l->fadeFramesLeft == 0 && l->changePending.exchange(0) != 0)
    {
        const size_t requested = l->requestedDelay.load();
        const bool crossfade = l->crossfadeNeeded.load() != 0;
        if (requested != l->currentDelay)
        {
            if (crossfade && l->crossfadeLength != 0)
            {
                l->newDelay = requested;
                l->fadeGain = 1.0f;
                l->fadeFromEmpty = l->currentDelay == 0 ? 1 : 0;
                // Half to fade out, half to fade in. A crossfadeLength of 4 gives gains 1, 0.75,
                // 0.5, 0.25 and then 0, 0.25, 0.5, 0.75.
                l->fadeFramesLeft = 2 * l->crossfadeLength;
                l->fadeStep = 1.0f / static_cast<float>(l->crossfadeLength);
            }
            else
            {
                l->currentDelay = requested;
                // The unsigned difference may wrap; the mask brings it back into the ring. Write
                // index 2, delay 5 and mask 15 give 13.
                l->readIndex = (l->writeIndex - requested) & m;
            }
        }
    }
    while (n > 0 && l->fadeFramesLeft > 0)
    {
        size_t done;
        float g = l->fadeGain;
        size_t w = l->writeIndex, r = l->readIndex;
        if (l->fadeFramesLeft > l->crossfadeLength)
        {
            done = std::min(n, l->fadeFramesLeft - l->crossfadeLength);
            for (size_t i = 0; i < done; ++i)
            {
                // Written before the read, so with equal indexes, a delay of 0, the sample just
                // stored comes out.
                l->buffer[w] = in[i];
                out[i] = l->buffer[r] * g;
                w = (w + 1) & m;
                r = (r + 1) & m;
                g -= l->fadeStep;
            }
        }
        else
        {
            // True once per fade, at its middle: the first half stops exactly here and the loop
            // below then lowers the count. The gain is near 0, which hides the jump of the read
            // index.
            if (l->fadeFramesLeft == l->crossfadeLength)
            {
                l->currentDelay = l->newDelay;
                r = (w - l->newDelay) & m;
                // A line with delay 0 does not store its input, so the ring holds old audio. It is
                // cleared, and the input is faded on its way in instead of the output.
                if (l->fadeFromEmpty)
                    std::memset(l->buffer, 0, static_cast<size_t>(l->size) * sizeof(float));
            }
            done = std::min(n, l->fadeFramesLeft);
            for (size_t i = 0; i < done; ++i)
            {
                if (l->fadeFromEmpty)
                {
                    l->buffer[w] = in[i] * g;
                    out[i] = l->buffer[r];
                }
                else
                {
                    l->buffer[w] = in[i];
                    out[i] = l->buffer[r] * g;
                }
                w = (w + 1) & m;
                r = (r + 1) & m;
                g += l->fadeStep;
            }
        }
        l->fadeGain = g;
        l->writeIndex = w;
        l->readIndex = r;
        l->fadeFramesLeft -= done;
        n -= done;
        in += done;
        out += done;
    }
    if (n == 0)
        return;
    // Without a delay the ring and its indexes stand still and the input is passed through.
    if (l->currentDelay == 0)
    {
        if (in != out)
            FxCopy(out, in, n);
        return;
    }
    size_t w = l->writeIndex, r = l->readIndex;
    for (size_t i = 0; i < n; ++i)
    {
        l->buffer[w] = in[i];
        out[i] = l->buffer[r];
        w = (w + 1) & m;
        r = (r + 1) & m;
    }
    l->writeIndex = w;
    l->readIndex = r;
}

inline void delaySetProcess(FxDelaySet* set, const float* const* in, float* const* out, size_t frames)
{
    for (int ch = 0; ch < set->channels; ++ch)
        delayLineProcess(set->lines[ch], in[ch], out[ch], frames);
}

// Keeps samples within the limit, cuts larger finite ones to the limit with their sign, and turns
// infinities and NaN into 0. A NaN fails the first comparison and so reaches the isfinite test.
inline void sanitize(float* buffer, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        const float x = buffer[i];
        const float a = std::fabs(x);
        buffer[i] = a <= kFxSampleLimit ? x : (std::isfinite(x) ? std::copysign(kFxSampleLimit, x) : 0.0f);
    }
}

// The maximizer with its entry and its steady and segment chains built from the reference
// loops; the fades, callbacks and read-outs are the engine's own.
class RefMaxiFx : public MaxiFx
{
public:
    RefMaxiFx(float sampleRate, int channels) : MaxiFx(sampleRate, channels) {}

    // Cleans the caller's input buffers themselves, before the base class or any meter, delay or
    // limiter reads them.
    void process(float* const* in, float* const* out, size_t frames) override
    {
        for (int ch = 0; ch < numIn; ++ch)
            sanitize(in[ch], frames);
        InterpFx::process(in, out, frames);
    }

    void processSteady(float* const* in, float* const* out, size_t frames) override
    {
        if (enableState.load(std::memory_order_relaxed) == 0)
        {
            // The limiter is fed before the delay writes out, because in and out may be the same
            // buffers.
            if (limiterState != 0)
                feedLimiter(in, frames);
            delaySetProcess(bypassDelay, in, out, frames);
            return;
        }
        peakAccumulate(inputMeter, in, frames);
        // Keeps the bypass delay filled with current audio while its output is discarded, so a
        // later switch to bypass finds it ready. It has to read in before the limiter may
        // overwrite it.
        inScratchChunks(in, frames, [this](const float* const* src, size_t n)
                        { delaySetProcess(bypassDelay, src, scratchB, n); });
        if (limiterState != 0)
        {
            limiterProcess(limiter, in, out, frames);
        }
        else
        {
            for (int ch = 0; ch < numIn; ++ch)
                if (in[ch] != out[ch])
                    FxCopy(out[ch], in[ch], frames);
        }
        // Runs in place after the limiter, so the meter below measures the dithered signal.
        if (params[kMaxiParamDithEnable].value != 0.0f)
            ditherProcess(dither, out, out, frames);
        peakAccumulate(outputMeter, out, frames);
    }

    // Builds the wet sum in scratchA from the limiter path and the ramped copy in scratchB, and
    // the delayed dry signal in out, then ramps both and adds them. The scratch buffers take the
    // whole block at once, so frames must fit their capacity.
    void processInterp(float* const* in, float* const* out, size_t frames) override
    {
        peakAccumulate(inputMeter, in, frames);
        limBypassRamp->apply(in, scratchB, frames);
        // Order 1 ramps the limiter's output; otherwise its input is ramped, so the limiter reacts
        // to the fading level.
        if (fadeOrder == 1)
        {
            if (limiterState != 0)
            {
                limiterProcess(limiter, in, scratchA, frames);
                limRamp->apply(scratchA, scratchA, frames);
            }
            else
            {
                for (int ch = 0; ch < numIn; ++ch)
                    std::fill(scratchA[ch], scratchA[ch] + frames, 0.0f);
            }
            // Writes out only after the other paths have read in, which may be the same memory.
            delaySetProcess(bypassDelay, in, out, frames);
        }
        else
        {
            limRamp->apply(in, scratchA, frames);
            const bool enabled = enableState.load(std::memory_order_relaxed) != 0;
            delaySetProcess(bypassDelay, enabled ? scratchA : in, out, frames);
            // Follows the delay, which may read the ramped input from scratchA; the limiter then
            // replaces it in place.
            limiterProcess(limiter, scratchA, scratchA, frames);
        }
        for (int ch = 0; ch < numIn; ++ch)
            FxAdd(scratchA[ch], scratchB[ch], frames);
        wetRamp->apply(scratchA, scratchA, frames);
        dryRamp->apply(out, out, frames);
        for (int ch = 0; ch < numIn; ++ch)
            FxAdd(out[ch], scratchA[ch], frames);
        peakAccumulate(outputMeter, out, frames);
    }

private:
    // Calls the stage on pieces that fit the scratch buffers: 1200 frames with a capacity of 512
    // give 512, 512 and 176. The pointer array is reused, so a stage must not keep it.
    template <typename Stage>
    void inScratchChunks(float* const* in, size_t frames, Stage stage)
    {
        const float* src[kMaxScratchChannels];
        const size_t chunk = static_cast<size_t>(scratchCapacity);
        for (size_t done = 0; done < frames;)
        {
            const size_t n = std::min(chunk, frames - done);
            for (int ch = 0; ch < numIn; ++ch)
                src[ch] = in[ch] + done;
            stage(src, n);
            done += n;
        }
    }

    // Runs the limiter only to keep its state moving while bypassed; the result in scratchA is
    // dropped. The frame count and minimum gain are reset after the last chunk, since each chunk
    // updates them, so the read-outs show no gain reduction for audio that is not heard.
    void feedLimiter(float* const* in, size_t frames)
    {
        inScratchChunks(in, frames, [this](const float* const* src, size_t n)
                        { limiterProcess(limiter, src, scratchA, n); });
        limiter->framesSinceRead.store(0, std::memory_order_relaxed);
        limiter->grMinimum.store(1.0f, std::memory_order_relaxed);
    }
};
} // namespace EngineRef
