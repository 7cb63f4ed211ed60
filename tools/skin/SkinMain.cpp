// orvanto_skin: draws the editor's skin (every image the window loads) and a labelled contact
// sheet. Build-time tool, run by the build; one thread, no display needed.
//
// Every image is drawn twice: at its own size and, for windows above 100 % scale, as its twin
// at exactly twice the size ("<name>@2x.png"), the same drawing at double resolution. Each
// drawing function takes the scale s and works in 1x pixels; Graphics get a scale transform,
// text is hinted at s times its size, and pixel-by-pixel drawings sample at the finer grid.
//
//   orvanto_skin --out <gui folder> --fonts <DejaVu folder> [--sheet <contact sheet .png>]
//   orvanto_skin --logo <file.png>     (the About box's logo, editor/dialogs/AboutLogo.png)
#include "KaFontMetrics.h"
#include "SkinLogo.h"
#include "SkinText.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using Style = SkinText::Style;

// Font cells: one height for the three fonts; text sits in 15-pixel fields with a pixel to spare.
constexpr int kFontHeight = 13;
constexpr int kFontPixelSize = 11;
constexpr int kFontBaseline = 10;
// The release fader's knob: as wide as its slider, short enough to leave a long travel.
constexpr int kKnobWidth = 19;
constexpr int kKnobHeight = 11;

// Palette.
const juce::Colour kPanelTop(0xff26292e), kPanelBottom(0xff1b1d21);
const juce::Colour kPlateTop(0xff2d3137), kPlateBottom(0xff23262b);
const juce::Colour kWell(0xff0b0f14), kWellEdgeDark(0xff050608), kWellEdgeLight(0xff3b4149);
const juce::Colour kLabel(0xffa9b1bc), kLabelDim(0xff747d89), kTitle(0xffdfe4ea), kAccent(0xff5ab4ff);
const juce::Colour kFontBlue(0xff6cc4ff), kFontRed(0xffff4d40), kFontNegInk(0xff08121c);
const juce::Colour kLedGreen(0xff46e06a), kLedAmber(0xffffb640), kLedRed(0xffff4a3a);

// The scales every image is drawn at.
constexpr int kScales[] = {1, 2};

struct SkinImage
{
    juce::String name; // the 1x image's file name
    juce::Image image;
    int frames;
    int scale;

    // The twin carries "@2x" before the extension.
    juce::String fileName() const
    {
        return scale == 1 ? name : name.upToLastOccurrenceOf(".", false, false) + "@" + juce::String(scale) + "x.png";
    }
};

// An image w x h in 1x pixels, at scale s.
juce::Image newImage(int w, int h, int s = 1)
{
    return juce::Image(juce::Image::ARGB, w * s, h * s, true, juce::SoftwareImageType());
}

// Graphics calls below use 1x pixels; this makes them land at scale s.
void scaleTo(juce::Graphics& g, int s)
{
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(s)));
}

// An image drawn at scale s placed at (x, y) in 1x pixels of a Graphics scaled by s: pixel
// for pixel, no resampling.
void placeImage(juce::Graphics& g, const juce::Image& image, int s, int x, int y)
{
    g.drawImage(image, x, y, image.getWidth() / s, image.getHeight() / s, 0, 0, image.getWidth(), image.getHeight());
}

// Part of an image drawn at scale s: source and destination in 1x pixels.
void blit(juce::Graphics& g, const juce::Image& image, int s, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    g.drawImage(image, dx, dy, dw, dh, sx * s, sy * s, sw * s, sh * s);
}

void bevelBox(juce::Graphics& g, juce::Rectangle<int> r, juce::Colour fill)
{
    g.setColour(kWellEdgeDark);
    g.fillRect(r);
    g.setColour(kWellEdgeLight.withAlpha(0.55f));
    g.fillRect(r.getX() + 1, r.getBottom() - 1, r.getWidth() - 1, 1);
    g.fillRect(r.getRight() - 1, r.getY() + 1, 1, r.getHeight() - 1);
    g.setColour(fill);
    g.fillRect(r.reduced(1));
}

void plate(juce::Graphics& g, juce::Rectangle<int> r)
{
    const auto rf = r.toFloat();
    g.setColour(juce::Colour(0xff111316));
    g.fillRoundedRectangle(rf, 4.0f);
    g.setGradientFill(juce::ColourGradient(kPlateTop, 0.0f, rf.getY(), kPlateBottom, 0.0f, rf.getBottom(), false));
    g.fillRoundedRectangle(rf.reduced(1.0f), 3.0f);
    g.setColour(juce::Colour(0x18ffffff));
    g.fillRect(r.getX() + 4, r.getY() + 1, r.getWidth() - 8, 1);
}

// Lit meter colour by level: green, then amber towards -9 dB, red at the top.
juce::Colour levelColour(float dB)
{
    struct Stop
    {
        float dB;
        juce::uint32 argb;
    };
    static const Stop stops[] = {{-36.0f, 0xff2bb84c}, {-18.0f, 0xff55d64a}, {-10.0f, 0xffd9d03a},
                                 {-5.0f, 0xffffa630}, {-2.0f, 0xffff6a2c}, {0.0f, 0xffff3b30}};
    for (size_t i = 1; i < std::size(stops); ++i)
        if (dB <= stops[i].dB)
        {
            const float t = (dB - stops[i - 1].dB) / (stops[i].dB - stops[i - 1].dB);
            return juce::Colour(stops[i - 1].argb).interpolatedWith(juce::Colour(stops[i].argb), juce::jlimit(0.0f, 1.0f, t));
        }
    return juce::Colour(stops[std::size(stops) - 1].argb);
}

juce::Colour grColour(float reductionDb)
{
    const float t = juce::jlimit(0.0f, 1.0f, -reductionDb / 36.0f);
    return juce::Colour(0xffffc04a).interpolatedWith(juce::Colour(0xffff5a2a), t);
}

