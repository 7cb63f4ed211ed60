// The noise-shape table: twelve shapes, each with an error-feedback coefficient set and the
// response curve of the shaped noise for ten sample rates, plus the rate choice and the
// response query that the editor's plot reads.
// Threads: the table is constant and may be read from any thread; the dither reads it on the
// audio thread, the response query and the display formats on the message thread.
#pragma once

#include "FxBlocks.h"

#include <cstdint>

constexpr int kNoiseShapeCount = 12;
constexpr int kNoiseShapeRateCount = 10;
// Points of every response table: f = i x rate / 128 for i = 0 .. 64.
constexpr int kNoiseShapeResponsePoints = 65;

struct NoiseShape
{
    const char* name;
    int32_t rateCount;                     // 10
    const int32_t* rates;                  // 8000 .. 192000 Hz, ascending
    const int32_t* coeffCounts;            // coefficients in each rate's set
    const float* const* coefficients;      // each rate's set, c0 first
    const FxLookupTable* const* responses; // each rate's noise response (Hz, dB)
};

// The rows in index order (generated table source).
extern const NoiseShape kNoiseShapeTable[kNoiseShapeCount];

// The row at the index clamped to 0 .. 11.
const NoiseShape* NoiseShapeGet(int index);
// The rate index for a sample rate: an exact match, else the nearer neighbour with a tie going
// to the higher rate; below the first rate 0, above the last the last index.
int NoiseShapeNearestRate(const NoiseShape* row, float sampleRate);
// out[i] = the response in dB at frequencies[i] of shape index (clamped) at the rate chosen
// for sampleRate, for i < count.
void NoiseShapeResponse(float sampleRate, int shapeIndex, int count, const float* frequencies, float* out);
