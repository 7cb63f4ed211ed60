// The true-peak reader: interpolation, parabolic refinement, the grid scan.
#include "TruePeak.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ORVANTO_TRUE_PEAK_SSE2 1
#include <emmintrin.h>
#endif

namespace
{
// Keeps the division finite on a flat top (the numerator is then 0 too).
constexpr float kTiny = 1e-30f;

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

// e1, e2, e3 of the interval after x[0], in the folded form and fixed order the SIMD code uses.
inline void estimates(const float* x, float& e1, float& e2, float& e3)
{
    float s = x[1] + x[0];
    float d = x[1] - x[0];
    float half = kTruePeakHalf[0] * s;
    float plus = kTruePeakPlus[0] * s;
    float minus = kTruePeakMinus[0] * d;
    for (int k = 2; k <= kTruePeakTaps; ++k)
    {
        s = x[k] + x[1 - k];
        d = x[k] - x[1 - k];
        half = half + kTruePeakHalf[k - 1] * s;
        plus = plus + kTruePeakPlus[k - 1] * s;
        minus = minus + kTruePeakMinus[k - 1] * d;
    }
    e1 = plus + minus;
    e2 = half;
    e3 = plus - minus;
}
} // namespace

void TruePeakEstimates(const float* x, float out[3])
{
    estimates(x, out[0], out[1], out[2]);
}

float TruePeakScanScalar(const float* x, size_t count)
{
    if (count == 0)
        return 0.0f;
    float best = 0.0f;
    float prev3 = 0.0f;
    for (ptrdiff_t i = -1; i < static_cast<ptrdiff_t>(count); ++i)
    {
        float e1, e2, e3;
        estimates(x + i, e1, e2, e3);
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

// The coefficients spread over the four lanes once, so the tap loop only loads them. The
// tables are constant-initialised, so reading them during dynamic initialisation is safe.
struct Spread
{
    __m128 half[kTruePeakTaps];
    __m128 plus[kTruePeakTaps];
    __m128 minus[kTruePeakTaps];
    Spread()
    {
        for (int k = 0; k < kTruePeakTaps; ++k)
        {
            half[k] = _mm_set1_ps(kTruePeakHalf[k]);
            plus[k] = _mm_set1_ps(kTruePeakPlus[k]);
            minus[k] = _mm_set1_ps(kTruePeakMinus[k]);
        }
    }
};
const Spread kSpread;
} // namespace

float TruePeakScan(const float* x, size_t count)
{
    if (count == 0)
        return 0.0f;
    // Lanes are four consecutive intervals; group g starts at the interval after x[4g - 1].
    const size_t groups = (count + 4) / 4;
    const __m128 ones = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128 best = _mm_setzero_ps();
    __m128 prev3 = _mm_setzero_ps();
    for (size_t g = 0; g < groups; ++g)
    {
        const float* p = x + 4 * static_cast<ptrdiff_t>(g) - 1;
        __m128 a = _mm_loadu_ps(p + 1);
        __m128 b = _mm_loadu_ps(p);
        __m128 s = _mm_add_ps(a, b);
        __m128 d = _mm_sub_ps(a, b);
        __m128 half = _mm_mul_ps(kSpread.half[0], s);
        __m128 plus = _mm_mul_ps(kSpread.plus[0], s);
        __m128 minus = _mm_mul_ps(kSpread.minus[0], d);
        for (int k = 2; k <= kTruePeakTaps; ++k)
        {
            a = _mm_loadu_ps(p + k);
            b = _mm_loadu_ps(p + 1 - k);
            s = _mm_add_ps(a, b);
            d = _mm_sub_ps(a, b);
            half = _mm_add_ps(half, _mm_mul_ps(kSpread.half[k - 1], s));
            plus = _mm_add_ps(plus, _mm_mul_ps(kSpread.plus[k - 1], s));
            minus = _mm_add_ps(minus, _mm_mul_ps(kSpread.minus[k - 1], d));
        }
        const __m128 a0 = abs4(_mm_loadu_ps(p));
        const __m128 a1 = abs4(_mm_add_ps(plus, minus));
        const __m128 a2 = abs4(half);
        const __m128 a3 = abs4(_mm_sub_ps(plus, minus));
        const __m128 an = abs4(_mm_loadu_ps(p + 1));
        // The 3/4 estimates of the intervals before: the last lane of the previous group first.
        const __m128 t = _mm_shuffle_ps(prev3, a3, _MM_SHUFFLE(0, 0, 3, 3));
        const __m128 before = _mm_shuffle_ps(t, a3, _MM_SHUFFLE(2, 1, 2, 0));
        __m128 r0 = refine4(before, a0, a1);
        if (g == 0)
        {
            // The sample before x[0] belongs to the reading before this one.
            r0 = _mm_and_ps(r0, _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, 0)));
        }
        __m128 m = _mm_max_ps(_mm_max_ps(r0, refine4(a0, a1, a2)),
                              _mm_max_ps(refine4(a1, a2, a3), refine4(a2, a3, an)));
        if (g + 1 == groups)
        {
            // Lanes past the last interval read padding.
            const size_t valid = count + 1 - 4 * g; // 1 .. 4
            const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
            const __m128 keep =
                _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(static_cast<int>(valid))));
            m = _mm_and_ps(m, _mm_and_ps(keep, ones));
        }
        best = _mm_max_ps(best, m);
        prev3 = a3;
    }
    best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
    best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(best);
}
#else
float TruePeakScan(const float* x, size_t count)
{
    return TruePeakScanScalar(x, count);
}
#endif
