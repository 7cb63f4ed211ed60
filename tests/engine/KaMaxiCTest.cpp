// Maximizer effect shell: record binding, latency, context refusals, data queries, and the
// whole chain driven through the shell as the processor drives it (ceiling, bit grid,
// click-free bypass, construction failures).
#include "KaMaxiC.h"

#include "EngineTestSupport.h"
#include "FxBlocks.h"
#include "FxUIParam.h"
#include "FxUIParamFormat.h"
#include "KaLog.h"
#include "KaMem.h"
#include "MaxiFx.h"
#include "NoiseShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The factory preset "Default", in record order.
const float kDefaultPreset[kKaMaxiNumParams] = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1};

// The context is allocated with new and never deleted by the tests, because CreateEffect keeps the
// pointer whether it accepts the context or refuses it. A caller that deleted it would leave
// shell.context dangling.
KafxContext* makeContext(float rate, int in, int out)
{
    KafxContext* ctx = new KafxContext();
    ctx->sampRate = rate;
    ctx->numIn = in;
    ctx->numOut = out;
    return ctx;
}

// With applyDefault false the records keep the values CreateEffect gives them, which differ from
// the preset: release 50 instead of 100, output level -3 instead of -0.1, dither on instead of
// off. The creation is checked with EXPECT_TRUE because the ASSERT macros return without a value
// and cannot be used in a function that returns one.
std::unique_ptr<KaMaxiC> makeShell(float rate, int channels, bool applyDefault = true)
{
    std::unique_ptr<KaMaxiC> shell(new KaMaxiC());
    EXPECT_TRUE(shell->CreateEffect(makeContext(rate, channels, channels)));
    // The preset lists ten values for eleven records. The language sets the remaining element to
    // 0, so the last record, "True Peak", is written as off.
    if (applyDefault)
        for (int i = 0; i < kKaMaxiNumParams; ++i)
            shell->params[i].setPlainValue(kDefaultPreset[i]);
    return shell;
}

using EngineTest::Signal;

// The channels of a test signal are 0.7 rad apart.
Signal sine(int channels, size_t frames, double rate, double freq, double amp)
{
    return EngineTest::sine(channels, frames, rate, freq, amp, 0.7);
}

// Sine plus uniform noise from a fixed LCG, so peaks land anywhere in the limiter's windows.
Signal noisySine(int channels, size_t frames, double rate, double amp)
{
    // The noise term lies between -amp/2 and +amp/2, so a sample can reach 1.5 times amp: 0.9 for
    // amp 0.6, 0.45 for amp 0.3. The generator state runs on from one channel to the next, which
    // gives each channel different noise, and its unsigned overflow is a defined wrap modulo 2^32.
    Signal s = sine(channels, frames, rate, 997.0, amp);
    uint32_t state = 12345u;
    for (auto& c : s.ch)
        for (float& x : c)
        {
            state = state * 1664525u + 1013904223u;
            x += static_cast<float>(amp * (static_cast<double>(state) / 4294967296.0 - 0.5));
        }
    return s;
}

// In place, as the processor calls the shell; from and to in frames.
void process(KaMaxiC* shell, Signal& s, size_t block, size_t from = 0, size_t to = SIZE_MAX)
{
    // The same pointers serve as input and output, so s is overwritten; tests that still need the
    // input must copy it first. The SIZE_MAX default is cut to the signal's length, and the last
    // block may be short: 4410 frames in blocks of 500 give eight full blocks and one of 410.
    EngineTest::runInPlaceBlocks(s, block, from, to,
                                 [shell](float* const* p, size_t n) { shell->process(p, p, n); });
}

// The third float of a query result carries a 32-bit integer, not a number to be read as a float:
// an integer 1 seen as a float would be a tiny denormal. Copying the bytes avoids an aliasing
// violation, and the -1 start value is neither of the expected answers 0 and 1.
int32_t validWord(const float* a)
{
    int32_t v = -1;
    std::memcpy(&v, &a[2], sizeof(v));
    return v;
}
} // namespace

