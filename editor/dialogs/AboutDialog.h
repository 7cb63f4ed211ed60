// The "About" dialog window: Return ends its modal state with 1, the close button and Escape
// with 0. The tools menu creates it with an AboutComponent and launches it; it deletes
// itself when it closes.
// Thread: message thread only.
#pragma once

#include "KaSmallDialog.h"

class AboutDialog : public KaSmallDialog
{
public:
    AboutDialog();
    ~AboutDialog() override;

    // Return (whatever modifiers are held) ends the modal state with 1; Escape is the close
    // button (0); other keys are not taken.
    bool keyPressed(const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutDialog)
};
