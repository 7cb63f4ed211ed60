// The editor base: parameter recall, the window preferences, the interface scale, the shared
// tooltip window and the focus traverser.
#include "PresetTestSupport.h"

#include "FxUIParam.h"
#include "KaParameter.h"

#include <cmath>
#include <limits>

namespace
{
// Records value changes as (index, normalised value) pairs in order of arrival; gestures are not
// recorded.
class ParamListener : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged(int index, float value) override { changes.emplace_back(index, value); }
    void parameterGestureChanged(int, bool) override {}
    std::vector<std::pair<int, float>> changes;
};

// A bare editor without preset managers.
class BareEditor : public KaEditor
{
public:
    using KaEditor::KaEditor;
    // Both overrides only record what they are given, so a test can check the value and also how
    // often it was sent.
    void setKnobDragMode(int mode) override { knobDragModes.push_back(mode); }
    void setMeterUpdateMsec(int msec) override { meterUpdateMsecs.push_back(msec); }
    std::vector<int> knobDragModes;
    std::vector<int> meterUpdateMsecs;
};

// Gives each test a processor of its own. Editors are locals of the test bodies, so they are gone
// before TearDown deletes the processor they refer to.
class EditorTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        processor = createProcessor();
        ASSERT_NE(processor, nullptr);
    }
    void TearDown() override
    {
        // The scale belongs to the process-wide Desktop, not to an editor. Left alone, it would
        // carry over into the next test.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
        processor.reset();
        PresetTest::TearDown();
    }
    std::unique_ptr<KaProcessor> processor;
};
} // namespace

TEST_F(EditorTest, ApplyParamValueSetsTheParameterAndTellsTheHost)
{
    BareEditor editor(*processor);
    ParamListener listener;
    KaParameter* threshold = processor->getParam(2);
    threshold->addListener(&listener);

    editor.applyParamValue(2, -6.0f);

    // The parameter stores a normalised value, the editor takes a plain one: on a linear scale
    // from -36 to 0, -6 lies at (-6 + 36) / 36 = 5/6.
    EXPECT_NEAR(threshold->getValue(), 5.0f / 6.0f, 1e-6f);
    EXPECT_FLOAT_EQ(threshold->getPlainValue(), -6.0f);
    // One call must give exactly one notification. The assertion also stops the test before
    // changes[0] is read from an empty list.
    ASSERT_EQ(listener.changes.size(), 1u);
    EXPECT_EQ(listener.changes[0].first, 2);
    EXPECT_NEAR(listener.changes[0].second, 5.0f / 6.0f, 1e-6f);
    // The listener is a local, while the parameter lives on until TearDown, so it must be detached
    // here.
    threshold->removeListener(&listener);
}

// Finite values beyond either end land on that end, 0 or 1 once normalised, and are not refused.
TEST_F(EditorTest, ApplyParamValueClampsToTheRange)
{
    BareEditor editor(*processor);
    editor.applyParamValue(2, -100.0f);
    EXPECT_FLOAT_EQ(processor->getParam(2)->getValue(), 0.0f);
    editor.applyParamValue(2, 50.0f);
    EXPECT_FLOAT_EQ(processor->getParam(2)->getValue(), 1.0f);
}

TEST_F(EditorTest, ApplyParamValueIgnoresBadIndicesAndValues)
{
    BareEditor editor(*processor);
    const std::vector<float> before = plainValues(*processor);
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities must leave the value alone; an infinity is not pulled to an end of
    // the range as a finite value is.
    const std::pair<int, float> cases[] = {
        {10, -12.0f}, {-1, -12.0f}, {1000, 0.0f}, {2, std::nanf("")}, {2, inf}, {2, -inf}};
    for (const auto& c : cases)
    {
        editor.applyParamValue(c.first, c.second);
        // Comparing the full list also catches a write that lands on another parameter. A stored
        // NaN would fail too, since NaN never equals itself.
        EXPECT_EQ(plainValues(*processor), before) << "index " << c.first << " value " << c.second;
    }
}

TEST_F(EditorTest, GetParamIsNullOutsideTheList)
{
    BareEditor editor(*processor);
    EXPECT_EQ(editor.getParam(-1), nullptr);
    // The count is itself the first index past the end, so count - 1 is the last one that gives a
    // parameter.
    const int count = processor->getNumParams();
    EXPECT_EQ(editor.getParam(count), nullptr);
    EXPECT_EQ(editor.getParam(0), processor->getParam(0));
    EXPECT_EQ(editor.getParam(count - 1), processor->getParam(count - 1));
}

TEST_F(EditorTest, WithoutParametersNothingIsApplied)
{
    std::unique_ptr<KaProcessor> bare = makeProcessor(new NoShellConfig());
    ASSERT_EQ(bare->getNumParams(), 0);
    BareEditor editor(*bare);
    // Even index 0 is outside an empty list; the call must simply return.
    editor.applyParamValue(0, 1.0f);
    EXPECT_EQ(editor.getParam(0), nullptr);
}

