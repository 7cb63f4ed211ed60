// The modal "Preferences" dialog: the window KaPrefsDialog and its content KaPrefsComponent,
// which shows a property panel built by the caller above an "OK" and a "Cancel" button.
// The dialog only ends its modal loop with a result (OK 1; Cancel, the close button and
// Escape 0); reading the rows and writing the preferences is the caller's.
// Thread: message thread only.
#pragma once

#include "KaSmallDialog.h"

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

class KaPrefsDialog : public KaSmallDialog
{
public:
    // Builds the window over the panel, centres it, shows it and keeps it on top. The caller
    // runs the modal loop and deletes the window; the panel is not deleted with it.
    explicit KaPrefsDialog(juce::PropertyPanel* panel);
    ~KaPrefsDialog() override;

    KaPrefsComponent* getPrefsComponent() const { return content; }

private:
    KaPrefsComponent* content = nullptr; // owned by the window as its content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaPrefsDialog)
};
