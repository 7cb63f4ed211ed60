// Dither: rounding, saturation, generator use, grid, loop stability and the shaped spectrum.
#include "MaxiDither.h"
#include "NoiseShape.h"
#include "SpectrumTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Runs the dither on short synthetic signals and checks both the samples and the state left
// behind: generator, fed-back error, filter histories and chosen shape. Most tests build a Dither,
// which sets up and resets the object, then pass input through it and compare the output with
// computed values, a second instance or an error bound. The bounds rest on the sum of a shape's
// absolute coefficients. The spectrum tests subtract input from output and compare the error's
// power per band with the shape's response table.
constexpr uint32_t kMul = 0x6f31bd35u;
constexpr uint32_t kInc = 0xa6259467u;
constexpr int kFlat = 0;
constexpr int kShape1 = 1;
constexpr int kShape3Ultra = 6;
constexpr int k96k = 10;

// Owns one dither object's filters: set up in the constructor, freed in the destructor. Init
// leaves enable at 0, so it is switched on here. The closing reset puts the generator at state 0,
// so two instances with equal settings and input give equal output.
struct Dither
{
    MaxiDither d;
    Dither(float rate, int channels, int shape, int bits = 16)
    {
        // EXPECT, not ASSERT: a fatal assertion returns a value expression, which a constructor
        // does not allow.
        EXPECT_EQ(MaxiDitherInit(&d, rate, channels), 1);
        MaxiDitherSetEnable(&d, 1);
        MaxiDitherSetBits(&d, bits);
        MaxiDitherSetShape(&d, shape);
        MaxiDitherReset(&d);
    }
    ~Dither() { MaxiDitherFreeFilters(&d); }
    // Every channel gets the same input; channel 0's output comes back.
    std::vector<float> run(const std::vector<float>& in)
    {
        std::vector<std::vector<float>> outs(static_cast<size_t>(d.channels), std::vector<float>(in.size()));
        // Only the first d.channels pointers are set; the rest stay uninitialized.
        const float* i[kMaxiDitherMaxChannels];
        float* o[kMaxiDitherMaxChannels];
        for (int ch = 0; ch < d.channels; ++ch)
        {
            i[ch] = in.data();
            o[ch] = outs[static_cast<size_t>(ch)].data();
        }
        MaxiDitherProcess(&d, i, o, in.size());
        return outs[0];
    }
};

std::vector<float> sine(size_t n, double amplitude, double freq, double rate)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * freq * i / rate));
    return v;
}

// The feedback is a weighted sum of past errors, so its magnitude cannot exceed the largest error
// times this sum. The tests use that as their bound on the loop.
double sumAbs(const NoiseShape* row, int rateIndex)
{
    double s = 0.0;
    for (int k = 0; k < row->coeffCounts[rateIndex]; ++k)
        s += std::fabs(row->coefficients[rateIndex][k]);
    return s;
}
} // namespace

TEST(MaxiDither, InitState)
{
    MaxiDither d;
    ASSERT_EQ(MaxiDitherInit(&d, 44100.0f, 2), 1);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.bits, 16);
    // 2^16 steps span the range -1 to 1, so one step at 16 bits is 2 / 65536 = 2^-15.
    EXPECT_EQ(d.fullScale, 65536.0);
    EXPECT_EQ(d.enable, 0);
    EXPECT_EQ(d.mute, 0);
    EXPECT_EQ(d.shape, nullptr);
    EXPECT_EQ(d.multiplier, kMul);
    EXPECT_EQ(d.increment, kInc);
    ASSERT_NE(d.filters[0], nullptr);
    ASSERT_NE(d.filters[1], nullptr);
    EXPECT_EQ(d.filters[2], nullptr);
    // Order right after init, before a shape is loaded; a shape then brings its own, such as 23
    // for row 11 at 44100 Hz.
    EXPECT_EQ(d.filters[0]->order, 64);
    MaxiDitherFreeFilters(&d);
    // Freeing also nulls the pointers, which is what lets the second call below do nothing.
    EXPECT_EQ(d.filters[0], nullptr);
    MaxiDitherFreeFilters(&d); // harmless twice

    MaxiDither* made = MaxiDitherCreate(48000.0f, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sampleRate, 48000.0f);
    MaxiDitherDestroy(made);
    MaxiDitherDestroy(nullptr);
}

