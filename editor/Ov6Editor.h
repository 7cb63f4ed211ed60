// The product's plug-in window: a fixed 561 x 295 panel drawn from skin bitmaps with its
// value fields, toggle buttons, pop-up fields, meter sliders, meters, peak readouts, the
// noise-shaping plot and the tool bar. It owns the window's preset model, follows the
// processor's parameters by polling them on its timer and feeds the meters from the engine
// on the same tick. Message thread only; the meter reads hold the processor's lock.
#pragma once

#include "KaEditor.h"
#include "KaPluginPresetMgr.h"
#include "KaPresetMgr.h"

#include "DitherView.h"
#include "KaBackgroundImageComponent.h"
#include "KaBitmapFont.h"
#include "KaEditText.h"
#include "KaFilmstripImage.h"
#include "KaHiResImage.h"
#include "KaImageButton.h"
#include "KaMeterBar.h"
#include "KaMeterSlider.h"
#include "KaMeterVal.h"
#include "KaPeakResetCtl.h"
#include "KaPeakText.h"
#include "KaStaticTextPopupCtl.h"

#include "KaPluginMenuBar.h"

#include <memory>
#include <vector>

class Ov6Processor;

class Ov6Editor : public KaEditor, public KaMeterSlider::Listener, public juce::Button::Listener, public juce::Timer
{
public:
    // Called only by Ov6Processor::createEditor; the processor outlives the editor.
    explicit Ov6Editor(Ov6Processor& processor);
    ~Ov6Editor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // KaEditor
    void setKnobDragMode(int mode) override;
    void setMeterUpdateMsec(int msec) override;
    void presetApplied(bool mainSection) override;
    void resetPeaks(int which) override;
    void commitTextEdit() override;

    // KaMeterSlider::Listener
    void meterSliderValueChanged(KaMeterSlider* slider) override;
    void meterSliderDragStarted(KaMeterSlider* slider) override;
    void meterSliderDragEnded(KaMeterSlider* slider) override;

    // juce::Button::Listener
    void buttonClicked(juce::Button* button) override;

    // One tick: the parameter poll, the meter reads, the repaints of the bars that changed.
    void timerCallback() override;
    void refreshChangedParams();
    void readMeters();
    // Brings every control of parameter index up to date and reports its value to the
    // preset manager.
    void parameterChanged(int index);

    int findToggleButton(int paramIndex) const;
    int findPopupCtl(int paramIndex) const;
    static bool isNoiseShapeParam(int paramIndex);

    // The layout tables.
    struct SkinImageRow
    {
        const char* file;
        int columns;
        int rows;
    };
    struct EditTextRow
    {
        int param;
        int x, y, width, height;
    };
    struct ToggleRow
    {
        int image;
        int param;
        bool toggles;
        int x, y, width, height;
    };
    struct PopupRow
    {
        int param;
        int arrowX, arrowY, arrowWidth, arrowHeight;
        int fieldX, fieldY, fieldWidth, fieldHeight;
    };
    static const SkinImageRow skinImages[7];
    static const EditTextRow editTextLayout[3];
    static const ToggleRow toggleButtonLayout[5];
    static const PopupRow popupLayout[2];
    static const FxLookupPair meterDbTable[7];
    static const KaMeterBarConfig inOutMeterConfig;
    static const KaMeterBarConfig grMeterConfig;

private:
    friend struct Ov6EditorTestAccess; // the tests' view of the children

    // Index of slider's parameter, or -1 when it has none.
    static int sliderParam(const KaMeterSlider* slider);
    // One meter's reading through the shell's data query; false without an effect.
    struct Reading
    {
        float db0 = 0.0f;
        float db1 = 0.0f;
        bool valid = false;
    };

    Ov6Processor* ov6Processor; // not owned
    KaFilmstripImage selectButtonStrip;
    juce::OwnedArray<KaFilmstripImage> skinStrips;
    KaBitmapFont blueFont;
    KaBitmapFont blueNegFont;
    KaBitmapFont redFont;
    juce::OwnedArray<KaImageButton> toggleButtons;
    KaPresetMgr presetSection;
    KaPluginPresetMgr pluginPresetMgr;
    KaPluginMenuBar menuBar;
    juce::OwnedArray<KaEditText> editTexts;
    juce::OwnedArray<KaImageButton> popupArrows;
    juce::OwnedArray<KaStaticTextPopupCtl> popupCtls;
    KaMeterSlider thresholdSliderL;
    KaMeterSlider thresholdSliderR;
    KaMeterSlider outputSliderL;
    KaMeterSlider outputSliderR;
    KaMeterSlider releaseSlider;
    KaValidMeterVal outLevelL;
    KaValidMeterVal outLevelR;
    KaPeakIndMeterVal outPeakL;
    KaPeakIndMeterVal outPeakR;
    KaValidMeterVal inLevelL;
    KaValidMeterVal inLevelR;
    KaPeakIndMeterVal inPeakL;
    KaPeakIndMeterVal inPeakR;
    KaValidMeterVal grLevel;
    KaMeterBar outBarL;
    KaMeterBar outBarR;
    KaMeterBar inBarL;
    KaMeterBar inBarR;
    KaMeterBar grBar;
    KaPeakText outPeakTextL;
    KaPeakText outPeakTextR;
    KaPeakText inPeakTextL;
    KaPeakText inPeakTextR;
    KaPeakText grPeakText;
    KaPeakResetCtl inPeakReset;
    KaPeakResetCtl outPeakReset;
    std::vector<float> paramCache; // last normalised value seen per parameter, -1 at the start
    KaBackgroundImageComponent background;
    juce::Image panelImage;
    std::unique_ptr<DitherView> ditherView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Ov6Editor)
};
