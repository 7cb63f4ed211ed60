// The generated skin: each image the window loads, with the size and frame grid the controls
// cut it into; the bitmap fonts' glyph cells; and the copies in the VST3 bundles.
#include "KaFontMetrics.h"
#include "KaUtil.h"
#include "SkinTestPaths.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <vector>

namespace
{
struct SkinFile
{
    const char* name;
    int frameWidth, frameHeight, frames; // one column of frames, top to bottom
};

// Frame sizes: buttons at their rectangles in the window, handles at their own size (15 x 15
// for the meter sliders, 159 - 15 = 144 of travel), bars 144 high as they are copied row
// for row, the plot 234 x 134, the panel the window's 561 x 295.
const SkinFile kSkinFiles[] = {
    {"KestrineAudio_Standards_SelectButton.png", 32, 32, 2},
    {"KestrineAudio_STANDARD_enablebutton.png", 58, 32, 4},
    {"KestrineAudio_AUTO_button.png", 54, 32, 4},
    {"KestrineAudio_STANDARD_mutebutton.png", 58, 32, 4},
    {"KestrineAudio_TRUEPEAK_button.png", 54, 32, 4},
    {"KestrineAudio_STANDARD_meterslider_L.png", 15, 15, 1},
    {"KestrineAudio_STANDARD_meterslider_R.png", 15, 15, 1},
    {"KestrineAudio_Standards_faderknob.png", 19, 11, 1},
    {"KestrineAudio_STANDARDS_displayfont_blue.png", 567, 13, 1},
    {"KestrineAudio_STANDARDS_displayfont_blueneg.png", 567, 13, 1},
    {"KestrineAudio_STANDARDS_displayfont_red.png", 567, 13, 1},
    {"KestrineAudio_OV_meter.png", 11, 144, 1},
    {"KestrineAudio_OV_meter_att_br.png", 11, 144, 1},
    {"KestrineAudio_OV_plot20.png", 234, 134, 1},
    {"KestrineAudio_OV_panel.png", 561, 295, 1},
    {"KestrineAudio_STANDARDS_TB_BYPASS.png", 47, 30, 4},
    {"KestrineAudio_STANDARDS_TB_UNDO.png", 41, 30, 2},
    {"KestrineAudio_STANDARDS_TB_COPY.png", 41, 30, 2},
    {"KestrineAudio_STANDARDS_TB_CACHE_A.png", 21, 30, 4},
    {"KestrineAudio_STANDARDS_TB_CACHE_B.png", 21, 30, 4},
    {"KestrineAudio_STANDARDS_TB_PREVIOUS.png", 21, 30, 2},
    {"KestrineAudio_STANDARDS_TB_NEXT.png", 21, 30, 2},
    {"KestrineAudio_STANDARDS_TB_PRESET_2st.png", 41, 30, 2},
    {"KestrineAudio_STANDARDS_TB_TOOLS_2st.png", 41, 30, 2},
};

// The glyph widths of characters 32 to 126, written out here so the shared header is checked too.
const int kWidths[95] = {6, 3, 5, 9, 7, 8, 8, 3, 5, 5, 7, 7, 4, 6, 3, 8, 6, 6, 6, 6, 6, 6, 6, 6,
                         6, 6, 3, 4, 8, 6, 8, 7, 10, 6, 6, 6, 6, 6, 6, 6, 6, 5, 7, 6, 6, 7, 7, 6,
                         6, 6, 6, 6, 5, 6, 7, 7, 7, 7, 6, 4, 8, 4, 7, 6, 4, 6, 6, 6, 6, 6, 6, 6,
                         6, 3, 4, 6, 3, 7, 6, 6, 6, 6, 4, 6, 5, 6, 7, 7, 7, 6, 6, 6, 3, 6, 9};

const char* const kFonts[] = {"KestrineAudio_STANDARDS_displayfont_blue.png",
                              "KestrineAudio_STANDARDS_displayfont_blueneg.png",
                              "KestrineAudio_STANDARDS_displayfont_red.png"};

juce::File skinDir() { return juce::File(ORVANTO_SKIN_DIR); }

// The twin drawn at twice the size beside each image.
juce::String twinName(const char* name) { return KaUtil::getSkinTwinName(name); }

juce::Image load(const juce::File& file) { return juce::ImageFileFormat::loadFrom(file); }

bool framesEqual(const juce::Image& image, int frameHeight, int a, int b)
{
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, a * frameHeight + y) != image.getPixelAt(x, b * frameHeight + y))
                return false;
    return true;
}

