/*
 * Maps a value to its fraction of a range.
 */
#include "KaMeterScale.h"

#include <cmath>

void KaMeterScale::set(float newMin, float newMax, int newSteps)
{
    min = newMin;
    max = newMax;
    steps = newSteps;
    logarithmic = false;
    inverted = false;
}

float KaMeterScale::toFraction(float x) const
{
    // With min 20 and max 2000, a logarithmic x of 200 gives 0.5.
    const float fraction = logarithmic ? std::log(x / min) / std::log(max / min) : (x - min) / (max - min);
    return inverted ? 1.0f - fraction : fraction;
}
