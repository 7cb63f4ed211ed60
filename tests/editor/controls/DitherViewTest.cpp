// The noise-shaping plot on a real processor: the curve of "Flat" and of a shaped set at their
// pixels, the background only below shape 10, the 96 kHz axis, and values beyond +-40 dB
// clipped to the plot rectangle.
#include "ControlsTestSupport.h"
#include "DitherView.h"
#include "NoiseShape.h"

#include <cmath>
#include <functional>

namespace
{
constexpr int kNoiseShape = 7;
const juce::Colour kBackground(0xff102030);
const juce::Colour kCurve(DitherView::kCurveColour);

// Channel distance of two colours.
int distance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                     std::abs(a.getBlue() - b.getBlue()), std::abs(a.getAlpha() - b.getAlpha())});
}

// The plot with its answers seen, or replaced, by the test.
class TestView : public DitherView
{
public:
    using DitherView::DitherView;
    bool getResponse(int count, float* frequencies, float* responses, float rate) override
    {
        seenRate = rate;
        seenFrequencies.assign(frequencies, frequencies + count);
        if (fake)
        {
            for (int i = 0; i < count; ++i)
                responses[i] = fake(i);
            return true;
        }
        return DitherView::getResponse(count, frequencies, responses, rate);
    }
    std::function<float(int)> fake;
    float seenRate = 0.0f;
    std::vector<float> seenFrequencies;
};

class DitherViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeTestProcessor();
        view = std::make_unique<TestView>(processor.get());
        juce::Image background(juce::Image::ARGB, 234, 134, true);
        background.clear(background.getBounds(), kBackground);
        view->setPlotImage(background);
    }
    void TearDown() override
    {
        view.reset();
        processor.reset();
    }
    void setShape(int shape) { processor->setParamPlainNotifying(kNoiseShape, (float) shape); }
    static float yOf(float db) { return (1.0f - (db + 40.0f) / 80.0f) * 103.0f + 11.0f; }

    TempHome home;
    std::unique_ptr<Ov6Processor> processor;
    std::unique_ptr<TestView> view;
};

TEST_F(DitherViewTest, LayoutAndMissingBackground)
{
    DitherView plain(processor.get());
    EXPECT_EQ(plain.getWidth(), 234);
    EXPECT_EQ(plain.getHeight(), 134);
    EXPECT_EQ(plain.getPlotRect(), juce::Rectangle<int>(23, 11, 199, 103));
    EXPECT_EQ(plain.getDbScale().min, -40.0f);
    EXPECT_EQ(plain.getDbScale().max, 40.0f);
    EXPECT_EQ(plain.getDbScale().steps, 103);
    // Nothing in the skin folder here: the curve alone.
    EXPECT_FALSE(plain.getPlotImage().isValid());
    setShape(0);
    const juce::Image shot = snapshot(plain);
    EXPECT_EQ(shot.getPixelAt(100, 40).getAlpha(), 0);
    EXPECT_EQ(shot.getPixelAt(100, 62), kCurve);
}

TEST_F(DitherViewTest, FlatIsAHorizontalLineThroughTheMiddle)
{
    setShape(0);
    const juce::Image shot = snapshot(*view);
    EXPECT_EQ(view->seenRate, 44100.0f);
    for (int x : {23, 60, 122, 200, 221})
    {
        SCOPED_TRACE(x);
        // The line, 2 pixels thick about y 62.5.
        EXPECT_LE(distance(shot.getPixelAt(x, 62), kCurve), 4);
        EXPECT_LE(distance(shot.getPixelAt(x, 61), kCurve), 140); // half covered
        // The background image above it, the fill below it down to the bottom edge.
        EXPECT_EQ(shot.getPixelAt(x, 59), kBackground);
        EXPECT_EQ(shot.getPixelAt(x, 12), kBackground);
        const juce::Colour filled = kBackground.interpolatedWith(kCurve, 0.3f);
        EXPECT_LE(distance(shot.getPixelAt(x, 66), filled), 2);
        EXPECT_LE(distance(shot.getPixelAt(x, 113), filled), 2);
        EXPECT_EQ(shot.getPixelAt(x, 114), kBackground);
    }
    // Nothing beside the rectangle.
    EXPECT_EQ(shot.getPixelAt(22, 62), kBackground);
    EXPECT_EQ(shot.getPixelAt(222, 62), kBackground);
    EXPECT_EQ(shot.getPixelAt(222, 100), kBackground);
}

