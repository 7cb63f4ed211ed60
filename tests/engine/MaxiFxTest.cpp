// Maximizer DSP: construction, the steady and segment chains, the enable and limiter fades,
// the bypass path and the meter and gain-reduction read-outs.
#include "MaxiFx.h"

#include "EngineTestSupport.h"
#include "FxBlocks.h"
#include "MaxiDither.h"
#include "MaxiLimiter.h"
#include "NoiseShape.h"
#include "TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Drives a whole maximizer block by block and checks its audio, switching state and meter
// readings. Parameter changes are left pending and taken over by the next run call. Before the
// first block they apply at once; afterwards an enable or limiter change fades over one segment of
// about a millisecond, and the final state is set when it ends. Tests that need fades therefore
// start the object with silence first, and dither is mostly off so that samples can be compared
// exactly. Reading a meter also clears it, so the order of reads matters.
struct FxDeleter
{
    void operator()(MaxiFx* fx) const { delete fx; }
};
using MaxiPtr = std::unique_ptr<MaxiFx, FxDeleter>;

// Uses EXPECT because a fatal assertion cannot return from a function with a result; the caller
// can still receive null.
MaxiPtr makeMaxi(float rate, int channels)
{
    MaxiPtr fx(MaxiFx::create(rate, channels));
    EXPECT_NE(fx, nullptr);
    return fx;
}

using EngineTest::Signal;

// The channels of a test signal are 0.3 rad apart.
Signal sine(int channels, size_t frames, double rate, double freq, double amp)
{
    return EngineTest::sine(channels, frames, rate, freq, amp, 0.3);
}

// Runs the signal through in place, in blocks of block frames.
void runInPlace(MaxiFx* fx, Signal& s, size_t block, size_t from = 0, size_t to = SIZE_MAX)
{
    // Passes the same pointers as input and output. The default range covers the whole signal.
    EngineTest::runInPlaceBlocks(s, block, from, to, [fx](float* const* p, size_t n) { fx->run(p, p, n); });
}

void setParam(MaxiFx* fx, int index, float value)
{
    // Only marks the value as waiting; value itself changes when a later run takes it over,
    // limited to the parameter's range.
    fx->params[index].setPending(value);
}

// A maximizer without dither, started with one block of silence, so changes are crossfaded.
MaxiPtr startedWithoutDither(float rate, int channels)
{
    MaxiPtr fx = makeMaxi(rate, channels);
    // Set before the first block, so the dither is off at once, without a fade.
    setParam(fx.get(), kMaxiParamDithEnable, 0.0f);
    Signal silence(channels, 64);
    runInPlace(fx.get(), silence, 64);
    EXPECT_TRUE(fx->started);
    return fx;
}

// The meters set samples below 1e-10 in magnitude to 0 in the signal path.
float flushed(float x)
{
    return std::fabs(x) < 1e-10f ? 0.0f : x;
}

size_t limiterDelay(float rate)
{
    // The 1.5 ms length is cut to whole frames before doubling: 44100 Hz gives 66.15, so 66 and a
    // delay of 132 frames.
    return 2 * static_cast<size_t>(static_cast<double>(rate) * 1.5 / 1000.0);
}
} // namespace

TEST(MaxiFxTest, ConstructionSizesFollowTheRate)
{
    struct Row
    {
        float rate;
        size_t segment;
        size_t bypassMax;
    };
    // The bypass lines hold the limiter's two windows and the "True Peak" mode's 22 frames.
    const Row rows[] = {{44100.0f, 44, 154},   {48000.0f, 48, 166},   {11025.0f, 11, 56}, {96000.0f, 96, 310},
                        {176400.0f, 176, 552}, {192000.0f, 192, 598}, {8000.0f, 8, 46}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.rate);
        MaxiPtr fx = makeMaxi(row.rate, 2);
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->segLength, row.segment);
        EXPECT_EQ(fx->scratchCapacity, static_cast<int32_t>(row.segment));
        ASSERT_EQ(fx->bypassDelay->channels, 2);
        EXPECT_EQ(fx->bypassDelay->lines[0]->maxDelay, row.bypassMax);
        // The crossfade ramps last exactly one segment.
        EXPECT_EQ(fx->wetRamp->rampLength, row.segment);
        EXPECT_EQ(fx->dryRamp->rampLength, row.segment);
        EXPECT_EQ(fx->limRamp->rampLength, row.segment);
        EXPECT_EQ(fx->limBypassRamp->rampLength, row.segment);
    }
}

