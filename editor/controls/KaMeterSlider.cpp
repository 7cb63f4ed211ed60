/*
 * Keeps a handle position between 0 and 1 along the track and derives both the reported value and
 * the handle's pixels from it. Mouse handling changes the position relative to an anchor taken at
 * the press, and each drag is framed by a started and an ended call to the listeners. setValue is
 * the silent way in for the owner; user actions notify explicitly.
 */
#include "KaMeterSlider.h"

#include <algorithm>
#include <cmath>

KaMeterSlider::KaMeterSlider(KaProcessor* owner, int parameterIndex)
    : processor(owner), paramIndex(parameterIndex)
{
}

KaMeterSlider::~KaMeterSlider() = default;

void KaMeterSlider::setHandleImage(KaFilmstripImage* strip)
{
    handleImage = strip;
    handleFrame = 0;
    // The frame size is copied, so a strip reloaded with another frame size must be set again.
    handleWidth = strip != nullptr ? strip->getFrameWidth() : 0;
    handleHeight = strip != nullptr ? strip->getFrameHeight() : 0;
}

void KaMeterSlider::setValue(float value)
{
    const float x = std::clamp(value, 0.0f, 1.0f);
    // Position runs from the top or left, so when inverted a value of 0.25 is stored as 0.75, and
    // value 1 puts a vertical handle at the top.
    position = inverted ? 1.0f - x : x;
    updateHandlePosition();
    repaint();
}

float KaMeterSlider::getValue() const
{
    return inverted ? 1.0f - position : position;
}

void KaMeterSlider::setDoubleClickReturnValue(float value)
{
    resetValue = value;
    resetEnabled = true;
}

void KaMeterSlider::addListener(Listener* listener)
{
    if (listener == nullptr || std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
        return;
    listeners.push_back(listener);
}

void KaMeterSlider::setAlpha(float newAlpha)
{
    alpha = newAlpha;
    repaint();
}

void KaMeterSlider::setHorizontal(bool on)
{
    horizontal = on;
    updateHandlePosition();
    repaint();
}

int KaMeterSlider::getTravel() const
{
    return horizontal ? getWidth() - handleWidth : getHeight() - handleHeight;
}

void KaMeterSlider::updateHandlePosition()
{
    // Without travel the handle stays at the start.
    const int travel = getTravel();
    const int along = travel > 0 ? static_cast<int>(std::round(static_cast<float>(travel) * position)) : 0;
    if (horizontal)
        handleX = along;
    else
        handleY = along;
}

void KaMeterSlider::callValueChanged()
{
    // Calls the last added listener first. The index is limited again before each call, so it
    // stays inside the list even if a callback shortened it.
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
    {
        i = std::min(i, (int) listeners.size() - 1);
        if (i < 0)
            break;
        listeners[(size_t) i]->meterSliderValueChanged(this);
    }
}

void KaMeterSlider::callDragStarted()
{
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
    {
        i = std::min(i, (int) listeners.size() - 1);
        if (i < 0)
            break;
        listeners[(size_t) i]->meterSliderDragStarted(this);
    }
}

void KaMeterSlider::callDragEnded()
{
    for (int i = (int) listeners.size() - 1; i >= 0; --i)
    {
        i = std::min(i, (int) listeners.size() - 1);
        if (i < 0)
            break;
        listeners[(size_t) i]->meterSliderDragEnded(this);
    }
}

bool KaMeterSlider::isFineDrag(const juce::ModifierKeys& mods)
{
    // The mask combines JUCE's flags for Shift (1), Ctrl (2) and the right button (32).
    return (mods.getRawFlags() & 0x23) != 0;
}

void KaMeterSlider::mouseDown(const juce::MouseEvent& e)
{
    if (!interactive)
        return;
    // A press beside the handle leaves dragging false, so the drag and release that follow are
    // ignored too.
    const juce::Point<int> press = e.position.roundToInt();
    if (!getHandleBounds().contains(press))
        return;
    anchorPoint = press;
    anchorPosition = position;
    dragging = true;
    callDragStarted();
}

void KaMeterSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    // A handle as long as the slider has nowhere to go.
    const int travel = getTravel();
    if (travel <= 0)
        return;
    const bool fineNow = isFineDrag(e.mods);
    const juce::Point<int> here = e.position.roundToInt();
    // Switching speed in mid-drag starts from a new anchor; otherwise the whole distance so far
    // would be rescaled and the handle would jump.
    if (fineNow != fine)
    {
        anchorPosition = position;
        anchorPoint = here;
        fine = fineNow;
    }
    const float factor = fine ? 0.1f : 1.0f;
    const int delta = horizontal ? here.x - anchorPoint.x : here.y - anchorPoint.y;
    // Computed from the anchor, not step by step, so rounding does not add up. With a travel of
    // 200, moving 20 pixels changes the position by 0.1, or by 0.01 in fine mode. After
    // overshooting an end, the pointer must come back before the handle moves again.
    position = std::clamp(static_cast<float>(delta) * (factor / static_cast<float>(travel)) + anchorPosition, 0.0f, 1.0f);
    updateHandlePosition();
    callValueChanged();
    repaint();
}

void KaMeterSlider::mouseUp(const juce::MouseEvent&)
{
    // Keeps the ended call paired with a started one.
    if (!dragging)
        return;
    dragging = false;
    callDragEnded();
}

void KaMeterSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!interactive || !resetEnabled)
        return;
    setValue(resetValue);
    // setValue tells no one, so the reset is announced here.
    callValueChanged();
}

void KaMeterSlider::paint(juce::Graphics& g)
{
    if (handleImage == nullptr)
        return;
    g.setOpacity(alpha);
    if (horizontal)
        handleImage->draw(g, handleX, handleY, handleWidth, handleHeight, handleImage->getFrameX(handleFrame),
                          handleImage->getFrameY(handleFrame), handleWidth, handleHeight);
    else
        handleImage->draw(g, handleX, handleY, handleWidth, handleHeight, 0, 0, handleWidth, handleHeight);
}

void KaMeterSlider::resized()
{
    // The value is unchanged; setting it again recomputes the handle's pixels for the new travel.
    setValue(getValue());
}
