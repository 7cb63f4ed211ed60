// Hostile samples at the maximizer's entry: NaN, infinities and absurdly large finite values
// must never come out, nor push anything above the ceiling while the limiter is on. The two
// reproductions found by review, a table for the entry's sanitiser, and a seeded fuzz run
// through the shell as the processor drives it.
#include "KaMaxiC.h"

#include "EngineTestSupport.h"
#include "FxBlocks.h"
#include "FxUIParam.h"
#include "MaxiFx.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using EngineTest::Signal;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<KaMaxiC> makeShell(float rate, int channels)
{
    std::unique_ptr<KaMaxiC> shell(new KaMaxiC());
    KafxContext* ctx = new KafxContext();
    ctx->sampRate = rate;
    ctx->numIn = channels;
    ctx->numOut = channels;
    EXPECT_TRUE(shell->CreateEffect(ctx));
    return shell;
}

void set(KaMaxiC* shell, int record, float value)
{
    shell->params[record].setPlainValue(value, false);
}

// In place, as the processor calls the shell.
void process(KaMaxiC* shell, Signal& s, size_t block)
{
    EngineTest::runInPlaceBlocks(s, block, 0, s.frames(),
                                 [shell](float* const* p, size_t n) { shell->process(p, p, n); });
}

float ceilingOf(float db)
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
}

// The first frame at or after from that is not finite, or SIZE_MAX.
size_t firstNonFinite(const Signal& s, size_t from = 0)
{
    for (size_t i = from; i < s.frames(); ++i)
        for (const auto& c : s.ch)
            if (!std::isfinite(c[i]))
                return i;
    return SIZE_MAX;
}

float largestMagnitude(const Signal& s)
{
    float m = 0.0f;
    for (const auto& c : s.ch)
        for (float x : c)
            m = std::max(m, std::fabs(x));
    return m;
}
} // namespace

TEST(MaxiHostileInputTest, SanitiserZeroesNonFiniteAndBoundsFiniteSamples)
{
    const float lim = kFxSampleLimit;
    // The largest drive, ceiling -0.01 dB over threshold -36 dB, and the sum of the dry and
    // wet paths in a crossfade must stay finite.
    EXPECT_TRUE(std::isfinite(2.0f * lim * ceilingOf(-0.01f) / ceilingOf(-36.0f)));
    struct Row
    {
        float in;
        float out;
    };
    const Row rows[] = {
        {0.0f, 0.0f},         {-0.0f, -0.0f},       {0.5f, 0.5f},         {-1.25f, -1.25f},
        {1e-40f, 1e-40f},     {lim, lim},           {-lim, -lim},         {1e37f, lim},
        {-1e37f, -lim},       {FLT_MAX, lim},       {-FLT_MAX, -lim},     {kInf, 0.0f},
        {-kInf, 0.0f},        {kNaN, 0.0f},         {-kNaN, 0.0f},        {4.0f, 4.0f},
    };
    // Every start shifts the rows against the groups of four the fast path tests at once and
    // leaves a different tail.
    for (size_t start = 0; start < 4; ++start)
    {
        SCOPED_TRACE(start);
        std::vector<float> buffer;
        for (const Row& row : rows)
            buffer.push_back(row.in);
        FxSanitize(buffer.data() + start, buffer.size() - start);
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            SCOPED_TRACE(rows[i].in);
            const float expected = i < start ? rows[i].in : rows[i].out;
            if (std::isnan(expected))
            {
                EXPECT_TRUE(std::isnan(buffer[i]));
                continue;
            }
            EXPECT_EQ(buffer[i], expected);
            EXPECT_EQ(std::signbit(buffer[i]), std::signbit(expected));
        }
    }
    FxSanitize(nullptr, 0);
}

