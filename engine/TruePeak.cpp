// The true-peak reader: the scalar reference, the SSE2 scan, and the choice of the scan the
// processor runs (AVX2 where it has it, TruePeakAvx2.cpp).
#include "TruePeak.h"

#include "TruePeakKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// Compilers announce SSE2 differently: __SSE2__ comes from GCC and Clang, while MSVC has it
// implied by _M_X64 and sets _M_IX86_FP to 2 or more for 32-bit builds. Where none matches, the
// macro stays undefined, which a later #if reads as 0, and the scalar-only functions at the end
// are built.
#define ORVANTO_TRUE_PEAK_SSE2 1
#include <emmintrin.h>
#endif

using namespace truepeak_kernel;

namespace
{
// The midpoint between x[0] and x[1] from the integer stage.
inline float halfPointInt(const float* x, const Scaling& s)
{
    // The filter is symmetric about the midpoint, so x[k] and x[1 - k] share a coefficient: k = 1
    // pairs x[1] with x[0], k = 2 pairs x[2] with x[-1]. Samples x[1 - kHalfTaps] to x[kHalfTaps]
    // must be readable. The sum stays in integers until the end, so the order of the additions
    // cannot change it.
    int32_t sum = 0;
    for (int k = 1; k <= kHalfTaps; ++k)
        sum += static_cast<int32_t>(kTruePeakHalfInt[k - 1]) * (quantise(x[k], s.up) + quantise(x[1 - k], s.up));
    return static_cast<float>(sum) * s.down;
}

// Stage 2 over the pair sums of its four taps.
inline float quarterPoint(float s1, float s2, float s3, float s4)
{
    // The brackets fix the order of the float additions; regrouping them can change the last bits
    // of the result.
    return (kTruePeakQuarter[0] * s1 + kTruePeakQuarter[1] * s2) +
           (kTruePeakQuarter[2] * s3 + kTruePeakQuarter[3] * s4);
}

// e1, e2, e3 of the interval after x[0], given h[d] = the midpoint after x[d], d = -2 .. 2.
inline void estimates(const float* x, const float* h, float& e1, float& e2, float& e3)
{
    // Samples and midpoints together form a grid half a sample apart. Each pair lies symmetrically
    // about the point wanted: for e1 at 0.25 the positions add up to 0.5 (h[0] at 0.5 with x[0] at
    // 0, x[1] at 1 with h[-1] at -0.5), and for e3 at 0.75 they add up to 1.5.
    e1 = quarterPoint(h[0] + x[0], x[1] + h[-1], h[1] + x[-1], x[2] + h[-2]);
    e2 = h[0];
    e3 = quarterPoint(x[1] + h[0], h[1] + x[0], x[2] + h[-1], h[2] + x[-1]);
}
} // namespace

