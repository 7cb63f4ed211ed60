// Error-feedback quantiser with triangular dither.
#include "MaxiDither.h"

#include "FxBlocks.h"
#include "KaLog.h"
#include "KaMem.h"
#include "LcgRand.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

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

namespace
{
// Frames per pass of the block kernel: bounds the linear error history on the stack.
constexpr size_t kChunk = 256;
// Frames that share SIMD lanes.
constexpr int kLanes = 4;

// The state of the generator after steps more draws: the affine map x -> a x + c, raised to
// the power steps by squaring (mod 2^32).
uint32_t lcgJump(uint32_t a, uint32_t c, uint32_t state, uint64_t steps)
{
    uint32_t mulAcc = 1, addAcc = 0;
    uint32_t mulPow = a, addPow = c;
    while (steps != 0)
    {
        if (steps & 1u)
        {
            mulAcc = mulPow * mulAcc;
            addAcc = mulPow * addAcc + addPow;
        }
        addPow = mulPow * addPow + addPow;
        mulPow = mulPow * mulPow;
        steps >>= 1;
    }
    return mulAcc * state + addAcc;
}

// trunc(t + 0.5) for t > 0, else trunc(t - 0.5), saturated to the 32-bit range, as
// roundToCount does, without branches: the half takes the sign of t (for t = +0 that gives
// trunc(0.5) in place of trunc(-0.5), both 0); cvttsd2si truncates exactly inside the range,
// and clamping the argument first gives the saturation (a NaN stays NaN through the clamps and
// converts to INT32_MIN, as the plain conversion does on this platform).
inline int32_t roundToCountFast(__m128d t)
{
    const __m128d sign = _mm_and_pd(t, _mm_castsi128_pd(_mm_set_epi32(0, 0, INT32_MIN, 0)));
    __m128d x = _mm_add_sd(t, _mm_or_pd(_mm_set_sd(0.5), sign));
    x = _mm_min_sd(_mm_set_sd(2147483647.0), x);
    x = _mm_max_sd(_mm_set_sd(-2147483648.0), x);
    return _mm_cvttsd_si32(x);
}

struct DitherRun
{
    double step;
    double inverse; // 1 / step, exact (step is a power of two)
    double top;
    double maxError;
    uint32_t a;
    uint32_t c;
    bool mute;
};

// One channel of the block kernel.
struct DitherChannel
{
    const float* src;
    float* dst;
    const float* coeff;
    float lastError;
    // The linear error history: e[0 .. order - 1] the stored inputs, oldest first, then the
    // chunk's errors.
    alignas(16) float e[kFirFilterMaxOrder + kChunk + kLanes];
    __m128 cb[kFirFilterMaxOrder + 1]; // each coefficient in all four lanes
};

// A channel's buffers and coefficients in the stereo kernel.
struct StereoChannel
{
    const float* src;
    float* dst;
    const float* coeff;
};

// The quantiser of one frame, given the filter sum s of the stored errors; fb and state are
// the channel's feedback and generator, kept in registers by the caller. The clamps are
// min/max pairs in the order that keeps a NaN, as the comparisons of the plain loop do.
inline void quantiseFrame(const DitherRun& k, const DitherChannel& ch, double& fb, uint32_t& state, float s,
                          size_t frame, float* slot)
{
    const uint32_t u1 = k.a * state + k.c;
    const uint32_t u2 = k.a * u1 + k.c;
    state = u2;
    double x = static_cast<double>(ch.src[frame]);
    if (!std::isfinite(x))
        x = 0.0;
    const double v = x - fb;
    const double noise = k.mute ? 0.0 : (u2 * kDrawScale + u1 * kDrawScale - 1.0) * k.step;
    // (v + noise) / step: the step is a power of two, so multiplying by its inverse is exact.
    const int32_t r = roundToCountFast(_mm_set_sd((v + noise) * k.inverse));
    const double q = r * k.step;
    __m128d e = _mm_set_sd(q - v);
    e = _mm_min_sd(_mm_set_sd(k.maxError), e);
    e = _mm_max_sd(_mm_set_sd(-k.maxError), e);
    const float ef = static_cast<float>(_mm_cvtsd_f64(e));
    *slot = ef;
    const float y = ch.coeff[0] * ef + s;
    fb = k.mute ? 0.0 : static_cast<double>(y);
    // q < -1 ? -1 : (q > top ? top : q), with top >= 0 here.
    __m128d o = _mm_min_sd(_mm_set_sd(k.top), _mm_set_sd(q));
    o = _mm_max_sd(_mm_set_sd(-1.0), o);
    ch.dst[frame] = static_cast<float>(_mm_cvtsd_f64(o));
}

// Both channels' input of one frame as doubles; a non-finite sample counts as 0 (x - x is 0
// exactly for finite x).
inline __m128d inputPair(const StereoChannel* chans, size_t frame)
{
    const __m128d x =
        _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(chans[0].src + frame), _mm_load_ss(chans[1].src + frame)));
    return _mm_and_pd(x, _mm_cmpeq_pd(_mm_sub_pd(x, x), _mm_setzero_pd()));
}

