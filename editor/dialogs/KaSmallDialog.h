// The window every small modal dialog of the product shares (About, Save As, Rename,
// Preferences): title, background 0xfff0ffff, the close button only, on the desktop at scale
// 1.0, and a close button and Escape that end its modal state with 0. The caller gives it its
// content and launches it; it runs without a loop of its own (a loop nested in a host's run
// loop would freeze the host), and the result callback runs on the message thread after it
// is dismissed, after which the window deletes itself and the content it owns.
// Thread: message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KaSmallDialog : public juce::DialogWindow
{
public:
    explicit KaSmallDialog(const juce::String& title);
    ~KaSmallDialog() override;

    // Ends the modal state with 0.
    void closeButtonPressed() override;

    // Takes the content (owned, the window sized to it), centres the window at that size,
    // shows it and keeps it on top.
    void showContent(juce::Component* content);

    // Enters the modal state with the keyboard focus and returns at once. When the dialog is
    // dismissed, onResult gets its result (0 close button or Escape); the dialog is deleted
    // right after the callback, so the callback may still read its content. The caller
    // gives up ownership (the dialog was made with new).
    void launch(std::function<void(int result)> onResult);

protected:
    // JUCE's own Escape handling only hides a dialog and leaves its modal state on, which
    // would leave an invisible window blocking the editor: Escape is the close button.
    bool escapeKeyPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaSmallDialog)
};