// Review's first reproduction: non-finite samples that arrive while "Limiter Enable" fades off
// and in the next fade while the limiter is off (an "Enable" fade, which runs the limiter with
// its output faded to nothing) reach the limiter's delay banks; the limiter is not fed while
// it is off, so nothing cleared them. Then two seconds of clean input with "Enable" fades and
// three limiter switches: no NaN may come back.
TEST(MaxiHostileInputTest, NonFiniteSamplesInFadesDoNotComeBackLater)
{
    for (float poison : {kNaN, kInf, -kInf})
    {
        SCOPED_TRACE(poison);
        const float rate = 44100.0f;
        const size_t block = 441;
        std::unique_ptr<KaMaxiC> shell = makeShell(rate, 2);
        set(shell.get(), kKaMaxiDitherEnable, 0.0f);
        Signal warm = EngineTest::sine(2, 4410, rate, 440.0, 0.5, 0.7);
        process(shell.get(), warm, block);

        // Each switch is taken over at the next block, whose first millisecond is the fade.
        for (int record : {kKaMaxiLimiterEnable, kKaMaxiEnable})
        {
            set(shell.get(), record, 0.0f);
            Signal hostile = EngineTest::sine(2, block, rate, 440.0, 0.5, 0.7);
            for (size_t i = 0; i < 60; i += 7)
                hostile.ch[i % 2][i] = poison;
            process(shell.get(), hostile, block);
            EXPECT_EQ(firstNonFinite(hostile), SIZE_MAX);
        }
        set(shell.get(), kKaMaxiEnable, 1.0f);

        struct Change
        {
            size_t frame;
            int record;
            float value;
        };
        const Change changes[] = {
            {11025, kKaMaxiEnable, 0.0f},        {22050, kKaMaxiEnable, 1.0f},
            {33075, kKaMaxiLimiterEnable, 1.0f}, {44100, kKaMaxiLimiterEnable, 0.0f},
            {55125, kKaMaxiEnable, 0.0f},        {66150, kKaMaxiEnable, 1.0f},
            {77175, kKaMaxiLimiterEnable, 1.0f},
        };
        Signal clean = EngineTest::sine(2, 2 * 44100, rate, 440.0, 0.5, 0.7);
        for (size_t pos = 0; pos < clean.frames(); pos += block)
        {
            for (const Change& c : changes)
                if (c.frame == pos)
                    set(shell.get(), c.record, c.value);
            std::vector<float*> p = clean.at(pos);
            shell->process(p.data(), p.data(), block);
        }
        EXPECT_EQ(firstNonFinite(clean), SIZE_MAX);
    }
}

// Review's second reproduction: a window whose peak is infinite counted as peak 0, so an over
// beside it went out unlimited (4.0 out as 3.954 against a ceiling of 0.9886); finite input
// above FLT_MAX / drive overflowed in the drive and took the same road.
TEST(MaxiHostileInputTest, OversBesideInfiniteOrHugeSamplesAreLimited)
{
    struct Row
    {
        const char* what;
        float threshold;
        float a; // channel 0 at the over's frame
        float b; // channel 1 at the same frame
        float next; // channel 0 one frame later
    };
    const Row rows[] = {
        {"infinity beside an over", -0.1f, 4.0f, kInf, 0.0f},
        {"negative infinity before an over", -0.1f, -kInf, 0.0f, 4.0f},
        {"NaN beside an over", -0.1f, 4.0f, kNaN, 4.0f},
        {"huge finite sample with drive 10", -20.1f, 1e38f, 0.0f, -0.5f},
        {"largest float with the largest drive", -36.0f, -FLT_MAX, FLT_MAX, 0.25f},
    };
    for (float rate : {44100.0f, 96000.0f})
        for (const Row& row : rows)
        {
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(rate);
            std::unique_ptr<KaMaxiC> shell = makeShell(rate, 2);
            set(shell.get(), kKaMaxiDitherEnable, 0.0f);
            set(shell.get(), kKaMaxiThreshold, row.threshold);
            set(shell.get(), kKaMaxiOutputLevel, -0.1f);
            Signal s(2, 4096);
            const size_t at = 1000;
            s.ch[0][at] = row.a;
            s.ch[1][at] = row.b;
            s.ch[0][at + 1] = row.next;
            process(shell.get(), s, 512);
            EXPECT_EQ(firstNonFinite(s), SIZE_MAX);
            EXPECT_LE(largestMagnitude(s), ceilingOf(-0.1f) * 1.00001f);
            // The over did come out, limited to the ceiling.
            EXPECT_GT(largestMagnitude(s), ceilingOf(-0.1f) * 0.99f);
        }
}