// Both channels' noise of one frame from their generators (two draws each, which run on while
// muted); 0 when muted.
template <bool kMute>
inline __m128d noisePair(const DitherRun& k, uint32_t* state)
{
    const uint32_t a0 = k.a * state[0] + k.c;
    const uint32_t b0 = k.a * a0 + k.c;
    const uint32_t a1 = k.a * state[1] + k.c;
    const uint32_t b1 = k.a * a1 + k.c;
    state[0] = b0;
    state[1] = b1;
    if (kMute)
        return _mm_setzero_pd();
    const __m128d scale = _mm_set1_pd(kDrawScale);
    const __m128d u1 = _mm_set_pd(static_cast<double>(a1), static_cast<double>(a0));
    const __m128d u2 = _mm_set_pd(static_cast<double>(b1), static_cast<double>(b0));
    return _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(u2, scale), _mm_mul_pd(u1, scale)), _mm_set1_pd(1.0)),
                      _mm_set1_pd(k.step));
}

// Both channels' output of one frame from the quantised values:
// q < -1 ? -1 : (q > top ? top : q), with top >= 0 here.
inline void outputPair(const DitherRun& k, const StereoChannel* chans, size_t frame, __m128d q)
{
    const __m128 o = _mm_cvtpd_ps(_mm_max_pd(_mm_set1_pd(-1.0), _mm_min_pd(_mm_set1_pd(k.top), q)));
    _mm_store_ss(chans[0].dst + frame, o);
    _mm_store_ss(chans[1].dst + frame, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
}

// Both channels' quantisers of one frame in the two lanes of a vector, lane by lane the same
// arithmetic as quantiseFrame, with the two filter sums in the low lanes of sums and the two
// errors stored as one pair: one chain in place of two that would compete for the schedulers.
// Returns the quantised values. Kept short: the sign of the half comes from v + noise (the same
// as that of the scaled value), and the saturation and the error clamp, which only a count
// beyond the 32-bit range needs, wait on a branch that is predicted, not on the chain.
template <bool kMute>
inline __m128d quantiseStereo(const DitherRun& k, __m128d& fb, __m128d x, __m128d noise, __m128 sums, float* slot,
                              __m128 c0)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d signBit = _mm_castsi128_pd(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
    const __m128d v = _mm_sub_pd(x, fb);
    const __m128d w = _mm_add_pd(v, noise);
    const __m128d t = _mm_mul_pd(w, _mm_set1_pd(k.inverse));
    const __m128d arg = _mm_add_pd(t, _mm_or_pd(_mm_set1_pd(0.5), _mm_and_pd(w, signBit)));
    __m128i r = _mm_cvttpd_epi32(arg);
    if (_mm_movemask_pd(_mm_cmpge_pd(arg, _mm_set1_pd(2147483648.0))) != 0)
    {
        // Beyond the range the conversion gives INT32_MIN; the count saturates at INT32_MAX.
        alignas(16) double lanes[2];
        _mm_store_pd(lanes, t);
        r = _mm_set_epi32(0, 0, roundToCountFast(_mm_set_sd(lanes[1])), roundToCountFast(_mm_set_sd(lanes[0])));
    }
    const __m128d q = _mm_mul_pd(_mm_cvtepi32_pd(r), _mm_set1_pd(k.step));
    __m128d e = _mm_sub_pd(q, v);
    const __m128d maxError = _mm_set1_pd(k.maxError);
    if (_mm_movemask_pd(_mm_cmpgt_pd(_mm_andnot_pd(signBit, e), maxError)) != 0)
        e = _mm_max_pd(_mm_sub_pd(zero, maxError), _mm_min_pd(maxError, e));
    const __m128 ef = _mm_cvtpd_ps(e);
    _mm_store_sd(reinterpret_cast<double*>(slot), _mm_castps_pd(ef));
    const __m128 y = _mm_add_ps(_mm_mul_ps(c0, ef), sums);
    fb = kMute ? zero : _mm_cvtps_pd(y);
    return q;
}

// The stereo form of the block kernel: both channels' errors interleaved in one linear history,
// so one vector holds two frames of both channels and every filter term is one vector step for
// four sums. Each sum still runs from the oldest error to the newest, in float. Terms down to
// j = kStereoTail + 1 are vector steps taken one to three groups (of two frames) ahead, in
// stages of descending j (the sums are chains of float additions that need that long); the
// newest kStereoTail terms of each frame go on in pairs beside the feedback chain, whose errors
// are stored pairwise, so each of those loads meets one store, and no vector load reads the
// errors of the last few frames, whose stores may not have left the store queue.
constexpr int kStereoTail = 5;

// kApart: the inputs and the noise of a chunk are made before its feedback loop and the outputs
// written after it, in passes of their own (none of it depends on the feedback). That makes the
// loop body shorter, and with the longer sets, whose loop holds the most filter work, the
// length of the body is what limits how far ahead the processor can run the filter's sums
// (half as far on a core shared with another thread); with the short sets the extra passes
// cost more than they gain. In place is safe either way: a frame's input is read before its
// output is written.
template <bool kMute, int kStages, bool kApart>
void ditherStereo(MaxiDither* d, const DitherRun& k, const float* const* in, float* const* out, size_t frames)
{
    const int n = d->filters[0]->order;
    const int vectorTerms = n > kStereoTail ? n - kStereoTail : 0; // j = n .. kStereoTail + 1
    // A constant, so the accumulators stay in registers.
    constexpr int stages = kStages;
    const int perStage = (vectorTerms + stages - 1) / stages;
    const int tailTop = std::min(n, kStereoTail);
    // Stage t (1 nearest) covers j = hiJ(t) .. loJ(t).
    auto loJ = [&](int t) { return kStereoTail + 1 + (t - 1) * perStage; };
    auto hiJ = [&](int t) { return std::min(n, kStereoTail + t * perStage); };

    StereoChannel chans[2];
    alignas(16) float e[2 * (kFirFilterMaxOrder + kChunk + 4)];
    __m128 cb[kFirFilterMaxOrder + 1];
    double fbInit[2];
    for (int c = 0; c < 2; ++c)
    {
        const FirFilter* f = d->filters[c];
        chans[c].src = in[c];
        chans[c].dst = out[c];
        chans[c].coeff = f->coefficients;
        fbInit[c] = d->feedback[c];
        // Oldest first: from the position to the end of the ring, then its start.
        const int p = f->historyPos;
        for (int j = 0; j < n; ++j)
            e[2 * j + c] = f->history[j < n - p ? p + j : j - (n - p)];
    }
    for (int j = 0; j <= n; ++j)
    {
        const __m128 lo = _mm_unpacklo_ps(_mm_set_ss(chans[0].coeff[j]), _mm_set_ss(chans[1].coeff[j]));
        cb[j] = _mm_movelh_ps(lo, lo);
    }
    uint32_t state[2] = {d->state, lcgJump(k.a, k.c, d->state, 2u * static_cast<uint64_t>(frames))};
    __m128d fb = _mm_set_pd(fbInit[1], fbInit[0]);
    const __m128 c0 = cb[0];
    float lastErrors[2] = {0.0f, 0.0f};

    // acc += the terms j = from .. to, in that order; unrolled, since the loop's own counting
    // would cost as much as a term.
    auto addTerms = [&e, &cb, n](__m128& acc, size_t base, int from, int to)
    {
        const float* at = e + 2 * (static_cast<size_t>(n) + base);
        __m128 a = acc;
        int j = from;
        for (; j - 3 >= to; j -= 4)
        {
            a = _mm_add_ps(a, _mm_mul_ps(cb[j], _mm_loadu_ps(at - 2 * j)));
            a = _mm_add_ps(a, _mm_mul_ps(cb[j - 1], _mm_loadu_ps(at - 2 * (j - 1))));
            a = _mm_add_ps(a, _mm_mul_ps(cb[j - 2], _mm_loadu_ps(at - 2 * (j - 2))));
            a = _mm_add_ps(a, _mm_mul_ps(cb[j - 3], _mm_loadu_ps(at - 2 * (j - 3))));
        }
        for (; j >= to; --j)
            a = _mm_add_ps(a, _mm_mul_ps(cb[j], _mm_loadu_ps(at - 2 * j)));
        acc = a;
    };
    auto pairAt = [&](size_t index) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(e + 2 * index))); };

    // kApart: per frame both inputs and both noise values, then the quantised pair.
    alignas(16) double xn[kApart ? 4 * kChunk : 1];
    alignas(16) double qs[kApart ? 2 * kChunk : 1];
    for (size_t done = 0; done < frames;)
    {
        const size_t len = std::min(kChunk, frames - done);
        if constexpr (kApart)
            for (size_t i = 0; i < len; ++i)
            {
                _mm_store_pd(xn + 4 * i, inputPair(chans, done + i));
                _mm_store_pd(xn + 4 * i + 2, noisePair<kMute>(k, state));
            }
        // acc[0]: the current group's vector terms; acc[t]: group g + t with stages > t done.
        __m128 acc[kStages + 1];
        for (int t = 0; t <= stages; ++t)
        {
            acc[t] = _mm_setzero_ps();
            if (t < stages && 2 * static_cast<size_t>(t) < len)
                for (int s = stages; s > t; --s)
                    addTerms(acc[t], 2 * static_cast<size_t>(t), hiJ(s), loJ(s));
        }
        for (size_t b = 0; b < len; b += 2)
        {
            const __m128 sums = acc[0];
            // The two frames of the group written out: as a loop its counting and tests cost
            // about as much as a few terms.
            auto frame = [&](size_t i, __m128 s)
            {
                const size_t f = static_cast<size_t>(n) + b + i;
                if (tailTop == kStereoTail)
                {
                    static_assert(kStereoTail == 5, "the unrolled tail below has five terms");
                    s = _mm_add_ps(s, _mm_mul_ps(cb[5], pairAt(f - 5)));
                    s = _mm_add_ps(s, _mm_mul_ps(cb[4], pairAt(f - 4)));
                    s = _mm_add_ps(s, _mm_mul_ps(cb[3], pairAt(f - 3)));
                    s = _mm_add_ps(s, _mm_mul_ps(cb[2], pairAt(f - 2)));
                    s = _mm_add_ps(s, _mm_mul_ps(cb[1], pairAt(f - 1)));
                }
                else
                {
                    for (int j = tailTop; j >= 1; --j)
                        s = _mm_add_ps(s, _mm_mul_ps(cb[j], pairAt(f - static_cast<size_t>(j))));
                }
                if constexpr (kApart)
                {
                    const double* p = xn + 4 * (b + i);
                    _mm_store_pd(qs + 2 * (b + i),
                                 quantiseStereo<kMute>(k, fb, _mm_load_pd(p), _mm_load_pd(p + 2), s, e + 2 * f, c0));
                }
                else
                {
                    const size_t frameIndex = done + b + i;
                    const __m128d x = inputPair(chans, frameIndex);
                    const __m128d noise = noisePair<kMute>(k, state);
                    outputPair(k, chans, frameIndex, quantiseStereo<kMute>(k, fb, x, noise, s, e + 2 * f, c0));
                }
            };
            for (int t = stages; t >= 2; --t)
                if (b + 2 * static_cast<size_t>(t) < len)
                    addTerms(acc[t], b + 2 * static_cast<size_t>(t), hiJ(t), loJ(t));
            frame(0, sums);
            if (b + 1 < len)
            {
                if (b + 2 < len)
                    addTerms(acc[1], b + 2, hiJ(1), loJ(1));
                frame(1, _mm_movehl_ps(sums, sums));
            }
            for (int t = 0; t < stages; ++t)
                acc[t] = acc[t + 1];
            acc[stages] = _mm_setzero_ps();
        }
        if constexpr (kApart)
            for (size_t i = 0; i < len; ++i)
                outputPair(k, chans, done + i, _mm_load_pd(qs + 2 * i));
        lastErrors[0] = e[2 * (static_cast<size_t>(n) + len - 1)];
        lastErrors[1] = e[2 * (static_cast<size_t>(n) + len - 1) + 1];
        std::memmove(e, e + 2 * len, sizeof(float) * 2 * static_cast<size_t>(n));
        done += len;
    }

    // Back into the filters' rings, as the per-sample filter would have left them.
    for (int c = 0; c < 2; ++c)
    {
        FirFilter* f = d->filters[c];
        if (n > 0)
        {
            const int p =
                static_cast<int>((static_cast<uint64_t>(f->historyPos) + frames) % static_cast<uint64_t>(n));
            for (int j = 0; j < n; ++j)
                f->history[j < n - p ? p + j : j - (n - p)] = e[2 * j + c];
            f->historyPos = p;
        }
        else
        {
            f->history[0] = lastErrors[c];
        }
    }
    _mm_storel_pd(&d->feedback[0], fb);
    _mm_storeh_pd(&d->feedback[1], fb);
    d->state = state[1];
}