TEST(MaxiFxTest, InitialStateAfterConstruction)
{
    MaxiPtr fx = makeMaxi(44100.0f, 2);
    ASSERT_NE(fx, nullptr);

    struct Row
    {
        const char* name;
        float minimum;
        float maximum;
        float initial;
    };
    const Row rows[kMaxiNumParams] = {{"enable", 0, 1, 1},           {"limit enable", 0, 1, 1},
                                      {"thresh", -36, 0, -6},        {"release", 1, 1000, 50},
                                      {"outLevel", -36, -0.01f, -3}, {"dith enable", 0, 1, 1},
                                      {"dith numBits", 4, 24, 16},   {"dith shape", 0, 11, 1},
                                      {"dith mute", 0, 1, 0},        {"auto release", 0, 1, 0},
                                      {"true peak", 0, 1, 0}};
    ASSERT_EQ(fx->getNumParams(), kMaxiNumParams);
    for (int i = 0; i < kMaxiNumParams; ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const FxParam* p = fx->getParam(i);
        ASSERT_EQ(p, &fx->params[i]);
        EXPECT_STREQ(p->name, rows[i].name);
        EXPECT_EQ(p->minimum, rows[i].minimum);
        EXPECT_EQ(p->maximum, rows[i].maximum);
        EXPECT_EQ(p->defaultValue, rows[i].initial);
        EXPECT_EQ(p->value, rows[i].initial);
        EXPECT_EQ(p->dirty.load(), 0);
    }

    EXPECT_EQ(fx->getEnableState(), 1);
    EXPECT_EQ(fx->limiterState, 1);
    EXPECT_EQ(fx->fadeOrder, 0);
    EXPECT_FALSE(fx->started);
    EXPECT_EQ(fx->wetRamp->gain, 1.0f);
    EXPECT_EQ(fx->limRamp->gain, 1.0f);
    EXPECT_EQ(fx->dryRamp->gain, 0.0f);
    EXPECT_EQ(fx->limBypassRamp->gain, 0.0f);
    EXPECT_FALSE(fx->wetRamp->isRamping());

    // Ceiling -3 dB over threshold -6 dB: drive +3 dB.
    EXPECT_NEAR(fx->limiter->drive, std::pow(10.0, 3.0 / 20.0), 1e-5);
    EXPECT_NEAR(fx->limiter->releaseCoeff, 1.0 - 1.5 / 50.0, 1e-6);
    EXPECT_EQ(fx->limiter->autoRelease, 0);
    EXPECT_EQ(fx->dither->enable, 1);
    EXPECT_EQ(fx->dither->bits, 16);
    ASSERT_NE(fx->dither->shape, nullptr);
    EXPECT_STREQ(fx->dither->shape->name, "44.1 kHz Shape1");
    EXPECT_EQ(fx->dither->mute, 0);
}

TEST(MaxiFxTest, CreateRefusesUnusableArguments)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float rate;
        int channels;
    } rows[] = {{nan, 2},      {std::numeric_limits<float>::infinity(), 2},
                {0.0f, 2},     {-44100.0f, 2},
                {44100.0f, 0}, {44100.0f, 3},
                {44100.0f, -1}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        SCOPED_TRACE(row.channels);
        MaxiFx* fx = MaxiFx::create(row.rate, row.channels);
        EXPECT_EQ(fx, nullptr);
        // Deleting null does nothing; this only frees an object that was created against
        // expectation.
        delete fx;
    }
}

