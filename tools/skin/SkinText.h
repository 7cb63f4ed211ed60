// Crisp small text for the skin generator: glyphs rendered by FreeType with hinting at whole
// pixel sizes, blended into JUCE images. Also fits glyphs into the bitmap fonts' fixed
// cells. Build-time tool; one thread.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

class SkinText
{
public:
    enum class Style
    {
        regular,
        bold
    };

    // Loads DejaVu Sans and DejaVu Sans Bold from fontDir; isValid() tells whether both loaded.
    explicit SkinText(const juce::File& fontDir);
    ~SkinText();
    SkinText(const SkinText&) = delete;
    SkinText& operator=(const SkinText&) = delete;

    bool isValid() const { return faces[0] != nullptr && faces[1] != nullptr; }

    // Width in pixels of text at a pixel height, with tracking pixels added between glyphs;
    // at a scale, the width in the scaled image's pixels of the text drawn that much larger.
    int measure(const juce::String& text, int pixelHeight, Style style, int tracking = 0, int scale = 1);
    // Draws text with its baseline at y; justification left, centred or right around x. At a
    // scale, every number is in 1x pixels and the text is rendered (hinted) at that many
    // times its size into an image drawn at that scale.
    void draw(juce::Image& image, int x, int baseline, const juce::String& text, int pixelHeight, Style style,
              juce::Colour colour, juce::Justification justification = juce::Justification::left,
              int tracking = 0, int scale = 1);

    // Coverage (0..255) of character c fitted into a cell cellWidth wide and cellHeight
    // high: the glyph is hinted at pixelHeight and narrowed only as far as it must be to keep
    // margin clear columns on each side of the cell. Row-major, cellWidth × cellHeight.
    std::vector<unsigned char> fitGlyph(juce::juce_wchar c, int cellWidth, int cellHeight, int pixelHeight,
                                        int baseline, Style style, int margin = 1);

private:
    struct Bitmap
    {
        int left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<unsigned char> pixels;
    };
    bool render(juce::juce_wchar c, double pixelWidth, int pixelHeight, Style style, Bitmap& out);
    static void blend(juce::Image::BitmapData& data, int x, int y, juce::Colour colour, unsigned char coverage);

    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
};
