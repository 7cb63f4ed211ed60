// The 2x twins: every skinned control draws from its image's twin when it is drawn above
// 100 % (125, 150, 200 %), at the same logical size and frame, and from the 1x image at 100 %
// or when the twin is missing or not twice the size.
#include "ControlsTestSupport.h"
#include "KaBackgroundImageComponent.h"
#include "KaHiResImage.h"
#include "KaImageButton.h"
#include "KaMeterBar.h"
#include "KaMeterSlider.h"

namespace
{
// Frames differ within a strip, and the base and twin sets differ strongly in red (0x20 against
// 0xe0 for frame 0), so a sampled pixel names both the image and the frame. Frame 2 is 0x4040a0
// here and 0xe08050 in the twin.
juce::Colour baseColour(int frame) { return juce::Colour(0xff000000 | (juce::uint32) (0x204080 + frame * 0x100010)); }
juce::Colour twinColour(int frame) { return juce::Colour(0xff000000 | (juce::uint32) (0xe06010 + frame * 0x001020)); }

// A one-column strip, frame i of w x h filled with colour(i), drawn at scale times the size.
juce::Image solidStrip(int w, int h, int frames, juce::Colour (*colour)(int), int scale)
{
    // w and h are the logical frame size. A 20 x 10 strip of 4 frames is 20 x 40 pixels at scale 1
    // and 40 x 80 at scale 2, with the frames in the same order.
    juce::Image image(juce::Image::ARGB, w * scale, h * frames * scale, true);
    for (int f = 0; f < frames; ++f)
        image.clear({0, f * h * scale, w * scale, h * scale}, colour(f));
    return image;
}

// Maps the meter linearly from -36 dB at the bottom to 0 dB at the top, which makes -18 dB the
// middle.
const FxLookupPair kDbTable[2] = {{0.0f, -36.0f}, {1.0f, 0.0f}};

// The component drawn at a scale, and its colour at a logical point.
juce::Colour pixelAt(juce::Component& c, float scale, juce::Point<int> p)
{
    // The scale reaches the component's paint call through the graphics context, which is how a
    // control can tell that it is drawn above 100 %. The sampled point is scaled too: (10, 5) is
    // read at (20, 10) for 200 %.
    const juce::Image shot = c.createComponentSnapshot(c.getLocalBounds(), false, scale);
    return shot.getPixelAt(juce::roundToInt((float) p.x * scale), juce::roundToInt((float) p.y * scale));
}

// The parameter is the drawing scale. Exactly 1.0 counts as not above 100 %, so that run expects
// the base image and the others the twin.
class TwinDrawingTest : public ::testing::TestWithParam<float>
{
protected:
    bool above100() const { return GetParam() > 1.0f; }
    // Frame f as the control must show it at this scale.
    juce::Colour expected(int frame) const { return above100() ? twinColour(frame) : baseColour(frame); }

