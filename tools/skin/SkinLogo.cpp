/*
 * Paints a fixed-size picture in one pass and returns it: a rounded card, a round emblem with a
 * clipped waveform, then four pieces of text. Later shapes cover earlier ones, so the order of the
 * drawing calls matters. The emblem's parts are placed from its rectangle, while the text has its
 * own fixed coordinates.
 */
#include "SkinLogo.h"

#include <cmath>

namespace
{
constexpr int kWidth = 254;
constexpr int kHeight = 114;

} // namespace

juce::Image drawAboutLogo()
{
    // Cleared to transparent, so the corners outside the rounded card stay see-through.
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g(image);
    const juce::Rectangle<float> card(1.0f, 1.0f, kWidth - 2.0f, kHeight - 2.0f);

    // A dark card with a soft top light.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2b3540), 0.0f, 0.0f, juce::Colour(0xff12171d), 0.0f,
                                           static_cast<float>(kHeight), false));
    g.fillRoundedRectangle(card, 10.0f);
    g.setColour(juce::Colour(0xff4a5a6a));
    // Inset by half the stroke width, which keeps the outline inside the card's edge.
    g.drawRoundedRectangle(card.reduced(0.5f), 10.0f, 1.0f);

    // The emblem: a waveform held under a ceiling line, lit green to amber to red.
    const juce::Rectangle<float> emblem(14.0f, 20.0f, 74.0f, 74.0f);
    g.setColour(juce::Colour(0xff0b0f13));
    g.fillEllipse(emblem);
    g.setColour(juce::Colour(0xff56697c));
    g.drawEllipse(emblem.reduced(1.0f), 2.0f);
    const float ceiling = emblem.getY() + 22.0f;
    juce::Path wave;
    const float x0 = emblem.getX() + 9.0f;
    const float x1 = emblem.getRight() - 9.0f;
    const float mid = emblem.getCentreY() + 6.0f;
    // Steps of 0.5 from 23 to 79 are exact in float, so the last point lands on x1 and the start
    // test below matches once.
    for (float x = x0; x <= x1; x += 0.5f)
    {
        const float t = (x - x0) / (x1 - x0);
        const float raw = std::sin(t * juce::MathConstants<float>::twoPi * 3.0f) * (10.0f + 30.0f * t);
        // Smaller y is higher, so jmax flattens crests. At t = 5/12 raw is 22.5, and 63 - 22.5 =
        // 40.5 becomes 42; the first crest, at 50.5, stays round.
        const float y = juce::jmax(ceiling, mid - raw);
        if (x == x0)
            wave.startNewSubPath(x, y);
        else
            wave.lineTo(x, y);
    }
    juce::ColourGradient lit(juce::Colour(0xff3ddc84), x0, 0.0f, juce::Colour(0xffff4b3e), x1, 0.0f, false);
    lit.addColour(0.6, juce::Colour(0xffffb02e));
    g.setGradientFill(lit);
    g.strokePath(wave, juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(juce::Colour(0xffe8eef4));
    g.fillRect(x0 - 2.0f, ceiling - 2.5f, x1 - x0 + 4.0f, 1.5f);

    // The name and the maker.
    g.setColour(juce::Colour(0xffe8eef4));
    // The face is requested by name, so the lettering depends on the fonts installed where this
    // runs.
    g.setFont(juce::Font("DejaVu Sans", 30.0f, juce::Font::bold));
    g.drawText("Orvanto", 98, 22, 150, 34, juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(0xffffb02e));
    g.setFont(juce::Font("DejaVu Sans", 38.0f, juce::Font::bold));
    g.drawText("6", 216, 18, 34, 40, juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(0xff9fb0c0));
    g.setFont(juce::Font("DejaVu Sans", 12.5f, juce::Font::plain));
    g.drawText("MASTERING MAXIMIZER", 99, 58, 150, 16, juce::Justification::centredLeft, false);
    g.setColour(juce::Colour(0xff6f8294));
    g.setFont(juce::Font("DejaVu Sans", 11.0f, juce::Font::plain));
    g.drawText("Kestrine Audio", 99, 80, 150, 14, juce::Justification::centredLeft, false);
    return image;
}
