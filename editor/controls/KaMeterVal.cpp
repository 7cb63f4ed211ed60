/*
 * Turns readings into the value a meter shows at the moment of asking. update feeds a reading in
 * and get returns the value; in the two timed classes get first applies the timeout, so a value
 * still drops when readings stop arriving. A change of value or a reset raises the changed flag,
 * which stays up until takeChanged clears it.
 */
#include "KaMeterVal.h"

#include "KafxC.h"

#include <cmath>

KaMeterVal::KaMeterVal(float floorValue, bool lowerIsMoreValue)
    : value(floorValue), floor(floorValue), lowerIsMore(lowerIsMoreValue), clock(&FxGetTimeSeconds)
{
}

KaMeterVal::~KaMeterVal() = default;

float KaMeterVal::get()
{
    return value;
}

void KaMeterVal::update(float reading, bool valid)
{
    // An infinite or NaN reading would stick the meter: it is no reading.
    if (!valid || !std::isfinite(reading))
        return;
    if (reading != value)
        changed = true;
    value = reading;
}

void KaMeterVal::reset()
{
    value = floor;
    changed = true;
}

bool KaMeterVal::takeChanged()
{
    const bool was = changed;
    changed = false;
    return was;
}

KaValidMeterVal::KaValidMeterVal(float floorValue, bool lowerIsMoreValue)
    : KaMeterVal(floorValue, lowerIsMoreValue)
{
}

float KaValidMeterVal::get()
{
    expire();
    return value;
}

void KaValidMeterVal::update(float reading, bool readingValid)
{
    if (readingValid && std::isfinite(reading))
    {
        if (reading != value)
            changed = true;
        value = reading;
        valid = true;
        time = now();
        return;
    }
    expire();
}

void KaValidMeterVal::reset()
{
    value = floor;
    changed = true;
    valid = false;
    time = 0.0;
}

void KaValidMeterVal::expire()
{
    // hold is in milliseconds and the clock in seconds: a hold of 200 ends once more than 0.2
    // seconds have passed since the last valid reading.
    if (valid && now() - time > hold / 1000.0)
    {
        value = floor;
        changed = true;
        valid = false;
        time = 0.0;
    }
}

KaPeakIndMeterVal::KaPeakIndMeterVal(float floorValue, float rate)
    : KaMeterVal(floorValue, false), fallRate(rate)
{
}

float KaPeakIndMeterVal::get()
{
    decay();
    return value;
}

void KaPeakIndMeterVal::update(float reading, bool valid)
{
    // Compares with the value as it is now, so during a fall a reading below the old peak can
    // start a new hold. An equal reading restarts the hold too.
    if (valid && std::isfinite(reading) && (lowerIsMore ? reading <= value : reading >= value))
    {
        if (reading != value)
            changed = true;
        value = reading;
        state = kHolding;
        time = now();
    }
    decay();
}

void KaPeakIndMeterVal::reset()
{
    value = floor;
    state = kIdle;
    time = 0.0;
    changed = true;
}

void KaPeakIndMeterVal::decay()
{
    const double t = now();
    if (state == kHolding)
    {
        if ((t - time) * 1000.0 > hold)
        {
            if (fall)
            {
                // The fall starts when the end of the hold is noticed, so a late call causes no
                // sudden drop.
                fallStart = value;
                time = t;
                state = kFalling;
            }
            else
            {
                value = floor;
                changed = true;
                time = 0.0;
                state = kIdle;
            }
        }
    }
    else if (state == kFalling)
    {
        // Worked out from the start of the fall, so the call rate does not matter: from -6 at 20
        // dB per second, half a second gives -16.
        const float level = static_cast<float>(static_cast<double>(fallStart) - (t - time) * fallRate);
        if (level < floor)
        {
            value = floor;
            changed = true;
            time = 0.0;
            state = kIdle;
        }
        else
        {
            if (level != value)
                changed = true;
            value = level;
        }
    }
}
