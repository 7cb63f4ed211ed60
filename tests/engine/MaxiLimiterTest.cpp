// Look-ahead limiter: window and delay per rate, the ceiling under heavy drive, the gain plan
// (raised-cosine attack, hold, release), release coefficients and automatic release, the
// gain-reduction read-out, reset, non-finite input, tiny rates, init failures, cosine tables.
#include "FxBlocks.h"
#include "KaMem.h"
#include "MaxiLimiter.h"
#include "TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Outer index is the channel, inner index the frame. The helpers take the length from channel 0,
// so there must be at least one channel and every channel must have the same number of frames.
typedef std::vector<std::vector<float>> Channels;

// -0.1 dB, the default ceiling; the default threshold is 1, so the default drive is the same.
const float kCeiling = static_cast<float>(std::pow(10.0, -0.1 / 20.0));
const double kPi = std::acos(-1.0);

// Owns one limiter for the length of a scope, so a failed ASSERT that leaves the test early still
// destroys it. Copying is deleted because two holders of the same pointer would destroy it twice.
// The pointer is null when creation fails, hence the check after each construction.
struct LimiterHolder
{
    MaxiLimiter* l;
    LimiterHolder(float rate, int channels) : l(MaxiLimiterCreate(rate, channels)) {}
    ~LimiterHolder() { MaxiLimiterDestroy(l); }
    LimiterHolder(const LimiterHolder&) = delete;
    LimiterHolder& operator=(const LimiterHolder&) = delete;
};

// Frames in 1.5 ms, with the fraction dropped: 44100 Hz gives 66.15, so 66, and 48000 Hz gives 72.
// This has no lower bound, so below about 667 Hz it returns 0 where the limiter itself works with
// a window of 1.
uint64_t windowOf(double rate)
{
    return static_cast<uint64_t>(std::trunc(rate * 1.5 / 1000.0));
}

using TestSupport::Noise;

// Runs the input through the limiter in blocks whose lengths nextBlock() gives; separate
// output buffers, or the input buffers themselves when inPlace.
Channels run(MaxiLimiter* l, const Channels& input, const std::function<size_t()>& nextBlock,
             bool inPlace = false)
{
    const size_t frames = input[0].size();
    // The fill value of -7 is far outside what the limiter puts out, so a frame it failed to write
    // shows up in the comparisons. In place, the copy of the input is both source and destination,
    // and the caller's input stays intact for later comparison.
    Channels out = inPlace ? input : Channels(input.size(), std::vector<float>(frames, -7.0f));
    size_t done = 0;
    while (done < frames)
    {
        // A block length of 0 from nextBlock() would never advance the loop, so it is raised to 1.
        // The last block is cut to the frames that remain.
        const size_t len = std::min(frames - done, std::max<size_t>(1, nextBlock()));
        // Two slots cover the largest channel count the limiter accepts. With mono input the
        // second pointer stays null.
        const float* in[2] = {};
        float* o[2] = {};
        for (size_t ch = 0; ch < input.size(); ++ch)
        {
            in[ch] = inPlace ? out[ch].data() + done : input[ch].data() + done;
            o[ch] = out[ch].data() + done;
        }
        MaxiLimiterProcess(l, in, o, len);
        done += len;
    }
    return out;
}

// Fixed block length with separate buffers. The length need not divide the input, as the last
// block is simply shorter.
Channels run(MaxiLimiter* l, const Channels& input, size_t block)
{
    return run(l, input, [block] { return block; });
}

// Background at 0.25 with single-sample peaks; driven by the default drive it stays far below
// the ceiling, so it shows the limiter's gain frame by frame.
std::vector<float> backgroundWithPeaks(size_t frames, const std::vector<std::pair<size_t, float>>& peaks)
{
    // A peak replaces the background sample instead of adding to it. Its frame index is not
    // checked, so it must be below frames.
    std::vector<float> v(frames, 0.25f);
    for (const auto& p : peaks)
        v[p.first] = p.second;
    return v;
}

// The release plan of the limiter, in double: gains at the ends of successive windows.
double planStep(double c, double g)
{
    // One window of release closes the share 1 - c of the distance to 1. With c = 0.985 and g =
    // 0.5 the result is 0.015 + 0.4925 = 0.5075. A gain of 1 maps to itself, so release settles
    // there without overshoot.
    return (1.0 - c) + c * g;
}

// Weight of the old gain in an attack: 1 at i = 0, 0.5 halfway, and 0 only at i = n, which is
// already the first frame of the next window. The last frame of a fall therefore lies slightly
// above its target.
double raisedCosine(uint64_t i, uint64_t n)
{
    return (std::cos(static_cast<double>(i) * kPi / static_cast<double>(n)) + 1.0) / 2.0;
}

// Gain at frame t for the single peak of 2 x ceiling in window 2 (from gain 1, release c):
// window 3 falls to 0.5 along the raised cosine, window 4 holds 0.5, release from window 5.
double singlePeakGain(uint64_t t, uint64_t n, double c)
{
    const uint64_t k = t / n;
    const uint64_t i = t % n;
    // The index t counts output frames, which trail the input by two windows. The peak read in
    // window 2 leaves in window 4, so the gain can stay at 1 until window 3 and still be down in
    // time.
    if (k < 3)
        return 1.0;
    if (k == 3)
    {
        const double w = raisedCosine(i, n);
        return (1.0 - w) * 0.5 + w * 1.0;
    }
    if (k == 4)
        return 0.5;
    // Walks the release window by window up to the one holding t. For c = 0.985, window 5 runs
    // from 0.5 to 0.5075 and window 6 from 0.5075 to 0.5148875. Inside a window the gain moves in
    // a straight line from g to end.
    double g = 0.5;
    double end = planStep(c, 0.5);
    for (uint64_t j = 5; j < k; ++j)
    {
        g = end;
        end = planStep(c, end);
    }
    return g + static_cast<double>(i) * (end - g) / static_cast<double>(n);
}

// Reading also resets the stored minimum to 1, so a second call without processing in between
// returns 1. Tests must therefore call this once per stretch they want to measure. The start value
// of -1 would reveal a read that reported success without writing.
float readGR(MaxiLimiter* l)
{
    float v = -1.0f;
    EXPECT_EQ(MaxiLimiterReadGR(l, &v), 1);
    return v;
}

// Must follow the order of the rows in kMaxiLimiterCosTable and have an entry for each of them,
// because the shared-table test indexes both with the same row number.
const float kCachedRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
} // namespace