TEST(MaxiFxTest, OutputIsTheDrivenInputDelayedByTheLimiter)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        MaxiPtr fx = makeMaxi(rate, 2);
        setParam(fx.get(), kMaxiParamDithEnable, 0.0f);
        Signal s(2, 1024);
        // Single samples at different places and with different signs, so swapped or mixed
        // channels would show. Driven by 3 dB they reach about 0.014 and 0.028, far below the
        // ceiling, so the limiter only delays and scales them.
        s.ch[0][10] = 0.01f;
        s.ch[1][20] = -0.02f;
        // Blocks of 100 do not divide the delays of 132, 144 and 288 frames, so the samples come
        // out in a later block than they went in.
        runInPlace(fx.get(), s, 100);
        const size_t d = limiterDelay(rate);
        const float drive = static_cast<float>(std::pow(10.0, 3.0 / 20.0));
        for (size_t i = 0; i < s.frames(); ++i)
        {
            EXPECT_NEAR(s.ch[0][i], i == 10 + d ? 0.01f * drive : 0.0f, 1e-6) << i;
            EXPECT_NEAR(s.ch[1][i], i == 20 + d ? -0.02f * drive : 0.0f, 1e-6) << i;
        }
    }
}

TEST(MaxiFxTest, DisablingGivesTheInputDelayedWithoutAGap)
{
    const float rate = 44100.0f;
    MaxiPtr fx = startedWithoutDither(rate, 2);
    Signal in = sine(2, 4000, rate, 441.0, 0.5);
    Signal s = in;
    // The first call ends at frame 1000, so the change is taken over exactly there and the segment
    // covers frames 1000 to 1043.
    runInPlace(fx.get(), s, 128, 0, 1000);
    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    runInPlace(fx.get(), s, 128, 1000);
    EXPECT_EQ(fx->getEnableState(), 0);

    // After the 44-frame segment the output is exactly the input, 132 frames late: the bypass
    // lines were fed all along, so nothing is silent.
    const size_t d = limiterDelay(rate);
    // (The meters, which flush tiny samples, stop with the segment.)
    const size_t metered = 1000 + fx->segLength;
    for (size_t i = metered; i < s.frames(); ++i)
    {
        for (size_t c = 0; c < 2; ++c)
        {
            const float x = in.ch[c][i - d];
            // Whether a sample was flushed depends on when it entered, not on when it leaves.
            // Output 1044 is input 912, which was still metered; from output 1176 on the input
            // passes unchanged.
            ASSERT_EQ(s.ch[c][i], i - d < metered ? flushed(x) : x) << i;
        }
    }
}

TEST(MaxiFxTest, ReenabledEffectMatchesOneThatWasNeverSwitched)
{
    // The limiter runs while the effect is off, so once the second fade is over the output
    // equals that of a maximizer that stayed on.
    const float rate = 48000.0f;
    MaxiPtr toggled = startedWithoutDither(rate, 2);
    MaxiPtr steady = startedWithoutDither(rate, 2);
    // With the ceiling at -3 dB the drive is 11 dB, which takes the 0.5 peak to about 1.77 against
    // a ceiling of 0.71.
    for (MaxiFx* fx : {toggled.get(), steady.get()})
        setParam(fx, kMaxiParamThresh, -14.0f); // limits the 0.5 sine hard
    Signal in = sine(2, 9000, rate, 300.0, 0.5);
    Signal a = in;
    Signal b = in;
    // The switch points 2000 and 5000 are multiples of 200, so both objects see the same block
    // boundaries and can be compared for equality.
    runInPlace(toggled.get(), a, 200, 0, 2000);
    setParam(toggled.get(), kMaxiParamEnable, 0.0f);
    runInPlace(toggled.get(), a, 200, 2000, 5000);
    EXPECT_EQ(toggled->getEnableState(), 0);
    setParam(toggled.get(), kMaxiParamEnable, 1.0f);
    runInPlace(toggled.get(), a, 200, 5000);
    EXPECT_EQ(toggled->getEnableState(), 1);
    runInPlace(steady.get(), b, 200);

    // Starts once the 48-frame fade back in is over.
    for (size_t i = 5000 + toggled->segLength; i < in.frames(); ++i)
    {
        ASSERT_EQ(a.ch[0][i], b.ch[0][i]) << i;
        ASSERT_EQ(a.ch[1][i], b.ch[1][i]) << i;
    }
}

