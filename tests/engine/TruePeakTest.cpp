// The "True Peak" mode through the effect shell: the output's true peak, measured here by 16x
// oversampling with a filter of this test's own (stopband beyond 100 dB), stays within 0.05 dB
// of the ceiling on hard signals at every rate, mono and stereo, for any block size;
// below the threshold the mode is a plain delay; the reported latency is the audio's delay;
// switching the mode while running does not click. Also: the SIMD reader gives the scalar
// reader's bits. Self-contained (no POSIX), so the Windows builds run it under Wine.
#include "KaMaxiC.h"

#include "FxUIParam.h"
#include "MaxiLimiter.h"
#include "TruePeak.h"
#include "TruePeakMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using truepeak_measure::kPi;
using truepeak_measure::truePeak;
constexpr double kThresholdDb = -12.0;
constexpr double kCeilingDb = -1.0;
const double kRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};

double toDb(double x)
{
    return 20.0 * std::log10(x);
}

// ---- Signals ----

enum SignalKind
{
    kPink,
    kQuarterRateSine,
    kSquare,
    kBursts,
    kNearNyquistSine,
    kSignalCount
};
const char* const kSignalNames[kSignalCount] = {"driven pink noise", "sine at fs/4, phase 45 deg",
                                                "full-scale square", "alternating +-1 bursts",
                                                "sine at 0.4513 fs"};

std::vector<float> makeSignal(SignalKind kind, double rate, size_t frames, int channel)
{
    std::vector<float> s(frames, 0.0f);
    switch (kind)
    {
        case kPink:
        {
            // White noise from a fixed LCG through Kellet's pink filter, about -6 dBFS peaks.
            uint32_t state = 0x2545f491u + 977u * static_cast<uint32_t>(channel);
            double b[7] = {};
            for (size_t i = 0; i < frames; ++i)
            {
                state = state * 1664525u + 1013904223u;
                const double w = static_cast<double>(state) / 4294967296.0 - 0.5;
                b[0] = 0.99886 * b[0] + w * 0.0555179;
                b[1] = 0.99332 * b[1] + w * 0.0750759;
                b[2] = 0.96900 * b[2] + w * 0.1538520;
                b[3] = 0.86650 * b[3] + w * 0.3104856;
                b[4] = 0.55000 * b[4] + w * 0.5329522;
                b[5] = -0.7616 * b[5] - w * 0.0168980;
                const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
                b[6] = w * 0.115926;
                s[i] = static_cast<float>(0.45 * pink);
            }
            break;
        }
        case kQuarterRateSine:
            for (size_t i = 0; i < frames; ++i)
                s[i] = static_cast<float>(std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0 + channel));
            break;
        case kSquare:
        {
            const double period = rate / 997.0;
            for (size_t i = 0; i < frames; ++i)
                s[i] = std::fmod(static_cast<double>(i) + 0.37 * channel * period, period) < period / 2.0 ? 1.0f
                                                                                                           : -1.0f;
            break;
        }
        case kBursts:
            // 24 samples of +1, -1, ... every 400 samples, the bursts of the two channels apart.
            for (size_t i = 0; i < frames; ++i)
            {
                const size_t k = (i + 150u * static_cast<size_t>(channel)) % 400u;
                if (k < 24)
                    s[i] = (k % 2 == 0) ? 1.0f : -1.0f;
            }
            break;
        case kNearNyquistSine:
            for (size_t i = 0; i < frames; ++i)
                s[i] = static_cast<float>(std::sin(2.0 * kPi * 0.4513 * static_cast<double>(i) + 0.3 + channel));
            break;
        default:
            break;
    }
    return s;
}

// ---- The shell ----