TEST_F(EditorTest, ReadPreferencesCorrectsEachKey)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> keys;
        int knobDragMode;
        int meterMsec;
        int logLevel;
        float scale;
    };
    // The first case has no keys and shows the defaults. In the next two, values outside the range
    // move to its nearer end: drag mode 7 becomes 3, 5 ms becomes 20, 10000 ms becomes 500, log
    // level 9 becomes 5. A scale of 0 or -5 falls back to 100 percent instead. The last case is in
    // range throughout, and 125 percent gives a factor of 1.25.
    const Case cases[] = {
        {{}, 2, 50, 0, 1.0f},
        {{{"KnobDragMode", "7"}, {"MeterUpdateMsec", "5"}, {"LogLevel", "9"}, {"InterfaceScale", "0"}}, 3, 20, 5, 1.0f},
        {{{"KnobDragMode", "-1"}, {"MeterUpdateMsec", "10000"}, {"LogLevel", "-3"}, {"InterfaceScale", "-5"}},
         0, 500, 0, 1.0f},
        {{{"KnobDragMode", "1"}, {"MeterUpdateMsec", "250"}, {"LogLevel", "4"}, {"InterfaceScale", "125"}}, 1, 250, 4,
         1.25f},
    };
    for (const Case& c : cases)
    {
        // The old processor goes before the file is rewritten and the new one comes after, so it
        // starts with this case's keys.
        processor.reset();
        writePrefs(c.keys);
        processor = createProcessor();
        BareEditor editor(*processor);
        editor.setDefaultBaseSize();
        editor.readPreferences();
        // One read sends each setting to the editor exactly once.
        ASSERT_EQ(editor.knobDragModes.size(), 1u);
        EXPECT_EQ(editor.knobDragModes[0], c.knobDragMode);
        ASSERT_EQ(editor.meterUpdateMsecs.size(), 1u);
        EXPECT_EQ(editor.meterUpdateMsecs[0], c.meterMsec);
        EXPECT_EQ(KaLogGetLevel(), c.logLevel);
        EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
        // The window keeps its unscaled size at every scale.
        EXPECT_EQ(editor.getWidth(), 561);
        EXPECT_EQ(editor.getHeight(), 295);
        // Puts the shared factor back so that the next case does not start from this one's scale.
        juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    }
}

TEST_F(EditorTest, SetInterfaceScaleReappliesTheBaseSize)
{
    BareEditor editor(*processor);
    editor.setDefaultBaseSize();
    // A wrong size on purpose: the next call changes no scale, yet must still bring back 561 x
    // 295.
    editor.setSize(100, 100);
    editor.setInterfaceScale(100); // already in force
    EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    EXPECT_EQ(editor.getWidth(), 561);
    EXPECT_EQ(editor.getHeight(), 295);
    editor.setInterfaceScale(150);
    EXPECT_FLOAT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_EQ(editor.getWidth(), 561);
    // Repeated with 150 percent in force: the base size comes back unscaled.
    editor.setSize(10, 10);
    editor.restoreBaseSize();
    EXPECT_EQ(editor.getWidth(), 561);
    EXPECT_EQ(editor.getHeight(), 295);
}

TEST_F(EditorTest, EditorsShareOneTooltipWindow)
{
    auto first = std::make_unique<BareEditor>(*processor);
    std::unique_ptr<KaProcessor> other = createProcessor();
    auto second = std::make_unique<BareEditor>(*other);
    {
        const juce::SharedResourcePointer<juce::TooltipWindow> probe;
        // Two editors and the probe itself make 3. The probe holds a reference too, so each one
        // lives in a short block and cannot keep the window alive.
        EXPECT_EQ(probe.getReferenceCount(), 3);
    }
    // Kept only to compare addresses later; it holds no reference.
    juce::TooltipWindow* shared = nullptr;
    {
        const juce::SharedResourcePointer<juce::TooltipWindow> probe;
        shared = &probe.getObject();
    }
    first.reset();
    {
        const juce::SharedResourcePointer<juce::TooltipWindow> probe;
        // The second editor and the probe remain, and the window is still the same object.
        EXPECT_EQ(probe.getReferenceCount(), 2);
        EXPECT_EQ(&probe.getObject(), shared);
    }
    second.reset();
    // The last editor took the window with it; a new one makes a new window.
    auto third = std::make_unique<BareEditor>(*processor);
    const juce::SharedResourcePointer<juce::TooltipWindow> probe;
    // The third editor and this probe; a reference left behind by an earlier editor would make it
    // 3.
    EXPECT_EQ(probe.getReferenceCount(), 2);
}

TEST_F(EditorTest, FocusGoesToNoChildByDefault)
{
    BareEditor editor(*processor);
    // Declared after the editor, so the buttons are destroyed first and leave its child list while
    // it still exists.
    juce::TextButton a("a");
    juce::TextButton b("b");
    // Both buttons accept focus, so the null default below is the traverser's choice and not a
    // lack of candidates.
    a.setWantsKeyboardFocus(true);
    b.setWantsKeyboardFocus(true);
    editor.addAndMakeVisible(a);
    editor.addAndMakeVisible(b);
    editor.setDefaultBaseSize();

    const std::unique_ptr<juce::ComponentTraverser> traverser = editor.createKeyboardFocusTraverser();
    ASSERT_NE(dynamic_cast<KaKeyboardFocusTraverser*>(traverser.get()), nullptr);
    EXPECT_EQ(traverser->getDefaultComponent(&editor), nullptr);
    // Tab order among the focusable children stays JUCE's.
    const auto all = traverser->getAllComponents(&editor);
    ASSERT_EQ(all.size(), 2u);
    // Neither button has bounds or an explicit focus order, so the order in which they were added
    // decides.
    EXPECT_EQ(traverser->getNextComponent(&a), &b);
}
