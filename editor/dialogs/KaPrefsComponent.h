// The "Preferences" dialog's content: a property panel built by the caller above an "OK"
// (loop result 1) and a "Cancel" button (0). Thread: message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KaPrefsComponent : public juce::Component, public juce::Button::Listener
{
public:
    // The panel becomes a child but stays the caller's: it must outlive this component.
    explicit KaPrefsComponent(juce::PropertyPanel* panel);
    ~KaPrefsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    juce::TextButton* getOkButton() const { return okButton.get(); }
    juce::TextButton* getCancelButton() const { return cancelButton.get(); }

private:
    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaPrefsComponent)
};
