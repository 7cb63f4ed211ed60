#include "KaPresetMenuButton.h"

KaPresetMenuButton::KaPresetMenuButton(const juce::String& name) : KaImageButton(name) {}

KaPresetMenuButton::~KaPresetMenuButton() = default;

void KaPresetMenuButton::mouseDown(const juce::MouseEvent& event)
{
    // The button's state update is private to juce::Button; its own mouseDown does it, and
    // its click opens the menu, whose result handler runs later. Nothing follows the call, so
    // nothing here depends on what the click did.
    juce::Button::mouseDown(event);
}
