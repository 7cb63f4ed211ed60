// The user preset manager window: a desktop window titled "Preset Manager" holding a
// PresetMgrComponent (a member, shown as content the window does not own). Its modal state
// ends with 1 for OK and 0 for Cancel, Escape or the close button. It has a close button
// only: minimising would hide it, and the modal state would then end with 0 and drop every
// edit. A dialog opened from it (Rename) stacks above it and takes the focus.
// Thread: message thread only.
#pragma once

#include "PresetMgrComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetMgrWindow : public juce::DocumentWindow
{
public:
    PresetMgrWindow();
    ~PresetMgrWindow() override;

    // Ends the modal state with 0.
    void closeButtonPressed() override;
    // Escape is Cancel, wherever the focus is inside the window.
    bool keyPressed(const juce::KeyPress& key) override;
    bool escapeKeyPressed();

    // While a dialog opened from the window is up, the window leaves the always-on-top
    // layer to it, so that the dialog lies above it; afterwards the window comes back on top.
    void dialogOpening();
    void dialogClosed();

    PresetMgrComponent& getContent() { return content; }

private:
    PresetMgrComponent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrWindow)
};
