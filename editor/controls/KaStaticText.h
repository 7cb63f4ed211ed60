// One line of bitmap-font text, justified inside the component and optionally shortened with
// "...". The base of the value field, the value pop-up and the peak readout. Message thread.
#pragma once

#include "KaBitmapFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KaStaticText : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Justification
    {
        kStart = 0, // left or top
        kCentre = 1,
        kEnd = 2 // right or bottom
    };

    // font is not owned and must outlive the text.
    explicit KaStaticText(KaBitmapFont* font);

    // Stores and repaints a text that differs from the current one.
    void setText(const juce::String& newText);
    const juce::String& getText() const { return text; }
    void setFont(KaBitmapFont* newFont);
    KaBitmapFont* getFont() const { return font; }
    void centreHorizontally();
    void centreVertically();
    void setJustification(int horizontal, int vertical);
    // When on, a text wider than the component ends in "...".
    void setTruncate(bool on);

    int getTextWidth() const;
    // Where the first glyph of the drawn text goes.
    juce::Point<int> getTextOrigin() const;
    // The text as paint draws it (shortened when truncation applies).
    juce::String getDrawnText() const;

    void paint(juce::Graphics& g) override;

protected:
    juce::Point<int> originFor(int textWidth) const;

    KaBitmapFont* font;
    juce::String text;
    int hJustification = kCentre;
    int vJustification = kCentre;
    bool truncate = false;
};