// Meter pixel at column x, row from the bottom: segments of two lit rows and one dimmer row,
// with a rounded shading across the bar. lit false gives the dark, unlit look of the panel.
juce::Colour meterPixel(juce::Colour base, int x, int width, int rowFromBottom, bool lit)
{
    const bool gap = rowFromBottom % 3 == 2;
    const float across = std::sin(juce::MathConstants<float>::pi * (static_cast<float>(x) + 0.5f) / static_cast<float>(width));
    if (lit)
    {
        const float level = (gap ? 0.5f : 1.0f) * (0.72f + 0.28f * across);
        return base.withMultipliedBrightness(level);
    }
    const juce::Colour dark = base.interpolatedWith(juce::Colour(0xff0d1013), 0.84f);
    return dark.withMultipliedBrightness((gap ? 0.45f : 1.0f) * (0.75f + 0.25f * across));
}

juce::Image drawMeter(bool gainReduction, bool lit, int s)
{
    constexpr int w = 11, h = 144;
    juce::Image image = newImage(w, h, s);
    for (int row = 0; row < h * s; ++row)
    {
        // Colour from the pixel's centre in 1x rows; the segments stay 1x rows wide.
        const int fromBottom = h * s - 1 - row;
        const float centre = (static_cast<float>(row) + 0.5f) / static_cast<float>(s);
        const juce::Colour base = gainReduction ? grColour(-centre / 4.0f) : levelColour(-36.0f + 36.0f * (h - centre) / h);
        for (int x = 0; x < w * s; ++x)
            image.setPixelAt(x, row, meterPixel(base, x, w * s, fromBottom / s, lit));
    }
    return image;
}

// A raised, rounded button face; pressed sinks it and darkens it.
void buttonFace(juce::Graphics& g, juce::Rectangle<float> r, bool pressed, juce::Colour tint = juce::Colour())
{
    g.setColour(juce::Colour(0xff0a0b0d));
    g.fillRoundedRectangle(r, 3.5f);
    juce::Colour top = pressed ? juce::Colour(0xff2a2e33) : juce::Colour(0xff444a52);
    juce::Colour bottom = pressed ? juce::Colour(0xff22252a) : juce::Colour(0xff2c3035);
    if (!tint.isTransparent())
    {
        top = top.interpolatedWith(tint, 0.12f);
        bottom = bottom.interpolatedWith(tint, 0.08f);
    }
    const auto inner = r.reduced(1.0f);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, inner.getY(), bottom, 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle(inner, 2.5f);
    if (!pressed)
    {
        g.setColour(juce::Colour(0x30ffffff));
        g.fillRect(inner.getX() + 2.0f, inner.getY(), inner.getWidth() - 4.0f, 1.0f);
    }
}

void led(juce::Graphics& g, float cx, float cy, juce::Colour colour, bool on)
{
    if (on)
    {
        g.setColour(colour.withAlpha(0.25f));
        g.fillEllipse(cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    }
    g.setColour(juce::Colour(0xff08090a));
    g.fillEllipse(cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
    const juce::Colour body = on ? colour : colour.interpolatedWith(juce::Colour(0xff15181b), 0.82f);
    g.setGradientFill(juce::ColourGradient(body.brighter(on ? 0.6f : 0.2f), cx - 1.0f, cy - 1.5f, body, cx + 2.0f, cy + 2.5f, true));
    g.fillEllipse(cx - 2.5f, cy - 2.5f, 5.0f, 5.0f);
}

// A toggle's label: right of the LED's glow, clear of the face's right edge.
constexpr int kToggleLedX = 10;
constexpr int kToggleTextLeft = 17;
constexpr int kToggleTextRightMargin = 5;

// The label's lines ('\n' between them).
juce::StringArray toggleLabelLines(const juce::String& label)
{
    return juce::StringArray::fromTokens(label, "\n", "");
}

// The label's size: 9 pixels where the space between LED and edge holds its longest line, else
// smaller.
int toggleLabelSize(SkinText& text, int w, const juce::String& label)
{
    int size = 9;
    auto fits = [&](int sz) {
        for (const auto& line : toggleLabelLines(label))
            if (text.measure(line, sz, Style::bold) > w - kToggleTextRightMargin - kToggleTextLeft)
                return false;
        return true;
    };
    while (size > 7 && !fits(size))
        --size;
    return size;
}

// Baseline step between the lines of a label of two or more lines.
constexpr int kToggleLineStep = 9;

// Four frames: off, off pressed, on, on pressed. A label of two lines ("TRUE\nPEAK") stands in
// two rows centred on the face, so a long name stays at full size.
juce::Image drawToggle(SkinText& text, int w, int h, const juce::String& label, juce::Colour ledColour, int s)
{
    juce::Image image = newImage(w, h * 4, s);
    const juce::StringArray lines = toggleLabelLines(label);
    const int size = toggleLabelSize(text, w, label);
    for (int frame = 0; frame < 4; ++frame)
    {
        const bool on = frame >= 2, pressed = (frame % 2) == 1;
        const int y0 = frame * h;
        {
            juce::Graphics g(image);
            scaleTo(g, s);
            buttonFace(g, juce::Rectangle<float>(2.0f, y0 + 3.0f, w - 4.0f, h - 6.0f), pressed);
            const float dy = pressed ? 1.0f : 0.0f;
            led(g, static_cast<float>(kToggleLedX), y0 + h / 2.0f + dy, ledColour, on);
        }
        // The label sits between the LED's glow and the face's edge with room on both sides.
        const int centreX = kToggleTextLeft + (w - kToggleTextRightMargin - kToggleTextLeft) / 2;
        const int first = y0 + h / 2 + 4 - (lines.size() - 1) * kToggleLineStep / 2 + (pressed ? 1 : 0);
        for (int i = 0; i < lines.size(); ++i)
            text.draw(image, centreX, first + i * kToggleLineStep, lines[i], size, Style::bold, on ? kTitle : kLabel,
                      juce::Justification::horizontallyCentred, 0, s);
    }
    return image;
}

void triangle(juce::Graphics& g, float cx, float cy, float size, bool pointsRight, bool pointsDown, juce::Colour colour)
{
    juce::Path p;
    if (pointsDown)
        p.addTriangle(cx - size, cy - size * 0.55f, cx + size, cy - size * 0.55f, cx, cy + size * 0.65f);
    else if (pointsRight)
        p.addTriangle(cx - size * 0.6f, cy - size, cx - size * 0.6f, cy + size, cx + size * 0.7f, cy);
    else
        p.addTriangle(cx + size * 0.6f, cy - size, cx + size * 0.6f, cy + size, cx - size * 0.7f, cy);
    g.setColour(colour);
    g.fillPath(p);
}

// Two frames: normal, pressed.
juce::Image drawSelectButton(int s)
{
    constexpr int size = 32;
    juce::Image image = newImage(size, size * 2, s);
    juce::Graphics g(image);
    scaleTo(g, s);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float y0 = static_cast<float>(frame * size);
        buttonFace(g, juce::Rectangle<float>(4.0f, y0 + 4.0f, 24.0f, 24.0f), frame == 1);
        triangle(g, 16.0f, y0 + 16.0f + (frame == 1 ? 1.0f : 0.0f), 4.5f, false, true, frame == 1 ? kAccent : kLabel);
    }
    return image;
}

// Slider handle: a metal pointer whose tip touches the meter beside it.
juce::Image drawMeterHandle(bool pointsRight, int s)
{
    juce::Image image = newImage(15, 15, s);
    juce::Graphics g(image);
    scaleTo(g, s);
    juce::Path p;
    // Pointing right: square back, tip on the handle's middle row at column 13. The window
    // overlaps a left handle's last column with its bar and puts a right handle's first
    // column just beside its bar, so both tips end on the bar's edge.
    p.startNewSubPath(0.5f, 2.5f);
    p.lineTo(7.5f, 2.5f);
    p.lineTo(13.5f, 7.5f);
    p.lineTo(7.5f, 12.5f);
    p.lineTo(0.5f, 12.5f);
    p.closeSubPath();
    if (!pointsRight)
        p.applyTransform(juce::AffineTransform::scale(-1.0f, 1.0f).translated(14.0f, 0.0f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd9dde2), 0.0f, 2.0f, juce::Colour(0xff7d848c), 0.0f, 13.0f, false));
    g.fillPath(p);
    g.setColour(juce::Colour(0xff15171a));
    g.strokePath(p, juce::PathStrokeType(1.0f));
    g.setColour(kAccent);
    g.fillRect(pointsRight ? 2 : 4, 7, 8, 1);
    return image;
}

