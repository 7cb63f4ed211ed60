/*
 * Passes each press to the reset callback with its stored pair number and paints only while
 * highlighted.
 */
#include "KaPeakResetCtl.h"

KaPeakResetCtl::KaPeakResetCtl(std::function<void(int)> reset, int whichPair)
    : resetPeaks(std::move(reset)), which(whichPair)
{
}

KaPeakResetCtl::~KaPeakResetCtl() = default;

void KaPeakResetCtl::setHighlight(bool on)
{
    highlight = on;
    repaint();
}

void KaPeakResetCtl::mouseDown(const juce::MouseEvent&)
{
    if (resetPeaks)
        resetPeaks(which);
}

void KaPeakResetCtl::paint(juce::Graphics& g)
{
    if (!highlight)
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(juce::Colour(0xff008000u));
    // Must follow setColour, which would otherwise replace this opacity with the colour's own.
    g.setOpacity(0.6f);
    g.fillRect(getLocalBounds());
}
