// The product window: construction and layout from the tables, the tick (parameter poll and
// meter reads) and the handlers of its sliders and buttons.
#include "Ov6Editor.h"

#include "KaLog.h"
#include "KaMaxiC.h"
#include "KaParameter.h"
#include "KaProductInfo.h"
#include "KaUtil.h"
#include "Ov6Processor.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
const char* const kTag = "Ov6Editor";

// Indices into the processor's parameter list, used by the layout tables, the slider constructors
// and the switch in parameterChanged(). The tables also hold bare indices, such as 6 for the first
// pop-up, so a change of parameter numbering has to be carried into both places.
enum
{
    kParamEnable = 0,
    kParamThreshold = 2,
    kParamRelease = 3,
    kParamOutputLevel = 4,
    kParamNoiseShape = 7,
    kParamAutoRelease = 9,
    kParamTruePeak = kKaMaxiTruePeak
};

// Row of the release field in editTextLayout. parameterChanged() uses it to hide the field, and
// its showText(0), showText(1) and showText(2) depend on the same row order.
constexpr int kReleaseEditText = 2;
constexpr int kMaxDisplayText = 256;

juce::File skinFile(const char* name)
{
    return KaUtil::getSkinImageFile(name);
}

juce::File twinFile(const char* name)
{
    return KaUtil::getSkinTwinFile(name);
}

// The value a slider returns to on a double click: its parameter's default, when it exists.
void setSliderDefault(KaMeterSlider& slider, KaProcessor* processor, int index)
{
    if (KaParameter* param = processor->getParam(index))
        slider.setDoubleClickReturnValue(param->getDefaultValue());
}
} // namespace

// Rows are addressed by position: the first number in each toggleButtonLayout row is an index into
// this table, and the constructor takes rows 3, 4 and 5 as the slider handles. A row inserted in
// the middle would give the later controls the wrong image.
const Ov6Editor::SkinImageRow Ov6Editor::skinImages[7] = {
    {"KestrineAudio_STANDARD_enablebutton.png", 1, 4},
    {"KestrineAudio_AUTO_button.png", 1, 4},
    {"KestrineAudio_STANDARD_mutebutton.png", 1, 4},
    {"KestrineAudio_STANDARD_meterslider_L.png", 1, 1},
    {"KestrineAudio_STANDARD_meterslider_R.png", 1, 1},
    {"KestrineAudio_Standards_faderknob.png", 1, 1},
    {"KestrineAudio_TRUEPEAK_button.png", 1, 4},
};

// Row i describes editTexts[i]. The row order is also the Tab order, since the constructor gives
// row i the focus order i + 1: threshold, output level, release.
const Ov6Editor::EditTextRow Ov6Editor::editTextLayout[3] = {
    {kParamThreshold, 19, 261, 70, 15},
    {kParamOutputLevel, 106, 261, 70, 15},
    {kParamRelease, 190, 261, 38, 15},
};

// "True Peak" sits in the limiter panel's free corner below the gain-reduction meter, right of
// the release field, as "Mute Dither" sits in the dither panel's.
const Ov6Editor::ToggleRow Ov6Editor::toggleButtonLayout[5] = {
    {0, 1, true, 8, 37, 58, 32},
    {0, 5, true, 300, 37, 58, 32},
    {1, kParamAutoRelease, true, 182, 41, 54, 32},
    {2, 8, true, 493, 253, 58, 32},
    {6, kParamTruePeak, true, 234, 259, 54, 32},
};

// Each row places an arrow button and then the field it steps. Arrow and field share the row
// index, which is how buttonClicked() gets from one to the other.
const Ov6Editor::PopupRow Ov6Editor::popupLayout[2] = {
    {6, 363, 72, 32, 32, 298, 76, 64, 24},
    {kParamNoiseShape, 513, 72, 32, 32, 400, 76, 112, 24},
};

const FxLookupPair Ov6Editor::meterDbTable[7] = {
    {0.0f, -36.0f}, {1.0f / 6.0f, -30.0f}, {1.0f / 3.0f, -24.0f}, {0.5f, -18.0f},
    {2.0f / 3.0f, -12.0f}, {5.0f / 6.0f, -6.0f}, {1.0f, 0.0f},
};

// The closing 7 is the length of meterDbTable and has to change with it.
const KaMeterBarConfig Ov6Editor::inOutMeterConfig = {"KestrineAudio_OV_meter.png", false, false, true,
                                                      Ov6Editor::meterDbTable, 7};
