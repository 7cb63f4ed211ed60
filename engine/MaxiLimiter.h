// Look-ahead peak limiter of the maximizer: drives its input by ceiling / threshold, delays
// it by two windows of 1.5 ms and multiplies the delayed signal by a gain planned once per
// window (raised-cosine attack, one window of hold, window-by-window release), so that no
// peak leaves above the ceiling. A C-style record with explicit init, process, reset and free.
// Threads: init, free, the setters, process and reset run on the owner's thread (the audio
// thread, or outside processing while the maximizer is built or reset). The gain-reduction
// read-out (MaxiLimiterReadGR, or the two atomics) is called from the message thread while the
// audio thread processes; it takes no lock.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct FxGainRamp;

enum
{
    kMaxiLimiterIdle = 0,
    kMaxiLimiterAttack = 1,
    kMaxiLimiterHold = 2,
    kMaxiLimiterRelease = 3
};

struct MaxiLimiter
{
    float sampleRate = 0.0f;           // Hz, fixed at init
    int32_t channels = 0;              // 1 or 2
    uint64_t position = 0;             // frames of the current window already processed, 0..window
    uint64_t window = 0;               // n = trunc(rate * 1.5 / 1000) frames, at least 1
    int32_t state = kMaxiLimiterIdle;  // idle, attack, hold, release
    int32_t bank = 0;                  // the delay bank the current window reads and overwrites
    float* delayBank[2][2] = {};       // [bank][channel], n floats each, owned
    float* driveBuffer[2] = {};        // per channel: a chunk's driven input while the drive ramps, owned
    float gain = 0.0f;                 // g: gain at the start of the window (advances in release)
    float windowTarget = 0.0f;         // gEnd: gain at the end of the current window
    float increment = 0.0f;            // per-frame step of the release ramp
    float next = 0.0f;                 // gain planned for the end of the following window
    const float* cosTable = nullptr;   // raised-cosine attack weights, n floats, shared or owned
    int32_t ownsTable = 0;             // 1 when cosTable belongs to this limiter
    float drive = 0.0f;                // ceiling / threshold
    float windowPeak = 0.0f;           // P: largest |driven sample| of the window being filled
    FxGainRamp* driveRamp = nullptr;   // applies the drive, ramp length n, owned
    int32_t autoRelease = 0;           // non-zero: automatic release time
    float crest = 0.0f;                // P^2 / mean square, refreshed after every chunk
    float autoReleaseBase = 0.0f;      // 100 ms
    float autoReleaseTime = 0.0f;      // Ta in ms
    float autoReleaseSmoothing = 0.0f; // s = 0.985
    float energy = 0.0f;               // E: sum of driven samples squared over the window
    float meanSquare = 0.0f;           // smoothed mean square per frame and channel
    float meanSquareWeight = 0.0f;     // h: one window's share of a 100 ms average
    float ceiling = 0.0f;              // linear output ceiling
    float threshold = 0.0f;            // linear threshold
    float releaseTime = 0.0f;          // user release in ms, at least 3
    float releaseCoeff = 0.0f;         // c = 1 - 1.5 / release time
    // "True Peak" mode: the banks take the driven signal kTruePeakTaps frames later, and the
    // window peak is the largest true-peak reading (TruePeak.h) of its samples and the
    // intervals beside them, scaled by truePeakMargin (taken in with the window's last chunk).
    int32_t truePeak = 0;              // 1 while the mode is on (or fading in)
    float truePeakMix = 0.0f;          // the delayed signal's share of the banks' input, 0..1
    float truePeakStep = 0.0f;         // its change per frame while it fades
    float truePeakMargin = 0.0f;       // covers what the reading can miss
    float* truePeakLine[2] = {};       // per channel: 2 x taps of history, the window's driven
                                       // input from its start, padding; owned
    // The output's true peak for the meter, from the window's scan rather than a second one of
    // the output: each sample's grid magnitude (TruePeakScanGrid) waits in a bank beside the
    // sample and leaves with the gain the sample leaves with; the refinement's share of the
    // window's reading comes along per bank.
    float* truePeakGrid[2][2] = {};    // [bank][channel], window + 8 floats, sample i at [i + 1]; owned
    float truePeakRefine[2][2] = {};   // [bank][channel]: the reading over the largest grid value
    int32_t truePeakSteady = 0;        // windows in a row scanned with the mode fully in, up to 2
    int32_t truePeakMixed = 0;         // 1 when a chunk of this window ran the mode's crossfade
    // The mode's chunks take the gain from the frame's position in the window and sum the
    // energy in four partial sums per channel by position (so no frame waits for the one
    // before; the sums stay the same whatever the blocks): added into E when the window ends.
    float windowStartGain = 0.0f;      // g at the window's start, where the release ramp starts
    float truePeakEnergy[2][4] = {};   // [channel][position mod 4]
    float blockTruePeak[2] = {};       // per channel: the output's true peak over the last call
    int32_t blockTruePeakValid = 0;    // 1 when every frame of that call had grid values
    // Written by the audio thread (frames with a load and a store, so a read that falls between
    // them is counted again by the next read), read and reset by the message thread with
    // exchanges.
    std::atomic<uint64_t> framesSinceRead{0}; // frames processed since the last read
    std::atomic<float> grMinimum{0.0f};       // smallest gain applied since the last read
};

