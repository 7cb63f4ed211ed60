// The user preset manager's list: a list box over the array of presets being edited, with
// the row operations rename, delete, move up and move down on the selected row. The records
// stay with whoever handed them over, except that Delete frees one. Message thread only.
#pragma once

#include "PresetListItemModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct KaPreset;

class PresetListEditor : public juce::Component
{
public:
    PresetListEditor();
    ~PresetListEditor() override;

    // Takes a copy of the array of pointers (not of the records) and refreshes the list.
    void setPresets(const juce::Array<KaPreset*>& newPresets);
    const juce::Array<KaPreset*>& getPresets() const { return presets; }

    // With no selected row, each of these does nothing. Rename opens the Rename dialog above
    // the manager window and returns; the name changes when the dialog closes with OK.
    void renameSelected();
    void deleteSelected();
    void moveSelectedUp();
    void moveSelectedDown();

    void resized() override;

    juce::ListBox& getListBox() { return listBox; }

private:
    void moveSelected(int offset);

    PresetListItemModel model;
    juce::ListBox listBox;
    juce::Array<KaPreset*> presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetListEditor)
};
