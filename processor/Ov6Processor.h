// The product's processor: its buses ("Input" and "Output", stereo by default), short names,
// editor answers and state calls. createPluginFilter makes one per plug-in instance.
// Threads as KaProcessor.
#pragma once

#include "KaProcessor.h"

class Ov6Processor : public KaProcessor
{
public:
    // Takes over config; the caller runs startup() next.
    explicit Ov6Processor(KaProcessorConfig* config);
    ~Ov6Processor() override = default;

    static BusesProperties getBusesProperties();

    juce::StringArray getAlternateDisplayNames() const override;
    // A new Ov6Editor each time the host asks; hasEditor is true.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
};

// A new, started processor with a new Ov6ProcessorConfig; never null. The caller owns it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
