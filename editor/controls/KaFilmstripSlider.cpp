/*
 * A rotary slider, turned by vertical drags, that carries a borrowed strip pointer and repaints
 * when it changes.
 */
#include "KaFilmstripSlider.h"

KaFilmstripSlider::KaFilmstripSlider(KaFilmstripImage* filmstrip)
    : juce::Slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox), strip(filmstrip)
{
}

KaFilmstripSlider::~KaFilmstripSlider() = default;

void KaFilmstripSlider::setStrip(KaFilmstripImage* newStrip)
{
    strip = newStrip;
    repaint();
}
