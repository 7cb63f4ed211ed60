// Host parameters: names, units, steps, defaults, automation flags, texts and typed values,
// the bypass parameter's inverted view, and values that are not numbers.
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaParameter.h"

#include <cmath>
#include <limits>

// Drives the parameters of the fixture's processor through their setters and text calls, then
// reads back plain values, normalised values and texts. param() and bypass() look the parameter up
// on each call, and gtest builds a new fixture for each test, so no test depends on values another
// one left. Where a conversion is needed, the expected value is given in plain units and turned
// into the 0 to 1 range by the parameter itself. Listeners here live on the stack and have to be
// removed before they go out of scope.
class ParameterTest : public StartedProcessorTest
{
protected:
    KaParameter& param(int index) { return *processor->getParam(index); }
    // The cast is unchecked, so it holds only while the processor's bypass parameter is a
    // KaBypassParameter.
    KaBypassParameter& bypass() { return *static_cast<KaBypassParameter*>(processor->getBypassParameter()); }
};

// One expected row per parameter, in index order. Defaults are normalised: Bits runs from 4 to 24,
// so 16 gives (16 - 4) / 20 = 0.6 and 21 steps.
struct ParamRow
{
    const char* name;
    const char* label;
    int steps;
    bool discrete;
    bool automatable;
    float defaultValue;
    const char* defaultText;
};

TEST_F(ParameterTest, TheParametersAsTheHostSeesThem)
{
    const ParamRow rows[] = {
        {"Enable", "", 2, true, false, 1.0f, "On"},
        {"Limiter Enable", "", 2, true, true, 1.0f, "On"},
        {"Threshold", "dB", 2147483647, false, true, 0.833333f, "-6.0"},
        {"Release", "ms", 2147483647, false, true, 0.666667f, "100"},
        {"Output Level", "dB", 2147483647, false, true, 0.997499f, "-0.1"},
        {"Dither Enable", "", 2, true, true, 0.0f, "Off"},
        {"Bits", "", 21, true, true, 0.6f, "16"},
        {"Noise Shape", "", 12, true, true, 0.272727f, "44.1 kHz Shape2"},
        {"Mute Dither", "", 2, true, true, 0.0f, "Off"},
        {"Auto Release", "", 2, true, true, 1.0f, "On"},
        {"True Peak", "", 2, true, true, 0.0f, "Off"},
    };
    // An assert, because the loop below indexes both the rows and the processor with the same
    // fixed count.
    ASSERT_EQ(processor->getNumParams(), 11);
    for (int i = 0; i < 11; ++i)
    {
        const ParamRow& row = rows[i];
        KaParameter& p = param(i);
        EXPECT_EQ(p.getName(128), row.name) << i;
        EXPECT_EQ(p.getLabel(), row.label) << i;
        EXPECT_EQ(p.getNumSteps(), row.steps) << i;
        EXPECT_EQ(p.isDiscrete(), row.discrete) << i;
        EXPECT_EQ(p.isAutomatable(), row.automatable) << i;
        // The table rounds to six decimals, hence the tolerance: Threshold is 30 / 36 = 0.833333
        // for -6 dB in -36 to 0.
        EXPECT_NEAR(p.getDefaultValue(), row.defaultValue, 1e-6) << i;
        // Formats the current value, not the default, so this also shows that a started processor
        // stands at its defaults.
        EXPECT_EQ(p.getText(p.getValue(), 128), row.defaultText) << i;
    }
    EXPECT_EQ(bypass().getName(128), "Bypass");
    EXPECT_TRUE(bypass().isAutomatable());
    EXPECT_EQ(bypass().getDefaultValue(), 0.0f);
    EXPECT_EQ(bypass().getNumSteps(), 2);
}

TEST_F(ParameterTest, AaxWrapperGivesContinuousParameters2048Steps)
{
    // JUCE reads this type while a processor is constructed, so it must be set before
    // makeProcessor(). The fixture's own processor already exists and cannot serve here.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_AAX);
    auto aax = makeProcessor();
    EXPECT_EQ(aax->getParam(2)->getNumSteps(), 2048);
    // Discrete parameters keep their real step count under AAX.
    EXPECT_EQ(aax->getParam(6)->getNumSteps(), 21);
    EXPECT_EQ(aax->getParam(0)->getNumSteps(), 2);
}

