// The product window off the desktop: every child's bounds, the parameter poll and the
// control handlers, the meter tick with an injected clock, the start-up log lines, and the
// window of a broken install (no skin, a processor whose start-up failed). Ticks are called
// by hand; the timer is stopped first so that only the test ticks.
#include "ControlsTestSupport.h"
#include "Ov6EditorTestAccess.h"
#include "PresetTestSupport.h"

#include "FxUIParam.h"
#include "KaMaxiC.h"
#include "KaParameter.h"
#include "KaUtil.h"
#include "MessagePump.h"
#include "TruePeak.h"

#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace
{
// Records what the processor reports to its edit interface.
class MockEditIFace : public ParamEditIFace
{
public:
    void beginEdit() override
    {
        ++begins;
        open = true;
    }
    // Keeps the reports in arrival order, so a test can check how many came and that each named
    // the expected parameter.
    void paramChanged(int index, float plainValue, bool fromProcessor) override
    {
        changes.push_back({index, plainValue, fromProcessor});
    }
    void endEdit() override
    {
        ++ends;
        open = false;
    }
    // The answer follows the begin and end calls, so code that asks in the middle of a gesture
    // sees it as open.
    bool isEditing() override { return open; }

    struct Change
    {
        int index;
        float value;
        bool fromProcessor;
    };
    int begins = 0;
    int ends = 0;
    bool open = false;
    std::vector<Change> changes;
};

// Host gestures as a DAW would see them.
class GestureCounter : public juce::AudioProcessorListener
{
public:
    // Counts value notifications of whichever parameter; the gesture callbacks below keep the
    // index, so a test can tell which parameter was touched.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        begins.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ends.push_back(index); }
    std::vector<int> begins;
    std::vector<int> ends;
    int changes = 0;
};

// The product's shell with its level answers under the test's control: it records whether
// each query ran under the processor's lock, and can answer with readings that are no numbers.
KaProcessor* lockOwner = nullptr;
class ScriptedShell : public KaMaxiC
{
public:
    int getData(int id, int count, int spare, float* a, float* b, float x) override
    {
        // Other queries skip both scripted blocks and go straight to the real shell.
        const bool level = id == kKaMaxiQueryInputLevels || id == kKaMaxiQueryOutputLevels ||
                           id == kKaMaxiQueryGainReduction;
        if (level && lockOwner != nullptr)
        {
            ++levelQueries;
            // Another thread cannot take the lock while this one holds it.
            bool free = false;
            // The probe needs a thread of its own: a juce::CriticalSection is re-entrant, so
            // tryEnter on the thread that already holds it would succeed and prove nothing.
            std::thread probe([&free] {
                free = lockOwner->getParamLock().tryEnter();
                if (free)
                    lockOwner->getParamLock().exit();
            });
            // The join comes before `free` is read, so the plain bool is written and visible by
            // then, and the captured reference cannot outlive this scope.
            probe.join();
            if (!free)
                ++underLock;
        }
        if (level && nonFinite && a != nullptr)
        {
            // The third slot carries the bits of an integer 1, not the float 1.0, hence the
            // memcpy. It marks the two bad readings as valid, so the caller cannot drop them on
            // the flag alone and has to look at the numbers.
            const int32_t valid = 1;
            a[0] = std::numeric_limits<float>::infinity();
            a[1] = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(&a[2], &valid, sizeof(valid));
            return 0;
        }
        // A counted level query still gets the real shell's answer unless the non-finite script is
        // on.
        return KaMaxiC::getData(id, count, spare, a, b, x);
    }
    // Static because the shell is created inside createEffect and the tests hold no pointer to it.
    // The values outlast a test, so each test sets what it needs and switches the script off
    // again.
    static inline int levelQueries = 0;
    static inline int underLock = 0;
    static inline bool nonFinite = false;
};

// Puts the scripted shell behind an otherwise ordinary product processor; a test passes it to
// makeProcessor in place of the default configuration.
class ScriptedConfig : public Ov6ProcessorConfig
{
public:
    KafxC* createEffect() override { return new ScriptedShell(); }
};

// Time in seconds: adding 0.15 moves the meters on by 150 ms. It is shared by the whole file, so a
// test that advances it sets it back to 1000.0 at its end.
double fakeNow = 1000.0;
double fakeClock()
{
    return fakeNow;
}

juce::File skinDir()
{
    return juce::File(ORVANTO_SKIN_DIR);
}

// Owns one processor and at most one window on it. The window refers to the processor, so wherever
// both are replaced or dropped the editor has to go first.
class Ov6EditorTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        // The skin folders are process-wide and must point at the real skin before a window is
        // opened, because its controls load their images from there.
        KaUtil::setSkinFoldersForTesting(skinDir(), juce::File());
        processor = makeProcessor();
        ASSERT_NE(processor, nullptr);
    }
    void TearDown() override
    {
        // The order matters: the editor was built on a reference to the processor, so it is
        // destroyed while the processor still lives.
        editor.reset();
        processor.reset();
        KaUtil::setSkinFoldersForTesting(juce::File(), juce::File());
        // The scale factor belongs to the shared Desktop object. Without this the 1.5 of the
        // interface scale test would carry over into the tests after it.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
        PresetTest::TearDown();
    }

    // Builds the window and stops its timer at once, so later ticks come from the test. The
    // constructor has already done one tick by then. Call editor.reset() before opening a second
    // time: make_unique would build the new window before the assignment destroys the old one.
    Ov6Editor& open()
    {
        editor = std::make_unique<Ov6Editor>(*processor);
        editor->stopTimer();
        return *editor;
    }

    // Runs frames of a sine at dbfs on both channels through the processor.
    void renderSine(float dbfs, int frames, double rate = 44100.0)
    {
        const int block = 512;
        // Promises blocks of at most 512 frames, which the loop below keeps to. Each call prepares
        // the processor afresh.
        processor->prepareToPlay(rate, block);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        // Converts decibels to a linear peak: -3 dBFS gives 10^(-0.15), about 0.708.
        const float amplitude = std::pow(10.0f, dbfs / 20.0f);
        for (int start = 0; start < frames; start += block)
        {
            // The last block may be short. For 22050 frames, 43 full blocks cover 22016 and the
            // last one holds 34.
            const int n = std::min(block, frames - start);
            // The buffer must report exactly n samples, since processBlock takes its length from
            // it. The last argument keeps the existing allocation when the size shrinks.
            buffer.setSize(2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                // The phase comes from the absolute frame, start + i, so the sine runs on across
                // block edges without a jump that would add peaks of its own.
                const float v = amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi *
                                                                         997.0 * (start + i) / rate));
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            processor->processBlock(buffer, midi);
        }
    }

    std::unique_ptr<Ov6Processor> processor;
    std::unique_ptr<Ov6Editor> editor;
};

