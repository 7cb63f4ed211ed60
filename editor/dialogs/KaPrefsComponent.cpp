/*
 * Stacks a caller-built property panel over an OK and a Cancel button and turns a click into the
 * result of a modal loop. The constructor reads the panel's height once and places everything from
 * it, so the panel needs its rows beforehand. A click arrives in buttonClicked, which ends the
 * modal state of the top-level window, not of this component.
 */
#include "KaPrefsComponent.h"

namespace
{
constexpr int kPanelWidth = 400;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 12;
constexpr int kOkX = 296;
constexpr int kCancelX = 24;
const juce::Colour kContentColour(0xFF323E44);
} // namespace

KaPrefsComponent::KaPrefsComponent(juce::PropertyPanel* panel)
{
    const int panelHeight = panel != nullptr ? panel->getTotalContentHeight() : 0;
    if (panel != nullptr)
    {
        addAndMakeVisible(panel);
        panel->setBounds(0, 1, kPanelWidth, panelHeight);
    }

    okButton = std::make_unique<juce::TextButton>("okButton");
    addAndMakeVisible(okButton.get());
    okButton->setButtonText(TRANS("OK"));
    okButton->addListener(this);
    okButton->setBounds(kOkX, panelHeight + kButtonGap, kButtonWidth, kButtonHeight);

    cancelButton = std::make_unique<juce::TextButton>("cancelButton");
    addAndMakeVisible(cancelButton.get());
    cancelButton->setButtonText(TRANS("Cancel"));
    cancelButton->addListener(this);
    cancelButton->setBounds(kCancelX, panelHeight + kButtonGap, kButtonWidth, kButtonHeight);

    // The 48 is the gap of 12, the button's 24 and 12 left below it: a panel 200 high puts the
    // buttons at y 212 and gives a height of 248.
    setSize(kPanelWidth, panelHeight + 48);
}

KaPrefsComponent::~KaPrefsComponent()
{
    // The panel stays the caller's; the base class only detaches it.
    okButton.reset();
    cancelButton.reset();
}

void KaPrefsComponent::paint(juce::Graphics& g)
{
    g.fillAll(kContentColour);
}

void KaPrefsComponent::resized()
{
    // The layout is fixed by the constructor.
}

void KaPrefsComponent::buttonClicked(juce::Button* button)
{
    int result = -1;
    if (button == okButton.get())
        result = 1;
    else if (button == cancelButton.get())
        result = 0;
    if (result < 0)
        return;
    if (auto* top = getTopLevelComponent())
        top->exitModalState(result);
}