// Needs kTruePeakTaps readable samples before x and, because the filters also look ahead, some
// past x[count - 1]. perSample and gridMax may each be null. When perSample is given,
// perSample[-1] must be writable too.
float TruePeakScanScalar(const float* x, size_t count, float* perSample, float* gridMax)
{
    if (count == 0)
    {
        if (gridMax != nullptr)
            *gridMax = 0.0f;
        return 0.0f;
    }
    float peak = 0.0f;
    // The scale has to cover all the samples the filters touch, history and look-ahead included,
    // not just the count being read.
    for (size_t i = 0; i < reach(count); ++i)
        peak = std::max(peak, std::fabs(x[static_cast<ptrdiff_t>(i) - kTruePeakTaps]));
    if (peak == 0.0f)
    {
        // Fills count + 1 values from index -1, the same range the main loop writes, so no old
        // values survive a silent window.
        if (perSample != nullptr)
            std::fill(perSample - 1, perSample + count, 0.0f);
        if (gridMax != nullptr)
            *gridMax = 0.0f;
        return 0.0f;
    }
    const Scaling s = scalingFor(peak);
    float best = 0.0f;
    float largest = 0.0f;
    float prev3 = 0.0f;
    // The midpoints after x[i - 2] .. x[i + 2], moved on by one each interval.
    float h[5];
    // Primes h[1] to h[4] with the midpoints after x[-3] to x[0]. The first pass, at i = -1,
    // shifts them down to h[0] to h[3] and computes just the newest, after x[1].
    for (int d = -2; d < 2; ++d)
        h[d + 3] = halfPointInt(x - 1 + d, s);
    // Starts one interval early so that the stretch between x[-1] and x[0] counts as well: a count
    // of 4 walks five intervals, i = -1 to 3. That first interval is also the last one of a scan
    // that ended at x[-1], so a peak on the seam is seen by both.
    for (ptrdiff_t i = -1; i < static_cast<ptrdiff_t>(count); ++i)
    {
        for (int d = 0; d < 4; ++d)
            h[d] = h[d + 1];
        h[4] = halfPointInt(x + i + 2, s);
        float e1, e2, e3;
        estimates(x + i, h + 2, e1, e2, e3);
        const float a0 = std::fabs(x[i]);
        const float a1 = std::fabs(e1);
        const float a2 = std::fabs(e2);
        const float a3 = std::fabs(e3);
        const float an = std::fabs(x[i + 1]);
        const float after = std::max(std::max(a1, a2), a3);
        // The sample before x[0] belongs to the reading before this one.
        if (i >= 0)
            best = std::fmax(best, refine(prev3, a0, a1));
        // For i = -1 this leaves out x[-1] itself and keeps the three estimates after it, so
        // perSample[-1] describes the gap before x[0].
        const float v = std::max(i >= 0 ? a0 : 0.0f, after);
        if (perSample != nullptr)
            perSample[i] = v;
        largest = std::max(largest, v);
        // The refine calls slide over neighbouring grid magnitudes a quarter sample apart, centred
        // in turn on a0, a1, a2 and a3. The next sample, an, serves just as a right-hand
        // neighbour; it becomes a0 in the next pass. std::fmax drops a NaN from refine instead of
        // letting it replace best.
        best = std::fmax(best, refine(a0, a1, a2));
        best = std::fmax(best, refine(a1, a2, a3));
        best = std::fmax(best, refine(a2, a3, an));
        prev3 = a3;
    }
    if (gridMax != nullptr)
        *gridMax = largest;
    return best;
}

