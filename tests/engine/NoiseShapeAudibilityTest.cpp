// Audibility of the noise shapes measured on rendered dither: 16-bit silence through the dither,
// the averaged spectrum of the output weighted by the inverse threshold of hearing (Terhardt),
// 20 Hz to min(rate / 2, 20 kHz), against flat triangular dither rendered the same way. The
// weighting and the spectrum are this file's own; the predictions are the design tool's table.
#include "MaxiDither.h"
#include "NoiseShape.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kRateCount = 6;
const float kRates[kRateCount] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
constexpr int kShape4Ultra = 8;
constexpr int kShape5 = 9;
constexpr int k96kUltra = 11;
constexpr double kNone = 1e9; // a goal that does not apply

// What tools/design_noise_shapes.py prints for rows 1 to 11 at the rates above (dB against flat
// triangular dither; negative is less audible).
const double kPredicted[kNoiseShapeCount][kRateCount] = {
    {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},                      // Flat
    {-8.67, -9.96, -16.43, -17.06, -20.30, -20.61},      // 44.1 kHz Shape1
    {-10.02, -11.31, -17.92, -18.56, -21.87, -22.18},    // 44.1 kHz Shape1 Ultra
    {-9.20, -10.46, -16.98, -17.61, -20.87, -21.18},     // 44.1 kHz Shape2
    {-11.00, -12.31, -19.08, -19.74, -23.12, -23.45},    // 44.1 kHz Shape2 Ultra
    {-9.71, -10.99, -17.56, -18.20, -21.49, -21.80},     // 44.1 kHz Shape3
    {-10.05, -13.42, -20.39, -21.07, -24.55, -24.90},    // 44.1 kHz Shape3 Ultra
    {-12.58, -13.96, -21.05, -21.74, -25.28, -25.63},    // 44.1 kHz Shape4
    {-15.31, -16.83, -24.67, -25.43, -29.35, -29.73},    // 44.1 kHz Shape4 Ultra
    {-19.90, -23.15, -26.63, -27.44, -31.60, -32.00},    // 44.1 kHz Shape5
    {-9.37, -9.53, -9.58, -9.60, -14.33, -14.79},        // 96 kHz
    {-13.65, -14.22, -32.44, -33.77, -40.66, -41.34},    // 96 kHz Ultra
};

// The goals: Shape5 at 44.1 and 48 kHz, 96 kHz Ultra at the high rates (dB, at most).
const double kGoal[kNoiseShapeCount][kRateCount] = {
    {kNone, kNone, kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone}, {kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone}, {-18.0, -19.0, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone}, {kNone, kNone, -28.0, -28.0, -33.0, -33.0},
};

double thresholdDb(double f)
{
    const double k = f / 1000.0;
    return 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * std::pow(k, 4.0);
}

// 16-bit dithered silence, mono, in blocks as a host would hand them.
std::vector<float> renderSilence(float rate, int shape, size_t frames)
{
    MaxiDither d;
    EXPECT_EQ(MaxiDitherInit(&d, rate, 1), 1);
    MaxiDitherSetEnable(&d, 1);
    MaxiDitherSetBits(&d, 16);
    MaxiDitherSetShape(&d, shape);
    MaxiDitherReset(&d);
    const size_t block = 512;
    std::vector<float> in(block, 0.0f), out(frames);
    for (size_t at = 0; at < frames; at += block)
    {
        const float* i[1] = {in.data()};
        float* o[1] = {out.data() + at};
        MaxiDitherProcess(&d, i, o, std::min(block, frames - at));
    }
    MaxiDitherFreeFilters(&d);
    return out;
}

// Noise power weighted by the inverse threshold over 20 Hz .. min(rate / 2, 20 kHz): an averaged
// periodogram (Hann, half overlap) in which white noise of variance s reads s in every bin; the
// bins in the band are summed with their weights and divided by the sum of the weights.
double weightedPower(const std::vector<float>& x, double rate)
{
    const size_t seg = 8192;
    const std::vector<double> acc = EngineTest::powerSpectrum(x, seg);
    const double top = std::fmin(rate / 2.0, 20000.0);
    double weighted = 0.0, weights = 0.0;
    for (size_t k = 1; k <= seg / 2; ++k)
    {
        const double f = static_cast<double>(k) * rate / seg;
        if (f < 20.0 || f > top)
            continue;
        const double w = std::pow(10.0, -thresholdDb(f) / 10.0);
        weighted += w * acc[k];
        weights += w;
    }
    return weighted / weights;
}

