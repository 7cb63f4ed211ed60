#include "KaPrefsDialog.h"

KaPrefsDialog::KaPrefsDialog(juce::PropertyPanel* panel)
    : KaSmallDialog("Preferences")
{
    content = new KaPrefsComponent(panel);
    showContent(content);
}

KaPrefsDialog::~KaPrefsDialog()
{
    // Deletes the content (and its buttons); the panel inside it is the caller's.
    clearContentComponent();
    content = nullptr;
}

