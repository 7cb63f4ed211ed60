// Noise-shape table: rows, fixed values, minimum phase, response tables and queries.
#include "NoiseShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
const int kRates[10] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
// Parallel to kRates: index 4 pairs 44100 Hz with 24 coefficients, index 7 pairs 96000 Hz with 64.
// Row 0 is the exception and holds one coefficient at each rate.
const int kCounts[10] = {48, 24, 24, 24, 24, 32, 48, 64, 64, 64};
const char* const kNames[12] = {
    "Flat",
    "44.1 kHz Shape1",
    "44.1 kHz Shape1 Ultra",
    "44.1 kHz Shape2",
    "44.1 kHz Shape2 Ultra",
    "44.1 kHz Shape3",
    "44.1 kHz Shape3 Ultra",
    "44.1 kHz Shape4",
    "44.1 kHz Shape4 Ultra",
    "44.1 kHz Shape5",
    "96 kHz",
    "96 kHz Ultra",
};

// True means H(z) = 1, a level response of 0 dB. The phase and weighted-noise tests skip such
// sets, and the table test expects exactly 0 dB for them.
bool allZero(const NoiseShape* row, int r)
{
    // Entries past coeffCounts[r] are not looked at.
    for (int k = 0; k < row->coeffCounts[r]; ++k)
        if (row->coefficients[r][k] != 0.0f)
            return false;
    return true;
}

// Rows whose sets are zero at the rate index (besides Flat everywhere).
bool zeroSetExpected(int row, int r)
{
    if (row == 0)
        return true;
    // Zero at 8000, 11025 and 22050 Hz (indices 0 to 2), shaped from 32000 Hz up.
    if (row == 9)
        return kRates[r] <= 22050;
    // One rate more than row 9: the first shaped set of these rows is the one at 44100 Hz.
    if (row == 10 || row == 11)
        return kRates[r] <= 32000;
    return false;
}

// H(z) = 1 - z^-1 C(z) at z = rho^-1 ... evaluated as sum h_k (rho e^jw)^-k.
std::complex<double> ntf(const float* c, int count, double w, double rho = 1.0)
{
    // z holds the inverse point, (rho e^jw)^-1, so each multiplication adds one sample of delay.
    // zk starts at z and not at 1 because c[0] belongs to the first delayed sample; the undelayed
    // 1 of H is the start value of s. With c = {0.5}, w = 0 and rho = 1 the result is 1 - 0.5 =
    // 0.5.
    std::complex<double> z = std::polar(1.0 / rho, -w), zk = z, s = 1.0;
    for (int k = 0; k < count; ++k, zk *= z)
        s -= static_cast<double>(c[k]) * zk;
    return s;
}

double ntfDb(const float* c, int count, double w)
{
    return 20.0 * std::log10(std::abs(ntf(c, count, w)));
}

double terhardtDb(double f)
{
    // The formula takes kHz. It grows without limit as f nears 0, so the integration below starts
    // at 20 Hz. At 3300 Hz it gives about 1.40 - 6.5 + 0.12 = -4.98 dB, close to the ear's most
    // sensitive region.
    const double k = f / 1000.0;
    return 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * (k - 3.3) * (k - 3.3)) + 1e-3 * std::pow(k, 4.0);
}

// Noise power through H weighted by the inverse hearing threshold, 20 Hz .. min(fs/2, 20 kHz),
// relative to unshaped noise, in dB.
double weightedGainDb(const NoiseShape* row, int r)
{
    const double fs = kRates[r];
    // The 20 kHz cap acts from 44100 Hz up; at 32000 Hz the range ends at 16000 Hz.
    const double top = std::fmin(fs / 2.0, 20000.0);
    double shaped = 0.0, flat = 0.0;
    const int n = 4000;
    for (int i = 0; i <= n; ++i)
    {
        const double f = 20.0 + (top - 20.0) * i / n;
        // Trapezoid rule: the two end points count half. The step width is left out because it
        // cancels in shaped / flat. The weight is a power ratio, so a threshold of 10 dB counts a
        // tenth as much as one of 0 dB.
        const double wgt = std::pow(10.0, -terhardtDb(f) / 10.0) * (i == 0 || i == n ? 0.5 : 1.0);
        shaped += wgt * std::norm(ntf(row->coefficients[r], row->coeffCounts[r], 2.0 * M_PI * f / fs));
        flat += wgt;
    }
    return 10.0 * std::log10(shaped / flat);
}
} // namespace

