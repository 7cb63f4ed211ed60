// The product configuration the framework processor is built with: it creates the effect
// shell, hands out the process-wide shared log and preset-change broadcaster and names the
// user manual. Called on the thread that creates and deletes processors (message thread).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KafxC;
class KaSharedLog;
class Ov6PresetChangeMgr;

class KaProcessorConfig
{
public:
    virtual ~KaProcessorConfig() = default;

    // A new effect shell with its parameter records and no DSP object; the caller owns it.
    virtual KafxC* createEffect() = 0;
    // The process-wide log; the first acquisition reads the logging keys from prefs.
    virtual KaSharedLog* acquireSharedLog(juce::PropertiesFile& prefs) = 0;
    virtual void releaseSharedLog() = 0;
    virtual Ov6PresetChangeMgr* acquirePresetChangeMgr() = 0;
    virtual void releasePresetChangeMgr() = 0;
    // The user manual to open: the installed copy, else the bundle's; it may not exist.
    virtual juce::File getManualFile() = 0;
};