std::unique_ptr<KaMaxiC> makeShell(double rate, int channels, bool truePeak)
{
    std::unique_ptr<KaMaxiC> shell(new KaMaxiC());
    KafxContext* ctx = new KafxContext();
    ctx->sampRate = static_cast<float>(rate);
    ctx->numIn = channels;
    ctx->numOut = channels;
    EXPECT_TRUE(shell->CreateEffect(ctx));
    for (int i = 0; i < kKaMaxiNumParams; ++i)
        shell->params[i].setPlainValue(kKaMaxiDefaultValues[i]);
    shell->params[kKaMaxiThreshold].setPlainValue(static_cast<float>(kThresholdDb));
    shell->params[kKaMaxiOutputLevel].setPlainValue(static_cast<float>(kCeilingDb));
    shell->params[kKaMaxiDitherEnable].setPlainValue(0.0f);
    shell->params[kKaMaxiTruePeak].setPlainValue(truePeak ? 1.0f : 0.0f);
    return shell;
}

// In place, in blocks; block sizes cycle through the list.
void run(KaMaxiC& shell, std::vector<std::vector<float>>& s, const std::vector<size_t>& blocks)
{
    const size_t frames = s[0].size();
    size_t which = 0;
    for (size_t pos = 0; pos < frames;)
    {
        const size_t n = std::min(blocks[which++ % blocks.size()], frames - pos);
        float* p[2] = {};
        for (size_t c = 0; c < s.size(); ++c)
            p[c] = s[c].data() + pos;
        shell.process(p, p, n);
        pos += n;
    }
}

std::vector<std::vector<float>> limited(SignalKind kind, double rate, int channels, bool truePeak,
                                        const std::vector<size_t>& blocks, size_t frames)
{
    std::vector<std::vector<float>> s;
    for (int c = 0; c < channels; ++c)
        s.push_back(makeSignal(kind, rate, frames, c));
    std::unique_ptr<KaMaxiC> shell = makeShell(rate, channels, truePeak);
    run(*shell, s, blocks);
    return s;
}

double outputTruePeakDb(const std::vector<std::vector<float>>& s)
{
    double peak = 0.0;
    for (const auto& c : s)
        peak = std::max(peak, truePeak(c, 0, c.size()));
    return toDb(peak);
}
} // namespace

TEST(TruePeakTest, TheMeasuringFilterReadsKnownPeaks)
{
    // Independent of the code under test: a sine whose samples miss its peak by 3 dB reads
    // its amplitude, and a full-scale sample train reads 0 dB.
    std::vector<float> x(2000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0));
    EXPECT_NEAR(toDb(truePeak(x, 0, x.size())), toDb(0.5), 0.002);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.8 * std::sin(2.0 * kPi * 0.4513 * static_cast<double>(i)));
    EXPECT_NEAR(toDb(truePeak(x, 0, x.size())), toDb(0.8), 0.002);
}

// Every SIMD scan this build and processor have (SSE2, AVX2), chosen in turn; the default
// choice comes back when the object goes.
struct EachKernel
{
    std::vector<int> kernels;
    EachKernel()
    {
        for (int k : {kTruePeakKernelSse2, kTruePeakKernelAvx2})
            if (TruePeakUseKernel(k))
                kernels.push_back(k);
        TruePeakUseKernel(-1);
    }
    ~EachKernel() { TruePeakUseKernel(-1); }
};

