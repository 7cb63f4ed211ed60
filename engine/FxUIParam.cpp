// Parameter record: mappings, clamping, take-over and the hand-over to the DSP side.
#include "FxUIParam.h"

#include "Fx.h"
#include "FxUIParamFormat.h"
#include "KaLog.h"
#include "KaMem.h"

#include <cmath>

namespace
{
// Converts one parameter between its plain value and a 0..1 control position, and passes accepted
// changes on. A control move enters setNormalisedValue, passes the take-over check, is mapped by
// normalisedToPlain and ends in setPlainValue, which clamps, stores, runs the callback and then
// sets the DSP side's pending value. Direct edits enter at setPlainValue and skip the take-over
// check.
const char kEmptyName[] = "";

// Clamp to [0, 1]; NaN goes to 0, so it can never reach the DSP.
float clampUnit(float t)
{
    if (!(t > 0.0f))
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    return t;
}
} // namespace

FxUIParam::FxUIParam()
    : name(nullptr), format(nullptr), dspParam(nullptr), flags(0), takeOverState(kFxUIParamTakeOverEngaged),
      value(0.0f), minimum(0.0f), maximum(1.0f), defaultValue(0.0f), userData(nullptr), callback(nullptr),
      skew(1.0f)
{
}

FxUIParam::~FxUIParam()
{
    releaseName();
}

// An owned name is swapped for the static empty text after the free, so name never points at freed
// memory and a second call does nothing.
void FxUIParam::releaseName()
{
    if ((flags & kFxUIParamOwnsName) == 0)
        return;
    if (name != nullptr)
    {
        KaMemFree(const_cast<char*>(name));
        flags &= ~kFxUIParamOwnsName;
        name = kEmptyName;
    }
}

float FxUIParam::normalisedToPlain(float t) const
{
    t = clampUnit(t);
    if (skew != 1.0f)
        t = powf(t, skew);

    if ((flags & kFxUIParamLog) != 0)
    {
        if (maximum <= 0.0f || minimum <= 0.0f)
            return 0.0f;
        // Equal control steps give equal ratios: with a range of 20 to 20000, t = 0.5 gives 20 *
        // sqrt(1000), about 632.
        return minimum * powf(maximum / minimum, t);
    }

    const float d = (maximum - minimum) * t;
    // Steps are counted from minimum, not from zero: a range of 0.5 to 4.5 yields 0.5, 1.5, 2.5
    // and so on.
    if ((flags & kFxUIParamDiscrete) != 0)
        return minimum + roundf(d);
    return minimum + d;
}

float FxUIParam::plainToNormalised(float x) const
{
    float t;
    if ((flags & kFxUIParamLog) != 0)
    {
        // Non-positive values, a non-positive range and an empty range have no logarithmic
        // position; NaN fails the comparison and lands here too.
        if (!(x > 0.0f) || maximum <= 0.0f || minimum <= 0.0f || maximum == minimum)
            return 0.0f;
        t = logf(x / minimum) / logf(maximum / minimum);
    }
    else
    {
        if (maximum == minimum)
            return 0.0f;
        t = (x - minimum) / (maximum - minimum);
    }

    if (skew != 1.0f)
        t = powf(t, 1.0f / skew);
    return clampUnit(t);
}

float FxUIParam::constrainPlain(float x) const
{
    float v = x;
    if (!(v >= minimum)) // NaN too
        v = minimum;
    else if (v > maximum)
        v = maximum;
    // A discrete record holds whole steps on every path, the plain one included: the DSP
    // side reads a switch as on for any value but 0, while the host, the editor and the
    // presets would see the step the value rounds to.
    if ((flags & kFxUIParamDiscrete) != 0)
    {
        v = minimum + roundf(v - minimum);
        if (v > maximum)
            v = maximum;
    }
    return v;
}

void FxUIParam::setPlainValue(float x, bool log)
{
    if (!std::isfinite(x))
    {
        // A corrupt preset or a hostile host: keep the current value.
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("FxUIParam", "%s: ignoring a non-finite value", name != nullptr ? name : "");
        return;
    }

    const float v = constrainPlain(x);

    if (v != value.load(std::memory_order_relaxed))
    {
        value.store(v, std::memory_order_relaxed);
        if (callback != nullptr)
            callback(this, userData, v);
        if (dspParam != nullptr)
            dspParam->setPending(v);
    }
    if (log)
        logValue();
}

void FxUIParam::setNormalisedValue(float t, bool log)
{
    const float kWindow = 1.0f / 256.0f;

    const float current = plainToNormalised(value.load(std::memory_order_relaxed));
    // The first move only records which side of the current value the control starts on; the
    // switch below then decides whether it may take over.
    if (takeOverState == kFxUIParamTakeOverArmed)
        takeOverState = t < current ? kFxUIParamTakeOverBelow : kFxUIParamTakeOverAbove;

    switch (takeOverState)
    {
        case kFxUIParamTakeOverBelow:
            // A control may jump past the window between two events, so anything at or above its
            // lower edge engages. With current = 0.5, 0.2 is ignored, while 0.497 or 0.9 takes
            // over.
            if (t < current - kWindow)
                return;
            takeOverState = kFxUIParamTakeOverEngaged;
            break;
        case kFxUIParamTakeOverAbove:
            if (t > current + kWindow)
                return;
            takeOverState = kFxUIParamTakeOverEngaged;
            break;
        case kFxUIParamTakeOverEngaged:
            break;
        default:
            return;
    }
    setPlainValue(normalisedToPlain(t), log);
}

void FxUIParam::logValue() const
{
    logPlainValue(value.load(std::memory_order_relaxed));
}

void FxUIParam::logPlainValue(float v) const
{
    // The level is tested first so that no text is built when debug lines are off.
    if (KaLogGetLevel() < kKaLogDebug)
        return;

    char nameCopy[128];
    const char* source = name != nullptr ? name : "";
    size_t length = 0;
    while (length < sizeof(nameCopy) - 1 && source[length] != '\0')
    {
        nameCopy[length] = source[length];
        ++length;
    }
    nameCopy[length] = '\0';

    char text[kFxUIParamTextSize];
    FxUIParamFormat::getText(format, v, text, sizeof(text));
    KaLogDebug("FxUIParam", "%s %s\n", nameCopy, text);
}
