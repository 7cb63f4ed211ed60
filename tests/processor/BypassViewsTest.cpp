// "Enable" and the bypass parameter are two views of one record: whichever side changes
// either (the tool bar's bypass button through the preset manager, the host's set of either
// view on its message thread, host automation on the audio thread), listeners of both
// parameters hear of it, as JUCE's VST3 wrapper does on the host's behalf.
#include "ProcessorTestSupport.h"

#include "KaParameter.h"
#include "KaPluginPresetMgr.h"
#include "KaProductInfo.h"
#include "MessagePump.h"

#include <thread>
#include <vector>

namespace
{
// What the host hears of one parameter.
class HeardParam : public juce::AudioProcessorParameter::Listener
{
public:
    explicit HeardParam(juce::AudioProcessorParameter& p) : param(p) { param.addListener(this); }
    ~HeardParam() override { param.removeListener(this); }
    void parameterValueChanged(int, float newValue) override { values.push_back(newValue); }
    void parameterGestureChanged(int, bool starting) override { gestures.push_back(starting); }

    juce::AudioProcessorParameter& param;
    std::vector<float> values;
    std::vector<bool> gestures;
};

void pump(int milliseconds)
{
    runMessagesFor(milliseconds);
}
} // namespace

class BypassViewsTest : public StartedProcessorTest
{
protected:
    void SetUp() override
    {
        StartedProcessorTest::SetUp();
        enableParam = processor->getParam(kKaProductInfo.bypassIndex);
        bypassParam = processor->getBypassParameter();
        ASSERT_NE(enableParam, nullptr);
        ASSERT_NE(bypassParam, nullptr);
        enable = std::make_unique<HeardParam>(*enableParam);
        bypass = std::make_unique<HeardParam>(*bypassParam);
    }
    void TearDown() override
    {
        enable.reset();
        bypass.reset();
        StartedProcessorTest::TearDown();
    }

    KaParameter* enableParam = nullptr;
    juce::AudioProcessorParameter* bypassParam = nullptr;
    std::unique_ptr<HeardParam> enable;
    std::unique_ptr<HeardParam> bypass;
};

TEST_F(BypassViewsTest, TheBypassButtonTellsBothViewsInsideOneGesture)
{
    // The tool bar's handler: the preset manager's setBypassed.
    KaPluginPresetMgr* model = processor->getPluginPresetMgr();
    model->setBypassed(true);
    EXPECT_EQ(enable->values, std::vector<float>{0.0f});
    EXPECT_EQ(bypass->values, std::vector<float>{1.0f});
    EXPECT_EQ(enable->gestures, (std::vector<bool>{true, false}));
    EXPECT_EQ(bypass->gestures, (std::vector<bool>{true, false}));

    model->setBypassed(false);
    EXPECT_EQ(enable->values, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(bypass->values, (std::vector<float>{1.0f, 0.0f}));
    // Told once each: nothing is left to announce later.
    pump(3 * KaProcessor::kBypassAnnounceMs);
    EXPECT_EQ(enable->values.size(), 2u);
    EXPECT_EQ(bypass->values.size(), 2u);
}

TEST_F(BypassViewsTest, AHostSetOfEitherViewReachesTheOtherOnTheMessageLoop)
{
    struct Case
    {
        const char* what;
        bool setBypassView;
        float value;
        float enableHeard;
        float bypassHeard;
    };
    const Case cases[] = {
        {"host bypasses", true, 1.0f, 0.0f, 1.0f},
        {"host enables through the bypass view", true, 0.0f, 1.0f, 0.0f},
        {"host sets Enable off", false, 0.0f, 0.0f, 1.0f},
        {"host sets Enable on", false, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        enable->values.clear();
        bypass->values.clear();
        // JUCE's wrapper: the set, then the set view's own listeners.
        (c.setBypassView ? *bypassParam : static_cast<juce::AudioProcessorParameter&>(*enableParam))
            .setValueNotifyingHost(c.value);
        pump(5 * KaProcessor::kBypassAnnounceMs);
        ASSERT_FALSE(enable->values.empty()) << c.what;
        ASSERT_FALSE(bypass->values.empty()) << c.what;
        EXPECT_EQ(enable->values.back(), c.enableHeard) << c.what;
        EXPECT_EQ(bypass->values.back(), c.bypassHeard) << c.what;
        EXPECT_EQ(enable->values.size() + bypass->values.size(), 2u) << c.what;
    }
}

TEST_F(BypassViewsTest, AutomationOnAnotherThreadIsAnnouncedOnTheMessageThread)
{
    std::thread audio([this] { bypassParam->setValue(1.0f); });
    audio.join();
    EXPECT_TRUE(enable->values.empty()); // nothing is told from the audio thread
    pump(5 * KaProcessor::kBypassAnnounceMs);
    EXPECT_EQ(enable->values, std::vector<float>{0.0f});
    EXPECT_EQ(processor->getParamPlain(kKaProductInfo.bypassIndex), 0.0f);
}

TEST_F(BypassViewsTest, NoChangeAndAStateRestoreAnnounceNothing)
{
    bypassParam->setValue(0.0f); // already not bypassed
    enableParam->setValue(1.0f);
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    bypassParam->setValue(1.0f);
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    pump(5 * KaProcessor::kBypassAnnounceMs);
    EXPECT_TRUE(enable->values.empty());
    EXPECT_TRUE(bypass->values.empty());
    EXPECT_EQ(processor->getParamPlain(kKaProductInfo.bypassIndex), 1.0f);
}