// One row of the layout table. The name labels a failure; the child may be null and is checked
// before it is used.
struct Expected
{
    const char* name;
    juce::Component* child;
    juce::Rectangle<int> bounds;
};

// Counts pixels with any opacity at all, however dark. It therefore tells whether a meter drew
// something, not how bright it is.
int litPixels(const juce::Image& image)
{
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
                ++lit;
    return lit;
}
} // namespace

// Works in two directions: each row must match a direct child of the window, and the child count
// must equal the row count, so a control added without a row fails too. A new control needs its
// rectangle here.
TEST_F(Ov6EditorTest, EveryChildStandsAtItsTableRectangle)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    EXPECT_EQ(e.getWidth(), 561);
    EXPECT_EQ(e.getHeight(), 295);
    const std::vector<Expected> table = {
        {"threshold field", A::editTexts(e)[0], {19, 261, 70, 15}},
        {"output field", A::editTexts(e)[1], {106, 261, 70, 15}},
        {"release field", A::editTexts(e)[2], {190, 261, 38, 15}},
        {"limiter button", A::toggleButtons(e)[0], {8, 37, 58, 32}},
        {"dither button", A::toggleButtons(e)[1], {300, 37, 58, 32}},
        {"auto release button", A::toggleButtons(e)[2], {182, 41, 54, 32}},
        {"mute button", A::toggleButtons(e)[3], {493, 253, 58, 32}},
        {"true peak button", A::toggleButtons(e)[4], {234, 259, 54, 32}},
        {"bits arrow", A::popupArrows(e)[0], {363, 72, 32, 32}},
        {"bits field", A::popupCtls(e)[0], {298, 76, 64, 24}},
        {"shape arrow", A::popupArrows(e)[1], {513, 72, 32, 32}},
        {"shape field", A::popupCtls(e)[1], {400, 76, 112, 24}},
        {"inBarL", &A::inBarL(e), {28, 111, 11, 144}},
        {"inBarR", &A::inBarR(e), {71, 111, 11, 144}},
        {"inPeakTextL", &A::inPeakTextL(e), {18, 91, 30, 15}},
        {"inPeakTextR", &A::inPeakTextR(e), {59, 91, 30, 15}},
        {"inPeakReset", &A::inPeakReset(e), {18, 91, 71, 15}},
        {"outBarL", &A::outBarL(e), {114, 111, 11, 144}},
        {"outBarR", &A::outBarR(e), {157, 111, 11, 144}},
        {"outPeakTextL", &A::outPeakTextL(e), {104, 91, 30, 15}},
        {"outPeakTextR", &A::outPeakTextR(e), {145, 91, 30, 15}},
        {"outPeakReset", &A::outPeakReset(e), {104, 91, 71, 15}},
        {"grBar", &A::grBar(e), {259, 111, 11, 144}},
        {"grPeakText", &A::grPeakText(e), {241, 91, 47, 15}},
        {"thresholdSliderL", &A::thresholdSliderL(e), {14, 104, 15, 159}},
        {"thresholdSliderR", &A::thresholdSliderR(e), {82, 104, 15, 159}},
        {"outputSliderL", &A::outputSliderL(e), {100, 104, 15, 159}},
        {"outputSliderR", &A::outputSliderR(e), {168, 104, 15, 159}},
        {"releaseSlider", &A::releaseSlider(e), {199, 99, 19, 144}},
        {"menuBar", &A::menuBar(e), {0, 0, 561, 30}},
        {"ditherView", A::ditherView(e), {309, 117, 234, 134}},
        {"background", &A::background(e), {0, 0, 561, 295}},
    };
    for (const auto& row : table)
    {
        // An assertion rather than an expectation, because the next lines dereference the pointer.
        ASSERT_NE(row.child, nullptr) << row.name;
        EXPECT_EQ(row.child->getParentComponent(), &e) << row.name;
        EXPECT_EQ(row.child->getBounds(), row.bounds) << row.name;
        // The release field hides while "Auto Release" is on, as it is by default.
        EXPECT_EQ(row.child->isVisible(), row.child != A::editTexts(e)[2]) << row.name;
    }
    // Nothing else is in the window.
    EXPECT_EQ(e.getNumChildComponents(), (int) table.size());
    // Back to front: the panel first, the plot last; the value fields before the buttons.
    EXPECT_EQ(e.getChildComponent(0), &A::background(e));
    // JUCE paints children in index order, so the last one lies in front.
    EXPECT_EQ(e.getChildComponent(e.getNumChildComponents() - 1), A::ditherView(e));
    EXPECT_EQ(e.getChildComponent(1), A::editTexts(e)[0]);
    // The reset area must lie in front to get the click. It spans x 18 to 89 and so covers both
    // readouts, 18 to 48 and 59 to 89.
    EXPECT_LT(e.getIndexOfChildComponent(&A::inPeakTextL(e)), e.getIndexOfChildComponent(&A::inPeakReset(e)));
    EXPECT_LT(e.getIndexOfChildComponent(&A::outPeakTextR(e)), e.getIndexOfChildComponent(&A::outPeakReset(e)));
}

TEST_F(Ov6EditorTest, TheLayoutIgnoresTheInterfaceScale)
{
    writePrefs({{"InterfaceScale", "150"}});
    // The processor is rebuilt so that it starts with the preference file just written; the one
    // from SetUp began without it.
    processor.reset();
    processor = makeProcessor();
    Ov6Editor& e = open();
    EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    // The desktop applies the scale outside the component's own coordinates, so the window still
    // counts 561 units although it takes up about 841 pixels at 1.5.
    EXPECT_EQ(e.getWidth(), 561);
    EXPECT_EQ(Ov6EditorTestAccess::grBar(e).getBounds(), juce::Rectangle<int>(259, 111, 11, 144));
}

