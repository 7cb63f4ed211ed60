/*
 * Lays out the preset list and its buttons and turns clicks into work. The four row buttons call
 * the list editor, which finds the selected row itself; Cancel and OK act on the top-level window
 * to end its modal loop. No presets are held here: setPresets and getPresets go straight to the
 * list editor.
 */
#include "PresetMgrComponent.h"

namespace
{
const juce::Colour kContentColour(0xFF323E44);
const juce::Colour kFrameColour(0xFF808080);
} // namespace

PresetMgrComponent::PresetMgrComponent()
    : renameButton("renameButton"), deleteButton("deleteButton"), upButton("upButton"), downButton("downButton"),
      cancelButton("cancelButton"), okButton("okButton")
{
    addAndMakeVisible(listEditor);
    listEditor.setBounds(16, 16, 320, 288);

    struct Row
    {
        juce::TextButton& button;
        const char* text;
        int x, y;
    };
    const Row rows[] = {{renameButton, "Rename", 16, 320}, {deleteButton, "Delete", 96, 320},
                        {upButton, "Move Up", 176, 320},   {downButton, "Move Dn", 256, 320},
                        {cancelButton, "Cancel", 16, 368}, {okButton, "OK", 256, 368}};
    for (const Row& row : rows)
    {
        addAndMakeVisible(row.button);
        row.button.setButtonText(TRANS(row.text));
        row.button.addListener(this);
        row.button.setBounds(row.x, row.y, 72, 24);
    }
    // The width is the list with its margins, 16 + 320 + 16; the height is the lower button row
    // with its margin, 368 + 24 + 16.
    setSize(352, 408);
}

PresetMgrComponent::~PresetMgrComponent()
{
    for (auto* button : {&renameButton, &deleteButton, &upButton, &downButton, &cancelButton, &okButton})
        button->removeListener(this);
}

void PresetMgrComponent::setPresets(const juce::Array<KaPreset*>& presets)
{
    listEditor.setPresets(presets);
}

const juce::Array<KaPreset*>& PresetMgrComponent::getPresets() const
{
    return listEditor.getPresets();
}

void PresetMgrComponent::resized()
{
    // The layout is fixed by the constructor.
}

void PresetMgrComponent::paint(juce::Graphics& g)
{
    g.fillAll(kContentColour);
    g.setColour(kFrameColour);
    // The frame lies one pixel outside the list, at 15, 15 with size 322 by 290, because children
    // paint over their parent.
    g.drawRect(listEditor.getBounds().expanded(1), 1);
}

void PresetMgrComponent::buttonClicked(juce::Button* button)
{
    if (button == &renameButton)
        listEditor.renameSelected();
    else if (button == &deleteButton)
        listEditor.deleteSelected();
    else if (button == &upButton)
        listEditor.moveSelectedUp();
    else if (button == &downButton)
        listEditor.moveSelectedDown();
    else if (button == &cancelButton)
    {
        // Cancel takes the same path as the window's close button; under any other kind of
        // top-level component it does nothing.
        if (auto* window = dynamic_cast<juce::DocumentWindow*>(getTopLevelComponent()))
            window->closeButtonPressed();
    }
    else if (button == &okButton)
    {
        if (auto* top = getTopLevelComponent())
            top->exitModalState(1);
    }
}