bool fullyOpaque(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 255)
                return false;
    return true;
}

int offsetOf(int glyph)
{
    int offset = 0;
    for (int i = 0; i < glyph; ++i)
        offset += kWidths[i];
    return offset;
}

// Whether a font pixel carries ink: alpha for the transparent fonts; for the selected font,
// any departure from its background colour (the space's first pixel).
bool isInk(const juce::Image& font, bool inverted, int x, int y)
{
    const juce::Colour c = font.getPixelAt(x, y);
    if (!inverted)
        return c.getAlpha() > 0;
    return c != font.getPixelAt(0, 0);
}
} // namespace

TEST(SkinFilesTest, EveryImageExistsWithItsSizeAndFrames)
{
    for (const auto& f : kSkinFiles)
    {
        SCOPED_TRACE(f.name);
        const juce::File file = skinDir().getChildFile(f.name);
        ASSERT_TRUE(file.existsAsFile());
        const juce::Image image = load(file);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), f.frameWidth);
        EXPECT_EQ(image.getHeight(), f.frameHeight * f.frames);
        // Every state of a button shows something of its own.
        for (int a = 0; a < f.frames; ++a)
            for (int b = a + 1; b < f.frames; ++b)
                EXPECT_FALSE(framesEqual(image, f.frameHeight, a, b)) << "frames " << a << " and " << b;
    }
    // Nothing else lies in the skin folder than these images and their twins.
    for (const auto& file : skinDir().findChildFiles(juce::File::findFiles, false))
    {
        bool known = false;
        for (const auto& f : kSkinFiles)
            known = known || file.getFileName() == f.name || file.getFileName() == twinName(f.name);
        EXPECT_TRUE(known) << file.getFileName();
    }
}

// Mean difference per channel of the twin's 2 x 2 averages from the 1x image, and the share of
// 2 x 2 blocks that are not one colour (0 for a pixel-doubled upscale).
struct TwinMeasure
{
    double meanDifference = 0.0;
    double detailedBlocks = 0.0;
};

TwinMeasure measureTwin(const juce::Image& base, const juce::Image& twin)
{
    TwinMeasure m;
    double sum = 0.0;
    int detailed = 0;
    for (int y = 0; y < base.getHeight(); ++y)
        for (int x = 0; x < base.getWidth(); ++x)
        {
            int c[4] = {0, 0, 0, 0};
            bool uniform = true;
            const juce::Colour first = twin.getPixelAt(2 * x, 2 * y);
            for (int d = 0; d < 4; ++d)
            {
                const juce::Colour p = twin.getPixelAt(2 * x + d % 2, 2 * y + d / 2);
                uniform = uniform && p == first;
                const float a = p.getFloatAlpha();
                c[0] += juce::roundToInt(p.getRed() * a);
                c[1] += juce::roundToInt(p.getGreen() * a);
                c[2] += juce::roundToInt(p.getBlue() * a);
                c[3] += p.getAlpha();
            }
            const juce::Colour b = base.getPixelAt(x, y);
            const float ba = b.getFloatAlpha();
            sum += std::abs(c[0] / 4.0 - b.getRed() * ba) + std::abs(c[1] / 4.0 - b.getGreen() * ba) +
                   std::abs(c[2] / 4.0 - b.getBlue() * ba) + std::abs(c[3] / 4.0 - b.getAlpha());
            detailed += uniform ? 0 : 1;
        }
    const double pixels = base.getWidth() * base.getHeight();
    m.meanDifference = sum / (4.0 * pixels);
    m.detailedBlocks = detailed / pixels;
    return m;
}

TEST(SkinTwinTest, EveryImageHasATwinOfTwiceItsSizeWithTheSameFrames)
{
    for (const auto& f : kSkinFiles)
    {
        SCOPED_TRACE(f.name);
        const juce::Image twin = load(skinDir().getChildFile(twinName(f.name)));
        ASSERT_TRUE(twin.isValid());
        EXPECT_EQ(twin.getWidth(), 2 * f.frameWidth);
        EXPECT_EQ(twin.getHeight(), 2 * f.frameHeight * f.frames);
        for (int a = 0; a < f.frames; ++a)
            for (int b = a + 1; b < f.frames; ++b)
                EXPECT_FALSE(framesEqual(twin, 2 * f.frameHeight, a, b)) << "frames " << a << " and " << b;
    }
}

