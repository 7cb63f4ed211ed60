// The framework processor's preferences: getters and setters of the preference keys, the
// dialog's choice lists, and the preferences dialog.
#include "KaProcessor.h"

#include "KaLog.h"
#include "KaPrefsDialog.h"

namespace
{
const char* const kTag = "KaProcessor";
const char* const kPresetFileFolderKey = "PresetFileFolder";

// A hand-edited huge scale would become the desktop scale of every window of the host.
constexpr int kMinInterfaceScale = 50;
constexpr int kMaxInterfaceScale = 400;

// Kept as integers, the type the dialog's values start with, so that the choice rows can find the
// current value among the ids.
juce::Array<juce::var> toVars(std::initializer_list<int> values)
{
    juce::Array<juce::var> ids;
    for (int v : values)
        ids.add(v);
    return ids;
}
} // namespace

// Zero, a negative number and a missing key mean 100; the clamp alone would turn them into 50. A
// stored 30 gives 50, and 1000 gives 400.
int KaProcessor::getInterfaceScale() const
{
    const int stored = prefs != nullptr ? prefs->getIntValue("InterfaceScale", 0) : 0;
    if (stored < 1)
        return 100;
    return juce::jlimit(kMinInterfaceScale, kMaxInterfaceScale, stored);
}

void KaProcessor::setInterfaceScale(int scale)
{
    // Before startup() there is no file and the value is dropped. Otherwise it changes in memory
    // and the file saves itself later.
    if (prefs != nullptr)
        prefs->setValue("InterfaceScale", scale);
}

// A stored 5 gives 20. Values between the dialog's choices, such as 30, are kept.
int KaProcessor::getMeterUpdateMsec() const
{
    return juce::jlimit(20, 500, prefs != nullptr ? prefs->getIntValue("MeterUpdateMsec", 50) : 50);
}

void KaProcessor::setMeterUpdateMsec(int msec)
{
    if (prefs != nullptr)
        prefs->setValue("MeterUpdateMsec", msec);
}

// The result is also a position in the name list: the default 2 is "Vertical", and a stored 7
// gives 3.
int KaProcessor::getKnobDragMode() const
{
    return juce::jlimit(0, 3, prefs != nullptr ? prefs->getIntValue("KnobDragMode", 2) : 2);
}

void KaProcessor::setKnobDragMode(int mode)
{
    if (prefs != nullptr)
        prefs->setValue("KnobDragMode", mode);
}

int KaProcessor::getLogLevel() const
{
    return juce::jlimit(0, 5, prefs != nullptr ? prefs->getIntValue("LogLevel", 0) : 0);
}

void KaProcessor::setLogLevel(int level)
{
    if (prefs != nullptr)
        prefs->setValue("LogLevel", level);
}

bool KaProcessor::getShowValuePopups() const
{
    return prefs != nullptr ? prefs->getBoolValue("ShowValuePopups", true) : true;
}

juce::File KaProcessor::getPresetFileFolder() const
{
    const juce::String stored = prefs != nullptr ? prefs->getValue(kPresetFileFolderKey) : juce::String();
    if (stored.isEmpty())
        return {};
    if (!juce::File::isAbsolutePath(stored) || !juce::File(stored).isDirectory())
    {
        // A hand-edited or vanished folder: the choosers start in their default one.
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo(kTag, "%s \"%s\" is no existing folder, not used", kPresetFileFolderKey, stored.toRawUTF8());
        return {};
    }
    return juce::File(stored);
}

void KaProcessor::setPresetFileFolder(const juce::File& folder)
{
    if (prefs != nullptr && folder != juce::File())
        prefs->setValue(kPresetFileFolderKey, folder.getFullPathName());
}

// An override changes the dialog's ids and names together, since both are built from this list. It
// must return the same order on both calls.
juce::Array<int> KaProcessor::getInterfaceScales()
{
    return {100, 125, 150, 200};
}