TEST(NoiseShape, RowsNamesRatesAndCounts)
{
    // s also indexes kNames, which holds 12 entries, so a row added to the table needs its name
    // here and its zero sets in zeroSetExpected.
    for (int s = 0; s < kNoiseShapeCount; ++s)
    {
        const NoiseShape* row = NoiseShapeGet(s);
        EXPECT_STREQ(row->name, kNames[s]);
        ASSERT_EQ(row->rateCount, 10);
        for (int r = 0; r < 10; ++r)
        {
            EXPECT_EQ(row->rates[r], kRates[r]);
            EXPECT_EQ(row->coeffCounts[r], s == 0 ? 1 : kCounts[r]) << s << " " << r;
            EXPECT_EQ(allZero(row, r), zeroSetExpected(s, r)) << kNames[s] << " at " << kRates[r];
        }
    }
    // These compare addresses: an index out of range must return the very row at the nearer end,
    // not a copy of it.
    EXPECT_EQ(NoiseShapeGet(-1), NoiseShapeGet(0));
    EXPECT_EQ(NoiseShapeGet(12), NoiseShapeGet(11));
    EXPECT_EQ(NoiseShapeGet(1000), NoiseShapeGet(11));
}

TEST(NoiseShape, FixedFirstCoefficients)
{
    struct Case
    {
        // rate is an index into kRates, not a frequency: 4 is 44100 Hz and 7 is 96000 Hz.
        int row, rate;
        float c[3];
    } cases[] = {
        {1, 4, {1.470397f, -1.500015f, 1.213701f}},
        {6, 4, {2.040833f, -3.704082f, 5.200595f}},
        {10, 7, {1.448760f, -1.140090f, 0.201664f}},
    };
    // The comparison is exact, so a table value that rounds to another float fails even if the
    // curve would barely move.
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(NoiseShapeGet(c.row)->coefficients[c.rate][k], c.c[k]) << c.row << " " << k;
}

TEST(NoiseShapeSets, EveryShapedSetIsMinimumPhase)
{
    // All zeros of z^N H(z) lie inside radius rho exactly when H(rho e^jw) winds 0 times around
    // the origin over a full turn (argument principle). rho just below 1 leaves a margin.
    const double rho = 0.995;
    // Fine enough for the longest set: over one step the 64th delay turns by 64 * 2 pi / 16384,
    // about 0.025 rad.
    const int points = 16384;
    for (int s = 1; s < kNoiseShapeCount; ++s)
    {
        const NoiseShape* row = NoiseShapeGet(s);
        for (int r = 0; r < 10; ++r)
        {
            if (allZero(row, r))
                continue;
            double turned = 0.0, smallest = 1e300;
            // The walk starts at angle 0 and its last step, i = points, lands on the same point
            // again. The curve is closed, so the summed phase is a whole number of turns.
            std::complex<double> prev = ntf(row->coefficients[r], row->coeffCounts[r], 0.0, rho);
            for (int i = 1; i <= points; ++i)
            {
                std::complex<double> cur =
                    ntf(row->coefficients[r], row->coeffCounts[r], 2.0 * M_PI * i / points, rho);
                // arg gives the step between -pi and pi. A larger true step would wrap and falsify
                // the count, hence the limit of 1 rad.
                const double d = std::arg(cur / prev);
                ASSERT_LT(std::fabs(d), 1.0) << "sampling too coarse";
                turned += d;
                smallest = std::fmin(smallest, std::abs(cur));
                prev = cur;
            }
            // A curve passing through the origin has no defined winding number, so the magnitude
            // has to stay clear of zero.
            EXPECT_GT(smallest, 1e-6) << kNames[s] << " at " << kRates[r];
            // A zero outside the radius would show as -1 here, since H then winds once less than
            // its N delays need.
            EXPECT_NEAR(turned / (2.0 * M_PI), 0.0, 1e-6) << kNames[s] << " at " << kRates[r];
        }
    }
}

