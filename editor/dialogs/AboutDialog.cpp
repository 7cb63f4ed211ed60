#include "AboutDialog.h"

AboutDialog::AboutDialog() : KaSmallDialog("About") {}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::keyPressed(const juce::KeyPress& key)
{
    // Other keys go to the dialog window, whose Escape is the close button; overriding
    // keyPressed must not lose that, or Escape would only work as a held-key shortcut.
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return KaSmallDialog::keyPressed(key);
    exitModalState(1);
    return true;
}