// Without the limiter there is neither its delay nor its drive, so output and input are compared
// at the same index. The meters keep running here, hence flushed on the expected value.
TEST(MaxiFxTest, LimiterOffGivesTheUndelayedUndrivenInput)
{
    const float rate = 44100.0f;
    MaxiPtr fx = startedWithoutDither(rate, 2);
    Signal in = sine(2, 3000, rate, 1000.0, 0.9);
    Signal s = in;
    runInPlace(fx.get(), s, 256, 0, 1000);
    setParam(fx.get(), kMaxiParamLimitEnable, 0.0f);
    runInPlace(fx.get(), s, 256, 1000);
    EXPECT_EQ(fx->limiterState, 0);
    EXPECT_EQ(fx->fadeOrder, 1);
    for (size_t i = 1000 + fx->segLength; i < s.frames(); ++i)
        ASSERT_EQ(s.ch[0][i], flushed(in.ch[0][i])) << i;
}

namespace
{
// -2 dBFS noise in 512-frame blocks at 44100 Hz through a maximizer set as "Default" (threshold
// -6 dB, ceiling -0.1 dB, no dither). Before each block the switches take the values of one
// step of the plan ("E0" effect off, "L1" limiter on, "-" nothing). Gives the highest output
// sample over the run and the highest input sample. A step may hold several changes ("E1L0").
struct SwitchRun
{
    float inPeak = 0.0f;
    float outPeak = 0.0f;
};

SwitchRun runSwitchPlan(const std::vector<std::string>& plan)
{
    const float rate = 44100.0f;
    MaxiPtr fx = startedWithoutDither(rate, 2);
    setParam(fx.get(), kMaxiParamThresh, -6.0f);
    setParam(fx.get(), kMaxiParamOutLevel, -0.1f);
    TestSupport::Noise noise(24);
    const float amplitude = static_cast<float>(std::pow(10.0, -2.0 / 20.0));
    SwitchRun result;
    Signal s(2, 512);
    for (const std::string& step : plan)
    {
        for (size_t at = step[0] == '-' ? 1 : 0; at + 1 < step.size(); at += 2)
            setParam(fx.get(), step[at] == 'E' ? kMaxiParamEnable : kMaxiParamLimitEnable,
                     step[at + 1] == '1' ? 1.0f : 0.0f);
        for (auto& channel : s.ch)
            for (float& x : channel)
            {
                x = amplitude * noise.next();
                result.inPeak = std::max(result.inPeak, std::fabs(x));
            }
        runInPlace(fx.get(), s, 512);
        for (const auto& channel : s.ch)
            for (const float x : channel)
                result.outPeak = std::max(result.outPeak, std::fabs(x));
    }
    return result;
}
} // namespace

