// A peak readout: the highest reading in dB since its last reset (the lowest one for gain
// reduction), in a second font once a reading above 0 dB arrived. A click resets it. Message
// thread only.
#pragma once

#include "KaStaticText.h"

class KaPeakText : public KaStaticText
{
public:
    // Neither font is owned.
    KaPeakText(KaBitmapFont* normalFont, KaBitmapFont* overFont, bool inverted);
    ~KaPeakText() override;

    // "-96" ("0" when inverted) in the normal font.
    virtual void reset();
    // Takes a new extreme; other readings (and ones that are not finite) change nothing.
    void update(float db);
    float getPeak() const { return peak; }

    void mouseDown(const juce::MouseEvent& e) override;

private:
    KaBitmapFont* normalFont;
    KaBitmapFont* overFont;
    bool blankOnReset = false;
    bool inverted;
    bool blankAtOrBelowZero = false;
    float peak = -96.0f;
};
