// A level bar: draws the lit part of a meter image up to its value's position on a dB scale
// (from the far end for gain reduction), plus a one-pixel peak line. The unlit meter is part
// of the panel behind it. Message thread only.
#pragma once

#include "FxBlocks.h"
#include "KaMeterVal.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A constant description of a bar.
struct KaMeterBarConfig
{
    const char* image;         // the lit meter image, a file of the skin folder
    bool horizontal;           // false: bottom to top; true: left to right
    bool fillFromEnd;          // lit from the value to the end (top or right)
    bool showPeak;             // a one-pixel line at the peak value
    const FxLookupPair* points; // (fraction, dB), increasing in both
    int numPoints;
};

class KaMeterBar : public juce::Component
{
public:
    // Neither value is owned; peak may be null. Loads the config's image from the skin
    // folder (and its 2x twin, drawn from above 100 %); a missing image draws nothing,
    // without a log line.
    KaMeterBar(const KaMeterBarConfig& config, KaMeterVal* value, KaMeterVal* peak);
    ~KaMeterBar() override;

    // Replaces the lit image and its twin (for an owner that already holds them); a twin
    // not twice the image's size is not used.
    void setImage(const juce::Image& newImage, const juce::Image& newTwin = {});
    const juce::Image& getImage() const { return image; }
    const juce::Image& getTwin() const { return twin; }

    float dbToFraction(float db) const;
    void drawSegment(juce::Graphics& g, int from, int to);
    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
    juce::Image twin;
    KaMeterVal* value;
    KaMeterVal* peak;
    KaMeterBarConfig config;
    FxLookupTable scale;
};
