// Bus layouts, preparation and re-creation of the DSP object, refused formats, the block
// call and the reported latency.
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaMaxiC.h"
#include "KaParameter.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// Counts the latency reports the host would get and whether paramLock was held meanwhile.
class LatencyListener : public juce::AudioProcessorListener
{
public:
    // Counting starts here, so latency reports from earlier preparation are left out. The
    // processor must outlive the listener, which unregisters itself in its destructor.
    explicit LatencyListener(KaProcessor& p) : processor(p) { processor.addListener(this); }
    ~LatencyListener() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.latencyChanged)
            return;
        ++reports;
        bool held = false;
        // The lock is tried from a second thread because a re-entrant lock would let its owner in
        // again and so look free from the reporting thread.
        std::thread other(
            [&]
            {
                // A successful try has to be undone on this same thread, or the processor would
                // find its own lock taken.
                held = !processor.getParamLock().tryEnter();
                if (!held)
                    processor.getParamLock().exit();
            });
        // Joining before held is read makes the plain bool sufficient.
        other.join();
        if (held)
            ++reportsUnderLock;
    }

    KaProcessor& processor;
    int reports = 0;
    int reportsUnderLock = 0;
};

// The phase advances once per sample frame and belongs to the caller, so the sine runs on across
// blocks without a jump and is the same in all channels. At 0.05 radians per sample, one period
// takes about 126 samples.
void fillSine(juce::AudioBuffer<float>& buffer, float amplitude, int& phase)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, amplitude * std::sin(0.05f * static_cast<float>(phase)));
}

// The largest absolute sample of any channel, or 0 for a buffer without channels.
float peakOf(const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max(peak, buffer.getMagnitude(ch, 0, buffer.getNumSamples()));
    return peak;
}

juce::AudioProcessor::BusesLayout layoutOf(const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}
} // namespace

class AudioPathTest : public StartedProcessorTest
{
protected:
    // The tests count log lines, so the level has to let the detailed ones through.
    AudioPathTest() : StartedProcessorTest(kKaLogDetailed) {}
};

struct LayoutCase
{
    const char* name;
    Set in;
    Set out;
    bool supported;
};

TEST_F(AudioPathTest, OnlyMonoToMonoAndStereoToStereoAreSupported)
{
    const LayoutCase cases[] = {
        {"mono-mono", Set::mono(), Set::mono(), true},
        {"stereo-stereo", Set::stereo(), Set::stereo(), true},
        {"mono-stereo", Set::mono(), Set::stereo(), false},
        {"stereo-mono", Set::stereo(), Set::mono(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
        {"disabled", Set::disabled(), Set::disabled(), false},
        {"disabled-in", Set::disabled(), Set::stereo(), false},
    };
    for (const auto& c : cases)
    {
        // The capture keeps lines from start-up and earlier cases, so each case compares against
        // its own starting count.
        const int before = capture->count("isBusesLayoutSupported:");
        EXPECT_EQ(processor->checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.supported) << c.name;
        // Only an accepted layout writes this line; a refused one must stay silent.
        EXPECT_EQ(capture->count("isBusesLayoutSupported:") - before, c.supported ? 1 : 0) << c.name;
    }
    EXPECT_EQ(capture->count("isBusesLayoutSupported: numIn 1 (Mono) numOut 1 (Mono), returning 1"), 1);
}

TEST_F(AudioPathTest, NewRateRecreatesOnceRestoresValuesAndReportsOnceOutsideTheLock)
{
    processor->getParam(2)->setValue(0.25f); // Threshold -27 dB
    processor->getParam(6)->setValue(0.4f);  // Bits 12
    processor->getParam(3)->setValue(0.3f);  // Release, logarithmic
    // Taken after the three changes, so the comparison below covers values away from their
    // defaults.
    const std::vector<float> before = plainValues(*processor);
    // Created after the parameter changes, so it sees only what the preparation reports.
    LatencyListener listener(*processor);

    processor->prepareToPlay(44100.0, 512);
    EXPECT_EQ(capture->count("re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 44100.000000"), 1);
    EXPECT_EQ(processor->getEffect()->context->sampRate, 44100.0f);
    EXPECT_EQ(processor->getLatencySamples(), 132);
    EXPECT_EQ(listener.reports, 1);
    // A host may react to the report by calling back from another thread, which would then wait on
    // a lock still held here.
    EXPECT_EQ(listener.reportsUnderLock, 0);
    const std::vector<float> after = plainValues(*processor);
    for (int i = 0; i < 10; ++i)
    {
        const KaParameter& p = *processor->getParam(i);
        // Values pass through the normalised mapping on their way back, so the allowed error
        // scales with each parameter's range.
        EXPECT_NEAR(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)],
                    1e-6f * (p.getMaxPlain() - p.getMinPlain()))
            << i;
    }
    // The bit count must come back exactly, not just within the tolerance.
    EXPECT_EQ(after[6], 12.0f);
    // The restored value of -27 dB must not turn into the parameter's default.
    EXPECT_EQ(processor->getParam(2)->getRecord()->defaultValue, -6.0f);

    // Only the block size differs, which needs neither a new DSP object nor another report; both
    // totals stay at 1.
    processor->prepareToPlay(44100.0, 256);
    EXPECT_EQ(capture->count("re-creating effect"), 1);
    EXPECT_EQ(listener.reports, 1);
}

