/*
 * Dismissal by the close button or Escape goes through closeButtonPressed to exitModalState, which
 * leads to the callback that launch registered.
 */
#include "KaSmallDialog.h"

namespace
{
const juce::Colour kWindowColour(0xFFF0FFFF);
} // namespace

KaSmallDialog::KaSmallDialog(const juce::String& title) : juce::DialogWindow(title, kWindowColour, true, true, 1.0f)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
}

KaSmallDialog::~KaSmallDialog() = default;

void KaSmallDialog::closeButtonPressed()
{
    exitModalState(0);
}

bool KaSmallDialog::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}

void KaSmallDialog::showContent(juce::Component* content)
{
    setContentOwned(content, true);
    // setContentOwned has just resized the window to its content, so this size is valid only after
    // it.
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    setAlwaysOnTop(true);
}

void KaSmallDialog::launch(std::function<void(int)> onResult)
{
    // The final true makes JUCE delete the dialog on dismissal, so it must be heap-allocated.
    enterModalState(true, juce::ModalCallbackFunction::create([callback = std::move(onResult)](int result) {
                        if (callback)
                            callback(result);
                    }),
                    true);
    toFront(true);
}
