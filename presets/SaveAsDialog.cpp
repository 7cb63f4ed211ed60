/*
 * Passes the title and an empty name to the shared name dialog.
 */
#include "SaveAsDialog.h"

SaveAsDialog::SaveAsDialog() : PresetNameDialog("Save As", {}) {}

SaveAsDialog::~SaveAsDialog() = default;