bool shapedAt(int shape, float rate)
{
    const NoiseShape* row = NoiseShapeGet(shape);
    const int r = NoiseShapeNearestRate(row, rate);
    for (int k = 0; k < row->coeffCounts[r]; ++k)
        if (row->coefficients[r][k] != 0.0f)
            return true;
    return false;
}

// The measured table: weighted gain of every row at every rate, against rendered flat dither.
struct Measured
{
    double gain[kNoiseShapeCount][kRateCount];
    double flatDb[kRateCount]; // flat dither against the white error it should have (step^2 / 4)
};

const Measured& measured()
{
    static const Measured table = []()
    {
        Measured m{};
        const size_t frames = size_t(1) << 19;
        const double step = std::ldexp(1.0, -15);
        for (int r = 0; r < kRateCount; ++r)
        {
            const double flat = weightedPower(renderSilence(kRates[r], 0, frames), kRates[r]);
            m.flatDb[r] = 10.0 * std::log10(flat / (step * step / 4.0));
            for (int s = 1; s < kNoiseShapeCount; ++s)
                m.gain[s][r] = 10.0 * std::log10(weightedPower(renderSilence(kRates[r], s, frames), kRates[r]) / flat);
        }
        std::printf("Rendered 16-bit dithered silence, weighted gain against flat, dB\n%-24s", "shape");
        for (float rate : kRates)
            std::printf("%9.0f", rate);
        std::printf("\n");
        for (int s = 1; s < kNoiseShapeCount; ++s)
        {
            std::printf("%-24s", NoiseShapeGet(s)->name);
            for (int r = 0; r < kRateCount; ++r)
                std::printf("%9.2f", m.gain[s][r]);
            std::printf("\n");
        }
        return m;
    }();
    return table;
}
} // namespace

TEST(NoiseShapeAudibility, FlatDitherMeasuresAsItsWhiteError)
{
    // The measure itself: triangular dither plus rounding is white with variance step^2 / 4.
    for (int r = 0; r < kRateCount; ++r)
        EXPECT_NEAR(measured().flatDb[r], 0.0, 0.1) << kRates[r];
}

TEST(NoiseShapeAudibility, RenderedNoiseMatchesTheDesignAndMeetsTheGoals)
{
    const Measured& m = measured();
    for (int s = 1; s < kNoiseShapeCount; ++s)
    {
        for (int r = 0; r < kRateCount; ++r)
        {
            SCOPED_TRACE(::testing::Message() << NoiseShapeGet(s)->name << " at " << kRates[r]);
            ASSERT_TRUE(shapedAt(s, kRates[r]));
            EXPECT_NEAR(m.gain[s][r], kPredicted[s][r], 0.2);
            EXPECT_LE(m.gain[s][r], kGoal[s][r]);
        }
    }
}

TEST(NoiseShapeAudibility, RenderedOrderingOfTheShapes)
{
    const Measured& m = measured();
    for (int r = 0; r < kRateCount; ++r)
    {
        SCOPED_TRACE(kRates[r]);
        // Every Ultra beats its base.
        for (int s : {2, 4, 6, 8, 11})
            EXPECT_LT(m.gain[s][r], m.gain[s - 1][r]) << NoiseShapeGet(s)->name;
        // 96 kHz Ultra is the best shape of the table at the high rates.
        if (kRates[r] >= 88200.0f)
        {
            for (int s = 1; s < k96kUltra; ++s)
                EXPECT_LT(m.gain[k96kUltra][r], m.gain[s][r]) << NoiseShapeGet(s)->name;
        }
    }
    // At 44.1 kHz Shape5 is the strongest, and Shape4 Ultra beats every shape whose set there is
    // free (all but Shape1 and Shape3 Ultra, whose sets are fixed).
    for (int s = 1; s < kNoiseShapeCount; ++s)
    {
        if (s != kShape5)
        {
            EXPECT_LT(m.gain[kShape5][0], m.gain[s][0]) << NoiseShapeGet(s)->name;
        }
        if (s != kShape5 && s != kShape4Ultra && s != 1 && s != 6)
        {
            EXPECT_LT(m.gain[kShape4Ultra][0], m.gain[s][0]) << NoiseShapeGet(s)->name;
        }
    }
}
