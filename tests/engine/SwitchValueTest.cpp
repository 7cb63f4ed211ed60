// The two switches ("Enable", "Limiter Enable") set through the records' plain setter with
// values between their steps, as a hand-edited preset, a state block or a drawn automation
// line gives them: the records must round them, so that the driven signal never leaves
// unlimited. The reproduction found in review and a seeded fuzz under loud input, both
// through the shell as the processor drives it.
#include "KaMaxiC.h"

#include "EngineTestSupport.h"
#include "FxUIParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using EngineTest::Signal;

constexpr double kRate = 48000.0;

std::unique_ptr<KaMaxiC> makeShell(int channels)
{
    std::unique_ptr<KaMaxiC> shell(new KaMaxiC());
    KafxContext* ctx = new KafxContext();
    ctx->sampRate = static_cast<float>(kRate);
    ctx->numIn = channels;
    ctx->numOut = channels;
    EXPECT_TRUE(shell->CreateEffect(ctx));
    // The processor's defaults: the factory preset "Default".
    for (int i = 0; i < kKaMaxiNumParams; ++i)
        shell->params[i].setPlainValue(kKaMaxiDefaultValues[i], false);
    return shell;
}

float dbToLinear(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

float peakOf(const Signal& s)
{
    float m = 0.0f;
    for (const auto& c : s.ch)
        for (float x : c)
            m = std::max(m, std::fabs(x));
    return m;
}

// Uniform noise scaled so that its peak is exactly peak.
Signal noiseAtPeak(int channels, size_t frames, float peak, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Signal s(channels, frames);
    for (auto& c : s.ch)
        for (float& x : c)
            x = uniform(random);
    const float scale = peak / peakOf(s);
    for (auto& c : s.ch)
        for (float& x : c)
            x *= scale;
    return s;
}

struct Outcome
{
    float bound;
    float worst;
    size_t worstFrame;
};

// Runs s through the shell in blocks of the given sizes; before every block each switch is
// set to a value that pickSwitch gives, through the plain setter (a preset, a state block)
// or the normalised one (host automation), chosen at random. Float rounding of the gains is
// allowed (1e-5 relative).
template <typename PickSwitch, typename PickBlock>
Outcome runSwitching(KaMaxiC& shell, Signal& s, std::mt19937& random, PickSwitch pickSwitch, PickBlock pickBlock)
{
    std::bernoulli_distribution plainPath(0.5);
    const float inputPeak = peakOf(s);
    const float ceiling = dbToLinear(shell.params[kKaMaxiOutputLevel].value.load());
    Outcome outcome{std::max(inputPeak, ceiling) * 1.00001f, 0.0f, 0};
    for (size_t pos = 0; pos < s.frames();)
    {
        for (const int record : {int(kKaMaxiEnable), int(kKaMaxiLimiterEnable)})
        {
            const float value = pickSwitch();
            if (plainPath(random))
                shell.params[record].setPlainValue(value, false);
            else
                shell.params[record].setNormalisedValue(value, false);
        }
        const size_t n = std::min(pickBlock(), s.frames() - pos);
        std::vector<float*> p = s.at(pos);
        shell.process(p.data(), p.data(), n);
        for (size_t i = 0; i < n; ++i)
            for (const auto& c : s.ch)
                if (std::fabs(c[pos + i]) > outcome.worst)
                {
                    outcome.worst = std::fabs(c[pos + i]);
                    outcome.worstFrame = pos + i;
                }
        pos += n;
    }
    return outcome;
}
} // namespace

TEST(SwitchValueTest, RecordsRoundTheSwitchesOnThePlainPath)
{
    std::unique_ptr<KaMaxiC> shell = makeShell(2);
    struct Case
    {
        float given;
        float stored;
    };
    const Case cases[] = {{0.3f, 0.0f}, {0.49f, 0.0f}, {0.5f, 1.0f}, {0.7f, 1.0f},
                          {1.0f, 1.0f}, {0.0f, 0.0f},  {-0.4f, 0.0f}, {7.0f, 1.0f}};
    for (const int record : {int(kKaMaxiEnable), int(kKaMaxiLimiterEnable)})
    {
        for (const Case& c : cases)
        {
            shell->params[record].setPlainValue(c.given, false);
            EXPECT_EQ(shell->params[record].value.load(), c.stored) << "record " << record << " given " << c.given;
        }
    }
    // Steps of a wider discrete record: the bits round to whole bits above the minimum.
    shell->params[kKaMaxiBits].setPlainValue(15.6f, false);
    EXPECT_EQ(shell->params[kKaMaxiBits].value.load(), 16.0f);
    shell->params[kKaMaxiBits].setPlainValue(4.4f, false);
    EXPECT_EQ(shell->params[kKaMaxiBits].value.load(), 4.0f);
    // A continuous record keeps its value.
    shell->params[kKaMaxiThreshold].setPlainValue(-7.25f, false);
    EXPECT_EQ(shell->params[kKaMaxiThreshold].value.load(), -7.25f);
}

TEST(SwitchValueTest, SwitchesBetweenStepsNeverLetTheDrivenSignalThrough)
{
    // 48 kHz, 64-frame blocks, defaults, input peaking at -2 dBFS; both switches at random
    // values in [0, 1] before every block, through the plain or the normalised setter.
    std::unique_ptr<KaMaxiC> shell = makeShell(2);
    Signal s = noiseAtPeak(2, 48000 * 2, dbToLinear(-2.0), 23);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Outcome outcome = runSwitching(
        *shell, s, random, [&] { return unit(random); }, [] { return size_t{64}; });
    EXPECT_LE(outcome.worst, outcome.bound)
        << "frame " << outcome.worstFrame << " leaves at " << 20.0 * std::log10(outcome.worst) << " dBFS";
}

TEST(SwitchValueTest, FuzzOfBothSwitchesUnderLoudInput)
{
    std::mt19937 random(1234);
    for (int run = 0; run < 24; ++run)
    {
        const int channels = 1 + run % 2;
        std::unique_ptr<KaMaxiC> shell = makeShell(channels);
        // Loud input between -6 dBFS and full scale, with the threshold driving it hard.
        const float peakDb = std::uniform_real_distribution<float>(-6.0f, 0.0f)(random);
        shell->params[kKaMaxiThreshold].setPlainValue(std::uniform_real_distribution<float>(-30.0f, -3.0f)(random),
                                                     false);
        shell->params[kKaMaxiOutputLevel].setPlainValue(std::uniform_real_distribution<float>(-12.0f, -0.01f)(random),
                                                       false);
        Signal s = noiseAtPeak(channels, 24000, dbToLinear(peakDb), static_cast<unsigned>(run) + 100u);
        // Values between the steps mostly, the steps themselves and values out of range too.
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_real_distribution<float> wide(-2.0f, 3.0f);
        std::uniform_int_distribution<int> blocks(1, 300);
        auto pickSwitch = [&]() -> float {
            const int k = kind(random);
            if (k == 0)
                return 0.0f;
            if (k == 1)
                return 1.0f;
            if (k == 2)
                return wide(random);
            return unit(random);
        };
        auto pickBlock = [&]() -> size_t { return static_cast<size_t>(blocks(random)); };
        const Outcome outcome = runSwitching(*shell, s, random, pickSwitch, pickBlock);
        ASSERT_LE(outcome.worst, outcome.bound)
            << "run " << run << ": frame " << outcome.worstFrame << " leaves at "
            << 20.0 * std::log10(outcome.worst) << " dBFS";
    }
}
