// The panel image behind all controls of the editor. A click on bare panel commits the value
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

private:
    std::function<void()> commitTextEdit;
};