TEST(MaxiDither, BitsSetFullScale)
{
    Dither t(44100.0f, 1, kFlat);
    for (int bits : {4, 8, 16, 20, 24})
    {
        MaxiDitherSetBits(&t.d, bits);
        EXPECT_EQ(t.d.fullScale, std::pow(2.0, bits));
    }
    struct Case
    {
        // Indexes outside 0 to 4 take the nearest end: -3 gives 4 bits and 9 gives 24.
        int index, bits;
    } cases[] = {{-3, 4}, {0, 4}, {1, 8}, {2, 16}, {3, 20}, {4, 24}, {9, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(MaxiDitherBitsChoice(c.index), c.bits) << c.index;
}

TEST(MaxiDither, MuteRoundsHalfAwayFromZeroAndLimits)
{
    // One 16-bit step. 0.5 is 16384 steps, so 0.5 + 0.5 * lsb is 16384.5 and rounds to 16385. 1.0
    // would be 32768 and is limited to 32767, while -1.0 is -32768 and fits.
    const double lsb = std::ldexp(1.0, -15);
    // Shaped, so the feedback is not 0 when mute comes on.
    Dither t(44100.0f, 1, kShape1);
    t.run(sine(500, 0.3, 997.0, 44100.0));
    ASSERT_NE(t.d.feedback[0], 0.0);
    // Mute drops the noise but keeps the rounding, so the outputs can be given exactly.
    MaxiDitherSetMute(&t.d, 1);
    struct Case
    {
        double in, out;
    } cases[] = {
        {0.5 + 0.4 * lsb, 0.5},
        {0.5 + 0.5 * lsb, 0.5 + lsb},
        {-(0.5 + 0.5 * lsb), -(0.5 + lsb)},
        {-(0.5 + 0.4 * lsb), -0.5},
        {1.0, 1.0 - lsb},
        {2.5, 1.0 - lsb},
        {-1.0, -1.0},
        {-3.0, -1.0},
        {0.0, 0.0},
        {0.25 * lsb, 0.0},
    };
    std::vector<float> in{0.1f}; // the first frame still subtracts the old feedback
    for (const Case& c : cases)
        in.push_back(static_cast<float>(c.in));
    std::vector<float> out = t.run(in);
    // Output i + 1 belongs to case i because of the extra leading frame.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(out[i + 1], static_cast<float>(cases[i].out)) << "input " << cases[i].in;
    EXPECT_EQ(t.d.feedback[0], 0.0);
}

TEST(MaxiDither, OutOfRangeCountSaturatesAt24Bits)
{
    // Highest 24-bit count, 8388607 of 8388608, which a float holds exactly.
    const float top = static_cast<float>(1.0 - std::ldexp(1.0, -23));
    for (int mute = 0; mute < 2; ++mute)
    {
        SCOPED_TRACE(mute);
        Dither t(44100.0f, 1, kShape3Ultra, 24);
        MaxiDitherSetMute(&t.d, mute);
        std::vector<float> in(200);
        // 300.0 is 2516582400 steps at 24 bits, more than a signed 32-bit integer can hold, so the
        // limit has to apply before any such conversion. The sign flips every 50 frames to reach
        // both ends.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (i / 50) % 2 ? -300.0f : 300.0f;
        std::vector<float> out = t.run(in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], in[i] > 0 ? top : -1.0f) << i;
        // The saturated loop must not run away: the error fed back stays within 2 steps.
        EXPECT_LE(std::fabs(t.d.feedback[0]), sumAbs(t.d.shape, t.d.rateIndex) * 2.0 * std::ldexp(1.0, -23));
    }
}

TEST(MaxiDither, EnableZeroCopiesAndKeepsGenerator)
{
    Dither t(44100.0f, 2, kShape1);
    t.run(sine(64, 0.5, 1000.0, 44100.0)); // some feedback and history
    MaxiDitherSetEnable(&t.d, 0);
    const uint32_t state = t.d.state;
    const double fb = t.d.feedback[0];
    std::vector<float> a = sine(100, 0.7, 440.0, 44100.0);
    std::vector<float> b = sine(100, -0.2, 3000.0, 44100.0);
    // A NaN tells a plain copy from processing, since the enabled dither replaces non-finite input
    // by 0.
    a[3] = std::numeric_limits<float>::quiet_NaN();
    // ob starts as a copy of b because it is overwritten in place; b stays as the reference.
    std::vector<float> oa(100), ob = b;
    const float* in[2] = {a.data(), ob.data()};
    float* out[2] = {oa.data(), ob.data()}; // second channel in place
    MaxiDitherProcess(&t.d, in, out, 100);
    EXPECT_EQ(t.d.state, state);
    EXPECT_EQ(t.d.feedback[0], fb);
    for (size_t i = 0; i < 100; ++i)
    {
        if (i == 3)
            EXPECT_TRUE(std::isnan(oa[i]));
        else
            EXPECT_EQ(oa[i], a[i]);
        EXPECT_EQ(ob[i], b[i]);
    }
}

TEST(MaxiDither, FirstFrameAfterResetUsesGeneratorFromZero)
{
    // With Flat there is no feedback; the expected output follows from the two first draws
    // from state 0 (0xa6259467, then 0xdb3458ba).
    const double step = std::ldexp(1.0, -15);
    // Scales a 32-bit draw to 0..1, so two draws minus 1 give triangular noise between -1 and 1
    // step.
    const double k = 1.0 / 4294967295.0;
    // The draws come to about 0.856 and 0.649, so the noise is about 0.505 steps. Input 0.0
    // therefore rounds up to one whole step.
    const double noise = (0xdb3458bau * k + 0xa6259467u * k - 1.0) * step;
    for (double x : {0.0, 0.123456, -0.4, 0.3 * step})
    {
        Dither t(44100.0f, 1, kFlat);
        t.d.state = 12345; // reset must bring it back to 0
        MaxiDitherReset(&t.d);
        std::vector<float> out = t.run({static_cast<float>(x)});
        // The input reaches the dither as a float, so the expected value must start from the same
        // rounded number.
        const double tq = (static_cast<float>(x) + noise) / step;
        const double r = tq > 0 ? std::trunc(tq + 0.5) : std::trunc(tq - 0.5);
        EXPECT_EQ(out[0], static_cast<float>(r * step)) << x;
        // The state equals the second draw: one mono frame uses exactly two.
        EXPECT_EQ(t.d.state, 0xdb3458bau);
    }
}

TEST(MaxiDither, ResetGivesTheSameOutputAgain)
{
    for (int shape : {kFlat, kShape1, kShape3Ultra})
    {
        Dither t(44100.0f, 2, shape);
        std::vector<float> l = sine(777, 0.6, 1234.0, 44100.0), r = sine(777, 0.01, 50.0, 44100.0);
        // Splits the 777 frames into blocks of 400 and 377, so histories and feedback must also
        // carry over a block boundary in the same way both times.
        auto runStereo = [&]()
        {
            std::vector<float> ol(l.size()), orr(r.size());
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            MaxiDitherProcess(&t.d, in, out, 400);
            const float* in2[2] = {l.data() + 400, r.data() + 400};
            float* out2[2] = {ol.data() + 400, orr.data() + 400};
            MaxiDitherProcess(&t.d, in2, out2, l.size() - 400);
            return std::make_pair(ol, orr);
        };
        auto first = runStereo();
        t.run(sine(300, 0.9, 5000.0, 44100.0)); // disturb: histories, feedback, generator
        MaxiDitherReset(&t.d);
        auto second = runStereo();
        EXPECT_EQ(first.first, second.first) << shape;
        EXPECT_EQ(first.second, second.second) << shape;
    }
}

// The generator is shared and the channels are processed one after the other, not frame by frame.
// With two draws per frame, channel 0 uses the first 514 and channel 1 starts at draw 515. Flat is
// needed here: with a shape, the joined mono run would carry channel 0's errors into channel 1's
// samples.
TEST(MaxiDither, ChannelOneContinuesTheGeneratorAfterChannelZero)
{
    // Flat stereo block of N frames == a mono run over channel 0's then channel 1's samples.
    const size_t n = 257;
    std::vector<float> l = sine(n, 0.5, 700.0, 48000.0), r = sine(n, -0.3, 1900.0, 48000.0);
    Dither stereo(48000.0f, 2, kFlat);
    std::vector<float> ol(n), orr(n);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    MaxiDitherProcess(&stereo.d, in, out, n);

    Dither mono(48000.0f, 1, kFlat);
    std::vector<float> joined = l;
    joined.insert(joined.end(), r.begin(), r.end());
    std::vector<float> expected = mono.run(joined);
    EXPECT_EQ(std::vector<float>(expected.begin(), expected.begin() + n), ol);
    EXPECT_EQ(std::vector<float>(expected.begin() + n, expected.end()), orr);
    EXPECT_EQ(stereo.d.state, mono.d.state);
}

TEST(MaxiDither, OutputLiesOnTheGrid)
{
    for (int bits : {4, 8, 16, 20, 24})
    {
        for (int shape : {kFlat, kShape1, kShape3Ultra})
        {
            SCOPED_TRACE(::testing::Message() << bits << " bits, shape " << shape);
            Dither t(44100.0f, 1, shape, bits);
            // The amplitude 1.05 overshoots full scale, so the limits are reached as well as the
            // rounding.
            std::vector<float> in = sine(2000, 1.05, 321.0, 44100.0);
            std::vector<float> out = t.run(in);
            const double half = std::ldexp(1.0, bits - 1);
            for (float y : out)
            {
                // Scaling by a power of two is exact, so an output on the grid gives a whole
                // count. At 4 bits half is 8 and the counts run from -8 to 7.
                const double c = y * half;
                ASSERT_EQ(c, std::floor(c)) << y;
                ASSERT_GE(c, -half);
                ASSERT_LE(c, half - 1);
            }
        }
    }
}

// The noise adds at most one step and rounding half a step. A peak of 0.99 is about 32440 steps,
// which leaves room below 32767, so limiting adds no error of its own.
TEST(MaxiDither, FlatStaysWithinOneAndAHalfSteps)
{
    Dither t(44100.0f, 1, kFlat);
    const double step = std::ldexp(1.0, -15);
    std::vector<float> in = sine(5000, 0.99, 123.0, 44100.0);
    std::vector<float> out = t.run(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_LE(std::fabs(static_cast<double>(out[i]) - in[i]), 1.5 * step) << i;
    EXPECT_EQ(t.d.feedback[0], 0.0);
}

TEST(MaxiDither, LoopStaysBoundedForEveryShapeWithClippingInput)
{
    // Full-scale square, a clipping sine and a DC above full scale: the error fed back is at
    // most 1.5 steps, so the feedback can never exceed that times the sum of |c|.
    for (float rate : {44100.0f, 96000.0f, 192000.0f})
    {
        for (int shape = 0; shape < kNoiseShapeCount; ++shape)
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, shape " << shape);
            Dither t(rate, 1, shape);
            const double step = std::ldexp(1.0, -15);
            // The factor 1.001 allows for floating-point rounding; the small constant keeps the
            // bound above 0 for a shape whose coefficients are all 0.
            const double bound = sumAbs(t.d.shape, t.d.rateIndex) * 1.5 * step * 1.001 + 1e-12;
            std::vector<float> in(6000);
            for (size_t i = 0; i < in.size(); ++i)
            {
                if (i < 2000)
                    in[i] = (i / 7) % 2 ? 1.0f : -1.0f;
                else if (i < 4000)
                    in[i] = static_cast<float>(1.6 * std::sin(0.05 * i));
                else
                    in[i] = 1.3f;
            }
            // The feedback can be read only between calls, so blocks of 500 give twelve checks per
            // signal instead of one at the end.
            for (size_t block = 0; block < in.size(); block += 500)
            {
                std::vector<float> part(in.begin() + block, in.begin() + block + 500);
                std::vector<float> out = t.run(part);
                ASSERT_LE(std::fabs(t.d.feedback[0]), bound);
                for (float y : out)
                    ASSERT_TRUE(y >= -1.0f && y <= 1.0f);
            }
        }
    }
}

TEST(MaxiDither, NonFiniteInputCountsAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Dither t(44100.0f, 1, kShape3Ultra);
    // Both instances start from the same generator state, so they draw the same noise and their
    // outputs can be compared exactly.
    Dither ref(44100.0f, 1, kShape3Ultra);
    std::vector<float> in = sine(1000, 0.4, 800.0, 44100.0);
    std::vector<float> zeroed = in;
    for (size_t i : {10u, 11u, 500u, 999u})
    {
        // Frame 10 is NaN, 11 is +inf, and 500 and 999 are -inf. Frame 999 is the last, so its
        // effect on the histories is still visible below.
        in[i] = i == 10 ? nan : (i == 11 ? inf : -inf);
        zeroed[i] = 0.0f;
    }
    std::vector<float> out = t.run(in);
    EXPECT_EQ(out, ref.run(zeroed));
    EXPECT_TRUE(std::isfinite(t.d.feedback[0]));
    // The history has one entry more than the order, hence the <=.
    for (int j = 0; j <= t.d.filters[0]->order; ++j)
        ASSERT_TRUE(std::isfinite(t.d.filters[0]->history[j]));
}

TEST(MaxiDither, HugeFiniteInputKeepsTheLoopFinite)
{
    // At 4 bits a step is 0.125, so the highest output is 0.875 and the lowest -1.0. The input is
    // close to the largest float.
    Dither t(44100.0f, 1, kShape3Ultra, 4);
    std::vector<float> in(300, 3e38f);
    for (size_t i = 150; i < 300; ++i)
        in[i] = -3e38f;
    std::vector<float> out = t.run(in);
    EXPECT_EQ(out[0], static_cast<float>(1.0 - 0.125));
    EXPECT_EQ(out[299], -1.0f);
    EXPECT_TRUE(std::isfinite(t.d.feedback[0]));
    // Afterwards silence is dithered normally again: no latched overload, only shaped noise
    // of at most the feedback bound plus 1.5 steps.
    std::vector<float> quiet = t.run(std::vector<float>(2000, 0.0f));
    const double quietBound = (sumAbs(t.d.shape, t.d.rateIndex) + 1.0) * 1.5 * 0.125;
    // Starts at frame 100, leaving out the frames right after the overload.
    for (size_t i = 100; i < quiet.size(); ++i)
        ASSERT_LE(std::fabs(quiet[i]), quietBound) << i;
    EXPECT_LE(std::fabs(t.d.feedback[0]), sumAbs(t.d.shape, t.d.rateIndex) * 1.5 * 0.125 * 1.001);
}

// At these rates the listed shapes add no feedback, so a shaped and a Flat instance must agree
// sample for sample, not just roughly.
TEST(MaxiDither, LowRateShapesWithZeroSetsActLikeFlat)
{
    struct Case
    {
        float rate;
        int shape;
    } cases[] = {{22050.0f, 9}, {16000.0f, 9}, {35000.0f, 10}, {35000.0f, 11}, {32000.0f, 11}};
    for (const Case& c : cases)
    {
        Dither shaped(c.rate, 1, c.shape);
        Dither flat(c.rate, 1, kFlat);
        std::vector<float> in = sine(800, 0.3, 440.0, c.rate);
        EXPECT_EQ(shaped.run(in), flat.run(in)) << c.rate << " " << c.shape;
        EXPECT_EQ(shaped.d.feedback[0], 0.0);
    }
}

// Changing the shape must not restart the noise or drop the error already computed: only the
// filter side is replaced. Channel filters are switched together, both to the new order.
TEST(MaxiDither, LoadingAShapeClearsHistoriesAndKeepsFeedback)
{
    Dither t(44100.0f, 2, kShape1);
    t.run(sine(100, 0.5, 1000.0, 44100.0));
    const double fb = t.d.feedback[0];
    const uint32_t state = t.d.state;
    MaxiDitherSetShape(&t.d, 99); // clamped to the last row
    EXPECT_EQ(t.d.shape, NoiseShapeGet(11));
    EXPECT_EQ(t.d.rateIndex, 4);
    EXPECT_EQ(t.d.filters[0]->order, 23);
    EXPECT_EQ(t.d.filters[1]->order, 23);
    EXPECT_EQ(t.d.filters[0]->historyPos, 0);
    for (int j = 0; j <= 23; ++j)
        EXPECT_EQ(t.d.filters[0]->history[j], 0.0f);
    EXPECT_EQ(t.d.filters[0]->coefficients[5], NoiseShapeGet(11)->coefficients[4][5]);
    EXPECT_EQ(t.d.feedback[0], fb);
    EXPECT_EQ(t.d.state, state);
    // A negative index takes row 0, which has no coefficients.
    MaxiDitherSetShape(&t.d, -4);
    EXPECT_EQ(t.d.filters[0]->order, 0);
    // A null row unloads the shape and puts the rate index back to 0.
    MaxiDitherSetShapeRow(&t.d, nullptr);
    EXPECT_EQ(t.d.shape, nullptr);
    EXPECT_EQ(t.d.rateIndex, 0);
}

namespace
{
// Shaped noise in bands: the measured error spectrum (output minus input) against the shape's
// response table times the white error of triangular dither plus rounding (step^2 / 4).
void checkSpectrum(float rate, int shape, const std::vector<float>& in)
{
    // A mono instance, so the error below belongs to the only channel.
    Dither t(rate, 1, shape);
    std::vector<float> out = t.run(in);
    std::vector<double> err(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        err[i] = static_cast<double>(out[i]) - in[i];
    const size_t seg = 1024;
    std::vector<double> p = EngineTest::powerSpectrum(err, seg);
    const double step = std::ldexp(1.0, -15);
    // Triangular noise is the sum of two uniform draws of step^2 / 12 each, and rounding adds
    // another step^2 / 12: three twelfths make a quarter.
    const double white = step * step / 4.0;
    const NoiseShape* row = NoiseShapeGet(shape);
    const FxLookupTable* table = row->responses[NoiseShapeNearestRate(row, rate)];
    const int bands = 16;
    // 512 / 16 = 32 bins per band.
    const size_t perBand = (seg / 2) / bands;
    for (int b = 0; b < bands; ++b)
    {
        double measured = 0.0, expected = 0.0;
        // Bin 0 is left out, so band 0 covers bins 1 to 32. The last band stops at 511 and has 31
        // bins.
        for (size_t k = 1 + b * perBand; k <= (b + 1) * perBand && k < seg / 2; ++k)
        {
            measured += p[k];
            const float f = static_cast<float>(k * rate / seg);
            // The table's own points are 64 bins apart at this length: interpolate in dB as the
            // plot does, via the pairs themselves.
            int i = 0;
            // Finds the last table point at or below f; this needs the pairs in rising order of x.
            while (i + 1 < table->count && table->pairs[i + 1].x <= f)
                ++i;
            double db = table->pairs[i].y;
            // Past the last point there is nothing to interpolate towards, so its level is kept.
            if (i + 1 < table->count)
                db += (table->pairs[i + 1].y - table->pairs[i].y) * (f - table->pairs[i].x) /
                      (table->pairs[i + 1].x - table->pairs[i].x);
            expected += white * std::pow(10.0, db / 10.0);
        }
        // Compares sums over a band, because single bins of a noise estimate scatter too much for
        // a 1 dB tolerance.
        EXPECT_NEAR(10.0 * std::log10(measured / expected), 0.0, 1.0)
            << "band " << b << " of shape " << shape << " at " << rate;
    }
}
} // namespace

TEST(MaxiDither, SilenceNoiseFollowsTheShape)
{
    // 2^18 samples hold 256 segments of 1024, enough to steady the estimate.
    for (int shape : {kFlat, kShape1, kShape3Ultra})
        checkSpectrum(44100.0f, shape, std::vector<float>(1 << 18, 0.0f));
    checkSpectrum(96000.0f, k96k, std::vector<float>(1 << 18, 0.0f));
}

// An amplitude of 0.001 is about 33 steps at 16 bits, so the rounding is exercised across many
// levels and not only around 0.
TEST(MaxiDither, LowLevelSineNoiseFollowsTheShape)
{
    // About -60 dBFS, far below clipping, so the error is dither and rounding only.
    for (int shape : {kShape1, kShape3Ultra, 8})
        checkSpectrum(44100.0f, shape, sine(1 << 18, 0.001, 1000.0, 44100.0));
    checkSpectrum(96000.0f, 11, sine(1 << 18, 0.001, 1000.0, 96000.0));
}