const KaMeterBarConfig Ov6Editor::grMeterConfig = {"KestrineAudio_OV_meter_att_br.png", false, true, true,
                                                   Ov6Editor::meterDbTable, 7};

// Members are built in the order the header declares them, whatever the order here, and destroyed
// in reverse. The fonts and pluginPresetMgr therefore exist before menuBar, which gets pointers to
// them, and each level and peak value outlives the bar that points to it.
Ov6Editor::Ov6Editor(Ov6Processor& p)
    : KaEditor(p),
      ov6Processor(&p),
      selectButtonStrip(skinFile("KestrineAudio_Standards_SelectButton.png"), 2,
                        twinFile("KestrineAudio_Standards_SelectButton.png")),
      blueFont(skinFile("KestrineAudio_STANDARDS_displayfont_blue.png"), twinFile("KestrineAudio_STANDARDS_displayfont_blue.png")),
      blueNegFont(skinFile("KestrineAudio_STANDARDS_displayfont_blueneg.png"),
                  twinFile("KestrineAudio_STANDARDS_displayfont_blueneg.png")),
      redFont(skinFile("KestrineAudio_STANDARDS_displayfont_red.png"), twinFile("KestrineAudio_STANDARDS_displayfont_red.png")),
      pluginPresetMgr(this),
      menuBar(&pluginPresetMgr, this, &blueFont),
      thresholdSliderL(&p, kParamThreshold),
      thresholdSliderR(&p, kParamThreshold),
      outputSliderL(&p, kParamOutputLevel),
      outputSliderR(&p, kParamOutputLevel),
      releaseSlider(&p, kParamRelease),
      outLevelL(-96.0f, false),
      outLevelR(-96.0f, false),
      outPeakL(-96.0f, 24.0f),
      outPeakR(-96.0f, 24.0f),
      inLevelL(-96.0f, false),
      inLevelR(-96.0f, false),
      inPeakL(-96.0f, 24.0f),
      inPeakR(-96.0f, 24.0f),
      grLevel(0.0f, true),
      outBarL(inOutMeterConfig, &outLevelL, &outPeakL),
      outBarR(inOutMeterConfig, &outLevelR, &outPeakR),
      inBarL(inOutMeterConfig, &inLevelL, &inPeakL),
      inBarR(inOutMeterConfig, &inLevelR, &inPeakR),
      grBar(grMeterConfig, &grLevel, nullptr),
      outPeakTextL(&blueFont, &redFont, false),
      outPeakTextR(&blueFont, &redFont, false),
      inPeakTextL(&blueFont, &redFont, false),
      inPeakTextR(&blueFont, &redFont, false),
      grPeakText(&blueFont, &redFont, true),
      inPeakReset([this](int which) { resetPeaks(which); }, 0),
      outPeakReset([this](int which) { resetPeaks(which); }, 1),
      background([this] { commitTextEdit(); })
{
    presetSection.initFromProductInfo(kKaProductInfo);
    for (auto* level : {&outLevelL, &outLevelR, &inLevelL, &inLevelR, &grLevel})
        level->setHold(200);
    for (auto* peak : {&outPeakL, &outPeakR, &inPeakL, &inPeakR})
        peak->setHold(500);

    // A processor whose start-up failed has no parameters: the cache is then empty and no
    // control is bound.
    paramCache.assign((size_t) juce::jmax(0, processor->getNumParams()), -1.0f);

    for (const auto& row : skinImages)
    {
        // The array owns the strips, and controls get plain pointers to them. skinStrips is
        // declared before the buttons and sliders, so it is destroyed after them.
        auto* strip = new KaFilmstripImage();
        strip->load(skinFile(row.file), row.columns, row.rows, twinFile(row.file));
        skinStrips.add(strip);
    }

    setWantsKeyboardFocus(false);

    for (int i = 0; i < (int) std::size(editTextLayout); ++i)
    {
        auto* field = new KaEditText(&blueFont, &blueNegFont);
        // Counting starts at 1 because JUCE takes 0 to mean that no explicit order is set.
        field->setExplicitFocusOrder(i + 1);
        addAndMakeVisible(field);
        editTexts.add(field);
        // A field without a parameter is still created and added, so that editTexts keeps the same
        // indices as editTextLayout.
        if (processor->getParam(editTextLayout[i].param) != nullptr)
            field->attachToParameter(processor, editTextLayout[i].param);
    }

    // Keeps Tab traversal among this window's own fields instead of letting it run on into the
    // surrounding components.
    setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);

    for (const auto& row : toggleButtonLayout)
    {
        auto* button = new KaImageButton(juce::String());
        button->setImage(skinStrips[row.image]);
        addAndMakeVisible(button);
        button->addListener(this);
        // With this set, JUCE flips the button's state before it calls the listener, so
        // buttonClicked() reads the new state, not the old one.
        button->setClickingTogglesState(row.toggles);
        toggleButtons.add(button);
    }

    for (const auto& row : popupLayout)
    {
        auto* arrow = new KaImageButton(juce::String());
        addAndMakeVisible(arrow);
        arrow->setImage(&selectButtonStrip);
        arrow->addListener(this);
        popupArrows.add(arrow);
        auto* field = new KaStaticTextPopupCtl(&blueFont, processor, row.param);
        addAndMakeVisible(field);
        popupCtls.add(field);
    }

    // Order matters here: a later child lies above an earlier one. Each peak reset control is
    // added after the two readouts it covers, so it is the one that receives the clicks.
    for (juce::Component* meter : std::initializer_list<juce::Component*>{
             &outBarL, &outBarR, &outPeakTextL, &outPeakTextR, &outPeakReset, &inBarL, &inBarR, &inPeakTextL,
             &inPeakTextR, &inPeakReset, &grBar, &grPeakText})
        addAndMakeVisible(meter);

    thresholdSliderL.setHandleImage(skinStrips[3]);
    outputSliderL.setHandleImage(skinStrips[3]);
    thresholdSliderR.setHandleImage(skinStrips[4]);
    outputSliderR.setHandleImage(skinStrips[4]);
    releaseSlider.setHandleImage(skinStrips[5]);
    for (KaMeterSlider* slider : {&thresholdSliderL, &thresholdSliderR, &outputSliderL, &outputSliderR, &releaseSlider})
    {
        addAndMakeVisible(slider);
        slider->addListener(this);
    }
    setSliderDefault(thresholdSliderL, processor, kParamThreshold);
    setSliderDefault(thresholdSliderR, processor, kParamThreshold);
    setSliderDefault(outputSliderL, processor, kParamOutputLevel);
    setSliderDefault(outputSliderR, processor, kParamOutputLevel);
    setSliderDefault(releaseSlider, processor, kParamRelease);

    // The section has to be registered before the first tick below, because that tick reports
    // every parameter to pluginPresetMgr.
    pluginPresetMgr.addPresetMgr(&presetSection);
    pluginPresetMgr.reloadUserPresets();

    addAndMakeVisible(menuBar);
    menuBar.centreNameHorizontally();
    menuBar.centreNameVertically();

    ditherView = std::make_unique<DitherView>(processor);
    ditherView->setSize(DitherView::kWidth, DitherView::kHeight);
    addAndMakeVisible(ditherView.get());

    panelImage = juce::ImageFileFormat::loadFrom(skinFile("KestrineAudio_OV_panel.png"));
    // Comparing two juce::Image objects tests whether they share the same pixel data, not whether
    // they look alike. A failed load gives a null image, which equals the image of a background
    // that has none, so nothing is set then.
    if (panelImage != background.getImage())
        background.setImage(panelImage);
    background.setTwin(KaHiResImage::loadTwin(twinFile("KestrineAudio_OV_panel.png"), panelImage));
    addAndMakeVisible(background);
    // The background was added last and would otherwise cover every control.
    background.toBack();

    baseWidth = kDefaultBaseWidth;
    baseHeight = kDefaultBaseHeight;
    // A change of size calls resized(), which places only children that exist, so all of them are
    // created above this line.
    setSize(baseWidth, baseHeight);

    blueFont.setTightSpacing();
    blueNegFont.setTightSpacing();
    redFont.setTightSpacing();

    setInterfaceScale(processor->getInterfaceScale());

    // Every cache entry is -1, so this reports every parameter once: the controls, the
    // bypass button and bank A take the processor's values.
    timerCallback();
    // The timer starts only after the direct call above, so the controls already show real values
    // during the first period.
    startTimer(processor->getMeterUpdateMsec());
}