// Random blocks with NaN, infinities and huge values, every switch toggled at random, mono and
// stereo at several rates: the output is always finite, at most the ceiling while the effect
// and the limiter have been steadily on (and dither off), and within full scale with dither.
TEST(MaxiHostileInputTest, FuzzedInputAndSwitchesGiveOnlyFiniteLimitedOutput)
{
    const float rates[] = {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const float hostile[] = {kNaN, -kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, 1e30f, -3e36f, 1e-42f, 8.0f, -100.0f};
    std::mt19937 random(20261227u);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };

    for (int channels : {1, 2})
        for (float rate : rates)
        {
            SCOPED_TRACE(channels);
            SCOPED_TRACE(rate);
            std::unique_ptr<KaMaxiC> shell = makeShell(rate, channels);
            MaxiFx* maxi = shell->getMaxi();
            ASSERT_NE(maxi, nullptr);
            // Frames after the last change of state or setting before which no ceiling check
            // is made: the latency, a fade segment and the drive ramp, with room.
            const size_t settle = static_cast<size_t>(rate * 0.012f);
            const size_t total = static_cast<size_t>(rate * 5.0f);
            size_t unsettledUntil = settle;
            size_t checkedFrames = 0;
            for (size_t pos = 0; pos < total;)
            {
                const size_t n = 1 + random() % 1500;
                // Switches and settings, each now and then.
                if (chance(0.08))
                    set(shell.get(), kKaMaxiEnable, chance(0.7) ? 1.0f : 0.0f);
                if (chance(0.08))
                    set(shell.get(), kKaMaxiLimiterEnable, chance(0.7) ? 1.0f : 0.0f);
                if (chance(0.05))
                    set(shell.get(), kKaMaxiDitherEnable, chance(0.5) ? 1.0f : 0.0f);
                if (chance(0.05))
                    set(shell.get(), kKaMaxiMuteDither, chance(0.5) ? 1.0f : 0.0f);
                if (chance(0.05))
                    set(shell.get(), kKaMaxiAutoRelease, chance(0.5) ? 1.0f : 0.0f);
                if (chance(0.05))
                    set(shell.get(), kKaMaxiNoiseShape, static_cast<float>(random() % 12));
                if (chance(0.05))
                    set(shell.get(), kKaMaxiBits, static_cast<float>(4 + random() % 21));
                if (chance(0.05))
                    set(shell.get(), kKaMaxiThreshold, uniform(-36.0f, 0.0f));
                if (chance(0.05))
                    set(shell.get(), kKaMaxiRelease, uniform(1.0f, 1000.0f));
                if (chance(0.05))
                    set(shell.get(), kKaMaxiOutputLevel, uniform(-36.0f, -0.01f));

                const bool pendingBefore = [&]
                {
                    for (int i = 0; i < kMaxiNumParams; ++i)
                        if (maxi->params[i].dirty.load() != 0)
                            return true;
                    return false;
                }();
                const bool steadyBefore = !pendingBefore && maxi->segFramesLeft == 0 && maxi->eventQueue.isEmpty() &&
                                          maxi->getEnableState() != 0 && maxi->limiterState != 0;
                const float amplitude = uniform(0.0f, 4.0f);
                Signal in(channels, n);
                for (auto& c : in.ch)
                    for (float& x : c)
                        x = chance(0.01) ? hostile[random() % (sizeof(hostile) / sizeof(hostile[0]))]
                                         : uniform(-amplitude, amplitude);
                // Mostly in place, as hosts do; now and then into separate buffers.
                const bool separate = chance(0.2);
                Signal outSig(channels, n);
                std::vector<float*> pi = in.at(0);
                std::vector<float*> po = separate ? outSig.at(0) : in.at(0);
                shell->process(pi.data(), po.data(), n);
                const Signal& result = separate ? outSig : in;

                const bool steadyAfter = maxi->segFramesLeft == 0 && maxi->eventQueue.isEmpty() &&
                                         maxi->getEnableState() != 0 && maxi->limiterState != 0;
                if (!(steadyBefore && steadyAfter))
                    unsettledUntil = pos + n + settle;
                const bool dither = maxi->params[kMaxiParamDithEnable].value != 0.0f;
                const float bound = dither ? 1.0f : ceilingOf(maxi->params[kMaxiParamOutLevel].value) * 1.00001f;
                for (size_t i = 0; i < n; ++i)
                    for (int c = 0; c < channels; ++c)
                    {
                        const float y = result.ch[static_cast<size_t>(c)][i];
                        ASSERT_TRUE(std::isfinite(y)) << "frame " << pos + i << " channel " << c;
                        if (pos + i >= unsettledUntil)
                        {
                            ASSERT_LE(std::fabs(y), bound) << "frame " << pos + i << " channel " << c;
                            ++checkedFrames;
                        }
                    }
                pos += n;
            }
            // The ceiling was checked over a good part of the run, not vacuously.
            EXPECT_GT(checkedFrames, total / 25);
        }
}
