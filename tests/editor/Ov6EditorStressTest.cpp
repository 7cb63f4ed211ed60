// The product window opened and closed 50 times on a virtual display while one thread
// renders audio through the processor and another automates its parameters, as a host's
// audio thread does. Meant to run under AddressSanitizer as well: every window must go
// without a tick on a half-destroyed editor or a read of a freed DSP object.
#include "ControlsTestSupport.h"
#include "GuiTestEnvironment.h"
#include "KaParameter.h"
#include "KaUtil.h"
#include "Ov6Editor.h"

#include <atomic>
#include <thread>

namespace
{
class Ov6EditorStressTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        home = std::make_unique<TempHome>();
        KaUtil::setSkinFoldersForTesting(juce::File(ORVANTO_SKIN_DIR), juce::File());
        processor = makeTestProcessor();
        KaLogSetLevel(0);
    }
    void TearDown() override
    {
        processor.reset();
        KaUtil::setSkinFoldersForTesting(juce::File(), juce::File());
        home.reset();
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<Ov6Processor> processor;
};
} // namespace

TEST_F(Ov6EditorStressTest, FiftyWindowsOpenAndCloseWhileAudioRendersAndParametersAreAutomated)
{
    constexpr int kBlock = 256;
    processor->prepareToPlay(44100.0, kBlock);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> sets{0};

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        juce::Random random(1);
        while (!stop)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample(c, i, 1.5f * (2.0f * random.nextFloat() - 1.0f));
            processor->processBlock(buffer, midi);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // Host automation arrives through the parameters alone, as the VST3 wrapper delivers it.
    std::thread automation([&] {
        juce::Random random(2);
        while (!stop)
        {
            const int index = 1 + random.nextInt(9);
            if (KaParameter* param = processor->getParam(index))
                param->setValue(random.nextFloat());
            ++sets;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
        ASSERT_NE(dynamic_cast<Ov6Editor*>(editor.get()), nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // Several meter ticks and paints with the window on the display.
        runMessagesFor(20 + (round % 4) * 20);
        EXPECT_NE(processor->getParamEditIFace(), nullptr);
        if (round % 2 == 0)
            editor->removeFromDesktop();
        editor.reset();
        EXPECT_EQ(processor->getParamEditIFace(), nullptr);
        // Timers of a closed window must not fire.
        runMessagesFor(5);
    }

    stop = true;
    audio.join();
    automation.join();
    EXPECT_GT(blocks.load(), 50);
    EXPECT_GT(sets.load(), 50);
}
