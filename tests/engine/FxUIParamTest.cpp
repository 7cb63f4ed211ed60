// Parameter record: mappings of every record kind, clamping, NaN handling, the hand-over to the
// DSP side, the take-over rule, the log line and the owned name.
#include "FxUIParam.h"

#include "EngineTestSupport.h"
#include "Fx.h"
#include "FxUIParamFormat.h"
#include "KaLog.h"
#include "KaMem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Drives FxUIParam records through their two mappings and their setters, then looks at what
// reached the stored value, the callback, the DSP parameter and the log. configure builds one of
// four record kinds, so the mapping tests can repeat the same checks over linear, logarithmic,
// discrete and skewed ranges. Recorder and countingText note calls made from inside the record.
// The name tests swap the process-wide free hook and must put it back before they end.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// kindName uses the enumerator as an array index, so a new kind needs a label at the same position
// there and a case in configure.
enum Kind
{
    kLinear,
    kLog,
    kDiscrete,
    kSkewed
};

// The record kinds of the product, and a skewed one.
void configure(FxUIParam& p, Kind kind)
{
    switch (kind)
    {
        case kLinear: // "Threshold"
            p.minimum = -36.0f;
            p.maximum = 0.0f;
            break;
        case kLog: // "Release"
            p.flags = kFxUIParamLog;
            p.minimum = 1.0f;
            p.maximum = 1000.0f;
            break;
        case kDiscrete: // "Bits"
            p.flags = kFxUIParamDiscrete;
            p.minimum = 4.0f;
            p.maximum = 24.0f;
            break;
        case kSkewed:
            p.minimum = 0.0f;
            p.maximum = 100.0f;
            p.skew = 2.0f;
            break;
    }
    // Starts the record inside its range, as the default value 0 would lie below the minimum of
    // the log and discrete kinds. Flags and skew are set just where a kind needs them, so
    // configure expects a freshly constructed record.
    p.value = p.minimum;
}

const char* kindName(Kind kind)
{
    static const char* names[] = {"linear", "log", "discrete", "skewed"};
    return names[kind];
}

// Keeps the value passed to the callback apart from the one stored in the record at that moment,
// so a test can check the order of storing and notifying.
struct Recorder
{
    int calls = 0;
    float lastValue = 0.0f;
    float valueSeenInCallback = 0.0f;
};

// The record passes userData back as an untyped pointer; it must point to a live Recorder.
void recordCallback(FxUIParam* param, void* userData, float v)
{
    Recorder* r = static_cast<Recorder*>(userData);
    ++r->calls;
    r->lastValue = v;
    r->valueSeenInCallback = param->value;
}

using EngineTest::LogCapture;

int gFormatCalls = 0;
// Ends the text when there is room, so a caller that does format through it reads an empty string
// and not stale bytes.
void countingText(const FxUIParamFormat*, float, char* buffer, size_t size)
{
    ++gFormatCalls;
    if (size > 0)
        buffer[0] = '\0';
}
// The counter sits in the second slot, the value text; the empty units and value format add
// nothing of their own.
const FxUIParamFormat kCountingFormat = {nullptr, countingText, nullptr, nullptr, nullptr, "", ""};
} // namespace

TEST(FxUIParamTest, InitialState)
{
    FxUIParam p;
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(p.format, nullptr);
    EXPECT_EQ(p.dspParam, nullptr);
    EXPECT_EQ(p.flags, 0u);
    // In state 3 setNormalisedValue acts from the first call on a fresh record, which the tests
    // that never touch takeOverState depend on.
    EXPECT_EQ(p.takeOverState, 3);
    EXPECT_EQ(p.value, 0.0f);
    EXPECT_EQ(p.minimum, 0.0f);
    EXPECT_EQ(p.maximum, 1.0f);
    EXPECT_EQ(p.defaultValue, 0.0f);
    EXPECT_EQ(p.callback, nullptr);
    EXPECT_EQ(p.skew, 1.0f);
}

