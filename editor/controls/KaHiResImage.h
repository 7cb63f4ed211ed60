// The skin's 2x twins: a twin is its image drawn again at exactly twice the size, and a
// control draws from it whenever its Graphics context puts more than one device pixel on a
// logical pixel (JUCE's desktop scale above 100 %, a host's content scale, a HiDPI display),
// at the same logical size. Without a twin the 1x image draws as before. Message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

class KaHiResImage
{
public:
    static constexpr int kTwinScale = 2;

    // Loads twinFile; the twin is kept only when it is exactly twice base's size (a missing
    // file is silent, a twin of the wrong size is logged and dropped).
    static juce::Image loadTwin(const juce::File& twinFile, const juce::Image& base);
    // Whether twin is a valid image of exactly twice base's size.
    static bool isTwinOf(const juce::Image& twin, const juce::Image& base);
    // Whether the context draws above 100 %.
    static bool wantsTwin(juce::Graphics& g);
    // The image a control draws from in this context: twin when wanted and valid, else base.
    static const juce::Image& choose(juce::Graphics& g, const juce::Image& base, const juce::Image& twin);
    // Draws base's source rectangle (in base's pixels) into the destination, from the twin's
    // matching rectangle when the context wants it, with high resampling quality.
    static void draw(juce::Graphics& g, const juce::Image& base, const juce::Image& twin, int dx, int dy, int dw, int dh,
                     int sx, int sy, int sw, int sh);
};