TEST(MaxiFxTest, SwitchingBothSwitchesNeverLetsTheDrivenSignalPastTheCeiling)
{
    // While the limiter is off, each enable fade must leave it alone: the fade that switches it
    // back on starts from its banks holding silence, with the unlimited part fading out.
    const std::vector<std::vector<std::string>> plans = {
        {"-", "L0", "-", "E0", "-", "E1", "-", "E0", "-", "E1", "-", "L1", "-", "-"},
        {"-", "L0", "E0", "E1", "E0", "E1", "E0", "E1", "L1", "-"},
        {"-", "L0", "E0", "-", "E1", "E0", "E1", "-", "E0", "L1", "E1", "-"},
        {"-", "L0", "E0", "E1", "L1", "L0", "E0", "E1", "E0", "E1", "L1", "-"},
    };
    const float ceiling = static_cast<float>(std::pow(10.0, -0.1 / 20.0)) * (1.0f + 1e-6f);
    for (const auto& plan : plans)
    {
        std::string name;
        for (const auto& step : plan)
            name += step + " ";
        SCOPED_TRACE(name);
        const SwitchRun run = runSwitchPlan(plan);
        EXPECT_LE(run.outPeak, std::max(run.inPeak, ceiling));
    }
}

TEST(MaxiFxTest, SecondEnableChangeWaitsForTheFirstSegment)
{
    // Blocks of 16 frames at 44100 Hz: the 44-frame segment takes three blocks.
    MaxiPtr fx = startedWithoutDither(44100.0f, 1);
    // The one buffer is reused for all blocks; the test looks at state only, not at samples.
    Signal s(1, 16);
    auto block = [&]
    {
        std::vector<float*> p = s.at(0);
        fx->run(p.data(), p.data(), 16);
    };

    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    block(); // takes 0 over: start step, 16 segment frames
    // 44 - 16 = 28 frames remain.
    EXPECT_EQ(fx->segFramesLeft, 28u);
    EXPECT_EQ(fx->params[kMaxiParamEnable].value, 0.0f);
    // The parameter already holds the new value, but the reported state follows only when the
    // segment ends.
    EXPECT_EQ(fx->getEnableState(), 1);

    setParam(fx.get(), kMaxiParamEnable, 1.0f);
    block(); // 16 more segment frames; the new value waits
    // A waiting change stays marked until the running segment is over, so two fades cannot
    // overlap.
    EXPECT_EQ(fx->params[kMaxiParamEnable].dirty.load(), 1);
    EXPECT_EQ(fx->params[kMaxiParamEnable].value, 0.0f);
    block(); // the last 12 segment frames, the apply step, 4 steady frames
    EXPECT_EQ(fx->segFramesLeft, 0u);
    EXPECT_EQ(fx->getEnableState(), 0);
    // The four steady frames in that block do not take the change over; that happens at the start
    // of the next one.
    EXPECT_EQ(fx->params[kMaxiParamEnable].dirty.load(), 1);

    block(); // now the second change starts its own segment
    EXPECT_EQ(fx->params[kMaxiParamEnable].dirty.load(), 0);
    EXPECT_EQ(fx->params[kMaxiParamEnable].value, 1.0f);
    EXPECT_EQ(fx->segFramesLeft, 28u);
    EXPECT_EQ(fx->getEnableState(), 0);
    block();
    block();
    EXPECT_EQ(fx->getEnableState(), 1);
}

TEST(MaxiFxTest, EnableValueBetweenZeroAndOneSettlesWhereItFaded)
{
    // A value such as 0.5 (a damaged preset) fades the processed path in; the apply step must
    // agree and leave the effect on.
    MaxiPtr fx = startedWithoutDither(44100.0f, 2);
    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    Signal s(2, 256);
    // 256 frames are longer than the 44-frame segment, so the fade out is complete before the next
    // change.
    runInPlace(fx.get(), s, 256);
    ASSERT_EQ(fx->getEnableState(), 0);
    setParam(fx.get(), kMaxiParamEnable, 0.5f);
    runInPlace(fx.get(), s, 256);
    EXPECT_EQ(fx->wetRamp->gain, 1.0f);
    EXPECT_EQ(fx->getEnableState(), 1);
}