TEST(FxUIParamTest, MappingsOfEveryKind)
{
    // Linear 0.25 gives -36 + 0.25 * 36 = -27. Log 0.5 gives 1000 to the power 0.5, about 31.62.
    // Discrete 0.49 gives 4 + round(20 * 0.49) = 4 + round(9.8) = 14. Skewed 0.5 gives 100 * 0.5
    // squared = 25.
    struct Case
    {
        Kind kind;
        float normalised;
        float plain;
    };
    // Expected values worked out by hand from the ranges.
    const Case cases[] = {
        {kLinear, 0.0f, -36.0f},   {kLinear, 0.5f, -18.0f},    {kLinear, 1.0f, 0.0f},
        {kLinear, 0.25f, -27.0f},  {kLog, 0.0f, 1.0f},         {kLog, 0.5f, 31.6227766f},
        {kLog, 1.0f, 1000.0f},     {kLog, 1.0f / 3.0f, 10.0f}, {kDiscrete, 0.0f, 4.0f},
        {kDiscrete, 0.49f, 14.0f}, {kDiscrete, 0.6f, 16.0f},   {kDiscrete, 1.0f, 24.0f},
        {kSkewed, 0.5f, 25.0f},    {kSkewed, 0.1f, 1.0f},      {kSkewed, 1.0f, 100.0f},
    };
    for (const Case& c : cases)
    {
        FxUIParam p;
        configure(p, c.kind);
        EXPECT_NEAR(p.normalisedToPlain(c.normalised), c.plain, 1e-3f)
            << kindName(c.kind) << " " << c.normalised;
    }

    FxUIParam linear;
    configure(linear, kLinear);
    // The inverse undoes the curve: log 10 is ln 10 / ln 1000 = 1/3, and skewed 25 is the square
    // root of 25 / 100 = 0.5.
    EXPECT_FLOAT_EQ(linear.plainToNormalised(-18.0f), 0.5f);
    FxUIParam log;
    configure(log, kLog);
    EXPECT_FLOAT_EQ(log.plainToNormalised(1000.0f), 1.0f);
    EXPECT_FLOAT_EQ(log.plainToNormalised(10.0f), 1.0f / 3.0f);
    FxUIParam skewed;
    configure(skewed, kSkewed);
    EXPECT_FLOAT_EQ(skewed.plainToNormalised(25.0f), 0.5f);
    // Discrete halves round away from zero: 0 + round(2 * 0.25) = round(0.5) = 1.
    FxUIParam discrete;
    discrete.flags = kFxUIParamDiscrete;
    discrete.maximum = 2.0f;
    // Rounding halves to even would give 0 here but still 2 for the next check, since 1.5 goes to
    // 2 either way; this line is the one that tells the two modes apart.
    EXPECT_EQ(discrete.normalisedToPlain(0.25f), 1.0f);
    EXPECT_EQ(discrete.normalisedToPlain(0.75f), 2.0f);
}

TEST(FxUIParamTest, NormalisedRoundTripOfEveryKind)
{
    for (Kind kind : {kLinear, kLog, kSkewed})
    {
        FxUIParam p;
        configure(p, kind);
        for (int i = 0; i <= 100; ++i)
        {
            const float t = static_cast<float>(i) / 100.0f;
            EXPECT_NEAR(p.plainToNormalised(p.normalisedToPlain(t)), t, 1e-5f) << kindName(kind) << " " << t;
        }
    }
    // A discrete record lands on the step nearest to t, so the round trip is within half a step.
    FxUIParam d;
    configure(d, kDiscrete);
    for (int i = 0; i <= 100; ++i)
    {
        const float t = static_cast<float>(i) / 100.0f;
        // The range 4 to 24 has 20 steps of 0.05 each, so the largest error is 0.025; the extra
        // 1e-6 covers float rounding. For example 0.49 maps to 14 and back to 0.5, an error of
        // 0.01.
        EXPECT_LE(std::fabs(d.plainToNormalised(d.normalisedToPlain(t)) - t), 0.5f / 20.0f + 1e-6f) << t;
    }
}