juce::Image drawFaderKnob(int s)
{
    juce::Image image = newImage(kKnobWidth, kKnobHeight, s);
    juce::Graphics g(image);
    scaleTo(g, s);
    const juce::Rectangle<float> r(0.0f, 0.0f, static_cast<float>(kKnobWidth), static_cast<float>(kKnobHeight));
    g.setColour(juce::Colour(0xff0c0d0f));
    g.fillRoundedRectangle(r, 2.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffdadee3), 0.0f, 1.0f, juce::Colour(0xff6f767e), 0.0f, kKnobHeight - 1.0f, false));
    g.fillRoundedRectangle(r.reduced(1.0f), 1.5f);
    g.setColour(juce::Colour(0x60000000));
    g.fillRect(3, 3, kKnobWidth - 6, 1);
    g.fillRect(3, kKnobHeight - 4, kKnobWidth - 6, 1);
    g.setColour(kAccent);
    g.fillRect(1, kKnobHeight / 2, kKnobWidth - 2, 1);
    return image;
}

// Tool bar buttons: frames off, off pressed, on, on pressed (four) or off, on (two).
using Icon = std::function<void(juce::Graphics&, juce::Rectangle<float>, juce::Colour)>;

juce::Image drawToolbarButton(SkinText& text, int s, int w, int frames, const juce::String& label, Icon icon = {},
                              juce::Colour onColour = kAccent, int labelSize = 9)
{
    constexpr int h = 30;
    juce::Image image = newImage(w, h * frames, s);
    for (int frame = 0; frame < frames; ++frame)
    {
        const bool on = frames == 4 ? frame >= 2 : frame == 1;
        const bool pressed = frames == 4 ? (frame % 2) == 1 : frame == 1;
        const int y0 = frame * h;
        const juce::Colour ink = on ? onColour : kLabel;
        {
            juce::Graphics g(image);
            scaleTo(g, s);
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a2d32), 0.0f, static_cast<float>(y0),
                                                   juce::Colour(0xff1d1f23), 0.0f, static_cast<float>(y0 + h), false));
            g.fillRect(0, y0, w, h);
            g.setColour(juce::Colour(0xff0a0b0d));
            g.fillRect(0, y0 + h - 1, w, 1);
            buttonFace(g, juce::Rectangle<float>(1.0f, y0 + 4.0f, w - 2.0f, 22.0f), pressed, on ? onColour : juce::Colour());
            if (icon)
                icon(g, juce::Rectangle<float>(1.0f, y0 + 4.0f + (pressed ? 1.0f : 0.0f), w - 2.0f, 22.0f), ink);
            if (on)
            {
                g.setColour(onColour.withAlpha(0.9f));
                g.fillRect(5, y0 + 22, w - 10, 1);
            }
        }
        if (label.isNotEmpty())
            text.draw(image, w / 2, y0 + 18 + (pressed ? 1 : 0), label, labelSize, Style::bold, ink,
                      juce::Justification::horizontallyCentred, 0, s);
    }
    return image;
}

// The plot's frame and grid, for the sample rate whose half spans the frequency axis.
constexpr int kPlotX = 23, kPlotY = 11, kPlotW = 199, kPlotH = 103;
// The axis numbers: as large as the plot's left margin holds "+40".
constexpr int kAxisSize = 9;