TEST_F(Ov6EditorTest, OpeningLogsAParameterLineForEachParameterInIndexOrderAfterTheBaseLine)
{
    // The level and the capture must be in place before the window opens, because the lines under
    // test come from its constructor.
    KaLogSetLevel(kKaLogInfo);
    LogCapture lines(kKaLogInfo);
    open();
    const auto all = lines.lines();
    size_t at = 0;
    while (at < all.size() && all[at].find("KaEditor constructor") == std::string::npos)
        ++at;
    // Stops here if the base line is missing, since the search below starts at the entry after it.
    ASSERT_LT(at, all.size());
    std::vector<std::string> changed;
    for (size_t i = at + 1; i < all.size(); ++i)
        if (all[i].find("parameterChanged: ") != std::string::npos)
            changed.push_back(all[i]);
    // These are also the plain default values other tests rely on: threshold -6 at index 2, output
    // -0.1 at 4, 16 bits at 6, noise shape 3 at 7, auto release on at 9.
    const char* expected[] = {"parameterChanged: 0 paramVal 1.000000",   "parameterChanged: 1 paramVal 1.000000",
                              "parameterChanged: 2 paramVal -6.000000",  "parameterChanged: 3 paramVal 100.000000",
                              "parameterChanged: 4 paramVal -0.100000",  "parameterChanged: 5 paramVal 0.000000",
                              "parameterChanged: 6 paramVal 16.000000",  "parameterChanged: 7 paramVal 3.000000",
                              "parameterChanged: 8 paramVal 0.000000",   "parameterChanged: 9 paramVal 1.000000",
                              "parameterChanged: 10 paramVal 0.000000"};
    // Has to be an assertion: the loop below indexes expected[] by the size of the captured list.
    ASSERT_EQ(changed.size(), std::size(expected));
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_NE(changed[i].find(expected[i]), std::string::npos) << changed[i];
    // A tick with nothing changed reports nothing.
    editor->timerCallback();
    // The count runs over the whole capture, so still finding eleven lines also shows that none
    // came before the base line.
    EXPECT_EQ(lines.count("parameterChanged"), static_cast<int>(std::size(expected)));
}

TEST_F(Ov6EditorTest, OpeningShowsTheProcessorsValuesAndBankATakesThemWithoutUndo)
{
    // setValue takes the normalised 0 to 1 range, so the plain -12 dB is converted first. Both
    // parameters are set before the window exists, which leaves the constructor to pick them up.
    processor->getParam(2)->setValue(processor->getParam(2)->toNormalised(-12.0f));
    processor->getParam(9)->setValue(0.0f);
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    EXPECT_EQ(A::editTexts(e)[0]->getText(), processor->getParam(2)->getDisplayText(processor->getParam(2)->getValue(), 256));
    EXPECT_NEAR(A::thresholdSliderL(e).getValue(), processor->getParam(2)->getValue(), 1e-6f);
    EXPECT_FALSE(A::toggleButtons(e)[2]->getToggleState());
    EXPECT_TRUE(A::toggleButtons(e)[0]->getToggleState());
    // Bank set 0 takes the processor's -12, while bank set 1 and the undo set keep the default -6.
    // Opening a window is thus not an edit the user could undo.
    EXPECT_FLOAT_EQ(A::presetMgr(e).getBankSet(0)->params[2], -12.0f);
    EXPECT_FLOAT_EQ(A::presetMgr(e).getBankSet(1)->params[2], -6.0f);
    EXPECT_FLOAT_EQ(A::presetMgr(e).getUndoSet(0)->params[2], -6.0f);
    // With no audio processed the readouts stand at their resting texts: the level floor of -96 dB
    // and a gain reduction of 0.
    EXPECT_EQ(A::inPeakTextL(e).getText(), "-96");
    EXPECT_EQ(A::grPeakText(e).getText(), "0");
    // Double clicks return the sliders to the "Default" values.
    A::thresholdSliderL(e).setValue(0.0f);
    // The parameter was put at -12 at the start of the test, so the -6 expected next shows that
    // the double click wrote the default through to the processor.
    A::thresholdSliderL(e).mouseDoubleClick(mouseEventAt(A::thresholdSliderL(e), {7.0f, 50.0f}));
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -6.0f);
}

TEST_F(Ov6EditorTest, AThresholdDragIsOneGestureWithOneUndoSnapshotAndEveryControlFollows)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    MockEditIFace mock;
    // Takes the place of the window's preset manager as edit interface, so this test sees the raw
    // begin, change and end calls. The undo set is checked in the next test, which leaves the
    // manager in place.
    processor->setParamEditIFace(&mock);
    GestureCounter host;
    processor->addListener(&host);

    KaMeterSlider& slider = A::thresholdSliderL(e);
    // The handle's centre in the slider's own coordinates. The press has to land on the handle,
    // and the drag points are offsets from there.
    const auto handle = slider.getHandleBounds().getCentre().toFloat();
    slider.mouseDown(mouseEventAt(slider, handle));
    float last = processor->getParam(2)->getValue();
    // Five moves down, at 10, 30, 50, 70 and 90 pixels. Each must lower the value strictly, so the
    // travel has to stay clear of the bottom stop.
    for (int dy = 10; dy <= 90; dy += 20)
    {
        slider.mouseDrag(mouseEventAt(slider, handle.translated(0.0f, (float) dy)));
        const float now = processor->getParam(2)->getValue();
        EXPECT_LT(now, last);
        last = now;
        // No tick runs between the moves, so the opposite slider and the field must be updated by
        // the drag itself and not by the timer's poll.
        EXPECT_NEAR(A::thresholdSliderR(e).getValue(), now, 1e-6f);
        EXPECT_EQ(A::editTexts(e)[0]->getText(), processor->getParam(2)->getDisplayText(now, 256));
    }
    slider.mouseUp(mouseEventAt(slider, handle.translated(0.0f, 90.0f)));

    // Comparing whole vectors checks two things at once: there was exactly one gesture, and it was
    // on parameter 2.
    EXPECT_EQ(host.begins, std::vector<int>{2});
    EXPECT_EQ(host.ends, std::vector<int>{2});
    EXPECT_GT(host.changes, 3);
    EXPECT_EQ(mock.begins, 1);
    EXPECT_EQ(mock.ends, 1);
    ASSERT_FALSE(mock.changes.empty());
    for (const auto& change : mock.changes)
        EXPECT_EQ(change.index, 2);

    // Both observers are locals of this test, while the processor lives on until TearDown. They
    // have to be detached before they go out of scope.
    processor->removeListener(&host);
    processor->setParamEditIFace(nullptr);
}

