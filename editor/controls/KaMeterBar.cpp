/*
 * Converts dB readings to pixel lengths and copies the matching stretch of the lit image over the
 * panel. paint reads the values, dbToFraction maps them through the config's points, and
 * drawSegment places the result for either orientation.
 */
#include "KaMeterBar.h"

#include "KaHiResImage.h"
#include "KaUtil.h"

#include <algorithm>
#include <cmath>

namespace
{
// A fraction outside 0..1 (or NaN) must not light more than the bar or a span of its own.
float limitFraction(float f)
{
    // NaN is tested first because std::clamp would pass it through, and converting it to int is
    // undefined.
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}
} // namespace

KaMeterBar::KaMeterBar(const KaMeterBarConfig& barConfig, KaMeterVal* levelValue, KaMeterVal* peakValue)
    : value(levelValue), peak(peakValue), config(barConfig), scale{barConfig.points, barConfig.numPoints}
{
    if (config.image != nullptr)
    {
        // The image comes first because the twin is checked against its size.
        image = juce::ImageFileFormat::loadFrom(KaUtil::getSkinImageFile(config.image));
        twin = KaHiResImage::loadTwin(KaUtil::getSkinTwinFile(config.image), image);
    }
}

KaMeterBar::~KaMeterBar() = default;

void KaMeterBar::setImage(const juce::Image& newImage, const juce::Image& newTwin)
{
    image = newImage;
    twin = KaHiResImage::isTwinOf(newTwin, newImage) ? newTwin : juce::Image();
    repaint();
}

float KaMeterBar::dbToFraction(float db) const
{
    // The table's x is the fraction and its y the dB value, hence the reverse lookup.
    return scale.yToX(db);
}

void KaMeterBar::drawSegment(juce::Graphics& g, int from, int to)
{
    if (to <= from || !image.isValid())
        return;
    // Positions count from the left or the bottom. Along the bar, pixels are copied one to one;
    // across it, the image is stretched to fit. In a vertical bar 100 high, 0 to 30 lands at y 70.
    const int span = to - from;
    if (config.horizontal)
        KaHiResImage::draw(g, image, twin, from, 0, span, getHeight(), from, 0, span, image.getHeight());
    else
        KaHiResImage::draw(g, image, twin, 0, getHeight() - to, getWidth(), span, 0, image.getHeight() - to,
                           image.getWidth(), span);
}

void KaMeterBar::paint(juce::Graphics& g)
{
    if (value == nullptr)
        return;
    const int length = config.horizontal ? getWidth() : getHeight();
    const float f = limitFraction(dbToFraction(value->get()));
    const int p = static_cast<int>(std::round(f * static_cast<float>(length)));
    if (config.fillFromEnd)
        drawSegment(g, p, length);
    else
        drawSegment(g, 0, p);
    if (config.showPeak && peak != nullptr)
    {
        // Truncated, while the bar end is rounded: at 75.6 pixels the bar ends at 76 but q is 75,
        // so the line covers pixel 74, or 75 when filling from the end.
        const int q = static_cast<int>(limitFraction(dbToFraction(peak->get())) * static_cast<float>(length));
        if (config.fillFromEnd)
            drawSegment(g, q, q + 1);
        else
            drawSegment(g, q - 1, q);
    }
}
