// The maximizer DSP object: input meter, look-ahead limiter, dither with noise shaping and
// output meter, with crossfaded switches for the effect ("enable") and the limiter
// ("limit enable") and a latency-matched bypass path.
// Threads: construction and destruction run outside audio processing; processing, the
// parameter callbacks and the queued fade steps run on the audio thread inside Fx::run. The
// read-outs (meters, gain reduction) and setBypassDelay run on the message thread (or the
// thread that changes the latency) and meet the audio thread only through atomics.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include "Fx.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

struct MaxiLimiter;
struct MaxiDither;
struct FxGainRamp;
struct FxPeakMeter;
struct FxTruePeakFeed;
struct FxDelaySet;

// Indexes of the DSP parameters, in list order; the effect shell binds its records in this
// order.
enum
{
    kMaxiParamEnable = 0,
    kMaxiParamLimitEnable,
    kMaxiParamThresh,
    kMaxiParamRelease,
    kMaxiParamOutLevel,
    kMaxiParamDithEnable,
    kMaxiParamDithBits,
    kMaxiParamDithShape,
    kMaxiParamDithMute,
    kMaxiParamAutoRelease,
    kMaxiParamTruePeak,
    kMaxiNumParams
};

class MaxiFx : public InterpFx
{
public:
    static constexpr int kMaxScratchChannels = 8;

    // channels must be 1 or 2 and the rate positive and finite. Check isValid() afterwards:
    // any allocation may fail. MaxiFx::create does both.
    MaxiFx(float sampleRate, int channels);
    ~MaxiFx() override;

    // A new, usable maximizer, or null (nothing leaked, an error logged) when the arguments
    // are unusable or any allocation fails.
    static MaxiFx* create(float sampleRate, int channels);

    // The object is allocated through the engine's allocation functions; a failed
    // allocation makes the new-expression give null.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory) noexcept;

    // The entry: every input sample is made safe in place (FxSanitize) before any stage,
    // the bypass lines included, sees it; then the segment and steady chains run.
    void process(float* const* in, float* const* out, size_t frames) override;       // 2
    void clearState() override;                                                      // 7
    void setInterpLength(size_t frames) override;                                    // 11
    void processInterp(float* const* in, float* const* out, size_t frames) override; // 12
    void processSteady(float* const* in, float* const* out, size_t frames) override; // 13

    // Read-outs for the message thread: the peaks in dB since the last read (-144 for none;
    // a mono effect gives its channel in both) and whether any frames were metered since
    // then. Each read takes and resets what it reads with exchanges.
    bool readPeakMeter(FxPeakMeter* meter, float* db0, float* db1);
    bool readInputMeter(float* db0, float* db1);
    bool readOutputMeter(float* db0, float* db1);
    // The limiter's smallest gain since the last read in dB (0 or below) in both outputs;
    // false and 0 dB when no frames ran since the last read.
    bool readGainReduction(float* db0, float* db1);

    // Requests delay d on every bypass line, crossfaded only while the effect is disabled.
    void setBypassDelay(int d);

    // Fade steps: queued as events while running, else run at once.
    static void startEnableFade(InterpFx* fx);
    static void applyEnable(InterpFx* fx);
    static void startLimitEnableFade(InterpFx* fx);
    static void applyLimitEnable(InterpFx* fx);

    // Parameter callbacks.
    static void onEnable(FxParam* param, Fx* owner);
    static void onLimitEnable(FxParam* param, Fx* owner);
    static void onThreshold(FxParam* param, Fx* owner);
    static void onRelease(FxParam* param, Fx* owner);
    static void onOutLevel(FxParam* param, Fx* owner);
    static void onDitherEnable(FxParam* param, Fx* owner);
    static void onDitherBits(FxParam* param, Fx* owner);
    static void onDitherShape(FxParam* param, Fx* owner);
    static void onDitherMute(FxParam* param, Fx* owner);
    static void onAutoRelease(FxParam* param, Fx* owner);
    static void onTruePeak(FxParam* param, Fx* owner);
    // Applies "true peak" to the limiter: crossfaded over a segment's length while running.
    static void applyTruePeak(InterpFx* fx);

    int getEnableState() const { return enableState.load(std::memory_order_relaxed); }

    // Fields, in their documented order.
    std::atomic<int32_t> enableState; // 1 while processing, 0 while bypassed (read by the shell)
    int32_t limiterState;             // 1 while the limiter is in the chain
    int32_t fadeOrder;                // 0 after the limiter was last switched on, 1 after off
    MaxiLimiter* limiter;             // owned
    MaxiDither* dither;               // owned
    FxGainRamp* dryRamp;              // the bypass path in a segment
    FxGainRamp* wetRamp;              // the processed path in a segment
    FxGainRamp* limBypassRamp;        // the unlimited part of the wet path
    FxGainRamp* limRamp;              // the limited part of the wet path
    FxPeakMeter* inputMeter;
    FxPeakMeter* outputMeter;
    FxTruePeakFeed* outputTruePeak;       // the output meter's true peaks while "true peak" is on
    int32_t truePeakFromLimiter;          // 1 while the limiter's scan gives the output's true peak
    FxDelaySet* bypassDelay;              // a line per channel, in time with the limiter
    int32_t scratchCapacity;              // frames in each scratch buffer
    float* scratchA[kMaxScratchChannels]; // the wet path in a segment
    float* scratchB[kMaxScratchChannels]; // the unlimited part, or discarded output
    FxParam params[kMaxiNumParams];

private:
    bool build(float sampleRate, int channels);
    void freeScratch();
    // Runs the bypass lines over in and discards their output, so they hold the recent input
    // whenever the effect is switched off.
    void feedBypass(float* const* in, size_t frames);
    // Runs the limiter over in and discards its output, so it is live when it is heard again.
    void feedLimiter(float* const* in, size_t frames);
    // The output meter: sample peaks, and true peaks while "true peak" is on. It always keeps
    // the output's recent samples, so a reading is right as soon as the mode comes on. limited:
    // the output is the limiter's of this call (and dither's), so the limiter's own reading
    // serves where it has one, and the output is scanned only where it has not.
    void meterOutput(float* const* out, size_t frames, bool limited);
    // The two fade steps: queued while running, so they come between segments; else at once.
    void startOrQueueFade(InterpFxEvent start, InterpFxEvent apply);
    void setRampLengths(size_t frames);
};