// Checks the delay sample by sample. While the gain is 1 the output is the input times the drive,
// two windows later, so exact float equality can be asked for: at 44100 Hz, frame 132 must equal
// input frame 0 times the drive.
TEST(MaxiLimiter, WindowAndExactDelayForEveryRate)
{
    const struct
    {
        float rate;
        uint64_t n;
    } cases[] = {{8000, 12},  {11025, 16},  {22050, 33},  {32000, 48},   {44100, 66},
                 {48000, 72}, {88200, 132}, {96000, 144}, {176400, 264}, {192000, 288}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        LimiterHolder h(c.rate, 2);
        ASSERT_NE(h.l, nullptr);
        EXPECT_EQ(h.l->window, c.n);
        EXPECT_EQ(MaxiLimiterLatency(c.rate), static_cast<int32_t>(2 * c.n));
        EXPECT_EQ(h.l->drive, kCeiling);

        // The second pass follows a reset and must behave like the first, starting with 2n frames
        // of silence. Its noise has another seed, so samples left over from the first pass could
        // not pass as correct.
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE(pass == 0 ? "after init" : "after reset");
            // Half scale: driven peaks stay below the ceiling, so the gain stays 1.
            const size_t frames = 10 * c.n + 7;
            Noise noise(77 + pass);
            Channels in(2, std::vector<float>(frames));
            for (size_t t = 0; t < frames; ++t)
            {
                in[0][t] = 0.5f * noise.next();
                in[1][t] = 0.5f * noise.next();
            }
            // Blocks of 37 frames do not divide the listed windows, so window boundaries fall
            // inside blocks as well as between them.
            const Channels out = run(h.l, in, 37);
            for (size_t ch = 0; ch < 2; ++ch)
            {
                for (size_t t = 0; t < frames; ++t)
                {
                    const float expected = t < 2 * c.n ? 0.0f : in[ch][t - 2 * c.n] * kCeiling;
                    ASSERT_EQ(out[ch][t], expected) << "channel " << ch << " frame " << t;
                }
            }
            EXPECT_EQ(readGR(h.l), 1.0f);
            MaxiLimiterReset(h.l);
        }
    }
}

TEST(MaxiLimiter, ZeroFramesChangeNothing)
{
    LimiterHolder h(44100, 1);
    ASSERT_NE(h.l, nullptr);
    std::vector<float> in(100, 3.0f), out(100, 0.0f);
    const float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    // 70 frames cross the 66-frame boundary and stop inside the second window. The loud input
    // leaves a running state and a window peak that a stray update in the empty call would
    // disturb.
    MaxiLimiterProcess(h.l, ip, op, 70);
    const uint64_t position = h.l->position;
    const float peak = h.l->windowPeak;
    const int32_t state = h.l->state;
    std::vector<float> untouched(100, -2.0f);
    float* up[1] = {untouched.data()};
    MaxiLimiterProcess(h.l, ip, up, 0);
    EXPECT_EQ(h.l->position, position);
    EXPECT_EQ(h.l->windowPeak, peak);
    EXPECT_EQ(h.l->state, state);
    EXPECT_EQ(h.l->framesSinceRead.load(), 70u);
    EXPECT_EQ(untouched, std::vector<float>(100, -2.0f));
}

// Ceiling -3 dB is about 0.708. Dividing it by the wanted drive gives the threshold, so 6 dB
// yields a threshold near 0.355 and a drive near 2. Besides the upper bound, the peak must exceed
// half the ceiling and the read-out must be below 0.7, so neither silence nor an idle limiter can
// pass.
TEST(MaxiLimiter, OutputNeverAboveCeilingUnderHeavyDrive)
{
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    const float driveDb[] = {6.0f, 18.0f, 36.0f};
    enum
    {
        kNoise,
        kSine,
        kBursts
    };
    // 1 and 17 are shorter than any window here, 64 too at 44100 and 48000 Hz; 0 is random.
    const size_t blocks[] = {1, 17, 64, 4096, 0};
    // The running number spreads channel count, release setting, in-place use and noise seeds over
    // the combinations without another set of nested loops. It appears in the trace so that a
    // failing mix can be found again.
    int combo = 0;
    for (float rate : rates)
    {
        for (float db : driveDb)
        {
            for (int signal : {kNoise, kSine, kBursts})
            {
                for (size_t block : blocks)
                {
                    ++combo;
                    SCOPED_TRACE(testing::Message() << "rate " << rate << " drive " << db << " dB signal "
                                                    << signal << " block " << block << " combo " << combo);
                    const int channels = 1 + combo % 2;
                    LimiterHolder h(rate, channels);
                    ASSERT_NE(h.l, nullptr);
                    const float ceiling = static_cast<float>(std::pow(10.0, -3.0 / 20.0));
                    const float threshold = ceiling / static_cast<float>(std::pow(10.0, db / 20.0));
                    // The flag 0 applies both settings at once. A ramped change here would leave
                    // the first frames with a lower drive than the one being tested.
                    MaxiLimiterSetOutLevel(h.l, ceiling, 0);
                    MaxiLimiterSetThreshold(h.l, threshold, 0);
                    switch (combo % 3)
                    {
                        case 0:
                            MaxiLimiterSetRelease(h.l, 3.0f);
                            break;
                        case 1:
                            MaxiLimiterSetRelease(h.l, 100.0f);
                            break;
                        default:
                            MaxiLimiterSetAutoRelease(h.l, 1);
                            break;
                    }

                    const size_t frames = static_cast<size_t>(rate * 0.4f);
                    Noise noise(1234 + combo);
                    Channels in(channels, std::vector<float>(frames));
                    for (size_t t = 0; t < frames; ++t)
                    {
                        for (int ch = 0; ch < channels; ++ch)
                        {
                            float x;
                            // The sine's phase is shifted by one radian per channel, so the two
                            // channels peak on different frames and the limiter has to follow the
                            // larger of them. The bursts begin with a quiet stretch, and each
                            // stretch is 1323 frames at 44100 Hz.
                            if (signal == kNoise)
                                x = noise.next();
                            else if (signal == kSine)
                                x = static_cast<float>(std::sin(2.0 * kPi * 997.0 * t / rate + ch));
                            else // loud and quiet stretches of about 30 ms
                                x = noise.next() *
                                    (((t / static_cast<size_t>(rate * 0.03f)) % 2) ? 1.0f : 0.05f);
                            in[ch][t] = x;
                        }
                    }

                    Noise blockNoise(99 + combo);
                    // A noise value x between -1 and 1 gives 1 + (x + 1) * 350, so random blocks
                    // run from 1 to about 701 frames and are never empty. The loop below relies on
                    // that, as it does not raise the length itself.
                    auto nextBlock = [&]
                    { return block ? block : 1 + static_cast<size_t>((blockNoise.next() + 1.0f) * 350.0f); };
                    Channels out;
                    if (signal == kBursts)
                    {
                        // Threshold changes while limiting, ramped over a window.
                        out = in;
                        size_t done = 0;
                        int flip = 0;
                        while (done < frames)
                        {
                            const size_t len = std::min(frames - done, nextBlock());
                            const float* ip[2] = {};
                            float* op[2] = {};
                            for (int ch = 0; ch < channels; ++ch)
                                ip[ch] = op[ch] = out[ch].data() + done;
                            MaxiLimiterProcess(h.l, ip, op, len);
                            done += len;
                            // The integer quotients differ when a block has crossed a multiple of
                            // 3000 frames. A block longer than 3000 causes a single change even if
                            // it crosses two multiples. Odd changes double the threshold, which
                            // halves the drive, and even ones restore it.
                            if (done / 3000 != (done - len) / 3000)
                                MaxiLimiterSetThreshold(h.l, (++flip % 2) ? threshold * 2.0f : threshold, 1);
                        }
                    }
                    else
                    {
                        out = run(h.l, in, nextBlock, combo % 4 == 0);
                    }

                    float peak = 0.0f;
                    for (const auto& ch : out)
                        for (float x : ch)
                            peak = std::max(peak, std::fabs(x));
                    EXPECT_LE(peak, ceiling * (1.0f + 1e-6f));
                    EXPECT_GT(peak, 0.5f * ceiling);
                    EXPECT_LT(readGR(h.l), 0.7f);
                }
            }
        }
    }
}

