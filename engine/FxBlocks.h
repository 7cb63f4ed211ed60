// DSP building blocks of the engine: per-channel delay lines that change their delay without
// clicks (FxDelayLine, FxDelaySet), gain ramps (FxGainRamp), a peak meter that also flushes
// near-zero samples (FxPeakMeter) and its true-peak reader (FxTruePeakFeed), two buffer
// helpers (FxCopy, FxAdd) and a piecewise-linear lookup table (FxLookupTable).
// Threads: creation and destruction run while no block is processed; processing runs on the
// audio thread. FxDelayLine::requestDelay may be called from the thread that changes the
// latency; FxPeakMeter's take functions are called by the message thread while the audio
// thread accumulates. The lookup table is read-only and may be used from any thread.
// Everything allocates only at creation, through KaMem; creation returns null on failure.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include "TruePeak.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One channel's ring-buffer delay.
struct FxDelayLine
{
    size_t currentDelay; // in effect now; 0 passes the input straight through
    size_t newDelay;     // the delay a running crossfade switches to
    size_t maxDelay;     // largest delay the buffer allows
    float* buffer;       // size samples, owned
    int32_t size;        // a power of two greater than maxDelay
    int32_t mask;        // size - 1
    size_t writeIndex;
    size_t readIndex; // (writeIndex - currentDelay) & mask
    float fadeGain;
    float fadeStep;         // 1 / crossfadeLength
    int32_t fadeFromEmpty;  // 1 when the crossfade started from delay 0
    size_t fadeFramesLeft;  // frames left in the crossfade (out and in halves)
    size_t crossfadeLength; // frames of each half of a crossfade, 256
    // The request fields are written by requestDelay on the latency thread: the requested delay
    // and the crossfade flag first, then the pending flag (release), read by process (acquire).
    std::atomic<int32_t> changePending;
    std::atomic<int32_t> crossfadeNeeded;
    std::atomic<size_t> requestedDelay;

    // Asks for a new delay (cut to maxDelay), applied at the start of the next process.
    void requestDelay(size_t delay, bool crossfade);
    // Delays n samples of in into out; they may be the same buffer.
    void process(const float* in, float* out, size_t n);
    // As process with the output discarded: the line's state moves on exactly as it would.
    void feed(const float* in, size_t n);
    // Zeroes the buffer.
    void clear();

private:
    // The plain rule (write the input, read the delayed output) with no change or fade
    // running; without out, only the writes.
    void plain(const float* in, float* out, size_t n);
};

// Max delay is at least 1 and below 2^30. Null (and an error log) when it is out of range or
// an allocation fails.
FxDelayLine* FxDelayLineCreate(size_t maxDelay);
void FxDelayLineDestroy(FxDelayLine* line); // null is ignored

// A delay line per channel.
struct FxDelaySet
{
    int32_t channels;
    FxDelayLine** lines; // channels owned lines
    bool valid;          // every allocation at construction succeeded

    // Lines with max delay = max(1, maxDelay). Check isValid(): when an allocation fails the
    // set holds no lines (channels 0) and processes nothing.
    FxDelaySet(int numChannels, size_t maxDelay);
    ~FxDelaySet();
    FxDelaySet(const FxDelaySet&) = delete;
    FxDelaySet& operator=(const FxDelaySet&) = delete;

    bool isValid() const { return valid; }
    // Zeroes every line's buffer.
    void clear();
    // in and out hold channels pointers each; per channel they may be the same buffer.
    void process(const float* const* in, float* const* out, size_t frames);
    // feed on every line: the lines take the input, their output is not wanted.
    void feed(const float* const* in, size_t frames);
    // requestDelay on every line.
    void requestDelay(size_t delay, bool crossfade);
};

// The set allocated through KaMem; null when anything fails (nothing is leaked).
FxDelaySet* FxDelaySetCreate(int channels, size_t maxDelay);
void FxDelaySetDestroy(FxDelaySet* set); // null is ignored

// A gain applied to every channel, optionally ramped linearly to a new target.
struct FxGainRamp
{
    int32_t channels;
    float gain;        // current gain, 1 at creation
    float increment;   // gain change per frame while ramping
    float target;      // gain at the end of the ramp
    size_t rampLength; // frames of a ramp, 128 at creation
    size_t framesLeft; // frames left in the running ramp; 0 when none runs

    // Gain 1, increment 0, target 0, ramp length 128, no ramp.
    void init(int numChannels);
    // Interpolated (and the length not 0 and the gain different): ramp to t over rampLength
    // frames; otherwise the gain becomes t at once and any running ramp stops.
    void rampTo(float t, bool interpolate);
    // out = gain x in, ramping while a ramp runs. in and out may be the same buffers.
    void apply(const float* const* in, float* const* out, size_t frames);
    // out = gain x in with the current gain.
    void applyConstant(const float* const* in, float* const* out, size_t frames);
    bool isRamping() const { return framesLeft != 0; }
};

