// Parameter access by index and who hears of each change: the host (processor listeners and
// the bypass parameter's listeners), the latency report and the attached edit interface;
// the gesture list; the "Default" values after start-up and after a re-creation.
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaLog.h"
#include "KaParameter.h"
#include "KaProductInfo.h"
#include "KafxC.h"
#include "ParamEditIFace.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::string num(float value)
{
    return juce::String(value, 4).toStdString();
}

// Records every call of the edit interface; edits do not nest (the first endEdit closes).
class RecordingEditIFace : public ParamEditIFace
{
public:
    void beginEdit() override
    {
        calls.push_back("begin");
        editing = true;
    }
    void paramChanged(int index, float plainValue, bool fromProcessor) override
    {
        calls.push_back("changed " + std::to_string(index) + " " + num(plainValue) +
                        (fromProcessor ? " p" : " e"));
    }
    void endEdit() override
    {
        calls.push_back("end");
        editing = false;
    }
    bool isEditing() override { return editing; }

    std::vector<std::string> calls;
    bool editing = false;
};

// What the host hears: value changes and gestures of the listed parameters (through the
// processor's listeners), value changes of the bypass parameter (through its own listener,
// as JUCE's wrapper listens to it) and latency reports with the latency at that moment.
class HostRecorder : public juce::AudioProcessorListener, public juce::AudioProcessorParameter::Listener
{
public:
    explicit HostRecorder(KaProcessor& p) : processor(p)
    {
        processor.addListener(this);
        if (auto* bypass = processor.getBypassParameter())
            bypass->addListener(this);
    }
    ~HostRecorder() override
    {
        processor.removeListener(this);
        if (auto* bypass = processor.getBypassParameter())
            bypass->removeListener(this);
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        events.push_back("value " + std::to_string(index) + " " + num(value));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            events.push_back("latency " + std::to_string(processor.getLatencySamples()));
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("gesture begin " + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("gesture end " + std::to_string(index));
    }
    void parameterValueChanged(int, float value) override { events.push_back("bypass " + num(value)); }
    void parameterGestureChanged(int, bool) override {}

    KaProcessor& processor;
    std::vector<std::string> events;
};

using Strings = std::vector<std::string>;

class ParamAccessTest : public StartedProcessorTest
{
};

// One way of setting a parameter, with what it must tell.
struct SetPath
{
    const char* name;
    std::function<void(KaProcessor&, int index, float plain)> set;
    bool hostTold;
    bool latencyReported;
    bool editReported;
};

const SetPath kPaths[] = {
    {"setParamNormalisedNotifying",
     [](KaProcessor& p, int i, float plain)
     { p.setParamNormalisedNotifying(i, p.getParam(i)->toNormalised(plain)); },
     true, true, true},
    {"setParamPlainNotifying", [](KaProcessor& p, int i, float plain) { p.setParamPlainNotifying(i, plain); },
     true, true, true},
    {"setParamPlain", [](KaProcessor& p, int i, float plain) { p.setParamPlain(i, plain); }, true, true,
     false},
    {"setParamNormalisedQuiet",
     [](KaProcessor& p, int i, float plain)
     { p.setParamNormalisedQuiet(i, p.getParam(i)->toNormalised(plain)); },
     false, true, false},
    {"KaParameter::setValue alone",
     [](KaProcessor& p, int i, float plain) { p.getParam(i)->setValue(p.getParam(i)->toNormalised(plain)); },
     false, false, false},
};
} // namespace

TEST_F(ParamAccessTest, EachPathTellsExactlyItsListenersOfAThresholdEdit)
{
    for (const SetPath& path : kPaths)
    {
        SCOPED_TRACE(path.name);
        processor->setParamPlain(2, -6.0f);
        RecordingEditIFace edits;
        processor->setParamEditIFace(&edits);
        HostRecorder host(*processor);

        path.set(*processor, 2, -18.0f); // normalised 0.5

        EXPECT_EQ(processor->getParamPlain(2), -18.0f);
        EXPECT_FLOAT_EQ(processor->getParamNormalised(2), 0.5f);
        EXPECT_EQ(host.events, path.hostTold ? Strings{"value 2 0.5000"} : Strings{});
        // An edit outside an open edit is its own bracket.
        EXPECT_EQ(edits.calls,
                  path.editReported ? (Strings{"begin", "changed 2 -18.0000 p", "end"}) : Strings{});
        processor->setParamEditIFace(nullptr);
    }
}

