/*
 * Decides, per Graphics context, whether a skin image is drawn from its 1x version or from one
 * twice as large. loadTwin lets isTwinOf check the size, which is what allows draw to turn source
 * coordinates into twin coordinates by plain multiplication. wantsTwin is asked anew on each draw,
 * so nothing is cached here.
 */
#include "KaHiResImage.h"

#include "KaLog.h"

juce::Image KaHiResImage::loadTwin(const juce::File& twinFile, const juce::Image& base)
{
    if (twinFile == juce::File() || !twinFile.existsAsFile() || !base.isValid())
        return {};
    juce::Image twin = juce::ImageFileFormat::loadFrom(twinFile);
    if (isTwinOf(twin, base))
        return twin;
    // A twin that does not match would cut wrong frames: the 1x image serves alone.
    if (KaLogGetLevel() >= kKaLogCritical)
        KaLogCritical("KaComponents", "2x image ignored (not twice the 1x size %d x %d): %s", base.getWidth(),
                      base.getHeight(), twinFile.getFullPathName().toRawUTF8());
    return {};
}

bool KaHiResImage::isTwinOf(const juce::Image& twin, const juce::Image& base)
{
    return twin.isValid() && base.isValid() && twin.getWidth() == base.getWidth() * kTwinScale &&
           twin.getHeight() == base.getHeight() * kTwinScale;
}

bool KaHiResImage::wantsTwin(juce::Graphics& g)
{
    // The small margin keeps a scale of 1 with a float rounding error on the 1x image.
    return g.getInternalContext().getPhysicalPixelScaleFactor() > 1.001f;
}

const juce::Image& KaHiResImage::choose(juce::Graphics& g, const juce::Image& base, const juce::Image& twin)
{
    // Returns a reference to one of the arguments, so both images must outlive its use.
    return twin.isValid() && wantsTwin(g) ? twin : base;
}

void KaHiResImage::draw(juce::Graphics& g, const juce::Image& base, const juce::Image& twin, int dx, int dy, int dw,
                        int dh, int sx, int sy, int sw, int sh)
{
    if (!twin.isValid() || !wantsTwin(g))
    {
        g.drawImage(base, dx, dy, dw, dh, sx, sy, sw, sh);
        return;
    }
    // Restores the caller's resampling quality on return.
    const juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Only the source rectangle is scaled: sx 30 with sw 20 reads twin pixels 60 to 99, while the
    // destination stays the same.
    g.drawImage(twin, dx, dy, dw, dh, sx * kTwinScale, sy * kTwinScale, sw * kTwinScale, sh * kTwinScale);
}