// Sets up a record the caller owns (raw or constructed storage). Returns 1 on success; 0 when
// the arguments are unusable (channels outside 1..2, a rate that is not a positive finite
// number, a window too long) or an allocation failed: then nothing stays allocated, the record
// must not be processed, and MaxiLimiterFree is still safe on it.
int MaxiLimiterInit(MaxiLimiter* limiter, float sampleRate, int channels);
// Allocates a record and runs MaxiLimiterInit; null when either fails.
MaxiLimiter* MaxiLimiterCreate(float sampleRate, int channels);
// Frees what init allocated (not the record). Safe on a freed or failed record.
void MaxiLimiterFree(MaxiLimiter* limiter);
// MaxiLimiterFree, then frees a record from MaxiLimiterCreate. Null is ignored.
void MaxiLimiterDestroy(MaxiLimiter* limiter);

// Limits frames of every channel; in and out hold one pointer per channel and may be the same
// buffers. Allocates nothing.
void MaxiLimiterProcess(MaxiLimiter* limiter, const float* const* in, float* const* out, uint64_t frames);
// As MaxiLimiterProcess with the output discarded: the state moves on exactly as it would, and
// the gain-reduction read-out is left alone. Allocates nothing.
void MaxiLimiterFeed(MaxiLimiter* limiter, const float* const* in, uint64_t frames);
// The steps at the end of a window (state step, plan, attack test, bank switch, averages);
// MaxiLimiterProcess runs them when the position reaches the window.
void MaxiLimiterWindowBoundary(MaxiLimiter* limiter);
// Silence in the delay banks, idle at gain 1, no pending plan; the drive applies at once.
void MaxiLimiterReset(MaxiLimiter* limiter);

// drive = ceiling / threshold, handed to the drive ramp (over one window when ramped).
void MaxiLimiterUpdateDrive(MaxiLimiter* limiter, int ramped);
void MaxiLimiterSetThreshold(MaxiLimiter* limiter, float threshold, int ramped);
void MaxiLimiterSetOutLevel(MaxiLimiter* limiter, float ceiling, int ramped);
// Switches the "True Peak" mode. With fadeFrames > 0 the banks' input crossfades over that many
// frames between the signal and the signal delayed by kTruePeakTaps frames (click-free while
// running); with 0 it jumps. The window's peak takes in the true-peak reading from now on.
void MaxiLimiterSetTruePeak(MaxiLimiter* limiter, int on, uint64_t fadeFrames);
// After MaxiLimiterProcess: 1 and, per channel, the true peak of the frames it output (the
// refined reading of their windows' grid, times the gains applied) when the "True Peak" mode
// was fully in for all of them; else 0 (the caller reads the output itself).
int MaxiLimiterOutputTruePeak(const MaxiLimiter* limiter, float* perChannel);
// Release time = max(3, ms); c = 1 - 1.5 / release time.
void MaxiLimiterSetRelease(MaxiLimiter* limiter, float ms);
// Switching off restores c from the stored release time; switching on takes effect at the
// next hold-to-release step.
void MaxiLimiterSetAutoRelease(MaxiLimiter* limiter, int on);

// Message thread: writes the smallest gain applied since the last read (linear, 1 when none),
// restarts it at 1 and clears frames since read. Returns 1. The maximizer's read-out takes
// framesSinceRead.exchange(0) first to learn whether any frames ran.
int MaxiLimiterReadGR(MaxiLimiter* limiter, float* out);

// Frames of the look-ahead window for a rate (at least 1), and the limiter's delay, 2 windows,
// plus the interpolator's kTruePeakTaps frames in the "True Peak" mode.
uint64_t MaxiLimiterWindow(double sampleRate);
int32_t MaxiLimiterLatency(float sampleRate);
int32_t MaxiLimiterLatencyForMode(float sampleRate, int truePeak);
// The factor on the true-peak reading: the interpolator's worst shortfall on sine waves up to
// 0.46 of the rate (0.034 dB) and on square waves (0.022 dB), with room for what the gain
// curve's own modulation adds.
constexpr double kMaxiTruePeakMarginDb = 0.05;

// Cached raised-cosine rows, w[i] = (cos(i pi / n) + 1) / 2, shared by every limiter.
struct MaxiLimiterCosRow
{
    int32_t sampleRate;
    const float* weights;
};
constexpr int kMaxiLimiterCosRows = 4;
extern const MaxiLimiterCosRow kMaxiLimiterCosTable[kMaxiLimiterCosRows];

// Selects the cached row whose rate equals the limiter's exactly: 1, else 0 and no change.
int MaxiLimiterFindCosTable(MaxiLimiter* limiter);
// Fills the limiter's own table (w[i] = (cos(i * 3.1415926536 / n) + 1) * 0.5); does nothing
// when the table is a shared row or missing.
void MaxiLimiterMakeCosTable(MaxiLimiter* limiter);

// Per-channel loops.
// out[i] = gain * in[i], then gain += step; returns the gain after the last frame.
float MaxiRampMul(const float* in, float* out, size_t frames, float gain, float step);
// out[i] = gain * in[i].
void MaxiScale(const float* in, float* out, size_t frames, float gain);
// out[i] = ((1 - w[i]) * b + w[i] * a) * in[i]; returns the last frame's gain (a for no frames).
float MaxiCrossfadeMul(const float* in, float* out, size_t frames, const float* w, float a, float b);
// out[i] = in[i]; returns the largest |in[i]| (0 for no frames; NaN samples do not count).
float MaxiCopyAbsPeak(const float* in, float* out, size_t frames);
// Rounds half away from zero, saturating at the 32-bit range (NaN gives 0).
int32_t MaxiRound(double x);
