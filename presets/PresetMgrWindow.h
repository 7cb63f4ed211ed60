// The user preset manager window: a desktop window titled "Preset Manager" holding a
// PresetMgrComponent (a member, shown as content the window does not own). Its modal loop
// ends with 1 for OK and 0 for Cancel or the close button. It has a close button only:
// minimising would hide it, and the modal loop would then end with 0 and drop every edit.
// Thread: message thread only.
#pragma once

#include "PresetMgrComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetMgrWindow : public juce::DocumentWindow
{
public:
    PresetMgrWindow();
    ~PresetMgrWindow() override;

    // Ends the modal loop with 0.
    void closeButtonPressed() override;

    PresetMgrComponent& getContent() { return content; }

private:
    PresetMgrComponent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrWindow)
};
