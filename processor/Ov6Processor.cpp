// The product's processor and the plug-in's factory function.
#include "Ov6Processor.h"

#include "Ov6Editor.h"
#include "Ov6ProcessorConfig.h"

// Fits the common processor to this product by supplying its stereo buses, names, editor and state
// calls. createPluginFilter builds the processor around a new configuration and then starts it.
Ov6Processor::Ov6Processor(KaProcessorConfig* productConfig)
    : KaProcessor(getBusesProperties(), productConfig)
{
}

juce::AudioProcessor::BusesProperties Ov6Processor::getBusesProperties()
{
    return BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true);
}

juce::StringArray Ov6Processor::getAlternateDisplayNames() const
{
    return {"OV6", "Orvnto6"};
}

juce::AudioProcessorEditor* Ov6Processor::createEditor()
{
    // Built also when the start-up failed: the window then opens without bound controls.
    return new Ov6Editor(*this);
}

bool Ov6Processor::hasEditor() const
{
    return true;
}

void Ov6Processor::getStateInformation(juce::MemoryBlock& destData)
{
    getRawStateInformation(destData);
}

void Ov6Processor::setStateInformation(const void* data, int sizeInBytes)
{
    setRawStateInformation(data, sizeInBytes);
    // Comes after the state is restored, so the update does not work from the state before the
    // call.
    UpdateLatency();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new Ov6Processor(new Ov6ProcessorConfig());
    // Run after construction is complete, so virtual calls made during the start reach this
    // class's overrides.
    processor->startup();
    return processor;
}