TEST(TruePeakTest, TheSimdReaderGivesTheScalarReadersBits)
{
    uint32_t state = 99u;
    std::vector<float> buffer(400);
    for (float& v : buffer)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
    }
    EachKernel each;
    ASSERT_FALSE(each.kernels.empty());
    for (int kernel : each.kernels)
    {
        ASSERT_TRUE(TruePeakUseKernel(kernel));
        for (size_t count = 0; count <= 70; ++count)
        {
            const float* x = buffer.data() + kTruePeakTaps + 5;
            std::vector<float> scalarGrid(count + 8, -1.0f);
            std::vector<float> simdGrid(count + 8, -2.0f);
            float scalarMax = -1.0f, simdMax = -2.0f;
            const float scalar = TruePeakScanScalar(x, count, scalarGrid.data() + 1, &scalarMax);
            EXPECT_EQ(TruePeakScan(x, count), scalar) << "kernel " << kernel << ", " << count;
            EXPECT_EQ(TruePeakScanGrid(x, count, simdGrid.data() + 1, &simdMax), scalar) << "kernel " << kernel << ", " << count;
            EXPECT_EQ(simdMax, scalarMax) << "kernel " << kernel << ", " << count;
            EXPECT_EQ(scalarMax, count == 0 ? 0.0f : *std::max_element(scalarGrid.begin(), scalarGrid.begin() + 1 + static_cast<long>(count)));
            for (size_t i = 0; count > 0 && i <= count; ++i) // from x[-1]'s interval on
                ASSERT_EQ(simdGrid[i], scalarGrid[i]) << "kernel " << kernel << ", " << count << ", entry " << i;
            // The padding after the last sample that is read does not count.
            std::vector<float> copy(buffer);
            for (size_t j = 0; j < 3; ++j)
                copy[kTruePeakTaps + 5 + count + kTruePeakTaps + j] = 1e30f;
            EXPECT_EQ(TruePeakScan(copy.data() + kTruePeakTaps + 5, count), scalar) << "kernel " << kernel << ", " << count;
        }
        EXPECT_EQ(TruePeakScan(buffer.data() + 20, 0), 0.0f);
    }
}

// Two channels scanned in one call give each channel's own scalar bits, also where one of them
// is silent (its work is skipped) and where their levels lie far apart (each has its own scale).
TEST(TruePeakTest, TwoChannelsInOneScanGiveEachChannelsScalarBits)
{
    uint32_t state = 7u;
    std::vector<float> loud(700), soft(700), silent(700, 0.0f);
    for (size_t i = 0; i < loud.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        loud[i] = static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
        soft[i] = static_cast<float>(1e-4 * std::sin(2.0 * kPi * 0.43 * static_cast<double>(i)));
    }
    struct Pair
    {
        const std::vector<float>* a;
        const std::vector<float>* b;
    };
    const Pair pairs[] = {{&loud, &soft}, {&soft, &loud}, {&silent, &loud}, {&loud, &silent}, {&silent, &silent}};
    EachKernel each;
    ASSERT_FALSE(each.kernels.empty());
    for (int kernel : each.kernels)
    {
        ASSERT_TRUE(TruePeakUseKernel(kernel));
        for (const Pair& pair : pairs)
            for (size_t count : {size_t{1}, size_t{9}, size_t{66}, size_t{130}, size_t{600}})
            {
                const float* x[2] = {pair.a->data() + 40, pair.b->data() + 40};
                std::vector<float> grids[2] = {std::vector<float>(count + 8, -2.0f), std::vector<float>(count + 8, -2.0f)};
                float* grid[2] = {grids[0].data() + 1, grids[1].data() + 1};
                float largest[2] = {-2.0f, -2.0f};
                float reading[2] = {-2.0f, -2.0f};
                TruePeakScanGridChannels(x, 2, count, grid, largest, reading);
                for (int c = 0; c < 2; ++c)
                {
                    std::vector<float> scalarGrid(count + 8, -1.0f);
                    float scalarMax = -1.0f;
                    const float scalar = TruePeakScanScalar(x[c], count, scalarGrid.data() + 1, &scalarMax);
                    EXPECT_EQ(reading[c], scalar) << "kernel " << kernel << ", channel " << c << ", " << count;
                    EXPECT_EQ(largest[c], scalarMax) << "kernel " << kernel << ", channel " << c << ", " << count;
                    for (size_t i = 0; i <= count; ++i)
                        ASSERT_EQ(grids[c][i], scalarGrid[i]) << "kernel " << kernel << ", channel " << c << ", " << count;
                }
                // One channel through the same entry.
                float one = -2.0f, oneMax = -2.0f;
                TruePeakScanGridChannels(x, 1, count, grid, &oneMax, &one);
                EXPECT_EQ(one, TruePeakScanScalar(x[0], count)) << "kernel " << kernel << ", " << count;
            }
    }
}

