// Film strips (frame grids, positions, clamping, a missing file) and the bitmap font (widths,
// offsets, spacing, glyph mapping, a missing font), on images drawn here.
#include "ControlsTestSupport.h"
#include "KaFilmstripImage.h"

namespace
{
class FilmstripTest : public ::testing::Test
{
protected:
    TempFolder images;
};

// A count of 0 in `columns` or `rows` asks the strip to work that count out from square frames;
// the `want` fields hold the resulting grid and frame size.
struct GridCase
{
    int width, height, columns, rows;
    int wantColumns, wantRows, wantFrameWidth, wantFrameHeight;
};

TEST_F(FilmstripTest, LaysFrameGridsOverTheImage)
{
    // For 20 x 100 with one column the frame is 20 wide, so 100 / 20 gives 5 rows. For 30 x 40
    // with three rows, 40 / 3 gives frames 13 high and one pixel row is left over. For 20 x 10 the
    // division 10 / 20 gives 0, which is raised to 1, and the frame then takes the image's real
    // height of 10.
    const GridCase cases[] = {
        {58, 128, 1, 4, 1, 4, 58, 32},
        {20, 100, 1, 0, 1, 5, 20, 20},   // rows derived from square frames
        {100, 20, 0, 1, 5, 1, 20, 20},   // columns derived
        {30, 40, 2, 3, 2, 3, 15, 13},    // remainders are never drawn
        // Narrower (or flatter) than one square frame: the derived count is 1, not 0.
        {20, 10, 1, 0, 1, 1, 20, 10},
        {10, 20, 0, 1, 1, 1, 10, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " grid " << c.columns << "," << c.rows);
        // Only the image's size matters here, so it is drawn as one single frame.
        const juce::File file = images.writePng("strip.png", makeStrip(c.width, c.height, 1));
        KaFilmstripImage strip;
        strip.load(file, c.columns, c.rows);
        EXPECT_EQ(strip.getColumns(), c.wantColumns);
        EXPECT_EQ(strip.getRows(), c.wantRows);
        EXPECT_EQ(strip.getFrameWidth(), c.wantFrameWidth);
        EXPECT_EQ(strip.getFrameHeight(), c.wantFrameHeight);
        EXPECT_EQ(strip.getNumFrames(), c.wantColumns * c.wantRows);
        EXPECT_GE(strip.getFrameWidth(), 1);
        EXPECT_GE(strip.getFrameHeight(), 1);
    }
}

// With both counts 0 there is no frame side to derive the other from. The strip falls back to one
// frame but keeps the 58 x 32 it had, although the image is 128 high.
TEST_F(FilmstripTest, NoCountsGiveOneFrameAndKeepTheFrameSize)
{
    KaFilmstripImage strip(images.writePng("a.png", makeStrip(58, 32, 4)), 4);
    ASSERT_EQ(strip.getFrameHeight(), 32);
    strip.setFrameGrid(0, 0);
    EXPECT_EQ(strip.getNumFrames(), 1);
    EXPECT_EQ(strip.getFrameWidth(), 58);
    EXPECT_EQ(strip.getFrameHeight(), 32);
}

TEST_F(FilmstripTest, FramePositionsAreClampedToTheStrip)
{
    KaFilmstripImage strip(images.writePng("b.png", makeStrip(58, 32, 4)), 4);
    struct Case
    {
        int frame, x, y;
    };
    // The frames are stacked, so y is the frame number times 32. Frame 9 is limited to the last
    // one, 3, and gives 96; frame -1 gives the first.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 32}, Case{3, 0, 96}, Case{-1, 0, 0}, Case{9, 0, 96}})
    {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(strip.getFrameX(c.frame), c.x);
        EXPECT_EQ(strip.getFrameY(c.frame), c.y);
    }
    EXPECT_EQ(strip.clampFrame(-5), 0);
    EXPECT_EQ(strip.clampFrame(4), 3);
}

// Down the columns, the column is frame / rows and the row is the remainder: frame 4 gives 4 / 2 =
// 2, remainder 0, so (20, 0). Along the rows it is frame / columns: 4 / 3 = 1, remainder 1, so
// (10, 10). Frames 0 and 5 are corners and stand in the same place either way. The order can be
// switched on a loaded strip.
TEST_F(FilmstripTest, GridFramesRunDownColumnsOrAlongRows)
{
    // 3 columns x 2 rows of 10 x 10.
    KaFilmstripImage strip;
    strip.load(images.writePng("c.png", makeStrip(30, 20, 1)), 3, 2);
    ASSERT_EQ(strip.getNumFrames(), 6);
    struct Case
    {
        int frame, columnX, columnY, rowX, rowY;
    };
    for (const Case& c : {Case{0, 0, 0, 0, 0}, Case{1, 0, 10, 10, 0}, Case{2, 10, 0, 20, 0}, Case{4, 20, 0, 10, 10},
                          Case{5, 20, 10, 20, 10}})
    {
        SCOPED_TRACE(c.frame);
        strip.setRowOrder(false);
        EXPECT_EQ(strip.getFrameX(c.frame), c.columnX);
        EXPECT_EQ(strip.getFrameY(c.frame), c.columnY);
        strip.setRowOrder(true);
        EXPECT_EQ(strip.getFrameX(c.frame), c.rowX);
        EXPECT_EQ(strip.getFrameY(c.frame), c.rowY);
    }
}

// A missing file must leave a strip that can still be asked for its frames: the count is 1, never
// 0, and the size is 0 because no image ever gave one.
TEST_F(FilmstripTest, MissingFileLogsAndLeavesAnEmptyFrame)
{
    TempHome home; // the log writer's start values
    LogCapture capture;
    // The failure is logged even at this level, so it counts as critical.
    KaLogSetLevel(kKaLogCritical);
    const juce::File missing = images.file("no such image.png");
    KaFilmstripImage strip(missing, 4);
    EXPECT_FALSE(strip.getImage().isValid());
    EXPECT_EQ(strip.getNumFrames(), 1);
    EXPECT_EQ(strip.getFrameWidth(), 0);
    EXPECT_EQ(strip.getFrameHeight(), 0);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("KaComponents"), std::string::npos) << capture.lines()[0];
    EXPECT_NE(capture.lines()[0].find("image load failed: " + missing.getFullPathName().toStdString()),
              std::string::npos)
        << capture.lines()[0];