// Repeats one gain curve at several block lengths, from single frames to many windows at once. The
// curve is compared with the same model each time, so the gain must depend on the frame alone and
// not on how the host cuts the stream.
TEST(MaxiLimiter, SinglePeakFallsAlongRaisedCosineHoldsThenReleases)
{
    const float rates[] = {44100.0f, 48000.0f, 88200.0f};
    const size_t blocks[] = {1, 7, 66, 100, 1000};
    for (float rate : rates)
    {
        for (size_t block : blocks)
        {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " block " << block);
            LimiterHolder h(rate, 1);
            ASSERT_NE(h.l, nullptr);
            const uint64_t n = windowOf(rate);
            const size_t peakAt = 2 * n + 10; // in window 2
            const size_t frames = 30 * n;
            // Driven: 2 x ceiling, so the planned gain is 0.5.
            const Channels in{backgroundWithPeaks(frames, {{peakAt, 2.0f}})};
            const Channels out = run(h.l, in, block);
            const float driven = 0.25f * kCeiling;

            for (size_t t = 0; t < 2 * n; ++t)
                ASSERT_EQ(out[0][t], 0.0f) << t;
            for (size_t t = 2 * n; t < frames; ++t)
            {
                // The background formula does not fit the peak's own frame, so that frame is
                // checked apart. It leaves at 4n + 10, inside the hold: 2.0 times the drive times
                // 0.5 is the ceiling, with no rounding error because 2 and 0.5 are powers of two.
                if (t == peakAt + 2 * n)
                {
                    // The peak leaves in the hold window at exactly the ceiling.
                    EXPECT_EQ(out[0][t], kCeiling);
                    continue;
                }
                const double expected = singlePeakGain(t, n, 0.985);
                ASSERT_NEAR(out[0][t] / driven, expected, 1e-5) << "frame " << t << " window " << t / n;
            }
            // At the first frame of the fall the cosine weight is exactly 1, so the output is
            // still bit-equal to the undamped background. The hold gain is likewise an exact 0.5.
            EXPECT_EQ(out[0][3 * n], driven);        // the fall starts from 1
            EXPECT_EQ(out[0][4 * n], 0.5f * driven); // the hold is exact
            EXPECT_EQ(h.l->state, kMaxiLimiterRelease);
            EXPECT_EQ(readGR(h.l), 0.5f);
        }
    }
}

// The default drive equals the ceiling, so an input of 1.0 lands exactly on it and must leave the
// limiter idle. The next float above 1 must start an attack, for either sign, since the peak is an
// absolute value.
TEST(MaxiLimiter, AttackNeedsPeakStrictlyAboveCeiling)
{
    const struct
    {
        float input;
        bool attack;
    } cases[] = {
        {1.0f, false}, // driven exactly to the ceiling
        {std::nextafter(1.0f, 2.0f), true},
        {-std::nextafter(1.0f, 2.0f), true},
        {0.999f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        LimiterHolder h(48000, 1);
        ASSERT_NE(h.l, nullptr);
        // With a window of 72, frame 150 lies in window 2, which spans 144 to 215, and leaves 144
        // frames later at 294. There the output is held to the ceiling without tolerance, even for
        // the smallest possible over.
        const Channels in{backgroundWithPeaks(20 * 72, {{150, c.input}})};
        const Channels out = run(h.l, in, 72);
        EXPECT_EQ(h.l->state, c.attack ? kMaxiLimiterRelease : kMaxiLimiterIdle);
        const float gr = readGR(h.l);
        if (c.attack)
            EXPECT_LT(gr, 1.0f);
        else
            EXPECT_EQ(gr, 1.0f);
        EXPECT_LE(std::fabs(out[0][150 + 144]), kCeiling);
    }
}

TEST(MaxiLimiter, AttackDuringReleaseStartsFromCurrentGainAndNeverRaisesIt)
{
    // 44100 Hz, release 100 ms (c = 0.985). A first peak of 2 x ceiling in window 2 brings the
    // gain to 0.5; release runs from window 5. A second peak in window 6 is met at the start of
    // window 7 from g = the end of window 6.
    const uint64_t n = 66;
    const double c = 0.985;
    const double endOf5 = planStep(c, 0.5);
    const double g7 = planStep(c, endOf5); // gain at the start of window 7
    // For the second peak 1.92, the next release window would end near 0.5222, and 1.92 * 0.5222
    // is just over 1, so an attack is needed. The gain the peak alone asks for is 1 / 1.92 =
    // 0.5208, above the current 0.5149. Falling to it would raise the gain, so the current gain is
    // held.
    const struct
    {
        float secondPeak;
        double target; // window 7 falls from g7 to this, window 8 holds it
    } cases[] = {
        // Above the ceiling after the next plan, yet ceiling / P lies above g7: held at g7.
        {1.92f, g7},
        {4.0f, 0.25},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.secondPeak);
        LimiterHolder h(44100, 1);
        ASSERT_NE(h.l, nullptr);
        const Channels in{backgroundWithPeaks(12 * n, {{2 * n + 5, 2.0f}, {6 * n + 20, k.secondPeak}})};
        const Channels out = run(h.l, in, 50);
        const float driven = 0.25f * kCeiling;
        for (uint64_t i = 0; i < n; ++i)
        {
            const double w = raisedCosine(i, n);
            const double fall = (1.0 - w) * k.target + w * g7;
            ASSERT_NEAR(out[0][7 * n + i] / driven, fall, 2e-5) << i;
            ASSERT_LE(out[0][7 * n + i] / driven, g7 + 2e-5) << i;
            // The second peak itself leaves at frame 20 of window 8 and is not background, so it
            // is left out here and compared with the ceiling after the loop.
            if (8 * n + i != 6 * n + 20 + 2 * n)
            {
                ASSERT_NEAR(out[0][8 * n + i] / driven, k.target, 2e-5) << i;
            }
        }
        EXPECT_LE(std::fabs(out[0][8 * n + 20]), kCeiling);
    }
}

