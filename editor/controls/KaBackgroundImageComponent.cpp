#include "KaBackgroundImageComponent.h"

KaBackgroundImageComponent::KaBackgroundImageComponent(std::function<void()> commit)
    : commitTextEdit(std::move(commit))
{
    // The click leaves the focus where it is until the editor moves it.
    setMouseClickGrabsKeyboardFocus(false);
}

KaBackgroundImageComponent::~KaBackgroundImageComponent() = default;

void KaBackgroundImageComponent::mouseDown(const juce::MouseEvent&)
{
    if (commitTextEdit)
        commitTextEdit();
}