    // load() on a missing file: one frame, the frame size left as it was.
    KaFilmstripImage loaded(images.writePng("d.png", makeStrip(58, 32, 4)), 4);
    // The second failure in this test, hence the count of 2. The strip already had a frame size,
    // so unlike the one built from the missing file it keeps 32 rather than 0.
    loaded.load(missing, 1, 4);
    EXPECT_EQ(loaded.getNumFrames(), 1);
    EXPECT_EQ(loaded.getFrameHeight(), 32);
    EXPECT_EQ(capture.count("image load failed"), 2);

    // Below level 1 nothing is logged.
    KaLogSetLevel(kKaLogNone);
    KaFilmstripImage quiet(missing, 2);
    EXPECT_EQ(capture.count("image load failed"), 2);
}

class BitmapFontTest : public ::testing::Test
{
protected:
    TempFolder images;
};

// An offset is the sum of the widths of the glyphs before it. The last check says that glyph 94
// ends exactly at 567, the sum of the widths, so table and offsets agree to the end of the strip.
TEST_F(BitmapFontTest, GlyphTableAndOffsets)
{
    int sum = 0;
    for (int w : KaBitmapFont::kGlyphWidths)
        sum += w;
    EXPECT_EQ(sum, 567);
    KaBitmapFont font(images.writePng("font.png", makeGlyphStrip(12, &glyphColour)));
    EXPECT_EQ(font.getHeight(), 12);
    EXPECT_EQ(font.getGlyphOffset(0), 0);
    EXPECT_EQ(font.getGlyphOffset(1), 6);        // after the space
    EXPECT_EQ(font.getGlyphOffset('0' - 32), 94); // the widths of 32..47
    EXPECT_EQ(font.getGlyphOffset(94) + KaBitmapFont::kGlyphWidths[94], 567);
}

// Tight spacing takes one pixel from each character, the last one included: "-96" goes from 18 to
// 18 - 3 = 15, and "0" from 6 to 5. An empty text is 0 wide in both.
TEST_F(BitmapFontTest, StringWidthsWithAndWithoutSpacing)
{
    KaBitmapFont font(images.writePng("font.png", makeGlyphStrip(12, &glyphColour)));
    struct Case
    {
        const char* text;
        int loose, tight;
    };
    for (const Case& c : {Case{"-96", 18, 15}, Case{"0", 6, 5}, Case{"", 0, 0}, Case{"@~", 19, 17}})
    {
        SCOPED_TRACE(c.text);
        // A new font for each case, because `setTightSpacing` would otherwise carry over into the
        // next case's loose width.
        KaBitmapFont loose(images.file("font.png"));
        EXPECT_EQ(loose.getStringWidth(c.text), c.loose);
        loose.setTightSpacing();
        EXPECT_EQ(loose.getStringWidth(c.text), c.tight);
    }
    font.setTightSpacing();
    EXPECT_EQ(font.getCharAdvance('-'), 5);
}