// The coefficient is 1 - 1.5 / ms, the share of the distance to 1 that remains after one 1.5 ms
// window: 50 ms gives 1 - 0.03 = 0.97. Times under 3 ms, negative ones and NaN are stored as 3 ms,
// which keeps the coefficient at 0.5 or more.
TEST(MaxiLimiter, ReleaseCoefficientFromReleaseTime)
{
    const struct
    {
        float ms;
        float stored;
        float coeff;
    } cases[] = {
        {1.0f, 3.0f, 0.5f},       {2.9f, 3.0f, 0.5f},
        {3.0f, 3.0f, 0.5f},       {50.0f, 50.0f, 0.97f},
        {100.0f, 100.0f, 0.985f}, {1000.0f, 1000.0f, 0.9985f},
        {-5.0f, 3.0f, 0.5f},      {std::numeric_limits<float>::quiet_NaN(), 3.0f, 0.5f},
    };
    LimiterHolder h(44100, 2);
    ASSERT_NE(h.l, nullptr);
    EXPECT_EQ(h.l->releaseTime, 100.0f);
    EXPECT_FLOAT_EQ(h.l->releaseCoeff, 0.985f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ms);
        MaxiLimiterSetRelease(h.l, c.ms);
        EXPECT_EQ(h.l->releaseTime, c.stored);
        EXPECT_FLOAT_EQ(h.l->releaseCoeff, c.coeff);
    }
}

TEST(MaxiLimiter, ReleaseCoefficientDrivesTheReleaseRamp)
{
    // 3 ms: each window moves half the remaining distance to 1.
    LimiterHolder h(44100, 1);
    ASSERT_NE(h.l, nullptr);
    // The requested 1 ms is raised to 3 ms, so c is 0.5. From the held 0.5 at frame 5n the gain
    // reaches 0.75 at 6n and 0.875 at 7n.
    MaxiLimiterSetRelease(h.l, 1.0f);
    const uint64_t n = 66;
    const Channels in{backgroundWithPeaks(12 * n, {{2 * n + 5, 2.0f}})};
    const Channels out = run(h.l, in, 66);
    const float driven = 0.25f * kCeiling;
    for (uint64_t t = 5 * n; t < 12 * n; ++t)
        ASSERT_NEAR(out[0][t] / driven, singlePeakGain(t, n, 0.5), 1e-5) << t;
    EXPECT_NEAR(out[0][6 * n] / driven, 0.75, 1e-6);
    EXPECT_NEAR(out[0][7 * n] / driven, 0.875, 1e-6);
}

TEST(MaxiLimiter, AutoReleaseTimeRisesTowardBaseOnQuietInput)
{
    LimiterHolder h(44100, 2);
    ASSERT_NE(h.l, nullptr);
    MaxiLimiterSetAutoRelease(h.l, 1);
    EXPECT_FLOAT_EQ(h.l->releaseCoeff, 0.985f); // switching on changes nothing yet
    const uint64_t n = 66;
    std::vector<float> silence(n, 0.0f);
    const float* ip[2] = {silence.data(), silence.data()};
    std::vector<float> o0(n), o1(n);
    float* op[2] = {o0.data(), o1.data()};
    // A boundary is handled with the first frame of the next window and not with the last frame of
    // the current one. Exactly n frames therefore leave the automatic time at 0, and each further
    // call of n frames handles one boundary.
    MaxiLimiterProcess(h.l, ip, op, n);
    EXPECT_EQ(h.l->autoReleaseTime, 0.0f); // no boundary yet
    double ta = 0.0;
    for (int boundary = 1; boundary <= 600; ++boundary)
    {
        MaxiLimiterProcess(h.l, ip, op, n);
        // The time is smoothed once per window and settles where t = 1.5 + 0.985 t, which is the
        // user's 100 ms. It starts 1.5, 2.9775, 4.4328. After 600 boundaries about 0.012 ms is
        // missing, inside the 0.02 allowed below.
        ta = 1.5 + 0.985 * ta;
        if (boundary <= 3 || boundary % 50 == 0)
        {
            SCOPED_TRACE(boundary);
            EXPECT_NEAR(h.l->autoReleaseTime, ta, 1e-4 * ta);
        }
    }
    EXPECT_NEAR(ta, 100.0, 0.02);
    // Silence has no energy to divide by, so the crest must come out as 0 and not as NaN or
    // infinity.
    EXPECT_EQ(h.l->meanSquare, 0.0f);
    EXPECT_EQ(h.l->crest, 0.0f);
}