TEST_F(ParamAccessTest, LatencyIsReReportedOnlyByTheProcessorsOwnSetters)
{
    for (const SetPath& path : kPaths)
    {
        SCOPED_TRACE(path.name);
        processor->setParamPlain(1, 1.0f);
        ASSERT_EQ(processor->getLatencySamples(), 144);
        HostRecorder host(*processor);

        path.set(*processor, 1, 0.0f); // "Limiter Enable" off

        EXPECT_EQ(processor->getEffect()->getLatency(), 0);
        EXPECT_EQ(processor->getLatencySamples(), path.latencyReported ? 0 : 144);
        const int reports = static_cast<int>(std::count(host.events.begin(), host.events.end(), "latency 0"));
        EXPECT_EQ(reports, path.latencyReported ? 1 : 0);
    }
    // Parameters without the latency flag never re-report.
    processor->setParamPlain(1, 1.0f);
    HostRecorder host(*processor);
    processor->setParamNormalisedNotifying(2, 0.1f);
    processor->setParamPlain(6, 20.0f);
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "latency 144"), 0);
}

TEST_F(ParamAccessTest, EditsInsideAnOpenEditArePlainReports)
{
    RecordingEditIFace edits;
    processor->setParamEditIFace(&edits);
    processor->beginPresetEdit();
    processor->setParamPlainNotifying(3, 250.0f);
    processor->setParamPlainNotifying(6, 24.0f);
    processor->endPresetEdit();
    EXPECT_EQ(edits.calls, (Strings{"begin", "changed 3 250.0000 p", "changed 6 24.0000 p", "end"}));
    // Reports carry the record's value after its clamp, in plain units.
    edits.calls.clear();
    processor->setParamPlainNotifying(6, 99.0f);
    EXPECT_EQ(edits.calls, (Strings{"begin", "changed 6 24.0000 p", "end"}));
    processor->setParamEditIFace(nullptr);
    processor->beginPresetEdit(); // nothing attached: nothing to call
    processor->endPresetEdit();
    EXPECT_EQ(edits.calls.size(), 3u);
}

