// The window of the two preset name dialogs (SaveAsDialog, RenameDialog): a small dialog
// holding a SaveAsPresetComponent, and the one way both are launched.
// Thread: message thread only.
#pragma once

#include "KaSmallDialog.h"
#include "SaveAsPresetComponent.h"

#include <functional>
#include <memory>

class PresetNameDialog : public KaSmallDialog
{
public:
    PresetNameDialog(const juce::String& title, const juce::String& initialName);
    ~PresetNameDialog() override;

    SaveAsPresetComponent* getNameComponent() const { return content; }

    // What a closed dialog reports: OK (or Return) and the entered text; false and an empty
    // text for Cancel, the close button and Escape.
    using ResultFunction = std::function<void(bool ok, const juce::String& name)>;

    // Shows the dialog above every other window with the focus in the name field and
    // returns at once; when it closes, onResult runs and then the dialog deletes itself. The
    // caller may be gone by then: the callback checks before touching it. Returns the
    // dialog (owned by itself), or null when there was none.
    static PresetNameDialog* launch(std::unique_ptr<PresetNameDialog> dialog, ResultFunction onResult);

private:
    SaveAsPresetComponent* content; // owned by the window as its content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetNameDialog)
};