void drawPlotBackdrop(juce::Image& image, SkinText& text, int ox, int oy, double rate, int s)
{
    {
        juce::Graphics g(image);
        scaleTo(g, s);
        g.setColour(juce::Colour(0xff0d1117));
        g.fillRect(ox, oy, 234, 134);
        bevelBox(g, {ox + kPlotX - 1, oy + kPlotY - 1, kPlotW + 2, kPlotH + 2}, juce::Colour(0xff070a0e));
        const float x0 = static_cast<float>(ox + kPlotX), x1 = static_cast<float>(ox + kPlotX + kPlotW);
        for (int dB = -30; dB <= 30; dB += 10)
        {
            const int y = oy + kPlotY + static_cast<int>(std::lround((40.0 - dB) / 80.0 * kPlotH));
            g.setColour(dB == 0 ? juce::Colour(0xff3a4a5a) : juce::Colour(dB % 20 == 0 ? 0xff1c2630 : 0xff141b22));
            g.drawHorizontalLine(y, x0, x1);
        }
        const double half = rate / 2.0;
        const double step = rate > 50000.0 ? 10000.0 : 5000.0;
        for (double f = step; f < half; f += step)
        {
            const int x = ox + kPlotX + static_cast<int>(std::lround(f / half * kPlotW));
            g.setColour(juce::Colour(0xff18212a));
            g.drawVerticalLine(x, static_cast<float>(oy + kPlotY), static_cast<float>(oy + kPlotY + kPlotH));
        }
    }
    for (int dB = -40; dB <= 40; dB += 20)
    {
        const int y = oy + kPlotY + static_cast<int>(std::lround((40.0 - dB) / 80.0 * kPlotH));
        const int baseline = juce::jlimit(oy + kPlotY + 6, oy + kPlotY + kPlotH + 1, y + 3);
        text.draw(image, ox + kPlotX - 3, baseline, dB > 0 ? "+" + juce::String(dB) : juce::String(dB), kAxisSize,
                  Style::regular, kLabelDim, juce::Justification::right, 0, s);
    }
    const double half = rate / 2.0;
    const double step = rate > 50000.0 ? 10000.0 : 5000.0;
    for (double f = step; f < half; f += step)
    {
        const int x = ox + kPlotX + static_cast<int>(std::lround(f / half * kPlotW));
        text.draw(image, x, oy + kPlotY + kPlotH + 12, juce::String(static_cast<int>(f / 1000.0)) + "k", kAxisSize,
                  Style::regular, kLabelDim, juce::Justification::horizontallyCentred, 0, s);
    }
    text.draw(image, ox + 3, oy + kPlotY + kPlotH + 12, "Hz", kAxisSize, Style::regular, kLabelDim, juce::Justification::left, 0, s);
}

// The bitmap fonts: glyph coverage once, then coloured three ways.
// At scale s every cell is s times as wide and high (the width table doubled at 2x), the
// glyph hinted at s times the size, with s clear columns each side.
std::vector<unsigned char> fontCoverage(SkinText& text, int s)
{
    const int total = KaFontMetrics::kTotalWidth * s, height = kFontHeight * s;
    std::vector<unsigned char> coverage(static_cast<size_t>(total * height), 0);
    int x0 = 0;
    for (int i = 0; i < KaFontMetrics::kNumGlyphs; ++i)
    {
        const int w = KaFontMetrics::kGlyphWidths[i] * s;
        const auto cell = text.fitGlyph(static_cast<juce::juce_wchar>(KaFontMetrics::kFirstChar + i), w, height,
                                        kFontPixelSize * s, kFontBaseline * s, Style::regular, s);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w; ++x)
                coverage[static_cast<size_t>(y * total + x0 + x)] = cell[static_cast<size_t>(y * w + x)];
        x0 += w;
    }
    return coverage;
}

juce::Image colourFont(const std::vector<unsigned char>& coverage, juce::Colour ink, juce::Colour background, int s)
{
    juce::Image image = newImage(KaFontMetrics::kTotalWidth, kFontHeight, s);
    const int total = KaFontMetrics::kTotalWidth * s;
    for (int y = 0; y < kFontHeight * s; ++y)
        for (int x = 0; x < total; ++x)
        {
            // A slight lift of the coverage keeps thin strokes solid at this size.
            const float c = std::pow(coverage[static_cast<size_t>(y * total + x)] / 255.0f, 0.8f);
            image.setPixelAt(x, y, background.overlaidWith(ink.withMultipliedAlpha(c)));
        }
    return image;
}

// A string in a bitmap font drawn at scale sc, at the editor's tight spacing (for the
// assembled preview); positions in 1x pixels of a Graphics scaled by sc.
void drawFontString(juce::Graphics& g, const juce::Image& font, int sc, int x, int y, const char* s)
{
    int offsets[KaFontMetrics::kNumGlyphs];
    for (int i = 0, o = 0; i < KaFontMetrics::kNumGlyphs; o += KaFontMetrics::kGlyphWidths[i], ++i)
        offsets[i] = o;
    for (; *s != 0; ++s)
    {
        const int i = juce::jlimit(0, KaFontMetrics::kNumGlyphs - 1, static_cast<signed char>(*s) - KaFontMetrics::kFirstChar);
        const int w = KaFontMetrics::kGlyphWidths[i];
        blit(g, font, sc, x, y, w, kFontHeight, offsets[i], 0, w, kFontHeight);
        x += w - 1;
    }
}

int fontStringWidth(const char* s)
{
    int width = 0;
    for (; *s != 0; ++s)
        width += KaFontMetrics::kGlyphWidths[juce::jlimit(0, KaFontMetrics::kNumGlyphs - 1,
                                                          static_cast<signed char>(*s) - KaFontMetrics::kFirstChar)] - 1;
    return width;
}

// The panel's small labels: DejaVu Sans hinted at 9 pixels has capitals 7 pixels high.
constexpr int kSmallLabelSize = 9;

// Level scale: 0 dB at the top of a 144-pixel bar starting at y 111, 4 pixels per dB.
int meterY(int dB) { return 111 - 4 * dB; }

void meterWell(juce::Graphics& g, const juce::Image& unlit, int s, int x)
{
    g.setColour(kWellEdgeDark);
    g.fillRect(x - 1, 110, 13, 146);
    g.setColour(kWellEdgeLight.withAlpha(0.5f));
    g.fillRect(x - 1, 256, 13, 1);
    placeImage(g, unlit, s, x, 111);
}

