// The tool bar's preset button: an image button whose press opens the preset menu. It takes
// the press through the framework button's own mouseDown, which sets the button's state and,
// as the button triggers on mouse-down, fires the click at once. Message thread only.
#pragma once

#include "KaImageButton.h"

class KaPresetMenuButton : public KaImageButton
{
public:
    explicit KaPresetMenuButton(const juce::String& name);
    ~KaPresetMenuButton() override;

    void mouseDown(const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaPresetMenuButton)
};
