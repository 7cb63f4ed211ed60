// Three threads on one processor, as a host drives it: the audio thread runs blocks, a host
// automation thread sets every parameter ("Limiter Enable", which changes the latency,
// included), and the message thread saves and restores the state and reads values, texts and
// the latency. Built with ThreadSanitizer by scripts/test-tsan, which must report nothing; in
// the plain build it checks that the audio stays numbers and the latency ends up true.
#include "ProcessorTestSupport.h"

#include "FxUIParam.h"
#include "KaMaxiC.h"
#include "KaParameter.h"
#include "KaProductInfo.h"
#include "MaxiLimiter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace
{
class ProcessorStressTest : public StartedProcessorTest
{
};
} // namespace

TEST_F(ProcessorStressTest, AudioAutomationAndStateThreadsTogether)
{
    processor->prepareToPlay(48000.0, 256);
    const int numParams = processor->getNumParams();
    ASSERT_EQ(numParams, kKaProductInfo.numParams);

    std::atomic<int> ready{0};
    std::atomic<bool> audioDone{false};
    std::atomic<int> nonFinite{0};
    auto waitForAll = [&ready]
    {
        ready.fetch_add(1);
        while (ready.load() < 3)
            std::this_thread::yield();
    };

    std::thread audio(
        [&]
        {
            waitForAll();
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            int phase = 0;
            for (int block = 0; block < 1500; ++block)
            {
                for (int i = 0; i < 256; ++i, ++phase)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, 1.5f * std::sin(0.031f * static_cast<float>(phase + 7 * ch)));
                processor->processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            nonFinite.fetch_add(1);
            }
            audioDone.store(true);
        });

    std::thread automation(
        [&]
        {
            waitForAll();
            uint32_t state = 1u;
            int sets = 0;
            while (!audioDone.load() || sets < 200)
            {
                state = state * 1664525u + 1013904223u;
                const int index = static_cast<int>((state >> 8) % static_cast<uint32_t>(numParams));
                const float value = static_cast<float>(state >> 9) / 8388608.0f;
                // The latency switch more often than the rest.
                processor->getParam((sets % 3) == 0 ? 1 : index)->setValue(value);
                ++sets;
            }
        });

    int restores = 0;
    waitForAll();
    while (!audioDone.load() || restores < 50)
    {
        juce::MemoryBlock saved;
        processor->getStateInformation(saved);
        processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        for (int i = 0; i < numParams; ++i)
        {
            KaParameter* param = processor->getParam(i);
            (void)param->getText(param->getValue(), 64);
            (void)processor->getParamPlain(i);
        }
        (void)processor->getEffect()->getLatency();
        ++restores;
    }
    audio.join();
    automation.join();

    EXPECT_EQ(nonFinite.load(), 0);
    // Every set ran under the lock: the shell's latency follows the record's last value.
    const bool limiterOn = processor->getParam(kKaMaxiLimiterEnable)->getRecord()->value.load() != 0.0f;
    const int truePeak = processor->getParam(kKaMaxiTruePeak)->getRecord()->value.load() != 0.0f ? 1 : 0;
    const int expected = limiterOn ? MaxiLimiterLatencyForMode(48000.0f, truePeak) : 0;
    EXPECT_EQ(processor->getEffect()->getLatency(), expected);
    processor->UpdateLatency();
    EXPECT_EQ(processor->getLatencySamples(), expected);
}
