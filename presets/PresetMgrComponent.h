// The content of the user preset manager window: the preset list and the buttons Rename,
// Delete, Move Up, Move Dn, Cancel (loop result 0) and OK (1). Message thread only.
#pragma once

#include "PresetListEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetMgrComponent : public juce::Component, public juce::Button::Listener
{
public:
    PresetMgrComponent();
    ~PresetMgrComponent() override;

    void setPresets(const juce::Array<KaPreset*>& presets);
    const juce::Array<KaPreset*>& getPresets() const;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;

    PresetListEditor& getListEditor() { return listEditor; }
    juce::TextButton& getRenameButton() { return renameButton; }
    juce::TextButton& getDeleteButton() { return deleteButton; }
    juce::TextButton& getUpButton() { return upButton; }
    juce::TextButton& getDownButton() { return downButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::TextButton& getOkButton() { return okButton; }

private:
    PresetListEditor listEditor;
    juce::TextButton renameButton;
    juce::TextButton deleteButton;
    juce::TextButton upButton;
    juce::TextButton downButton;
    juce::TextButton cancelButton;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMgrComponent)
};
