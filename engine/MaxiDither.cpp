// Error-feedback quantiser with triangular dither.
#include "MaxiDither.h"

#include "FxBlocks.h"
#include "KaLog.h"
#include "KaMem.h"
#include "LcgRand.h"

#include <cmath>
#include <cstring>

namespace
{
// 1 / (2^32 - 1): maps a 32-bit draw to [0, 1].
constexpr double kDrawScale = 2.3283064370807974e-10;

// Round half away from zero to a signed 32-bit count. A plain conversion of an out-of-range
// double is undefined, so the ends of the range saturate explicitly.
int32_t roundToCount(double t)
{
    const double r = t > 0.0 ? std::trunc(t + 0.5) : std::trunc(t - 0.5);
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}
} // namespace

int MaxiDitherInit(MaxiDither* dither, float sampleRate, int channels)
{
    std::memset(static_cast<void*>(dither), 0, sizeof(MaxiDither));
    if (channels < 0)
        channels = 0;
    if (channels > kMaxiDitherMaxChannels)
        channels = kMaxiDitherMaxChannels;
    dither->sampleRate = sampleRate;
    dither->channels = channels;
    dither->bits = 16;
    dither->fullScale = 65536.0;
    LcgRand generator;
    LcgRandInit(&generator);
    dither->multiplier = generator.multiplier;
    dither->increment = generator.increment;
    dither->state = generator.state;
    for (int ch = 0; ch < channels; ++ch)
    {
        dither->filters[ch] = FirFilterCreate();
        if (dither->filters[ch] == nullptr)
        {
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError("MaxiDither", "MaxiDitherInit: no filter for channel %d", ch);
            MaxiDitherFreeFilters(dither);
            return 0;
        }
    }
    return 1;
}

MaxiDither* MaxiDitherCreate(float sampleRate, int channels)
{
    MaxiDither* dither = static_cast<MaxiDither*>(KaMemAlloc(sizeof(MaxiDither)));
    if (dither == nullptr)
        return nullptr;
    if (!MaxiDitherInit(dither, sampleRate, channels))
    {
        KaMemFree(dither);
        return nullptr;
    }
    return dither;
}

void MaxiDitherDestroy(MaxiDither* dither)
{
    if (dither == nullptr)
        return;
    MaxiDitherFreeFilters(dither);
    KaMemFree(dither);
}

void MaxiDitherFreeFilters(MaxiDither* dither)
{
    for (int ch = 0; ch < kMaxiDitherMaxChannels; ++ch)
    {
        FirFilterDestroy(dither->filters[ch]);
        dither->filters[ch] = nullptr;
    }
}

void MaxiDitherSetEnable(MaxiDither* dither, int enable)
{
    dither->enable = enable;
}

void MaxiDitherSetMute(MaxiDither* dither, int mute)
{
    dither->mute = mute;
}

void MaxiDitherSetBits(MaxiDither* dither, int bits)
{
    dither->bits = bits;
    dither->fullScale = std::ldexp(1.0, bits);
}

void MaxiDitherSetShape(MaxiDither* dither, int index)
{
    MaxiDitherSetShapeRow(dither, NoiseShapeGet(index));
}

void MaxiDitherSetShapeRow(MaxiDither* dither, const NoiseShape* row)
{
    dither->shape = row;
    if (row == nullptr)
    {
        dither->rateIndex = 0;
        return;
    }
    const int rateIndex = NoiseShapeNearestRate(row, dither->sampleRate);
    dither->rateIndex = rateIndex;
    for (int ch = 0; ch < dither->channels; ++ch)
    {
        FirFilter* filter = dither->filters[ch];
        if (filter == nullptr)
            continue;
        FirFilterSetOrder(filter, row->coeffCounts[rateIndex] - 1);
        FirFilterSetCoeff(filter, row->coefficients[rateIndex]);
    }
}

void MaxiDitherReset(MaxiDither* dither)
{
    dither->state = 0;
    for (int ch = 0; ch < dither->channels; ++ch)
    {
        if (dither->shape != nullptr && dither->filters[ch] != nullptr)
            FirFilterReset(dither->filters[ch]);
        dither->feedback[ch] = 0.0;
    }
}

void MaxiDitherProcess(MaxiDither* dither, const float* const* in, float* const* out, uint64_t frames)
{
    const int channels = dither->channels;
    if (!dither->enable)
    {
        for (int ch = 0; ch < channels; ++ch)
            FxCopy(out[ch], in[ch], static_cast<size_t>(frames));
        return;
    }
    const double step = 2.0 / dither->fullScale;
    const double top = 1.0 - step;
    // In range the error fed back is at most 1.5 steps (one step of noise, half a step of
    // rounding). Only a saturated count makes it larger, and then the loop would latch up in
    // overload; capping at 2 steps keeps the feedback bounded and changes nothing else.
    const double maxError = 2.0 * step;
    const uint32_t a = dither->multiplier;
    const uint32_t c = dither->increment;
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
            const uint32_t u1 = a * state + c;
            const uint32_t u2 = a * u1 + c;
            state = u2;

            double x = static_cast<double>(src[n]);
            // A non-finite sample would stay in the filter history for good: it counts as 0.
            if (!std::isfinite(x))
                x = 0.0;
            const double v = x - fb;
            const double noise = mute ? 0.0 : (u2 * kDrawScale + u1 * kDrawScale - 1.0) * step;
            const int32_t r = roundToCount((v + noise) / step);
            const double q = r * step;

            double e = q - v;
            if (e > maxError)
                e = maxError;
            else if (e < -maxError)
                e = -maxError;
            const float y = FirFilterProcess(filter, static_cast<float>(e));
            fb = mute ? 0.0 : static_cast<double>(y);

            dst[n] = static_cast<float>(q < -1.0 ? -1.0 : (q > top ? top : q));
        }
        dither->feedback[ch] = fb;
    }
    dither->state = state;
}

int MaxiDitherBitsChoice(int index)
{
    static const int kBits[5] = {4, 8, 16, 20, 24};
    if (index < 0)
        index = 0;
    if (index > 4)
        index = 4;
    return kBits[index];
}