juce::Image drawPanel(SkinText& text, const juce::Image& unlitLevel, const juce::Image& unlitGr, int s)
{
    constexpr int W = 561, H = 295;
    juce::Image image = newImage(W, H, s);
    {
        juce::Graphics g(image);
        scaleTo(g, s);
        g.setGradientFill(juce::ColourGradient(kPanelTop, 0.0f, 0.0f, kPanelBottom, 0.0f, static_cast<float>(H), false));
        g.fillAll();
        // A fine, fixed brushed grain.
        juce::Random random(61);
        for (int y = 31; y < H; ++y)
        {
            g.setColour(juce::Colour::greyLevel(random.nextFloat() > 0.5f ? 1.0f : 0.0f).withAlpha(0.012f + 0.012f * random.nextFloat()));
            g.fillRect(0, y, W, 1);
        }
        // Tool bar strip and the brand area right of it.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a2d32), 0.0f, 0.0f, juce::Colour(0xff1d1f23), 0.0f, 30.0f, false));
        g.fillRect(0, 0, W, 30);
        g.setColour(juce::Colour(0xff0a0b0d));
        g.fillRect(0, 29, W, 1);
        g.setColour(juce::Colour(0x14ffffff));
        g.fillRect(0, 30, W, 1);
        bevelBox(g, {188, 4, 108, 22}, kWell);

        // Sections: the limiter on the left, the dither on the right.
        plate(g, {4, 34, 289, 258});
        plate(g, {295, 34, 262, 258});

        // Value readouts and fields.
        for (auto r : {juce::Rectangle<int>(18, 91, 30, 15), {59, 91, 30, 15}, {104, 91, 30, 15}, {145, 91, 30, 15},
                       {241, 91, 47, 15}, {19, 261, 70, 15}, {106, 261, 70, 15}, {190, 261, 38, 15},
                       {298, 76, 64, 24}, {400, 76, 112, 24}})
            bevelBox(g, r.expanded(1), kWell);

        // Unlit meters and slider grooves.
        for (int x : {28, 71, 114, 157})
            meterWell(g, unlitLevel, s, x);
        meterWell(g, unlitGr, s, 259);
        g.setColour(juce::Colour(0xff0c0e11));
        for (int x : {20, 89, 106, 175})
            g.fillRect(x, 111, 2, 145);
        bevelBox(g, {206, 102, 5, 138}, juce::Colour(0xff07090c));

        // Scale ticks beside the meters.
        g.setColour(kLabelDim.withAlpha(0.7f));
        for (int dB = 0; dB >= -36; dB -= 6)
        {
            const int y = meterY(dB);
            for (int x : {41, 66, 127, 152})
                g.fillRect(x, y, 3, 1);
            g.fillRect(254, y, 3, 1);
        }
        // Release: 1 ms at the bottom to 1000 ms at the top, logarithmic.
        for (int decade = 0; decade <= 3; ++decade)
        {
            const int y = 104 + static_cast<int>(std::lround(133.0 * (3 - decade) / 3.0));
            g.fillRect(200, y, 4, 1);
            g.fillRect(213, y, 4, 1);
        }
    }

    // Titles and brand. The small labels have capitals 7 pixels high where the layout
    // leaves room; the release scale between two sliders keeps 7.
    auto label = [&](int x, int baseline, const char* t, int size, Style style, juce::Colour colour,
                     juce::Justification j, int tracking) { text.draw(image, x, baseline, t, size, style, colour, j, tracking, s); };
    const auto left = juce::Justification::left, right = juce::Justification::right,
               centred = juce::Justification::horizontallyCentred;
    label(552, 15, "ORVANTO 6", 14, Style::bold, kTitle, right, 1);
    label(552, 27, "KESTRINE AUDIO", kSmallLabelSize, Style::regular, kLabelDim, right, 2);

    // Limiter section.
    label(72, 57, "LIMITER", 10, Style::bold, kTitle, left, 1);
    label(240, 54, "AUTO", kSmallLabelSize, Style::bold, kLabelDim, left, 0);
    label(240, 65, "RELEASE", kSmallLabelSize, Style::bold, kLabelDim, left, 0);
    label(53, 87, "INPUT", kSmallLabelSize, Style::bold, kLabel, centred, 1);
    label(140, 87, "OUTPUT", kSmallLabelSize, Style::bold, kLabel, centred, 1);
    label(264, 87, "GAIN RED.", kSmallLabelSize, Style::bold, kLabel, centred, 0);
    for (int dB = 0; dB >= -36; dB -= 6)
    {
        const juce::String mark(dB);
        const int baseline = meterY(dB) + 4;
        text.draw(image, 55, baseline, mark, kSmallLabelSize, Style::regular, kLabel, centred, 0, s);
        text.draw(image, 141, baseline, mark, kSmallLabelSize, Style::regular, kLabel, centred, 0, s);
        text.draw(image, 252, baseline, mark, kSmallLabelSize, Style::regular, kLabel, right, 0, s);
    }
    const char* releaseMarks[] = {"1", "10", "100", "1k"};
    for (int decade = 0; decade <= 3; ++decade)
    {
        const int y = 104 + static_cast<int>(std::lround(133.0 * (3 - decade) / 3.0));
        text.draw(image, 197, y + 3, releaseMarks[decade], 7, Style::regular, kLabelDim, right, 0, s);
    }
    label(208, 255, "ms", kSmallLabelSize, Style::regular, kLabelDim, centred, 0);
    label(54, 289, "THRESHOLD", kSmallLabelSize, Style::bold, kLabel, centred, 0);
    label(141, 289, "OUTPUT LEVEL", kSmallLabelSize, Style::bold, kLabel, centred, 0);
    label(209, 289, "RELEASE", kSmallLabelSize, Style::bold, kLabel, centred, 0);

    // Dither section.
    label(364, 57, "DITHER", 10, Style::bold, kTitle, left, 1);
    label(330, 112, "BITS", kSmallLabelSize, Style::bold, kLabel, centred, 1);
    label(456, 112, "NOISE SHAPE", kSmallLabelSize, Style::bold, kLabel, centred, 1);
    drawPlotBackdrop(image, text, 309, 117, 96000.0, s);
    label(487, 271, "MUTE", kSmallLabelSize, Style::bold, kLabelDim, right, 1);
    label(487, 283, "DITHER", kSmallLabelSize, Style::bold, kLabelDim, right, 1);
    return image;
}