// The juce::Timer base class would stop the timer too, but only after the members of this class
// are gone, hence the explicit stop at the start.
Ov6Editor::~Ov6Editor()
{
    // No tick may run on a half-destroyed window.
    stopTimer();
    paramCache.clear();
    ditherView.reset();
}

// Nothing is drawn here: the background child covers the whole 561 x 295 panel and paints the
// image.
void Ov6Editor::paint(juce::Graphics&) {}

// All positions are fixed panel coordinates and ignore the current size. The loops run over the
// controls that exist, not over the table rows, so a call before the controls are created places
// none of them.
void Ov6Editor::resized()
{
    for (int i = 0; i < editTexts.size(); ++i)
    {
        const auto& r = editTextLayout[i];
        editTexts[i]->setBounds(r.x, r.y, r.width, r.height);
    }
    for (int i = 0; i < toggleButtons.size(); ++i)
    {
        const auto& r = toggleButtonLayout[i];
        toggleButtons[i]->setBounds(r.x, r.y, r.width, r.height);
    }
    for (int i = 0; i < popupArrows.size(); ++i)
    {
        const auto& r = popupLayout[i];
        popupArrows[i]->setBounds(r.arrowX, r.arrowY, r.arrowWidth, r.arrowHeight);
        if (i < popupCtls.size())
            popupCtls[i]->setBounds(r.fieldX, r.fieldY, r.fieldWidth, r.fieldHeight);
    }
    inBarL.setBounds(28, 111, 11, 144);
    inBarR.setBounds(71, 111, 11, 144);
    inPeakTextL.setBounds(18, 91, 30, 15);
    inPeakTextR.setBounds(59, 91, 30, 15);
    // Spans both input readouts: it runs from x = 18 to 89, where the left text starts and the
    // right one ends (59 + 30). The output side is laid out the same way.
    inPeakReset.setBounds(18, 91, 71, 15);
    outBarL.setBounds(114, 111, 11, 144);
    outBarR.setBounds(157, 111, 11, 144);
    outPeakTextL.setBounds(104, 91, 30, 15);
    outPeakTextR.setBounds(145, 91, 30, 15);
    outPeakReset.setBounds(104, 91, 71, 15);
    grBar.setBounds(259, 111, 11, 144);
    grPeakText.setBounds(241, 91, 47, 15);
    // The sliders reach past the meter bar beside them, from y = 104 to 263 against 111 to 255.
    thresholdSliderL.setBounds(14, 104, 15, 159);
    thresholdSliderR.setBounds(82, 104, 15, 159);
    outputSliderL.setBounds(100, 104, 15, 159);
    outputSliderR.setBounds(168, 104, 15, 159);
    releaseSlider.setBounds(199, 99, 19, 144);
    menuBar.setBounds(0, 0, 561, 30);
    if (ditherView != nullptr)
        ditherView->setBounds(309, 117, 234, 134);
    background.setBounds(0, 0, 561, 295);
}

