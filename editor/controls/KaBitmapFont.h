// A bitmap font of the skin: the glyphs of the characters 32 to 126 side by side in one
// image, at the fixed widths of kGlyphWidths. Every text of the editor is drawn with one.
// Measuring needs no image, so a font whose file is missing still lays text out. Message
// thread only.
#pragma once

#include "KaFontMetrics.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

class KaBitmapFont
{
public:
    static constexpr int kFirstChar = KaFontMetrics::kFirstChar;
    static constexpr int kNumGlyphs = KaFontMetrics::kNumGlyphs;
    // Glyph widths in pixels, characters 32 to 126; every font of the skin follows them.
    static constexpr const int (&kGlyphWidths)[kNumGlyphs] = KaFontMetrics::kGlyphWidths;
    // The width of the whole glyph strip.
    static constexpr int kTotalWidth = KaFontMetrics::kTotalWidth;

    // Loads the glyph image; no log line when that fails (the height is then 0). twinFile is
    // the font drawn at twice the size (cells and width table doubled), used above 100 %.
    explicit KaBitmapFont(const juce::File& file, const juce::File& twinFile = {});
    ~KaBitmapFont();

    KaBitmapFont(const KaBitmapFont&) = delete;
    KaBitmapFont& operator=(const KaBitmapFont&) = delete;

    // c - 32 limited to 0..94, with c taken as a signed 8-bit value: control characters and
    // bytes (or characters) from 128 on select the space, 127 selects "~".
    static int glyphIndex(juce::juce_wchar c);

    void drawChar(juce::Graphics& g, int x, int y, juce::juce_wchar c) const;
    // One glyph per character, each advancing by its width plus the spacing.
    void drawString(juce::Graphics& g, int x, int y, const juce::String& text) const;
    // Sum of width + spacing over every character (the spacing counts after the last one too).
    int getStringWidth(const juce::String& text) const;
    int getCharAdvance(juce::juce_wchar c) const;
    int getHeight() const { return height; }
    int getSpacing() const { return spacing; }
    // Glyph spacing -1, as the editor draws its texts.
    void setTightSpacing() { spacing = -1; }

    int getGlyphOffset(int index) const { return offsets[(size_t) index]; }
    static int getGlyphWidth(int index) { return kGlyphWidths[index]; }
    const juce::Image& getImage() const { return image; }
    const juce::Image& getTwin() const { return twin; }

private:
    juce::Image image;
    juce::Image twin;
    int firstChar = kFirstChar;
    int numGlyphs = kNumGlyphs;
    int spacing = 0;
    int height = 0;
    const int* widths = kGlyphWidths;
    std::array<int, kNumGlyphs> offsets{};
};
