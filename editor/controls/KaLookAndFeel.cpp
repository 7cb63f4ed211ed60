/*
 * Turns a slider's proportional position into a film strip frame and draws it over the slider's
 * rectangle. The JUCE callback filters out sliders it cannot draw, then hands the strip to
 * drawFilmstripFrame, which keeps no state.
 */
#include "KaLookAndFeel.h"

#include "KaFilmstripSlider.h"

#include <algorithm>

KaLookAndFeel::KaLookAndFeel() = default;

KaLookAndFeel::~KaLookAndFeel() = default;

void KaLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                     float, juce::Slider& slider)
{
    auto* filmstripSlider = dynamic_cast<KaFilmstripSlider*>(&slider);
    if (filmstripSlider == nullptr || !slider.isEnabled() || filmstripSlider->getStrip() == nullptr)
        return;
    drawFilmstripFrame(g, *filmstripSlider->getStrip(), x, y, width, height, sliderPos);
}

void KaLookAndFeel::drawFilmstripFrame(juce::Graphics& g, const KaFilmstripImage& strip, int x, int y, int width,
                                       int height, float sliderPos)
{
    const int count = strip.getNumFrames();
    // With 31 frames, position 0.5 gives 15.5 and so frame 15; position 1.0 gives 31, which the
    // limit turns into 30, the last frame.
    const int frame = std::min(static_cast<int>(static_cast<float>(count) * sliderPos), count - 1);
    strip.draw(g, x, y, width, height, strip.getFrameX(frame), strip.getFrameY(frame), strip.getFrameWidth(),
               strip.getFrameHeight());
}