void Ov6Editor::setKnobDragMode(int) {}

// Starting a running juce::Timer restarts it with the new period. JUCE raises a period below 1 to
// 1 ms, so 0 does not stop the ticks.
void Ov6Editor::setMeterUpdateMsec(int msec)
{
    startTimer(msec);
}

// Only the names are refreshed here. The controls follow through the parameter poll on the next
// tick, whichever section the preset was applied to.
void Ov6Editor::presetApplied(bool)
{
    pluginPresetMgr.refreshPresetNames();
}

// The numbers match those given to inPeakReset (0) and outPeakReset (1) in the constructor; others
// are ignored. Only the text readouts are reset, not the peak values behind the bars, and the
// gain-reduction readout is left alone.
void Ov6Editor::resetPeaks(int which)
{
    if (which == 0)
    {
        inPeakTextL.reset();
        inPeakTextR.reset();
    }
    else if (which == 1)
    {
        outPeakTextL.reset();
        outPeakTextR.reset();
    }
}

void Ov6Editor::commitTextEdit()
{
    // JUCE's focused component may belong to another window in the same process, or be null. The
    // cast yields null for anything that is not a KaEditText, and the contains() check rejects
    // fields of other editors.
    auto* field = dynamic_cast<KaEditText*>(getCurrentlyFocusedComponent());
    if (field != nullptr && editTexts.contains(field))
    {
        field->commit();
        giveAwayKeyboardFocus();
        return;
    }
    // The click came while the window was away from the focus: the field that had it
    // still holds its edit.
    for (auto* waiting : editTexts)
        if (waiting->isSuspended())
        {
            waiting->commit();
            waiting->endSuspension();
            return;
        }
}

int Ov6Editor::sliderParam(const KaMeterSlider* slider)
{
    return slider != nullptr ? slider->getParamIndex() : -1;
}

