/*
 * Edits the user preset list by reordering, renaming and freeing records through an array of
 * pointers that runs parallel to the list box rows. Each operation starts from the selected row
 * and checks it against the array before using it. Rename finishes later, in a dialog callback, so
 * it checks again there that its targets still exist.
 */
#include "PresetListEditor.h"

#include "KaPreset.h"
#include "KaPresetMgr.h"
#include "PresetMgrWindow.h"
#include "RenameDialog.h"

PresetListEditor::PresetListEditor() : juce::Component("PresetListEditor"), model(this), listBox({}, &model)
{
    listBox.setMultipleSelectionEnabled(false);
    addAndMakeVisible(listBox);
}

PresetListEditor::~PresetListEditor()
{
    // Drops only the pointers; the records live on. Members are destroyed in reverse order, so the
    // list box outlives the array and must let go of the model first.
    presets.clear();
    listBox.setModel(nullptr);
}

void PresetListEditor::setPresets(const juce::Array<KaPreset*>& newPresets)
{
    presets = newPresets;
    listBox.updateContent();
}

void PresetListEditor::renameSelected()
{
    const int row = listBox.getSelectedRow();
    if (row < 0 || row >= presets.size())
        return;
    KaPreset* preset = presets.getUnchecked(row);
    const juce::String current = KaPresetMgr::nameToText(preset->name);

    juce::Component::SafePointer<PresetListEditor> self(this);
    juce::Component::SafePointer<PresetMgrWindow> window(findParentComponentOfClass<PresetMgrWindow>());
    if (window != nullptr)
        window->dialogOpening();
    PresetNameDialog::launch(
        std::make_unique<RenameDialog>(current), [self, window, preset, current](bool ok, const juce::String& entered) {
            // Comes before the early returns so that Cancel also puts the window back on top.
            if (window != nullptr)
                window->dialogClosed();
            // An unchanged text keeps the stored bytes: a name that is not UTF-8 would
            // otherwise come back re-encoded.
            if (!ok || self == nullptr || entered == current)
                return;
            // The preset may have left the list while the dialog was open; this compares addresses
            // only, without reading the record.
            if (self->presets.indexOf(preset) < 0)
                return;
            KaPresetSetName(preset, entered.toRawUTF8());
            self->listBox.repaint();
        });
}

void PresetListEditor::deleteSelected()
{
    const int row = listBox.getSelectedRow();
    if (row < 0 || row >= presets.size())
        return;
    KaPresetFree(presets.removeAndReturn(row));
    // Later rows slide up into the gap. Deleting row 2 of 3 leaves size 2, so row 1 is selected
    // instead.
    if (row >= presets.size())
    {
        listBox.deselectRow(row);
        if (!presets.isEmpty())
            listBox.selectRow(presets.size() - 1);
    }
    listBox.updateContent();
}

void PresetListEditor::moveSelected(int offset)
{
    const int row = listBox.getSelectedRow();
    const int target = row + offset;
    // With no selection row is -1, and moving down gives target 0, so row needs its own test.
    if (row < 0 || row >= presets.size() || target < 0 || target >= presets.size())
        return;
    presets.move(row, target);
    listBox.deselectRow(row);
    listBox.selectRow(target);
    listBox.repaint();
}

void PresetListEditor::moveSelectedUp()
{
    moveSelected(-1);
}

void PresetListEditor::moveSelectedDown()
{
    moveSelected(1);
}

void PresetListEditor::resized()
{
    // Below 8 pixels the size stops at 0 instead of going negative.
    listBox.setBounds(4, 4, juce::jmax(0, getWidth() - 8), juce::jmax(0, getHeight() - 8));
}