FxGainRamp* FxGainRampCreate(int channels); // null when the allocation fails
void FxGainRampDestroy(FxGainRamp* ramp);   // null is ignored

constexpr int kFxPeakMeterMaxChannels = 8;

// Peak magnitudes per channel and the frames seen since the last read. The audio thread
// accumulates; the message thread reads and resets with the take functions (exchanges, so no
// peak is lost between reading and resetting). No lock.
struct FxPeakMeter
{
    std::atomic<float> peak[kFxPeakMeterMaxChannels];
    // Frames accumulated since init. Only the audio thread writes it, with a load and a store
    // (a locked add would wait for every store of the block to drain); the reader keeps in
    // framesTaken what it has already returned, so no frame is lost or counted twice.
    std::atomic<uint64_t> frames;
    uint64_t framesTaken; // the reader's side
    int32_t channels;     // at most 8

    // Zero peaks and frames for min(channels, 8) channels (negative counts give 0).
    void init(int numChannels);
    // Raises each channel's peak to the block's largest magnitude and sets samples below
    // 1e-10 in magnitude to 0 in the buffers themselves; adds n to the frame count.
    void accumulate(float* const* buffers, size_t n);
    // Reads a channel's peak and sets it to 0 (0 for a channel outside the meter).
    float takePeak(int ch);
    // The frames accumulated since the last take (or init); the reader's thread only.
    uint64_t takeFrames();
    // Raises a channel's peak to value (a magnitude); the audio thread only.
    void raisePeak(int ch, float value);
    // Reads a channel's peak without resetting it.
    float getPeak(int ch) const;
    // Sets every peak to 0; the frame count stays.
    void clearPeaks();
};

FxPeakMeter* FxPeakMeterCreate(int channels); // null when the allocation fails
void FxPeakMeterDestroy(FxPeakMeter* meter);  // null is ignored

// The true-peak side of a peak meter: per channel, the stream's last kHistory samples in
// front of room for a chunk, so that TruePeakScan finds the samples on both sides of each one
// it reads. A sample's reading waits for the kLag samples after it, so the readings lag the
// stream by kLag frames; nothing is lost across blocks. Without a scan the feed still keeps
// the history, so readings are right from the first block after the mode is switched on.
// Audio thread only; allocates only at creation.
struct FxTruePeakFeed
{
    // The scan's reach after a sample: its taps and the three samples it may read beyond.
    static constexpr size_t kLag = static_cast<size_t>(kTruePeakTaps) + 3;
    static constexpr size_t kHistory = static_cast<size_t>(kTruePeakTaps) + kLag;
    static constexpr size_t kChunk = 256;

    int32_t channels;                     // at most kFxPeakMeterMaxChannels
    float* work[kFxPeakMeterMaxChannels]; // kHistory + kChunk floats each, owned

    // Takes n frames of each channel into the history without reading them.
    void remember(const float* const* buffers, size_t n);
    // Takes n frames and raises each of meter's channels to the true peak of every sample
    // whose neighbours have now arrived.
    void scan(const float* const* buffers, size_t n, FxPeakMeter* meter);
    // Zeroes the history (a stream that starts from silence).
    void clear();
};

FxTruePeakFeed* FxTruePeakFeedCreate(int channels); // null (and an error log) when allocation fails
void FxTruePeakFeedDestroy(FxTruePeakFeed* feed);   // null is ignored

// Copies n floats; the ranges may overlap.
void FxCopy(float* destination, const float* source, size_t n);
// destination[i] += source[i] for i < n.
void FxAdd(float* destination, const float* source, size_t n);

struct FxLookupPair
{
    float x;
    float y;
};

// Piecewise-linear table over pairs sorted by increasing x; does not own them. Lookups clamp
// to the end points. yToX needs y rising with x.
struct FxLookupTable
{
    const FxLookupPair* pairs;
    int32_t count;

    // Without pairs the argument comes back unchanged.
    float xToY(float x) const;
    float yToX(float y) const;
};

// The largest sample magnitude the maximizer lets in, 2^120: times the largest drive (ceiling
// -0.01 dB over threshold -36 dB, about 63) and summed over a crossfade's dry and wet paths it
// stays far below FLT_MAX, so no stage can overflow to infinity.
constexpr float kFxSampleLimit = 0x1p120f;

// In place: NaN and infinities become 0, finite samples are clamped to +-kFxSampleLimit.
// Runs on every input sample at the maximizer's entry.
void FxSanitize(float* buffer, size_t n);
