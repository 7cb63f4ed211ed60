// The output meter while "True Peak" is on: it reads the output's true peak (checked against
// the sine's known peak and against this test's own 16x oversampling), also for peaks that
// end a block, for every block size, mono and stereo; with the mode off it reads the sample
// peak; switched on while running, its first reading is already right; with the limiter on it
// takes the limiter's reading of each window.
#include "MaxiFx.h"
#include "TruePeakMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using truepeak_measure::kPi;

struct FxDeleter
{
    void operator()(MaxiFx* fx) const { delete fx; }
};
using MaxiPtr = std::unique_ptr<MaxiFx, FxDeleter>;

using Channels = std::vector<std::vector<float>>;

double toDb(double x)
{
    return 20.0 * std::log10(x);
}

// ---- The maximizer ----

// Limiter and dither off, so the output is the input and its peaks are known; or the limiter
// on at threshold -12 dB and ceiling -1 dB.
MaxiPtr makeMaxi(float rate, int channels, bool limiter, bool truePeak)
{
    MaxiPtr fx(MaxiFx::create(rate, channels));
    EXPECT_NE(fx, nullptr);
    if (fx == nullptr)
        return fx;
    fx->params[kMaxiParamDithEnable].setPending(0.0f);
    fx->params[kMaxiParamLimitEnable].setPending(limiter ? 1.0f : 0.0f);
    fx->params[kMaxiParamThresh].setPending(-12.0f);
    fx->params[kMaxiParamOutLevel].setPending(-1.0f);
    fx->params[kMaxiParamTruePeak].setPending(truePeak ? 1.0f : 0.0f);
    return fx;
}

// Runs s through in place in blocks of the given sizes (cycled); keeps a copy of the output.
void run(MaxiFx* fx, Channels& s, const std::vector<size_t>& blocks)
{
    const size_t frames = s[0].size();
    size_t which = 0;
    for (size_t pos = 0; pos < frames;)
    {
        const size_t n = std::min(blocks[which++ % blocks.size()], frames - pos);
        float* p[2] = {};
        for (size_t ch = 0; ch < s.size(); ++ch)
            p[ch] = s[ch].data() + pos;
        fx->run(p, p, n);
        pos += n;
    }
}

// The louder channel's reading in dB.
float readDb(MaxiFx* fx)
{
    float a = -144.0f, b = -144.0f;
    EXPECT_TRUE(fx->readOutputMeter(&a, &b));
    return std::max(a, b);
}

// A sine at a quarter of the rate, 45 degrees into its cycle: every sample lies at 1/sqrt(2)
// of its amplitude, 3 dB below the peak between the samples.
Channels quarterRateSine(int channels, size_t frames, double amplitude)
{
    Channels s(static_cast<size_t>(channels), std::vector<float>(frames));
    for (size_t ch = 0; ch < s.size(); ++ch)
        for (size_t i = 0; i < frames; ++i)
            s[ch][i] = static_cast<float>(amplitude * std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0 + kPi * static_cast<double>(ch)));
    return s;
}

// Bright noise from a fixed generator (white noise with a zero at half the rate), whose
// samples miss the peaks between them.
Channels brightNoise(int channels, size_t frames, double gain, uint32_t seed)
{
    Channels s(static_cast<size_t>(channels), std::vector<float>(frames));
    uint32_t state = seed;
    for (size_t ch = 0; ch < s.size(); ++ch)
    {
        double last = 0.0;
        for (size_t i = 0; i < frames; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const double w = static_cast<double>(state) / 4294967296.0 - 0.5;
            s[ch][i] = static_cast<float>(gain * (w + last));
            last = w;
        }
    }
    return s;
}

Channels silence(int channels, size_t frames)
{
    return Channels(static_cast<size_t>(channels), std::vector<float>(frames, 0.0f));
}
} // namespace

