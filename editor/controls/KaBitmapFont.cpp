/*
 * Draws and measures text from a strip of fixed-width glyphs. The constructor sums the width table
 * into left offsets, glyphIndex() maps a character to its cell and drawChar() draws that cell.
 * drawString() and getStringWidth() both advance by getCharAdvance(), so drawn and measured
 * positions agree.
 */
#include "KaBitmapFont.h"

#include "KaHiResImage.h"

#include <algorithm>

KaBitmapFont::KaBitmapFont(const juce::File& file, const juce::File& twinFile)
    : image(juce::ImageFileFormat::loadFrom(file)), twin(KaHiResImage::loadTwin(twinFile, image))
{
    height = image.isValid() ? image.getHeight() : 0;
    offsets[0] = 0;
    // Running sum: widths of 5, 3 and 4 would give the offsets 0, 5 and 8.
    for (int i = 1; i < numGlyphs; ++i)
        offsets[(size_t) i] = offsets[(size_t) i - 1] + widths[i - 1];
}

KaBitmapFont::~KaBitmapFont() = default;

int KaBitmapFont::glyphIndex(juce::juce_wchar c)
{
    // Without this test, characters from 128 on would be clamped to the last glyph instead of the
    // first.
    if (c >= 128)
        return 0;
    return std::clamp(static_cast<int>(c) - kFirstChar, 0, kNumGlyphs - 1);
}

void KaBitmapFont::drawChar(juce::Graphics& g, int x, int y, juce::juce_wchar c) const
{
    if (!image.isValid())
        return;
    const int i = glyphIndex(c);
    KaHiResImage::draw(g, image, twin, x, y, widths[i], height, offsets[(size_t) i], 0, widths[i], height);
}

void KaBitmapFont::drawString(juce::Graphics& g, int x, int y, const juce::String& text) const
{
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        drawChar(g, x, y, c);
        x += getCharAdvance(c);
    }
}

int KaBitmapFont::getStringWidth(const juce::String& text) const
{
    int width = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        width += getCharAdvance(p.getAndAdvance());
    return width;
}

int KaBitmapFont::getCharAdvance(juce::juce_wchar c) const
{
    return widths[glyphIndex(c)] + spacing;
}
