#include "PresetMgrWindow.h"

PresetMgrWindow::PresetMgrWindow()
    : juce::DocumentWindow("Preset Manager", juce::Colour(0xFFFFFFFF), juce::DocumentWindow::closeButton, true)
{
    const juce::Rectangle<int> area = getParentComponent() != nullptr ? getParentComponent()->getLocalBounds()
                                                                      : getParentMonitorArea();
    const float w = static_cast<float>(area.getWidth());
    const float h = static_cast<float>(area.getHeight());
    // In an area of 1920 by 1080 the window lands at 480, 270; setContentNonOwned then resizes it
    // to fit the content.
    setBounds(static_cast<int>(w * 0.25f), static_cast<int>(h * 0.25f), juce::jmax(850, static_cast<int>(w * 0.5f)),
              juce::jmax(600, static_cast<int>(h * 0.7f)));
    // The content is a member: the window must not delete it.
    setContentNonOwned(&content, true);
    setVisible(true);
    setAlwaysOnTop(true);
}

PresetMgrWindow::~PresetMgrWindow()
{
    // Members are destroyed before the base class, so the window must let go of the content first.
    clearContentComponent();
}

void PresetMgrWindow::closeButtonPressed()
{
    exitModalState(0);
}

bool PresetMgrWindow::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        return escapeKeyPressed();
    return juce::DocumentWindow::keyPressed(key);
}

bool PresetMgrWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}

void PresetMgrWindow::dialogOpening()
{
    // Two windows on top are stacked in no defined order: only the dialog keeps the layer.
    setAlwaysOnTop(false);
}

void PresetMgrWindow::dialogClosed()
{
    setAlwaysOnTop(true);
    toFront(true);
}
