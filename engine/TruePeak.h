// The true-peak reader of the "True Peak" mode: a linear-phase 4x interpolator in two half-band
// stages (the point midway between samples from a long filter at the stream's rate, the points
// at 1/4 and 3/4 from a short one at twice the rate; coefficients designed by
// tools/design_true_peak.py) and a parabola through each local maximum of the grid, giving the
// largest magnitude of the signal between samples. The long stage runs in 16-bit integers on
// the scan's samples scaled by a power of two (exact sums, eight or sixteen points per
// instruction), the rest in floats. SSE2 where the target has it, AVX2 where the processor has
// it, and a scalar twin that does the same operations in the same order (all give the same bits).
// Threads: pure functions over caller-owned buffers; the limiter calls them on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Taps on each side of an interval; also the delay, in samples, that the mode adds.
constexpr int kTruePeakTaps = 22;
// The stages: taps on each side of the half-sample point at the stream's rate, and at twice
// the rate; kTruePeakHalfTaps + kTruePeakQuarterTaps / 2 == kTruePeakTaps.
constexpr int kTruePeakHalfTaps = 20;
constexpr int kTruePeakQuarterTaps = 4;

// The stages' folded coefficients, index k - 1 for k = 1 .. taps (generated table): stage 1 as
// integers whose sums kTruePeakHalfIntGain brings back to unit DC gain.
extern const int16_t kTruePeakHalfInt[kTruePeakHalfTaps];
extern const float kTruePeakHalfIntGain;
extern const float kTruePeakQuarter[kTruePeakQuarterTaps];

// The largest reading over the grid points from 1/4 of a sample before x[0] up to 3/4 of a
// sample after x[count - 1]: the intervals on both sides of every sample x[0 .. count - 1].
// Reads x[-kTruePeakTaps] .. x[count + kTruePeakTaps + 2]; the last three of those may hold
// anything finite and do not change the result. 0 for count 0.
float TruePeakScan(const float* x, size_t count);
// max(floor, TruePeakScan(x, count)), the same bits, faster when most of the signal reads
// below floor (the parts that cannot reach it skip the parabolic refinement).
float TruePeakScanAbove(const float* x, size_t count, float floor);
// TruePeakScan, and the grid's largest magnitude (not refined) at every sample x[i] and over
// the interval after it: perSample[i], i = -1 .. count - 1 (without x[-1] itself, which belongs
// to the scan before), and the largest of those in gridMax. A sample's peak with both intervals
// beside it is max(perSample[i - 1], perSample[i]). perSample[-1] .. perSample[count + 6] must be
// writable; the entries after count - 1 are scratch.
float TruePeakScanGrid(const float* x, size_t count, float* perSample, float* gridMax);
// TruePeakScanGrid of 1 or 2 channels at once, the same bits: reading[c], gridMax[c] and
// perSample[c] of channel x[c]. Faster than a call per channel: the channels share the long
// stage's loop.
void TruePeakScanGridChannels(const float* const* x, int channels, size_t count, float* const* perSample,
                              float* gridMax, float* reading);
// The same as TruePeakScan (or TruePeakScanGrid with perSample and gridMax), one point at a
// time (the reference for the SIMD code, and its fallback).
float TruePeakScanScalar(const float* x, size_t count, float* perSample = nullptr, float* gridMax = nullptr);

// Which scan the three functions above run: the best the processor has (AVX2, else SSE2) by
// default. Tests and benchmarks choose one to compare them; before any audio runs, as the
// choice is not synchronised with a scan in progress. -1 restores the default. Returns 0 (and
// changes nothing) when this build or processor lacks that kernel.
enum TruePeakKernel
{
    kTruePeakKernelScalar = 0,
    kTruePeakKernelSse2 = 1,
    kTruePeakKernelAvx2 = 2
};
int TruePeakUseKernel(int kernel);
// For code built against engines with and without the choice (the benchmarks).
#define ORVANTO_TRUE_PEAK_KERNELS 1