TEST(FxUIParamTest, PlainRoundTripOfEveryKind)
{
    struct Case
    {
        Kind kind;
        std::vector<float> plains;
    };
    const Case cases[] = {
        {kLinear, {-36.0f, -24.5f, -6.0f, -0.25f, 0.0f}},
        {kLog, {1.0f, 2.0f, 50.0f, 333.0f, 1000.0f}},
        {kDiscrete, {4.0f, 5.0f, 16.0f, 23.0f, 24.0f}},
        {kSkewed, {0.0f, 1.0f, 25.0f, 64.0f, 100.0f}},
    };
    for (const Case& c : cases)
    {
        FxUIParam p;
        configure(p, c.kind);
        for (float x : c.plains)
        {
            const float back = p.normalisedToPlain(p.plainToNormalised(x));
            // Whole numbers must survive a discrete round trip exactly, because rounding removes
            // the float error. The other kinds get a tolerance relative to x, plus a fixed part so
            // that x = 0 has some room too.
            if (c.kind == kDiscrete)
                EXPECT_EQ(back, x) << kindName(c.kind);
            else
                EXPECT_NEAR(back, x, std::fabs(x) * 1e-5f + 1e-5f) << kindName(c.kind) << " " << x;
        }
    }
}

TEST(FxUIParamTest, NaNAndOutOfRangeMapToTheEnds)
{
    for (Kind kind : {kLinear, kLog, kDiscrete, kSkewed})
    {
        FxUIParam p;
        configure(p, kind);
        SCOPED_TRACE(kindName(kind));
        // NaN compares false with everything, so a plain pair of range comparisons would let it
        // through; it has to be sent to the low end on purpose.
        EXPECT_EQ(p.normalisedToPlain(kNaN), p.minimum);
        EXPECT_EQ(p.normalisedToPlain(-0.5f), p.minimum);
        EXPECT_EQ(p.normalisedToPlain(-kInf), p.minimum);
        // The top end may pass through a power or logarithm, hence the approximate comparison here
        // and the exact one at the low end.
        EXPECT_FLOAT_EQ(p.normalisedToPlain(7.0f), p.maximum);
        EXPECT_FLOAT_EQ(p.normalisedToPlain(kInf), p.maximum);
        EXPECT_EQ(p.plainToNormalised(kNaN), 0.0f);
        // For the log kind this is 1 - 50 = -49, which has no logarithm, and the answer must still
        // be 0.
        EXPECT_EQ(p.plainToNormalised(p.minimum - 50.0f), 0.0f);
        EXPECT_EQ(p.plainToNormalised(p.maximum + 50.0f), 1.0f);
        EXPECT_EQ(p.plainToNormalised(kInf), 1.0f);
    }
}

TEST(FxUIParamTest, DegenerateRangesGiveZero)
{
    FxUIParam log;
    configure(log, kLog);
    // Zero and negative values have no logarithm; they count as below the range.
    EXPECT_EQ(log.plainToNormalised(0.0f), 0.0f);
    EXPECT_EQ(log.plainToNormalised(-5.0f), 0.0f);

    // minimum = maximum has no position on either scale.
    FxUIParam logFlat;
    logFlat.flags = kFxUIParamLog;
    logFlat.minimum = 10.0f;
    logFlat.maximum = 10.0f;
    // The logarithm of maximum / minimum is 0 here, so an unguarded division would be 0 / 0 and
    // give NaN. The way back still works, since half of an empty range is 10.
    EXPECT_EQ(logFlat.plainToNormalised(10.0f), 0.0f);
    EXPECT_EQ(logFlat.normalisedToPlain(0.5f), 10.0f);
    FxUIParam linearFlat;
    linearFlat.minimum = 3.0f;
    linearFlat.maximum = 3.0f;
    EXPECT_EQ(linearFlat.plainToNormalised(3.0f), 0.0f);

    // A logarithmic range that touches zero has no logarithm at all.
    FxUIParam logFromZero;
    logFromZero.flags = kFxUIParamLog;
    logFromZero.minimum = 0.0f;
    logFromZero.maximum = 100.0f;
    // The low end is returned instead of the NaN or infinity that a ratio with a zero minimum
    // would produce.
    EXPECT_EQ(logFromZero.normalisedToPlain(0.5f), 0.0f);
    EXPECT_EQ(logFromZero.plainToNormalised(50.0f), 0.0f);
}

