// The window of the two preset name dialogs (SaveAsDialog, RenameDialog): a small dialog
// holding a SaveAsPresetComponent, and the one way both are run.
// Thread: message thread only.
#pragma once

#include "KaSmallDialog.h"
#include "SaveAsPresetComponent.h"

#include <memory>

class PresetNameDialog : public KaSmallDialog
{
public:
    PresetNameDialog(const juce::String& title, const juce::String& initialName);
    ~PresetNameDialog() override;

    SaveAsPresetComponent* getNameComponent() const { return content; }

    // Shows the dialog with the focus in the name field, runs its modal loop and deletes it.
    // True when it closed with OK (or Return), and then name holds the text; otherwise name
    // is left alone. The caller may be gone when this returns: it checks before touching
    // itself.
    static bool run(std::unique_ptr<PresetNameDialog> dialog, juce::String& name);

private:
    SaveAsPresetComponent* content; // owned by the window as its content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetNameDialog)
};
