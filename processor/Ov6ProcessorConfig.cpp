// The product configuration and the process-wide shared objects.
#include "Ov6ProcessorConfig.h"

#include "KaMaxiC.h"
#include "KaPresetChangeMgr.h"
#include "KaProductInfo.h"
#include "KaSharedLog.h"
#include "KaUtil.h"

namespace
{
// One of each per loaded library. Each lock guards its pointer and its count only.
juce::CriticalSection sharedLogLock;
KaSharedLog* sharedLog = nullptr;
int sharedLogUsers = 0;

juce::CriticalSection presetChangeLock;
Ov6PresetChangeMgr* presetChangeMgr = nullptr;
int presetChangeUsers = 0;
} // namespace

// Makes a new shell on each call, unlike the counted objects below, of which at most one exists at
// a time.
KafxC* Ov6ProcessorConfig::createEffect()
{
    return new KaMaxiC();
}

// The first user's prefs build the log; while it exists, later callers get that same log and their
// prefs go unused. Each acquire needs exactly one matching release.
KaSharedLog* Ov6ProcessorConfig::acquireSharedLog(juce::PropertiesFile& prefs)
{
    const juce::ScopedLock lock(sharedLogLock);
    if (sharedLog == nullptr)
        sharedLog = new KaSharedLog(prefs);
    ++sharedLogUsers;
    return sharedLog;
}

void Ov6ProcessorConfig::releaseSharedLog()
{
    const juce::ScopedLock lock(sharedLogLock);
    // Holds the count from before this release, so 1 means the last user is leaving. With two
    // users, the first release sees 2 and keeps the log, the second sees 1 and deletes it.
    const int users = sharedLogUsers--;
    if (users == 1 && sharedLog != nullptr)
    {
        // Deleted while the lock is held: an acquire on another thread waits, then finds null and
        // builds a new log instead of receiving the dying one.
        delete sharedLog;
        sharedLog = nullptr;
    }
}

Ov6PresetChangeMgr* Ov6ProcessorConfig::acquirePresetChangeMgr()
{
    const juce::ScopedLock lock(presetChangeLock);
    if (presetChangeMgr == nullptr)
        presetChangeMgr = new Ov6PresetChangeMgr();
    ++presetChangeUsers;
    return presetChangeMgr;
}

void Ov6ProcessorConfig::releasePresetChangeMgr()
{
    const juce::ScopedLock lock(presetChangeLock);
    const int users = presetChangeUsers--;
    if (users == 1 && presetChangeMgr != nullptr)
    {
        delete presetChangeMgr;
        presetChangeMgr = nullptr;
    }
}

juce::File Ov6ProcessorConfig::getManualFile()
{
    // The installed manual first, then the bundle's copy (KaUtil::getManualFile).
    return KaUtil::getManualFile();
}

// Adds no user, so the pointer stays good only while some acquirer still holds the log.
KaSharedLog* Ov6ProcessorConfig::getSharedLog()
{
    const juce::ScopedLock lock(sharedLogLock);
    return sharedLog;
}

int Ov6ProcessorConfig::getSharedLogUsers()
{
    const juce::ScopedLock lock(sharedLogLock);
    return sharedLogUsers;
}

Ov6PresetChangeMgr* Ov6ProcessorConfig::getSharedPresetChangeMgr()
{
    const juce::ScopedLock lock(presetChangeLock);
    return presetChangeMgr;
}

int Ov6ProcessorConfig::getPresetChangeUsers()
{
    const juce::ScopedLock lock(presetChangeLock);
    return presetChangeUsers;
}