TEST(NoiseShapeSets, ResponseTablesFollowTheCoefficients)
{
    for (int s = 0; s < kNoiseShapeCount; ++s)
    {
        const NoiseShape* row = NoiseShapeGet(s);
        for (int r = 0; r < 10; ++r)
        {
            const FxLookupTable* t = row->responses[r];
            ASSERT_EQ(t->count, 65);
            for (int i = 0; i < 65; ++i)
            {
                // 64 steps of fs / 128 run from 0 to fs / 2; at 44100 Hz point 40 is 13781.25 Hz.
                // The match is exact.
                EXPECT_EQ(t->pairs[i].x, static_cast<float>(i * kRates[r] / 128.0));
                const double db = allZero(row, r) ? 0.0
                                                  : ntfDb(row->coefficients[r], row->coeffCounts[r],
                                                          2.0 * M_PI * i / 128.0);
                ASSERT_NEAR(t->pairs[i].y, db, 1e-3) << kNames[s] << " at " << kRates[r] << " point " << i;
            }
        }
    }
}

TEST(NoiseShapeSets, TellingCurvePointsHold)
{
    // Reads the stored table, not the coefficients. The arguments are row, rate index and point;
    // at 44100 Hz point 56 is 19293.75 Hz.
    auto level = [](int row, int r, int i) { return NoiseShapeGet(row)->responses[r]->pairs[i].y; };
    // Shape1 at 44.1 kHz.
    EXPECT_NEAR(level(1, 4, 0), -10.46, 0.1);
    EXPECT_NEAR(level(1, 4, 40), 0.92, 0.1);
    EXPECT_NEAR(level(1, 4, 56), 16.48, 0.1);
    EXPECT_NEAR(level(1, 4, 64), 13.64, 0.1);
    for (int i = 0; i < 65; ++i)
        EXPECT_LE(level(1, 4, i), level(1, 4, 56)) << "the peak is near 19294 Hz, point " << i;
    // Shape3 Ultra at 44.1 kHz: -11 to -12 dB from 2756 Hz to 13781 Hz, 31.35 dB at the top.
    for (int i = 8; i <= 40; ++i)
    {
        EXPECT_LE(level(6, 4, i), -11.0 + 0.1) << i;
        EXPECT_GE(level(6, 4, i), -12.0 - 0.1) << i;
    }
    EXPECT_NEAR(level(6, 4, 64), 31.35, 0.1);
    // 96 kHz at 96 kHz: about -9.6 dB to 18 kHz, 10.3 to 10.42 dB from 30 kHz to 48 kHz.
    for (int i = 0; i <= 24; ++i)
        EXPECT_NEAR(level(10, 7, i), -9.6, 0.1) << i;
    // At 96000 Hz the points lie 750 Hz apart, so 40 to 64 covers 30 to 48 kHz.
    for (int i = 40; i <= 64; ++i)
    {
        EXPECT_GE(level(10, 7, i), 10.3 - 0.1) << i;
        EXPECT_LE(level(10, 7, i), 10.42 + 0.1) << i;
    }
}

