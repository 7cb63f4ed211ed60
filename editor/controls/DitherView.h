// The noise-shaping plot: the response in dB over frequency of the selected "Noise Shape",
// a filled area under a line over the skin's plot background (none for the two 96 kHz
// shapes). It asks the effect for the curve on every paint. Message thread only.
#pragma once

#include "KaMeterScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KaProcessor;

class DitherView : public juce::Component
{
public:
    static constexpr int kWidth = 234;
    static constexpr int kHeight = 134;
    static constexpr int kNoiseShapeParam = 7;
    static constexpr unsigned int kCurveColour = 0xff95ff9c;

    // processor is not owned and outlives the view. Loads the plot background from the skin
    // folder (no log line when it is missing) and takes its size.
    explicit DitherView(KaProcessor* processor);
    ~DitherView() override;

    // Replaces the background (for an owner that already holds it).
    // The plot background and its 2x twin (used above 100 % when it is twice the size).
    void setPlotImage(const juce::Image& image, const juce::Image& twin = {});
    const juce::Image& getPlotImage() const { return plotImage; }
    const juce::Image& getPlotTwin() const { return plotTwin; }
    juce::Rectangle<int> getPlotRect() const { return plotRect; }
    const KaMeterScale& getDbScale() const { return dbScale; }

    void paint(juce::Graphics& g) override;
    void resized() override;

protected:
    // Fills responses[i] with the current shape's response in dB at frequencies[i] for the
    // sample rate; false when there is no effect to ask.
    virtual bool getResponse(int count, float* frequencies, float* responses, float rate);

private:
    KaProcessor* processor;
    juce::Image plotImage;
    juce::Image plotTwin;
    juce::Rectangle<int> plotRect;
    KaMeterScale dbScale;
};
