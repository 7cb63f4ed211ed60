// The process-wide broadcaster through which the preset managers of all instances learn
// that the user preset file was rewritten. Message thread only.
#pragma once

#include <juce_events/juce_events.h>

class KaPresetChangeMgr : public juce::ChangeBroadcaster
{
public:
    ~KaPresetChangeMgr() override = default;

    // Counts the rewrites of the user preset file in this process. The broadcaster joins
    // several sends into one delivery, so a manager tells its own write from another's by
    // comparing this count with the one it saw at its last read or write.
    juce::uint64 noteUserFileWritten() { return ++userFileWrites; }
    juce::uint64 getUserFileWrites() const { return userFileWrites; }

private:
    juce::uint64 userFileWrites = 0;
};

class Ov6PresetChangeMgr : public KaPresetChangeMgr
{
};
