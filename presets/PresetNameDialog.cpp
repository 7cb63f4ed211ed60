#include "PresetNameDialog.h"

PresetNameDialog::PresetNameDialog(const juce::String& title, const juce::String& initialName)
    : KaSmallDialog(title), content(new SaveAsPresetComponent(initialName))
{
    showContent(content);
    // The focus goes to the first child that wants it: the name field, its text selected.
    setWantsKeyboardFocus(false);
}

PresetNameDialog::~PresetNameDialog() = default;

bool PresetNameDialog::run(std::unique_ptr<PresetNameDialog> dialog, juce::String& name)
{
    if (dialog == nullptr)
        return false;
    juce::Component::SafePointer<PresetNameDialog> alive(dialog.get());
    const int result = dialog->runModalLoop();
    if (alive == nullptr)
    {
        // Deleted while its loop ran: nothing to read, nothing to delete.
        dialog.release();
        return false;
    }
    if (result != 0)
        name = dialog->getNameComponent()->getPresetName();
    return result != 0;
}