TEST(SkinTwinTest, EachTwinIsTheSameDrawingAtDoubleResolutionNotAnUpscale)
{
    for (const auto& f : kSkinFiles)
    {
        SCOPED_TRACE(f.name);
        const juce::Image base = load(skinDir().getChildFile(f.name));
        const juce::Image twin = load(skinDir().getChildFile(twinName(f.name)));
        ASSERT_TRUE(base.isValid() && twin.isValid());
        const TwinMeasure m = measureTwin(base, twin);
        // Averaged back to 1x it is close to the 1x image ...
        EXPECT_LT(m.meanDifference, 12.0);
        // ... and has detail of its own inside 2 x 2 blocks, which a pixel-doubled upscale
        // never has (the plot, mostly flat fills and whole-pixel lines, has the least).
        EXPECT_GT(m.detailedBlocks, 0.01);
    }
}

TEST(SkinFilesTest, BackgroundsAndBarsCoverEveryPixel)
{
    // The panel is the window's backdrop, the plot hides the panel's 96 kHz backdrop, and
    // the bars are copied row for row over the unlit meter: none may let anything through.
    for (const char* name : {"KestrineAudio_OV_panel.png", "KestrineAudio_OV_plot20.png", "KestrineAudio_OV_meter.png",
                             "KestrineAudio_OV_meter_att_br.png", "KestrineAudio_STANDARDS_displayfont_blueneg.png"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fullyOpaque(load(skinDir().getChildFile(name))));
    }
    // The plot differs from the panel's backdrop for the 96 kHz shapes beneath it.
    const juce::Image panel = load(skinDir().getChildFile("KestrineAudio_OV_panel.png"));
    const juce::Image plot = load(skinDir().getChildFile("KestrineAudio_OV_plot20.png"));
    int differing = 0;
    for (int y = 0; y < 134; ++y)
        for (int x = 0; x < 234; ++x)
            differing += plot.getPixelAt(x, y) != panel.getPixelAt(309 + x, 117 + y) ? 1 : 0;
    EXPECT_GT(differing, 100);
}

TEST(SkinFontTest, WidthTableAddsUpToTheFontWidth)
{
    int sum = 0;
    for (int i = 0; i < 95; ++i)
    {
        EXPECT_EQ(KaFontMetrics::kGlyphWidths[i], kWidths[i]) << "glyph " << i;
        sum += kWidths[i];
    }
    EXPECT_EQ(sum, 567);
    EXPECT_EQ(KaFontMetrics::kFirstChar, 32);
    EXPECT_EQ(KaFontMetrics::kNumGlyphs, 95);
}

TEST(SkinFontTest, GlyphInkStaysInsideItsCellWithAClearColumnEachSide)
{
    for (const char* name : kFonts)
    {
        SCOPED_TRACE(name);
        const juce::Image font = load(skinDir().getChildFile(name));
        ASSERT_TRUE(font.isValid());
        EXPECT_EQ(font.getWidth(), 567);
        EXPECT_LE(font.getHeight(), 15);
        const bool inverted = juce::String(name).endsWith("blueneg.png");
        for (int i = 0; i < 95; ++i)
        {
            const int x0 = offsetOf(i), w = kWidths[i];
            int inkInside = 0, inkOnEdges = 0;
            for (int y = 0; y < font.getHeight(); ++y)
                for (int x = 0; x < w; ++x)
                {
                    const bool ink = isInk(font, inverted, x0 + x, y);
                    if (x == 0 || x == w - 1)
                        inkOnEdges += ink ? 1 : 0;
                    else
                        inkInside += ink ? 1 : 0;
                }
            const char c = static_cast<char>(32 + i);
            // With the editor's spacing of -1 the edge columns of neighbours overlap, so they
            // stay clear and glyphs never touch.
            EXPECT_EQ(inkOnEdges, 0) << "'" << c << "'";
            if (c == ' ')
                EXPECT_EQ(inkInside, 0);
            else
                EXPECT_GT(inkInside, 0) << "'" << c << "'";
        }
    }
}

