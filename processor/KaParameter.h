// Host parameters: one KaParameter per engine parameter record, and the bypass parameter, an
// inverted view of the "Enable" record. They hold no value of their own. setValue runs on the
// audio thread (automation) and the message thread (state restore, editor) under the
// processor's paramLock; the getters and texts take no lock.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

struct FxUIParam;
class KaProcessor;

class KaParameter : public juce::AudioProcessorParameter
{
public:
    KaParameter(int index, FxUIParam* record, KaProcessor* processor);

    float getValue() const override;
    // Under paramLock: the record's soft take-over setter. Values that are not finite are
    // ignored. Nobody else is told.
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    // The value text without units; cut to maximumStringLength when that is above 0.
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isAutomatable() const override;

    FxUIParam* getRecord() const { return record; }
    int getIndex() const { return index; }
    float getPlainValue() const;
    float getMinPlain() const;
    float getMaxPlain() const;
    bool affectsLatency() const;
    float toNormalised(float plainValue) const;
    // setValue with the normalised value, then the listeners and the host are told.
    void setPlainValueNotifyingHost(float plainValue);
    // The record's setter (no lock, no take-over), then the listeners and the host are told
    // the resulting normalised value.
    void setPlainValueDirect(float plainValue);
    // Value and units, as the editor shows them.
    juce::String getDisplayText(float normalisedValue, int maximumStringLength) const;

protected:
    const int index;
    FxUIParam* const record; // owned by the effect shell, alive as long as the processor
    KaProcessor* const processor;
};

class KaBypassParameter : public KaParameter
{
public:
    KaBypassParameter(int index, FxUIParam* record, KaProcessor* processor);

    // 1 when "Enable" is off.
    float getValue() const override;
    // Sets "Enable" to the inverse (ignored inside AAX AudioSuite and for values that are not
    // finite).
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    // "Off" for 0, "On" otherwise.
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
};