TEST_F(AudioPathTest, LatencyIsTwiceTheLookAheadAtEverySupportedRate)
{
    // The figures match a look-ahead of 1.5 ms cut to whole samples and then doubled: 176400 Hz
    // gives 264.6, cut to 264, so 528. Doubling before the cut would give 529.
    const std::pair<double, int> cases[] = {{44100.0, 132}, {48000.0, 144},  {88200.0, 264},
                                            {96000.0, 288}, {176400.0, 528}, {192000.0, 576}};
    for (const auto& c : cases)
    {
        processor->prepareToPlay(c.first, 128);
        EXPECT_EQ(processor->getLatencySamples(), c.second) << c.first;
    }
}

TEST_F(AudioPathTest, BadPlayParametersChangeNothing)
{
    // NaN is listed because it fails every ordered comparison, so a test for "zero or less" would
    // let it through. 7999 Hz shows that positive rates can be too low as well.
    const std::pair<double, int> cases[] = {
        {0.0, 512},      {44100.0, 0},    {44100.0, -5}, {std::nan(""), 512},
        {INFINITY, 512}, {-44100.0, 512}, {4000.0, 512}, {7999.0, 512},
    };
    // Comparing this address after each call shows that the DSP object was not replaced.
    const Fx* dsp = processor->getEffect()->effect;
    for (const auto& c : cases)
    {
        const int before = capture->count("bad play parameters:");
        processor->prepareToPlay(c.first, c.second);
        EXPECT_EQ(capture->count("bad play parameters:") - before, 1) << c.first << " " << c.second;
        EXPECT_EQ(processor->getEffect()->effect, dsp);
        EXPECT_EQ(processor->getEffect()->context->sampRate, 48000.0f);
        EXPECT_EQ(processor->getLatencySamples(), 144);
        // Unusable parameters are kept apart from a refused format, so this flag stays false.
        EXPECT_FALSE(processor->isFormatRefused());
    }
    EXPECT_EQ(capture->count("re-creating effect"), 0);
    EXPECT_EQ(capture->count("bad play parameters: samplesPerBlock 0, sampRate 44100.000000"), 1);
}

// A refused format (384 kHz) keeps the DSP object built for the last supported one: it still
// limits, so the ceiling holds, and the latency it reports stays its true one. The refusal is
// logged once however often the host prepares at that format.
TEST_F(AudioPathTest, RefusedFormatKeepsTheDspObjectLimitingWithItsTrueLatency)
{
    const Fx* dsp = processor->getEffect()->effect;
    LatencyListener listener(*processor);
    // The two calls differ in block size, yet the refusal must be logged only once for both.
    processor->prepareToPlay(384000.0, 512);
    processor->prepareToPlay(384000.0, 256);
    EXPECT_EQ(capture->count("context not supported after InitContext!"), 1);
    EXPECT_TRUE(processor->isFormatRefused());
    EXPECT_EQ(processor->getEffect()->effect, dsp);
    EXPECT_EQ(processor->getEffect()->context->sampRate, 48000.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);
    EXPECT_EQ(listener.reports, 0);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    int phase = 0;
    float outPeak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        fillSine(buffer, 4.0f, phase); // +12 dBFS
        processor->processBlock(buffer, midi);
        // The first block is not measured, as it holds the 144 samples of latency and the
        // limiter's onset.
        if (block > 0)
            outPeak = std::max(outPeak, peakOf(buffer));
    }
    // Silence would also pass the ceiling check, so the output has to be clearly audible too.
    EXPECT_GT(outPeak, 0.5f);
    // The ceiling of -0.1 dB is a factor of about 0.9886; the extra 0.01 % allows for rounding.
    // Unlimited input would reach 4.0.
    EXPECT_LE(outPeak, std::pow(10.0f, -0.1f / 20.0f) * 1.0001f);

    // A state restore while refused reports the latency the DSP object really has.
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(processor->getLatencySamples(), 144);
    // Switching the limiter off and on through this call updates the reported latency at once,
    // even while the format is refused.
    processor->setParamPlainNotifying(1, 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 0);
    processor->setParamPlainNotifying(1, 1.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);

    processor->prepareToPlay(44100.0, 512);
    EXPECT_FALSE(processor->isFormatRefused());
    EXPECT_EQ(processor->getLatencySamples(), 132);
    // Refused again after a supported format: logged again, once.
    processor->prepareToPlay(384000.0, 512);
    EXPECT_EQ(capture->count("context not supported after InitContext!"), 2);
    // The object kept is now the one built for 44100 Hz, so its 132 samples remain, not the
    // earlier 144.
    EXPECT_EQ(processor->getLatencySamples(), 132);
}