// Each sample's grid value is the largest magnitude of the sample and of the estimates after
// it: at least the sample, and at most the refined reading; with the one before, it covers
// the peaks on both sides of the sample.
TEST(TruePeakTest, ThePerSampleGridLiesBetweenTheSampleAndTheReading)
{
    std::vector<float> x(300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.7 * std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0));
    std::vector<float> grid(108, 0.0f);
    float largest = 0.0f;
    const float reading = TruePeakScanGrid(x.data() + 40, 100, grid.data() + 1, &largest);
    EXPECT_LE(largest, reading);
    for (size_t i = 0; i < 100; ++i)
    {
        EXPECT_GE(grid[i + 1], std::fabs(x[40 + i]));
        EXPECT_LE(grid[i + 1], reading);
        // The midpoints of a quarter-rate sine at 45 degrees are its peaks, every other one
        // (between the others it crosses zero): each sample has one beside it.
        EXPECT_NEAR(toDb(std::max(grid[i], grid[i + 1])), toDb(0.7), 0.01);
    }
    // A silent scan gives zeros.
    std::vector<float> quiet(300, 0.0f);
    EXPECT_EQ(TruePeakScanGrid(quiet.data() + 40, 100, grid.data() + 1, &largest), 0.0f);
    EXPECT_EQ(largest, 0.0f);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(grid[i + 1], 0.0f);
}

// Longer scans run in tiles and refine only the parts that can raise the reading: on signals
// whose level swings (so that most of the grid is skipped) and on noise, over tile edges, the
// SIMD reader still gives the scalar reader's bits, and a floor only ever raises the result.
TEST(TruePeakTest, LongScansAndFloorsGiveTheScalarReadersBits)
{
    uint32_t state = 7u;
    std::vector<float> noise(1400);
    std::vector<float> swinging(1400);
    for (size_t i = 0; i < noise.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        noise[i] = static_cast<float>(static_cast<double>(state) / 2147483648.0 - 1.0);
        // A tone near half the rate under a slow envelope, with a few lone spikes.
        const double envelope = 0.5 + 0.45 * std::sin(2.0 * kPi * static_cast<double>(i) / 333.0);
        swinging[i] = static_cast<float>(envelope * std::sin(2.0 * kPi * 0.43 * static_cast<double>(i)));
        if (i % 257 == 100)
            swinging[i] = 0.99f;
    }
    // Quiet noise with lone spikes at the first samples of scans' later tiles (every 128), the
    // largest one there, where a tile takes over the grid from the one before.
    std::vector<float> spikes(noise);
    for (float& v : spikes)
        v *= 0.05f;
    for (size_t at : {127u, 255u, 383u, 511u})
        spikes[kTruePeakTaps + 3 + at] = at == 255u ? 1.0f : 0.9f;
    EachKernel each;
    for (int kernel : each.kernels)
    {
        ASSERT_TRUE(TruePeakUseKernel(kernel));
        for (const std::vector<float>* buffer : {&noise, &swinging, &spikes})
        {
            for (size_t count : {71u, 127u, 128u, 129u, 130u, 255u, 256u, 300u, 513u, 1024u})
            {
                const float* x = buffer->data() + kTruePeakTaps + 3;
                const float scalar = TruePeakScanScalar(x, count);
                EXPECT_EQ(TruePeakScan(x, count), scalar) << "kernel " << kernel << ", " << count;
                for (float floor : {-1.0f, 0.0f, 0.5f * scalar, 0.95f * scalar, scalar, 1.01f * scalar, 4.0f})
                    EXPECT_EQ(TruePeakScanAbove(x, count, floor), std::max(std::max(floor, 0.0f), scalar))
                        << "kernel " << kernel << ", " << count << ", floor " << floor;
            }
        }
    }
    EXPECT_EQ(TruePeakScanAbove(noise.data() + 40, 0, 0.25f), 0.25f);
}

