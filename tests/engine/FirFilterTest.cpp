// FIR filter: convolution, history clearing, order limits, coefficient copy failures.
#include "FirFilter.h"

#include "EngineTestSupport.h"
#include "KaLog.h"
#include "KaMem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Frees the filter at the end of the scope, also when a failed ASSERT leaves the test early.
struct FilterHolder
{
    FirFilter* f = FirFilterCreate();
    ~FilterHolder() { FirFilterDestroy(f); }
};

// y[n] = sum_k c[k] x[n-k], with inputs before the start taken as 0, summed in double.
std::vector<double> convolve(const std::vector<float>& c, const std::vector<float>& x)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < c.size() && k <= n; ++k)
            y[n] += static_cast<double>(c[k]) * x[n - k];
    // Each product is formed in double, so the tolerance in the tests has to cover the filter's
    // float rounding and little else.
    return y;
}

// A linear congruential generator with a fixed seed, so a failure repeats. The low 8 bits, the
// least random ones, are dropped; the next 16 map to -1 up to 65535/32768 - 1, just below 1.
std::vector<float> pseudoRandom(size_t n, unsigned seed)
{
    std::vector<float> v(n);
    for (auto& s : v)
    {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<float>((seed >> 8) & 0xffff) / 32768.0f - 1.0f;
    }
    return v;
}
} // namespace

TEST(FirFilter, CreateGivesFullOrderAndZeroArrays)
{
    FilterHolder h;
    ASSERT_NE(h.f, nullptr);
    EXPECT_EQ(h.f->maxOrder, 64);
    EXPECT_EQ(h.f->order, 64);
    // The loop below runs to 64 inclusive: order 64 means 65 coefficients.
    EXPECT_EQ(h.f->historyPos, 0);
    for (int i = 0; i <= 64; ++i)
    {
        EXPECT_EQ(h.f->history[i], 0.0f);
        EXPECT_EQ(h.f->coefficients[i], 0.0f);
    }
    EXPECT_EQ(FirFilterProcess(h.f, 1.0f), 0.0f);
}

TEST(FirFilter, MatchesDirectConvolutionForManyOrders)
{
    // Covers no history, short rings and the two orders at the upper limit.
    for (int order : {0, 1, 2, 3, 7, 23, 31, 47, 63, 64})
    {
        SCOPED_TRACE(order);
        FilterHolder h;
        FirFilterSetOrder(h.f, order);
        std::vector<float> c =
            pseudoRandom(static_cast<size_t>(order) + 1, 77u + static_cast<unsigned>(order));
        FirFilterSetCoeff(h.f, c.data());
        // Long enough to wrap the ring several times.
        std::vector<float> x = pseudoRandom(300, 5u);
        std::vector<double> expected = convolve(c, x);
        for (size_t n = 0; n < x.size(); ++n)
        {
            float y = FirFilterProcess(h.f, x[n]);
            // The tolerance grows with the number of terms added: 1e-5 for order 0, 6.5e-4 for
            // order 64.
            ASSERT_NEAR(y, expected[n], 1e-5 * (order + 1)) << "n " << n;
            ASSERT_GE(h.f->historyPos, 0);
            // The position runs through as many slots as the order; order 0 has no ring and stays
            // at 0.
            ASSERT_LT(h.f->historyPos, order == 0 ? 1 : order);
        }
    }
}

TEST(FirFilter, SumsOldestToNewestInFloat)
{
    // Order 3 with all coefficients 1 and the ring wrapped (position 1): the stored inputs must be
    // summed in float from the oldest to the newest, ((a + b) + c); newest first gives 0 here.
    FilterHolder h;
    FirFilterSetOrder(h.f, 3);
    const float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    FirFilterSetCoeff(h.f, c);
    const float a = 1e8f, b = -1e8f, cc = 3.0f;
    // Four inputs in a ring of three: 3 overwrites the 5, leaving 3, 1e8, -1e8 with the oldest at
    // position 1. Oldest first, 1e8 - 1e8 + 3 is 3. Newest first, 3 - 1e8 rounds back to -1e8, as
    // floats there are 8 apart, and the sum is 0.
    for (float x : {5.0f, a, b, cc})
        FirFilterProcess(h.f, x);
    EXPECT_EQ(h.f->historyPos, 1);
    EXPECT_EQ(FirFilterProcess(h.f, 0.0f), 3.0f);
}

