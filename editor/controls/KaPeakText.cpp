/*
 * Holds the most extreme reading and shows it as text. update drops whatever is not a new extreme
 * before it touches font or text; reset, which the constructor and a click also run, restores the
 * starting peak and the normal font.
 */
#include "KaPeakText.h"

#include <cmath>
#include <cstdio>

KaPeakText::KaPeakText(KaBitmapFont* normal, KaBitmapFont* over, bool invertedReadout)
    : KaStaticText(normal), normalFont(normal), overFont(over), inverted(invertedReadout)
{
    centreHorizontally();
    centreVertically();
    reset();
}

KaPeakText::~KaPeakText() = default;

void KaPeakText::reset()
{
    peak = inverted ? 0.0f : -96.0f;
    setText(blankOnReset ? juce::String() : juce::String(inverted ? "0" : "-96"));
    setFont(normalFont);
    repaint();
}

void KaPeakText::update(float x)
{
    // An infinite reading would stay shown until the next reset.
    if (!std::isfinite(x))
        return;
    if (!(inverted ? x < peak : x > peak))
        return;
    peak = x;
    if (x > 0.0f)
        setFont(overFont);
    char buffer[128];
    const float a = std::fabs(x);
    // The limits match the rounding: -0.04 shows as 0 rather than -0.0, and 9.96 as 10 rather than
    // 10.0.
    if (a < 0.05f)
        std::snprintf(buffer, sizeof(buffer), "0");
    else if (a < 9.95f)
        std::snprintf(buffer, sizeof(buffer), "%.1f", static_cast<double>(x));
    else
        std::snprintf(buffer, sizeof(buffer), "%.0f", static_cast<double>(x));
    if (blankAtOrBelowZero && peak <= 0.0f)
        buffer[0] = '\0';
    setText(buffer);
}

void KaPeakText::mouseDown(const juce::MouseEvent&)
{
    reset();
}