juce::Array<juce::var> KaProcessor::getInterfaceScaleChoiceIds()
{
    juce::Array<juce::var> ids;
    for (int scale : getInterfaceScales())
        ids.add(scale);
    return ids;
}

juce::StringArray KaProcessor::getInterfaceScaleChoiceNames()
{
    juce::StringArray names;
    for (int scale : getInterfaceScales())
        names.add(juce::String(scale) + "%");
    return names;
}

juce::Array<juce::var> KaProcessor::getMeterUpdateChoiceIds()
{
    return toVars({25, 50, 100, 250, 500});
}

// Paired with the ids by position, so an entry added here needs its number at the same place
// there.
juce::StringArray KaProcessor::getMeterUpdateChoiceNames()
{
    return {"25 msec", "50 msec", "100 msec", "250 msec", "500 msec"};
}

juce::Array<juce::var> KaProcessor::getKnobDragModeChoiceIds()
{
    return toVars({0, 1, 2, 3});
}

juce::StringArray KaProcessor::getKnobDragModeChoiceNames()
{
    return {"Circular", "Horizontal", "Vertical", "Horizontal & Vertical"};
}

juce::Array<juce::var> KaProcessor::getLogLevelChoiceIds()
{
    return toVars({0, 1, 2, 3, 4, 5});
}

// Position equals level, so a new level also needs a new id and a wider clamp in getLogLevel().
juce::StringArray KaProcessor::getLogLevelChoiceNames()
{
    return {"None", "Critical", "Error", "Info", "Debug", "Detailed"};
}

void KaProcessor::showPreferences(bool showLogging, std::function<void(bool)> done)
{
    if (prefs == nullptr)
    {
        if (done)
            done(false);
        return;
    }

    // A second request while the dialog is open brings it forward instead of stacking another.
    if (auto* open = prefsDialog.getComponent())
    {
        open->toFront(true);
        if (done)
            done(false);
        return;
    }

    // The panel owns its rows once they are added, and outlives the window it sits in: the
    // result callback holds it, and the window is deleted right after the callback.
    auto panel = std::make_shared<juce::PropertyPanel>();
    juce::Value scale(getInterfaceScale());
    juce::Value knobDragMode(getKnobDragMode());
    juce::Value meterMsec(getMeterUpdateMsec());
    juce::Value logLevel(getLogLevel());

    juce::Array<juce::PropertyComponent*> rows;
    rows.add(new juce::ChoicePropertyComponent(scale, TRANS("Interface scale:"),
                                               getInterfaceScaleChoiceNames(), getInterfaceScaleChoiceIds()));
    rows.add(new juce::ChoicePropertyComponent(knobDragMode, TRANS("Knob drag mode:"),
                                               getKnobDragModeChoiceNames(), getKnobDragModeChoiceIds()));
    rows.add(new juce::ChoicePropertyComponent(meterMsec, TRANS("Meter update time:"),
                                               getMeterUpdateChoiceNames(), getMeterUpdateChoiceIds()));
    if (showLogging)
        rows.add(new juce::ChoicePropertyComponent(logLevel, TRANS("Logging:"), getLogLevelChoiceNames(),
                                                   getLogLevelChoiceIds()));
    panel->addSection({}, rows);

    auto* window = new KaPrefsDialog(panel.get());
    prefsDialog = window;
    // The host may delete this processor while the dialog is open; its destructor ends the
    // dialog and clears the flag, and nothing of the processor is touched after that.
    const std::shared_ptr<bool> alive = aliveFlag;
    window->launch([this, alive, panel, scale, knobDragMode, meterMsec, logLevel,
                    done = std::move(done)](int result) mutable {
        if (!*alive)
            return;
        prefsDialog = nullptr;
        if (result != 0)
        {
            setInterfaceScale(static_cast<int>(scale.getValue()));
            setKnobDragMode(static_cast<int>(knobDragMode.getValue()));
            setMeterUpdateMsec(static_cast<int>(meterMsec.getValue()));
            setLogLevel(static_cast<int>(logLevel.getValue()));
        }
        if (done)
            done(result != 0);
    });
}