TEST(SkinFontTest, ThreeFontsShareHeightAndGlyphShapes)
{
    const juce::Image blue = load(skinDir().getChildFile(kFonts[0]));
    const juce::Image neg = load(skinDir().getChildFile(kFonts[1]));
    const juce::Image red = load(skinDir().getChildFile(kFonts[2]));
    ASSERT_EQ(blue.getHeight(), neg.getHeight());
    ASSERT_EQ(blue.getHeight(), red.getHeight());
    int mismatches = 0;
    for (int y = 0; y < blue.getHeight(); ++y)
        for (int x = 0; x < 567; ++x)
            mismatches += (isInk(blue, false, x, y) != isInk(red, false, x, y) || isInk(blue, false, x, y) != isInk(neg, true, x, y)) ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
    // At the most solid pixel of "0", blue is blue and red is red.
    int bestX = 0, bestY = 0;
    for (int y = 0; y < blue.getHeight(); ++y)
        for (int x = offsetOf('0' - 32); x < offsetOf('0' - 32 + 1); ++x)
            if (blue.getPixelAt(x, y).getAlpha() > blue.getPixelAt(bestX, bestY).getAlpha())
            {
                bestX = x;
                bestY = y;
            }
    const juce::Colour b = blue.getPixelAt(bestX, bestY), r = red.getPixelAt(bestX, bestY);
    EXPECT_GT(b.getAlpha(), 200);
    EXPECT_GT(b.getBlue(), b.getRed());
    EXPECT_GT(r.getRed(), r.getBlue());
}

namespace
{
void expectBundleCarriesSkin(const juce::File& gui)
{
    ASSERT_TRUE(gui.isDirectory()) << gui.getFullPathName();
    for (const auto& f : kSkinFiles)
    {
        SCOPED_TRACE(f.name);
        for (const juce::String& name : {juce::String(f.name), twinName(f.name)})
        {
            const juce::File copy = gui.getChildFile(name);
            ASSERT_TRUE(copy.existsAsFile()) << name;
            EXPECT_TRUE(copy.hasIdenticalContentTo(skinDir().getChildFile(name))) << name;
        }
    }
}
} // namespace

TEST(SkinBundleTest, LinuxBundleCarriesTheSkinWhereThePluginLooksForIt)
{
    const juce::File gui = KaUtil::getBundleSkinFolder(juce::File(ORVANTO_PLUGIN_FILE));
    EXPECT_TRUE(gui.getFullPathName().endsWith("Orvanto 6.vst3/Contents/Resources/gui"));
    expectBundleCarriesSkin(gui);
}

TEST(SkinBundleTest, WindowsBundlesCarryTheSkin)
{
    bool any = false;
    for (const char* bundle : {ORVANTO_WIN64_BUNDLE, ORVANTO_WIN32_BUNDLE})
    {
        const juce::File root(bundle);
        if (!root.isDirectory())
            continue;
        any = true;
        SCOPED_TRACE(bundle);
        expectBundleCarriesSkin(root.getChildFile("Contents/Resources/gui"));
    }
    if (!any)
        GTEST_SKIP() << "no Windows build here (scripts/build-windows makes them)";
}

namespace
{
// Rows of a label's ink in a box of an image: rows whose brightest pixel rises more than
// half-way from the box's darkest pixel to its brightest one.
int inkRows(const juce::Image& image, juce::Rectangle<int> box)
{
    float darkest = 1.0f, brightest = 0.0f;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            darkest = std::min(darkest, image.getPixelAt(x, y).getBrightness());
            brightest = std::max(brightest, image.getPixelAt(x, y).getBrightness());
        }
    int rows = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        float row = 0.0f;
        for (int x = box.getX(); x < box.getRight(); ++x)
            row = std::max(row, image.getPixelAt(x, y).getBrightness());
        rows += row > (darkest + brightest) / 2.0f ? 1 : 0;
    }
    return rows;
}
} // namespace

