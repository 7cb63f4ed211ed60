// The true-peak reader: the two interpolation stages, parabolic refinement, the grid scan.
#include "TruePeak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ORVANTO_TRUE_PEAK_SSE2 1
#include <emmintrin.h>
#endif

namespace
{
constexpr int kHalfTaps = kTruePeakHalfTaps;
static_assert(kTruePeakHalfTaps + kTruePeakQuarterTaps / 2 == kTruePeakTaps, "the stages' reach is the delay");
static_assert(kHalfTaps % 2 == 0 && kHalfTaps >= 4, "stage 1 runs two sums over alternate taps");
static_assert(kTruePeakQuarterTaps == 4, "stage 2 is written out for four taps a side");

// Keeps the division finite on a flat top (the numerator is then 0 too).
constexpr float kTiny = 1e-30f;
// No reading refined from a grid point b exceeds 1.125 b (the vertex lies at most an eighth of
// the larger rise above b); the factor adds room for the rounding of the refinement.
constexpr float kRefineBound = 1.1251f;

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
    return std::fmin(ba, bc) >= 0.0f ? b + corr * 0.125f : b;
}

// Stage 1: the point midway between x[0] and x[1], as two sums over alternate taps (which the
// SIMD code runs side by side) added at the end.
inline float halfPoint(const float* x)
{
    float even = kTruePeakHalf[0] * (x[1] + x[0]);
    float odd = kTruePeakHalf[1] * (x[2] + x[-1]);
    for (int k = 3; k < kHalfTaps; k += 2)
    {
        even = even + kTruePeakHalf[k - 1] * (x[k] + x[1 - k]);
        odd = odd + kTruePeakHalf[k] * (x[k + 1] + x[-k]);
    }
    return even + odd;
}

// Stage 2 over the pair sums of its four taps.
inline float quarterPoint(float s1, float s2, float s3, float s4)
{
    return (kTruePeakQuarter[0] * s1 + kTruePeakQuarter[1] * s2) +
           (kTruePeakQuarter[2] * s3 + kTruePeakQuarter[3] * s4);
}

// e1, e2, e3 of the interval after x[0], given h[d] = the midpoint after x[d], d = -2 .. 2.
inline void estimates(const float* x, const float* h, float& e1, float& e2, float& e3)
{
    e1 = quarterPoint(h[0] + x[0], x[1] + h[-1], h[1] + x[-1], x[2] + h[-2]);
    e2 = h[0];
    e3 = quarterPoint(x[1] + h[0], h[1] + x[0], x[2] + h[-1], h[2] + x[-1]);
}
} // namespace

void TruePeakEstimates(const float* x, float out[3])
{
    float h[5];
    for (int d = -2; d <= 2; ++d)
        h[d + 2] = halfPoint(x + d);
    estimates(x, h + 2, out[0], out[1], out[2]);
}

float TruePeakScanScalar(const float* x, size_t count)
{
    if (count == 0)
        return 0.0f;
    float best = 0.0f;
    float prev3 = 0.0f;
    // The midpoints after x[i - 2] .. x[i + 2], moved on by one each interval.
    float h[5];
    for (int d = -2; d < 2; ++d)
        h[d + 3] = halfPoint(x - 1 + d);
    for (ptrdiff_t i = -1; i < static_cast<ptrdiff_t>(count); ++i)
    {
        for (int d = 0; d < 4; ++d)
            h[d] = h[d + 1];
        h[4] = halfPoint(x + i + 2);
        float e1, e2, e3;
        estimates(x + i, h + 2, e1, e2, e3);
        const float a0 = std::fabs(x[i]);
        const float a1 = std::fabs(e1);
        const float a2 = std::fabs(e2);
        const float a3 = std::fabs(e3);
        const float an = std::fabs(x[i + 1]);
        // The sample before x[0] belongs to the reading before this one.
        if (i >= 0)
            best = std::fmax(best, refine(prev3, a0, a1));
        best = std::fmax(best, refine(a0, a1, a2));
        best = std::fmax(best, refine(a1, a2, a3));
        best = std::fmax(best, refine(a2, a3, an));
        prev3 = a3;
    }
    return best;
}

