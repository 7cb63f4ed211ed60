// The list box model of the user preset manager: one row per preset being edited, drawn in
// the framework's default colours with the name's bytes shown by the preset name rule; a
// double click renames the row and the Delete key deletes it. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetListEditor;

class PresetListItemModel : public juce::ListBoxModel
{
public:
    explicit PresetListItemModel(PresetListEditor* owner);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent& event) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;

private:
    PresetListEditor* editor; // not owned; owns this model
};
