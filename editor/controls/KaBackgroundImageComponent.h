// The panel image behind all controls of the editor (from its 2x twin above 100 %). A click on bare panel commits the value
// field being edited: the owner passes that step in (the editor's commitTextEdit). Message
// thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KaBackgroundImageComponent : public juce::ImageComponent
{
public:
    // commitTextEdit is called on every press on the panel; it may be empty.
    explicit KaBackgroundImageComponent(std::function<void()> commitTextEdit);
    ~KaBackgroundImageComponent() override;

    void mouseDown(const juce::MouseEvent& e) override;
    // The panel drawn at twice the size; the component draws from it above 100 %.
    void setTwin(const juce::Image& twinImage);
    const juce::Image& getTwin() const { return twin; }
    void paint(juce::Graphics& g) override;

private:
    juce::Image twin;
    std::function<void()> commitTextEdit;
};