// Uses the window's own preset manager, with no mock in between, and drags in two steps so that a
// snapshot taken on the second move would show up as a wrong undo value.
TEST_F(Ov6EditorTest, TheDragsUndoSnapshotIsTakenOnceByTheWindowsOwnPresetManager)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    KaMeterSlider& slider = A::outputSliderR(e);
    const auto handle = slider.getHandleBounds().getCentre().toFloat();
    slider.mouseDown(mouseEventAt(slider, handle));
    slider.mouseDrag(mouseEventAt(slider, handle.translated(0.0f, 40.0f)));
    slider.mouseDrag(mouseEventAt(slider, handle.translated(0.0f, 80.0f)));
    slider.mouseUp(mouseEventAt(slider, handle.translated(0.0f, 80.0f)));
    const float dragged = processor->getParam(4)->getPlainValue();
    EXPECT_LT(dragged, -0.1f);
    // Bank set 0 follows the drag to its final value.
    EXPECT_FLOAT_EQ(A::presetMgr(e).getBankSet(0)->params[4], dragged);
    // The undo set holds the value from before the drag, not an intermediate one.
    EXPECT_FLOAT_EQ(A::presetMgr(e).getUndoSet(0)->params[4], -0.1f);
}

TEST_F(Ov6EditorTest, HostAutomationOfNoiseShapeReachesThePopUpAndThePlotWithinOneTick)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    KaParameter* shape = processor->getParam(7);
    // The text and the picture are taken before the change, as the reference for both comparisons.
    const juce::String before = A::popupCtls(e)[1]->getText();
    const juce::Image plotBefore = snapshot(*A::ditherView(e));
    // Moves the parameter from its default 3 to plain 0, with no host call and no control
    // involved.
    shape->setValue(shape->toNormalised(0.0f));
    EXPECT_EQ(A::popupCtls(e)[1]->getText(), before);
    // The poll in the tick is what carries the new value to the controls; the line above has just
    // shown that the text was still the old one.
    e.timerCallback();
    EXPECT_EQ(A::popupCtls(e)[1]->getText(), shape->getDisplayText(shape->getValue(), 256));
    EXPECT_NE(A::popupCtls(e)[1]->getText(), before);
    const juce::Image plotAfter = snapshot(*A::ditherView(e));
    int differing = 0;
    for (int y = 0; y < plotAfter.getHeight(); ++y)
        for (int x = 0; x < plotAfter.getWidth(); ++x)
            if (plotAfter.getPixelAt(x, y) != plotBefore.getPixelAt(x, y))
                ++differing;
    // The plot has 234 x 134 = 31356 pixels. Asking for more than 100 changed ones rules out a
    // redraw that differs by a few edge pixels.
    EXPECT_GT(differing, 100);
}

TEST_F(Ov6EditorTest, ShiftOnTheBitsArrowStepsDownAndWrapsAPlainClickStepsUp)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    KaParameter* bits = processor->getParam(6);
    const float low = bits->getMinPlain();
    const float high = bits->getMaxPlain();
    juce::Button* arrow = A::popupArrows(e)[0];

    // buttonClicked is called directly and gets no mouse event, so the handler can learn of Shift
    // from JUCE's global modifier state alone. That state must be cleared again below, or later
    // clicks would count as shifted.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    e.buttonClicked(arrow);
    // One step down from the default of 16.
    EXPECT_FLOAT_EQ(bits->getPlainValue(), 15.0f);
    // Starts the next shifted click at the minimum, where a step down has to wrap to the maximum.
    processor->setParamPlainNotifying(6, low);
    e.buttonClicked(arrow);
    EXPECT_FLOAT_EQ(bits->getPlainValue(), high);

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    // The value stands at the maximum after the wrap, so one plain step up has to come round to
    // the minimum.
    e.buttonClicked(arrow);
    EXPECT_FLOAT_EQ(bits->getPlainValue(), low);
    e.timerCallback();
    EXPECT_EQ(A::popupCtls(e)[0]->getText(), bits->getDisplayText(bits->getValue(), 256));
}

TEST_F(Ov6EditorTest, AutoReleaseGreysTheReleaseFaderAndHidesItsFieldAndKeepsTheReleaseTime)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    // Remembered so that the end of the test can show that switching auto release off and on, and
    // pressing the greyed fader, left the time alone.
    const float release = processor->getParam(3)->getPlainValue();
    juce::Button* automatic = A::toggleButtons(e)[2];
    // Default: automatic release is on.
    EXPECT_FALSE(A::releaseSlider(e).isInteractive());
    EXPECT_FALSE(A::editTexts(e)[2]->isVisible());

    // Imitates a real click by hand: the button's state flips first, without notification, and
    // then the handler runs and finds the new state.
    automatic->setToggleState(false, juce::dontSendNotification);
    e.buttonClicked(automatic);
    EXPECT_FLOAT_EQ(processor->getParam(9)->getValue(), 0.0f);
    // The handler has changed the parameter; the tick then makes the fader active and shows the
    // field.
    e.timerCallback();
    EXPECT_TRUE(A::releaseSlider(e).isInteractive());
    EXPECT_TRUE(A::editTexts(e)[2]->isVisible());
    const juce::Image opaque = snapshot(A::releaseSlider(e));

    automatic->setToggleState(true, juce::dontSendNotification);
    e.buttonClicked(automatic);
    EXPECT_FLOAT_EQ(processor->getParam(9)->getValue(), 1.0f);
    e.timerCallback();
    EXPECT_FALSE(A::releaseSlider(e).isInteractive());
    EXPECT_FALSE(A::editTexts(e)[2]->isVisible());
    const juce::Image faded = snapshot(A::releaseSlider(e));
    // Half opacity: the handle's alpha halves.
    const auto centre = A::releaseSlider(e).getHandleBounds().getCentre();
    // Halving is done in integers, so an opaque 255 is compared with 127; the margin of 2 covers
    // rounding in the blend.
    EXPECT_NEAR(faded.getPixelAt(centre.x, centre.y).getAlpha(), opaque.getPixelAt(centre.x, centre.y).getAlpha() / 2, 2);
    // A non-interactive fader ignores the mouse.
    KaMeterSlider& fader = A::releaseSlider(e);
    // Presses right on the handle, where an active fader would start a drag.
    fader.mouseDown(mouseEventAt(fader, fader.getHandleBounds().getCentre().toFloat()));
    EXPECT_FALSE(fader.isDragging());
    EXPECT_FLOAT_EQ(processor->getParam(3)->getPlainValue(), release);
}

