// Dither with noise shaping, the last stage of the maximizer: triangular noise of one step,
// rounding half away from zero to a word length of 4 to 24 bits, and error feedback through a
// per-channel FIR filter loaded from the noise-shape table. C-style record.
// Threads: init and the free functions run outside processing; the setters, reset and
// process run on the audio thread inside the maximizer. Processing allocates nothing.
#pragma once

#include "FirFilter.h"
#include "NoiseShape.h"

#include <cstdint>

constexpr int kMaxiDitherMaxChannels = 8;

struct MaxiDither
{
    int32_t channels;                           // at most 8
    int32_t bits;                               // word length, 16 at init
    FirFilter* filters[kMaxiDitherMaxChannels]; // owned, one error-feedback filter per channel
    float sampleRate;
    int32_t rateIndex;       // into the shape's rate list
    const NoiseShape* shape; // null until a shape is loaded
    int32_t enable;          // 0: copy
    int32_t mute;            // non-zero: plain rounding, no noise, no feedback
    uint32_t multiplier;     // generator fields, stepped as LcgRandNext does
    uint32_t increment;
    uint32_t state;
    double fullScale;                        // 2^bits
    double feedback[kMaxiDitherMaxChannels]; // filtered error to subtract from the next sample
};

// Every field zero, then rate and channels stored (channels limited to 0 .. 8), 16 bits, the
// generator constants with the state from rand(), and a filter of order 64 per channel.
// Returns 1, or 0 when a filter could not be allocated: then no filter stays allocated and the
// record must not be processed (the free functions are still safe on it).
int MaxiDitherInit(MaxiDither* dither, float sampleRate, int channels);
// Allocates a record and runs init; null when either fails.
MaxiDither* MaxiDitherCreate(float sampleRate, int channels);
// Frees the filters and the record. Null is ignored.
void MaxiDitherDestroy(MaxiDither* dither);
// Frees each channel's filter and clears its pointer; the record stays.
void MaxiDitherFreeFilters(MaxiDither* dither);

void MaxiDitherSetEnable(MaxiDither* dither, int enable);
void MaxiDitherSetMute(MaxiDither* dither, int mute);
// Bits stored and full scale = 2^bits. The maximizer gives 4 .. 24.
void MaxiDitherSetBits(MaxiDither* dither, int bits);
// Loads NoiseShapeGet(index).
void MaxiDitherSetShape(MaxiDither* dither, int index);
// Loads a row's set for the dither's rate into every filter, clearing their histories; null
// unloads (rate index 0). Feedback and generator stay.
void MaxiDitherSetShapeRow(MaxiDither* dither, const NoiseShape* row);
// Generator state 0, filter histories cleared (when a shape is loaded), feedback 0.
void MaxiDitherReset(MaxiDither* dither);
// Dithers channel by channel; in and out may be the same buffers.
void MaxiDitherProcess(MaxiDither* dither, const float* const* in, float* const* out, uint64_t frames);
// 4, 8, 16, 20, 24 at the index clamped to 0 .. 4.
int MaxiDitherBitsChoice(int index);