    TempFolder images;
};

TEST_P(TwinDrawingTest, AnImageButtonShowsItsStatesFrameFromTheTwin)
{
    // The strip is declared before the button, which is given its address, and so outlives it.
    KaFilmstripImage strip(images.writePng("b.png", solidStrip(20, 10, 4, &baseColour, 1)), 4,
                           images.writePng("b@2x.png", solidStrip(20, 10, 4, &twinColour, 2)));
    KaImageButton button{juce::String()};
    button.setImage(&strip);
    button.setBounds(0, 0, 20, 10);
    EXPECT_EQ(pixelAt(button, GetParam(), {10, 5}), expected(0));
    // The toggled state uses frame 2 of 4. This checks that the frame offset is right in the
    // doubled strip as well, not just that the twin was picked.
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(pixelAt(button, GetParam(), {10, 5}), expected(2));
}

TEST_P(TwinDrawingTest, AMeterSlidersHandleAndAFaderKnobComeFromTheTwin)
{
    KaFilmstripImage handle;
    handle.load(images.writePng("h.png", solidStrip(15, 15, 1, &baseColour, 1)), 1, 1,
                images.writePng("h@2x.png", solidStrip(15, 15, 1, &twinColour, 2)));
    KaMeterSlider slider{nullptr, 2};
    slider.setHandleImage(&handle);
    slider.setBounds(0, 0, 15, 159);
    // At the top the 15 x 15 handle covers rows 0 to 14, so (7, 7) is its centre.
    slider.setValue(1.0f); // handle at the top
    EXPECT_EQ(pixelAt(slider, GetParam(), {7, 7}), expected(0));
}

TEST_P(TwinDrawingTest, AMeterBarLightsFromTheTwin)
{
    const KaMeterBarConfig config{"no such meter.png", false, false, false, kDbTable, 2};
    KaMeterVal value(-96.0f, false);
    KaMeterBar bar(config, &value, nullptr);
    bar.setImage(solidStrip(11, 144, 1, &baseColour, 1), solidStrip(11, 144, 1, &twinColour, 2));
    bar.setBounds(0, 0, 11, 144);
    // -18 dB is half of the table's range, so 72 of the 144 rows are lit, counted from the bottom.
    // Row 120 must show the image and row 20 must stay transparent.
    value.update(-18.0f, true); // the lower half lit
    EXPECT_EQ(pixelAt(bar, GetParam(), {5, 120}), expected(0));
    EXPECT_EQ(pixelAt(bar, GetParam(), {5, 20}).getAlpha(), 0);
}

TEST_P(TwinDrawingTest, ThePanelComesFromTheTwin)
{
    KaBackgroundImageComponent panel{{}};
    panel.setImage(solidStrip(40, 20, 1, &baseColour, 1));
    panel.setTwin(solidStrip(40, 20, 1, &twinColour, 2));
    panel.setBounds(0, 0, 40, 20);
    // The centre and a point near the corner are both checked, since a twin drawn at its own pixel
    // size or offset would not fill the panel like the base image.
    EXPECT_EQ(pixelAt(panel, GetParam(), {20, 10}), expected(0));
    EXPECT_EQ(pixelAt(panel, GetParam(), {1, 1}), expected(0));
}

TEST_P(TwinDrawingTest, ABitmapFontDrawsItsGlyphsFromTheTwinsDoubledCells)
{
    // Glyph i of the twin fills its doubled cell with twinColour(i).
    juce::Image twin(juce::Image::ARGB, KaBitmapFont::kTotalWidth * 2, 22, true);
    // x is the running start of glyph i in 1x pixels. It is advanced by width i before i itself
    // goes up; the other order would add the next glyph's width and shift every cell.
    for (int i = 0, x = 0; i < KaBitmapFont::kNumGlyphs; x += KaBitmapFont::kGlyphWidths[i], ++i)
        twin.clear({x * 2, 0, KaBitmapFont::kGlyphWidths[i] * 2, 22}, twinColour(i));
    const juce::File base = images.writePng("font.png", makeGlyphStrip(11, &glyphColour));
    KaBitmapFont font(base, images.writePng("font@2x.png", twin));
    const float scale = GetParam();
    juce::Image target(juce::Image::ARGB, juce::roundToInt(30 * scale), juce::roundToInt(11 * scale), true);
    {
        juce::Graphics g(target);
        // The glyph is drawn at logical coordinates, and the transform alone carries the scale on
        // which the font's choice of image depends.
        g.addTransform(juce::AffineTransform::scale(scale));
        font.drawChar(g, 0, 0, 'A');
    }
    const juce::Colour c = target.getPixelAt(juce::roundToInt(3 * scale), juce::roundToInt(5 * scale));
    EXPECT_EQ(c, above100() ? twinColour('A' - 32) : glyphColour('A' - 32));
}

TEST_P(TwinDrawingTest, WithoutATwinOrWithOneOfTheWrongSizeThe1xImageDraws)
{
    KaFilmstripImage missing(images.writePng("m.png", solidStrip(20, 10, 2, &baseColour, 1)), 2,
                             images.file("m@2x.png"));
    // A twin must be exactly twice the base strip: 20 x 20 needs 40 x 40, and this one is 30 x 30.
    // It is dropped on loading, so getTwin is invalid just as for the file that doesn't exist.
    KaFilmstripImage wrong(images.writePng("w.png", solidStrip(20, 10, 2, &baseColour, 1)), 2,
                           images.writePng("w@2x.png", solidStrip(30, 15, 2, &twinColour, 1)));
    EXPECT_FALSE(missing.getTwin().isValid());
    EXPECT_FALSE(wrong.getTwin().isValid());
    for (KaFilmstripImage* strip : {&missing, &wrong})
    {
        KaImageButton button{juce::String()};
        button.setImage(strip);
        button.setBounds(0, 0, 20, 10);
        EXPECT_EQ(pixelAt(button, GetParam(), {10, 5}), baseColour(0));
    }
    KaBackgroundImageComponent panel{{}};
    panel.setImage(solidStrip(40, 20, 1, &baseColour, 1));
    // One logical pixel too wide, 82 x 40 where 80 x 40 is needed, which is enough for the panel
    // to keep to its base image.
    panel.setTwin(solidStrip(41, 20, 1, &twinColour, 2));
    panel.setBounds(0, 0, 40, 20);
    EXPECT_EQ(pixelAt(panel, GetParam(), {20, 10}), baseColour(0));
}

// Test names can't contain a decimal point, so the scale is written as a percentage: 1.25 becomes
// At125Percent.
INSTANTIATE_TEST_SUITE_P(Scales, TwinDrawingTest, ::testing::Values(1.0f, 1.25f, 1.5f, 2.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "At" + std::to_string(juce::roundToInt(info.param * 100.0f)) + "Percent";
                         });
} // namespace