TEST(SkinLabelTest, ThePanelsSmallLabelsHaveCapitalsAtLeastSevenPixelsHigh)
{
    const juce::Image panel = load(skinDir().getChildFile("KestrineAudio_OV_panel.png"));
    ASSERT_TRUE(panel.isValid());
    struct Label
    {
        const char* text;
        juce::Rectangle<int> box; // around the label, with the plate around it
    };
    const Label labels[] = {{"KESTRINE AUDIO", {440, 17, 113, 12}}, {"AUTO", {239, 43, 40, 12}},
                            {"RELEASE", {239, 56, 53, 11}},         {"INPUT", {35, 74, 37, 15}},
                            {"OUTPUT", {118, 74, 45, 15}},          {"GAIN RED.", {236, 74, 54, 15}},
                            {"THRESHOLD", {20, 278, 68, 13}},       {"OUTPUT LEVEL", {102, 278, 76, 13}},
                            {"RELEASE", {182, 278, 54, 13}},        {"BITS", {312, 100, 36, 14}},
                            {"NOISE SHAPE", {412, 100, 88, 14}},    {"MUTE", {440, 261, 48, 12}},
                            {"DITHER", {440, 274, 48, 11}}};
    for (const auto& l : labels)
        EXPECT_GE(inkRows(panel, l.box), 7) << l.text;
}

TEST(SkinLabelTest, ToggleLabelsKeepClearOfTheLedAndTheFacesEdge)
{
    // The label's ink (brighter than the face) between the LED's glow (to column 15) and the
    // face's right edge (2 pixels in from the image's), with clear columns on both sides, and
    // inside the face's rows (3 to 28, 1 pixel in from its top and bottom).
    struct Toggle
    {
        const char* name;
        int width;
    };
    for (const Toggle t : {Toggle{"KestrineAudio_AUTO_button.png", 54}, Toggle{"KestrineAudio_STANDARD_mutebutton.png", 58},
                           Toggle{"KestrineAudio_STANDARD_enablebutton.png", 58}, Toggle{"KestrineAudio_TRUEPEAK_button.png", 54}})
    {
        SCOPED_TRACE(t.name);
        const juce::Image strip = load(skinDir().getChildFile(t.name));
        ASSERT_TRUE(strip.isValid());
        for (int frame = 0; frame < 4; ++frame)
        {
            int first = t.width, last = -1, top = 32, bottom = -1;
            for (int y = 0; y < 32; ++y)
                for (int x = 16; x < t.width; ++x)
                    if (strip.getPixelAt(x, frame * 32 + y).getBrightness() > 0.55f)
                    {
                        first = std::min(first, x);
                        last = std::max(last, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(last, 0) << "frame " << frame;
            EXPECT_GE(first, 17) << "frame " << frame;
            EXPECT_LE(last, t.width - 6) << "frame " << frame;
            EXPECT_GE(top, 5) << "frame " << frame;
            EXPECT_LE(bottom, 27) << "frame " << frame;
        }
    }
}

TEST(SkinLabelTest, TheTruePeakToggleSpellsItsNameInTwoFullSizeLines)
{
    // "TRUE" over "PEAK": two bands of ink, each with capitals at least 7 pixels high, in
    // every frame, and in the twin at least 13 (its edge rows are antialiased).
    for (int scale : {1, 2})
    {
        SCOPED_TRACE(scale);
        const juce::String name = scale == 1 ? juce::String("KestrineAudio_TRUEPEAK_button.png")
                                             : twinName("KestrineAudio_TRUEPEAK_button.png");
        const juce::Image strip = load(skinDir().getChildFile(name));
        ASSERT_TRUE(strip.isValid());
        for (int frame = 0; frame < 4; ++frame)
        {
            std::vector<int> bands; // heights of runs of rows with ink
            int run = 0;
            for (int y = 0; y < 32 * scale; ++y)
            {
                bool ink = false;
                for (int x = 17 * scale; x < 49 * scale && !ink; ++x)
                    ink = strip.getPixelAt(x, frame * 32 * scale + y).getBrightness() > 0.55f;
                if (ink)
                    ++run;
                else if (run > 0)
                {
                    bands.push_back(run);
                    run = 0;
                }
            }
            ASSERT_EQ(bands.size(), 2u) << "frame " << frame;
            for (int h : bands)
                EXPECT_GE(h, scale == 1 ? 7 : 13) << "frame " << frame;
        }
    }
}