TEST(MaxiFxTest, ResetDuringASegmentAppliesTheChangeAtOnce)
{
    MaxiPtr fx = startedWithoutDither(44100.0f, 2);
    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    Signal s(2, 10);
    // Ten frames leave 34 of the 44 still to run.
    runInPlace(fx.get(), s, 10);
    ASSERT_GT(fx->segFramesLeft, 0u);
    // Reset does not drop the half-done change: it finishes it, puts the gains at their end values
    // without a ramp and empties the queue.
    fx->reset();
    EXPECT_EQ(fx->segFramesLeft, 0u);
    EXPECT_TRUE(fx->eventQueue.isEmpty());
    EXPECT_FALSE(fx->started);
    EXPECT_EQ(fx->getEnableState(), 0);
    EXPECT_EQ(fx->wetRamp->gain, 0.0f);
    EXPECT_EQ(fx->dryRamp->gain, 1.0f);
    EXPECT_FALSE(fx->wetRamp->isRamping());
    EXPECT_FALSE(fx->dryRamp->isRamping());
}

TEST(MaxiFxTest, ChangesBeforeTheFirstBlockApplyAtOnce)
{
    MaxiPtr fx = makeMaxi(44100.0f, 2);
    setParam(fx.get(), kMaxiParamLimitEnable, 0.0f);
    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    // Eight frames are fewer than a segment, so a fade started by mistake would still be visible
    // in segFramesLeft.
    Signal s(2, 8);
    runInPlace(fx.get(), s, 8);
    // Taken over before the object started: no segment, no queued step.
    EXPECT_EQ(fx->limiterState, 0);
    EXPECT_EQ(fx->getEnableState(), 0);
    EXPECT_EQ(fx->segFramesLeft, 0u);
    EXPECT_TRUE(fx->eventQueue.isEmpty());
    EXPECT_EQ(fx->limBypassRamp->gain, 1.0f);
    EXPECT_EQ(fx->dryRamp->gain, 1.0f);
}

TEST(MaxiFxTest, PeakMetersStereoAndMono)
{
    struct Row
    {
        int channels;
        float peak0;
        float peak1;
        float expect0;
        float expect1;
    };
    // A mono effect gives its one channel in both outputs.
    const Row rows[] = {{2, 0.5f, 0.25f, -6.0206f, -12.0412f},
                        {2, 0.0f, 1.0f, -144.0f, 0.0f},
                        {1, 0.125f, 0.0f, -18.0618f, -18.0618f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.channels);
        MaxiPtr fx = makeMaxi(44100.0f, row.channels);
        setParam(fx.get(), kMaxiParamDithEnable, 0.0f);
        // With the limiter off the signal leaves undelayed and undriven, so both meters must give
        // the same reading.
        setParam(fx.get(), kMaxiParamLimitEnable, 0.0f);
        Signal s(row.channels, 300);
        // A negative peak, since the meter goes by magnitude.
        s.ch[0][100] = -row.peak0;
        if (row.channels == 2)
            s.ch[1][200] = row.peak1;
        runInPlace(fx.get(), s, 300);

        for (bool input : {true, false})
        {
            SCOPED_TRACE(input);
            // Starts at a value no row expects, so an output left unwritten would be noticed.
            float db0 = 1.0f;
            float db1 = 1.0f;
            EXPECT_TRUE(input ? fx->readInputMeter(&db0, &db1) : fx->readOutputMeter(&db0, &db1));
            EXPECT_NEAR(db0, row.expect0, 1e-3);
            EXPECT_NEAR(db1, row.expect1, 1e-3);
            // A second read without processing in between has nothing new.
            EXPECT_FALSE(input ? fx->readInputMeter(&db0, &db1) : fx->readOutputMeter(&db0, &db1));
            EXPECT_EQ(db0, -144.0f);
            EXPECT_EQ(db1, -144.0f);
        }
    }
}

