// This product's configuration: creates the maximizer shell and hands out the process-wide
// shared log and preset-change broadcaster, each counted under its own lock. Called on the
// threads that create and delete processors.
#pragma once

#include "KaProcessorConfig.h"

class Ov6ProcessorConfig : public KaProcessorConfig
{
public:
    KafxC* createEffect() override;
    KaSharedLog* acquireSharedLog(juce::PropertiesFile& prefs) override;
    void releaseSharedLog() override;
    Ov6PresetChangeMgr* acquirePresetChangeMgr() override;
    void releasePresetChangeMgr() override;
    juce::File getManualFile() override;

    // The process-wide objects and their use counts, as they stand (null when none exists).
    static KaSharedLog* getSharedLog();
    static int getSharedLogUsers();
    static Ov6PresetChangeMgr* getSharedPresetChangeMgr();
    static int getPresetChangeUsers();
};