TEST(FxUIParamTest, SetPlainValueClampsAndHandsOverOnce)
{
    // The record keeps plain pointers to dsp and rec, so both are declared before it and outlive
    // it.
    FxParam dsp;
    Recorder rec;
    FxUIParam p;
    configure(p, kLinear);
    p.value = -6.0f;
    p.dspParam = &dsp;
    p.callback = recordCallback;
    p.userData = &rec;

    // 12 is clamped to 0 first and then compared with the stored -6, so it counts as a change and
    // is handed over as 0.
    p.setPlainValue(12.0f);
    EXPECT_EQ(p.value, 0.0f);
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.lastValue, 0.0f);
    EXPECT_EQ(rec.valueSeenInCallback, 0.0f); // already stored when the callback runs
    EXPECT_EQ(dsp.dirty.load(), 1);
    EXPECT_EQ(dsp.pendingValue.load(), 0.0f);

    // The same value again changes nothing and hands nothing over.
    dsp.dirty.store(0);
    p.setPlainValue(0.0f);
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(dsp.dirty.load(), 0);

    // The clamp works at the low end as well, and the DSP side receives the clamped -36 and not
    // -100.
    p.setPlainValue(-100.0f);
    EXPECT_EQ(p.value, -36.0f);
    EXPECT_EQ(dsp.pendingValue.load(), -36.0f);
    EXPECT_EQ(rec.calls, 2);
}

TEST(FxUIParamTest, NonFiniteValuesAreIgnored)
{
    FxParam dsp;
    Recorder rec;
    FxUIParam p;
    configure(p, kLinear);
    p.value = -6.0f;
    p.dspParam = &dsp;
    p.callback = recordCallback;
    p.userData = &rec;

    // Infinities are dropped like NaN and not clamped to an end, unlike finite values outside the
    // range such as 12 above.
    for (float bad : {kNaN, kInf, -kInf})
    {
        p.setPlainValue(bad);
        EXPECT_EQ(p.value, -6.0f);
    }
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(dsp.dirty.load(), 0);

    // Through the normalised setter a NaN lands at the low end instead.
    p.setNormalisedValue(kNaN);
    // The setter first maps NaN to the minimum, which is finite and differs from -6, so it is
    // stored and handed over.
    EXPECT_EQ(p.value, -36.0f);
    EXPECT_EQ(dsp.pendingValue.load(), -36.0f);
}

TEST(FxUIParamTest, SetWithoutDspParameterStoresAndCallsBack)
{
    Recorder rec;
    FxUIParam p;
    configure(p, kLog);
    p.callback = recordCallback;
    p.userData = &rec;
    // dspParam is still null here, so the hand-over has to be left out while storing and notifying
    // go on.
    p.setNormalisedValue(0.5f);
    EXPECT_NEAR(p.value, 31.6227766f, 1e-3f);
    EXPECT_EQ(rec.calls, 1);
}

TEST(FxUIParamTest, TakeOverWaitsUntilTheControlReachesTheValue)
{
    // The default range 0 to 1 makes plain and normalised values equal. Starting at 0.2, the
    // control is below 0.5 and the state becomes Below; 0.49 is 0.01 away and changes nothing,
    // while 0.497 is 0.003 away and engages. The second row does the same from above. On engaging,
    // the value takes the control's position, 0.497, and does not stay at 0.5.
    struct Case
    {
        float start;  // control position of the first call, which arms the state
        float second; // a call that is still outside the window
        float reach;  // a call inside the window
        int armedState;
    };
    // The value sits at normalised 0.5.
    const Case cases[] = {
        {0.2f, 0.49f, 0.497f, kFxUIParamTakeOverBelow},
        {0.9f, 0.51f, 0.503f, kFxUIParamTakeOverAbove},
    };
    for (const Case& c : cases)
    {
        FxUIParam p;
        p.value = 0.5f;
        p.takeOverState = kFxUIParamTakeOverArmed;
        p.setNormalisedValue(c.start);
        EXPECT_EQ(p.takeOverState, c.armedState);
        EXPECT_EQ(p.value, 0.5f);
        p.setNormalisedValue(c.second);
        EXPECT_EQ(p.value, 0.5f);
        p.setNormalisedValue(c.reach);
        EXPECT_EQ(p.takeOverState, kFxUIParamTakeOverEngaged);
        EXPECT_FLOAT_EQ(p.value, c.reach);
        // Engaged: every call sets.
        p.setNormalisedValue(0.1f);
        EXPECT_FLOAT_EQ(p.value, 0.1f);
    }

    FxUIParam stuck;
    // A state number outside the known ones sets nothing, so the value keeps its initial 0.
    stuck.takeOverState = 7;
    stuck.setNormalisedValue(0.8f);
    EXPECT_EQ(stuck.value, 0.0f);
}

