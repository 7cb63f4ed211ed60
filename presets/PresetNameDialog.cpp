#include "PresetNameDialog.h"

PresetNameDialog::PresetNameDialog(const juce::String& title, const juce::String& initialName)
    : KaSmallDialog(title), content(new SaveAsPresetComponent(initialName))
{
    showContent(content);
    // The focus goes to the first child that wants it: the name field, its text selected.
    setWantsKeyboardFocus(false);
}

PresetNameDialog::~PresetNameDialog() = default;

PresetNameDialog* PresetNameDialog::launch(std::unique_ptr<PresetNameDialog> dialog, ResultFunction onResult)
{
    if (dialog == nullptr)
        return nullptr;
    PresetNameDialog* shown = dialog.release();
    juce::Component::SafePointer<PresetNameDialog> alive(shown);
    shown->KaSmallDialog::launch([alive, callback = std::move(onResult)](int result) {
        // The dialog is deleted after this callback, so its text can still be read.
        const bool ok = result > 0 && alive != nullptr;
        const juce::String name = ok ? alive->getNameComponent()->getPresetName() : juce::String();
        if (callback)
            callback(ok, name);
    });
    shown->getNameComponent()->getNameField()->grabKeyboardFocus();
    return shown;
}
