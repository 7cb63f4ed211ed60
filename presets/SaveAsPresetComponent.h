// The content of the preset name dialogs (Save As and Rename): "Preset Name:", a one-line
// field and the buttons Cancel (result 0) and OK (1); Return in the field is OK and
// Escape in it is Cancel. The field takes only what the preset file stores unchanged: no
// '"', no line break, and no more UTF-8 bytes than a preset header holds.
// Thread: message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SaveAsPresetComponent : public juce::Component,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener
{
public:
    explicit SaveAsPresetComponent(const juce::String& initialName);
    ~SaveAsPresetComponent() override;

    // The field's text, exactly as typed.
    juce::String getPresetName() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    juce::Label* getNameLabel() const { return nameLabel.get(); }
    juce::TextEditor* getNameField() const { return presetName.get(); }
    juce::TextButton* getCancelButton() const { return cancelButton.get(); }
    juce::TextButton* getOkButton() const { return okButton.get(); }

    // The most UTF-8 bytes a name may have: what this product's preset header holds.
    static int maxNameBytes();

private:
    void endLoop(int result);

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> presetName;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextEditor::InputFilter> nameFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaveAsPresetComponent)
};