TEST(KaMaxiCTest, RecordsShowTheTableAfterCreateEffect)
{
    // The preset is left out here, since the test compares the table's own defaults and makeShell
    // would otherwise overwrite them.
    std::unique_ptr<KaMaxiC> shell = makeShell(48000.0f, 2, false);
    MaxiFx* maxi = shell->getMaxi();
    ASSERT_NE(maxi, nullptr);
    ASSERT_EQ(shell->getNumParams(), 11);

    struct Row
    {
        const char* name;
        uint32_t flags;
        const FxUIParamFormat* format;
        float minimum;
        float maximum;
        float value;
    };
    const Row rows[kKaMaxiNumParams] = {{"Enable", 4, &kFxFmtSwitch, 0, 1, 1},
                                        {"Limiter Enable", 20, &kFxFmtSwitch, 0, 1, 1},
                                        {"Threshold", 0, &kFxFmtDb, -36, 0, -6},
                                        {"Release", 1, &kFxFmtRelease, 1, 1000, 50},
                                        {"Output Level", 0, &kFxFmtDb, -36, -0.01f, -3},
                                        {"Dither Enable", 4, &kFxFmtSwitch, 0, 1, 1},
                                        {"Bits", 4, &kFxFmtBits, 4, 24, 16},
                                        {"Noise Shape", 4, &kFxFmtNoiseShape, 0, 11, 1},
                                        {"Mute Dither", 4, &kFxFmtSwitch, 0, 1, 0},
                                        {"Auto Release", 4, &kFxFmtSwitch, 0, 1, 0},
                                        {"True Peak", 20, &kFxFmtSwitch, 0, 1, 0}};
    for (int i = 0; i < kKaMaxiNumParams; ++i)
    {
        const FxUIParam& r = shell->params[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(r.name, rows[i].name);
        EXPECT_EQ(r.flags, rows[i].flags);
        EXPECT_EQ(r.format, rows[i].format);
        // Each record must point at the effect parameter with the same index, so the record order
        // and the order of maxi->params have to change together.
        EXPECT_EQ(r.dspParam, &maxi->params[i]);
        EXPECT_EQ(r.minimum, rows[i].minimum);
        EXPECT_EQ(r.maximum, rows[i].maximum);
        EXPECT_EQ(r.value, rows[i].value);
        EXPECT_EQ(r.defaultValue, rows[i].value);
        EXPECT_EQ(r.skew, 1.0f);
        EXPECT_EQ(r.takeOverState, kFxUIParamTakeOverEngaged);
        // Both switches that change the latency report it.
        if (i == kKaMaxiLimiterEnable || i == kKaMaxiTruePeak)
        {
            EXPECT_EQ(r.callback, &KaMaxiC::onLimiterEnableChanged);
            EXPECT_EQ(r.userData, shell.get());
        }
        else
        {
            EXPECT_EQ(r.callback, nullptr);
        }
    }
    EXPECT_EQ(shell->queryIndex(), 0);
    EXPECT_FALSE(shell->queryFlag());
}

TEST(KaMaxiCTest, LatencyOverTheRatesWithTheLimiterOnAndOff)
{
    // The counts are close to 3 ms of audio but are not simply that time cut to whole frames:
    // 0.003 x 176400 is 529.2, while the row expects 528, four times the 132 frames at 44100 Hz.
    const struct
    {
        float rate;
        int latency;
    } rows[] = {{8000.0f, 24},   {22050.0f, 66},  {44100.0f, 132},  {48000.0f, 144},
                {88200.0f, 264}, {96000.0f, 288}, {176400.0f, 528}, {192000.0f, 576}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        std::unique_ptr<KaMaxiC> shell = makeShell(row.rate, 2, false);
        EXPECT_EQ(shell->getLatency(), row.latency);
        // No block is processed between a set and the following read, so the new latency has to be
        // in place when setPlainValue returns. That is the work of the callback bound to this
        // record and to "True Peak".
        shell->params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
        EXPECT_EQ(shell->getLatency(), 0);
        shell->params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
        EXPECT_EQ(shell->getLatency(), row.latency);
        // "True Peak" adds the interpolator's 22 frames, only while the limiter is on.
        shell->params[kKaMaxiTruePeak].setPlainValue(1.0f);
        EXPECT_EQ(shell->getLatency(), row.latency + 22);
        // "True Peak" stays on while the limiter goes off and on again. The latency must fall to 0
        // and then return with the 22 frames included, for example 154, 0, 154 at 44100 Hz.
        shell->params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
        EXPECT_EQ(shell->getLatency(), 0);
        shell->params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
        EXPECT_EQ(shell->getLatency(), row.latency + 22);
        shell->params[kKaMaxiTruePeak].setPlainValue(0.0f);
        EXPECT_EQ(shell->getLatency(), row.latency);
    }
}

TEST(KaMaxiCTest, LimiterEnableChangeLogsTheNewLatency)
{
    std::unique_ptr<KaMaxiC> shell = makeShell(48000.0f, 2, false);
    // Starting from off makes the later write a real change from 0 to 144 frames. This first
    // change happens before the capture exists, so its log line is not collected.
    shell->params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
    ASSERT_EQ(shell->getLatency(), 0);

    std::vector<std::string> lines;
    {
        EngineTest::LogCapture capture(kKaLogInfo, EngineTest::LogCapture::kKeepDecoration);
        shell->params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
        // The lines are copied out before the capture is destroyed at the end of this scope, since
        // the search below runs after it.
        lines = capture.lines();
    }

    EXPECT_EQ(shell->getLatency(), 144);
    bool found = false;
    // Both texts must occur in one and the same line; other captured lines are allowed and
    // ignored.
    for (const std::string& line : lines)
        found = found || (line.find("UpdateLatency: 144 samples") != std::string::npos &&
                          line.find("KaMaxiC") != std::string::npos);
    EXPECT_TRUE(found);
}

TEST(KaMaxiCTest, BypassPathFollowsTheReportedLatency)
{
    const float rate = 44100.0f;
    std::unique_ptr<KaMaxiC> shell = makeShell(rate, 1);
    shell->params[kKaMaxiEnable].setPlainValue(0.0f);
    Signal s(1, 4096);
    // The 4096 silent frames give the fade to bypass time to finish. Until the state is 0 the
    // output would still contain some of the processed path, and the exact comparisons below would
    // not hold.
    process(shell.get(), s, 256);
    ASSERT_EQ(shell->getMaxi()->getEnableState(), 0);

    // Returns how many frames later the impulse at frame 100 comes out, or -1 if it does not come
    // out at all. With a delay of 132 it appears at frame 232, and the 792 frames after that flush
    // it before the next call. The level must be exactly 0.5, as the bypass path applies no gain.
    auto impulseDelay = [&]()
    {
        Signal t(1, 1024);
        t.ch[0][100] = 0.5f;
        process(shell.get(), t, 128);
        int at = -1;
        for (size_t i = 0; i < t.frames(); ++i)
            if (t.ch[0][i] != 0.0f)
            {
                EXPECT_EQ(at, -1) << "a second non-zero sample at " << i;
                EXPECT_EQ(t.ch[0][i], 0.5f);
                at = static_cast<int>(i) - 100;
            }
        return at;
    };
    EXPECT_EQ(impulseDelay(), 132);

    // The limiter off while bypassed: the delay crossfades (512 frames) to none.
    shell->params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
    // The signal s is still silent, so running it again only lets the delay change settle. Its
    // 4096 frames are far longer than the 512-frame crossfade.
    process(shell.get(), s, 256);
    EXPECT_EQ(impulseDelay(), 0);
    shell->params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
    process(shell.get(), s, 256);
    EXPECT_EQ(impulseDelay(), 132);
}

TEST(KaMaxiCTest, UnsupportedContextsAreRefused)
{
    // NaN needs a row of its own because every ordered comparison with it is false: a check that
    // only rejects rates below the minimum or above the maximum would let it through. The finite
    // rows pin both ends of the range as accepted, 8000 and 192000 Hz, with 7999 and 192001
    // refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float rate;
        int in;
        int out;
        bool supported;
    } rows[] = {{nan, 2, 2, false},      {inf, 2, 2, false},       {-inf, 2, 2, false},
                {7999.0f, 2, 2, false},  {192001.0f, 2, 2, false}, {0.0f, 2, 2, false},
                {44100.0f, 0, 2, false}, {44100.0f, 3, 3, false},  {44100.0f, 3, 2, false},
                {44100.0f, 2, 3, false}, {8000.0f, 1, 1, true},    {192000.0f, 2, 2, true},
                {44100.0f, 1, 2, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, " << row.in << " in, " << row.out << " out");
        KaMaxiC shell;
        // A latency from an earlier effect stays as it was when a creation is refused.
        ASSERT_TRUE(shell.CreateEffect(makeContext(48000.0f, 2, 2)));
        // Deleting the effect leaves the reported latency at 144, the value for 48000 Hz. No
        // refused row uses that rate, so a latency wrongly recomputed from the refused context
        // would show up below.
        shell.DeleteEffect();
        ASSERT_EQ(shell.getLatency(), 144);

        KafxContext* ctx = makeContext(row.rate, row.in, row.out);
        EXPECT_EQ(shell.isContextSupported(ctx), row.supported);
        EXPECT_EQ(shell.CreateEffect(ctx), row.supported);
        EXPECT_EQ(shell.context, ctx); // kept either way
        if (row.supported)
        {
            EXPECT_NE(shell.effect, nullptr);
            // The remaining checks describe a refused creation: no effect, unbound records and an
            // untouched latency. They do not apply to a supported context.
            continue;
        }
        EXPECT_EQ(shell.effect, nullptr);
        EXPECT_EQ(shell.getLatency(), 144);
        for (int i = 0; i < kKaMaxiNumParams; ++i)
            EXPECT_EQ(shell.params[i].dspParam, nullptr);
        // Processing without an effect leaves the block alone.
        float sample = 0.25f;
        float* p = &sample;
        shell.process(&p, &p, 1);
        EXPECT_EQ(sample, 0.25f);
    }
}

TEST(KaMaxiCTest, RecordsAreBoundAgainAfterDeleteEffect)
{
    KaMaxiC shell;
    ASSERT_TRUE(shell.CreateEffect(makeContext(44100.0f, 2, 2)));
    shell.DeleteEffect();
    for (int i = 0; i < kKaMaxiNumParams; ++i)
        ASSERT_EQ(shell.params[i].dspParam, nullptr);
    // Safe to set with the effect gone; the latency callback sees no context.
    shell.params[kKaMaxiThreshold].setPlainValue(-12.0f);
    shell.params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
    shell.params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
    // Deleting alone keeps the last latency, as the refusal test shows. Here the callback has run
    // since then, and without a context it reports 0 although the limiter record ends at 1.
    EXPECT_EQ(shell.getLatency(), 0);

    ASSERT_TRUE(shell.CreateEffect(makeContext(96000.0f, 2, 2)));
    MaxiFx* maxi = shell.getMaxi();
    ASSERT_NE(maxi, nullptr);
    for (int i = 0; i < kKaMaxiNumParams; ++i)
        EXPECT_EQ(shell.params[i].dspParam, &maxi->params[i]);
    // The -12 written while no effect existed does not survive: binding to the new effect replaces
    // the record's value with that effect's own.
    EXPECT_EQ(shell.params[kKaMaxiThreshold].value, -6.0f); // the new effect's default
    EXPECT_EQ(shell.getLatency(), 288);

    shell.params[kKaMaxiThreshold].setPlainValue(-20.0f);
    Signal s(2, 64);
    process(&shell, s, 64);
    // The value is read from the effect only after a block has been processed, so the check holds
    // whether a change reaches the effect at once or with the next block.
    EXPECT_EQ(maxi->params[kMaxiParamThresh].value, -20.0f);
}

TEST(KaMaxiCTest, CreatingAgainReplacesTheEffect)
{
    KaMaxiC shell;
    ASSERT_TRUE(shell.CreateEffect(makeContext(44100.0f, 2, 2)));
    // There is deliberately no DeleteEffect between the two creations. The second context differs
    // in rate and channel count, so 144 frames and one input can only come from the replacement.
    ASSERT_TRUE(shell.CreateEffect(makeContext(48000.0f, 1, 1)));
    EXPECT_EQ(shell.getLatency(), 144);
    EXPECT_EQ(shell.params[0].dspParam, &shell.getMaxi()->params[0]);
    // Handing in the current context again must not free it under the shell.
    ASSERT_TRUE(shell.CreateEffect(shell.context));
    // Reading the rate through shell.context would touch freed memory if the shell released its
    // old context before noticing that the new one is the same object.
    EXPECT_EQ(shell.context->sampRate, 48000.0f);
    EXPECT_EQ(shell.getMaxi()->numIn, 1);
}

TEST(KaMaxiCTest, LevelQueriesStereoAndMono)
{
    for (int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        std::unique_ptr<KaMaxiC> shell = makeShell(44100.0f, channels);
        shell->params[kKaMaxiThreshold].setPlainValue(-12.0f);
        // A peak of 0.5 is 20 log10(0.5) = -6.02 dB, the input level expected below. The input is
        // measured before any gain, so the threshold does not affect it.
        Signal s = sine(channels, 8192, 44100.0, 1000.0, 0.5);
        process(shell.get(), s, 512);

        float a[3] = {1.0f, 1.0f, 1.0f};
        EXPECT_EQ(shell->getData(kKaMaxiQueryInputLevels, 0, 0, a, nullptr, 0.0f), 0);
        EXPECT_NEAR(a[0], -6.02, 0.05);
        EXPECT_NEAR(a[1], -6.02, 0.05);
        EXPECT_EQ(validWord(a), 1);

        // The limited output sits just under the -0.1 dB ceiling.
        shell->getData(kKaMaxiQueryOutputLevels, 0, 0, a, nullptr, 0.0f);
        EXPECT_LE(a[0], -0.1f + 1e-4f);
        EXPECT_GT(a[0], -0.5f);
        // Equality of the two levels is checked for mono only, where the single channel fills both
        // places. Stereo channels are 0.7 rad apart and their peaks may differ slightly.
        EXPECT_EQ(a[0], channels == 1 ? a[1] : a[0]);
        EXPECT_EQ(validWord(a), 1);

        // Driven by 11.9 dB, a 0.5 sine needs about 5.9 dB of reduction.
        shell->getData(kKaMaxiQueryGainReduction, 0, 0, a, nullptr, 0.0f);
        // The drive is output level minus threshold, -0.1 + 12 = 11.9 dB. It lifts the -6.02 dB
        // peak to 5.88 dB, and bringing that down to -0.1 dB takes about -5.98 dB. Reduction is
        // reported as a negative number, and both channels get the same one.
        EXPECT_NEAR(a[0], -0.1 - (11.9 - 6.02), 0.2);
        EXPECT_EQ(a[0], a[1]);
        EXPECT_EQ(validWord(a), 1);

        // Read again without processing: nothing new.
        shell->getData(kKaMaxiQueryInputLevels, 0, 0, a, nullptr, 0.0f);
        EXPECT_EQ(validWord(a), 0);
        EXPECT_EQ(a[0], -144.0f);
        shell->getData(kKaMaxiQueryGainReduction, 0, 0, a, nullptr, 0.0f);
        EXPECT_EQ(validWord(a), 0);
        EXPECT_EQ(a[0], 0.0f);

        // The record forms give the same answers.
        Signal again = sine(channels, 8192, 44100.0, 1000.0, 0.5);
        process(shell.get(), again, 512);
        KaMaxiLevels levels = {};
        shell->getInputLevels(&levels);
        EXPECT_EQ(levels.valid, 1);
        EXPECT_NEAR(levels.db0, -6.02, 0.05);
    }
}

TEST(KaMaxiCTest, UnknownQueryWritesNothingAndNoEffectGivesNothingValid)
{
    std::unique_ptr<KaMaxiC> shell = makeShell(44100.0f, 2);
    // The 7s are markers that no query here would return, so any write by the unknown query shows.
    // They also prove that the shell without an effect really writes its -144 and 0 over them.
    float a[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    float b[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    EXPECT_EQ(shell->getData(104, 4, 0, a, b, 44100.0f), 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(a[i], 7.0f);
        EXPECT_EQ(b[i], 7.0f);
    }

    KaMaxiC empty;
    empty.getData(kKaMaxiQueryOutputLevels, 0, 0, a, nullptr, 0.0f);
    EXPECT_EQ(validWord(a), 0);
    EXPECT_EQ(a[0], -144.0f);
    empty.getData(kKaMaxiQueryGainReduction, 0, 0, a, nullptr, 0.0f);
    EXPECT_EQ(validWord(a), 0);
    EXPECT_EQ(a[0], 0.0f);
}

TEST(KaMaxiCTest, NoiseShapeQueryFollowsTheNoiseShapeRecord)
{
    std::unique_ptr<KaMaxiC> shell = makeShell(44100.0f, 2, false);
    const float freqs[4] = {0.0f, 5000.0f, 13781.0f, 22050.0f};
    float resp[4] = {};

    // Shape 1 at 44100 Hz: -10.46 dB at 0 Hz, 13.64 dB at half the rate.
    shell->params[kKaMaxiNoiseShape].setPlainValue(1.0f);
    // For this query the first array is input, the frequencies, and the second receives the
    // response in dB. The cast is needed because getData takes a non-const pointer for both
    // directions; freqs is a const object, so the query must not write to it.
    EXPECT_EQ(shell->getData(kKaMaxiQueryNoiseShape, 4, 0, const_cast<float*>(freqs), resp, 44100.0f), 0);
    EXPECT_NEAR(resp[0], -10.46, 0.05);
    EXPECT_NEAR(resp[3], 13.64, 0.05);

    shell->params[kKaMaxiNoiseShape].setPlainValue(0.0f);
    shell->getData(kKaMaxiQueryNoiseShape, 4, 0, const_cast<float*>(freqs), resp, 44100.0f);
    for (float r : resp)
        EXPECT_EQ(r, 0.0f); // "Flat"

    // A value between the steps rounds to the nearest shape, and the plot's rate picks the
    // table.
    shell->params[kKaMaxiNoiseShape].setPlainValue(3.7f);
    // The value 3.7 selects shape 4. The plot rate of 50000 Hz is nearest to the 48000 Hz table,
    // although the effect itself runs at 44100 Hz, and the results must equal a direct call for
    // 48000 Hz exactly.
    shell->getData(kKaMaxiQueryNoiseShape, 4, 0, const_cast<float*>(freqs), resp, 50000.0f);
    float expected[4] = {};
    NoiseShapeResponse(48000.0f, 4, 4, freqs, expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(resp[i], expected[i]) << i;
}

TEST(KaMaxiCTest, CeilingHoldsThroughTheWholeChain)
{
    struct Row
    {
        float rate;
        int channels;
        float outLevel;
        bool dither;
    };
    const Row rows[] = {{44100.0f, 2, -0.1f, false},  {44100.0f, 1, -3.0f, true},
                        {48000.0f, 2, -0.01f, true},  {96000.0f, 2, -0.1f, true},
                        {96000.0f, 1, -0.1f, false},  {192000.0f, 2, -1.0f, false},
                        {192000.0f, 2, -0.01f, true}, {22050.0f, 1, -6.0f, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, " << row.channels << " ch, " << row.outLevel
                                        << " dB, dither " << row.dither);
        std::unique_ptr<KaMaxiC> shell = makeShell(row.rate, row.channels);
        // At -24 dB every row is driven hard: the weakest, with an output level of -6 dB, still
        // gets 18 dB of gain. The limiter therefore has to work in each of them.
        shell->params[kKaMaxiThreshold].setPlainValue(-24.0f);
        shell->params[kKaMaxiOutputLevel].setPlainValue(row.outLevel);
        shell->params[kKaMaxiDitherEnable].setPlainValue(row.dither ? 1.0f : 0.0f);

        Signal s = noisySine(row.channels, static_cast<size_t>(row.rate / 2), row.rate, 0.6);
        // A block of 333 frames does not divide any of the signal lengths used here, so every run
        // also ends with a shorter block.
        process(shell.get(), s, 333);

        // The ceiling as a linear value, for example 0.98855 for -0.1 dB. The factor of one
        // millionth allows for float rounding only.
        double bound = std::pow(10.0, static_cast<double>(row.outLevel) / 20.0) * (1.0 + 1e-6);
        if (row.dither)
        {
            // Rounding and noise move a sample by at most 1.5 steps; the error feedback adds
            // at most the coefficients' absolute sum times that.
            const NoiseShape* shape = NoiseShapeGet(3);
            // Shape 3 and the 16-bit step of 2^-15 used below repeat the preset's values, so a
            // change to the preset must be made here as well. With an absolute coefficient sum of
            // 2, the allowance would be 3 x 1.5 / 32768, about 0.00014.
            const int rateIndex = NoiseShapeNearestRate(shape, row.rate);
            double sum = 0.0;
            for (int i = 0; i < shape->coeffCounts[rateIndex]; ++i)
                sum += std::fabs(shape->coefficients[rateIndex][i]);
            bound += (1.0 + sum) * 1.5 * std::ldexp(1.0, -15);
        }
        double peak = 0.0;
        for (const auto& c : s.ch)
            for (float x : c)
                peak = std::max(peak, static_cast<double>(std::fabs(x)));
        EXPECT_LE(peak, bound);
        EXPECT_GT(peak, 0.9 * std::pow(10.0, static_cast<double>(row.outLevel) / 20.0)); // really limited
    }
}

TEST(KaMaxiCTest, DitheredOutputLiesOnTheBitGrid)
{
    const struct
    {
        int bits;
        float shape;
        bool mute;
    } rows[] = {{4, 0, false}, {8, 3, false}, {16, 1, false}, {16, 11, true}, {20, 5, false}, {24, 3, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.bits << " bits, shape " << row.shape << ", mute " << row.mute);
        std::unique_ptr<KaMaxiC> shell = makeShell(44100.0f, 2);
        shell->params[kKaMaxiDitherEnable].setPlainValue(1.0f);
        shell->params[kKaMaxiBits].setPlainValue(static_cast<float>(row.bits));
        shell->params[kKaMaxiNoiseShape].setPlainValue(row.shape);
        shell->params[kKaMaxiMuteDither].setPlainValue(row.mute ? 1.0f : 0.0f);
        Signal s = noisySine(2, 4410, 44100.0, 0.3);
        process(shell.get(), s, 500);

        // The span from -1 to 1 is divided into 2^bits steps: 4 bits give a step of 0.125 and
        // values from -1 to 0.875. Dividing by a power of two is exact here, so the comparison
        // with the rounded value needs no tolerance.
        const double step = std::ldexp(1.0, 1 - row.bits);
        bool moved = false;
        for (const auto& c : s.ch)
            for (size_t i = 0; i < c.size(); ++i)
            {
                const double scaled = static_cast<double>(c[i]) / step;
                ASSERT_EQ(scaled, std::round(scaled)) << i << ": " << c[i];
                ASSERT_GE(c[i], -1.0);
                ASSERT_LE(c[i], 1.0 - step);
                moved = moved || c[i] != 0.0f;
            }
        // Silence lies on the grid too, so the checks above would pass on an output of zeros.
        EXPECT_TRUE(moved);
    }
}

TEST(KaMaxiCTest, EnableTogglesNeverDropOrStepAContinuousSine)
{
    struct Row
    {
        float rate;
        double amp;
    };
    // 0.25 passes the limiter untouched (driven to 0.5); 0.7 is limited.
    const Row rows[] = {{44100.0f, 0.25}, {44100.0f, 0.7}, {96000.0f, 0.25}, {96000.0f, 0.7}};
    const double freq = 440.0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, amplitude " << row.amp);
        const size_t frames = static_cast<size_t>(row.rate);
        const Signal in = sine(2, frames, row.rate, freq, row.amp);

        // The same input, never switched: the steady processed signal's own steps.
        std::unique_ptr<KaMaxiC> reference = makeShell(row.rate, 2);
        Signal ref = in;
        process(reference.get(), ref, 100);

        std::unique_ptr<KaMaxiC> shell = makeShell(row.rate, 2);
        Signal out = in;
        // Off, on, and a quick off-on pair whose second change waits for the first fade.
        const size_t toggles[] = {frames / 5,       frames / 3,     frames / 2,
                                  frames / 2 + 100, frames * 3 / 4, frames * 3 / 4 + 1};
        size_t pos = 0;
        float enable = 1.0f;
        for (size_t t : toggles)
        {
            // Processing stops exactly at each toggle, because a record can only be changed
            // between blocks. The last pair therefore leaves a block of a single frame.
            process(shell.get(), out, 100, pos, t);
            enable = 1.0f - enable;
            shell->params[kKaMaxiEnable].setPlainValue(enable);
            pos = t;
        }
        process(shell.get(), out, 100, pos);
        EXPECT_EQ(shell->getMaxi()->getEnableState(), 1);

        // Skips the latency and one period, 132 + 100 frames at 44100 Hz, so the onset from
        // silence does not count as a step.
        const size_t start = static_cast<size_t>(shell->getLatency()) + static_cast<size_t>(row.rate / freq);
        double ownStep = 0.0;
        for (size_t i = start; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
            {
                ownStep = std::max(ownStep, static_cast<double>(std::fabs(ref.ch[c][i] - ref.ch[c][i - 1])));
                // The output fades between the processed and the dry signal, so the larger step of
                // the two sets the limit. Which one is steeper depends on the amplitude and on how
                // much the limiter reduces it.
                ownStep = std::max(ownStep, static_cast<double>(std::fabs(in.ch[c][i] - in.ch[c][i - 1])));
            }

        // Any window of half a period contains a peak of the sine; 44100 / 440 / 2 gives 50
        // frames, plus 2 for rounding. The largest sample in each window thus follows the
        // envelope, and a gap hidden between zero crossings would still be found.
        const size_t halfPeriod = static_cast<size_t>(row.rate / freq / 2.0) + 2;
        for (int c = 0; c < 2; ++c)
        {
            double worstStep = 0.0;
            double quietest = 1.0;
            for (size_t i = start; i < frames; ++i)
            {
                worstStep =
                    std::max(worstStep, static_cast<double>(std::fabs(out.ch[c][i] - out.ch[c][i - 1])));
                if (i + halfPeriod <= frames)
                {
                    double m = 0.0;
                    for (size_t j = i; j < i + halfPeriod; ++j)
                        m = std::max(m, static_cast<double>(std::fabs(out.ch[c][j])));
                    quietest = std::min(quietest, m);
                }
            }
            EXPECT_LE(worstStep, 1.1 * ownStep) << "channel " << c;
            // The dry signal is the quieter path in both kinds of row: 0.25 is driven to about
            // 0.49, and 0.7 is limited to about 0.99. The level may therefore not fall clearly
            // below amp at any point of a fade.
            EXPECT_GE(quietest, 0.9 * row.amp) << "channel " << c; // no dropout
        }
    }
}

TEST(KaMaxiCTest, OldAudioNeverReachesTheBypassPath)
{
    // The bypass lines stop writing while the limiter is off (no delay) and jump back to the
    // limiter's delay unfaded when it is switched on; a bypass right after that must not
    // replay what they held from before.
    std::unique_ptr<KaMaxiC> shell = makeShell(44100.0f, 2);
    Signal loud = sine(2, 2000, 44100.0, 500.0, 0.9);
    process(shell.get(), loud, 128);
    shell->params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
    // 2000 silent frames clear the processed path, so a non-zero sample later can only be audio
    // kept from the loud passage.
    Signal quiet(2, 2000);
    process(shell.get(), quiet, 128);
    shell->params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
    Signal after(2, 2000);
    // Only 60 frames pass between switching the limiter on and the bypass, fewer than its 132
    // frames of delay, so the lines have not yet been refilled with silence.
    process(shell.get(), after, 30, 0, 60);
    shell->params[kKaMaxiEnable].setPlainValue(0.0f);
    process(shell.get(), after, 30, 60);
    ASSERT_EQ(shell->getMaxi()->getEnableState(), 0);
    for (const auto& c : after.ch)
        for (size_t i = 0; i < c.size(); ++i)
            ASSERT_EQ(c[i], 0.0f) << i;
}

TEST(KaMaxiCTest, BypassSoonAfterTheLimiterIsSwitchedOnDoesNotClick)
{
    // Switching the limiter on while the effect is on makes the bypass lines jump to the
    // limiter's delay and start again from silence; a bypass within that delay must fade in
    // with the limited path instead of starting hard.
    struct Row
    {
        float rate;
        size_t bypassAfter; // frames after the limiter change
    };
    const Row rows[] = {{44100.0f, 30}, {44100.0f, 100}, {96000.0f, 100}, {96000.0f, 250}};
    const double amp = 0.25; // driven to about 0.5: below the ceiling, never limited
    // Output level minus threshold is 5.9 dB, a factor of about 1.97, which takes the 0.25 sine to
    // about 0.49.
    const double drive = std::pow(10.0, (-0.1 + 6.0) / 20.0);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, bypass after " << row.bypassAfter);
        std::unique_ptr<KaMaxiC> shell = makeShell(row.rate, 2);
        const size_t frames = static_cast<size_t>(row.rate / 2);
        const Signal in = sine(2, frames, row.rate, 440.0, amp);
        Signal out = in;
        const size_t limiterOff = frames / 5;
        const size_t limiterOn = frames / 2;
        // Each bypass comes before the limiter's delay has passed: 30 and 100 frames against 132,
        // 100 and 250 against 288. A longer wait would fill the lines and no longer test the case.
        const size_t bypass = limiterOn + row.bypassAfter;
        process(shell.get(), out, 64, 0, limiterOff);
        shell->params[kKaMaxiLimiterEnable].setPlainValue(0.0f);
        process(shell.get(), out, 64, limiterOff, limiterOn);
        shell->params[kKaMaxiLimiterEnable].setPlainValue(1.0f);
        process(shell.get(), out, 64, limiterOn, bypass);
        shell->params[kKaMaxiEnable].setPlainValue(0.0f);
        process(shell.get(), out, 64, bypass);
        ASSERT_EQ(shell->getMaxi()->getEnableState(), 0);

        double inputStep = 0.0;
        for (size_t i = 1; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                inputStep =
                    std::max(inputStep, static_cast<double>(std::fabs(in.ch[c][i] - in.ch[c][i - 1])));
        for (int c = 0; c < 2; ++c)
        {
            double worstStep = 0.0;
            size_t worstAt = 0;
            // The scan begins at the first switch, so it covers both limiter changes as well as
            // the bypass but not the start of the signal.
            for (size_t i = limiterOff; i < frames; ++i)
            {
                const double step = std::fabs(out.ch[c][i] - out.ch[c][i - 1]);
                if (step > worstStep)
                {
                    worstStep = step;
                    worstAt = i;
                }
            }
            // The driven path is the steepest signal that can appear. At 44100 Hz the input moves
            // at most about 0.0157 per frame, so the limit is about 1.1 x 1.97 x 0.0157 = 0.034.
            EXPECT_LE(worstStep, 1.1 * drive * inputStep) << "channel " << c << " at frame " << worstAt;
        }
    }
}

namespace
{
long allocationsLeft = -1; // below 0: never fail
long allocationsSeen = 0;

// With allocationsLeft at n, the first n calls succeed and all later ones fail, since the counter
// stays at 0. For n = 2, calls 1 and 2 get memory and call 3 onwards get null. This differs from
// EngineTest::AllocFailure, which can fail one call and let the next succeed.
void* failingAlloc(size_t size)
{
    ++allocationsSeen;
    if (allocationsLeft == 0)
        return nullptr;
    if (allocationsLeft > 0)
        --allocationsLeft;
    return std::malloc(size);
}
} // namespace

TEST(KaMaxiCTest, CreateEffectFailsCleanlyWhenAnyAllocationFails)
{
    // Count the allocations of one creation, then fail each of them in turn.
    KaMaxiC shell;
    allocationsLeft = -1;
    allocationsSeen = 0;
    KaMemSetAllocHook(&failingAlloc);
    ASSERT_TRUE(shell.CreateEffect(makeContext(44100.0f, 2, 2)));
    KaMemSetAllocHook(nullptr);
    shell.DeleteEffect();
    const long total = allocationsSeen;
    // Guards the loop below: if the hook were not reached, total would be 0 and the test would
    // pass without failing a single allocation.
    ASSERT_GT(total, 10);

    // Logging is silenced for the failing creations and the previous level is put back afterwards,
    // as it is shared with the other tests.
    const int savedLevel = KaLogGetLevel();
    KaLogSetLevel(kKaLogNone);
    for (long n = 0; n < total; ++n)
    {
        SCOPED_TRACE(n);
        allocationsLeft = n;
        KaMemSetAllocHook(&failingAlloc);
        const bool created = shell.CreateEffect(makeContext(44100.0f, 2, 2));
        // The hook is removed before any result is checked, so it affects nothing but the creation
        // itself.
        KaMemSetAllocHook(nullptr);
        EXPECT_FALSE(created);
        EXPECT_EQ(shell.effect, nullptr);
        for (int i = 0; i < kKaMaxiNumParams; ++i)
            EXPECT_EQ(shell.params[i].dspParam, nullptr);
        // Deleting after a failed creation has to be harmless. The same shell then goes through
        // the next round, so anything left behind by one failure would meet the next.
        shell.DeleteEffect();
    }
    KaLogSetLevel(savedLevel);
    allocationsLeft = -1;

    // After all the failures the same shell must still be usable. The valid input level at the end
    // shows that audio really went through the new effect.
    ASSERT_TRUE(shell.CreateEffect(makeContext(44100.0f, 2, 2)));
    Signal s = sine(2, 1024, 44100.0, 1000.0, 0.5);
    process(&shell, s, 256);
    float a[3];
    shell.getData(kKaMaxiQueryInputLevels, 0, 0, a, nullptr, 0.0f);
    EXPECT_EQ(validWord(a), 1);
}