TEST(TruePeakTest, TheReaderFindsThePeakBetweenSamples)
{
    // A sine at a quarter of the rate with its samples at +-0.5: the peak 0.7071 lies midway.
    std::vector<float> x(200);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.7071067811865476 * std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0));
    const float reading = TruePeakScan(x.data() + 40, 100);
    // The design reads sine peaks within -0.04 ... +0.09 dB.
    EXPECT_NEAR(toDb(reading), toDb(0.7071067811865476), 0.09);
}

// The guarantee, signal by rate, mono and stereo, in 512-frame blocks; the table is printed.
TEST(TruePeakTest, TheOutputsTruePeakStaysWithinFiveHundredthsOfADecibelOverTheCeiling)
{
    std::printf("true peak of the output over the ceiling (dB), threshold %.0f dB, ceiling %.0f dB\n",
                kThresholdDb, kCeilingDb);
    std::printf("%-28s", "signal \\ rate");
    for (double rate : kRates)
        std::printf(" %9.1f", rate / 1000.0);
    std::printf("\n");
    for (int kind = 0; kind < kSignalCount; ++kind)
    {
        for (int channels : {1, 2})
        {
            std::printf("%-24s %s", kSignalNames[kind], channels == 1 ? "mono" : "st. ");
            for (double rate : kRates)
            {
                const size_t frames = static_cast<size_t>(rate * 0.25);
                const auto out = limited(static_cast<SignalKind>(kind), rate, channels, true, {512}, frames);
                const double over = outputTruePeakDb(out) - kCeilingDb;
                std::printf(" %+9.3f", over);
                EXPECT_LE(over, 0.05) << kSignalNames[kind] << " at " << rate << " Hz, " << channels << " ch";
                // Still limiting hard, not just quiet.
                EXPECT_GT(over, -0.6) << kSignalNames[kind] << " at " << rate << " Hz, " << channels << " ch";
            }
            std::printf("\n");
        }
    }
}

// Every block size gives the same output, so the guarantee above holds for all of them.
TEST(TruePeakTest, TheOutputDoesNotDependOnTheBlockSize)
{
    const std::vector<std::vector<size_t>> sizes = {{1}, {7}, {64}, {333}, {1, 2, 61, 5, 130}};
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        for (int channels : {1, 2})
        {
            for (SignalKind kind : {kPink, kBursts})
            {
                const size_t frames = static_cast<size_t>(rate * 0.1);
                const auto reference = limited(kind, rate, channels, true, {512}, frames);
                for (const auto& blocks : sizes)
                {
                    const auto out = limited(kind, rate, channels, true, blocks, frames);
                    for (int c = 0; c < channels; ++c)
                        ASSERT_TRUE(out[c] == reference[c])
                            << kSignalNames[kind] << " at " << rate << " Hz, " << channels << " ch, first block "
                            << blocks[0];
                }
            }
        }
    }
}

TEST(TruePeakTest, BelowTheThresholdTheModeIsTheDriveAndADelay)
{
    for (double rate : kRates)
    {
        for (int channels : {1, 2})
        {
            const size_t frames = static_cast<size_t>(rate * 0.05);
            std::vector<std::vector<float>> s;
            for (int c = 0; c < channels; ++c)
            {
                std::vector<float> x(frames);
                for (size_t i = 0; i < frames; ++i)
                    x[i] = static_cast<float>(0.1 * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(i) / rate + c));
                s.push_back(x);
            }
            const std::vector<std::vector<float>> in = s;
            std::unique_ptr<KaMaxiC> shell = makeShell(rate, channels, true);
            // Threshold -12 dB, ceiling -1 dB: 11 dB of drive leaves a -20 dBFS sine at -9 dBFS.
            const int latency = shell->getLatency();
            run(*shell, s, {100});
            const float drive = static_cast<float>(std::pow(10.0, kCeilingDb / 20.0)) /
                                static_cast<float>(std::pow(10.0, kThresholdDb / 20.0));
            for (int c = 0; c < channels; ++c)
            {
                double worst = 0.0;
                for (size_t i = static_cast<size_t>(latency); i < frames; ++i)
                    worst = std::max(worst, std::fabs(static_cast<double>(s[c][i]) -
                                                      static_cast<double>(drive * in[c][i - latency])));
                EXPECT_LE(worst, 1e-6) << rate << " Hz, channel " << c;
            }
        }
    }
}

