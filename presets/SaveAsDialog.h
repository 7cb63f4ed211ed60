// The "Save As" dialog: asks for the name of a new user preset, starting empty.
// Thread: message thread only.
#pragma once

#include "PresetNameDialog.h"

class SaveAsDialog : public PresetNameDialog
{
public:
    SaveAsDialog();
    ~SaveAsDialog() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SaveAsDialog)
};