TEST_F(ParameterTest, NamesAreCutToTheLengthAsked)
{
    // The cut is a plain one at eight characters, so the trailing blank stays.
    EXPECT_EQ(param(1).getName(8), "Limiter ");
    EXPECT_EQ(param(1).getName(0), "");
    EXPECT_EQ(param(1).getName(100), "Limiter Enable");
    // The bypass parameter ignores the length and gives its full name.
    EXPECT_EQ(bypass().getName(2), "Bypass");
}

TEST_F(ParameterTest, TextsAreCutOnlyForAPositiveLength)
{
    // Zero means no limit for texts, whereas getName(0) gives an empty string.
    EXPECT_EQ(param(7).getText(param(7).getValue(), 0), "44.1 kHz Shape2");
    EXPECT_EQ(param(7).getText(param(7).getValue(), 4), "44.1");
    EXPECT_EQ(param(2).getText(0.5f, 0), "-18.0");
    // The display text adds the label, which getText leaves out.
    EXPECT_EQ(param(2).getDisplayText(0.5f, 128), "-18.0 dB");
}

struct TypedCase
{
    int index;
    const char* text;
    // The plain value expected after clamping, not the number as typed: "30" for Bits expects 24.
    float plain;
};

TEST_F(ParameterTest, TypedTextsGiveClampedNormalisedValues)
{
    const TypedCase cases[] = {
        {6, "x12", 12.0f},                        // leading junk skipped
        {2, "abc", 0.0f},                         // no number: 0 dB
        {2, "-50", -36.0f},                       // below the range: the minimum
        {2, "-12.5 dB", -12.5f}, {2, "+3", 0.0f}, // a plus sign starts no number
        {6, "30", 24.0f},                         // above the range: the maximum
        {4, "-1e1", -10.0f},
    };
    for (const auto& c : cases)
    {
        const FxUIParam* record = param(c.index).getRecord();
        EXPECT_NEAR(param(c.index).getValueForText(c.text), record->plainToNormalised(c.plain), 1e-6)
            << c.text;
    }
    // Formats with their own parser.
    EXPECT_EQ(param(0).getValueForText("Off"), 0.0f);
    EXPECT_EQ(param(0).getValueForText("On"), 1.0f);
    // The seconds unit scales the number to the parameter's milliseconds, so 0.5 becomes 500.
    EXPECT_NEAR(param(3).getValueForText("0.5 s"), param(3).toNormalised(500.0f), 1e-6);
}

TEST_F(ParameterTest, BypassIsTheInverseOfEnable)
{
    // Any value above zero bypasses. 0.3 therefore switches Enable to 0 and reads back as 1, not
    // as the 0.3 given; rounding at one half would have left the processor enabled.
    bypass().setValue(0.3f);
    EXPECT_EQ(param(0).getPlainValue(), 0.0f);
    EXPECT_EQ(bypass().getValue(), 1.0f);
    bypass().setValue(0.0f);
    EXPECT_EQ(param(0).getPlainValue(), 1.0f);
    EXPECT_EQ(bypass().getValue(), 0.0f);
    EXPECT_EQ(bypass().getText(0.0f, 128), "Off");
    EXPECT_EQ(bypass().getText(0.01f, 128), "On");
}

