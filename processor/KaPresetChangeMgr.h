// The process-wide broadcaster through which the preset managers of all instances learn
// that the user preset file was rewritten. Message thread only.
#pragma once

#include <juce_events/juce_events.h>

class KaPresetChangeMgr : public juce::ChangeBroadcaster
{
public:
    ~KaPresetChangeMgr() override = default;
};

class Ov6PresetChangeMgr : public KaPresetChangeMgr
{
};
