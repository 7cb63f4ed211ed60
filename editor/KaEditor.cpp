// The editor base: parameter recall, window preferences, interface scale, shared tooltips.
#include "KaEditor.h"

#include "FxUIParam.h"
#include "KaLog.h"
#include "KaParameter.h"
#include "KaProcessor.h"

#include <cmath>

namespace
{
const char* const kTag = "KaEditor";
} // namespace

juce::Component* KaKeyboardFocusTraverser::getDefaultComponent(juce::Component*)
{
    return nullptr;
}

KaEditor::KaEditor(KaProcessor& owner) : juce::AudioProcessorEditor(owner), processor(&owner)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "KaEditor constructor");
    // SharedResourcePointer hands every editor of the process the same window, so this zero delay
    // holds for all of them.
    tooltipWindow->setMillisecondsBeforeTipAppears(0);
}

KaEditor::~KaEditor()
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "~KaEditor");
}

std::unique_ptr<juce::ComponentTraverser> KaEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<KaKeyboardFocusTraverser>();
}

juce::AudioProcessorParameter* KaEditor::getParam(int index) const
{
    const auto& list = processor->getParameters();
    // Tested first because getUnchecked does no range check in a release build: with 3 parameters,
    // -1 and 3 give null and 2 gives the last one.
    if (index < 0 || index >= list.size())
        return nullptr;
    return list.getUnchecked(index);
}

void KaEditor::applyParamValue(int index, float plainValue)
{
    processor->applyParamValue(index, plainValue);
}

// An empty hook: readPreferences calls it all the same, so a product that has knobs overrides it
// to receive the mode.
void KaEditor::setKnobDragMode(int) {}

void KaEditor::setShowValuePopups(bool) {}

void KaEditor::setInterfaceScale(int percent)
{
    // 150 gives 1.5. The percent is not checked here; readPreferences passes one that the
    // processor has already corrected.
    const float scale = static_cast<float>(percent) / 100.0f;
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getGlobalScaleFactor() != scale)
        desktop.setGlobalScaleFactor(scale);
    // The size stays in unscaled units, since the desktop factor does the enlarging. Both base
    // values start at 0, so they must be set before this runs or the window collapses to nothing.
    setSize(baseWidth, baseHeight);
}

void KaEditor::setMeterUpdateMsec(int) {}

void KaEditor::presetApplied(bool) {}

void KaEditor::resetPeaks(int) {}

void KaEditor::commitTextEdit() {}

void KaEditor::readPreferences()
{
    // The processor's getters give each key with its default and range correction.
    setKnobDragMode(processor->getKnobDragMode());
    setShowValuePopups(processor->getShowValuePopups());
    setInterfaceScale(processor->getInterfaceScale());
    setMeterUpdateMsec(processor->getMeterUpdateMsec());
    KaLogSetLevel(processor->getLogLevel());
}

void KaEditor::restoreBaseSize()
{
    setSize(baseWidth, baseHeight);
}

void KaEditor::setDefaultBaseSize()
{
    baseWidth = kDefaultBaseWidth;
    baseHeight = kDefaultBaseHeight;
    setSize(baseWidth, baseHeight);
}
