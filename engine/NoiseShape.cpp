// Rate choice and response query over the generated noise-shape table.
#include "NoiseShape.h"

// Clamps a shape index to a table row, picks the entry of that row nearest a sample rate, and
// evaluates that entry's curve. The response query simply chains the other two functions, and
// nothing here keeps state between calls.
const NoiseShape* NoiseShapeGet(int index)
{
    if (index < 0)
        index = 0;
    if (index > kNoiseShapeCount - 1)
        index = kNoiseShapeCount - 1;
    return &kNoiseShapeTable[index];
}

int NoiseShapeNearestRate(const NoiseShape* row, float sampleRate)
{
    for (int i = 0; i < row->rateCount; ++i)
    {
        const float hi = static_cast<float>(row->rates[i]);
        if (hi == sampleRate)
            return i;
        // The first rate above the request and its predecessor bracket it: between 44100 and
        // 48000, a request of 46000 lies 2000 below and 1900 above, giving i - 1.
        if (hi > sampleRate)
        {
            if (i == 0)
                return 0;
            const float lo = static_cast<float>(row->rates[i - 1]);
            // An exact tie goes to the higher rate.
            return hi - sampleRate > sampleRate - lo ? i - 1 : i;
        }
    }
    return row->rateCount - 1;
}

void NoiseShapeResponse(float sampleRate, int shapeIndex, int count, const float* frequencies, float* out)
{
    const NoiseShape* row = NoiseShapeGet(shapeIndex);
    const FxLookupTable* table = row->responses[NoiseShapeNearestRate(row, sampleRate)];
    for (int i = 0; i < count; ++i)
        out[i] = table->xToY(frequencies[i]);
}
