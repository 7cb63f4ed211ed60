// A small linear or logarithmic value-to-fraction scale (the plot's dB axis). Plain record,
// any thread.
#pragma once

struct KaMeterScale
{
    float min = 0.0f;
    float max = 1.0f;
    bool logarithmic = false;
    int steps = 100;
    bool inverted = false;

    // Linear and not inverted from then on.
    void set(float newMin, float newMax, int newSteps);
    // Where x lies between min and max (not limited to 0..1); 1 - that when inverted.
    float toFraction(float x) const;
};