// An attack shortens the automatic time to the factor f times the user's 100 ms, but only if that
// is less than the present value, and the usual smoothing step follows. Crest 10 gives 60 ms, then
// 1.5 + 0.985 * 60 = 60.6. Starting from 10 ms, the 60 ms is no reduction, so only the smoothing
// acts.
TEST(MaxiLimiter, CrestShortensAutoReleaseAtAnAttack)
{
    const struct
    {
        float crest;
        float taBefore;
        double taAfter; // after the attack's boundary, smoothing included
    } cases[] = {
        {3.0f, 100.0f, 100.0},            // f = 1
        {7.0f, 100.0f, 1.5 + 0.985 * 80}, // f = 0.8
        {10.0f, 100.0f, 1.5 + 0.985 * 60},
        {13.0f, 100.0f, 1.5 + 0.985 * 40},
        {20.0f, 100.0f, 21.2}, // f = 0.2: at most 20 ms
        {400.0f, 100.0f, 21.2},
        {10.0f, 10.0f, 1.5 + 0.985 * 10}, // never lengthened
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.crest);
        LimiterHolder h(44100, 1);
        ASSERT_NE(h.l, nullptr);
        const uint64_t n = 66;
        MaxiLimiterSetAutoRelease(h.l, 1);
        h.l->autoReleaseTime = c.taBefore;
        const float peak = 2.0f * kCeiling;
        // Crest is the squared peak over the mean square. Storing the peak squared divided by the
        // wanted crest makes the first boundary see the table's value, without having to shape a
        // signal that reaches it.
        h.l->meanSquare = peak * peak / c.crest;
        std::vector<float> in(4 * n, 0.0f), out(4 * n);
        in[10] = 2.0f;
        const float* ip[1] = {in.data()};
        float* op[1] = {out.data()};
        // One frame beyond the window is needed, because the boundary that starts the attack is
        // handled with that frame. The next 2n frames cross the boundaries into hold and into
        // release.
        MaxiLimiterProcess(h.l, ip, op, n + 1); // the attack's boundary
        EXPECT_EQ(h.l->state, kMaxiLimiterAttack);
        EXPECT_NEAR(h.l->autoReleaseTime, c.taAfter, 1e-4 * c.taAfter);

        // Hold, then release with c from the automatic time reached by then.
        ip[0] += n + 1;
        op[0] += n + 1;
        MaxiLimiterProcess(h.l, ip, op, 2 * n);
        EXPECT_EQ(h.l->state, kMaxiLimiterRelease);
        // One more smoothing step has been taken since the attack. For a time of 21.2 ms this
        // gives 1.5 + 20.882 = 22.382 ms and a coefficient of about 0.933.
        const double taAtRelease = 1.5 + 0.985 * c.taAfter;
        EXPECT_NEAR(h.l->releaseCoeff, 1.0 - 1.5 / taAtRelease, 1e-6);

        // Off again: the user's 100 ms.
        MaxiLimiterSetAutoRelease(h.l, 0);
        // The user's release time is kept apart from the automatic one, so switching off restores
        // its coefficient without setting the release again.
        EXPECT_FLOAT_EQ(h.l->releaseCoeff, 0.985f);
        EXPECT_EQ(h.l->releaseTime, 100.0f);
    }
}

TEST(MaxiLimiter, MeanSquareAveragesPerFrameAndChannel)
{
    const struct
    {
        // The weight is the window's share of 100 ms: 66 / 4410 = 0.014966 at 44100 Hz and 72 /
        // 4800 = 0.015 at 48000 Hz. It varies slightly with the rate because the window is cut to
        // whole frames.
        float rate;
        float weight;
    } weights[] = {{44100, 0.0149660f}, {48000, 0.015f}, {88200, 0.0149660f}, {8000, 0.015f}};
    for (const auto& w : weights)
    {
        LimiterHolder h(w.rate, 1);
        ASSERT_NE(h.l, nullptr);
        EXPECT_NEAR(h.l->meanSquareWeight, w.weight, 1e-7) << w.rate;
    }

    // Stereo with one silent channel: half the driven square per frame and channel.
    LimiterHolder h(48000, 2);
    ASSERT_NE(h.l, nullptr);
    const uint64_t n = 72;
    const int windows = 50;
    // The extra frame makes the limiter handle the end of the fiftieth window. Without it the
    // average would hold only 49 windows.
    Channels in{std::vector<float>(windows * n + 1, 0.5f), std::vector<float>(windows * n + 1, 0.0f)};
    run(h.l, in, 333);
    const double d = 0.5 * kCeiling;
    const double target = d * d / 2.0;
    double ms = 0.0;
    for (int k = 0; k < windows; ++k)
        ms = 0.015 * target + 0.985 * ms;
    EXPECT_NEAR(h.l->meanSquare, ms, 1e-4 * ms);
    EXPECT_EQ(h.l->state, kMaxiLimiterIdle);
}

TEST(MaxiLimiter, GainReductionReadOutAndItsReset)
{
    LimiterHolder h(44100, 1);
    ASSERT_NE(h.l, nullptr);
    const uint64_t n = 66;
    EXPECT_EQ(readGR(h.l), 1.0f);
    EXPECT_EQ(h.l->framesSinceRead.load(), 0u);

    const Channels in{backgroundWithPeaks(30 * n, {{2 * n + 10, 2.0f}})};
    std::vector<float> out(30 * n);
    const float* ip[1] = {in[0].data()};
    float* op[1] = {out.data()};

    // Through the attack window only: the minimum is the fall's last gain.
    MaxiLimiterProcess(h.l, ip, op, 4 * n);
    EXPECT_EQ(h.l->framesSinceRead.load(), 4 * n);
    const double w = raisedCosine(n - 1, n);
    EXPECT_NEAR(readGR(h.l), (1.0 - w) * 0.5 + w, 1e-6);
    EXPECT_EQ(h.l->framesSinceRead.load(), 0u);

    ip[0] += 4 * n;
    op[0] += 4 * n;
    MaxiLimiterProcess(h.l, ip, op, 10 * n);
    EXPECT_EQ(h.l->framesSinceRead.load(), 10 * n);
    EXPECT_EQ(readGR(h.l), 0.5f);
    // Read twice without processing in between: 1 the second time.
    EXPECT_EQ(readGR(h.l), 1.0f);
    EXPECT_EQ(h.l->framesSinceRead.load(), 0u);

    // Release only from here on: the minimum is the first gain of the chunk.
    ip[0] += 10 * n;
    op[0] += 10 * n;
    // During release the gain only rises, so the smallest gain of these five frames is the first
    // one, at frame 14n.
    MaxiLimiterProcess(h.l, ip, op, 5);
    EXPECT_NEAR(readGR(h.l), singlePeakGain(14 * n, n, 0.985), 1e-5);
    // A null result pointer is accepted and still reported as success.
    EXPECT_EQ(MaxiLimiterReadGR(h.l, nullptr), 1);
}

