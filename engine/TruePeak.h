// The true-peak reader of the "True Peak" mode: a linear-phase 4x interpolator in two half-band
// stages (the point midway between samples from a long filter at the stream's rate, the points
// at 1/4 and 3/4 from a short one at twice the rate; coefficients designed by
// tools/design_true_peak.py) and a parabola through each local maximum of the grid, giving the
// largest magnitude of the signal between samples. SSE2 where the target has it, with a scalar
// twin that does the same operations in the same order (so both give the same bits).
// Threads: pure functions over caller-owned buffers; the limiter calls them on the audio thread.
#pragma once

#include <cstddef>

// Taps on each side of an interval; also the delay, in samples, that the mode adds.
constexpr int kTruePeakTaps = 22;
// The stages: taps on each side of the half-sample point at the stream's rate, and at twice
// the rate; kTruePeakHalfTaps + kTruePeakQuarterTaps / 2 == kTruePeakTaps.
constexpr int kTruePeakHalfTaps = 20;
constexpr int kTruePeakQuarterTaps = 4;

// The stages' folded coefficients, index k - 1 for k = 1 .. taps (generated table).
extern const float kTruePeakHalf[kTruePeakHalfTaps];
extern const float kTruePeakQuarter[kTruePeakQuarterTaps];

// The largest reading over the grid points from 1/4 of a sample before x[0] up to 3/4 of a
// sample after x[count - 1]: the intervals on both sides of every sample x[0 .. count - 1].
// Reads x[-kTruePeakTaps] .. x[count + kTruePeakTaps + 2]; the last three of those may hold
// anything finite and do not change the result. 0 for count 0.
float TruePeakScan(const float* x, size_t count);
// max(floor, TruePeakScan(x, count)), the same bits, faster when most of the signal reads
// below floor (the parts that cannot reach it skip the parabolic refinement).
float TruePeakScanAbove(const float* x, size_t count, float floor);
// The same as TruePeakScan, one point at a time (the reference for the SIMD code, and its
// fallback).
float TruePeakScanScalar(const float* x, size_t count);
// The interpolated estimates of the interval after x[0]: out[p - 1] at p/4 of a sample.
void TruePeakEstimates(const float* x, float out[3]);
