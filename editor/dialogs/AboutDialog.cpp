#include "AboutDialog.h"

AboutDialog::AboutDialog() : KaSmallDialog("About") {}

AboutDialog::~AboutDialog() = default;

bool AboutDialog::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    exitModalState(1);
    return true;
}
