// Hinted small text for the skin generator.
#include "SkinText.h"

#include <algorithm>
#include <cmath>

// A failed load leaves null pointers instead of throwing. If the library itself fails, both faces
// keep their null initialisers, so render returns false for every glyph.
SkinText::SkinText(const juce::File& fontDir)
{
    if (FT_Init_FreeType(&library) != 0)
    {
        library = nullptr;
        return;
    }
    // The order matters: render picks index 0 for regular and 1 for bold.
    const char* names[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
    for (int i = 0; i < 2; ++i)
    {
        const juce::String path = fontDir.getChildFile(names[i]).getFullPathName();
        if (FT_New_Face(library, path.toRawUTF8(), 0, &faces[i]) != 0)
            faces[i] = nullptr;
    }
}

SkinText::~SkinText()
{
    // Faces go before the library, because FT_Done_FreeType also frees the faces it still owns and
    // would leave these pointers dangling.
    for (FT_Face face : faces)
        if (face != nullptr)
            FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
}

// Sets the face's size on every call, so calls don't depend on each other. On failure out is left
// untouched. The pixels are copied because the next load on this face overwrites its glyph slot.
bool SkinText::render(juce::juce_wchar c, double pixelWidth, int pixelHeight, Style style, Bitmap& out)
{
    FT_Face face = faces[style == Style::bold ? 1 : 0];
    if (face == nullptr)
        return false;
    // FreeType sizes are in 1/64 units, and at 72 dpi a point is one pixel: a width of 6.5 becomes
    // 416.
    const auto width26 = static_cast<FT_F26Dot6>(std::lround(pixelWidth * 64.0));
    if (FT_Set_Char_Size(face, width26, static_cast<FT_F26Dot6>(pixelHeight * 64), 72, 72) != 0)
        return false;
    // The auto-hinter snaps stems in both directions at these sizes, which keeps them solid.
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int>(bitmap.width);
    out.rows = static_cast<int>(bitmap.rows);
    // Rounds the 26.6 advance to the nearest whole pixel: 480 (7.5 px) plus 32, shifted by 6,
    // gives 8.
    out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out.pixels.assign(static_cast<size_t>(out.width * out.rows), 0);
    // Source rows lie pitch bytes apart, which can differ from width; the copy is tightly packed.
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y * out.width + x)] = bitmap.buffer[y * bitmap.pitch + x];
    return true;
}

void SkinText::blend(juce::Image::BitmapData& data, int x, int y, juce::Colour colour, unsigned char coverage)
{
    // Clipping here lets draw place glyphs partly or wholly outside the image.
    if (x < 0 || y < 0 || x >= data.width || y >= data.height || coverage == 0)
        return;
    // Coverage scales the colour's own alpha: coverage 51 on a half-transparent colour gives 0.1.
    const juce::Colour src = colour.withMultipliedAlpha(static_cast<float>(coverage) / 255.0f);
    data.setPixelColour(x, y, data.getPixelColour(x, y).overlaidWith(src));
}

int SkinText::measure(const juce::String& text, int pixelHeight, Style style, int tracking, int scale)
{
    // Scaling comes before rendering, so hinting and advance rounding happen at the final size.
    // The result need not be exactly scale times the 1x width.
    pixelHeight *= scale;
    tracking *= scale;
    int width = 0;
    int count = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++count)
    {
        Bitmap glyph;
        if (render(p.getAndAdvance(), pixelHeight, pixelHeight, style, glyph))
            width += glyph.advance;
    }
    // Tracking counts only between glyphs: three advances of 7 with tracking 1 give 23. The max
    // keeps empty text at 0 when tracking is set.
    return width + std::max(0, count - 1) * tracking;
}

void SkinText::draw(juce::Image& image, int x, int baseline, const juce::String& text, int pixelHeight, Style style,
                    juce::Colour colour, juce::Justification justification, int tracking, int scale)
{
    // measure applies scale itself, so it must get the values before they are multiplied below.
    const int width = measure(text, pixelHeight, style, tracking, scale);
    x *= scale;
    baseline *= scale;
    pixelHeight *= scale;
    tracking *= scale;
    int pen = x;
    if (justification.testFlags(juce::Justification::horizontallyCentred))
        pen = x - width / 2;
    else if (justification.testFlags(juce::Justification::right))
        pen = x - width;
    // Read access is needed as well, since blend mixes each pixel with what is already there.
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        Bitmap glyph;
        if (!render(p.getAndAdvance(), pixelHeight, pixelHeight, style, glyph))
            continue;
        // glyph.top counts upwards from the baseline while image rows run down: with baseline 20
        // and top 9, the first row lands on 11.
        for (int gy = 0; gy < glyph.rows; ++gy)
            for (int gx = 0; gx < glyph.width; ++gx)
                blend(data, pen + glyph.left + gx, baseline - glyph.top + gy, colour,
                      glyph.pixels[static_cast<size_t>(gy * glyph.width + gx)]);
        pen += glyph.advance + tracking;
    }
}

// Renders the glyph again at ever smaller widths, with the height fixed, until its ink fits
// between the margins, then centres it. A failed render or a glyph without ink gives an all-zero
// cell.
std::vector<unsigned char> SkinText::fitGlyph(juce::juce_wchar c, int cellWidth, int cellHeight, int pixelHeight,
                                              int baseline, Style style, int margin)
{
    std::vector<unsigned char> cell(static_cast<size_t>(cellWidth * cellHeight), 0);
    const int interior = std::max(1, cellWidth - 2 * margin);
    // Faint fringe columns don't count as ink when fitting.
    constexpr unsigned char inkThreshold = 40;
    Bitmap glyph;
    int firstInk = 0, inkWidth = 0;
    // The step of 0.125 is 8 FreeType units, so each pass asks for a new size. If nothing fits by
    // 30% of the height, the last rendering is used and clipped below.
    for (double pixelWidth = pixelHeight; pixelWidth >= pixelHeight * 0.3; pixelWidth -= 0.125)
    {
        if (!render(c, pixelWidth, pixelHeight, style, glyph))
            return cell;
        int first = glyph.width, last = -1;
        for (int x = 0; x < glyph.width; ++x)
            for (int y = 0; y < glyph.rows; ++y)
                if (glyph.pixels[static_cast<size_t>(y * glyph.width + x)] >= inkThreshold)
                {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        if (last < 0)
            return cell; // no ink (the space)
        firstInk = first;
        inkWidth = last - first + 1;
        if (inkWidth <= interior)
            break;
    }
    // Centres the ink, not the bitmap. With margin 1, interior 6, ink 3 wide and firstInk 1, x0 is
    // 1 and the ink starts at column 2; an odd spare column falls on the right.
    const int x0 = margin + (interior - inkWidth) / 2 - firstInk;
    const int y0 = baseline - glyph.top;
    for (int gy = 0; gy < glyph.rows; ++gy)
        for (int gx = 0; gx < glyph.width; ++gx)
        {
            const int x = x0 + gx, y = y0 + gy;
            // The outer columns stay clear, so glyphs keep apart at tight spacing.
            if (x < margin || x > cellWidth - 1 - margin || y < 0 || y >= cellHeight)
                continue;
            cell[static_cast<size_t>(y * cellWidth + x)] = glyph.pixels[static_cast<size_t>(gy * glyph.width + gx)];
        }
    return cell;
}
