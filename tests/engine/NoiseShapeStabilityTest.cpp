// Loop stability of the strongest noise-shaping sets at every word length: full-scale programme
// (sines, noise, square) and silence, frame by frame, checking that the quantiser never
// overloads, the fed-back error stays bounded, the output stays near the input and the noise
// afterwards is the designed one (no runaway, no limit cycle left behind).
#include "MaxiDither.h"
#include "NoiseShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct Set
{
    int shape;
    float rate;
};
// The high-gain sets: "44.1 kHz Shape5" at 44.1 and 48 kHz, "96 kHz Ultra" at the high rates.
const Set kSets[] = {{9, 44100.0f}, {9, 48000.0f}, {11, 88200.0f}, {11, 96000.0f}, {11, 176400.0f}, {11, 192000.0f}};
const int kBits[] = {4, 8, 16, 20, 24};

enum class Part
{
    Silence,
    Sine997,
    Sine15k,
    Noise,
    Square,
    SilenceAfter,
};
const Part kParts[] = {Part::Silence, Part::Sine997, Part::Sine15k, Part::Noise, Part::Square, Part::SilenceAfter};
const char* partName(Part p)
{
    switch (p)
    {
        case Part::Silence:
            return "silence";
        case Part::Sine997:
            return "0 dBFS sine at 997 Hz";
        case Part::Sine15k:
            return "0 dBFS sine at 15 kHz";
        case Part::Noise:
            return "full-scale noise";
        case Part::Square:
            return "full-scale square";
        case Part::SilenceAfter:
            return "silence after the programme";
    }
    return "";
}

// The programme: each part 6000 frames, full scale meaning peaks of exactly +-1.
std::vector<float> programme(Part p, double rate, uint32_t& seed)
{
    std::vector<float> v(6000, 0.0f);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        switch (p)
        {
            case Part::Sine997:
                v[i] = static_cast<float>(std::sin(2.0 * M_PI * 997.0 * t));
                break;
            case Part::Sine15k:
                v[i] = static_cast<float>(std::sin(2.0 * M_PI * 15000.0 * t));
                break;
            case Part::Noise:
                seed = seed * 1664525u + 1013904223u;
                v[i] = static_cast<float>(seed / 2147483647.5 - 1.0);
                break;
            case Part::Square:
                v[i] = (i / 37) % 2 ? -1.0f : 1.0f;
                break;
            default:
                break;
        }
    }
    return v;
}

// h = 1, -c0, ..., -c_N: the noise transfer function's impulse response.
std::vector<double> ntf(const NoiseShape* row, int r)
{
    std::vector<double> h{1.0};
    for (int k = 0; k < row->coeffCounts[r]; ++k)
        h.push_back(-static_cast<double>(row->coefficients[r][k]));
    return h;
}
} // namespace

TEST(NoiseShapeStability, StrongSetsStayStableAtEveryWordLength)
{
    for (const Set& set : kSets)
    {
        for (int bits : kBits)
        {
            SCOPED_TRACE(::testing::Message() << NoiseShapeGet(set.shape)->name << " at " << set.rate << " Hz, "
                                              << bits << " bits");
            MaxiDither d;
            ASSERT_EQ(MaxiDitherInit(&d, set.rate, 1), 1);
            MaxiDitherSetEnable(&d, 1);
            MaxiDitherSetBits(&d, bits);
            MaxiDitherSetShape(&d, set.shape);
            MaxiDitherReset(&d);
            const std::vector<double> h = ntf(d.shape, d.rateIndex);
            double sumAbsC = 0.0, power = 0.0;
            for (size_t k = 0; k < h.size(); ++k)
            {
                sumAbsC += k ? std::fabs(h[k]) : 0.0;
                power += h[k] * h[k];
            }
            ASSERT_GT(sumAbsC, 1.0) << "a shaped set";
            const double step = std::ldexp(1.0, 1 - bits);
            const double top = 1.0 - step;
            // Total error of a frame: one step of noise and half a step of rounding.
            const double errorBound = 1.5 * step * (1.0 + 1e-9);
            const double feedbackBound = sumAbsC * 1.5 * step * (1.0 + 1e-6);
            uint32_t seed = 12345u;
            for (Part part : kParts)
            {
                SCOPED_TRACE(partName(part));
                const std::vector<float> in = programme(part, set.rate, seed);
                double errorSquares = 0.0, deviationSquares = 0.0, worstDeviation = 0.0;
                size_t errors = 0, deviations = 0;
                size_t clippedFrames = 0;
                for (size_t n = 0; n < in.size(); ++n)
                {
                    const double fb = d.feedback[0];
                    float y = 0.0f;
                    const float* i[1] = {&in[n]};
                    float* o[1] = {&y};
                    MaxiDitherProcess(&d, i, o, 1);
                    // On the grid and in range.
                    const double count = y / step;
                    ASSERT_EQ(count, std::floor(count)) << n;
                    ASSERT_GE(y, -1.0f) << n;
                    ASSERT_LE(y, static_cast<float>(top)) << n;
                    ASSERT_LE(std::fabs(d.feedback[0]), feedbackBound) << n;
                    const double deviation = static_cast<double>(y) - in[n];
                    if (y == -1.0f || y == static_cast<float>(top))
                    {
                        ++clippedFrames; // the output limit hides the loop's own value
                        continue;
                    }
                    // Unclipped, the output is the loop's q, so its error is q - (in - fb).
                    const double e = deviation + fb;
                    ASSERT_LE(std::fabs(e), errorBound) << "the quantiser overloads at frame " << n;
                    errorSquares += e * e;
                    ++errors;
                    // The output is the input plus the shaped error: within the bound the
                    // feedback and the frame's own error allow.
                    ASSERT_LE(std::fabs(deviation), feedbackBound + errorBound) << n;
                    worstDeviation = std::fmax(worstDeviation, std::fabs(deviation) / step);
                    deviationSquares += deviation * deviation;
                    ++deviations;
                }
                ASSERT_GT(errors, 0u);
                // Triangular dither keeps the total error white at step^2 / 4 whatever the
                // programme: a loop that runs away or cycles would not. Where the output limit
                // acts often, the frames left are not a fair sample of it.
                if (clippedFrames <= in.size() / 100)
                {
                    EXPECT_NEAR(std::sqrt(errorSquares / errors) / (step / 2.0), 1.0, 0.04);
                }
                // Without clipping the output noise is the error through the shape: its power
                // is step^2 / 4 times the sum of h^2.
                if (clippedFrames == 0 && (part == Part::Silence || part == Part::SilenceAfter))
                {
                    EXPECT_NEAR(std::sqrt(deviationSquares / deviations) / (step / 2.0 * std::sqrt(power)), 1.0, 0.08)
                        << "worst deviation " << worstDeviation << " steps";
                }
            }
            MaxiDitherFreeFilters(&d);
        }
    }
}