TEST_F(DitherViewTest, ShapedCurveSitsAtItsResponse)
{
    const int shape = 5;
    setShape(shape);
    const juce::Image shot = snapshot(*view);
    ASSERT_EQ(view->seenFrequencies.size(), 199u);
    std::vector<float> db(199);
    NoiseShapeResponse(44100.0f, shape, 199, view->seenFrequencies.data(), db.data());
    int checked = 0;
    bool shaped = false;
    for (int i = 1; i < 198; ++i)
    {
        const float y = yOf(db[(size_t) i]);
        shaped = shaped || std::fabs(db[(size_t) i]) > 3.0f;
        const float slope = std::max(std::fabs(yOf(db[(size_t) i + 1]) - y), std::fabs(y - yOf(db[(size_t) i - 1])));
        if (slope > 0.2f || y < 16.0f || y > 108.0f)
            continue;
        SCOPED_TRACE(testing::Message() << "column " << i << " y " << y);
        const int row = (int) std::floor(y);
        // Anti-aliasing of a line that is nearly, not quite, level.
        EXPECT_LE(distance(shot.getPixelAt(23 + i, row), kCurve), 20);
        EXPECT_EQ(shot.getPixelAt(23 + i, row - 3), kBackground);
        ++checked;
    }
    EXPECT_TRUE(shaped) << "the shape is not flat";
    EXPECT_GT(checked, 20);
}

TEST_F(DitherViewTest, FrequenciesRunUpToJustBelowHalfTheRate)
{
    setShape(9);
    snapshot(*view);
    EXPECT_EQ(view->seenRate, 44100.0f);
    ASSERT_EQ(view->seenFrequencies.size(), 199u);
    EXPECT_EQ(view->seenFrequencies[0], 0.0f);
    EXPECT_NEAR(view->seenFrequencies[198], 198.0f * 44100.0f / 398.0f, 0.01f);
    EXPECT_EQ(snapshot(*view).getPixelAt(100, 12), kBackground); // shape 9 has the image
}

TEST_F(DitherViewTest, NinetySixKilohertzShapesHaveNoBackground)
{
    for (int shape : {10, 11})
    {
        SCOPED_TRACE(shape);
        setShape(shape);
        const juce::Image shot = snapshot(*view);
        EXPECT_EQ(view->seenRate, 96000.0f);
        EXPECT_NEAR(view->seenFrequencies[198], 198.0f * 96000.0f / 398.0f, 0.01f);
        EXPECT_EQ(shot.getPixelAt(5, 5).getAlpha(), 0);
        EXPECT_EQ(shot.getPixelAt(100, 12).getAlpha(), 0);
        EXPECT_EQ(shot.getPixelAt(230, 130).getAlpha(), 0);
    }
}

TEST_F(DitherViewTest, ValuesBeyondFortyDecibelsAreClippedToTheRectangle)
{
    setShape(0);
    view->fake = [](int i) { return i < 100 ? 60.0f : -60.0f; };
    const juce::Image shot = snapshot(*view);
    const juce::Colour filled = kBackground.interpolatedWith(kCurve, 0.3f);
    // +60 dB lies above the top edge: the rectangle is filled up to its edge, nothing beyond.
    EXPECT_LE(distance(shot.getPixelAt(60, 11), filled), 2);
    EXPECT_LE(distance(shot.getPixelAt(60, 113), filled), 2);
    EXPECT_EQ(shot.getPixelAt(60, 10), kBackground);
    EXPECT_EQ(shot.getPixelAt(60, 2), kBackground);
    // -60 dB lies below the bottom edge: nothing of it inside, nothing below.
    EXPECT_EQ(shot.getPixelAt(180, 112), kBackground);
    EXPECT_EQ(shot.getPixelAt(180, 114), kBackground);
    EXPECT_EQ(shot.getPixelAt(180, 125), kBackground);
    EXPECT_EQ(shot.getPixelAt(180, 60), kBackground);
}
} // namespace