TEST(MaxiFxTest, SilenceReadsMinus144AndBypassStopsTheMeters)
{
    MaxiPtr fx = startedWithoutDither(44100.0f, 2);
    float db0 = 0.0f;
    float db1 = 0.0f;
    // Takes away the reading left by the starting block, so the next one covers only the 100
    // frames below.
    fx->readInputMeter(&db0, &db1);
    Signal s(2, 100);
    runInPlace(fx.get(), s, 100);
    EXPECT_TRUE(fx->readInputMeter(&db0, &db1));
    EXPECT_EQ(db0, -144.0f);
    EXPECT_EQ(db1, -144.0f);

    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    runInPlace(fx.get(), s, 100); // the segment still meters
    // These three reads discard what the segment collected; otherwise the checks after the loud
    // signal would see it as new.
    fx->readInputMeter(&db0, &db1);
    fx->readOutputMeter(&db0, &db1);
    fx->readGainReduction(&db0, &db1);
    Signal loud = sine(2, 2000, 44100.0, 500.0, 0.9);
    runInPlace(fx.get(), loud, 256);
    EXPECT_FALSE(fx->readInputMeter(&db0, &db1));
    EXPECT_FALSE(fx->readOutputMeter(&db0, &db1));
    EXPECT_FALSE(fx->readGainReduction(&db0, &db1));
    // The last read was the gain reduction, whose empty reading is 0 dB and not -144.
    EXPECT_EQ(db0, 0.0f);
}

TEST(MaxiFxTest, GainReductionStereoAndMono)
{
    // Threshold -12 dB, ceiling -0.01 dB: a 0.5 sine is driven to about 1.99 and must come
    // down by about 6 dB.
    const double expected =
        20.0 * std::log10(std::pow(10.0, -0.01 / 20.0) / (0.5 * std::pow(10.0, 11.99 / 20.0)));
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        MaxiPtr fx = makeMaxi(44100.0f, channels);
        setParam(fx.get(), kMaxiParamDithEnable, 0.0f);
        setParam(fx.get(), kMaxiParamThresh, -12.0f);
        setParam(fx.get(), kMaxiParamOutLevel, -0.01f);
        float db0 = 1.0f;
        float db1 = 1.0f;
        // Before any block there is nothing to read, and both values are set to 0.
        EXPECT_FALSE(fx->readGainReduction(&db0, &db1));
        EXPECT_EQ(db0, 0.0f);
        EXPECT_EQ(db1, 0.0f);

        Signal s = sine(channels, 8820, 44100.0, 1000.0, 0.5);
        runInPlace(fx.get(), s, 441);
        EXPECT_TRUE(fx->readGainReduction(&db0, &db1));
        EXPECT_NEAR(db0, expected, 0.15);
        // Both outputs carry the same reduction, in stereo as well as in mono, even though the
        // stereo channels differ in phase.
        EXPECT_EQ(db0, db1);
        EXPECT_FALSE(fx->readGainReduction(&db0, &db1));
        EXPECT_EQ(db0, 0.0f);

        // Silence long after the release: frames ran, nothing reduced.
        Signal quiet(channels, 44100);
        runInPlace(fx.get(), quiet, 512);
        // Discards the reduction gathered while the tail was still releasing, so the final read
        // covers only the last 512 frames.
        fx->readGainReduction(&db0, &db1);
        Signal more(channels, 512);
        runInPlace(fx.get(), more, 512);
        EXPECT_TRUE(fx->readGainReduction(&db0, &db1));
        EXPECT_LE(db0, 0.0f);
        EXPECT_GT(db0, -0.01f);
    }
}

TEST(MaxiFxTest, HighestCeilingAndShapeIndexClamp)
{
    MaxiPtr fx = makeMaxi(44100.0f, 2);
    setParam(fx.get(), kMaxiParamOutLevel, 5.0f); // clamped to -0.01 dB on take-over
    setParam(fx.get(), kMaxiParamDithShape, 11.0f);
    Signal s(2, 8);
    runInPlace(fx.get(), s, 8);
    EXPECT_NEAR(fx->limiter->ceiling, 0.99885, 1e-5);
    EXPECT_STREQ(fx->dither->shape->name, "96 kHz Ultra");

    // An index beyond the table selects its last row.
    fx->params[kMaxiParamDithShape].value = 14.0f;
    MaxiFx::onDitherShape(&fx->params[kMaxiParamDithShape], fx.get());
    EXPECT_EQ(fx->dither->shape, NoiseShapeGet(11));
    fx->params[kMaxiParamDithShape].value = 0.0f;
    MaxiFx::onDitherShape(&fx->params[kMaxiParamDithShape], fx.get());
    EXPECT_STREQ(fx->dither->shape->name, "Flat");
}

