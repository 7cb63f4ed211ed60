// The true-peak reader's SIMD scan, written once over a vector type (V): TruePeak.cpp builds it
// for SSE2, TruePeakAvx2.cpp for AVX2 (which runs only where the processor has it). Both give
// the scalar reader's bits: every lane does the scalar reader's operations in its order, and
// the long stage's integer sums are exact. Internal to the reader; the audio thread runs it.
//
// Everything here has internal linkage, so that the AVX2 translation unit's copies never stand
// in for the SSE2 one's; for the same reason it calls no library templates.
#pragma once

#include "TruePeak.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The AVX2 scan (TruePeakAvx2.cpp): call it only where the processor has AVX2.
void TruePeakScanAvx2(const float* const* x, int channels, size_t count, float floor, float* const* perSample,
                      float* gridMax, float* reading);

namespace
{
namespace truepeak_kernel
{
constexpr int kHalfTaps = kTruePeakHalfTaps;
static_assert(kTruePeakHalfTaps + kTruePeakQuarterTaps / 2 == kTruePeakTaps, "the stages' reach is the delay");
static_assert(kHalfTaps % 2 == 0 && kHalfTaps >= 4, "stage 1 runs over pairs of taps");
static_assert(kTruePeakQuarterTaps == 4, "stage 2 is written out for four taps a side");

// Keeps the division finite on a flat top (the numerator is then 0 too).
constexpr float kTiny = 1e-30f;
// No reading refined from a grid point b exceeds 1.125 b (the vertex lies at most an eighth of
// the larger rise above b), so no point below best / 1.125 can raise best; the factor leaves
// room for the rounding of the refinement. (A bound from each point's neighbours skips more
// groups, but costs more than the refinement it saves.)
constexpr float kRefineFloor = 0.8888f;

// The long stage runs on the scan's samples scaled by 2^e, so that the largest is at most
// kQuantMax in magnitude (and above half of it where the exponent allows), rounded half away
// from zero: a folded pair of them fits 16 bits, and the generated coefficients keep the
// 32-bit sums exact. 2^e and the factor on the sums stay normal floats for every finite scan:
// peaks below 2^-86 are read on fewer steps, which no level the mode meets comes near.
constexpr float kQuantMax = 16382.0f;
constexpr int kMinExponent = -114;
constexpr int kMaxExponent = 100;

inline size_t minSize(size_t a, size_t b)
{
    return a < b ? a : b;
}

inline float maxFloat(float a, float b)
{
    return a > b ? a : b;
}

inline float absFloat(float a)
{
    return a < 0.0f ? -a : a;
}

inline float powerOfTwo(int e) // e in [-126, 127]
{
    const uint32_t bits = static_cast<uint32_t>(e + 127) << 23;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct Scaling
{
    float up;   // 2^e
    float down; // kTruePeakHalfIntGain / 2^e: a midpoint from its integer sum
};

// From the float's bits: a library call per scan would cost more than a short window's grid.
inline Scaling scalingFor(float peak)
{
    uint32_t bits;
    std::memcpy(&bits, &peak, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xffu);
    // peak = m 2^(biased - 126) with m in [0.5, 1), so peak 2^e lies in [8192, 16384); a
    // subnormal peak takes the largest exponent.
    int e = biased == 0 ? kMaxExponent : 140 - biased;
    e = e < kMinExponent ? kMinExponent : (e > kMaxExponent ? kMaxExponent : e);
    if (peak * powerOfTwo(e) > kQuantMax)
        --e;
    return {powerOfTwo(e), kTruePeakHalfIntGain * powerOfTwo(-e)};
}

// Rounds half away from zero: an add and a truncation, the same in every reader whatever the
// rounding mode.
inline int32_t quantise(float x, float up)
{
    const float v = x * up;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t halfBits = 0x3f000000u | (bits & 0x80000000u); // 0.5 with the sign of v
    float half;
    std::memcpy(&half, &halfBits, sizeof half);
    return static_cast<int32_t>(v + half);
}

// The scan's reach: x[-kTruePeakTaps] .. x[count + kTruePeakTaps - 1] (the three samples after
// it only meet lanes that are dropped).
inline size_t reach(size_t count)
{
    return count + 2 * static_cast<size_t>(kTruePeakTaps);
}

// The reading at a grid point b with neighbours a and c (magnitudes): the vertex of the
// parabola through the three when b is a local maximum, else b.
inline float refine(float a, float b, float c)
{
    const float ba = b - a;
    const float bc = b - c;
    const float den = ba + bc;
    const float dif = ba - bc;
    const float num = dif * dif;
    const float corr = num / (den + kTiny);
    return (ba < bc ? ba : bc) >= 0.0f ? b + corr * 0.125f : b;
}

// The same on vectors (V's operations, lane by lane).
template <typename V>
inline typename V::F refineV(typename V::F a, typename V::F b, typename V::F c)
{
    const auto ba = V::sub(b, a);
    const auto bc = V::sub(b, c);
    const auto den = V::add(ba, bc);
    const auto dif = V::sub(ba, bc);
    const auto num = V::mul(dif, dif);
    const auto corr = V::div(num, V::add(den, V::set1(kTiny)));
    const auto top = V::cmpge(V::min(ba, bc), V::zero());
    // Off the top the quotient may be anything, a NaN included: the mask clears it.
    return V::add(b, V::andv(top, V::mul(corr, V::set1(0.125f))));
}

// Stage 2 over the pair sums of its four taps, with the coefficients spread over the lanes.
template <typename V>
inline typename V::F quarterPointV(const typename V::F* q, typename V::F s1, typename V::F s2, typename V::F s3,
                                   typename V::F s4)
{
    return V::add(V::add(V::mul(q[0], s1), V::mul(q[1], s2)), V::add(V::mul(q[2], s3), V::mul(q[3], s4)));
}

// The scan of C channels (1 or 2) over L = V::kLanes intervals per group, 128 intervals per
// tile: the tile's samples are scaled to integers, stage 1 gives its midpoints 2 L at a time,
// and the grid of each group is read; the parabolic refinement then runs only on the groups
// whose readings could exceed the best so far. perSample[c], when given, takes the grid's
// largest magnitude at each sample and over the interval after it, and gridMax[c] the largest
// of those; reading[c] takes the channel's reading. Each phase runs for both channels before
// the next: they share the long stage's loop and its coefficients, and one channel's work
// fills the other's waits between the phases. Each channel keeps its own scale and readings.
template <typename V, int C>
void scanWith(const float* const* xs, size_t count, float floor, float* const* perSamples, float* gridMax,
              float* reading)
{
    using F = typename V::F;
    using I = typename V::I;
    constexpr size_t L = V::kLanes;
    constexpr size_t kTileGroups = 128 / L;
    // A tile's midpoints: mid[i] is the midpoint after first[i - 2] for the tile's first
    // interval first, i = 0 .. L x groups + 3, computed 2 L at a time.
    constexpr size_t kMidGroups = (128 + 4 + 2 * L - 1) / (2 * L);
    constexpr size_t kMids = 2 * L * kMidGroups;
    // The tile's samples as integers: q[m] from first[m - kQuantLead].
    constexpr ptrdiff_t kQuantLead = kHalfTaps + 1;
    constexpr size_t kQuants = kMids + 2 * kHalfTaps + 2 * L; // room for a whole last step

    const float* x[C];
    float* perSample[C];
    Scaling s[C];
    bool live[C];
    bool any = false;
    for (int c = 0; c < C; ++c)
    {
        x[c] = xs[c];
        perSample[c] = perSamples != nullptr ? perSamples[c] : nullptr;
        const float peak = V::absPeak(x[c] - kTruePeakTaps, reach(count));
        live[c] = peak != 0.0f;
        any = any || live[c];
        if (live[c])
        {
            s[c] = scalingFor(peak);
            continue;
        }
        reading[c] = floor;
        if (perSample[c] != nullptr)
        {
            for (size_t i = 0; i <= count; ++i)
                perSample[c][static_cast<ptrdiff_t>(i) - 1] = 0.0f;
            gridMax[c] = 0.0f;
        }
    }
    if (!any)
        return;
    // The last sample of the reach, relative to x.
    const ptrdiff_t last = static_cast<ptrdiff_t>(count) + kTruePeakTaps - 1;

    // The coefficients spread over the lanes (stage 1's as pairs of 16-bit taps k, k + 1 in
    // each 32-bit lane), here rather than at start-up: nothing of this unit may run on a
    // processor without its instruction set.
    I halfPairs[kHalfTaps / 2];
    for (int j = 0; j < kHalfTaps / 2; ++j)
    {
        const uint32_t lo = static_cast<uint16_t>(kTruePeakHalfInt[2 * j]);
        const uint32_t hi = static_cast<uint16_t>(kTruePeakHalfInt[2 * j + 1]);
        halfPairs[j] = V::set1Pair(static_cast<int32_t>(lo | (hi << 16)));
    }
    F quarter[kTruePeakQuarterTaps];
    for (int k = 0; k < kTruePeakQuarterTaps; ++k)
        quarter[k] = V::set1(kTruePeakQuarter[k]);

    // Lanes are L consecutive intervals; group g starts at the interval after x[L g - 1].
    const size_t groups = (count + L) / L;
    // Which lanes of group g count: the sample before x[0] belongs to the reading before this
    // one (keep0 drops it in the first group), and lanes past the last interval read padding
    // (keep drops them in the last group; keep0 covers the samples x[0 .. count - 1]).
    auto laneMasks = [&](size_t g, F& keep0, F& keep)
    {
        keep0 = V::allLanes();
        keep = keep0;
        if (g == 0)
            keep0 = V::allButFirst();
        if (g + 1 == groups)
        {
            keep = V::lanesBelow(static_cast<int>(count + 1 - L * g));
            keep0 = V::andv(keep0, keep);
        }
    };
    const F refineFloor = V::set1(kRefineFloor);
    F best[C];        // the largest reading so far, in every lane
    F gridLargest[C];
    // Per group of a tile: the magnitudes of the stage-2 estimates (at 1/4 and 3/4; the samples
    // and midpoints are loaded again where needed) and the largest grid magnitude of each lane.
    // The 3/4 magnitudes lie one after another from mag3[c][L], after the last one of the tile
    // before (0 before the first), so that each interval's estimate before it is one load away.
    F mag1[C][kTileGroups];
    alignas(32) float mag3[C][L + 128];
    F raws[C][kTileGroups];
    for (int c = 0; c < C; ++c)
    {
        best[c] = V::set1(floor);
        gridLargest[c] = V::zero();
        mag3[c][L - 1] = 0.0f;
    }
    alignas(32) int16_t q[C][kQuants];
    alignas(32) float mid[C][kMids];
    for (size_t tile = 0; tile < groups; tile += kTileGroups)
    {
        const size_t tileGroups = minSize(kTileGroups, groups - tile);
        const ptrdiff_t start = static_cast<ptrdiff_t>(L * tile) - 1; // the tile's first interval

        // Stage 1 for the tile's intervals and two on each side; integers beyond the reach
        // only meet dropped lanes, so they are zeros.
        const size_t midGroups = (L * tileGroups + 4 + 2 * L - 1) / (2 * L);
        const size_t needed = 2 * L * midGroups + 2 * kHalfTaps - 1;
        const size_t have = minSize(needed, static_cast<size_t>(last - (start - kQuantLead) + 1));
        for (int c = 0; c < C; ++c)
        {
            // Writes whole steps: zeros after the last sample.
            const size_t written = live[c] ? V::quantiseAll(x[c] + start - kQuantLead, q[c], have, s[c].up) : 0;
            for (size_t i = written; i < needed; ++i)
                q[c][i] = 0;
        }
        // The channels go through one loop, which shares the coefficients' loads (a silent
        // channel's zeros give midpoints nobody reads).
        F down[C];
        for (int c = 0; c < C; ++c)
            down[c] = V::set1(live[c] ? s[c].down : 0.0f);
        for (size_t t = 0; t < midGroups; ++t)
        {
            // Each instruction multiplies the folded pairs of two taps and adds them, exactly.
            // (Unrolled in part only: wholly unrolled, the compiler keeps loads in spilled
            // registers.)
            const int16_t* p[C];
            I lo[C];
            I hi[C];
            for (int c = 0; c < C; ++c)
            {
                p[c] = q[c] + 2 * L * t + kHalfTaps - 1; // the sample before the midpoints
                lo[c] = V::zeroI();
                hi[c] = V::zeroI();
            }
#pragma GCC unroll 5
            for (int j = 0; j < kHalfTaps / 2; ++j)
            {
                const int k = 2 * j + 1;
                for (int c = 0; c < C; ++c)
                {
                    const I s1 = V::add16(V::load16(p[c] + k), V::load16(p[c] + 1 - k));
                    const I s2 = V::add16(V::load16(p[c] + k + 1), V::load16(p[c] - k));
                    lo[c] = V::add32(lo[c], V::madd(V::unpacklo16(s1, s2), halfPairs[j]));
                    hi[c] = V::add32(hi[c], V::madd(V::unpackhi16(s1, s2), halfPairs[j]));
                }
            }
            for (int c = 0; c < C; ++c)
                V::storeMidpoints(mid[c] + 2 * L * t, lo[c], hi[c], down[c]);
        }

        // The grid, the largest of its magnitudes and the bounds of its refinement.
        for (int c = 0; c < C; ++c)
        {
            if (!live[c])
                continue;
            const float* first = x[c] + start;
            F largest = V::zero();
            for (size_t t = 0; t < tileGroups; ++t)
            {
                const size_t g = tile + t;
                const float* p = first + L * t;
                const float* h = mid[c] + L * t + 2;
                const F xm1 = V::load(p - 1);
                const F x0 = V::load(p);
                const F x1 = V::load(p + 1);
                const F x2 = V::load(p + 2);
                const F hm2 = V::load(h - 2);
                const F hm1 = V::load(h - 1);
                const F h0 = V::load(h);
                const F h1 = V::load(h + 1);
                const F h2 = V::load(h + 2);
                const F e1 = quarterPointV<V>(quarter, V::add(h0, x0), V::add(x1, hm1), V::add(h1, xm1), V::add(x2, hm2));
                const F e3 = quarterPointV<V>(quarter, V::add(x1, h0), V::add(h1, x0), V::add(x2, hm1), V::add(h2, xm1));
                const F a0 = V::abs(x0);
                const F a1 = V::abs(e1);
                const F a2 = V::abs(h0);
                const F a3 = V::abs(e3);
                mag1[c][t] = a1;
                V::store(mag3[c] + L + L * t, a3);
                const F after = V::max(V::max(a1, a2), a3);
                // Lane l is the sample x[L g - 1 + l] and the interval after it; only the
                // first and the last group have lanes that do not count.
                F raw = V::max(a0, after);
                if (g == 0 || g + 1 == groups)
                {
                    F keep0, keep;
                    laneMasks(g, keep0, keep);
                    raw = V::max(V::andv(keep0, a0), V::andv(keep, after));
                }
                raws[c][t] = raw;
                largest = V::max(largest, raw);
                if (perSample[c] != nullptr)
                    V::store(perSample[c] + static_cast<ptrdiff_t>(L * g) - 1, raw);
            }
            // No reading is below the grid's largest magnitude, so it starts the best before
            // anything is refined.
            gridLargest[c] = V::max(gridLargest[c], largest);
            best[c] = V::broadcastMax(V::max(best[c], largest));
        }

        // The refinement, only of the groups whose readings could exceed that best. They are
        // listed first, without a branch: which groups they are follows the signal, and a
        // branch that guesses wrong costs more than a group's whole grid.
        for (int c = 0; c < C; ++c)
        {
            if (!live[c])
                continue;
            const float* first = x[c] + start;
            const F low = V::mul(best[c], refineFloor);
            size_t candidates[kTileGroups];
            size_t listed = 0;
            for (size_t t = 0; t < tileGroups; ++t)
            {
                candidates[listed] = t;
                listed += V::any(V::cmpgt(raws[c][t], low)) ? 1 : 0;
            }
            F refined = best[c];
            for (size_t i = 0; i < listed; ++i)
            {
                const size_t t = candidates[i];
                const F a0 = V::abs(V::load(first + L * t));
                const F a1 = mag1[c][t];
                const F a2 = V::abs(V::load(mid[c] + L * t + 2));
                const F a3 = V::load(mag3[c] + L + L * t);
                const F an = V::abs(V::load(first + L * t + 1));
                const F before = V::load(mag3[c] + L + L * t - 1); // the 3/4 estimates before
                F r0 = refineV<V>(before, a0, a1);
                F m = V::max(V::max(refineV<V>(a0, a1, a2), refineV<V>(a1, a2, a3)), refineV<V>(a2, a3, an));
                const size_t g = tile + t;
                if (g == 0 || g + 1 == groups)
                {
                    F keep0, keep;
                    laneMasks(g, keep0, keep);
                    r0 = V::andv(keep0, r0);
                    m = V::andv(keep, m);
                }
                refined = V::max(refined, V::max(r0, m));
            }
            best[c] = V::broadcastMax(refined);
            mag3[c][L - 1] = mag3[c][L + L * tileGroups - 1];
        }
    }
    for (int c = 0; c < C; ++c)
    {
        if (!live[c])
            continue;
        if (perSample[c] != nullptr)
            gridMax[c] = V::first(V::broadcastMax(gridLargest[c]));
        reading[c] = V::first(best[c]);
    }
}

// The scan of one or two channels (the entry of each instruction set's unit).
template <typename V>
void scanChannels(const float* const* x, int channels, size_t count, float floor, float* const* perSample,
                  float* gridMax, float* reading)
{
    if (channels == 2)
        scanWith<V, 2>(x, count, floor, perSample, gridMax, reading);
    else
        scanWith<V, 1>(x, count, floor, perSample, gridMax, reading);
}
} // namespace truepeak_kernel
} // namespace