TEST_F(Ov6EditorTest, TheTruePeakToggleSitsInTheLimiterPanelClearOfEveryOtherControl)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    KaImageButton* truePeak = A::toggleButtons(e)[4];
    ASSERT_NE(truePeak, nullptr);
    const juce::Rectangle<int> bounds = truePeak->getBounds();
    // The limiter panel's plate as the skin draws it.
    EXPECT_TRUE(juce::Rectangle<int>(4, 34, 289, 258).contains(bounds)) << bounds.toString();
    // No other control, shown or hidden, shares a pixel with it; only the panel lies behind.
    for (int i = 0; i < e.getNumChildComponents(); ++i)
    {
        // Hidden children are checked as well, because they can appear later. The release field is
        // the nearest on the left: it ends at x 228, and the toggle starts at 234.
        juce::Component* child = e.getChildComponent(i);
        if (child == truePeak || child == &A::background(e))
            continue;
        EXPECT_FALSE(child->getBounds().intersects(bounds))
            << child->getName() << " at " << child->getBounds().toString();
    }
    // The whole face takes the click: the window finds the toggle at its corners and centre
    // (a shown window: hidden components take no clicks).
    e.setVisible(true);
    // getBottomRight lies one past the last pixel, at (288, 291), so the offset of -4 brings the
    // point back inside the button.
    for (const auto p : {bounds.getCentre(), bounds.getTopLeft().translated(3, 4), bounds.getBottomRight().translated(-4, -4)})
        EXPECT_EQ(e.getComponentAt(p), truePeak) << p.toString();
    // It draws from its own four-frame strip, 54 x 32 a frame, with a twin of twice the size.
    const KaFilmstripImage* strip = truePeak->getImage();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getImage().getWidth(), 54);
    // The frames are stacked vertically, which makes the strip 128 pixels high.
    EXPECT_EQ(strip->getImage().getHeight(), 4 * 32);
    EXPECT_TRUE(KaHiResImage::isTwinOf(strip->getTwin(), strip->getImage()));
    // Indices 0 to 3 are the other toggles, which must not share this strip.
    for (int other = 0; other < 4; ++other)
        EXPECT_NE(A::toggleButtons(e)[other]->getImage(), strip) << "toggle " << other;
}

TEST_F(Ov6EditorTest, TheTruePeakToggleSwitchesTheModeReReportsTheLatencyAndFollowsTheHost)
{
    // Preparing first gives the latency a settled baseline; the checks below compare against it
    // and not against a fixed number.
    processor->prepareToPlay(44100.0, 512);
    const int latencyOff = processor->getLatencySamples();
    Ov6Editor& e = open();
    KaImageButton* truePeak = Ov6EditorTestAccess::toggleButtons(e)[4];
    KaParameter* mode = processor->getParam(kKaMaxiTruePeak);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getName(64), "True Peak");
    EXPECT_FALSE(truePeak->getToggleState());

    // A click: the parameter through the same path as the other toggles, and the host
    // hears the new latency.
    truePeak->triggerClick();
    // triggerClick posts a message and returns at once, so the message loop has to run before the
    // click takes effect.
    runMessagesFor(50);
    EXPECT_TRUE(truePeak->getToggleState());
    EXPECT_FLOAT_EQ(mode->getValue(), 1.0f);
    // The mode adds exactly kTruePeakTaps samples, and switching it off takes the same number away
    // again.
    EXPECT_EQ(processor->getLatencySamples(), latencyOff + kTruePeakTaps);
    truePeak->triggerClick();
    runMessagesFor(50);
    EXPECT_FLOAT_EQ(mode->getValue(), 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), latencyOff);

    // Automation and preset recall reach the toggle on the next tick.
    mode->setValueNotifyingHost(1.0f);
    // No message loop is needed here: the tick called by hand polls the parameter and sets the
    // button.
    e.timerCallback();
    EXPECT_TRUE(truePeak->getToggleState());
    mode->setValueNotifyingHost(0.0f);
    e.timerCallback();
    EXPECT_FALSE(truePeak->getToggleState());
}

TEST_F(Ov6EditorTest, OutputAtMinusThreeShowsItsReadoutAndTheBarGoesDarkAfterItsHold)
{
    processor->getParam(4)->setValue(processor->getParam(4)->toNormalised(-3.0f));
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    // The fake clock goes in after opening and before the first tick with audio, so the hold times
    // count from fakeNow and the test does not have to wait.
    for (KaMeterVal* v : A::meterValues(e))
        v->setClock(&fakeClock);
    // Half a second of sine. Its peak lies 3 dB above the default threshold of -6, which gives the
    // -3.0 gain reduction below, and the output setting brings the limited signal to -3.
    renderSine(-3.0f, 22050);
    e.timerCallback();
    EXPECT_EQ(A::outPeakTextL(e).getText(), "-3.0");
    EXPECT_EQ(A::outPeakTextR(e).getText(), "-3.0");
    EXPECT_EQ(A::inPeakTextL(e).getText(), "-3.0");
    EXPECT_EQ(A::grPeakText(e).getText(), "-3.0");
    const int litWhileAudio = litPixels(snapshot(A::outBarL(e)));
    // -3 dB lights 11/12 of the 144-pixel bar, 11 pixels wide.
    EXPECT_NEAR(litWhileAudio, 11 * 132, 11 * 3);
    EXPECT_GT(litPixels(snapshot(A::grBar(e))), 0);

    // No more audio: the level holds 200 ms, then drops to its floor.
    fakeNow += 0.15;
    e.timerCallback();
    EXPECT_GT(litPixels(snapshot(A::outBarL(e))), 11 * 100);
    // Now 250 ms have passed since the level was read, which is past the hold.
    fakeNow += 0.1;
    e.timerCallback();
    EXPECT_FLOAT_EQ(A::outLevelL(e).get(), -96.0f);
    // The peak line alone stays for its hold.
    EXPECT_LE(litPixels(snapshot(A::outBarL(e))), 11);
    // After its hold the peak falls at 24 dB per second, below the bar's -36 dB within 2 s.
    fakeNow += 0.3;
    e.timerCallback();
    fakeNow += 1.0;
    e.timerCallback();
    // From -3, one second at 24 dB per second arrives at -27. For that the tick before must still
    // have left the peak at about -3.
    EXPECT_NEAR(A::meterValues(e)[2]->get(), -27.0f, 0.5f);
    // Two more seconds take the peak 48 dB further down, to about -75, well under the bottom of
    // the bar.
    fakeNow += 2.0;
    e.timerCallback();
    EXPECT_EQ(litPixels(snapshot(A::outBarL(e))), 0);
    EXPECT_EQ(litPixels(snapshot(A::grBar(e))), 0);
    // The readouts keep their peaks until reset.
    EXPECT_EQ(A::outPeakTextL(e).getText(), "-3.0");
    // Clears the output pair and nothing else; the input readout is checked afterwards to show
    // that it kept its peak.
    A::outPeakReset(e).mouseDown(mouseEventAt(A::outPeakReset(e), {5.0f, 5.0f}));
    EXPECT_EQ(A::outPeakTextL(e).getText(), "-96");
    EXPECT_EQ(A::outPeakTextR(e).getText(), "-96");
    EXPECT_EQ(A::inPeakTextL(e).getText(), "-3.0");
    fakeNow = 1000.0;
}

