// The framework processor's parameter access by index: the four setting paths, edit
// reporting to the attached edit interface, and gesture bracketing.
#include "KaProcessor.h"

#include "FxUIParam.h"
#include "KaParameter.h"
#include "KaProductInfo.h"
#include "KafxC.h"
#include "ParamEditIFace.h"

#include <cmath>

namespace
{
// Length asked of parameter names and texts.
constexpr int kParamTextSize = 128;
} // namespace

int KaProcessor::getNumParams()
{
    return getParameters().size();
}

FxUIParam* KaProcessor::getParamRecord(int index)
{
    if (effect == nullptr || index < 0 || index >= effect->getNumParams())
        return nullptr;
    return &effect->params[index];
}

KaParameter* KaProcessor::getParam(int index)
{
    const auto& list = getParameters();
    if (index < 0 || index >= list.size())
        return nullptr;
    return static_cast<KaParameter*>(list.getUnchecked(index));
}

// ---- Parameter access by index ----

float KaProcessor::getParamPlain(int index)
{
    const KaParameter* param = getParam(index);
    return param != nullptr ? param->getPlainValue() : 0.0f;
}

void KaProcessor::setParamPlain(int index, float plainValue)
{
    KaParameter* param = getParam(index);
    if (param == nullptr || !std::isfinite(plainValue))
        return;
    param->setPlainValueDirect(plainValue);
    paramChanged(param);
}

void KaProcessor::setParamPlainNotifying(int index, float plainValue)
{
    KaParameter* param = getParam(index);
    if (param == nullptr || !std::isfinite(plainValue))
        return;
    param->setPlainValueNotifyingHost(plainValue);
    paramChanged(param);
    paramEdited(param);
}

void KaProcessor::setParamNormalisedNotifying(int index, float normalisedValue)
{
    KaParameter* param = getParam(index);
    if (param == nullptr || !std::isfinite(normalisedValue))
        return;
    // The host is told the value it is given, inside the range it accepts; for a discrete
    // parameter, the step that value rounds to, which is what the record takes.
    float value = juce::jlimit(0.0f, 1.0f, normalisedValue);
    if (param->isDiscrete())
        value = param->toNormalised(param->getRecord()->normalisedToPlain(value));
    param->setValue(value);
    param->sendValueChangedMessageToListeners(value);
    paramChanged(param);
    paramEdited(param);
}

float KaProcessor::getParamNormalised(int index)
{
    const KaParameter* param = getParam(index);
    return param != nullptr ? param->getValue() : 0.0f;
}

void KaProcessor::setParamNormalisedQuiet(int index, float normalisedValue)
{
    KaParameter* param = getParam(index);
    if (param == nullptr || !std::isfinite(normalisedValue))
        return;
    param->setValue(normalisedValue);
    paramChanged(param);
}

void KaProcessor::paramChanged(KaParameter* param)
{
    if (param != nullptr && param->affectsLatency())
        UpdateLatency();
}

void KaProcessor::paramEdited(KaParameter* param)
{
    if (param == nullptr)
        return;
    if (paramEditIFace != nullptr)
    {
        const int index = param->getIndex();
        const float plain = param->getPlainValue();
        if (paramEditIFace->isEditing())
        {
            paramEditIFace->paramChanged(index, plain, true);
        }
        else
        {
            // Every edit outside an open edit is its own undo step.
            paramEditIFace->beginEdit();
            paramEditIFace->paramChanged(index, plain, true);
            paramEditIFace->endEdit();
        }
    }
    // "Enable" edited through these setters moves the host's bypass switch with it.
    KaBypassParameter* bypass = bypassParam.get();
    if (bypass != nullptr && param != bypass && param->getParameterIndex() == kKaProductInfo.bypassIndex)
    {
        const float bypassValue = param->getValue() == 0.0f ? 1.0f : 0.0f;
        bypass->setValue(bypassValue);
        bypass->sendValueChangedMessageToListeners(bypassValue);
    }
}

juce::String KaProcessor::getParamName(int index)
{
    const KaParameter* param = getParam(index);
    return param != nullptr ? param->getName(kParamTextSize) : juce::String();
}

juce::String KaProcessor::getParamText(int index)
{
    const KaParameter* param = getParam(index);
    return param != nullptr ? param->getText(param->getValue(), kParamTextSize) : juce::String();
}

// ---- Edit interface and gestures (message thread) ----

void KaProcessor::setParamEditIFace(ParamEditIFace* iface)
{
    paramEditIFace = iface;
}

void KaProcessor::beginPresetEdit()
{
    if (paramEditIFace != nullptr)
        paramEditIFace->beginEdit();
}

void KaProcessor::endPresetEdit()
{
    if (paramEditIFace != nullptr)
        paramEditIFace->endEdit();
}

void KaProcessor::addParamToGesture(int index)
{
    // Hosts get one begin per parameter and gesture, and JUCE refuses nested ones.
    if (getParam(index) != nullptr && !gestureList.contains(index))
        gestureList.add(index);
}

void KaProcessor::beginParamGesture()
{
    // Only the parameters added since the last call begin; the others already have.
    for (int i = gestureBegun; i < gestureList.size(); ++i)
        if (KaParameter* param = getParam(gestureList.getUnchecked(i)))
            param->beginChangeGesture();
    gestureBegun = gestureList.size();
    if (paramEditIFace != nullptr)
        paramEditIFace->beginEdit();
}

void KaProcessor::endParamGesture()
{
    for (int i = 0; i < gestureBegun && i < gestureList.size(); ++i)
        if (KaParameter* param = getParam(gestureList.getUnchecked(i)))
            param->endChangeGesture();
    gestureList.clear();
    gestureBegun = 0;
    if (paramEditIFace != nullptr)
        paramEditIFace->endEdit();
}
