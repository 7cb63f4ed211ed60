// A look-and-feel whose rotary sliders are film strips: a KaFilmstripSlider shows the frame of
// its position. Other drawing stays JUCE's. No editor of this product installs it. Message
// thread only.
#pragma once

#include "KaFilmstripImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KaLookAndFeel : public juce::LookAndFeel_V2
{
public:
    KaLookAndFeel();
    ~KaLookAndFeel() override;

    // The angles are ignored. A disabled slider, or one without a strip, draws nothing.
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
    // Frame = integer part of frame count x position, at most the last frame, drawn scaled
    // into the rectangle.
    void drawFilmstripFrame(juce::Graphics& g, const KaFilmstripImage& strip, int x, int y, int width, int height,
                            float sliderPos);
};
