// The editor's slider: a handle image dragged along a narrow track beside a level meter. It
// moves only when the press lands on the handle, drags at a tenth of the speed with Shift,
// Ctrl or the right button, and tells its listeners, which set the parameter. Message thread.
#pragma once

#include "KaFilmstripImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class KaProcessor;

class KaMeterSlider : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void meterSliderValueChanged(KaMeterSlider* slider) = 0;
        virtual void meterSliderDragStarted(KaMeterSlider* slider) = 0;
        virtual void meterSliderDragEnded(KaMeterSlider* slider) = 0;
    };

    // processor and parameter index are only passed through to the listeners.
    KaMeterSlider(KaProcessor* processor, int parameterIndex);
    ~KaMeterSlider() override;

    // strip is not owned; the handle is its frame 0 at the frame's own size.
    void setHandleImage(KaFilmstripImage* strip);
    // Limited to 0..1; listeners are not told.
    void setValue(float value);
    float getValue() const;
    void setDoubleClickReturnValue(float value);
    // Appends a listener unless it is null or already present; listeners outlive the slider.
    void addListener(Listener* listener);
    void setAlpha(float alpha);
    void setInteractive(bool on) { interactive = on; }
    bool isInteractive() const { return interactive; }
    void setHorizontal(bool on);
    int getParamIndex() const { return paramIndex; }
    KaProcessor* getProcessor() const { return processor; }

    // Length along the axis that the handle can move; 0 or less pins the handle.
    int getTravel() const;
    void updateHandlePosition();
    juce::Rectangle<int> getHandleBounds() const { return {handleX, handleY, handleWidth, handleHeight}; }
    float getPosition() const { return position; }
    bool isDragging() const { return dragging; }

    void callValueChanged();
    void callDragStarted();
    void callDragEnded();
    // Shift, Ctrl or the right mouse button.
    static bool isFineDrag(const juce::ModifierKeys& mods);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    bool horizontal = false;
    bool interactive = true;
    float alpha = 1.0f;
    int handleFrame = 0;
    std::vector<Listener*> listeners;
    float position = 0.0f;
    bool inverted = true;
    KaFilmstripImage* handleImage = nullptr;
    KaProcessor* processor;
    int paramIndex;
    int handleX = 0;
    int handleY = 0;
    int handleWidth = 0;
    int handleHeight = 0;
    bool dragging = false;
    juce::Point<int> anchorPoint;
    float anchorPosition = 0.0f;
    bool fine = false;
    bool resetEnabled = false;
    float resetValue = 0.0f;
};