TEST(FirFilter, ImpulseGivesCoefficientsThenZeros)
{
    FilterHolder h;
    FirFilterSetOrder(h.f, 5);
    const float c[6] = {0.5f, -1.25f, 2.0f, 0.125f, -3.0f, 4.5f};
    FirFilterSetCoeff(h.f, c);
    for (int n = 0; n < 20; ++n)
    {
        // Exact comparison is possible because each output is a single coefficient times 1 plus
        // zeros.
        float y = FirFilterProcess(h.f, n == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(y, n < 6 ? c[n] : 0.0f) << n;
    }
}

TEST(FirFilter, OrderZeroKeepsNoHistory)
{
    FilterHolder h;
    FirFilterSetOrder(h.f, 0);
    const float c[1] = {2.5f};
    FirFilterSetCoeff(h.f, c);
    for (float x : {1.0f, -3.0f, 0.25f})
    {
        EXPECT_EQ(FirFilterProcess(h.f, x), 2.5f * x);
        EXPECT_EQ(h.f->historyPos, 0);
    }
}

// Both ways of clearing must drop the history and keep the coefficients, which are set once before
// the clearing. A leftover 9 alone would add 18 to the first output.
TEST(FirFilter, SetOrderAndResetClearHistory)
{
    const float c[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (int useReset = 0; useReset < 2; ++useReset)
    {
        FilterHolder h;
        FirFilterSetOrder(h.f, 3);
        FirFilterSetCoeff(h.f, c);
        for (float x : {5.0f, 6.0f, 7.0f, 8.0f, 9.0f})
            FirFilterProcess(h.f, x);
        if (useReset)
            FirFilterReset(h.f);
        else
            FirFilterSetOrder(h.f, 3);
        EXPECT_EQ(h.f->historyPos, 0);
        EXPECT_EQ(FirFilterProcess(h.f, 1.0f), 1.0f);                 // c0 x0
        EXPECT_EQ(FirFilterProcess(h.f, 10.0f), 10.0f + 2.0f * 1.0f); // c0 x1 + c1 x0
        // 2 x 10 + 3 x 1 = 23: the inputs given after the clearing move along the coefficients as
        // usual.
        EXPECT_EQ(FirFilterProcess(h.f, 0.0f), 2.0f * 10.0f + 3.0f * 1.0f);
    }
}

// Negative orders become 0 and orders above 64 become 64, both in the helper and when the order is
// set.
TEST(FirFilter, OrderIsClamped)
{
    FilterHolder h;
    struct Case
    {
        int in, out;
    } cases[] = {{-5, 0}, {-1, 0}, {0, 0}, {1, 1}, {64, 64}, {65, 64}, {1000, 64}};
    for (const Case& k : cases)
    {
        EXPECT_EQ(FirFilterClampOrder(h.f, k.in), k.out) << k.in;
        FirFilterSetOrder(h.f, k.in);
        EXPECT_EQ(h.f->order, k.out) << k.in;
    }
}

TEST(FirFilter, SetCoeffCopiesOnlyOrderPlusOne)
{
    FilterHolder h;
    FirFilterSetOrder(h.f, 2);
    // Longer than needed on purpose: a copy of more than three values would put 4 into
    // coefficients[3].
    float c[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    FirFilterSetCoeff(h.f, c);
    EXPECT_EQ(h.f->coefficients[2], 3.0f);
    EXPECT_EQ(h.f->coefficients[3], 0.0f);
}

TEST(FirFilter, SetCoeffWithMissingPiecesLogsAndCopiesNothing)
{
    std::vector<std::string> gLines;
    {
        EngineTest::LogCapture capture(kKaLogError, EngineTest::LogCapture::kKeepDecoration);
        FilterHolder h;
        // Full length for order 64, so even a copy made by mistake would stay inside the array.
        const float c[65] = {7.0f};
        FirFilterSetCoeff(h.f, nullptr);
        EXPECT_EQ(h.f->coefficients[0], 0.0f);
        FirFilterSetCoeff(nullptr, c);
        // A copy of the record with its coefficient pointer cleared imitates a freed filter, while
        // the holder's own record keeps its arrays for the cleanup.
        FirFilter freed = *h.f;
        freed.coefficients = nullptr;
        FirFilterSetCoeff(&freed, c);
        gLines = capture.lines();
    }
    // One line for each of the three bad calls: null coefficients, null filter, and a filter
    // without a coefficient array.
    ASSERT_EQ(gLines.size(), 3u);
    EXPECT_NE(gLines[0].find("FirFilterSetCoeff: f "), std::string::npos);
    EXPECT_NE(gLines[0].find("order 64"), std::string::npos);
    EXPECT_NE(gLines[0].find("FirFilter"), std::string::npos);
}

// The same kind of bad call with capture limited to critical lines: the error message must be
// filtered out.
TEST(FirFilter, QuietBelowErrorLevel)
{
    std::vector<std::string> gLines;
    {
        EngineTest::LogCapture capture(kKaLogCritical, EngineTest::LogCapture::kKeepDecoration);
        FirFilterSetCoeff(nullptr, nullptr);
        gLines = capture.lines();
    }
    EXPECT_TRUE(gLines.empty());
}

TEST(FirFilter, FreeKeepsRecordAndCreateFailureIsReported)
{
    FirFilter* f = FirFilterCreate();
    ASSERT_NE(f, nullptr);
    FirFilterFree(f);
    // Freeing releases the arrays and nulls their pointers but leaves the record; the nulled
    // pointers are what the second free relies on.
    EXPECT_EQ(f->history, nullptr);
    EXPECT_EQ(f->coefficients, nullptr);
    FirFilterFree(f); // second free is harmless
    FirFilterDestroy(f);
    FirFilterDestroy(nullptr);
    FirFilterFree(nullptr);

    // Fail the second allocation (the history array): null and nothing leaked.
    static int calls;
    // The counter is static so that the hook can be a lambda without captures, which converts to a
    // function pointer; it therefore needs a reset on each run of the test.
    calls = 0;
    KaMemSetAllocHook([](size_t size) -> void* { return ++calls == 2 ? nullptr : std::malloc(size); });
    FirFilter* failed = FirFilterCreate();
    KaMemSetAllocHook(nullptr);
    EXPECT_EQ(failed, nullptr);
}
