// Glyph widths of the window's bitmap fonts: one table for every font, which the font
// images (drawn by tools/skin) and the font's text layout both follow. Constant data; any
// thread.
#pragma once

namespace KaFontMetrics
{
inline constexpr int kFirstChar = 32;  // the space
inline constexpr int kNumGlyphs = 95;  // characters 32 to 126
inline constexpr int kTotalWidth = 567; // the widths' sum: a font image is this wide

// Width in pixels of the glyph of character kFirstChar + i.
inline constexpr int kGlyphWidths[kNumGlyphs] = {
    6, 3, 5, 9, 7, 8, 8, 3, 5, 5, 7, 7, 4, 6, 3, 8,   // space ! " # $ % & ' ( ) * + , - . /
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 4, 8, 6, 8, 7,   // 0-9 : ; < = > ?
    10, 6, 6, 6, 6, 6, 6, 6, 6, 5, 7, 6, 6, 7, 7, 6,  // @ A-O
    6, 6, 6, 6, 5, 6, 7, 7, 7, 7, 6, 4, 8, 4, 7, 6,   // P-Z [ \ ] ^ _
    4, 6, 6, 6, 6, 6, 6, 6, 6, 3, 4, 6, 3, 7, 6, 6,   // ` a-o
    6, 6, 4, 6, 5, 6, 7, 7, 7, 6, 6, 6, 3, 6, 9,      // p-z { | } ~
};

constexpr int sumOfWidths()
{
    int sum = 0;
    for (int w : kGlyphWidths)
        sum += w;
    return sum;
}
static_assert(sumOfWidths() == kTotalWidth, "the glyph widths must add up to the font image's width");
} // namespace KaFontMetrics
