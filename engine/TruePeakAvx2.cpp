// The true-peak reader's scan on AVX2: eight floats, or sixteen 16-bit integers for the long
// stage, per instruction. Built with AVX2 enabled for this file alone; TruePeak.cpp calls it
// only on processors that have it.
#include "TruePeakKernel.h"

#if defined(__AVX2__)
#include <immintrin.h>

using namespace truepeak_kernel;

namespace
{
struct Avx2
{
    static constexpr size_t kLanes = 8;
    using F = __m256;
    using I = __m256i;

    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F set1(float v) { return _mm256_set1_ps(v); }
    static F zero() { return _mm256_setzero_ps(); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F max(F a, F b) { return _mm256_max_ps(a, b); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F andv(F a, F b) { return _mm256_and_ps(a, b); }
    static F cmpge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F cmpgt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static bool any(F m) { return _mm256_movemask_ps(m) != 0; }
    static F abs(F v) { return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))); }
    static float first(F v) { return _mm256_cvtss_f32(v); }
    static F allLanes() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
    static F allButFirst() { return _mm256_castsi256_ps(_mm256_set_epi32(-1, -1, -1, -1, -1, -1, -1, 0)); }
    static F lanesBelow(int valid)
    {
        return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(valid), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
    }
    static F broadcastMax(F v)
    {
        v = _mm256_max_ps(v, _mm256_permute2f128_ps(v, v, 0x01));
        v = _mm256_max_ps(v, _mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm256_max_ps(v, _mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    }

    // Lanes below n of x (n up to 8); the others read nothing and hold 0.
    static F loadFirst(const float* x, size_t n)
    {
        return _mm256_maskload_ps(x, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)),
                                                        _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
    }
    static float absPeak(const float* x, size_t n)
    {
        F m = zero();
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            m = max(m, abs(load(x + i)));
        if (i < n)
            m = max(m, abs(loadFirst(x + i, n - i)));
        return first(broadcastMax(m));
    }
    // q[0 .. n) from x[0 .. n), sixteen at a time, as quantise does one at a time; the last
    // step's lanes past n hold 0. Returns the integers written, a multiple of 16.
    static size_t quantiseAll(const float* x, int16_t* q, size_t n, float up)
    {
        const F scale = set1(up);
        const F sign = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u)));
        const F half = set1(0.5f);
        auto round8 = [&](F raw)
        {
            const F v = mul(raw, scale);
            return _mm256_cvttps_epi32(add(v, _mm256_or_ps(half, andv(v, sign))));
        };
        // The pack works within each half: the quarters go back in order.
        auto store16 = [&](int16_t* to, F a, F b)
        {
            const __m256i packed = _mm256_packs_epi32(round8(a), round8(b));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute4x64_epi64(packed, 0xd8));
        };
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            store16(q + i, load(x + i), load(x + i + 8));
        if (i < n)
        {
            const size_t left = n - i;
            store16(q + i, loadFirst(x + i, left), left > 8 ? loadFirst(x + i + 8, left - 8) : zero());
            i += 16;
        }
        return i;
    }
    static I load16(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static I zeroI() { return _mm256_setzero_si256(); }
    static I set1Pair(int32_t v) { return _mm256_set1_epi32(v); }
    static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    static I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    static I madd(I a, I b) { return _mm256_madd_epi16(a, b); }
    static I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    static I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    // The unpacks work within each half: lo holds the sums of midpoints 0 .. 3 and 8 .. 11,
    // hi of 4 .. 7 and 12 .. 15.
    static void storeMidpoints(float* mid, I lo, I hi, F down)
    {
        const __m256i first8 = _mm256_permute2x128_si256(lo, hi, 0x20);
        const __m256i last8 = _mm256_permute2x128_si256(lo, hi, 0x31);
        _mm256_storeu_ps(mid, _mm256_mul_ps(_mm256_cvtepi32_ps(first8), down));
        _mm256_storeu_ps(mid + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(last8), down));
    }
};
} // namespace

void TruePeakScanAvx2(const float* const* x, int channels, size_t count, float floor, float* const* perSample,
                      float* gridMax, float* reading)
{
    scanChannels<Avx2>(x, channels, count, floor, perSample, gridMax, reading);
}
#endif