TEST_F(Ov6EditorTest, EachTickReadsTheThreeMetersUnderTheProcessorsLock)
{
    processor.reset();
    processor = makeProcessor(new ScriptedConfig());
    // Set once the processor is built and before the window opens, so the counters see the
    // window's queries and none from the processor's construction.
    lockOwner = processor.get();
    // The counters are static and may hold values from earlier tests.
    ScriptedShell::levelQueries = ScriptedShell::underLock = 0;
    Ov6Editor& e = open();
    EXPECT_EQ(ScriptedShell::levelQueries, 3); // the constructor's tick
    e.timerCallback();
    // Three queries a tick: input levels, output levels and gain reduction. With the constructor's
    // tick that makes six, and all six must have found the lock taken.
    EXPECT_EQ(ScriptedShell::levelQueries, 6);
    EXPECT_EQ(ScriptedShell::underLock, 6);
    editor.reset();
    // Cleared before TearDown destroys the processor, so the static pointer does not dangle and
    // later shells skip the probe.
    lockOwner = nullptr;
}

TEST_F(Ov6EditorTest, ReadingsThatAreNoNumbersNeverReachAMeterOrAReadout)
{
    processor.reset();
    processor = makeProcessor(new ScriptedConfig());
    // Switched on before opening, because the constructor's tick already reads the meters.
    ScriptedShell::nonFinite = true;
    Ov6Editor& e = open();
    e.timerCallback();
    // Switched off right after the ticks: the flag is static, and the checks below need no further
    // readings.
    ScriptedShell::nonFinite = false;
    using A = Ov6EditorTestAccess;
    for (KaPeakText* text : A::peakTexts(e))
    {
        EXPECT_FALSE(text->getText().containsIgnoreCase("inf")) << text->getText();
        EXPECT_FALSE(text->getText().containsIgnoreCase("nan")) << text->getText();
    }
    // The bad readings count as no reading at all, so the texts stay at their resting values.
    EXPECT_EQ(A::inPeakTextL(e).getText(), "-96");
    EXPECT_EQ(A::grPeakText(e).getText(), "0");
    for (KaMeterVal* v : A::meterValues(e))
        EXPECT_TRUE(std::isfinite(v->get()));
    EXPECT_EQ(litPixels(snapshot(A::inBarL(e))), 0);
}

TEST_F(Ov6EditorTest, ATypedValueReachesTheSlidersAndTheBankWithinOneTickWithoutTheHost)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    GestureCounter host;
    processor->addListener(&host);
    KaEditText* field = A::editTexts(e)[0];
    field->setText("-12");
    // Commits the typed text by hand, with no key press or focus change.
    field->commit();
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -12.0f);
    e.timerCallback();
    // The field wrote to the parameter alone; the sliders and the bank learn of it from the tick's
    // poll.
    EXPECT_NEAR(A::thresholdSliderL(e).getValue(), processor->getParam(2)->getValue(), 1e-6f);
    EXPECT_NEAR(A::thresholdSliderR(e).getValue(), processor->getParam(2)->getValue(), 1e-6f);
    EXPECT_FLOAT_EQ(A::presetMgr(e).getBankSet(0)->params[2], -12.0f);
    EXPECT_FLOAT_EQ(A::presetMgr(e).getUndoSet(0)->params[2], -6.0f);
    // A typed value is set without notifying the host, so neither a change nor a gesture may be
    // heard, unlike with a drag.
    EXPECT_EQ(host.changes, 0);
    EXPECT_TRUE(host.begins.empty());
    processor->removeListener(&host);
}

// Complements the scripted readings above: here the bad numbers enter as samples, infinity on the
// left and NaN on the right, and pass through the product's real shell on their way to the meters.
TEST_F(Ov6EditorTest, NonFiniteAudioNeverReachesAMeterOrAReadout)
{
    Ov6Editor& e = open();
    using A = Ov6EditorTestAccess;
    processor->prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample(0, i, std::numeric_limits<float>::infinity());
        buffer.setSample(1, i, std::numeric_limits<float>::quiet_NaN());
    }
    processor->processBlock(buffer, midi);
    e.timerCallback();
    for (KaPeakText* text : A::peakTexts(e))
    {
        EXPECT_FALSE(text->getText().containsIgnoreCase("inf")) << text->getText();
        EXPECT_FALSE(text->getText().containsIgnoreCase("nan")) << text->getText();
    }
    for (KaMeterVal* v : A::meterValues(e))
        EXPECT_TRUE(std::isfinite(v->get()));
}

TEST_F(Ov6EditorTest, TheMeterReadHoldsTheProcessorsLockOnlyForTheReads)
{
    // A tick while another thread holds the lock waits for it; the reads themselves log
    // nothing (a log line under the lock would keep host automation waiting).
    Ov6Editor& e = open();
    KaLogSetLevel(5);
    LogCapture lines(5);
    // Gives the meters real levels, so the tick under test has something to read and show.
    renderSine(-6.0f, 4096);
    e.timerCallback();
    EXPECT_EQ(lines.count("Ov6Editor"), 0);
    KaLogSetLevel(0);

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        // Held until this thread's function returns, which happens after `release` is seen.
        const juce::ScopedLock lock(processor->getParamLock());
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Without this wait readMeters could take the lock before the holder does, and the test would
    // prove nothing.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> ticked{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Checked before the lock is let go: after 50 ms the read must still be waiting, or it
        // went ahead without the lock.
        EXPECT_FALSE(ticked.load());
        release = true;
    });
    // Runs on the test's thread and blocks here until the releaser has let the holder finish.
    e.readMeters();
    ticked = true;
    // Both threads use locals of this test by reference, so they must be joined before it returns.
    releaser.join();
    holder.join();
}