// Every image at scale s (1, or 2 for the twins).
std::vector<SkinImage> drawSkin(SkinText& text, int s)
{
    std::vector<SkinImage> skin;
    auto add = [&skin, s](const char* name, juce::Image image, int frames) { skin.push_back({name, image, frames, s}); };

    add("KestrineAudio_Standards_SelectButton.png", drawSelectButton(s), 2);
    add("KestrineAudio_STANDARD_enablebutton.png", drawToggle(text, 58, 32, "ON", kLedGreen, s), 4);
    add("KestrineAudio_AUTO_button.png", drawToggle(text, 54, 32, "AUTO", kLedAmber, s), 4);
    add("KestrineAudio_STANDARD_mutebutton.png", drawToggle(text, 58, 32, "MUTE", kLedRed, s), 4);
    add("KestrineAudio_TRUEPEAK_button.png", drawToggle(text, 54, 32, "TRUE\nPEAK", kAccent, s), 4);
    add("KestrineAudio_STANDARD_meterslider_L.png", drawMeterHandle(true, s), 1);
    add("KestrineAudio_STANDARD_meterslider_R.png", drawMeterHandle(false, s), 1);
    add("KestrineAudio_Standards_faderknob.png", drawFaderKnob(s), 1);

    const auto coverage = fontCoverage(text, s);
    add("KestrineAudio_STANDARDS_displayfont_blue.png", colourFont(coverage, kFontBlue, juce::Colours::transparentBlack, s), 1);
    add("KestrineAudio_STANDARDS_displayfont_blueneg.png", colourFont(coverage, kFontNegInk, kFontBlue, s), 1);
    add("KestrineAudio_STANDARDS_displayfont_red.png", colourFont(coverage, kFontRed, juce::Colours::transparentBlack, s), 1);

    add("KestrineAudio_OV_panel.png", drawPanel(text, drawMeter(false, false, s), drawMeter(true, false, s), s), 1);
    add("KestrineAudio_OV_meter.png", drawMeter(false, true, s), 1);
    add("KestrineAudio_OV_meter_att_br.png", drawMeter(true, true, s), 1);
    juce::Image plot = newImage(234, 134, s);
    drawPlotBackdrop(plot, text, 0, 0, 44100.0, s);
    add("KestrineAudio_OV_plot20.png", plot, 1);

    const Icon left = [](juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c) { triangle(g, r.getCentreX(), r.getCentreY(), 4.0f, false, false, c); };
    const Icon right = [](juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c) { triangle(g, r.getCentreX(), r.getCentreY(), 4.0f, true, false, c); };
    add("KestrineAudio_STANDARDS_TB_BYPASS.png", drawToolbarButton(text, s, 47, 4, "BYPASS", {}, kLedAmber), 4);
    add("KestrineAudio_STANDARDS_TB_UNDO.png", drawToolbarButton(text, s, 41, 2, "UNDO"), 2);
    add("KestrineAudio_STANDARDS_TB_COPY.png", drawToolbarButton(text, s, 41, 2, "COPY"), 2);
    add("KestrineAudio_STANDARDS_TB_CACHE_A.png", drawToolbarButton(text, s, 21, 4, "A"), 4);
    add("KestrineAudio_STANDARDS_TB_CACHE_B.png", drawToolbarButton(text, s, 21, 4, "B"), 4);
    add("KestrineAudio_STANDARDS_TB_PREVIOUS.png", drawToolbarButton(text, s, 21, 2, {}, left), 2);
    add("KestrineAudio_STANDARDS_TB_NEXT.png", drawToolbarButton(text, s, 21, 2, {}, right), 2);
    add("KestrineAudio_STANDARDS_TB_PRESET_2st.png", drawToolbarButton(text, s, 41, 2, "PRESET", {}, kAccent, 8), 2);
    add("KestrineAudio_STANDARDS_TB_TOOLS_2st.png", drawToolbarButton(text, s, 41, 2, "TOOLS", {}, kAccent, 8), 2);
    return skin;
}

// The whole skin: the 1x images, then their twins.
std::vector<SkinImage> drawSkin(SkinText& text)
{
    std::vector<SkinImage> skin;
    for (int s : kScales)
    {
        auto images = drawSkin(text, s);
        skin.insert(skin.end(), images.begin(), images.end());
    }
    return skin;
}

const SkinImage& findImage(const std::vector<SkinImage>& skin, const char* name, int scale)
{
    for (const auto& s : skin)
        if (s.name == name && s.scale == scale)
            return s;
    jassertfalse;
    return skin.front();
}

void drawFrame(juce::Graphics& g, const SkinImage& s, int frame, juce::Rectangle<int> dest)
{
    const int fh = s.image.getHeight() / s.frames;
    g.drawImage(s.image, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, frame * fh, s.image.getWidth(), fh);
}

