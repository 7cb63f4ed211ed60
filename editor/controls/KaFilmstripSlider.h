// A rotary slider drawn as one frame of a film strip by KaLookAndFeel. Message thread only.
#pragma once

#include "KaFilmstripImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KaFilmstripSlider : public juce::Slider
{
public:
    // strip is not owned and may be null (nothing is drawn then).
    explicit KaFilmstripSlider(KaFilmstripImage* strip);
    ~KaFilmstripSlider() override;

    KaFilmstripImage* getStrip() const { return strip; }
    void setStrip(KaFilmstripImage* newStrip);

private:
    KaFilmstripImage* strip;
};