TEST_F(Ov6EditorTest, TheTimerRunsAtMeterUpdateMsecAndStopsWithTheWindow)
{
    writePrefs({{"MeterUpdateMsec", "100"}});
    processor.reset();
    processor = makeProcessor();
    // Built directly and not through open(), which would stop the timer this test is about.
    editor = std::make_unique<Ov6Editor>(*processor);
    EXPECT_TRUE(editor->isTimerRunning());
    EXPECT_EQ(editor->getTimerInterval(), 100);
    editor->setMeterUpdateMsec(250);
    EXPECT_EQ(editor->getTimerInterval(), 250);
    // Ticks from the message loop while audio has run.
    renderSine(-3.0f, 4096);
    // At an interval of 250 ms, 400 ms of messages leave room for a tick after the audio.
    runMessagesFor(400);
    EXPECT_NE(Ov6EditorTestAccess::inPeakTextL(*editor).getText(), "-96");
    editor.reset();
    // Runs the message loop once more with the window gone, so a timer still registered would fire
    // here.
    runMessagesFor(50);
}

TEST_F(Ov6EditorTest, WithoutTheSkinTheWindowOpensBlankAndItsButtonsStillToggle)
{
    const juce::File empty = home.getChildFile("no-skin");
    // Neither folder holds a skin, so each image lookup fails in both places.
    KaUtil::setSkinFoldersForTesting(empty.getChildFile("common"), empty.getChildFile("bundle"));
    KaLogSetLevel(1);
    LogCapture lines(1);
    Ov6Editor& e = open();
    // One line per film strip: the select button and the seven strips of the window, and the
    // tool bar's nine.
    EXPECT_EQ(lines.count("image load failed: "), 17);
    EXPECT_EQ(e.getWidth(), 561);
    EXPECT_EQ(e.getHeight(), 295);
    // Painting with every image missing draws no skin.
    const juce::Image shot = e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f);
    // The point lies within the left input bar, x 28 to 39 and y 111 to 255, so it shows that
    // neither the panel nor the bar drew anything.
    EXPECT_EQ(shot.getPixelAt(30, 150).getAlpha(), 0);
    juce::Button* limiter = Ov6EditorTestAccess::toggleButtons(e)[0];
    EXPECT_TRUE(limiter->getToggleState());
    limiter->triggerClick();
    // The click arrives through the message queue, so the loop has to run before the state is
    // read.
    runMessagesFor(50);
    EXPECT_FALSE(limiter->getToggleState());
    EXPECT_FLOAT_EQ(processor->getParam(1)->getValue(), 0.0f);
    KaLogSetLevel(0);
}

// Runs the same steps for two kinds of failed start-up. Both leave a processor without parameters,
// so any control that looks its parameter up finds none and has to cope with that.
TEST_F(Ov6EditorTest, AProcessorWhoseStartUpFailedStillGetsItsWindow)
{
    for (int config = 0; config < 2; ++config)
    {
        SCOPED_TRACE(config == 0 ? "no shell" : "shell without DSP object");
        // The window of the previous round goes before the processor it refers to.
        editor.reset();
        processor.reset();
        // The casts give both branches of the conditional a common type, which two pointers to
        // different derived classes do not have by themselves.
        processor = makeProcessor(config == 0 ? static_cast<KaProcessorConfig*>(new NoShellConfig())
                                              : static_cast<KaProcessorConfig*>(new RefusingShellConfig()));
        ASSERT_EQ(processor->getNumParams(), 0);
        Ov6Editor& e = open();
        EXPECT_EQ(e.getWidth(), 561);
        EXPECT_EQ(e.getHeight(), 295);
        e.timerCallback();
        e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f);
        using A = Ov6EditorTestAccess;
        // Controls without a parameter do nothing.
        e.buttonClicked(A::toggleButtons(e)[0]);
        e.buttonClicked(A::popupArrows(e)[1]);
        // A complete press, drag, release and double click, so each mouse path of a slider runs
        // once without a parameter behind it.
        KaMeterSlider& slider = A::thresholdSliderL(e);
        const auto handle = slider.getHandleBounds().getCentre().toFloat();
        slider.mouseDown(mouseEventAt(slider, handle));
        slider.mouseDrag(mouseEventAt(slider, handle.translated(0.0f, 30.0f)));
        slider.mouseUp(mouseEventAt(slider, handle.translated(0.0f, 30.0f)));
        slider.mouseDoubleClick(mouseEventAt(slider, handle));
        // Index 2 is out of range here, since there are no parameters; the call has to return
        // without touching one.
        e.parameterChanged(2);
        e.resetPeaks(0);
        EXPECT_EQ(A::inPeakTextL(e).getText(), "-96");
        // With no parameter there is no value to format, so the field stays empty.
        EXPECT_TRUE(A::editTexts(e)[0]->getText().isEmpty());
    }
}

TEST_F(Ov6EditorTest, TheProcessorBuildsTheWindowForTheHost)
{
    EXPECT_TRUE(processor->hasEditor());
    // Goes through the factory call a host uses. The caller owns the returned window, hence the
    // unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> created(processor->createEditor());
    ASSERT_NE(dynamic_cast<Ov6Editor*>(created.get()), nullptr);
    EXPECT_EQ(created->getWidth(), 561);
    // The window's preset manager is the processor's edit interface while it is open.
    EXPECT_NE(processor->getParamEditIFace(), nullptr);
    // Destroying the window must also withdraw it as edit interface, or the processor would be
    // left with a pointer to a dead object.
    created.reset();
    EXPECT_EQ(processor->getParamEditIFace(), nullptr);
}