TEST(TruePeakMeterTest, TheOutputMeterReadsTheTruePeakWithTheModeOnAndTheSamplePeakWithItOff)
{
    const double amplitude = 0.5;
    const double trueDb = toDb(amplitude);
    const double sampleDb = toDb(amplitude / std::sqrt(2.0));
    const std::vector<std::vector<size_t>> blockLists = {{1}, {7, 300, 2}, {64}, {512}, {4096}, {255, 257, 1000}};
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (int channels : {1, 2})
            for (const auto& blocks : blockLists)
                for (bool on : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, first block " << blocks[0]
                                                    << (on ? ", mode on" : ", mode off"));
                    MaxiPtr fx = makeMaxi(rate, channels, false, on);
                    ASSERT_NE(fx, nullptr);
                    Channels warm = quarterRateSine(channels, 2000, amplitude);
                    run(fx.get(), warm, blocks);
                    readDb(fx.get());
                    // Carry on with the same cycle (2000 is a whole number of periods).
                    Channels s = quarterRateSine(channels, 6000, amplitude);
                    run(fx.get(), s, blocks);
                    EXPECT_NEAR(readDb(fx.get()), on ? trueDb : sampleDb, 0.03);
                }
}

TEST(TruePeakMeterTest, OnBrightNoiseTheMeterReadsWhatSixteenfoldOversamplingMeasures)
{
    for (float rate : {44100.0f, 96000.0f})
        for (int channels : {1, 2})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch");
            MaxiPtr fx = makeMaxi(rate, channels, false, true);
            ASSERT_NE(fx, nullptr);
            Channels s = brightNoise(channels, 20000, 0.5, 12345u);
            run(fx.get(), s, {333});
            const float reading = readDb(fx.get());
            double measured = 0.0, samplePeak = 0.0;
            for (const auto& c : s)
            {
                measured = std::max(measured, truepeak_measure::truePeak(c, 0, c.size()));
                for (float v : c)
                    samplePeak = std::max(samplePeak, std::fabs(static_cast<double>(v)));
            }
            // Only a case where the two differ shows which one the meter reads.
            ASSERT_GT(toDb(measured) - toDb(samplePeak), 0.2);
            EXPECT_NEAR(reading, toDb(measured), 0.1);
        }
}

TEST(TruePeakMeterTest, APeakAtTheEndOfABlockIsReadAfterTheNextBlock)
{
    // A Hann-shaped burst of the quarter-rate sine whose last sample ends a block: its peak
    // between the samples needs samples of the next block, so it comes with the next read.
    const float rate = 48000.0f;
    MaxiPtr fx = makeMaxi(rate, 2, false, true);
    ASSERT_NE(fx, nullptr);
    Channels quiet = silence(2, 1000);
    run(fx.get(), quiet, {1000});
    readDb(fx.get());

    const size_t burst = 16;
    Channels block = silence(2, 1000);
    for (size_t i = 0; i < burst; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / burst);
        for (size_t ch = 0; ch < 2; ++ch)
            block[ch][1000 - burst + i] =
                static_cast<float>(0.8 * w * std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0));
    }
    std::vector<float> whole(200, 0.0f);
    whole.insert(whole.end(), block[0].end() - static_cast<long>(burst), block[0].end());
    whole.insert(whole.end(), 200, 0.0f);
    const double measured = truepeak_measure::truePeak(whole, 0, whole.size());

    run(fx.get(), block, {1000});
    const float first = readDb(fx.get());
    Channels after = silence(2, 64);
    run(fx.get(), after, {64});
    const float second = readDb(fx.get());
    EXPECT_NEAR(std::max(first, second), toDb(measured), 0.1);
    // The burst's last samples and the peaks around them are read only once the next block
    // has brought the samples after them.
    EXPECT_NEAR(second, toDb(measured), 0.1);
}