TEST(MaxiFxTest, BypassDelayRequestIsCrossfadedOnlyWhileDisabled)
{
    MaxiPtr fx = startedWithoutDither(44100.0f, 2);
    fx->setBypassDelay(100);
    // While the effect is on the bypass path is not heard, so the new delay is only noted and
    // needs no crossfade.
    EXPECT_EQ(fx->bypassDelay->lines[0]->crossfadeNeeded.load(), 0);
    EXPECT_EQ(fx->bypassDelay->lines[1]->requestedDelay.load(), 100u);
    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    Signal s(2, 256);
    runInPlace(fx.get(), s, 256);
    // The crossfade flag depends on this state, so the fade out must have finished first.
    ASSERT_EQ(fx->getEnableState(), 0);
    fx->setBypassDelay(-5); // no negative delay
    EXPECT_EQ(fx->bypassDelay->lines[0]->crossfadeNeeded.load(), 1);
    EXPECT_EQ(fx->bypassDelay->lines[0]->requestedDelay.load(), 0u);
}

TEST(MaxiFxTest, ResetClearsTheSignalState)
{
    MaxiPtr fx = startedWithoutDither(44100.0f, 2);
    Signal loud = sine(2, 2000, 44100.0, 500.0, 0.9);
    runInPlace(fx.get(), loud, 512);
    fx->reset();
    // Silence in, silence out: neither the limiter's banks nor the bypass lines hold audio.
    Signal s(2, 400);
    // 400 frames are more than the limiter's delay of 132, so leftover audio would come out within
    // this run.
    runInPlace(fx.get(), s, 400);
    for (size_t i = 0; i < s.frames(); ++i)
        ASSERT_EQ(s.ch[0][i], 0.0f) << i;
    setParam(fx.get(), kMaxiParamEnable, 0.0f);
    runInPlace(fx.get(), s, 400);
    for (size_t i = 0; i < s.frames(); ++i)
        ASSERT_EQ(s.ch[1][i], 0.0f) << i;
}

TEST(MaxiFxTest, SeparateInputAndOutputBuffers)
{
    // Not in place: the input stays as it was (apart from the meter's flush of tiny values)
    // and the output carries the result.
    MaxiPtr fx = startedWithoutDither(44100.0f, 2);
    setParam(fx.get(), kMaxiParamLimitEnable, 0.0f);
    Signal warm(2, 256);
    // Lets the 44-frame limiter fade pass on silence, so the compared block is in the steady state
    // throughout.
    runInPlace(fx.get(), warm, 256);
    Signal in = sine(2, 512, 44100.0, 700.0, 0.3);
    // Below the 1e-10 limit. The flush writes into the caller's input buffer, so inputs must be
    // writable even when the output is separate.
    in.ch[0][5] = 1e-12f;
    const Signal original = in;
    Signal out(2, 512);
    std::vector<float*> pi = in.at(0);
    std::vector<float*> po = out.at(0);
    fx->run(pi.data(), po.data(), 512);
    EXPECT_EQ(in.ch[0][5], 0.0f);
    for (size_t i = 0; i < 512; ++i)
    {
        ASSERT_EQ(in.ch[0][i], flushed(original.ch[0][i]));
        // Compared with the input after the run, which already holds the flushed samples.
        ASSERT_EQ(out.ch[0][i], in.ch[0][i]);
        ASSERT_EQ(out.ch[1][i], in.ch[1][i]);
    }
}
