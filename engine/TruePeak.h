// The true-peak reader of the "True Peak" mode: a linear-phase 4x polyphase interpolator
// (estimates at 1/4, 1/2 and 3/4 of a sample, coefficients designed by
// tools/design_true_peak.py) and a parabola through each local maximum of the grid, giving the
// largest magnitude of the signal between samples. SSE2 where the target has it, with a scalar
// twin that does the same operations in the same order (so both give the same bits).
// Threads: pure functions over caller-owned buffers; the limiter calls them on the audio thread.
#pragma once

#include <cstddef>

// Taps on each side of an interval; also the delay, in samples, that the mode adds.
constexpr int kTruePeakTaps = 22;

// Folded coefficients, index k - 1 for k = 1 .. kTruePeakTaps (generated table).
extern const float kTruePeakHalf[kTruePeakTaps];
extern const float kTruePeakPlus[kTruePeakTaps];
extern const float kTruePeakMinus[kTruePeakTaps];

// The largest reading over the grid points from 1/4 of a sample before x[0] up to 3/4 of a
// sample after x[count - 1]: the intervals on both sides of every sample x[0 .. count - 1].
// Reads x[-kTruePeakTaps] .. x[count + kTruePeakTaps + 2]; the last three of those may hold
// anything finite and do not change the result. 0 for count 0.
float TruePeakScan(const float* x, size_t count);
// The same, one point at a time (the reference for the SIMD code, and its fallback).
float TruePeakScanScalar(const float* x, size_t count);
// The interpolated estimates of the interval after x[0]: out[p - 1] at p/4 of a sample.
void TruePeakEstimates(const float* x, float out[3]);
