// Shared fixture of the editor-base and preset-manager tests: a real processor from
// createPluginFilter in a private HOME, a small editor that attaches to the processor's
// preset model as the product editor does and records what the managers ask of it, and helpers for the user preset file and the preset-change messages.
// Everything runs on the test's (message) thread.
#pragma once

#include "KaEditor.h"
#include "KaPluginPresetMgr.h"
#include "KaPreset.h"
#include "KaPresetChangeMgr.h"
#include "KaPresetMgr.h"
#include "KaProcessor.h"
#include "ProcessorTestSupport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// An editor as the product's: attached to the processor's preset model, the user file read,
// one poll.
class TestEditor : public KaEditor
{
public:
    explicit TestEditor(KaProcessor& processor);
    ~TestEditor() override;

    void applyParamValue(int index, float plainValue) override;
    void presetApplied(bool mainSection) override;
    void setKnobDragMode(int mode) override { knobDragModes.push_back(mode); }
    void setShowValuePopups(bool show) override { showValuePopups.push_back(show); }
    void setMeterUpdateMsec(int msec) override { meterUpdateMsecs.push_back(msec); }

    // The product editor's parameter poll: reports every parameter whose normalised value
    // differs from the last one seen (all of them on the first call).
    void poll();
    void clearRecords();

    // The processor's main section and manager, which outlive this window.
    KaPresetMgr& section;
    KaPluginPresetMgr* manager;

    std::vector<std::pair<int, float>> applied;
    std::vector<bool> presetAppliedCalls;
    std::vector<int> knobDragModes;
    std::vector<bool> showValuePopups;
    std::vector<int> meterUpdateMsecs;

private:
    std::vector<float> cache;
};

// Counts the change messages delivered on a broadcaster.
class ChangeCounter : public juce::ChangeListener
{
public:
    explicit ChangeCounter(juce::ChangeBroadcaster* broadcaster);
    ~ChangeCounter() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;

private:
    juce::ChangeBroadcaster* broadcaster;
};

class PresetTest : public ProcessorTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A started processor from the plug-in's own factory function.
    static std::unique_ptr<KaProcessor> createProcessor();
    // A processor and its open editor, kept by the fixture.
    TestEditor& openEditor();

    juce::File userPresetFile() const;
    void writeUserFile(const std::string& text) const;
    std::string readUserFile() const;
    // Delivers the pending preset-change message now, as the message loop would.
    static void dispatchPresetChanges();
    static KaPresetChangeMgr* changeMgr();

    // "preset name = ..." and its value lines, as the writer formats them.
    static std::string record(const std::string& name, const std::vector<float>& values,
                              const std::string& plug = "Orvanto 6");

    std::vector<std::unique_ptr<KaProcessor>> processors;
    std::vector<std::unique_ptr<TestEditor>> editors;
    std::unique_ptr<LogCapture> capture;
};

// The factory values of this product's preset at index.
std::vector<float> factoryValues(int index);
std::vector<float> bankValues(const KaPreset* bank);
// Plain values that went through the normalised mapping of the host parameters are equal to
// single-precision rounding (a relative 1e-5).
::testing::AssertionResult valuesNear(const std::vector<float>& actual, const std::vector<float>& expected);
