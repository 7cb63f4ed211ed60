// The window every small modal dialog of the product shares (About, Save As, Rename,
// Preferences): title, background 0xfff0ffff, the close button only, on the desktop at scale
// 1.0, and a close button and Escape that end the modal loop with 0. The caller gives it its
// content, runs the loop and deletes it; the window deletes the content it owns.
// Thread: message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KaSmallDialog : public juce::DialogWindow
{
public:
    explicit KaSmallDialog(const juce::String& title);
    ~KaSmallDialog() override;

    // Ends the modal loop with 0.
    void closeButtonPressed() override;

    // Takes the content (owned, the window sized to it), centres the window at that size,
    // shows it and keeps it on top.
    void showContent(juce::Component* content);

protected:
    // JUCE's own Escape handling only hides a dialog and leaves its modal loop running, which
    // would leave an invisible window blocking the editor: Escape is the close button.
    bool escapeKeyPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaSmallDialog)
};
