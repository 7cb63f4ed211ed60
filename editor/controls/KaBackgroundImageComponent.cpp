#include "KaBackgroundImageComponent.h"

#include "KaHiResImage.h"

KaBackgroundImageComponent::KaBackgroundImageComponent(std::function<void()> commit)
    : commitTextEdit(std::move(commit))
{
    // The click leaves the focus where it is until the editor moves it.
    setMouseClickGrabsKeyboardFocus(false);
}

KaBackgroundImageComponent::~KaBackgroundImageComponent() = default;

void KaBackgroundImageComponent::setTwin(const juce::Image& twinImage)
{
    twin = twinImage;
    repaint();
}

void KaBackgroundImageComponent::paint(juce::Graphics& g)
{
    const juce::Image& image = getImage();
    if (!KaHiResImage::isTwinOf(twin, image) || !KaHiResImage::wantsTwin(g))
    {
        juce::ImageComponent::paint(g);
        return;
    }
    // The twin where the 1x image would go, at the same logical size.
    const auto area = getImagePlacement().appliedTo(image.getBounds().toFloat(), getLocalBounds().toFloat());
    const juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(twin, area);
}

void KaBackgroundImageComponent::mouseDown(const juce::MouseEvent&)
{
    if (commitTextEdit)
        commitTextEdit();
}