void Ov6Editor::meterSliderValueChanged(KaMeterSlider* slider)
{
    const int index = sliderParam(slider);
    if (index < 0)
        return;
    // The processor is written first, because parameterChanged() reads the value back from the
    // parameter. Calling it at once, instead of waiting for the poll, moves the other channel's
    // slider and the text field along with the drag.
    processor->setParamNormalisedNotifying(index, slider->getValue());
    parameterChanged(index);
}

void Ov6Editor::meterSliderDragStarted(KaMeterSlider* slider)
{
    const int index = sliderParam(slider);
    if (index < 0)
        return;
    // The parameter has to be in the gesture before it begins. The gesture stays open until
    // meterSliderDragEnded(), so the host can treat the whole drag as one change.
    processor->addParamToGesture(index);
    processor->beginParamGesture();
}

void Ov6Editor::meterSliderDragEnded(KaMeterSlider*)
{
    processor->endParamGesture();
}

void Ov6Editor::buttonClicked(juce::Button* button)
{
    for (int row = 0; row < toggleButtons.size(); ++row)
        if (toggleButtons[row] == button)
        {
            // The controls are not updated here: the next tick's poll sees the new value and calls
            // parameterChanged(). The bypass button is not in this table; it belongs to the tool
            // bar.
            processor->setParamNormalisedNotifying(toggleButtonLayout[row].param,
                                                   button->getToggleState() ? 1.0f : 0.0f);
            return;
        }
    for (int row = 0; row < popupArrows.size(); ++row)
        if (popupArrows[row] == button)
        {
            if (row < popupCtls.size())
                popupCtls[row]->step(!juce::ModifierKeys::currentModifiers.isShiftDown());
            return;
        }
}

void Ov6Editor::timerCallback()
{
    refreshChangedParams();
    readMeters();

    struct Bar
    {
        KaMeterBar& bar;
        KaMeterVal& level;
        KaMeterVal* peak;
    };
    const Bar bars[] = {{outBarL, outLevelL, &outPeakL},
                        {outBarR, outLevelR, &outPeakR},
                        {inBarL, inLevelL, &inPeakL},
                        {inBarR, inLevelR, &inPeakR},
                        {grBar, grLevel, nullptr}};
    for (const Bar& b : bars)
    {
        // One change is enough to repaint a bar, so the peak is asked only when the level reports
        // none. The gain-reduction bar has no peak, hence the null check.
        bool changed = b.level.takeChanged();
        if (!changed && b.peak != nullptr)
            changed = b.peak->takeChanged();
        if (changed)
            b.bar.repaint();
    }
}

void Ov6Editor::refreshChangedParams()
{
    // The poll catches changes from any source, such as host automation or a preset. An index
    // beyond the cache counts as -1, which no normalised value equals, so it is reported. NaN
    // never compares equal even to itself, so such a parameter is reported on every tick until it
    // holds a number again.
    for (int i = 0; i < processor->getNumParams(); ++i)
    {
        const float now = processor->getParamNormalised(i);
        const float seen = i < (int) paramCache.size() ? paramCache[(size_t) i] : -1.0f;
        if (now != seen || std::isnan(now) || std::isnan(seen))
            parameterChanged(i);
    }
}

void Ov6Editor::readMeters()
{
    KafxC* effect = processor->getEffect();
    // Without an effect the meters and readouts keep what they last showed.
    if (effect == nullptr)
        return;

    // The three reads only under the lock: host automation waits on it from the audio
    // thread, so nothing here logs, allocates or repaints.
    float answers[3][3] = {};
    {
        const juce::ScopedLock hold(processor->getParamLock());
        effect->getData(kKaMaxiQueryInputLevels, 0, 0, answers[0], nullptr, 0.0f);
        effect->getData(kKaMaxiQueryOutputLevels, 0, 0, answers[1], nullptr, 0.0f);
        effect->getData(kKaMaxiQueryGainReduction, 0, 0, answers[2], nullptr, 0.0f);
    }

    auto reading = [&answers](int which)
    {
        // The third slot carries the bits of a 32-bit integer, not a float value, so it is copied
        // bytewise. A cast would convert it: the bits of integer 1 read as a float are about
        // 1.4e-45, which casts to 0. A query that writes nothing leaves the zeros from the
        // initialiser and so counts as invalid.
        Reading r;
        int32_t flag = 0;
        std::memcpy(&flag, &answers[which][2], sizeof(flag));
        r.db0 = answers[which][0];
        r.db1 = answers[which][1];
        r.valid = flag != 0;
        return r;
    };
    // A value that is not a number is no reading: it never reaches a meter or a readout.
    auto feed = [](KaMeterVal& level, KaMeterVal* peak, KaPeakText& text, float db, bool valid)
    {
        const bool ok = valid && std::isfinite(db);
        // The level and peak are updated even for an invalid reading and are told so by the flag,
        // while the text readout is skipped and keeps its last value.
        level.update(db, ok);
        if (peak != nullptr)
            peak->update(db, ok);
        if (ok)
            text.update(db);
    };

    const Reading in = reading(0);
    feed(inLevelL, &inPeakL, inPeakTextL, in.db0, in.valid);
    feed(inLevelR, &inPeakR, inPeakTextR, in.db1, in.valid);
    const Reading out = reading(1);
    feed(outLevelL, &outPeakL, outPeakTextL, out.db0, out.valid);
    feed(outLevelR, &outPeakR, outPeakTextR, out.db1, out.valid);
    // Gain reduction is a single value: only the first slot is used, and there is no peak to feed.
    const Reading gr = reading(2);
    feed(grLevel, nullptr, grPeakText, gr.db0, gr.valid);
}

