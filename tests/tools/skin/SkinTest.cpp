// The generated skin: each image the window loads, with the size and frame grid the controls
// cut it into; the bitmap fonts' glyph cells; and the copies in the VST3 bundles.
#include "KaFontMetrics.h"
#include "KaUtil.h"
#include "SkinTestPaths.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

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
    int count = 0;
    for (const auto& f : kSkinFiles)
    {
        SCOPED_TRACE(f.name);
        ++count;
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
    EXPECT_EQ(count, 23);
    // Nothing else lies in the skin folder.
    EXPECT_EQ(skinDir().getNumberOfChildFiles(juce::File::findFiles), 23);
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
        const juce::File copy = gui.getChildFile(f.name);
        ASSERT_TRUE(copy.existsAsFile());
        EXPECT_TRUE(copy.hasIdenticalContentTo(skinDir().getChildFile(f.name)));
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