TEST(MaxiLimiter, ConcurrentReadsLoseNoMinimum)
{
    // Bursts of rising depth; the message thread reads all the while. Every read is an
    // exchange, so the deepest gain reduction shows up in exactly the reads taken.
    const float rate = 48000;
    const size_t frames = 200000;
    Noise noise(5);
    Channels in(1, std::vector<float>(frames));
    for (size_t t = 0; t < frames; ++t)
        in[0][t] = noise.next() * (1.0f + 8.0f * t / frames);

    // A run without a reader gives the deepest reduction to expect. Both runs use the same input
    // and block length, so their gains agree bit for bit and the final comparison can be exact.
    LimiterHolder ref(rate, 1);
    ASSERT_NE(ref.l, nullptr);
    run(ref.l, in, 64);
    const float expected = readGR(ref.l);
    ASSERT_LT(expected, 0.2f);

    LimiterHolder h(rate, 1);
    ASSERT_NE(h.l, nullptr);
    std::atomic<bool> done{false};
    float seen = 1.0f;
    // While this thread runs, it alone touches seen, and the main thread uses it only after
    // join(). That is why a plain float is enough here, while the stop flag has to be atomic.
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                float v = 1.0f;
                MaxiLimiterReadGR(h.l, &v);
                seen = std::min(seen, v);
            }
        });
    run(h.l, in, 64);
    done.store(true);
    reader.join();
    // Picks up a minimum recorded after the reader's last read. Leaving this out could lose the
    // deepest value, as the noise is loudest near the end.
    seen = std::min(seen, readGR(h.l));
    EXPECT_EQ(seen, expected);
}

TEST(MaxiLimiter, ResetSilencesBanksAndReturnsGainToOne)
{
    LimiterHolder h(44100, 2);
    ASSERT_NE(h.l, nullptr);
    const uint64_t n = 66;
    // Into the hold window at gain 0.5, part-way through a window.
    Channels loud{backgroundWithPeaks(4 * n + 30, {{2 * n + 10, 2.0f}}),
                  std::vector<float>(4 * n + 30, 0.1f)};
    run(h.l, loud, 41);
    ASSERT_EQ(h.l->state, kMaxiLimiterHold);
    ASSERT_EQ(h.l->gain, 0.5f);
    // A ramped drive change still running when the reset comes.
    MaxiLimiterSetThreshold(h.l, 0.5f, 1);
    ASSERT_TRUE(h.l->driveRamp->isRamping());

    MaxiLimiterReset(h.l);
    EXPECT_EQ(h.l->position, 0u);
    EXPECT_EQ(h.l->state, kMaxiLimiterIdle);
    EXPECT_EQ(h.l->bank, 0);
    EXPECT_EQ(h.l->gain, 1.0f);
    EXPECT_EQ(h.l->windowTarget, 1.0f);
    EXPECT_EQ(h.l->next, 1.0f);
    EXPECT_EQ(h.l->increment, 0.0f);
    EXPECT_EQ(h.l->windowPeak, 0.0f);
    EXPECT_EQ(h.l->energy, 0.0f);
    EXPECT_EQ(h.l->meanSquare, 0.0f);
    EXPECT_EQ(h.l->crest, 0.0f);
    EXPECT_EQ(h.l->framesSinceRead.load(), 0u);
    EXPECT_FALSE(h.l->driveRamp->isRamping());

    // Quiet material afterwards: silent for 2n frames, then at full gain with the new drive.
    const float drive = kCeiling / 0.5f;
    Channels quiet(2, std::vector<float>(10 * n, 0.2f));
    const Channels out = run(h.l, quiet, 29);
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t t = 0; t < 10 * n; ++t)
            ASSERT_EQ(out[ch][t], t < 2 * n ? 0.0f : 0.2f * drive) << ch << " " << t;
}

TEST(MaxiLimiter, DriveChangeRampsOverOneWindow)
{
    const struct
    {
        bool threshold; // else the ceiling
        int ramped;
        float value;
        float drive; // new ceiling / threshold
    } cases[] = {
        {true, 1, 0.5f, kCeiling / 0.5f},
        {true, 0, 0.5f, kCeiling / 0.5f},
        {false, 1, 0.5f, 0.5f},
        {false, 0, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " ramped " << c.ramped);
        LimiterHolder h(48000, 1); // window 72, shorter than the ramp's default length
        ASSERT_NE(h.l, nullptr);
        const uint64_t n = 72;
        const Channels in{std::vector<float>(12 * n, 0.1f)};
        std::vector<float> out(12 * n);
        const float* ip[1] = {in[0].data()};
        float* op[1] = {out.data()};
        MaxiLimiterProcess(h.l, ip, op, 5 * n);
        if (c.threshold)
            MaxiLimiterSetThreshold(h.l, c.value, c.ramped);
        else
            MaxiLimiterSetOutLevel(h.l, c.value, c.ramped);
        // The field holds the target as soon as it is set, even when the change is ramped. The
        // ramp affects only what the samples are multiplied by.
        EXPECT_EQ(h.l->drive, c.drive);
        ip[0] += 5 * n;
        op[0] += 5 * n;
        MaxiLimiterProcess(h.l, ip, op, 7 * n);
        for (uint64_t i = 0; i < 4 * n; ++i)
        {
            // Drive is applied before the delay, so a change made at input frame 5n is heard from
            // output frame 7n. Ramped to a threshold of 0.5, the drive starts at the old 0.98855,
            // is about 1.483 after 36 of 72 frames and reaches its target after the window.
            const uint64_t t = 7 * n + i;
            double drive = c.drive;
            if (c.ramped && i < n)
                drive = kCeiling + (c.drive - kCeiling) * static_cast<double>(i) / n;
            ASSERT_NEAR(out[t], 0.1 * drive, 1e-6) << i;
        }
    }
}