TEST(NoiseShapeSets, ShapingLowersWeightedNoise)
{
    for (int s = 1; s < kNoiseShapeCount; ++s)
    {
        const NoiseShape* row = NoiseShapeGet(s);
        for (int r = 0; r < 10; ++r)
        {
            // A zero set gains exactly 0 dB and could not pass the -0.3 dB limit.
            if (allZero(row, r))
                continue;
            const double gain = weightedGainDb(row, r);
            EXPECT_LT(gain, -0.3) << kNames[s] << " at " << kRates[r];
            // Ultra rows follow their base row.
            if (s == 2 || s == 4 || s == 6 || s == 8 || s == 11)
            {
                // Rows 10 and 11 are zero at the same rates, so this compares two shaped sets
                // there as well.
                EXPECT_LT(gain, weightedGainDb(NoiseShapeGet(s - 1), r)) << kNames[s] << " at " << kRates[r];
            }
        }
    }
    // Shapes 1 to 5 grow stronger at 44.1 and 48 kHz.
    for (int r : {4, 5})
        for (int s = 1; s < 9; s += 2)
            EXPECT_LT(weightedGainDb(NoiseShapeGet(s + 2), r), weightedGainDb(NoiseShapeGet(s), r))
                << kNames[s + 2] << " at " << kRates[r];
}

TEST(NoiseShape, NearestRate)
{
    // The cases probe the midpoints between neighbouring rates. 68100 lies halfway between 48000
    // and 88200 and goes up to index 6; 184200, halfway between 176400 and 192000, goes up to 9,
    // while 184199 stays at 8. Zero and negative rates fall to index 0.
    struct Case
    {
        float rate;
        int expected;
    } cases[] = {
        {44100.0f, 4},  {50000.0f, 5},  {16000.0f, 1},  {24000.0f, 2}, {70000.0f, 6}, {4000.0f, 0},
        {250000.0f, 9}, {64000.0f, 5},  {68100.0f, 6},  {35000.0f, 3}, {8000.0f, 0},  {192000.0f, 9},
        {0.0f, 0},      {184200.0f, 9}, {184199.0f, 8}, {-5.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoiseShapeNearestRate(NoiseShapeGet(3), c.rate), c.expected) << c.rate;
}

TEST(NoiseShape, ResponseQuery)
{
    // One frequency below the table, both its ends, an inner point (11025 Hz is point 32 at 44100
    // Hz) and two beyond the top. Outside values must take the nearest end's level, not an
    // extrapolated one.
    const float f[6] = {-100.0f, 0.0f, 11025.0f, 22050.0f, 30000.0f, 1e6f};
    float out[6];
    NoiseShapeResponse(44100.0f, 0, 6, f, out);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    NoiseShapeResponse(44100.0f, 1, 6, f, out);
    EXPECT_NEAR(out[1], -10.46f, 0.1f);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_NEAR(out[3], 13.64f, 0.1f);
    EXPECT_EQ(out[4], out[3]);
    EXPECT_EQ(out[5], out[3]);
    EXPECT_EQ(out[2], NoiseShapeGet(1)->responses[4]->pairs[32].y);

    // 50000 Hz reads the 48000 Hz table, midway between two points too.
    const FxLookupPair* p = NoiseShapeGet(5)->responses[5]->pairs;
    // At 48000 Hz the points are 375 Hz apart: 3750 Hz falls on point 10, while 7687.5 Hz lies
    // between points 20 and 21, where linear interpolation gives their mean.
    const float mid[2] = {p[10].x, 0.5f * (p[20].x + p[21].x)};
    NoiseShapeResponse(50000.0f, 5, 2, mid, out);
    EXPECT_EQ(out[0], p[10].y);
    EXPECT_NEAR(out[1], 0.5f * (p[20].y + p[21].y), 1e-4f);
    // Index clamping: 40 is the last row.
    NoiseShapeResponse(96000.0f, 40, 1, f + 1, out);
    EXPECT_EQ(out[0], NoiseShapeGet(11)->responses[7]->pairs[0].y);
    NoiseShapeResponse(96000.0f, 0, 0, f, nullptr); // count 0 touches nothing
}
