// Meter values (hold and fall on an injected clock, readings that are not finite), the lit
// spans of the bars, the peak readouts and the peak-reset areas.
#include "ControlsTestSupport.h"
#include "KaMeterBar.h"
#include "KaMeterScale.h"
#include "KaMeterVal.h"
#include "KaPeakResetCtl.h"
#include "KaPeakText.h"

#include <cmath>
#include <limits>

namespace
{
// Time in seconds that the meter values read through fakeClock. setClock is given a plain
// function, which can carry no state of its own, so the time lives here and a test moves it by
// assignment.
double fakeNow = 0.0;
double fakeClock()
{
    return fakeNow;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class MeterValTest : public ::testing::Test
{
protected:
    // fakeNow outlives each test, so it goes back to 100 here; the tests then use absolute times,
    // where 100.1 means 0.1 s after the start.
    void SetUp() override { fakeNow = 100.0; }
};

TEST_F(MeterValTest, LevelHoldsThenFallsBackToTheFloor)
{
    KaValidMeterVal level(-96.0f, false);
    level.setClock(&fakeClock);
    // takeChanged clears the flag as it reports it, so each call covers only what happened since
    // the previous one. A new value starts unchanged.
    EXPECT_FALSE(level.takeChanged());
    level.update(-12.0f, true);
    EXPECT_TRUE(level.takeChanged());
    struct Step
    {
        double t;
        float value;
        bool changed;
    };
    // The last valid reading came at 100.0 and is held for 0.2 s: 100.19 still shows -12, while
    // 100.2001 is just past the limit and drops to -96. The last step finds the floor already
    // reached, so no further change is reported.
    for (const Step& s : {Step{100.1, -12.0f, false}, Step{100.19, -12.0f, false}, Step{100.2001, -96.0f, true},
                          Step{100.5, -96.0f, false}})
    {
        SCOPED_TRACE(s.t);
        fakeNow = s.t;
        // The 0.0 would be higher than the held -12, so an invalid reading that got through would
        // show up at once. The call still matters, since it gives the hold a chance to expire.
        level.update(0.0f, false);
        EXPECT_EQ(level.get(), s.value);
        EXPECT_EQ(level.takeChanged(), s.changed);
    }
    // The same reading again is not a change; reset is.
    level.update(-3.0f, true);
    EXPECT_TRUE(level.takeChanged());
    level.update(-3.0f, true);
    EXPECT_FALSE(level.takeChanged());
    level.reset();
    EXPECT_EQ(level.get(), -96.0f);
    EXPECT_TRUE(level.takeChanged());
}

TEST_F(MeterValTest, PeakHoldsForHalfASecondThenFalls)
{
    // The floor is -96 dB and the fall rate 24 dB per second.
    KaPeakIndMeterVal peak(-96.0f, 24.0f);
    peak.setClock(&fakeClock);
    peak.update(-6.0f, true);
    EXPECT_EQ(peak.getState(), KaPeakIndMeterVal::kHolding);
    EXPECT_TRUE(peak.takeChanged());
    struct Step
    {
        double t;
        float value;
    };
    // Held for 500 ms, the fall starts at the first look after that, then 24 dB per second.
    for (const Step& s : {Step{100.4, -6.0f}, Step{100.49, -6.0f}, Step{100.6, -6.0f}, Step{101.1, -18.0f},
                          Step{101.6, -30.0f}})
    {
        SCOPED_TRACE(s.t);
        fakeNow = s.t;
        // get() also moves the state on, so the order of looks matters. The look at 100.6 finds
        // the hold over and starts the fall from -6; at 101.1 it has run 0.5 s, giving -6 - 12 =
        // -18, and at 101.6 a full second, giving -30.
        EXPECT_NEAR(peak.get(), s.value, 1e-4);
    }
    EXPECT_EQ(peak.getState(), KaPeakIndMeterVal::kFalling);
    // A lower reading during the fall is no peak; the same level as the first one restarts the hold.
    peak.update(-40.0f, true);
    EXPECT_EQ(peak.getState(), KaPeakIndMeterVal::kFalling);
    // The value has fallen to -30 by now, so -6 counts as a new peak and the hold starts again at
    // 101.6.
    peak.update(-6.0f, true);
    EXPECT_EQ(peak.getState(), KaPeakIndMeterVal::kHolding);
    // Only 0.3 s into the new hold, so the full -6 is still there.
    fakeNow = 101.9;
    EXPECT_EQ(peak.get(), -6.0f);
    // Once the fall passes the floor the value rests there.
    fakeNow = 102.2;
    peak.get(); // starts the fall
    // The fall has run 3.8 s, which is 91.2 dB: -6 - 91.2 = -97.2 lies below the floor, so -96 is
    // returned and the state goes idle.
    fakeNow = 106.0;
    EXPECT_EQ(peak.get(), -96.0f);
    EXPECT_EQ(peak.getState(), KaPeakIndMeterVal::kIdle);
    EXPECT_TRUE(peak.takeChanged());
}

TEST_F(MeterValTest, PeakWithoutFallDropsToTheFloor)
{
    KaPeakIndMeterVal peak(-96.0f, 24.0f);
    peak.setClock(&fakeClock);
    peak.setFall(false);
    peak.update(-1.0f, true);
    // The 0.5 s hold is over. With the fall switched off, this first look already returns the
    // floor instead of starting a descent from -1.
    fakeNow = 100.6;
    EXPECT_EQ(peak.get(), -96.0f);
    EXPECT_EQ(peak.getState(), KaPeakIndMeterVal::kIdle);
}

struct NonFiniteCase
{
    const char* name;
    float reading;
};

class NonFiniteReadingTest : public MeterValTest, public ::testing::WithParamInterface<NonFiniteCase>
{
};

TEST_P(NonFiniteReadingTest, CountsAsInvalid)
{
    const float x = GetParam().reading;
    KaMeterVal plain(-96.0f, false);
    plain.update(-10.0f, true);
    // Uses up the change made by -10, so that the check below sees only the effect of the
    // non-finite reading.
    plain.takeChanged();
    // The reading is passed as valid on purpose: the value itself has to reject it, whatever the
    // flag says.
    plain.update(x, true);
    EXPECT_EQ(plain.get(), -10.0f);
    EXPECT_FALSE(plain.takeChanged());

    KaValidMeterVal level(-96.0f, false);
    level.setClock(&fakeClock);
    level.update(-10.0f, true);
    // Still inside the 0.2 s hold that began at 100.0, so -10 must remain.
    fakeNow = 100.1;
    level.update(x, true);
    EXPECT_EQ(level.get(), -10.0f);
    // It also does not keep the level alive: the hold runs from the last finite reading.
    fakeNow = 100.25;
    level.update(x, true);
    EXPECT_EQ(level.get(), -96.0f);

    // An infinite sample must not stick the peak line.
    KaPeakIndMeterVal peak(-96.0f, 24.0f);
    peak.setClock(&fakeClock);
    fakeNow = 200.0;
    peak.update(-6.0f, true);
    peak.update(x, true);
    EXPECT_EQ(peak.get(), -6.0f);
    // The hold from 200.0 is over, and the look on the next line starts the fall. One second later
    // the value is -6 - 24 = -30, and by 210.0 it is far past the floor.
    fakeNow = 200.6;
    peak.get();
    fakeNow = 201.6;
    EXPECT_NEAR(peak.get(), -30.0f, 1e-4);
    fakeNow = 210.0;
    EXPECT_EQ(peak.get(), -96.0f);

    // Only the text is examined here and nothing is painted, so the readout gets no fonts.
    KaPeakText readout(nullptr, nullptr, false);
    readout.update(-7.26f);
    readout.update(x);
    EXPECT_EQ(readout.getText(), "-7.3");
    // -1 replaces -7.26 only if that is still the stored peak. A stored plus infinity would keep
    // out every later reading.
    readout.update(-1.0f);
    EXPECT_EQ(readout.getText(), "-1.0");
}

// The last argument names each case after its reading. GoogleTest accepts only letters, digits and
// underscores there, hence the spelled-out names.
INSTANTIATE_TEST_SUITE_P(Readings, NonFiniteReadingTest,
                         ::testing::Values(NonFiniteCase{"PlusInfinity", kInf}, NonFiniteCase{"MinusInfinity", -kInf},
                                           NonFiniteCase{"NaN", kNaN}),
                         [](const auto& info) { return std::string(info.param.name); });

// The product's bar scale: linear from -36 dB at 0 to 0 dB at 1.
const FxLookupPair kMeterDbTable[] = {{0.0f, -36.0f},        {1.0f / 6.0f, -30.0f}, {1.0f / 3.0f, -24.0f},
                                      {0.5f, -18.0f},        {2.0f / 3.0f, -12.0f}, {5.0f / 6.0f, -6.0f},
                                      {1.0f, 0.0f}};
// Fully opaque, so a lit pixel drawn over a transparent snapshot keeps exactly this colour and can
// be compared for equality.
const juce::Colour kLit(0xffe0a020);

// A bar image in one flat colour, the same size as the vertical bars below. Its 144 rows cover the
// 36 dB of the table, so one dB is 4 rows.
juce::Image litImage()
{
    juce::Image image(juce::Image::ARGB, 11, 144, true);
    image.clear(image.getBounds(), kLit);
    return image;
}

// Rows of the snapshot that are lit, as a string of '#' and '.' from the top.
std::string litRows(KaMeterBar& bar)
{
    const juce::Image image = snapshot(bar);
    std::string rows;
    // Column 5 is the middle of the 11. A pixel that is neither the lit colour nor fully
    // transparent becomes '?', which no expected string contains, so a blended or wrongly coloured
    // row fails the comparison.
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt(5, y) == kLit ? '#' : (image.getPixelAt(5, y).getAlpha() == 0 ? '.' : '?');
    return rows;
}

// Builds the pattern litRows is compared with, from the top down. The counts of one expected
// string have to add up to the 144 rows of the bar.
std::string span(int dark, int lit, int darkAfter = 0)
{
    return std::string((size_t) dark, '.') + std::string((size_t) lit, '#') + std::string((size_t) darkAfter, '.');
}

// A reading and the number of rows it lights. The gain-reduction test uses the same field for rows
// counted from the top.
struct BarCase
{
    float db;
    int litBottom; // lit rows counted from the bottom for a level bar
};

TEST(MeterBarTest, LevelBarLightsFromTheBottom)
{
    // The three flags are, in order, horizontal, gain reduction and peak line, followed by the
    // scale table and its number of entries.
    const KaMeterBarConfig config{"no such meter.png", false, false, false, kMeterDbTable, 7};
    KaMeterVal value(-96.0f, false);
    KaMeterBar bar(config, &value, nullptr);
    EXPECT_FALSE(bar.getImage().isValid()); // the skin folder has no such file
    bar.setImage(litImage());
    bar.setBounds(0, 0, 11, 144);
    // At 4 rows per dB above -36, -18 lights 18 x 4 = 72 rows and -6 lights 120. Readings outside
    // the table stop at 0 or 144 rows. The cases jump up and down because a plain KaMeterVal takes
    // each reading at once, with no hold.
    for (const BarCase& c : {BarCase{-18.0f, 72}, BarCase{-40.0f, 0}, BarCase{3.0f, 144}, BarCase{-6.0f, 120},
                             BarCase{-36.0f, 0}, BarCase{0.0f, 144}, BarCase{-96.0f, 0}})
    {
        SCOPED_TRACE(c.db);
        value.update(c.db, true);
        EXPECT_EQ(litRows(bar), span(144 - c.litBottom, c.litBottom));
    }
}

TEST(MeterBarTest, GainReductionBarLightsFromTheTop)
{
    const KaMeterBarConfig config{"no such meter.png", false, true, false, kMeterDbTable, 7};
    KaMeterVal value(0.0f, true);
    KaMeterBar bar(config, &value, nullptr);
    bar.setImage(litImage());
    bar.setBounds(0, 0, 11, 144);
    // The rows lit are those the scale leaves free above the reading: -6 dB is at 5/6, or 120 of
    // 144, so 24 light from the top. Beyond -36 the bar stays full.
    for (const BarCase& c : {BarCase{0.0f, 0}, BarCase{-6.0f, 24}, BarCase{-36.0f, 144}, BarCase{-50.0f, 144}})
    {
        SCOPED_TRACE(c.db);
        value.update(c.db, true);
        EXPECT_EQ(litRows(bar), span(0, c.litBottom, 144 - c.litBottom));
    }
}

TEST(MeterBarTest, PeakLineIsOnePixelAtThePeak)
{
    const KaMeterBarConfig config{"no such meter.png", false, false, true, kMeterDbTable, 7};
    KaMeterVal value(-96.0f, false);
    KaMeterVal peak(-96.0f, false);
    KaMeterBar bar(config, &value, &peak);
    bar.setImage(litImage());
    bar.setBounds(0, 0, 11, 144);
    value.update(-30.0f, true); // 24 rows
    peak.update(-12.0f, true);  // 2/3 of 144 = 96: the row just below the 96th from the bottom
    // From the top: 144 - 96 = 48 dark rows, the line, 71 dark rows, then the 24 of the level, 144
    // in all.
    EXPECT_EQ(litRows(bar), span(48, 1, 71) + std::string(24, '#'));

    const KaMeterBarConfig grConfig{"no such meter.png", false, true, true, kMeterDbTable, 7};
    KaMeterVal gr(0.0f, true);
    KaMeterVal grPeak(0.0f, true);
    KaMeterBar grBar(grConfig, &gr, &grPeak);
    grBar.setImage(litImage());
    grBar.setBounds(0, 0, 11, 144);
    gr.update(-6.0f, true);      // the top 24 rows
    grPeak.update(-18.0f, true); // q = 72: the 73rd row from the bottom
    // 24 + 47 = 71 rows lie above the line and 72 below. Here the line sits just above the
    // boundary at 72, while on a level bar it sits just below its boundary.
    EXPECT_EQ(litRows(grBar), span(0, 24, 47) + "#" + std::string(72, '.'));
}

TEST(MeterBarTest, HorizontalBarLightsFromTheLeft)
{
    const KaMeterBarConfig config{"no such meter.png", true, false, false, kMeterDbTable, 7};
    KaMeterVal value(-96.0f, false);
    KaMeterBar bar(config, &value, nullptr);
    // The image is turned as well: 144 columns along the scale and 5 rows across it.
    juce::Image image(juce::Image::ARGB, 144, 5, true);
    image.clear(image.getBounds(), kLit);
    bar.setImage(image);
    bar.setBounds(0, 0, 144, 5);
    value.update(-18.0f, true);
    const juce::Image shot = snapshot(bar);
    // -18 dB is half of the scale, so columns 0 to 71 are lit and 72 is the first dark one.
    EXPECT_EQ(shot.getPixelAt(71, 2), kLit);
    EXPECT_EQ(shot.getPixelAt(72, 2).getAlpha(), 0);
}

// A value whose reading is whatever the test puts there, NaN included.
class RawMeterVal : public KaMeterVal
{
public:
    RawMeterVal() : KaMeterVal(-96.0f, false) {}
    // update() drops readings that are not finite, so NaN can reach the bar's drawing only by
    // overriding get().
    float get() override { return raw; }
    float raw = 0.0f;
};

TEST(MeterBarTest, LitFractionIsLimitedAndNaNIsDark)
{
    const FxLookupPair wide[] = {{-1.0f, -100.0f}, {2.0f, 100.0f}}; // fractions beyond 0..1
    const KaMeterBarConfig config{"no such meter.png", false, false, true, wide, 2};
    RawMeterVal value;
    RawMeterVal peak;
    KaMeterBar bar(config, &value, &peak);
    bar.setImage(litImage());
    bar.setBounds(0, 0, 11, 144);
    // A peak at the low end of the scale draws no line, so the next two checks see the level
    // alone.
    peak.raw = -200.0f;
    value.raw = 100.0f; // fraction 2
    EXPECT_EQ(litRows(bar), span(0, 144));
    value.raw = -100.0f; // fraction -1
    EXPECT_EQ(litRows(bar), span(144, 0));
    peak.raw = 100.0f; // a peak beyond the end still shows, at the top row
    EXPECT_EQ(litRows(bar), span(0, 1, 143));
    // NaN fails every ordered comparison, so a plain range limit may let it through. Both readings
    // are NaN here, and neither a level nor a peak line may appear.
    value.raw = kNaN;
    peak.raw = kNaN;
    EXPECT_EQ(litRows(bar), span(144, 0));
}

TEST(MeterBarTest, MissingImageDrawsNothing)
{
    const KaMeterBarConfig config{"no such meter.png", false, false, true, kMeterDbTable, 7};
    KaMeterVal value(-96.0f, false);
    KaMeterBar bar(config, &value, &value);
    bar.setBounds(0, 0, 11, 144);
    // 0 dB would light all 144 rows and a peak line if there were an image, so an empty result can
    // only come from its absence.
    value.update(0.0f, true);
    EXPECT_EQ(litRows(bar), span(144, 0));
}

class PeakTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two fonts encode their glyphs in different colours, so one pixel of a snapshot tells
        // both which font was used and which character was drawn.
        blue = makeTestFont(images, "blue.png", &glyphColour, false);
        red = makeTestFont(images, "red.png", &selectedGlyphColour, false);
    }
    // Declared before the fonts, so the folder is destroyed after them.
    TempFolder images;
    std::unique_ptr<KaBitmapFont> blue, red;
};