// The bad sample travels through the delay and comes out non-finite on its own frame, but it must
// not count towards the window's peak or energy. Otherwise NaN would stay in the running average
// and the gain, and spoil everything after it.
TEST(MaxiLimiter, NonFiniteSampleAffectsOnlyItsOwnFrame)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float x : bad)
    {
        SCOPED_TRACE(x);
        LimiterHolder h(44100, 1);
        ASSERT_NE(h.l, nullptr);
        MaxiLimiterSetAutoRelease(h.l, 1);
        const uint64_t n = 66;
        const size_t at = 2 * n + 3;
        const Channels in{backgroundWithPeaks(20 * n, {{at, x}})};
        const Channels out = run(h.l, in, 50);
        const float driven = 0.25f * kCeiling;
        for (size_t t = 2 * n; t < 20 * n; ++t)
        {
            if (t == at + 2 * n)
                EXPECT_FALSE(std::isfinite(out[0][t]));
            else
                ASSERT_EQ(out[0][t], driven) << t;
        }
        EXPECT_TRUE(std::isfinite(h.l->meanSquare));
        EXPECT_GT(h.l->meanSquare, 0.0f);
        EXPECT_EQ(h.l->gain, 1.0f);
        EXPECT_EQ(readGR(h.l), 1.0f);

        // A real peak afterwards is still limited.
        const Channels after{backgroundWithPeaks(10 * n, {{n, 4.0f}})};
        const Channels out2 = run(h.l, after, 50);
        EXPECT_EQ(h.l->state, kMaxiLimiterRelease);
        EXPECT_LE(std::fabs(out2[0][3 * n]), kCeiling * (1.0f + 1e-6f));
    }
}

// At 666 Hz the window works out as 0.999 frames and is cut to 0, at 667 Hz as 1.0005 and cut to
// 1. The limiter uses at least one frame, so all these rates share a latency of 2.
TEST(MaxiLimiter, RateWithEmptyWindowWorksWithOneFrame)
{
    const float rates[] = {1.0f, 100.0f, 600.0f, 666.0f, 667.0f};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        LimiterHolder h(rate, 2);
        ASSERT_NE(h.l, nullptr);
        EXPECT_EQ(h.l->window, 1u);
        EXPECT_EQ(MaxiLimiterLatency(rate), 2);
        // One frame at 1 Hz is ten times the 100 ms averaging time. An uncapped weight of 10 would
        // multiply the old average by 1 - 10 = -9 at each window, and it would swing between signs
        // and grow without end.
        EXPECT_LE(h.l->meanSquareWeight, 1.0f);
        Noise noise(3);
        Channels in(2, std::vector<float>(1000));
        for (auto& ch : in)
            for (float& s : ch)
                s = 0.5f * noise.next();
        const Channels out = run(h.l, in, 7);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t t = 2; t < 1000; ++t)
                ASSERT_EQ(out[ch][t], in[ch][t - 2] * kCeiling) << t;
        // Loud input at such a rate keeps the limiter bounded and its average finite.
        Channels loud(2, std::vector<float>(1000));
        for (auto& ch : loud)
            for (float& s : ch)
                s = 20.0f * noise.next();
        const Channels out2 = run(h.l, loud, 13);
        for (const auto& ch : out2)
            for (float s : ch)
                ASSERT_LE(std::fabs(s), kCeiling * (1.0f + 1e-6f));
        EXPECT_TRUE(std::isfinite(h.l->meanSquare));
        EXPECT_GE(h.l->meanSquare, 0.0f);
    }
}

// Create reports bad arguments with null and Init with 0. After a failed Init the record must
// still be in a state that Free accepts, which is why Free is called on it here.
TEST(MaxiLimiter, InitRejectsUnusableArguments)
{
    const struct
    {
        float rate;
        int channels;
    } cases[] = {
        {44100, 0},
        {44100, 3},
        {44100, -1},
        {0, 2},
        {-48000, 1},
        {std::numeric_limits<float>::quiet_NaN(), 1},
        {std::numeric_limits<float>::infinity(), 1},
        {std::numeric_limits<float>::max(), 1}, // a window far beyond the 32-bit latency
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        EXPECT_EQ(MaxiLimiterCreate(c.rate, c.channels), nullptr);
        MaxiLimiter record;
        EXPECT_EQ(MaxiLimiterInit(&record, c.rate, c.channels), 0);
        EXPECT_EQ(record.driveRamp, nullptr);
        MaxiLimiterFree(&record);
    }
}

namespace
{
// Number of allocations the hook still grants. It keeps falling below zero once used up, and the
// test for zero or less continues to refuse them. It is a plain int, so the hook may be used from
// one thread only.
int gAllocsLeft = 0;
void* failingAlloc(size_t size)
{
    if (gAllocsLeft-- <= 0)
        return nullptr;
    return std::malloc(size);
}
} // namespace

TEST(MaxiLimiter, InitReportsEachAllocationFailure)
{
    // Stereo at a rate with its own table: ramp, four banks, two drive buffers, the table.
    bool succeeded = false;
    // Each round grants one allocation more, so every single allocation gets its turn to be the
    // one that fails. The limit of 20 ends the loop if Init never succeeds, and the check after it
    // then reports that.
    for (int allowed = 0; allowed < 20 && !succeeded; ++allowed)
    {
        SCOPED_TRACE(allowed);
        // Memory from malloc has no defined content, so Init must set the pointers itself before
        // anything can fail. If it did not, Free would release garbage after an early failure.
        MaxiLimiter* record = static_cast<MaxiLimiter*>(std::malloc(sizeof(MaxiLimiter)));
        ASSERT_NE(record, nullptr);
        gAllocsLeft = allowed;
        KaMemSetAllocHook(failingAlloc);
        const int ok = MaxiLimiterInit(record, 88200, 2);
        KaMemSetAllocHook(nullptr);
        if (ok)
        {
            succeeded = true;
            // The ramp, four banks, two drive buffers and the table make 1 + 4 + 2 + 1 = 8
            // allocations, so fewer than 8 grants must not be enough.
            EXPECT_GE(allowed, 8);
            std::vector<float> buf(500, 0.5f);
            const float* ip[2] = {buf.data(), buf.data()};
            float* op[2] = {buf.data(), buf.data()};
            MaxiLimiterProcess(record, ip, op, 500);
        }
        else
        {
            // Nothing stays allocated (the leak checker sees the rest), and processing a failed
            // record gives silence instead of hanging or touching missing buffers.
            EXPECT_EQ(record->driveRamp, nullptr);
            EXPECT_EQ(record->delayBank[0][0], nullptr);
            EXPECT_EQ(record->cosTable, nullptr);
            std::vector<float> buf(100, 0.5f);
            const float* ip[2] = {buf.data(), buf.data()};
            float* op[2] = {buf.data(), buf.data()};
            MaxiLimiterProcess(record, ip, op, 100);
            EXPECT_EQ(buf, std::vector<float>(100, 0.0f));
        }
        MaxiLimiterFree(record);
        MaxiLimiterFree(record); // a second free is harmless
        std::free(record);
    }
    EXPECT_TRUE(succeeded);

    gAllocsLeft = 0;
    KaMemSetAllocHook(failingAlloc);
    MaxiLimiter* created = MaxiLimiterCreate(44100, 1);
    KaMemSetAllocHook(nullptr);
    EXPECT_EQ(created, nullptr);
}