TEST_F(ParameterTest, DiscreteParametersHoldWholeStepsOnEveryPath)
{
    // A hand-edited preset, a state block, a drawn automation line or a typed text can carry a
    // value between the steps; every setter stores the step it rounds to, and the host is told
    // that step.
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float value) override { values.push_back(value); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    };
    // Both given and stored are plain values; the normalised and host paths convert given just
    // before the call. A half rounds up, as 0.5 to 1 shows.
    struct Case
    {
        const char* path;
        int index;
        float given;
        float stored;
    };
    const Case cases[] = {
        {"plain", 0, 0.3f, 0.0f},           {"plain", 1, 0.7f, 1.0f},
        {"plain notifying", 1, 0.4f, 0.0f}, {"plain notifying", 0, 0.5f, 1.0f},
        {"plain", 6, 15.6f, 16.0f},         {"plain notifying", 7, 2.2f, 2.0f},
        {"normalised", 1, 0.45f, 0.0f},     {"normalised", 0, 0.55f, 1.0f},
        {"host", 1, 0.3f, 0.0f},            {"host", 5, 0.8f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // Start from the other end, so that every case changes the value.
        processor->setParamPlain(c.index, c.stored == param(c.index).getMinPlain() ? param(c.index).getMaxPlain()
                                                                                    : param(c.index).getMinPlain());
        // Added after the move to the other end, so that it records only the call under test.
        Listener listener;
        param(c.index).addListener(&listener);
        const std::string path = c.path;
        if (path == "plain")
            processor->setParamPlain(c.index, c.given);
        else if (path == "plain notifying")
            processor->setParamPlainNotifying(c.index, c.given);
        else if (path == "normalised")
            processor->setParamNormalisedNotifying(c.index, param(c.index).toNormalised(c.given));
        else
            param(c.index).setValue(param(c.index).toNormalised(c.given));
        // Removed before the checks, since the assert below can leave the test and destroy the
        // listener while the parameter still points to it.
        param(c.index).removeListener(&listener);
        EXPECT_EQ(param(c.index).getPlainValue(), c.stored) << c.path << " " << c.index << " " << c.given;
        // An exact comparison: the stored position has to be that of the step itself, with nothing
        // left of the given fraction.
        EXPECT_EQ(param(c.index).getValue(), param(c.index).toNormalised(c.stored)) << c.path << " " << c.index;
        // Reports are checked for the two plain setters only. For example, 2.2 on parameter 7 has
        // to be reported as the position of 2, which is 2 / 11.
        if (path != "host" && path != "normalised")
        {
            ASSERT_FALSE(listener.values.empty()) << c.path;
            EXPECT_EQ(listener.values.back(), param(c.index).toNormalised(c.stored)) << c.path << " " << c.index;
        }
    }
    // A typed value gives the normalised position of the step it rounds to.
    EXPECT_EQ(param(6).getValueForText("15.6"), param(6).toNormalised(16.0f));
    // 4.4 rounds to 4, the lowest bit depth, so the result is position 0.
    EXPECT_EQ(param(6).getValueForText("4.4"), param(6).toNormalised(4.0f));
}

TEST_F(ParameterTest, ValuesThatAreNotNumbersAreIgnored)
{
    // Infinities are dropped like NaN and not clamped, unlike finite values outside 0 to 1.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float value : bad)
    {
        const std::vector<float> before = plainValues(*processor);
        for (int i = 0; i < 10; ++i)
            param(i).setValue(value);
        bypass().setValue(value);
        // A stored NaN would fail here as well, since NaN never equals itself.
        EXPECT_EQ(plainValues(*processor), before);
    }
}

TEST_F(ParameterTest, OutOfRangeHostValuesAreClamped)
{
    // Clamping happens in the normalised range: 1.5 becomes 1, which is 0 dB, and -0.5 becomes 0,
    // which is -36 dB.
    param(2).setValue(1.5f);
    EXPECT_EQ(param(2).getPlainValue(), 0.0f);
    param(2).setValue(-0.5f);
    EXPECT_EQ(param(2).getPlainValue(), -36.0f);
}

TEST_F(ParameterTest, PlainSettersTellTheListeners)
{
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float value) override { values.push_back(value); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    } listener;
    param(6).addListener(&listener);
    param(6).setPlainValueNotifyingHost(20.0f);
    param(6).setPlainValueDirect(100.0f); // clamped to 24
    param(6).removeListener(&listener);
    // One report per call, so the direct setter tells listeners too. 20 bits give (20 - 4) / 20 =
    // 0.8, and 100 is reported as the clamped 1.0.
    ASSERT_EQ(listener.values.size(), 2u);
    EXPECT_NEAR(listener.values[0], 0.8f, 1e-6);
    EXPECT_EQ(listener.values[1], 1.0f);
    EXPECT_EQ(param(6).getPlainValue(), 24.0f);
    EXPECT_TRUE(param(1).affectsLatency());
    EXPECT_FALSE(param(2).affectsLatency());
    EXPECT_EQ(param(2).getMinPlain(), -36.0f);
    EXPECT_EQ(param(4).getMaxPlain(), -0.01f);
}