TEST_F(PeakTextTest, ShowsTheHighestReadingAndTurnsRedAboveZero)
{
    KaPeakText text(blue.get(), red.get(), false);
    text.setBounds(0, 0, 30, 15);
    EXPECT_EQ(text.getText(), "-96");
    struct Step
    {
        float db;
        const char* shown;
        bool red;
    };
    // The steps build on each other, as the readout keeps the maximum: -30 leaves "-20", and 0.2
    // leaves "0.4". -0.03 rounds to "0" without a sign and stays in the normal font; 12.3 loses
    // its decimal.
    for (const Step& s : {Step{-20.0f, "-20", false}, Step{-30.0f, "-20", false}, Step{-7.26f, "-7.3", false},
                          Step{-0.03f, "0", false}, Step{0.4f, "0.4", true}, Step{0.2f, "0.4", true},
                          Step{12.3f, "12", true}})
    {
        SCOPED_TRACE(s.db);
        text.update(s.db);
        EXPECT_EQ(text.getText(), s.shown);
        EXPECT_EQ(text.getFont(), s.red ? red.get() : blue.get());
    }
    const juce::Image shot = snapshot(text);
    const int x0 = text.getTextOrigin().x;
    // Glyphs are numbered from the space, character 32, so '1' is 49 - 32 = 17. Row 7 is the
    // middle of the 15.
    EXPECT_EQ(selectedGlyphOf(shot.getPixelAt(x0, 7)), '1' - 32);

    // A click resets it to "-96" in the normal font.
    text.mouseDown(mouseEventAt(text, {3.0f, 3.0f}));
    EXPECT_EQ(text.getText(), "-96");
    EXPECT_EQ(text.getFont(), blue.get());
    EXPECT_EQ(glyphOf(snapshot(text).getPixelAt(text.getTextOrigin().x, 7)), '-' - 32);
}