#if ORVANTO_TRUE_PEAK_SSE2
namespace
{
// Four floats, or eight 16-bit integers for stage 1 (whose two halves give four sums each).
struct Sse2
{
    static constexpr size_t kLanes = 4;
    using F = __m128;
    using I = __m128i;

    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F set1(float v) { return _mm_set1_ps(v); }
    static F zero() { return _mm_setzero_ps(); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    // maxps returns its second operand when either is NaN, so swapping the arguments is not
    // neutral.
    static F max(F a, F b) { return _mm_max_ps(a, b); }
    static F min(F a, F b) { return _mm_min_ps(a, b); }
    static F andv(F a, F b) { return _mm_and_ps(a, b); }
    static F cmpge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static F cmpgt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static bool any(F m) { return _mm_movemask_ps(m) != 0; }
    static F abs(F v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
    static float first(F v) { return _mm_cvtss_f32(v); }
    static F allLanes() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
    // _mm_set_epi32 lists the highest lane first, so the trailing 0 clears lane 0.
    static F allButFirst() { return _mm_castsi128_ps(_mm_set_epi32(-1, -1, -1, 0)); }
    // Mask of the lanes whose index is below valid: 3 sets lanes 0, 1 and 2, 0 sets none, and 4 or
    // more sets all four.
    static F lanesBelow(int valid)
    {
        return _mm_castsi128_ps(_mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(valid)));
    }
    static F broadcastMax(F v)
    {
        // Swaps the halves, then the neighbours: {1, 5, 2, 3} becomes {2, 5, 2, 5}, then 5 in each
        // lane.
        v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
        return _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    }

    static float absPeak(const float* x, size_t n)
    {
        F m = zero();
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
            m = max(m, abs(load(x + i)));
        float peak = first(broadcastMax(m));
        for (; i < n; ++i)
            peak = maxFloat(peak, absFloat(x[i]));
        return peak;
    }
    // q[0 .. n) from x[0 .. n), eight at a time, as quantise does one at a time. Returns n.
    static size_t quantiseAll(const float* x, int16_t* q, size_t n, float up)
    {
        const F scale = set1(up);
        const F sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
        const F half = set1(0.5f);
        auto round4 = [&](const float* p)
        {
            const F v = mul(load(p), scale);
            // Rounds half away from zero by adding 0.5 with the sample's own sign and truncating:
            // 2.5 gives 3 and -2.6 gives -3. The result does not depend on the processor's
            // rounding mode.
            return _mm_cvttps_epi32(add(v, _mm_or_ps(half, andv(v, sign))));
        };
        size_t i = 0;
        for (; i + 8 <= n; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_packs_epi32(round4(x + i), round4(x + i + 4)));
        for (; i < n; ++i)
            q[i] = static_cast<int16_t>(quantise(x[i], up));
        return n;
    }
    static I load16(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static I zeroI() { return _mm_setzero_si128(); }
    // Seen as 16-bit lanes, the repeated 32-bit value is a repeated pair of coefficients, the form
    // madd multiplies by.
    static I set1Pair(int32_t v) { return _mm_set1_epi32(v); }
    // Wraps instead of saturating: 20000 + 20000 would give -25536, so the scaling must keep the
    // sum of two quantised samples within 16 bits.
    static I add16(I a, I b) { return _mm_add_epi16(a, b); }
    static I add32(I a, I b) { return _mm_add_epi32(a, b); }
    static I madd(I a, I b) { return _mm_madd_epi16(a, b); }
    // Interleaves the low four lanes of a and b, so a madd after it yields sums 0 to 3; unpackhi16
    // gives 4 to 7, the split storeMidpoints takes.
    static I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    static I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    // lo holds the sums of midpoints 0 .. 3, hi of 4 .. 7.
    static void storeMidpoints(float* mid, I lo, I hi, F down)
    {
        // Writes eight floats at a time, so mid needs room for a full group.
        _mm_storeu_ps(mid, _mm_mul_ps(_mm_cvtepi32_ps(lo), down));
        _mm_storeu_ps(mid + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), down));
    }
};

void scanSse2(const float* const* x, int channels, size_t count, float floor, float* const* perSample, float* gridMax,
              float* reading)
{
    scanChannels<Sse2>(x, channels, count, floor, perSample, gridMax, reading);
}

using ScanFunction = void (*)(const float* const*, int, size_t, float, float* const*, float*, float*);

#if ORVANTO_TRUE_PEAK_AVX2
// Asked here, in code built for SSE2 only: the processor and the operating system (which must
// save the wide registers) both support AVX2.
bool avx2Supported()
{
    // Makes the query below valid even if a scan runs from a static constructor.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

void scanScalar(const float* const* x, int channels, size_t count, float floor, float* const* perSample, float* gridMax,
                float* reading)
{
    // Here floor just bounds the result from below; the whole scan still runs. gridMax is touched
    // only when perSample is given, so both may be null together.
    for (int c = 0; c < channels; ++c)
        reading[c] = std::max(floor, TruePeakScanScalar(x[c], count, perSample != nullptr ? perSample[c] : nullptr,
                                                        perSample != nullptr ? gridMax + c : nullptr));
}

// Null means the kernel cannot run here, whether it was not built in or the processor lacks it;
// callers must test for it.
ScanFunction kernelFunction(int kernel)
{
    switch (kernel)
    {
        case kTruePeakKernelScalar:
            return &scanScalar;
        case kTruePeakKernelSse2:
            return &scanSse2;
#if ORVANTO_TRUE_PEAK_AVX2
        case kTruePeakKernelAvx2:
            return avx2Supported() ? &TruePeakScanAvx2 : nullptr;
#endif
        default:
            return nullptr;
    }
}

int bestKernel()
{
    // SSE2 is the fallback without a test, since this branch is compiled only where it is
    // guaranteed.
    return kernelFunction(kTruePeakKernelAvx2) != nullptr ? kTruePeakKernelAvx2 : kTruePeakKernelSse2;
}

// Chosen at the first scan (constant-initialised, so no start-up order can meet it unset).
std::atomic<ScanFunction> gScan{nullptr};

inline void scan(const float* const* x, int channels, size_t count, float floor, float* const* perSample,
                 float* gridMax, float* reading)
{
    // Relaxed order is enough because the pointer refers to code and publishes no other data.
    // Threads that both find it null work out the same kernel and store the same value, so no lock
    // is needed.
    ScanFunction f = gScan.load(std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = kernelFunction(bestKernel());
        gScan.store(f, std::memory_order_relaxed);
    }
    f(x, channels, count, floor, perSample, gridMax, reading);
}

inline float scanOne(const float* x, size_t count, float floor, float* perSample, float* gridMax)
{
    float reading = 0.0f;
    // A missing perSample is passed as a null array, not as an array holding a null, because the
    // kernels test the outer pointer.
    scan(&x, 1, count, floor, perSample != nullptr ? &perSample : nullptr, gridMax, &reading);
    return reading;
}
} // namespace

// A negative kernel selects the best one available. The choice holds for all later scans in the
// process; on a return of 0 the previous choice stays.
int TruePeakUseKernel(int kernel)
{
    const ScanFunction f = kernelFunction(kernel < 0 ? bestKernel() : kernel);
    if (f == nullptr)
        return 0;
    gScan.store(f, std::memory_order_relaxed);
    return 1;
}

float TruePeakScan(const float* x, size_t count)
{
    return count == 0 ? 0.0f : scanOne(x, count, 0.0f, nullptr, nullptr);
}

float TruePeakScanAbove(const float* x, size_t count, float floor)
{
    // A negative floor counts as 0. With a floor of 0.5 and a true reading of 0.3 the result is
    // 0.5, so a result equal to the floor says only that nothing rose above it.
    return count == 0 ? std::max(floor, 0.0f) : scanOne(x, count, std::max(floor, 0.0f), nullptr, nullptr);
}

float TruePeakScanGrid(const float* x, size_t count, float* perSample, float* gridMax)
{
    // An empty scan leaves perSample untouched, but gridMax is written and must not be null.
    if (count == 0)
    {
        *gridMax = 0.0f;
        return 0.0f;
    }
    return scanOne(x, count, 0.0f, perSample, gridMax);
}

void TruePeakScanGridChannels(const float* const* x, int channels, size_t count, float* const* perSample,
                              float* gridMax, float* reading)
{
    if (count == 0)
    {
        for (int c = 0; c < channels; ++c)
            gridMax[c] = reading[c] = 0.0f;
        return;
    }
    scan(x, channels, count, 0.0f, perSample, gridMax, reading);
}
#else
int TruePeakUseKernel(int kernel)
{
    // With a single kernel there is nothing to store: asking for the best or the scalar one
    // succeeds, and any other is refused.
    return kernel < 0 || kernel == kTruePeakKernelScalar ? 1 : 0;
}

float TruePeakScan(const float* x, size_t count)
{
    return TruePeakScanScalar(x, count);
}

float TruePeakScanAbove(const float* x, size_t count, float floor)
{
    // Needs no test for an empty scan, as the scalar reader returns 0 for it and the floor then
    // decides.
    return std::max(std::max(floor, 0.0f), TruePeakScanScalar(x, count));
}

float TruePeakScanGrid(const float* x, size_t count, float* perSample, float* gridMax)
{
    return TruePeakScanScalar(x, count, perSample, gridMax);
}

void TruePeakScanGridChannels(const float* const* x, int channels, size_t count, float* const* perSample,
                              float* gridMax, float* reading)
{
    for (int c = 0; c < channels; ++c)
        reading[c] = TruePeakScanScalar(x[c], count, perSample[c], gridMax + c);
}
#endif