TEST(TruePeakTest, TheReportedLatencyIsTheAudiosDelayAndAddsAtMostHalfAMillisecond)
{
    for (double rate : kRates)
    {
        std::unique_ptr<KaMaxiC> off = makeShell(rate, 2, false);
        std::unique_ptr<KaMaxiC> on = makeShell(rate, 2, true);
        const int added = on->getLatency() - off->getLatency();
        EXPECT_GT(added, 0) << rate;
        EXPECT_LE(added / rate, 0.0005) << rate;
        // An impulse well under the threshold comes out exactly the reported latency later.
        const size_t frames = static_cast<size_t>(on->getLatency()) + 200;
        std::vector<std::vector<float>> s(2, std::vector<float>(frames, 0.0f));
        s[0][50] = 0.01f;
        s[1][50] = -0.01f;
        run(*on, s, {37});
        size_t at = 0;
        for (size_t i = 0; i < frames; ++i)
            if (std::fabs(s[0][i]) > std::fabs(s[0][at]))
                at = i;
        EXPECT_EQ(at, 50u + static_cast<size_t>(on->getLatency())) << rate;
        std::printf("%.1f kHz: latency %d frames off, %d on: %d added (%.3f ms)\n", rate / 1000.0,
                    off->getLatency(), on->getLatency(), added, 1000.0 * added / rate);
    }
}

TEST(TruePeakTest, SwitchingTheModeWhileRunningDoesNotClick)
{
    for (double rate : {44100.0, 96000.0})
    {
        // A 200 Hz sine at -3 dBFS, limited: its largest step between samples is small, and a
        // jump of the delay by 12 frames would show as a step many times larger.
        std::unique_ptr<KaMaxiC> shell = makeShell(rate, 2, false);
        const size_t block = 64;
        const size_t frames = static_cast<size_t>(rate * 0.3);
        std::vector<std::vector<float>> s(2, std::vector<float>(frames));
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < frames; ++i)
                s[c][i] = static_cast<float>(0.7 * std::sin(2.0 * kPi * 200.0 * static_cast<double>(i) / rate + c));
        double steadyStep = 0.0;
        double worstStep = 0.0;
        float last[2] = {};
        bool on = false;
        for (size_t pos = 0, n = 0; pos < frames; pos += block, ++n)
        {
            if (n > 0 && n % 150 == 0)
            {
                on = !on;
                shell->params[kKaMaxiTruePeak].setPlainValue(on ? 1.0f : 0.0f);
            }
            float* p[2] = {s[0].data() + pos, s[1].data() + pos};
            const size_t len = std::min(block, frames - pos);
            shell->process(p, p, len);
            for (int c = 0; c < 2; ++c)
            {
                for (size_t i = 0; i < len; ++i)
                {
                    const double step = std::fabs(static_cast<double>(p[c][i] - last[c]));
                    last[c] = p[c][i];
                    if (pos + i < 1000)
                        continue; // the start from silence
                    worstStep = std::max(worstStep, step);
                    if (n < 150)
                        steadyStep = std::max(steadyStep, step);
                }
            }
        }
        ASSERT_GT(steadyStep, 0.0);
        EXPECT_LE(worstStep, 1.5 * steadyStep) << rate;
        EXPECT_EQ(shell->getLatency(), on ? MaxiLimiterLatencyForMode(static_cast<float>(rate), 1)
                                          : MaxiLimiterLatency(static_cast<float>(rate)));
    }
}