// The error-feedback loop, block by block, with the filter's sum kept in its order (from the
// oldest stored error to the newest, in float). The sums of kLanes consecutive frames are
// independent chains: they run side by side in SIMD lanes for every term whose error is already
// known a group or two ahead, and only the newest terms of each sum (the last 2 kLanes - 1
// errors) wait for the feedback, in scalar code: a vector load of errors stored one by one just
// before would stall on the stores. The early terms of the next two groups are interleaved with
// the current group's quantiser, so the long chains of the filter (a float add per term) have
// two groups' time and overlap the short chain of the feedback. The history is kept linear, so
// no term tests for a wrap. Each channel's generator starts where the plain loop's would (the
// sequence jumped ahead by the frames of the channels before it). Used for one channel; two
// take ditherStereo.
template <int C>
void ditherBlock(MaxiDither* d, const DitherRun& k, const float* const* in, float* const* out, size_t frames)
{
    const int n = d->filters[0]->order;
    // Terms of a frame's sum, by when their errors are known: order .. 3 kLanes two groups
    // ahead (far), 3 kLanes - 1 .. 2 kLanes one group ahead (near), the rest frame by frame.
    const int farCount = n >= 3 * kLanes ? n - 3 * kLanes + 1 : 0;
    const int farPerLane = (farCount + kLanes - 1) / kLanes;
    const int nearTop = std::min(n, 3 * kLanes - 1);
    const int nearCount = nearTop >= 2 * kLanes ? nearTop - 2 * kLanes + 1 : 0;
    const int nearPerLane = (nearCount + kLanes - 1) / kLanes;
    const int tailTop = std::min(n, 2 * kLanes - 1);

    DitherChannel chans[C];
    double fb[C];
    uint32_t state[C];
    for (int c = 0; c < C; ++c)
    {
        DitherChannel& ch = chans[c];
        const FirFilter* f = d->filters[c];
        ch.src = in[c];
        ch.dst = out[c];
        ch.coeff = f->coefficients;
        fb[c] = d->feedback[c];
        ch.lastError = 0.0f;
        // Oldest first: from the position to the end of the ring, then its start.
        const int p = f->historyPos;
        std::memcpy(ch.e, f->history + p, sizeof(float) * static_cast<size_t>(n - p));
        std::memcpy(ch.e + (n - p), f->history, sizeof(float) * static_cast<size_t>(p));
        for (int j = 0; j <= n; ++j)
            ch.cb[j] = _mm_set1_ps(f->coefficients[j]);
    }
    for (int c = 0; c < C; ++c)
        state[c] = lcgJump(k.a, k.c, d->state, 2u * static_cast<uint64_t>(frames) * static_cast<uint64_t>(c));

    // Adds the terms j = from .. to + 1 (descending) of the group at base to acc.
    auto addTerms = [&](__m128* acc, size_t base, int from, int to)
    {
        for (int c = 0; c < C; ++c)
        {
            const float* at = chans[c].e + n + base;
            for (int j = from; j > to; --j)
                acc[c] = _mm_add_ps(acc[c], _mm_mul_ps(chans[c].cb[j], _mm_loadu_ps(at - j)));
        }
    };

    for (size_t done = 0; done < frames;)
    {
        const size_t len = std::min(kChunk, frames - done);
        // acc0: the current group's sums up to its tail; acc1: the next group's far terms.
        __m128 acc0[C], acc1[C], acc2[C];
        for (int c = 0; c < C; ++c)
        {
            acc0[c] = _mm_setzero_ps();
            acc1[c] = _mm_setzero_ps();
        }
        addTerms(acc0, 0, n, 2 * kLanes - 1);
        addTerms(acc1, kLanes, n, 3 * kLanes - 1);
        for (size_t b = 0; b < len; b += kLanes)
        {
            alignas(16) float sums[C][kLanes];
            for (int c = 0; c < C; ++c)
            {
                _mm_store_ps(sums[c], acc0[c]);
                acc2[c] = _mm_setzero_ps();
            }
            const bool next = b + kLanes < len;
            const bool afterNext = b + 2 * kLanes < len;
            int jFar = n;
            int jNear = nearTop;
            const size_t lanes = std::min<size_t>(kLanes, len - b);
            for (size_t i = 0; i < lanes; ++i)
            {
                // Shares of the far terms of the group after next and of the near terms of the
                // next group, each in their order, beside this frame's feedback chain.
                if (afterNext)
                {
                    const int jEnd = std::max(jFar - farPerLane, 3 * kLanes - 1);
                    addTerms(acc2, b + 2 * kLanes, jFar, jEnd);
                    jFar = jEnd;
                }
                if (next)
                {
                    const int jEnd = std::max(jNear - nearPerLane, 2 * kLanes - 1);
                    addTerms(acc1, b + kLanes, jNear, jEnd);
                    jNear = jEnd;
                }
                float s[C];
                for (int c = 0; c < C; ++c)
                {
                    const float* slot = chans[c].e + n + b + i;
                    s[c] = sums[c][i];
                    for (int j = tailTop; j >= 1; --j)
                        s[c] += chans[c].coeff[j] * slot[-j];
                }
                for (int c = 0; c < C; ++c)
                    quantiseFrame(k, chans[c], fb[c], state[c], s[c], done + b + i, chans[c].e + n + b + i);
            }
            for (int c = 0; c < C; ++c)
            {
                acc0[c] = acc1[c];
                acc1[c] = acc2[c];
            }
        }
        for (int c = 0; c < C; ++c)
        {
            DitherChannel& ch = chans[c];
            ch.lastError = ch.e[n + len - 1];
            std::memmove(ch.e, ch.e + len, sizeof(float) * static_cast<size_t>(n));
        }
        done += len;
    }

    // Back into the filters' rings, as the per-sample filter would have left them.
    for (int c = 0; c < C; ++c)
    {
        FirFilter* f = d->filters[c];
        if (n > 0)
        {
            const int p =
                static_cast<int>((static_cast<uint64_t>(f->historyPos) + frames) % static_cast<uint64_t>(n));
            std::memcpy(f->history + p, chans[c].e, sizeof(float) * static_cast<size_t>(n - p));
            std::memcpy(f->history, chans[c].e + (n - p), sizeof(float) * static_cast<size_t>(p));
            f->historyPos = p;
        }
        else
        {
            f->history[0] = chans[c].lastError;
        }
        d->feedback[c] = fb[c];
    }
    d->state = state[C - 1];
}