TEST_F(Ov6EditorTest, EveryControlOfTheWindowHoldsItsTwinFromTheSkin)
{
    Ov6Editor& e = open();
    // The twin of each image the controls draw: twice the 1x image's size.
    auto twinOf = [](const juce::Image& twin, const juce::Image& base) { return KaHiResImage::isTwinOf(twin, base); };
    for (KaImageButton* b : Ov6EditorTestAccess::toggleButtons(e))
        EXPECT_TRUE(twinOf(b->getImage()->getTwin(), b->getImage()->getImage()));
    for (KaImageButton* b : Ov6EditorTestAccess::popupArrows(e))
        EXPECT_TRUE(twinOf(b->getImage()->getTwin(), b->getImage()->getImage()));
    // The tool bar draws from nine strips, the same nine that the test without a skin counts as
    // failed loads.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(twinOf(Ov6EditorTestAccess::menuBar(e).getStrip(i).getTwin(),
                           Ov6EditorTestAccess::menuBar(e).getStrip(i).getImage()))
            << "tool bar strip " << i;
    for (KaMeterBar* bar : {&Ov6EditorTestAccess::inBarL(e), &Ov6EditorTestAccess::outBarR(e), &Ov6EditorTestAccess::grBar(e)})
        EXPECT_TRUE(twinOf(bar->getTwin(), bar->getImage()));
    EXPECT_TRUE(twinOf(Ov6EditorTestAccess::background(e).getTwin(), Ov6EditorTestAccess::background(e).getImage()));
    // This accessor returns a pointer, unlike most above, so it is checked before the next line
    // follows it.
    ASSERT_NE(Ov6EditorTestAccess::ditherView(e), nullptr);
    EXPECT_TRUE(twinOf(Ov6EditorTestAccess::ditherView(e)->getPlotTwin(), Ov6EditorTestAccess::ditherView(e)->getPlotImage()));
}

// The window drawn at 125, 150 and 200 % shows the twins: where only the panel shows, it is
// the twin's drawing, resampled to the scale, not the 1x image's.
class Ov6EditorScaleTest : public Ov6EditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(Ov6EditorScaleTest, TheWindowDrawsFromTheTwins)
{
    Ov6Editor& e = open();
    // The parameter is a whole percentage: 125 becomes 1.25, and the 561 units then give a picture
    // 701 pixels wide.
    const float scale = (float) GetParam() / 100.0f;
    const juce::Image shot = e.createComponentSnapshot(e.getLocalBounds(), true, scale);
    EXPECT_EQ(shot.getWidth(), juce::roundToInt(561 * scale));
    const juce::Image twinPanel = juce::ImageFileFormat::loadFrom(skinDir().getChildFile("KestrineAudio_OV_panel@2x.png"));
    const juce::Image panel = juce::ImageFileFormat::loadFrom(skinDir().getChildFile("KestrineAudio_OV_panel.png"));
    ASSERT_TRUE(twinPanel.isValid() && panel.isValid());
    // Both images drawn to the scale: on the label "THRESHOLD" the shot is as sharp as the
    // twin's rendering, sharper than the 1x image's.
    auto rendered = [&](const juce::Image& source) {
        juce::Image out(juce::Image::ARGB, shot.getWidth(), shot.getHeight(), true);
        juce::Graphics g(out);
        // Lets both sources be drawn to the same 561 x 295 rectangle: the twin is resampled down
        // to the scale, or matches it at 200 %, while the 1x image is blown up.
        g.addTransform(juce::AffineTransform::scale(scale));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(source, juce::Rectangle<float>(0.0f, 0.0f, 561.0f, 295.0f));
        return out;
    };
    const juce::Image fromTwin = rendered(twinPanel), from1x = rendered(panel);
    // The label's place in unscaled units, moved to the shot's pixels. At 200 % it becomes x 40, y
    // 558, 136 wide and 22 high.
    const juce::Rectangle<int> label = (juce::Rectangle<float>(20.0f, 279.0f, 68.0f, 11.0f) * scale).toNearestInt();
    // Sharpness: the summed brightness steps between neighbours across the label.
    auto steps = [&label](const juce::Image& image) {
        // Each pixel is compared with its right and its lower neighbour. Blurred edges spread over
        // several pixels and lose contrast in thin strokes, so a sharper picture sums higher.
        double sum = 0.0;
        for (int y = label.getY(); y < label.getBottom(); ++y)
            for (int x = label.getX(); x < label.getRight(); ++x)
                sum += std::abs(image.getPixelAt(x + 1, y).getBrightness() - image.getPixelAt(x, y).getBrightness()) +
                       std::abs(image.getPixelAt(x, y + 1).getBrightness() - image.getPixelAt(x, y).getBrightness());
        return sum;
    };
    const double shotSteps = steps(shot), twinSteps = steps(fromTwin), oneSteps = steps(from1x);
    SCOPED_TRACE(juce::String(shotSteps) + " " + juce::String(twinSteps) + " " + juce::String(oneSteps));
    // The shot must be more than three times nearer to the twin than to the 1x image. With sums of
    // 100 for the twin and 70 for the 1x image, a shot of 95 passes (15 < 25) and one of 90 fails
    // (30 < 20 is false).
    EXPECT_LT(std::abs(shotSteps - twinSteps) * 3.0, std::abs(shotSteps - oneSteps));
}

// The suffix spells out "Percent", as in At125Percent, because GoogleTest accepts letters, digits
// and underscores in these names but no % sign.
INSTANTIATE_TEST_SUITE_P(Scales, Ov6EditorScaleTest, ::testing::Values(125, 150, 200),
                         [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param) + "Percent"; });

TEST_F(Ov6EditorTest, TheTwinsAreFoundInTheCommonFolderFirstThenInTheBundle)
{
    const juce::File common = home.getChildFile("common"), bundle = home.getChildFile("bundle");
    ASSERT_TRUE(common.createDirectory() && bundle.createDirectory());
    // At first the bundle alone holds the twin, so the lookup has to go past the empty common
    // folder.
    ASSERT_TRUE(skinDir().getChildFile("KestrineAudio_OV_panel@2x.png").copyFileTo(bundle.getChildFile("KestrineAudio_OV_panel@2x.png")));
    KaUtil::setSkinFoldersForTesting(common, bundle);
    EXPECT_EQ(KaUtil::getSkinTwinFile("KestrineAudio_OV_panel.png"), bundle.getChildFile("KestrineAudio_OV_panel@2x.png"));
    // With a copy in both folders the common one wins. The folders are not set again in between,
    // so the lookup must check the disk on each call and not remember its first answer.
    ASSERT_TRUE(skinDir().getChildFile("KestrineAudio_OV_panel@2x.png").copyFileTo(common.getChildFile("KestrineAudio_OV_panel@2x.png")));
    EXPECT_EQ(KaUtil::getSkinTwinFile("KestrineAudio_OV_panel.png"), common.getChildFile("KestrineAudio_OV_panel@2x.png"));
    // The @2x mark goes before the extension, not after it; this call deals with the name alone
    // and needs no such file on disk.
    EXPECT_EQ(KaUtil::getSkinTwinName("KestrineAudio_STANDARDS_TB_TOOLS_2st.png"), "KestrineAudio_STANDARDS_TB_TOOLS_2st@2x.png");
}