TEST_F(ParamAccessTest, EnableOffFromTheEditorMovesTheBypassAndIsReportedOnce)
{
    RecordingEditIFace edits;
    processor->setParamEditIFace(&edits);
    HostRecorder host(*processor);
    processor->setParamNormalisedNotifying(0, 0.0f);

    EXPECT_EQ(processor->getParamPlain(0), 0.0f);
    EXPECT_EQ(processor->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ(host.events, (Strings{"value 0 0.0000", "bypass 1.0000"}));
    EXPECT_EQ(edits.calls, (Strings{"begin", "changed 0 0.0000 p", "end"}));
    EXPECT_EQ(capture->count("KaBypassParameter::setValue 1.000000"), 1);

    // And back on through the plain setter.
    host.events.clear();
    processor->setParamPlainNotifying(0, 1.0f);
    EXPECT_EQ(host.events, (Strings{"value 0 1.0000", "bypass 0.0000"}));
    EXPECT_EQ(processor->getBypassParameter()->getValue(), 0.0f);
    processor->setParamEditIFace(nullptr);
}

TEST_F(ParamAccessTest, WithNoEditorTheBypassIsStillKeptInStep)
{
    HostRecorder host(*processor);
    processor->setParamNormalisedNotifying(0, 0.0f);
    EXPECT_EQ(host.events, (Strings{"value 0 0.0000", "bypass 1.0000"}));
    EXPECT_EQ(processor->getBypassParameter()->getValue(), 1.0f);
    // Paths without an edit report leave the bypass parameter unannounced.
    host.events.clear();
    processor->setParamPlain(0, 1.0f);
    EXPECT_EQ(host.events, (Strings{"value 0 1.0000"}));
    // Other parameters never touch it.
    host.events.clear();
    processor->setParamNormalisedNotifying(5, 1.0f);
    EXPECT_EQ(host.events, (Strings{"value 5 1.0000"}));
}

TEST_F(ParamAccessTest, GestureOverSeveralParametersBeginsAndEndsEachOnce)
{
    RecordingEditIFace edits;
    processor->setParamEditIFace(&edits);
    HostRecorder host(*processor);

    processor->addParamToGesture(2);
    processor->beginParamGesture();
    processor->setParamNormalisedNotifying(2, 0.5f);
    // A second drag start, on another parameter and on the first one again, before the end.
    processor->addParamToGesture(4);
    processor->beginParamGesture();
    processor->addParamToGesture(2);
    processor->beginParamGesture();
    processor->setParamNormalisedNotifying(4, 0.5f);
    processor->endParamGesture();

    EXPECT_EQ(host.events, (Strings{"gesture begin 2", "value 2 0.5000", "gesture begin 4", "value 4 0.5000",
                                    "gesture end 2", "gesture end 4"}));
    ASSERT_GE(edits.calls.size(), 2u);
    EXPECT_EQ(edits.calls.front(), "begin");
    EXPECT_EQ(edits.calls.back(), "end");
    // Movements inside the gesture are plain reports, in one undo step.
    EXPECT_EQ(std::count(edits.calls.begin(), edits.calls.end(), "end"), 1);
    EXPECT_EQ(std::count(edits.calls.begin(), edits.calls.end(), "changed 2 -18.0000 p"), 1);
    EXPECT_FALSE(edits.editing);

    // The list is empty again: the next drag begins its parameter anew.
    host.events.clear();
    processor->addParamToGesture(2);
    processor->beginParamGesture();
    processor->endParamGesture();
    EXPECT_EQ(host.events, (Strings{"gesture begin 2", "gesture end 2"}));
    processor->setParamEditIFace(nullptr);
}

TEST_F(ParamAccessTest, EndingAnEmptyGestureOnlyEndsTheEdit)
{
    RecordingEditIFace edits;
    processor->setParamEditIFace(&edits);
    HostRecorder host(*processor);
    processor->addParamToGesture(-1); // a control without a parameter
    processor->addParamToGesture(kKaProductInfo.numParams); // outside the list
    processor->beginParamGesture();
    processor->endParamGesture();
    EXPECT_EQ(host.events, Strings{});
    EXPECT_EQ(edits.calls, (Strings{"begin", "end"}));
    processor->setParamEditIFace(nullptr);

    // Without an interface the host gestures still run.
    processor->addParamToGesture(3);
    processor->beginParamGesture();
    processor->endParamGesture();
    EXPECT_EQ(host.events, (Strings{"gesture begin 3", "gesture end 3"}));
}

TEST_F(ParamAccessTest, NamesTextsAndRecordsByIndex)
{
    EXPECT_EQ(processor->getParamName(2), "Threshold");
    EXPECT_EQ(processor->getParamText(2), "-6.0");
    EXPECT_EQ(processor->getParamText(7), "44.1 kHz Shape2");
    processor->setParamPlain(5, 1.0f);
    EXPECT_EQ(processor->getParamText(5), "On");
    EXPECT_EQ(processor->getParamRecord(-1), nullptr);
    const int past = kKaProductInfo.numParams;
    EXPECT_EQ(processor->getParamRecord(past), nullptr);
    EXPECT_EQ(processor->getParamRecord(past - 1), processor->getParam(past - 1)->getRecord());
    EXPECT_EQ(processor->getParam(-1), nullptr);
    EXPECT_EQ(processor->getParam(past), nullptr);
    // Indices outside the list are ignored.
    HostRecorder host(*processor);
    processor->setParamNormalisedNotifying(past, 0.5f);
    processor->setParamPlain(-1, 0.5f);
    EXPECT_EQ(processor->getParamPlain(past), 0.0f);
    EXPECT_EQ(processor->getParamName(-3), "");
    EXPECT_EQ(host.events, Strings{});
}

TEST_F(ParamAccessTest, ValuesThatAreNoNumbersReachNobody)
{
    RecordingEditIFace edits;
    processor->setParamEditIFace(&edits);
    HostRecorder host(*processor);
    processor->setParamNormalisedNotifying(2, std::numeric_limits<float>::quiet_NaN());
    processor->setParamPlainNotifying(2, std::numeric_limits<float>::infinity());
    processor->setParamPlain(2, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(processor->getParamPlain(2), -6.0f);
    EXPECT_EQ(host.events, Strings{});
    EXPECT_EQ(edits.calls, Strings{});
    processor->setParamEditIFace(nullptr);
}

TEST_F(ParamAccessTest, AutomatableRuleMatchesTheHostParameters)
{
    for (int i = 0; i < kKaProductInfo.numParams; ++i)
        EXPECT_EQ(processor->isParamAutomatable(processor->getParam(i)), i != 0) << i;
    EXPECT_TRUE(processor->isParamAutomatable(processor->getBypassParameter()));
}

TEST_F(ParamAccessTest, DefaultValuesAfterStartUpAndAfterARecreationAtANewRate)
{
    const std::vector<float> preset = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1, 0};
    // The host sees the same values as its defaults.
    for (int i = 0; i < kKaProductInfo.numParams; ++i)
        EXPECT_FLOAT_EQ(processor->getParam(i)->getDefaultValue(),
                        processor->getParam(i)->toNormalised(preset[i]))
            << i;
    EXPECT_EQ(processor->getBypassParameter()->getDefaultValue(), 0.0f);

    // Spoil every default and move a few values; a re-creation makes the defaults the
    // "Default" preset's again and keeps the values.
    for (int i = 0; i < kKaProductInfo.numParams; ++i)
        processor->getParamRecord(i)->defaultValue = processor->getParam(i)->getMinPlain();
    processor->setParamPlain(2, -20.0f);
    processor->setParamPlain(6, 8.0f);
    processor->prepareToPlay(96000.0, 256);
    ASSERT_EQ(processor->getEffect()->context->sampRate, 96000.0f);
    for (int i = 0; i < kKaProductInfo.numParams; ++i)
        EXPECT_EQ(processor->getParamRecord(i)->defaultValue, preset[i]) << i;
    EXPECT_NEAR(processor->getParamPlain(2), -20.0f, 1e-4f);
    EXPECT_EQ(processor->getParamPlain(6), 8.0f);
    for (int i : {0, 1, 3, 4, 5, 7, 8, 9, 10})
        EXPECT_NEAR(processor->getParamPlain(i), preset[static_cast<size_t>(i)], 1e-3f) << i;

    // Applying the values sets the records, without telling anyone.
    HostRecorder host(*processor);
    processor->applyDefaultPresetValues();
    EXPECT_EQ(plainValues(*processor), preset);
    EXPECT_EQ(host.events, Strings{});
}

TEST_F(ParamAccessTest, WithoutParametersEveryIndexOperationIsANoOp)
{
    struct NoShellConfig : Ov6ProcessorConfig
    {
        KafxC* createEffect() override { return nullptr; }
    };
    auto bare = makeProcessor(new NoShellConfig());
    EXPECT_EQ(bare->getNumParams(), 0);
    EXPECT_EQ(bare->getParam(0), nullptr);
    EXPECT_EQ(bare->getParamRecord(0), nullptr);
    RecordingEditIFace edits;
    bare->setParamEditIFace(&edits);
    bare->setParamNormalisedNotifying(0, 0.0f);
    bare->setParamPlainNotifying(0, 0.0f);
    bare->setParamNormalisedQuiet(0, 0.0f);
    bare->applyDefaultPresetValues();
    bare->applyDefaultPresetAsDefaults();
    EXPECT_EQ(bare->getParamNormalised(0), 0.0f);
    EXPECT_EQ(bare->getParamText(0), "");
    EXPECT_EQ(edits.calls, Strings{});
    bare->setParamEditIFace(nullptr);
}