TEST_F(AudioPathTest, ReturningToTheOldFormatAfterARefusalStartsFromACleanState)
{
    processor->prepareToPlay(384000.0, 512);
    // Counted after the refusal, so only resets made on the way back to 48000 Hz are included.
    const int resets = capture->count("Reset()");
    processor->prepareToPlay(48000.0, 512);
    // The DSP object still matches 48000 Hz, so it is reused; the single reset below clears what
    // it held before the refusal.
    EXPECT_EQ(capture->count("re-creating effect"), 0);
    EXPECT_EQ(capture->count("Reset()") - resets, 1);
    EXPECT_EQ(processor->getLatencySamples(), 144);
}

TEST_F(AudioPathTest, HostAutomationOfLimiterEnableIsReportedAtTheNextPreparation)
{
    // Set through the host's route, this changes the DSP object's own latency immediately, but the
    // figure the host sees stays at 144 until the next preparation.
    processor->getParam(1)->setValue(0.0f);
    EXPECT_EQ(processor->getEffect()->getLatency(), 0);
    EXPECT_EQ(processor->getLatencySamples(), 144);
    processor->prepareToPlay(48000.0, 512);
    EXPECT_EQ(processor->getLatencySamples(), 0);
    // Updating again when nothing has changed must leave the reported value alone.
    processor->UpdateLatency();
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

TEST_F(AudioPathTest, LoudMaterialStaysBelowTheCeilingAndMidiIsUntouched)
{
    processor->prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // The same MIDI buffer goes through all 40 blocks, so an event removed or added by any of them
    // shows in the final count.
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    int phase = 0;
    float outPeak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        fillSine(buffer, 4.0f, phase); // +12 dBFS
        processor->processBlock(buffer, midi);
        if (block > 0)
            outPeak = std::max(outPeak, peakOf(buffer));
    }
    const float ceiling = std::pow(10.0f, -0.1f / 20.0f);
    EXPECT_GT(outPeak, 0.5f);
    EXPECT_LE(outPeak, ceiling * 1.0001f);
    // Fatal, because the next line reads the first event, which an empty buffer does not have.
    ASSERT_EQ(midi.getNumEvents(), 1);
    EXPECT_TRUE((*midi.begin()).getMessage().isNoteOn());
}

TEST_F(AudioPathTest, ABufferWithFewerChannelsThanTheFormatIsLeftAlone)
{
    // The processor runs in stereo here, so one channel is too few to process.
    juce::AudioBuffer<float> mono(1, 128);
    int phase = 0;
    fillSine(mono, 0.9f, phase);
    // A copy of the samples, since processBlock works in place.
    juce::AudioBuffer<float> original(mono);
    juce::MidiBuffer midi;
    processor->processBlock(mono, midi);
    // Compared for exact equality, as even a gain of nearly 1 would mean the block had been
    // processed. The first mismatch ends the test.
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(mono.getSample(0, i), original.getSample(0, i));

    juce::AudioBuffer<float> none(0, 128);
    // With no channels there is nothing to compare; the call only has to return.
    processor->processBlock(none, midi);
}

TEST_F(AudioPathTest, MonoLayoutRunsOnOneChannel)
{
    // The layout has to be in place before the preparation, which is where the DSP object is
    // rebuilt for it.
    ASSERT_TRUE(processor->setBusesLayout(layoutOf(Set::mono(), Set::mono())));
    processor->prepareToPlay(48000.0, 128);
    // The rate is still 48000 Hz, so the change in channel count alone is enough to cause the
    // re-creation.
    EXPECT_EQ(capture->count("re-creating effect: numIn 1 numSc 0 numOut 1, sampRate 48000.000000"), 1);
    EXPECT_EQ(capture->count("initContextFromLayout: numIn 1 (Mono) numSc 0 (Disabled) numOut 1 (Mono)"), 1);
    juce::AudioBuffer<float> buffer(1, 128);
    juce::MidiBuffer midi;
    int phase = 0;
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        fillSine(buffer, 4.0f, phase);
        processor->processBlock(buffer, midi);
        peak = std::max(peak, peakOf(buffer));
    }
    EXPECT_GT(peak, 0.5f);
    // The peak includes the very first block here, and the bound is full scale instead of the
    // exact ceiling.
    EXPECT_LE(peak, 1.0f);
}

TEST_F(AudioPathTest, ReleaseResourcesResetsWithoutRecreating)
{
    processor->prepareToPlay(44100.0, 512);
    const Fx* dsp = processor->getEffect()->effect;
    // Taken after the preparation, so a reset made there does not count towards the release.
    const int resets = capture->count("Reset()");
    processor->releaseResources();
    EXPECT_EQ(capture->count("releaseResources"), 1);
    EXPECT_EQ(capture->count("Reset()") - resets, 1);
    // Releasing keeps the object and its latency, so the host's delay compensation stays right
    // without a new preparation.
    EXPECT_EQ(processor->getEffect()->effect, dsp);
    EXPECT_EQ(processor->getLatencySamples(), 132);
}
