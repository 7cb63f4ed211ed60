#include "KaPresetMenuButton.h"

KaPresetMenuButton::KaPresetMenuButton(const juce::String& name) : KaImageButton(name) {}

KaPresetMenuButton::~KaPresetMenuButton() = default;

void KaPresetMenuButton::mouseDown(const juce::MouseEvent& event)
{
    // The button's state update is private to juce::Button; its own mouseDown does it, and
    // may open a modal menu that deletes this button, so nothing follows the call.
    juce::Button::mouseDown(event);
}
