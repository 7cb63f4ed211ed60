// The "Rename" dialog: asks for a user preset's new name, starting with its current name, all
// selected.
// Thread: message thread only.
#pragma once

#include "PresetNameDialog.h"

class RenameDialog : public PresetNameDialog
{
public:
    explicit RenameDialog(const juce::String& currentName);
    ~RenameDialog() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RenameDialog)
};
