// The framework's plug-in window: the base class of a product's editor. It adds the
// operations through which the preset manager (PresetWindowIFace, while the window is
// attached to the processor's preset model) and the menus talk to the window without
// knowing the product, the window preferences, the interface scale (JUCE's process-wide
// desktop scale factor), one tooltip window shared by every editor of the process and a
// focus traverser that focuses no child by default. Message thread only.
#pragma once

#include "PresetWindowIFace.h"

#include <juce_audio_processors/juce_audio_processors.h>

class KaProcessor;

// Gives no child the keyboard focus automatically; the order of the others stays JUCE's.
class KaKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component* parentComponent) override;
};

class KaEditor : public juce::AudioProcessorEditor, public PresetWindowIFace
{
public:
    explicit KaEditor(KaProcessor& processor);
    ~KaEditor() override;

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // PresetWindowIFace. Sets host parameter index from a plain value and tells the host
    // (KaProcessor::applyParamValue); no gesture, no edit report. An index outside the list,
    // a missing parameter or a value that is not finite does nothing.
    void applyParamValue(int index, float plainValue) override;
    virtual void setKnobDragMode(int mode);
    virtual void setShowValuePopups(bool show);
    // Sets the desktop scale (every JUCE window of the process) and re-applies the base size.
    virtual void setInterfaceScale(int percent);
    virtual void setMeterUpdateMsec(int msec);
    void presetApplied(bool mainSection) override;
    virtual void resetPeaks(int which);
    virtual void commitTextEdit();
    // Reads the window's keys from the processor's preferences and applies each at once.
    virtual void readPreferences();

    KaProcessor* getProcessor() const { return processor; }
    // The processor's host parameter at index, or null outside the list.
    juce::AudioProcessorParameter* getParam(int index) const;
    void restoreBaseSize();
    void setDefaultBaseSize();
    int getBaseWidth() const { return baseWidth; }
    int getBaseHeight() const { return baseHeight; }

    static constexpr int kDefaultBaseWidth = 561;
    static constexpr int kDefaultBaseHeight = 295;

protected:
    KaProcessor* const processor; // not owned; outlives the editor
    int baseWidth = 0;
    int baseHeight = 0;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaEditor)
};