TEST(MaxiLimiter, CachedRowsAreSharedRaisedCosines)
{
    for (int r = 0; r < kMaxiLimiterCosRows; ++r)
    {
        const float rate = kCachedRates[r];
        SCOPED_TRACE(rate);
        EXPECT_EQ(static_cast<float>(kMaxiLimiterCosTable[r].sampleRate), rate);
        LimiterHolder a(rate, 1), b(rate, 2);
        ASSERT_NE(a.l, nullptr);
        ASSERT_NE(b.l, nullptr);
        // The flag keeps a limiter from freeing the static row, which all limiters at that rate
        // read at the same time.
        EXPECT_EQ(a.l->ownsTable, 0);
        EXPECT_EQ(a.l->cosTable, kMaxiLimiterCosTable[r].weights);
        EXPECT_EQ(b.l->cosTable, a.l->cosTable);
        const uint64_t n = windowOf(rate);
        EXPECT_EQ(a.l->cosTable[0], 1.0f);
        // The tolerance is about half the spacing of floats just above 1, which allows for
        // rounding the cosine to float and little else.
        for (uint64_t i = 0; i < n; ++i)
            ASSERT_NEAR(a.l->cosTable[i], raisedCosine(i, n), 6e-8) << i;
        // The last weight is close to (pi / n) squared / 4. The shortest window here, 66, gives
        // about 0.00057, so the fall ends almost at its target.
        EXPECT_LT(a.l->cosTable[n - 1], 0.001f);
        // The shared row is never written.
        MaxiLimiterMakeCosTable(a.l);
        EXPECT_EQ(a.l->cosTable, kMaxiLimiterCosTable[r].weights);
        EXPECT_EQ(MaxiLimiterFindCosTable(a.l), 1);
    }
}

TEST(MaxiLimiter, OtherRatesOwnTheirTable)
{
    // The last two rates lie next to cached ones, and must still not use their rows. At 47999.996
    // Hz the window is 71 frames, while the row for 48000 Hz is laid out for 72.
    const float rates[] = {8000.0f, 22050.0f, 88200.0f, 176400.0f, 44100.5f, 47999.996f};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        LimiterHolder h(rate, 1);
        ASSERT_NE(h.l, nullptr);
        EXPECT_EQ(h.l->ownsTable, 1);
        for (const auto& row : kMaxiLimiterCosTable)
            EXPECT_NE(h.l->cosTable, row.weights);
        const uint64_t n = windowOf(rate);
        ASSERT_EQ(h.l->window, n);
        for (uint64_t i = 0; i < n; ++i)
        {
            // The comparison is exact, so the expression repeats the shortened value of pi and the
            // order of operations. kPi differs in the later digits and could change the last bit
            // of a weight.
            const float w = static_cast<float>(
                (std::cos(static_cast<double>(i) * 3.1415926536 / static_cast<double>(n)) + 1.0) * 0.5);
            ASSERT_EQ(h.l->cosTable[i], w) << i;
        }
        const float* own = h.l->cosTable;
        // A search that finds no shared row must leave the limiter's own table and its ownership
        // flag alone. Replacing the pointer would lose the allocation.
        EXPECT_EQ(MaxiLimiterFindCosTable(h.l), 0);
        EXPECT_EQ(h.l->cosTable, own);
        EXPECT_EQ(h.l->ownsTable, 1);
    }
}

TEST(MaxiLimiter, PerChannelLoops)
{
    const float in[4] = {1.0f, -2.0f, 4.0f, -8.0f};
    float out[4] = {};
    // The gains are 1, 1.5, 2 and 2.5. The returned 3 is the gain for the frame after the last, so
    // the next block can carry on from it.
    EXPECT_EQ(MaxiRampMul(in, out, 4, 1.0f, 0.5f), 3.0f);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1.0f, -3.0f, 8.0f, -20.0f}));

    MaxiScale(in, out, 4, 0.25f);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, -0.5f, 1.0f, -2.0f}));

    const float w[4] = {1.0f, 0.75f, 0.25f, 0.0f};
    // The gain is w times the first value plus 1 - w times the second. For w = 0.75 that is 0.75 +
    // 0.125 = 0.875, and -2 becomes -1.75. With no frames the starting gain comes back unchanged.
    EXPECT_EQ(MaxiCrossfadeMul(in, out, 4, w, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1.0f, -1.75f, 2.5f, -4.0f}));
    EXPECT_EQ(MaxiCrossfadeMul(in, out, 0, w, 0.8f, 0.5f), 0.8f);

    const float withNaN[4] = {0.5f, std::numeric_limits<float>::quiet_NaN(), -3.0f, 2.0f};
    float copy[4] = {};
    // NaN is copied like any other sample but does not enter the peak, so the 3 that follows it
    // still counts. An empty block has a peak of 0.
    EXPECT_EQ(MaxiCopyAbsPeak(withNaN, copy, 4), 3.0f);
    EXPECT_EQ(copy[2], -3.0f);
    EXPECT_TRUE(std::isnan(copy[1]));
    EXPECT_EQ(MaxiCopyAbsPeak(in, copy, 0), 0.0f);

    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Values beyond 32 bits stop at
    // the nearest limit and NaN gives 0, since converting any of these directly to an integer is
    // undefined in C++.
    const struct
    {
        double x;
        int32_t r;
    } rounds[] = {{0.5, 1},
                  {1.49, 1},
                  {2.5, 3},
                  {-0.5, -1},
                  {-2.5, -3},
                  {0.0, 0},
                  {66.15, 66},
                  {1e12, std::numeric_limits<int32_t>::max()},
                  {-1e12, std::numeric_limits<int32_t>::min()},
                  {std::nan(""), 0}};
    for (const auto& c : rounds)
        EXPECT_EQ(MaxiRound(c.x), c.r) << c.x;
}
