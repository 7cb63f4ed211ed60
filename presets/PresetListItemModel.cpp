/*
 * Reads the row count and names from the editor's array at each call and passes double clicks and
 * the Delete key back to the editor, which goes by the list box's selection, so the row arguments
 * are ignored.
 */
#include "PresetListItemModel.h"

#include "KaPreset.h"
#include "KaPresetMgr.h"
#include "PresetListEditor.h"

PresetListItemModel::PresetListItemModel(PresetListEditor* owner) : editor(owner) {}

int PresetListItemModel::getNumRows()
{
    return editor->getPresets().size();
}

void PresetListItemModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    if (selected)
        g.fillAll(lookAndFeel.findColour(juce::TextEditor::highlightColourId));
    g.setColour(lookAndFeel.findColour(juce::TextEditor::textColourId));
    // The text scales with the row: a height of 20 gives a font height of 14.
    g.setFont(static_cast<float>(height) * 0.7f);
    const juce::Array<KaPreset*>& presets = editor->getPresets();
    // A row outside the array gets no text.
    if (row < 0 || row >= presets.size())
        return;
    const KaPreset* preset = presets.getUnchecked(row);
    g.drawText(KaPresetMgr::nameToText(preset != nullptr ? preset->name : ""), 5, 0, width, height,
               juce::Justification::centredLeft, true);
}

void PresetListItemModel::listBoxItemDoubleClicked(int, const juce::MouseEvent&)
{
    editor->renameSelected();
}

void PresetListItemModel::selectedRowsChanged(int) {}

void PresetListItemModel::deleteKeyPressed(int)
{
    editor->deleteSelected();
}
