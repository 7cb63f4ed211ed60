#include "KaImageButton.h"

KaImageButton::KaImageButton(const juce::String& name) : juce::Button(name)
{
    // The skin draws no focus, and in a host each click may move the window's focus away
    // and back, which returns the keys to the component that had them last: a button that
    // took the focus from a click would then take the keys meant for a value field (Return
    // pressing it). So a click leaves the focus where it is, and no key reaches a button.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

KaImageButton::~KaImageButton() = default;

void KaImageButton::setImage(KaFilmstripImage* newStrip)
{
    strip = newStrip;
    if (strip == nullptr)
        return;
    switch (strip->getNumFrames())
    {
    case 2:
        frameMap = {0, 0, 1, 0, 1, 1, 1, 1};
        break;
    case 4:
        frameMap = {0, 0, 1, 0, 2, 2, 3, 2};
        break;
    case 8:
        frameMap = {0, 1, 2, 3, 4, 5, 6, 7};
        break;
    // Other frame counts keep the map as it was, as does a null strip.
    default:
        break;
    }
}

void KaImageButton::reverseFrames(int numFrames)
{
    // Works on the current map, so it belongs after setImage, which may overwrite it. With 4
    // frames, entry 0 becomes 3 and entry 2 becomes 1.
    for (int& entry : frameMap)
        entry = numFrames - entry - 1;
}

void KaImageButton::setOnFrames(int frame)
{
    for (size_t i = 4; i < 8; ++i)
        frameMap[i] = frame;
}

void KaImageButton::clearFrames()
{
    frameMap.fill(0);
}

int KaImageButton::getStateIndex(bool highlighted, bool down) const
{
    int state = kNormal;
    if (!isEnabled())
        state = normalWhenDisabled ? kNormal : kDisabled;
    else if (down)
        state = kPressed;
    else if (highlighted)
        state = kOver;
    // Pressed while toggled on gives 2 + 4 = 6, which a 4-frame strip maps to frame 3.
    return state + (getToggleState() ? 4 : 0);
}

void KaImageButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (strip == nullptr)
        return;
    const int frame = frameMap[(size_t) getStateIndex(shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown)];
    strip->draw(g, 0, 0, getWidth(), getHeight(), strip->getFrameX(frame), strip->getFrameY(frame),
                strip->getFrameWidth(), strip->getFrameHeight());
}
