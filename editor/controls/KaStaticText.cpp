/*
 * Places and draws one line of bitmap-font text. paint measures the text after any shortening, not
 * the stored one, and getTextOrigin does the same, so the two agree. Without a font the
 * measurements are zero and nothing is drawn.
 */
#include "KaStaticText.h"

KaStaticText::KaStaticText(KaBitmapFont* textFont) : font(textFont)
{
}

void KaStaticText::setText(const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void KaStaticText::setFont(KaBitmapFont* newFont)
{
    font = newFont;
    repaint();
}

void KaStaticText::centreHorizontally()
{
    hJustification = kCentre;
    repaint();
}

void KaStaticText::centreVertically()
{
    vJustification = kCentre;
    repaint();
}

void KaStaticText::setJustification(int horizontal, int vertical)
{
    hJustification = horizontal;
    vJustification = vertical;
    repaint();
}

void KaStaticText::setTruncate(bool on)
{
    truncate = on;
    repaint();
}

int KaStaticText::getTextWidth() const
{
    return font != nullptr ? font->getStringWidth(text) : 0;
}

juce::Point<int> KaStaticText::originFor(int textWidth) const
{
    const int fontHeight = font != nullptr ? font->getHeight() : 0;
    int x = 0;
    int y = 0;
    // Text wider than the component gets a negative x here: 120 pixels centred in 100 start at
    // -10.
    if (hJustification == kCentre)
        x = (getWidth() - textWidth) / 2;
    else if (hJustification == kEnd)
        x = getWidth() - textWidth;
    if (vJustification == kCentre)
        y = (getHeight() - fontHeight) / 2;
    else if (vJustification == kEnd)
        y = getHeight() - fontHeight;
    return {x, y};
}

juce::Point<int> KaStaticText::getTextOrigin() const
{
    return originFor(font != nullptr ? font->getStringWidth(getDrawnText()) : 0);
}

juce::String KaStaticText::getDrawnText() const
{
    if (!truncate || font == nullptr || font->getStringWidth(text) <= getWidth())
        return text;
    // Room for the three dots is set aside first: a width of 60 with dots 4 wide leaves 48 for
    // characters.
    const int reserve = 3 * font->getCharAdvance('.');
    const int available = getWidth() - reserve;
    int sum = 0;
    int fit = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        // getAndAdvance also moves the pointer on, which is why the loop header has no step.
        sum += font->getCharAdvance(p.getAndAdvance());
        if (sum > available)
            break;
        ++fit;
    }
    // Keeps one character fewer than fit: with 48 pixels and characters 8 wide, six fit and five
    // are kept.
    return text.substring(0, fit > 0 ? fit - 1 : 0) + "...";
}

void KaStaticText::paint(juce::Graphics& g)
{
    if (font == nullptr)
        return;
    const juce::String drawn = getDrawnText();
    const juce::Point<int> origin = originFor(font->getStringWidth(drawn));
    font->drawString(g, origin.x, origin.y, drawn);
}
