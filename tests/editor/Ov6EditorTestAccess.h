// The tests' view of the product window's children (the window's friend). Message thread.
#pragma once

#include "Ov6Editor.h"

#include <vector>

// Hands out the editor's own child components and meter values by reference or pointer, never as
// copies, so a change made through a getter changes the live window. Nothing obtained here may be
// used after the editor is destroyed. The methods are static and keep no state, so no instance is
// needed. The two vector methods at the end gather related members for tests that check them as a
// group.
struct Ov6EditorTestAccess
{
    static juce::OwnedArray<KaEditText>& editTexts(Ov6Editor& e) { return e.editTexts; }
    static juce::OwnedArray<KaImageButton>& toggleButtons(Ov6Editor& e) { return e.toggleButtons; }
    static juce::OwnedArray<KaImageButton>& popupArrows(Ov6Editor& e) { return e.popupArrows; }
    static juce::OwnedArray<KaStaticTextPopupCtl>& popupCtls(Ov6Editor& e) { return e.popupCtls; }
    static KaMeterSlider& thresholdSliderL(Ov6Editor& e) { return e.thresholdSliderL; }
    static KaMeterSlider& thresholdSliderR(Ov6Editor& e) { return e.thresholdSliderR; }
    static KaMeterSlider& outputSliderL(Ov6Editor& e) { return e.outputSliderL; }
    static KaMeterSlider& outputSliderR(Ov6Editor& e) { return e.outputSliderR; }
    static KaMeterSlider& releaseSlider(Ov6Editor& e) { return e.releaseSlider; }
    static KaMeterBar& inBarL(Ov6Editor& e) { return e.inBarL; }
    static KaMeterBar& inBarR(Ov6Editor& e) { return e.inBarR; }
    static KaMeterBar& outBarL(Ov6Editor& e) { return e.outBarL; }
    static KaMeterBar& outBarR(Ov6Editor& e) { return e.outBarR; }
    static KaMeterBar& grBar(Ov6Editor& e) { return e.grBar; }
    static KaPeakText& inPeakTextL(Ov6Editor& e) { return e.inPeakTextL; }
    static KaPeakText& inPeakTextR(Ov6Editor& e) { return e.inPeakTextR; }
    static KaPeakText& outPeakTextL(Ov6Editor& e) { return e.outPeakTextL; }
    static KaPeakText& outPeakTextR(Ov6Editor& e) { return e.outPeakTextR; }
    static KaPeakText& grPeakText(Ov6Editor& e) { return e.grPeakText; }
    static KaPeakResetCtl& inPeakReset(Ov6Editor& e) { return e.inPeakReset; }
    static KaPeakResetCtl& outPeakReset(Ov6Editor& e) { return e.outPeakReset; }
    static KaValidMeterVal& outLevelL(Ov6Editor& e) { return e.outLevelL; }
    static KaBackgroundImageComponent& background(Ov6Editor& e) { return e.background; }
    // Ownership stays with the editor. The pointer is null while the editor holds no dither view,
    // so callers check it before use.
    static DitherView* ditherView(Ov6Editor& e) { return e.ditherView.get(); }
    static KaPluginPresetMgr& presetMgr(Ov6Editor& e) { return e.pluginPresetMgr; }
    static KaPluginMenuBar& menuBar(Ov6Editor& e) { return e.menuBar; }
    // Builds a new vector per call in a fixed order: output levels, output peaks, input levels,
    // input peaks, then grLevel. Code that indexes the result depends on that order.
    static std::vector<KaMeterVal*> meterValues(Ov6Editor& e)
    {
        return {&e.outLevelL, &e.outLevelR, &e.outPeakL, &e.outPeakR, &e.inLevelL,
                &e.inLevelR,  &e.inPeakL,   &e.inPeakR,  &e.grLevel};
    }
    // Output comes before input and left before right, as in meterValues, with the single
    // grPeakText last.
    static std::vector<KaPeakText*> peakTexts(Ov6Editor& e)
    {
        return {&e.outPeakTextL, &e.outPeakTextR, &e.inPeakTextL, &e.inPeakTextR, &e.grPeakText};
    }
};
