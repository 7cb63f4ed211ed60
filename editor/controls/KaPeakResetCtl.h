// A transparent click area over a pair of peak readouts: a press asks the owner to reset
// them (the editor's resetPeaks with which: 0 input, 1 output). Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class KaPeakResetCtl : public juce::Component
{
public:
    // resetPeaks is called with which on every press; it may be empty.
    KaPeakResetCtl(std::function<void(int)> resetPeaks, int which);
    ~KaPeakResetCtl() override;

    int getWhich() const { return which; }
    void setHighlight(bool on);

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

private:
    std::function<void(int)> resetPeaks;
    int which;
    bool highlight = false;
};
