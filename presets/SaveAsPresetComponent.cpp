#include "SaveAsPresetComponent.h"

#include "KaPreset.h"
#include "KaProductInfo.h"

namespace
{
const juce::Colour kContentColour(0xFF323E44);

// Keeps typed and pasted text to what a preset header stores byte for byte: the writer would
// turn '"' and line breaks into '\'' and cut a long name, so two names could meet.
class PresetNameFilter : public juce::TextEditor::InputFilter
{
public:
    explicit PresetNameFilter(int maxBytes) : maxBytes(maxBytes) {}

    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override
    {
        // What stays of the current text once the selection is replaced.
        const juce::Range<int> selection = editor.getHighlightedRegion();
        const juce::String text = editor.getText();
        const int kept = static_cast<int>(text.substring(0, selection.getStart()).getNumBytesAsUTF8() +
                                          text.substring(selection.getEnd()).getNumBytesAsUTF8());
        int room = maxBytes - kept;
        juce::String accepted;
        for (auto p = newInput.getCharPointer(); !p.isEmpty(); ++p)
        {
            const juce::juce_wchar c = *p;
            if (c == '"' || c == '\r' || c == '\n')
                continue;
            const int bytes = static_cast<int>(juce::CharPointer_UTF8::getBytesRequiredFor(c));
            if (bytes > room)
                break;
            accepted += juce::String::charToString(c);
            room -= bytes;
        }
        return accepted;
    }

private:
    int maxBytes;
};
} // namespace

int SaveAsPresetComponent::maxNameBytes()
{
    return KaPresetMaxNameBytes(kKaProductInfo.productName, kKaProductInfo.version, kKaProductInfo.numParams);
}

SaveAsPresetComponent::SaveAsPresetComponent(const juce::String& initialName)
{
    nameLabel = std::make_unique<juce::Label>("new label", TRANS("Preset Name:"));
    addAndMakeVisible(nameLabel.get());
    nameLabel->setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    nameLabel->setJustificationType(juce::Justification::centredLeft);
    nameLabel->setEditable(false, false, false);
    nameLabel->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    nameLabel->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    nameLabel->setBounds(16, 16, 96, 24);

    presetName = std::make_unique<juce::TextEditor>("presetName");
    addAndMakeVisible(presetName.get());
    presetName->setMultiLine(false);
    presetName->setReturnKeyStartsNewLine(false);
    presetName->setReadOnly(false);
    presetName->setScrollbarsShown(true);
    presetName->setCaretVisible(true);
    presetName->setPopupMenuEnabled(true);
    presetName->setText({});
    presetName->setBounds(120, 16, 272, 24);
    nameFilter = std::make_unique<PresetNameFilter>(maxNameBytes());
    presetName->setInputFilter(nameFilter.get(), false);

    cancelButton = std::make_unique<juce::TextButton>("cancelButton");
    addAndMakeVisible(cancelButton.get());
    cancelButton->setButtonText(TRANS("Cancel"));
    cancelButton->addListener(this);
    cancelButton->setBounds(24, 64, 104, 24);

    okButton = std::make_unique<juce::TextButton>("OK");
    addAndMakeVisible(okButton.get());
    okButton->addListener(this);
    okButton->setBounds(288, 64, 104, 24);

    presetName->addListener(this);
    setSize(408, 104);

    // The filter sees only typed and pasted text; a stored name arrives as it is, so that an
    // unchanged Rename gives the same name back.
    presetName->setText(initialName, true);
    presetName->selectAll();
}

SaveAsPresetComponent::~SaveAsPresetComponent()
{
    presetName->removeListener(this);
    presetName->setInputFilter(nullptr, false);
    cancelButton->removeListener(this);
    okButton->removeListener(this);
}

juce::String SaveAsPresetComponent::getPresetName() const
{
    return presetName->getText();
}

void SaveAsPresetComponent::paint(juce::Graphics& g)
{
    g.fillAll(kContentColour);
}

void SaveAsPresetComponent::resized()
{
    // The layout is fixed by the constructor.
}

void SaveAsPresetComponent::endLoop(int result)
{
    if (auto* top = getTopLevelComponent())
        top->exitModalState(result);
}

void SaveAsPresetComponent::buttonClicked(juce::Button* button)
{
    if (button == cancelButton.get())
        endLoop(0);
    else if (button == okButton.get())
        endLoop(1);
}

void SaveAsPresetComponent::textEditorTextChanged(juce::TextEditor&) {}

void SaveAsPresetComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    endLoop(1);
}

void SaveAsPresetComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // The focused field takes Escape before the window's close-button mapping sees it.
    endLoop(0);
}

void SaveAsPresetComponent::textEditorFocusLost(juce::TextEditor&) {}