TEST_F(PeakTextTest, GainReductionKeepsTheDeepestReading)
{
    KaPeakText text(blue.get(), red.get(), true);
    EXPECT_EQ(text.getText(), "0");
    text.update(-0.5f);
    EXPECT_EQ(text.getText(), "-0.5");
    text.update(-3.0f);
    EXPECT_EQ(text.getText(), "-3.0");
    text.update(-1.0f);
    EXPECT_EQ(text.getText(), "-3.0");
    // Rounded to one decimal, -9.96 becomes -10.0, and it is then shown without the decimal like
    // other two-digit values.
    text.update(-9.96f);
    EXPECT_EQ(text.getText(), "-10");
    text.reset();
    EXPECT_EQ(text.getText(), "0");
    EXPECT_EQ(text.getPeak(), 0.0f);
}

TEST(PeakResetCtlTest, ClickAsksItsOwnerToResetItsPair)
{
    std::vector<int> asked;
    // Both controls report into one list, each with the number it was given. Pressing the output
    // first makes the expected order 1, 0, so swapped numbers would be noticed.
    KaPeakResetCtl input([&](int which) { asked.push_back(which); }, 0);
    KaPeakResetCtl output([&](int which) { asked.push_back(which); }, 1);
    input.setBounds(0, 0, 71, 15);
    output.setBounds(0, 0, 71, 15);
    output.mouseDown(mouseEventAt(output, {10.0f, 5.0f}));
    input.mouseDown(mouseEventAt(input, {10.0f, 5.0f}));
    EXPECT_EQ(asked, (std::vector<int>{1, 0}));
    // Transparent unless highlighted.
    EXPECT_EQ(snapshot(input).getPixelAt(30, 7).getAlpha(), 0);
    input.setHighlight(true);
    const juce::Colour c = snapshot(input).getPixelAt(30, 7);
    // 153 is 60 percent of 255; the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR(c.getAlpha(), 153, 1);
    EXPECT_EQ(c.getRed(), 0);
    EXPECT_EQ(c.getBlue(), 0);
}

TEST(MeterScaleTest, LinearAndLogarithmicFractions)
{
    KaMeterScale scale;
    // A new scale maps 0..1 onto itself.
    EXPECT_FLOAT_EQ(scale.toFraction(0.25f), 0.25f);
    scale.set(-40.0f, 40.0f, 103);
    // 0 is 40 of the 80 dB above -40, hence 0.5; 60 is 100 of 80, hence 1.25.
    EXPECT_FLOAT_EQ(scale.toFraction(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(scale.toFraction(60.0f), 1.25f); // not limited
    scale.inverted = true;
    // 20 lies at 60 / 80 = 0.75, and inverting gives 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(scale.toFraction(20.0f), 0.25f);
    scale.set(10.0f, 1000.0f, 10);
    scale.logarithmic = true;
    // 100 is one decade into the two from 10 to 1000. As 0.5 is its own mirror image, the
    // inversion switched on above has no influence on this result.
    EXPECT_NEAR(scale.toFraction(100.0f), 0.5f, 1e-6);
}
} // namespace
