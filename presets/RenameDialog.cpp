/*
 * Passes the title and the current name to the shared name dialog.
 */
#include "RenameDialog.h"

RenameDialog::RenameDialog(const juce::String& currentName) : PresetNameDialog("Rename", currentName) {}

RenameDialog::~RenameDialog() = default;