#if ORVANTO_TRUE_PEAK_SSE2
namespace
{
inline __m128 refine4(__m128 a, __m128 b, __m128 c)
{
    const __m128 ba = _mm_sub_ps(b, a);
    const __m128 bc = _mm_sub_ps(b, c);
    const __m128 den = _mm_add_ps(ba, bc);
    const __m128 dif = _mm_sub_ps(ba, bc);
    const __m128 num = _mm_mul_ps(dif, dif);
    const __m128 corr = _mm_div_ps(num, _mm_add_ps(den, _mm_set1_ps(kTiny)));
    const __m128 top = _mm_cmpge_ps(_mm_min_ps(ba, bc), _mm_setzero_ps());
    // Off the top the quotient may be anything, a NaN included: the mask clears it.
    return _mm_add_ps(b, _mm_and_ps(top, _mm_mul_ps(corr, _mm_set1_ps(0.125f))));
}

inline __m128 abs4(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// The coefficients spread over the four lanes once, so the loops only load them. The tables
// are constant-initialised, so reading them during dynamic initialisation is safe.
struct Spread
{
    __m128 half[kHalfTaps];
    __m128 quarter[kTruePeakQuarterTaps];
    Spread()
    {
        for (int k = 0; k < kHalfTaps; ++k)
            half[k] = _mm_set1_ps(kTruePeakHalf[k]);
        for (int k = 0; k < kTruePeakQuarterTaps; ++k)
            quarter[k] = _mm_set1_ps(kTruePeakQuarter[k]);
    }
};
const Spread kSpread;

// Groups of four intervals per tile: the midpoints of a tile are computed first, into a buffer
// on the stack, and then read by the tile's groups.
constexpr size_t kTileGroups = 32;

// Stage 1 for four consecutive midpoints, after p[0] .. p[3].
inline __m128 halfPoint4(const float* p)
{
    __m128 even = _mm_mul_ps(kSpread.half[0], _mm_add_ps(_mm_loadu_ps(p + 1), _mm_loadu_ps(p)));
    __m128 odd = _mm_mul_ps(kSpread.half[1], _mm_add_ps(_mm_loadu_ps(p + 2), _mm_loadu_ps(p - 1)));
    for (int k = 3; k < kHalfTaps; k += 2)
    {
        even = _mm_add_ps(even,
                          _mm_mul_ps(kSpread.half[k - 1], _mm_add_ps(_mm_loadu_ps(p + k), _mm_loadu_ps(p + 1 - k))));
        odd = _mm_add_ps(odd,
                         _mm_mul_ps(kSpread.half[k], _mm_add_ps(_mm_loadu_ps(p + k + 1), _mm_loadu_ps(p - k))));
    }
    return _mm_add_ps(even, odd);
}

#if defined(__GNUC__)
#define ORVANTO_TRUE_PEAK_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define ORVANTO_TRUE_PEAK_NOINLINE __declspec(noinline)
#else
#define ORVANTO_TRUE_PEAK_NOINLINE
#endif

// Stage 1 for groups x 4 midpoints, after p[0] onwards, into out (aligned). A loop of its own:
// inlined into the scan, the compiler carries loads from one group to the next through the
// stack, which costs more than loading them again.
ORVANTO_TRUE_PEAK_NOINLINE void halfPoints(const float* p, float* out, size_t groups)
{
    for (size_t t = 0; t < groups; ++t)
        _mm_store_ps(out + 4 * t, halfPoint4(p + 4 * t));
}

inline __m128 quarterPoint4(__m128 s1, __m128 s2, __m128 s3, __m128 s4)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(kSpread.quarter[0], s1), _mm_mul_ps(kSpread.quarter[1], s2)),
                      _mm_add_ps(_mm_mul_ps(kSpread.quarter[2], s3), _mm_mul_ps(kSpread.quarter[3], s4)));
}

// Which lanes of group g count: the sample before x[0] belongs to the reading before this one
// (keep0 drops it in the first group), and lanes past the last interval read padding (keep
// drops them in the last group).
inline void laneMasks(size_t g, size_t groups, size_t count, __m128& keep0, __m128& keep)
{
    keep0 = _mm_castsi128_ps(_mm_set1_epi32(-1));
    keep = keep0;
    if (g == 0)
        keep0 = _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, 0));
    if (g + 1 == groups)
    {
        const size_t valid = count + 1 - 4 * g; // 1 .. 4
        const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
        keep = _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<int>(valid))));
        keep0 = _mm_and_ps(keep0, keep);
    }
}

