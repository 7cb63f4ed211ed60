// A JUCE button drawn from a film strip, one frame per state (normal, mouse over, pressed,
// disabled, each for toggle off and on). JUCE does the clicking and toggling; this class
// paints, and takes no keyboard focus (it draws none). Message thread only.
#pragma once

#include "KaFilmstripImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class KaImageButton : public juce::Button
{
public:
    enum State
    {
        kNormal = 0,
        kOver = 1,
        kPressed = 2,
        kDisabled = 3
    };

    explicit KaImageButton(const juce::String& name);
    ~KaImageButton() override;

    // strip is not owned; the frame map follows its frame count (2, 4 or 8 frames).
    void setImage(KaFilmstripImage* strip);
    KaFilmstripImage* getImage() const { return strip; }
    void reverseFrames(int numFrames);
    void setOnFrames(int frame);
    void clearFrames();
    // Map entry for state + 4 when toggled on.
    int getMappedFrame(int index) const { return frameMap[(size_t) index]; }
    // The map index paint uses for the given JUCE drawing state.
    int getStateIndex(bool highlighted, bool down) const;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    std::array<int, 8> frameMap{};
    KaFilmstripImage* strip = nullptr;
    bool normalWhenDisabled = false;
};
