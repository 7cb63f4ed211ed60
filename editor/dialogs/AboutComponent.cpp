/*
 * Builds a fixed-size box with a logo, the product name, the build date and an OK button, all
 * placed in the constructor. It closes by ending a modal state: a press on the box itself ends the
 * parent's with 0, while the OK button ends the top-level component's with 1.
 */
#include "AboutComponent.h"

#include "AboutLogoData.h"
#include "KaUtil.h"

namespace
{
const juce::Colour kContentColour(0xFF323E44);
const juce::Rectangle<int> kLogoArea(44, 4, 254, 132);

// The parent does not own the label. The caller must keep the returned pointer for as long as the
// label is to be shown.
std::unique_ptr<juce::Label> makeLabel(juce::Component& parent, const juce::String& name,
                                       juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label>(name);
    parent.addAndMakeVisible(label.get());
    label->setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label->setJustificationType(juce::Justification::topLeft);
    label->setEditable(false, false, false);
    label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    label->setBounds(bounds);
    return label;
}
} // namespace

AboutComponent::AboutComponent(const juce::AudioProcessor& processor)
{
    productLabel = makeLabel(*this, "product", {32, 146, 300, 24});
    buildDateLabel = makeLabel(*this, "new label", {32, 168, 300, 24});

    okButton = std::make_unique<juce::TextButton>("okButton");
    addAndMakeVisible(okButton.get());
    okButton->setButtonText(TRANS("OK"));
    okButton->addListener(this);
    okButton->setBounds(137, 232, 79, 24);

    // While the image stays in JUCE's cache, opening the box again does not decode it a second
    // time.
    logo = juce::ImageCache::getFromMemory(AboutLogoData::AboutLogo_png, AboutLogoData::AboutLogo_pngSize);

    productLabel->setText(KaUtil::getProductString(processor), juce::dontSendNotification);
    buildDateLabel->setText("Build date: " + KaUtil::getBuildDateString(), juce::dontSendNotification);
    setSize(348, 272);
}

AboutComponent::~AboutComponent()
{
    // The button still exists here, since members are destroyed after this body has run.
    okButton->removeListener(this);
}

void AboutComponent::paint(juce::Graphics& g)
{
    g.fillAll(kContentColour);
    g.setColour(juce::Colours::black);
    // Keeps the logo's proportions inside the area; the final false draws the image in its own
    // colours instead of using it as a mask for the current one.
    g.drawImageWithin(logo, kLogoArea.getX(), kLogoArea.getY(), kLogoArea.getWidth(), kLogoArea.getHeight(),
                      juce::RectanglePlacement::centred, false);
}

void AboutComponent::resized()
{
    // The layout is fixed by the constructor.
}

void AboutComponent::mouseDown(const juce::MouseEvent&)
{
    if (auto* parent = getParentComponent())
        parent->exitModalState(0);
}

void AboutComponent::buttonClicked(juce::Button* button)
{
    if (button != okButton.get())
        return;
    if (auto* top = getTopLevelComponent())
        top->exitModalState(1);
}