float scan(const float* x, size_t count, float floor)
{
    // Lanes are four consecutive intervals; group g starts at the interval after x[4g - 1].
    const size_t groups = (count + 4) / 4;
    const __m128 bound = _mm_set1_ps(kRefineBound);
    __m128 best = _mm_set1_ps(floor); // the largest reading so far, in every lane
    __m128 prev3 = _mm_setzero_ps();
    alignas(16) float mid[4 * kTileGroups + 4];
    // Per group of a tile: the grid's magnitudes (sample, 1/4, 1/2, 3/4) and the largest that
    // counts, the readings' lower bound.
    __m128 mag[kTileGroups][4];
    __m128 raw[kTileGroups];
    for (size_t tile = 0; tile < groups; tile += kTileGroups)
    {
        const size_t tileGroups = std::min(kTileGroups, groups - tile);
        const float* first = x + 4 * static_cast<ptrdiff_t>(tile) - 1; // the tile's first interval
        // mid[i]: the midpoint after first[i - 2], for the tile's intervals and two on each side.
        halfPoints(first - 2, mid, tileGroups + 1);

        // The grid, and the largest of its magnitudes: no reading is below it, so it starts
        // the best before anything is refined.
        __m128 largest = best;
        for (size_t t = 0; t < tileGroups; ++t)
        {
            const size_t g = tile + t;
            const float* p = first + 4 * t;
            const float* h = mid + 4 * t + 2;
            const __m128 xm1 = _mm_loadu_ps(p - 1);
            const __m128 x0 = _mm_loadu_ps(p);
            const __m128 x1 = _mm_loadu_ps(p + 1);
            const __m128 x2 = _mm_loadu_ps(p + 2);
            const __m128 hm2 = _mm_loadu_ps(h - 2);
            const __m128 hm1 = _mm_loadu_ps(h - 1);
            const __m128 h0 = _mm_loadu_ps(h);
            const __m128 h1 = _mm_loadu_ps(h + 1);
            const __m128 h2 = _mm_loadu_ps(h + 2);
            const __m128 e1 = quarterPoint4(_mm_add_ps(h0, x0), _mm_add_ps(x1, hm1), _mm_add_ps(h1, xm1),
                                            _mm_add_ps(x2, hm2));
            const __m128 e3 = quarterPoint4(_mm_add_ps(x1, h0), _mm_add_ps(h1, x0), _mm_add_ps(x2, hm1),
                                            _mm_add_ps(h2, xm1));
            mag[t][0] = abs4(x0);
            mag[t][1] = abs4(e1);
            mag[t][2] = abs4(h0);
            mag[t][3] = abs4(e3);
            __m128 keep0, keep;
            laneMasks(g, groups, count, keep0, keep);
            raw[t] = _mm_max_ps(_mm_and_ps(keep0, mag[t][0]),
                                _mm_and_ps(keep, _mm_max_ps(_mm_max_ps(mag[t][1], mag[t][2]), mag[t][3])));
            largest = _mm_max_ps(largest, raw[t]);
        }
        largest = _mm_max_ps(largest, _mm_shuffle_ps(largest, largest, _MM_SHUFFLE(1, 0, 3, 2)));
        best = _mm_max_ps(largest, _mm_shuffle_ps(largest, largest, _MM_SHUFFLE(2, 3, 0, 1)));

        // The refinement, only of the groups whose readings could exceed that best. They are
        // listed first, without a branch: which groups they are follows the signal, and a
        // branch that guesses wrong costs more than a group's whole grid.
        size_t candidates[kTileGroups];
        size_t listed = 0;
        for (size_t t = 0; t < tileGroups; ++t)
        {
            candidates[listed] = t;
            listed += _mm_movemask_ps(_mm_cmpgt_ps(_mm_mul_ps(raw[t], bound), best)) != 0 ? 1 : 0;
        }
        for (size_t i = 0; i < listed; ++i)
        {
            const size_t t = candidates[i];
            const __m128 a3 = mag[t][3];
            const __m128 last3 = t == 0 ? prev3 : mag[t - 1][3];
            const size_t g = tile + t;
            const __m128 a0 = mag[t][0];
            const __m128 a1 = mag[t][1];
            const __m128 a2 = mag[t][2];
            const __m128 an = abs4(_mm_loadu_ps(first + 4 * t + 1));
            // The 3/4 estimates of the intervals before: the last lane of the previous group first.
            const __m128 u = _mm_shuffle_ps(last3, a3, _MM_SHUFFLE(0, 0, 3, 3));
            const __m128 before = _mm_shuffle_ps(u, a3, _MM_SHUFFLE(2, 1, 2, 0));
            __m128 keep0, keep;
            laneMasks(g, groups, count, keep0, keep);
            const __m128 r0 = _mm_and_ps(keep0, refine4(before, a0, a1));
            const __m128 m = _mm_and_ps(keep, _mm_max_ps(_mm_max_ps(refine4(a0, a1, a2), refine4(a1, a2, a3)),
                                                         refine4(a2, a3, an)));
            best = _mm_max_ps(best, _mm_max_ps(r0, m));
            best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
            best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
        }
        prev3 = mag[tileGroups - 1][3];
    }
    return _mm_cvtss_f32(best);
}
} // namespace

float TruePeakScan(const float* x, size_t count)
{
    return count == 0 ? 0.0f : scan(x, count, 0.0f);
}

float TruePeakScanAbove(const float* x, size_t count, float floor)
{
    return count == 0 ? std::max(floor, 0.0f) : scan(x, count, std::max(floor, 0.0f));
}
#else
float TruePeakScan(const float* x, size_t count)
{
    return TruePeakScanScalar(x, count);
}

float TruePeakScanAbove(const float* x, size_t count, float floor)
{
    return std::max(std::max(floor, 0.0f), TruePeakScanScalar(x, count));
}
#endif