// Codes 32 to 126 map to the code minus 32, so 'A' is 65 - 32 = 33. 127 shares glyph 94 with "~",
// and control characters and codes above 127 become the space, so the index always stays within
// the table.
TEST_F(BitmapFontTest, GlyphMapping)
{
    struct Case
    {
        juce::juce_wchar c;
        int glyph;
    };
    for (const Case& c : {Case{' ', 0}, Case{'A', 33}, Case{'~', 94}, Case{127, 94}, Case{9, 0}, Case{0, 0},
                          Case{0xB0, 0}, Case{0xFF, 0}, Case{0x20AC, 0}})
    {
        SCOPED_TRACE((int) c.c);
        EXPECT_EQ(KaBitmapFont::glyphIndex(c.c), c.glyph);
    }
}

TEST_F(BitmapFontTest, DrawsGlyphByGlyphFromTheOffsets)
{
    KaBitmapFont font(images.writePng("font.png", makeGlyphStrip(12, &glyphColour)));
    juce::Image canvas(juce::Image::ARGB, 60, 20, true);
    {
        // The context lives in its own block, so drawing is finished before the pixels are read.
        juce::Graphics g(canvas);
        // A tab, a degree sign (Latin-1 byte 0xB0) and 127 draw as space, space and "~".
        font.drawString(g, 2, 3, juce::String("A\t") + juce::String::charToString(0xB0) +
                                     juce::String::charToString(127) + "0");
    }
    struct Span
    {
        int from, to, glyph;
    };
    // A 6, tab 6, degree 6, 127 as ~ 9, 0 6.
    for (const Span& s : {Span{2, 8, 33}, Span{8, 14, 0}, Span{14, 20, 0}, Span{20, 29, 94}, Span{29, 35, 16}})
        for (int x = s.from; x < s.to; ++x)
        {
            SCOPED_TRACE(x);
            EXPECT_EQ(glyphOf(canvas.getPixelAt(x, 3)), s.glyph);
            EXPECT_EQ(glyphOf(canvas.getPixelAt(x, 14)), s.glyph);
        }
    // The text covers columns 2 to 34 and rows 3 to 14, so the four pixels just outside each edge
    // must be clear.
    EXPECT_EQ(canvas.getPixelAt(1, 5).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(35, 5).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(5, 2).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(5, 15).getAlpha(), 0);

    // With spacing -1 each glyph starts one pixel earlier and covers the last column of the one before.
    font.setTightSpacing();
    juce::Image tight(juce::Image::ARGB, 30, 12, true);
    {
        juce::Graphics g(tight);
        // The glyphs start at 0, 5 and 10, but nothing follows to cover the last one's sixth
        // column. The drawing therefore reaches column 15, one past the measured width of 15.
        font.drawString(g, 0, 0, "-96");
    }
    for (const Span& s : {Span{0, 5, 13}, Span{5, 10, 25}, Span{10, 16, 22}})
        for (int x = s.from; x < s.to; ++x)
        {
            SCOPED_TRACE(x);
            EXPECT_EQ(glyphOf(tight.getPixelAt(x, 6)), s.glyph);
        }
    EXPECT_EQ(tight.getPixelAt(16, 6).getAlpha(), 0);
}

// Widths come from the fixed table and not from the image, so text is laid out the same when the
// file is missing; only the height falls to 0.
TEST_F(BitmapFontTest, MissingFontMeasuresLikeALoadedOneAndDrawsNothing)
{
    KaBitmapFont loaded(images.writePng("font.png", makeGlyphStrip(12, &glyphColour)));
    KaBitmapFont missing(images.file("missing font.png"));
    EXPECT_EQ(missing.getHeight(), 0);
    for (const char* text : {"-96", "Orvanto 6 v6.15", "", "~~~"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(missing.getStringWidth(text), loaded.getStringWidth(text));
    }
    missing.setTightSpacing();
    loaded.setTightSpacing();
    EXPECT_EQ(missing.getStringWidth("-96"), 15);
    juce::Image canvas(juce::Image::ARGB, 40, 12, true);
    {
        juce::Graphics g(canvas);
        missing.drawString(g, 0, 0, "-96");
    }
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(canvas.getPixelAt(x, 6).getAlpha(), 0) << x;
}
} // namespace