// The window as the editor assembles it, with sample values, for review: at scale sc from
// that scale's images, as a window at that scale draws.
juce::Image drawAssembled(const std::vector<SkinImage>& skin, int sc)
{
    auto find = [&skin, sc](const char* name) -> const SkinImage& { return findImage(skin, name, sc); };
    juce::Image image = newImage(561, 295, sc);
    juce::Graphics g(image);
    scaleTo(g, sc);
    placeImage(g, find("KestrineAudio_OV_panel.png").image, sc, 0, 0);
    struct Tb
    {
        const char* name;
        int x, w, frame;
    };
    const Tb toolbar[] = {{"KestrineAudio_STANDARDS_TB_BYPASS.png", 0, 47, 0}, {"KestrineAudio_STANDARDS_TB_UNDO.png", 47, 41, 0},
                          {"KestrineAudio_STANDARDS_TB_COPY.png", 87, 41, 0}, {"KestrineAudio_STANDARDS_TB_CACHE_A.png", 127, 21, 2},
                          {"KestrineAudio_STANDARDS_TB_CACHE_B.png", 147, 21, 0}, {"KestrineAudio_STANDARDS_TB_PREVIOUS.png", 167, 21, 0},
                          {"KestrineAudio_STANDARDS_TB_NEXT.png", 297, 21, 0}, {"KestrineAudio_STANDARDS_TB_PRESET_2st.png", 316, 41, 0},
                          {"KestrineAudio_STANDARDS_TB_TOOLS_2st.png", 356, 41, 0}};
    for (const auto& t : toolbar)
        drawFrame(g, find(t.name), t.frame, {t.x, 0, t.w, 30});
    const juce::Image& blue = find("KestrineAudio_STANDARDS_displayfont_blue.png").image;
    const juce::Image& red = find("KestrineAudio_STANDARDS_displayfont_red.png").image;
    const juce::Image& neg = find("KestrineAudio_STANDARDS_displayfont_blueneg.png").image;
    auto centred = [&](const juce::Image& font, juce::Rectangle<int> r, const char* s) {
        drawFontString(g, font, sc, r.getX() + (r.getWidth() - fontStringWidth(s)) / 2, r.getY() + (r.getHeight() - kFontHeight) / 2, s);
    };
    centred(blue, {187, 6, 110, 18}, "Default*");
    drawFrame(g, find("KestrineAudio_STANDARD_enablebutton.png"), 2, {8, 37, 58, 32});
    drawFrame(g, find("KestrineAudio_STANDARD_enablebutton.png"), 0, {300, 37, 58, 32});
    drawFrame(g, find("KestrineAudio_AUTO_button.png"), 0, {182, 41, 54, 32});
    drawFrame(g, find("KestrineAudio_STANDARD_mutebutton.png"), 0, {493, 253, 58, 32});
    drawFrame(g, find("KestrineAudio_TRUEPEAK_button.png"), 2, {234, 259, 54, 32});
    drawFrame(g, find("KestrineAudio_Standards_SelectButton.png"), 0, {363, 72, 32, 32});
    drawFrame(g, find("KestrineAudio_Standards_SelectButton.png"), 1, {513, 72, 32, 32});
    drawFontString(g, blue, sc, 302, 81, "24");
    drawFontString(g, blue, sc, 404, 81, "44.1 kHz Shape3");
    centred(blue, {19, 261, 70, 15}, "-6.0 dB");
    drawFontString(g, neg, sc, 108, 262, "-0.3");
    drawFontString(g, blue, sc, 108 + fontStringWidth("-0.3"), 262, " dB");
    centred(blue, {190, 261, 38, 15}, "50 ms");
    centred(blue, {18, 91, 30, 15}, "-7.3");
    centred(blue, {59, 91, 30, 15}, "-9.1");
    centred(red, {104, 91, 30, 15}, "0.4");
    centred(blue, {145, 91, 30, 15}, "-0.3");
    centred(blue, {241, 91, 47, 15}, "-3.0");
    // Lit bars, as the meter bar copies them: level from the bottom, reduction from the top.
    const juce::Image& meter = find("KestrineAudio_OV_meter.png").image;
    const juce::Image& gr = find("KestrineAudio_OV_meter_att_br.png").image;
    auto bar = [&](int x, float dB, float peak) {
        const int p = static_cast<int>(std::lround(juce::jlimit(0.0f, 1.0f, (dB + 36.0f) / 36.0f) * 144.0f));
        blit(g, meter, sc, x, 111 + 144 - p, 11, p, 0, 144 - p, 11, p);
        const int q = static_cast<int>(juce::jlimit(0.0f, 1.0f, (peak + 36.0f) / 36.0f) * 144.0f);
        blit(g, meter, sc, x, 111 + 144 - q, 11, 1, 0, 144 - q, 11, 1);
    };
    bar(28, -10.0f, -7.3f);
    bar(71, -12.5f, -9.1f);
    bar(114, -1.5f, 0.0f);
    bar(157, -2.0f, -0.3f);
    const int grPixels = 3 * 4;
    blit(g, gr, sc, 259, 111, 11, grPixels, 0, 0, 11, grPixels);
    // Handles: threshold at -6 dB and output at -0.3 dB on the bars' scale; release at 50 ms.
    const juce::Image& hl = find("KestrineAudio_STANDARD_meterslider_L.png").image;
    const juce::Image& hr = find("KestrineAudio_STANDARD_meterslider_R.png").image;
    placeImage(g, hl, sc, 14, 104 + 24);
    placeImage(g, hr, sc, 82, 104 + 24);
    placeImage(g, hl, sc, 100, 104 + 1);
    placeImage(g, hr, sc, 168, 104 + 1);
    const double releaseValue = std::log10(50.0) / 3.0;
    placeImage(g, find("KestrineAudio_Standards_faderknob.png").image, sc, 199,
                  99 + static_cast<int>(std::lround((144 - kKnobHeight) * (1.0 - releaseValue))));
    // The plot with a shaped curve.
    placeImage(g, find("KestrineAudio_OV_plot20.png").image, sc, 309, 117);
    juce::Path area, line;
    area.startNewSubPath(309.0f + kPlotX, 117.0f + kPlotY + kPlotH);
    for (int i = 0; i < kPlotW; ++i)
    {
        const double f = i * 22050.0 / kPlotW;
        const double r = -14.0 + 36.0 * std::pow(f / 22050.0, 2.2) - 6.0 * std::sin(f / 3000.0);
        const float y = static_cast<float>(117 + kPlotY + (1.0 - (r + 40.0) / 80.0) * kPlotH);
        const float x = static_cast<float>(309 + kPlotX + i);
        area.lineTo(x, y);
        if (i == 0)
            line.startNewSubPath(x, y);
        else
            line.lineTo(x, y);
    }
    area.lineTo(309.0f + kPlotX + kPlotW, 117.0f + kPlotY + kPlotH);
    area.closeSubPath();
    g.saveState();
    g.reduceClipRegion(309 + kPlotX, 117 + kPlotY, kPlotW, kPlotH);
    g.setColour(juce::Colour(0xff95ff9c).withAlpha(0.3f));
    g.fillPath(area);
    g.setColour(juce::Colour(0xff95ff9c));
    g.strokePath(line, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.restoreState();
    return image;
}

juce::Image drawContactSheet(SkinText& text, const std::vector<SkinImage>& skin)
{
    constexpr int W = 1240, pad = 16;
    // Each entry shows its frames side by side, small 1x images doubled; the twins at their
    // own size.
    struct Placed
    {
        const SkinImage* s;
        int scale, x, y, w, h;
    };
    std::vector<Placed> placed;
    int x = pad, y = 60, rowHeight = 0;
    for (const auto& s : skin)
    {
        const int fw = s.image.getWidth(), fh = s.image.getHeight() / s.frames;
        const int scale = s.scale > 1 ? 1 : (fw <= 100 && fh <= 150 ? 2 : (fw <= 600 && fh <= 20 ? 2 : 1));
        const int labelWidth = std::max(text.measure(s.fileName(), 9, Style::bold), 150);
        const int w = std::max(s.frames * (fw * scale + 6) - 6, labelWidth), h = fh * scale + 30;
        if (x + w > W - pad)
        {
            x = pad;
            y += rowHeight + pad;
            rowHeight = 0;
        }
        placed.push_back({&s, scale, x, y, w, h});
        x += w + 2 * pad;
        rowHeight = std::max(rowHeight, h);
    }
    // The window at 2x from the twins, pixel for pixel as a window at 200 % shows it.
    const juce::Image assembled = drawAssembled(skin, 2);
    auto find = [&skin](const char* name) -> const SkinImage& { return findImage(skin, name, 1); };
    // Sample texts at the editor's tight spacing, enlarged, for a close look at the glyphs.
    const char* samples[] = {"-96  -7.3  0.4  -0.3 dB  50 ms  24  Default*", "44.1 kHz Shape1  96 kHz Ultra  Flat",
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ  abcdefghijklmnopqrstuvwxyz", "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"};
    constexpr int sampleScale = 3;
    const int samplesY = y + rowHeight + 40;
    const int assembledY = samplesY + 4 * (kFontHeight * sampleScale + 6) + 40;
    const int H = assembledY + 295 * 2 + pad;
    juce::Image sheet = newImage(W, H);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff3a3d42));
        g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
        for (const auto& p : placed)
        {
            const int fw = p.s->image.getWidth(), fh = p.s->image.getHeight() / p.s->frames;
            for (int f = 0; f < p.s->frames; ++f)
            {
                const int dx = p.x + f * (fw * p.scale + 6);
                g.setColour(juce::Colour(0xff15171a));
                g.fillRect(dx - 1, p.y - 1, fw * p.scale + 2, fh * p.scale + 2);
                g.drawImage(p.s->image, dx, p.y, fw * p.scale, fh * p.scale, 0, f * fh, fw, fh);
            }
        }
        g.drawImageAt(assembled, pad, assembledY);
        const juce::Image& blue = find("KestrineAudio_STANDARDS_displayfont_blue.png").image;
        const juce::Image& neg = find("KestrineAudio_STANDARDS_displayfont_blueneg.png").image;
        const juce::Image& red = find("KestrineAudio_STANDARDS_displayfont_red.png").image;
        for (int i = 0; i < 4; ++i)
        {
            const juce::Image& font = i == 1 ? red : (i == 3 ? neg : blue);
            const int width = fontStringWidth(samples[i]) + 4;
            juce::Image line = newImage(width, kFontHeight);
            {
                juce::Graphics lg(line);
                lg.fillAll(kWell);
                drawFontString(lg, font, 1, 2, 0, samples[i]);
            }
            g.drawImage(line, pad, samplesY + i * (kFontHeight * sampleScale + 6), width * sampleScale,
                        kFontHeight * sampleScale, 0, 0, width, kFontHeight);
        }
    }
    text.draw(sheet, pad, 30, "Orvanto 6 skin: contact sheet", 18, Style::bold, juce::Colours::white);
    text.draw(sheet, pad, 48, "Every image the window loads, then its @2x twin; frames side by side (small 1x images shown 2x). Fonts: glyphs 32-126 at the fixed width table (doubled in the twins).",
              10, Style::regular, juce::Colour(0xffc8ccd2));
    for (const auto& p : placed)
    {
        const int fw = p.s->image.getWidth(), fh = p.s->image.getHeight() / p.s->frames;
        text.draw(sheet, p.x, p.y + fh * p.scale + 13, p.s->fileName(), 9, Style::bold, juce::Colour(0xffe8ebef));
        text.draw(sheet, p.x, p.y + fh * p.scale + 25,
                  juce::String(p.s->image.getWidth()) + " x " + juce::String(p.s->image.getHeight()) + ", " +
                      juce::String(p.s->frames) + (p.s->frames == 1 ? " frame" : " frames") +
                      (p.s->frames > 1 ? " of " + juce::String(fw) + " x " + juce::String(fh) : juce::String()) +
                      (p.scale > 1 ? "  (shown 2x)" : ""),
                  9, Style::regular, juce::Colour(0xffb0b6be));
    }
    text.draw(sheet, pad, samplesY - 8, "Font samples at spacing -1 (blue, red, blue, selected), shown 3x", 11, Style::bold,
              juce::Colour(0xffe8ebef));
    text.draw(sheet, pad, assembledY - 8, "Assembled window with sample values at 200 %, drawn from the @2x twins (a preview, not a skin file)", 11, Style::bold,
              juce::Colour(0xffe8ebef));
    return sheet;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

