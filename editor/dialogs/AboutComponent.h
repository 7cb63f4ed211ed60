// The About box's content: the product logo, the product string and the build date, with an
// "OK" button (loop result 1); a press on the content's own area closes with 0.
// Thread: message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit AboutComponent(const juce::AudioProcessor& processor);
    ~AboutComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void buttonClicked(juce::Button* button) override;

    juce::Label* getProductLabel() const { return productLabel.get(); }
    juce::Label* getBuildDateLabel() const { return buildDateLabel.get(); }
    juce::TextButton* getOkButton() const { return okButton.get(); }
    const juce::Image& getLogo() const { return logo; }

private:
    std::unique_ptr<juce::Label> productLabel;
    std::unique_ptr<juce::Label> buildDateLabel;
    std::unique_ptr<juce::TextButton> okButton;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutComponent)
};