// Reached from the poll and directly from a slider move. It works from the value the parameter
// holds now, so callers store the new value first. An index without a parameter is ignored.
void Ov6Editor::parameterChanged(int index)
{
    KaParameter* param = processor->getParam(index);
    if (param == nullptr)
        return;
    const float n = param->getValue();
    const float v = param->getPlainValue();
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "parameterChanged: %d paramVal %f", index, static_cast<double>(v));
    if (index >= (int) paramCache.size())
        paramCache.resize((size_t) index + 1, -1.0f);
    // Recording the value is what ends the report: refreshChangedParams() calls again only when
    // the parameter differs from this entry. With 0.25 cached and 0.5 now, the next tick reports
    // once and stores 0.5.
    paramCache[(size_t) index] = n;

    pluginPresetMgr.paramChanged(index, v, true);

    auto showText = [this, param, n](int field)
    {
        if (KaEditText* text = editTexts[field])
            text->setText(param->getDisplayText(n, kMaxDisplayText));
    };
    switch (index)
    {
        case kParamEnable:
            // The button shows the inverse of the parameter: an "Enable" of 0 turns bypass on, and
            // 1 turns it off.
            menuBar.setBypassButtonState(n == 0.0f);
            break;
        case kParamThreshold:
            thresholdSliderL.setValue(n);
            thresholdSliderR.setValue(n);
            showText(0);
            break;
        case kParamOutputLevel:
            outputSliderL.setValue(n);
            outputSliderR.setValue(n);
            showText(1);
            break;
        case kParamRelease:
            releaseSlider.setValue(n);
            showText(2);
            break;
        case kParamNoiseShape:
            if (ditherView != nullptr)
                ditherView->repaint();
            break;
        default:
            break;
    }

    // These look-ups stand outside the switch so that a parameter can have a case there and a
    // table control as well. Noise shaping repaints the plot above and refreshes its pop-up field
    // here; index 6 has only the pop-up.
    const int popup = findPopupCtl(index);
    if (popup >= 0)
        popupCtls[popup]->refresh();
    const int toggle = findToggleButton(index);
    // Without dontSendNotification the button would call buttonClicked(), which would write the
    // value straight back to the processor as if the user had clicked.
    if (toggle >= 0)
        toggleButtons[toggle]->setToggleState(n != 0.0f, juce::dontSendNotification);

    // While auto release is on, the release slider is dimmed and locked and its text field hidden.
    // Both still receive new release values, so they are current when it is switched off.
    if (index == kParamAutoRelease)
    {
        const bool automatic = n != 0.0f;
        releaseSlider.setInteractive(!automatic);
        releaseSlider.setAlpha(automatic ? 0.5f : 1.0f);
        if (KaEditText* field = editTexts[kReleaseEditText])
            field->setVisible(!automatic);
    }
}

int Ov6Editor::findToggleButton(int paramIndex) const
{
    for (int row = 0; row < toggleButtons.size() && row < (int) std::size(toggleButtonLayout); ++row)
        if (toggleButtonLayout[row].param == paramIndex)
            return row;
    return -1;
}

// Asks each field for its own parameter instead of reading popupLayout; -1 means the parameter has
// no pop-up field.
int Ov6Editor::findPopupCtl(int paramIndex) const
{
    for (int i = 0; i < popupCtls.size(); ++i)
        if (popupCtls[i]->getParamIndex() == paramIndex)
            return i;
    return -1;
}

bool Ov6Editor::isNoiseShapeParam(int paramIndex)
{
    return paramIndex == kParamNoiseShape;
}
