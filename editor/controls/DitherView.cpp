/*
 * Draws a frequency response as a filled and outlined curve over a skin image, computed again on
 * each paint. paint() reads the shape from the parameter, picks the sample rate by it, asks
 * getResponse() for one value per pixel column and turns the dB values into y positions with
 * dbScale. plotRect and dbScale are set in resized(), which the constructor's setSize() triggers,
 * so both are ready before the first paint.
 */
#include "DitherView.h"

#include "KaHiResImage.h"
#include "KaMaxiC.h"
#include "KaMem.h"
#include "KaParameter.h"
#include "KaProcessor.h"
#include "KaUtil.h"

#include <vector>

DitherView::DitherView(KaProcessor* owner) : processor(owner)
{
    plotImage = juce::ImageFileFormat::loadFrom(KaUtil::getSkinImageFile("KestrineAudio_OV_plot20.png"));
    plotTwin = KaHiResImage::loadTwin(KaUtil::getSkinTwinFile("KestrineAudio_OV_plot20.png"), plotImage);
    setSize(kWidth, kHeight);
}

DitherView::~DitherView() = default;

void DitherView::setPlotImage(const juce::Image& image, const juce::Image& twin)
{
    plotImage = image;
    // A twin that does not match the image is replaced by a null image rather than kept.
    plotTwin = KaHiResImage::isTwinOf(twin, image) ? twin : juce::Image();
    repaint();
}

void DitherView::resized()
{
    plotRect = {23, 11, 199, 103};
    dbScale.set(-40.0f, 40.0f, plotRect.getHeight());
}

bool DitherView::getResponse(int count, float* frequencies, float* responses, float rate)
{
    KafxC* effect = processor != nullptr ? processor->getEffect() : nullptr;
    if (effect == nullptr)
        return false;
    effect->getData(kKaMaxiQueryNoiseShape, count, 0, frequencies, responses, rate);
    return true;
}

void DitherView::paint(juce::Graphics& g)
{
    const KaParameter* shapeParam = processor != nullptr ? processor->getParam(kNoiseShapeParam) : nullptr;
    // Without the parameter the shape counts as 0, so the background still appears before the
    // early return below.
    const int shape = shapeParam != nullptr ? static_cast<int>(shapeParam->getPlainValue()) : 0;
    float rate = 44100.0f;
    if (shape < 10)
        KaHiResImage::draw(g, plotImage, plotTwin, 0, 0, plotImage.getWidth(), plotImage.getHeight(), 0, 0,
                           plotImage.getWidth(), plotImage.getHeight());
    else
        rate = 96000.0f;

    const float x0 = static_cast<float>(plotRect.getX());
    const float y0 = static_cast<float>(plotRect.getY());
    const float w = static_cast<float>(plotRect.getWidth());
    const float h = static_cast<float>(plotRect.getHeight());
    const int n = plotRect.getWidth();
    // The curve needs the shape and two points to extend its end.
    if (shapeParam == nullptr || n < 2)
        return;

    auto* frequencies = static_cast<float*>(KaMemAlloc(sizeof(float) * (size_t) n));
    // Zeroed, so an entry the effect leaves unwritten reads as 0 dB. Both buffers have to be freed
    // on each return from here on.
    auto* responses = static_cast<float*>(KaMemCalloc(sizeof(float) * (size_t) n));
    if (frequencies == nullptr || responses == nullptr)
    {
        // Out of memory: no curve this time.
        KaMemFree(frequencies);
        KaMemFree(responses);
        return;
    }
    // Evenly spaced from 0 Hz to one step below half the rate: at 44100 with n = 199 the step is
    // about 110.8 Hz and the last entry about 21939 Hz.
    for (int i = 0; i < n; ++i)
        frequencies[i] = static_cast<float>(i) * rate / (2.0f * static_cast<float>(n));
    if (!getResponse(n, frequencies, responses, rate))
    {
        KaMemFree(frequencies);
        KaMemFree(responses);
        return;
    }
    std::vector<float> positions((size_t) n);
    // Fractions grow upwards but y grows downwards: with y0 = 11 and h = 103, a fraction of 1
    // lands at y 11, 0.5 at 62.5 and 0 at 114.
    for (int i = 0; i < n; ++i)
        positions[(size_t) i] = (1.0f - dbScale.toFraction(responses[i])) * h + y0;
    // The samples end one pixel short of the right edge, so the last segment is continued in a
    // straight line: 58 then 60 gives 62.
    const float extended = 2.0f * positions[(size_t) n - 1] - positions[(size_t) n - 2];

    g.saveState();
    // The extended end and the 2 pixel stroke can reach outside the plot, so both are clipped
    // until restoreState().
    g.reduceClipRegion(plotRect);

    juce::Path area;
    area.startNewSubPath(x0, y0 + h);
    for (int i = 0; i < n; ++i)
        area.lineTo(x0 + static_cast<float>(i), positions[(size_t) i]);
    area.lineTo(x0 + static_cast<float>(n), extended);
    area.lineTo(x0 + w, y0 + h);
    area.closeSubPath();
    g.setColour(juce::Colour(kCurveColour));
    g.setOpacity(0.3f);
    g.fillPath(area);

    juce::Path line;
    line.startNewSubPath(x0, positions[0]);
    for (int i = 1; i < n; ++i)
        line.lineTo(x0 + static_cast<float>(i), positions[(size_t) i]);
    line.lineTo(x0 + static_cast<float>(n), extended);
    g.setOpacity(1.0f);
    g.strokePath(line, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.restoreState();
    KaMemFree(frequencies);
    KaMemFree(responses);
}
