// Texts of the host parameters that must read back: every value's own text gives that value
// again, a noise shape's name gives that shape, and numbers beyond the float range clamp by
// their sign.
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaParameter.h"

#include <cmath>

class ParameterTextTest : public StartedProcessorTest
{
protected:
    KaParameter& param(int index) { return *processor->getParam(index); }
    float plainOf(int index, float normalised) { return param(index).getRecord()->normalisedToPlain(normalised); }
};

TEST_F(ParameterTextTest, EveryStepOfADiscreteParameterReadsBackFromItsText)
{
    int checked = 0;
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        KaParameter& p = param(i);
        if (!p.isDiscrete())
            continue;
        const FxUIParam* record = p.getRecord();
        for (int step = 0; step < p.getNumSteps(); ++step)
        {
            const float v = record->plainToNormalised(record->minimum + static_cast<float>(step));
            const juce::String text = p.getText(v, 0);
            EXPECT_EQ(p.getValueForText(text), v) << record->name << ": \"" << text << "\"";
            ++checked;
        }
    }
    // Six switches of two steps, 21 bit depths and 12 noise shapes.
    EXPECT_EQ(checked, 6 * 2 + 21 + 12);
}

TEST_F(ParameterTextTest, ContinuousValuesReadBackToTheirShownText)
{
    struct Row
    {
        int index;
        float shownStep; // the text's resolution in plain units
    };
    const Row rows[] = {{2, 0.1f}, {3, 1.0f}, {4, 0.1f}};
    for (const Row& row : rows)
    {
        KaParameter& p = param(row.index);
        for (int k = 0; k <= 200; ++k)
        {
            const float v = static_cast<float>(k) / 200.0f;
            const juce::String text = p.getText(v, 0);
            const float back = p.getValueForText(text);
            EXPECT_EQ(p.getText(back, 0), text) << row.index << " at " << v;
            EXPECT_NEAR(plainOf(row.index, back), plainOf(row.index, v), 0.5f * row.shownStep + 1e-3f)
                << row.index << ": \"" << text << "\"";
        }
    }
    // Values on the text's own grid come back as they were.
    EXPECT_FLOAT_EQ(plainOf(2, param(2).getValueForText(param(2).getText(param(2).toNormalised(-6.0f), 0))), -6.0f);
    EXPECT_FLOAT_EQ(plainOf(3, param(3).getValueForText(param(3).getText(param(3).toNormalised(50.0f), 0))), 50.0f);
}

TEST_F(ParameterTextTest, NoiseShapeNamesGiveTheirShapeAndOtherTextsKeepTheNumberRule)
{
    struct Row
    {
        const char* text;
        int shape;
    };
    const Row rows[] = {
        {"44.1 kHz Shape5", 9},        // its own text, which starts with a number
        {"44.1 kHz Shape1 Ultra", 2},
        {"  96 khz ULTRA\t", 11},      // case and blanks around it ignored
        {"flat", 0},
        {"96 kHz", 10},
        {"3", 3},                      // a number is the shape's index
        {"44.1", 11},                  // a number beyond the list clamps
        {"44.1 kHz Shape9", 11},       // no shape's name: the number rule
        {"96 kHz  Ultra", 11},         // blanks inside are part of the name
        {"Shape", 0},                  // no number at all
    };
    KaParameter& p = param(7);
    for (const Row& row : rows)
        EXPECT_EQ(p.getValueForText(row.text), p.toNormalised(static_cast<float>(row.shape))) << "\"" << row.text << "\"";
}

TEST_F(ParameterTextTest, NumbersBeyondTheFloatRangeClampBySign)
{
    struct Row
    {
        int index;
        const char* text;
        float plain;
    };
    const Row rows[] = {
        {3, "1e39", 1000.0f}, {3, "-1e39", 1.0f},  {3, "1e39 s", 1000.0f}, {3, "1e400", 1000.0f},
        {2, "1e39", 0.0f},    {2, "-1e39", -36.0f}, {4, "-1e300 dB", -36.0f}, {6, "1e39", 24.0f},
        {6, "-1e39", 4.0f},   {7, "1e39", 11.0f},
    };
    for (const Row& row : rows)
        EXPECT_EQ(param(row.index).getValueForText(row.text), param(row.index).toNormalised(row.plain))
            << row.index << ": \"" << row.text << "\"";
}
