// The modal "Preferences" dialog window over its content, KaPrefsComponent, a property
// panel built by the caller above an "OK" and a "Cancel" button.
// The dialog only ends its modal state with a result (OK 1; Cancel, the close button and
// Escape 0); reading the rows and writing the preferences is the caller's.
// Thread: message thread only.
#pragma once

#include "KaPrefsComponent.h"
#include "KaSmallDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KaPrefsDialog : public KaSmallDialog
{
public:
    // Builds the window over the panel, centres it, shows it and keeps it on top. The caller
    // launches it (the window deletes itself after its result callback); the panel is not
    // deleted with it.
    explicit KaPrefsDialog(juce::PropertyPanel* panel);
    ~KaPrefsDialog() override;

    KaPrefsComponent* getPrefsComponent() const { return content; }

private:
    KaPrefsComponent* content = nullptr; // owned by the window as its content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaPrefsDialog)
};