int usage()
{
    std::fprintf(stderr, "usage: orvanto_skin --out <folder> --fonts <DejaVu folder> [--sheet <file.png>]\n"
                         "       orvanto_skin --logo <file.png>\n");
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::String outArg, fontsArg, sheetArg, logoArg;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        if (i + 1 >= argc)
            return usage();
        const juce::String value = juce::String::fromUTF8(argv[++i]);
        if (arg == "--out")
            outArg = value;
        else if (arg == "--fonts")
            fontsArg = value;
        else if (arg == "--sheet")
            sheetArg = value;
        else if (arg == "--logo")
            logoArg = value;
        else
            return usage();
    }
    if (logoArg.isNotEmpty())
    {
        const juce::File logo = juce::File::getCurrentWorkingDirectory().getChildFile(logoArg);
        if (!writePng(drawAboutLogo(), logo))
        {
            std::fprintf(stderr, "orvanto_skin: cannot write %s\n", logo.getFullPathName().toRawUTF8());
            return 1;
        }
        return 0;
    }
    if (outArg.isEmpty() || fontsArg.isEmpty() || !juce::File::isAbsolutePath(outArg) || !juce::File::isAbsolutePath(fontsArg))
        return usage();

    SkinText text{juce::File(fontsArg)};
    if (!text.isValid())
    {
        std::fprintf(stderr, "orvanto_skin: DejaVu Sans not found in %s (package fonts-dejavu-core)\n", fontsArg.toRawUTF8());
        return 1;
    }
    const juce::File out(outArg);
    if (!out.createDirectory())
    {
        std::fprintf(stderr, "orvanto_skin: cannot create %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    const auto skin = drawSkin(text);
    for (const auto& s : skin)
        if (!writePng(s.image, out.getChildFile(s.fileName())))
        {
            std::fprintf(stderr, "orvanto_skin: cannot write %s\n", out.getChildFile(s.fileName()).getFullPathName().toRawUTF8());
            return 1;
        }
    if (sheetArg.isNotEmpty() && juce::File::isAbsolutePath(sheetArg) && !writePng(drawContactSheet(text, skin), juce::File(sheetArg)))
    {
        std::fprintf(stderr, "orvanto_skin: cannot write %s\n", sheetArg.toRawUTF8());
        return 1;
    }
    std::printf("orvanto_skin: %d images in %s\n", static_cast<int>(skin.size()), out.getFullPathName().toRawUTF8());
    return 0;
}