TEST(FxUIParamTest, LogValueWritesNameAndTextAtLevelFour)
{
    FxUIParam p;
    configure(p, kLinear);
    p.name = "Threshold";
    p.format = &kFxFmtDb;
    {
        LogCapture capture(kKaLogDebug);
        // The value changes from -36 to -6, and the setter writes the log line itself; no call to
        // logValue is needed.
        p.setPlainValue(-6.0f);
        ASSERT_EQ(capture.lines().size(), 1u);
        // The text is searched for and not compared whole, because the line may carry decorations
        // around it.
        EXPECT_NE(capture.lines()[0].find("Threshold -6.0 dB"), std::string::npos) << capture.lines()[0];
    }
    {
        // Below level 4 the text is not even formatted.
        LogCapture capture(kKaLogInfo);
        gFormatCalls = 0;
        p.format = &kCountingFormat;
        // -7 differs from the stored -6, so the setter gets past its no-change check and the log
        // level alone keeps the formatter from running. logValue is then tried directly as well.
        p.setPlainValue(-7.0f);
        p.logValue();
        EXPECT_EQ(gFormatCalls, 0);
        EXPECT_TRUE(capture.lines().empty());
    }
}

TEST(FxUIParamTest, LogValueCutsALongName)
{
    // The string is declared before the record, which just borrows its characters.
    std::string longName(300, 'n');
    FxUIParam p;
    p.name = longName.c_str();
    p.format = &kFxFmtBits;
    LogCapture capture(kKaLogDebug);
    p.logValue();
    ASSERT_EQ(capture.lines().size(), 1u);
    // Finding 127 letters before the value while 128 in a row are absent pins the cut at exactly
    // 127.
    EXPECT_NE(capture.lines()[0].find(std::string(127, 'n') + " 0"), std::string::npos);
    EXPECT_EQ(capture.lines()[0].find(std::string(128, 'n')), std::string::npos);
}

namespace
{
std::vector<void*> gFreed;
// Notes the pointer and still frees it, so the test leaks nothing while the hook is in place.
void recordingFree(void* memory)
{
    gFreed.push_back(memory);
    std::free(memory);
}
} // namespace

TEST(FxUIParamTest, OwnedNameIsFreedThroughTheFreeHook)
{
    // The name has to come from KaMemAlloc, because an owned name is released through the hook
    // belonging to that allocator.
    char* name = static_cast<char*>(KaMemAlloc(8));
    ASSERT_NE(name, nullptr);
    std::strcpy(name, "Gain");
    gFreed.clear();
    KaMemSetFreeHook(recordingFree);
    {
        FxUIParam p;
        p.name = name;
        // The second flag is there to show that releasing the name clears the ownership bit and
        // leaves other bits alone.
        p.flags = kFxUIParamOwnsName | kFxUIParamLatency;
        p.releaseName();
        // The name becomes an empty string and not null, so code that prints it afterwards still
        // has a valid pointer.
        EXPECT_STREQ(p.name, "");
        EXPECT_EQ(p.flags, static_cast<uint32_t>(kFxUIParamLatency));
        // Released once: the destructor must not free it again.
    }
    {
        FxUIParam borrowed;
        borrowed.name = "static"; // not owned: never freed
    }
    // The hook is removed before the assertions, since a failing ASSERT returns from the test and
    // would leave it installed for later ones.
    KaMemSetFreeHook(nullptr);
    ASSERT_EQ(gFreed.size(), 1u);
    EXPECT_EQ(gFreed[0], name);

    // The destructor frees an owned name too.
    char* other = static_cast<char*>(KaMemAlloc(4));
    gFreed.clear();
    KaMemSetFreeHook(recordingFree);
    {
        // No releaseName call this time: leaving the scope is what has to free the name, while the
        // hook is still installed.
        FxUIParam p;
        p.name = other;
        p.flags = kFxUIParamOwnsName;
    }
    KaMemSetFreeHook(nullptr);
    ASSERT_EQ(gFreed.size(), 1u);
    EXPECT_EQ(gFreed[0], other);
}