TEST(TruePeakMeterTest, SwitchedOnWhileRunningTheFirstReadingIsAlreadyTheTruePeak)
{
    const double amplitude = 0.5;
    MaxiPtr fx = makeMaxi(44100.0f, 2, false, false);
    ASSERT_NE(fx, nullptr);
    Channels s = quarterRateSine(2, 4000, amplitude);
    run(fx.get(), s, {500});
    EXPECT_NEAR(readDb(fx.get()), toDb(amplitude / std::sqrt(2.0)), 0.01);
    fx->params[kMaxiParamTruePeak].setPending(1.0f);
    // The next block continues the sine; the history kept while off makes its reading whole,
    // with no step out of silence at its start.
    Channels next = quarterRateSine(2, 64, amplitude);
    run(fx.get(), next, {64});
    EXPECT_NEAR(readDb(fx.get()), toDb(amplitude), 0.03);
}

// With the limiter on, the meter takes the output's true peak from the limiter's own reading of
// each window (its grid values times the gains the samples leave with) instead of scanning the
// output again: the readings follow this test's 16x measure of the limited output, over the
// bright noise whose samples miss its peaks and the quarter-rate sine, for every block size;
// and around a switch of the mode while running (when the output is scanned) no reading comes
// out above what the output holds.
TEST(TruePeakMeterTest, WithTheLimiterOnTheMeterReadsTheLimitedOutputsTruePeak)
{
    const size_t frames = 24000;
    struct Case
    {
        const char* name;
        Channels input;
    };
    for (float rate : {44100.0f, 96000.0f})
        for (int channels : {1, 2})
            for (const std::vector<size_t>& blocks : std::vector<std::vector<size_t>>{{512}, {64}, {7, 300, 2}})
            {
                const Case cases[] = {{"bright noise", brightNoise(channels, frames, 1.2, 777u)},
                                      {"quarter-rate sine", quarterRateSine(channels, frames, 0.9)}};
                for (const Case& c : cases)
                {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << rate << " Hz, " << channels << " ch, first block "
                                                    << blocks[0]);
                    MaxiPtr fx = makeMaxi(rate, channels, true, true);
                    ASSERT_NE(fx, nullptr);
                    Channels s = c.input;
                    // The first 4000 frames settle the limiter; the meter reads the rest.
                    const size_t settle = 4000;
                    Channels head(s.size()), tail(s.size());
                    for (size_t ch = 0; ch < s.size(); ++ch)
                    {
                        head[ch].assign(s[ch].begin(), s[ch].begin() + static_cast<long>(settle));
                        tail[ch].assign(s[ch].begin() + static_cast<long>(settle), s[ch].end());
                    }
                    run(fx.get(), head, blocks);
                    readDb(fx.get());
                    run(fx.get(), tail, blocks);
                    const float reading = readDb(fx.get());
                    double measured = 0.0;
                    for (const auto& ch : tail)
                        measured = std::max(measured, truepeak_measure::truePeak(ch, 0, ch.size()));
                    EXPECT_NEAR(reading, toDb(measured), 0.1);
                }
            }

    // The mode switched off and on again while the limiter runs (the meter reads the output
    // itself while the mode fades and until the limiter has read two windows again): every
    // read with the mode on follows what the output of its blocks holds, measured with the
    // samples around them.
    MaxiPtr fx = makeMaxi(48000.0f, 2, true, true);
    ASSERT_NE(fx, nullptr);
    const size_t part = 3000;
    Channels all = brightNoise(2, 6 * part + 64, 1.2, 777u);
    Channels out(2);
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const bool on = round != 2;
        fx->params[kMaxiParamTruePeak].setPending(on ? 1.0f : 0.0f);
        Channels block(2);
        for (size_t ch = 0; ch < 2; ++ch)
            block[ch].assign(all[ch].begin() + static_cast<long>(round * part),
                             all[ch].begin() + static_cast<long>((round + 1) * part));
        run(fx.get(), block, {256});
        const float reading = readDb(fx.get());
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].insert(out[ch].end(), block[ch].begin(), block[ch].end());
        if (!on || round == 0)
            continue;
        // This round's output and the 64 frames before it; its last peaks wait for the next.
        double measured = 0.0;
        for (const auto& ch : out)
            measured = std::max(measured, truepeak_measure::truePeak(ch, ch.size() - part - 64, ch.size() - 64));
        EXPECT_NEAR(reading, toDb(measured), 0.1);
    }
}