// Whether the block kernel applies: one or two channels with filters of the same order, and a
// step that is a power of two whose inverse is exact.
bool blockKernelFits(const MaxiDither* d)
{
    if (d->channels < 1 || d->channels > 2 || !(d->bits >= 1 && d->bits <= 60))
        return false;
    for (int ch = 0; ch < d->channels; ++ch)
    {
        const FirFilter* f = d->filters[ch];
        if (f == nullptr || f->history == nullptr || f->coefficients == nullptr || f->order < 0 ||
            f->order > kFirFilterMaxOrder || f->order != d->filters[0]->order || f->historyPos < 0 ||
            (f->order > 0 && f->historyPos >= f->order))
            return false;
    }
    return d->fullScale == std::ldexp(1.0, d->bits);
}
} // namespace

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
    const bool mute = dither->mute != 0;
    if (frames == 0)
        return;

    if (blockKernelFits(dither))
    {
        const DitherRun k = {step, dither->fullScale / 2.0, top, maxError, a, c, mute};
        if (channels == 2)
        {
            // Mute decided once per block, not in every frame's feedback chain. By the set's
            // length, as measured fastest: the stages of early terms, one up to 24 terms (the
            // 44.1 kHz sets), two up to 48, three beyond (more stages than the sums need only
            // add work beside the feedback chain); and above 32 terms the inputs, noise and
            // outputs in passes of their own.
            using StereoKernel = void (*)(MaxiDither*, const DitherRun&, const float* const*, float* const*, size_t);
            static constexpr StereoKernel kKernels[2][4] = {
                {ditherStereo<false, 1, false>, ditherStereo<false, 2, false>, ditherStereo<false, 2, true>,
                 ditherStereo<false, 3, true>},
                {ditherStereo<true, 1, false>, ditherStereo<true, 2, false>, ditherStereo<true, 2, true>,
                 ditherStereo<true, 3, true>},
            };
            const int order = dither->filters[0]->order;
            const int kind = order <= 24 ? 0 : (order <= 32 ? 1 : (order <= 48 ? 2 : 3));
            kKernels[mute ? 1 : 0][kind](dither, k, in, out, static_cast<size_t>(frames));
        }
        else
            ditherBlock<1>(dither, k, in, out, static_cast<size_t>(frames));
        return;
    }

    // Any other layout: the plain loop, one filter call per sample.
    uint32_t state = dither->state;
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
