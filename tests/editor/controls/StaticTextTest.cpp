// The one-line bitmap-font text: justification, the text origin, painting
// and truncation with "...".
#include "ControlsTestSupport.h"
#include "KaStaticText.h"

namespace
{
class StaticTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font = makeTestFont(images, "font.png", &glyphColour, true);
    }
    TempFolder images;
    std::unique_ptr<KaBitmapFont> font;
};

TEST_F(StaticTextTest, OriginFollowsTheJustification)
{
    KaStaticText text(font.get());
    text.setBounds(0, 0, 70, 15);
    text.setText("-96"); // 15 wide at spacing -1, font 11 high
    struct Case
    {
        int h, v, x, y;
    };
    for (const Case& c : {Case{1, 1, 27, 2}, Case{0, 0, 0, 0}, Case{2, 2, 55, 4}, Case{0, 2, 0, 4}})
    {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        text.setJustification(c.h, c.v);
        EXPECT_EQ(text.getTextOrigin(), juce::Point<int>(c.x, c.y));
    }
    // Wider than the component: it overflows both sides equally (halving toward zero).
    text.setJustification(1, 1);
    text.setBounds(0, 0, 10, 15);
    EXPECT_EQ(text.getTextOrigin().x, -2);
}

TEST_F(StaticTextTest, PaintsTheTextAtItsOrigin)
{
    KaStaticText text(font.get());
    text.setBounds(0, 0, 30, 15);
    text.setText("-96");
    const juce::Image image = snapshot(text);
    // Origin (7, 2): "-" 7..11, "9" 12..16, "6" 17..22.
    EXPECT_EQ(image.getPixelAt(6, 7).getAlpha(), 0);
    EXPECT_EQ(glyphOf(image.getPixelAt(7, 7)), 13);
    EXPECT_EQ(glyphOf(image.getPixelAt(12, 7)), 25);
    EXPECT_EQ(glyphOf(image.getPixelAt(22, 7)), 22);
    EXPECT_EQ(image.getPixelAt(23, 7).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(10, 1).getAlpha(), 0);
    EXPECT_EQ(glyphOf(image.getPixelAt(10, 2)), 13);
    EXPECT_EQ(glyphOf(image.getPixelAt(10, 12)), 13);
    EXPECT_EQ(image.getPixelAt(10, 13).getAlpha(), 0);
}

TEST_F(StaticTextTest, TruncatesWithDots)
{
    KaStaticText text(font.get());
    text.setBounds(0, 0, 30, 15);
    text.setText("0000000000");
    EXPECT_EQ(text.getDrawnText(), "0000000000"); // truncation is off by default
    text.setTruncate(true);
    // Reserve 3 x (3 - 1) = 6, available 24: four fit, three are drawn before "...".
    EXPECT_EQ(text.getDrawnText(), "000...");
    const juce::Image image = snapshot(text);
    const int x0 = text.getTextOrigin().x;
    EXPECT_EQ(x0, (30 - (3 * 5 + 3 * 2)) / 2);
    EXPECT_EQ(glyphOf(image.getPixelAt(x0, 7)), 16);
    EXPECT_EQ(glyphOf(image.getPixelAt(x0 + 15, 7)), 14); // the first "."
    // A text that fits is not shortened; nothing fits in a tiny field.
    text.setText("00");
    EXPECT_EQ(text.getDrawnText(), "00");
    text.setText("0000000000");
    text.setBounds(0, 0, 4, 15);
    EXPECT_EQ(text.getDrawnText(), "...");
}
} // namespace
