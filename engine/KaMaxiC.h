// The product's effect shell: creates the maximizer DSP object for a stream format, binds the
// parameter records to its parameters, computes the latency the host is told and answers
// the editor's queries for meters and the noise-shaping curve.
// Threads: CreateEffect runs on the message thread (under the processor's lock or during
// start-up); UpdateLatency on the thread that sets "Limiter Enable"; getData and the level
// queries on the message thread while the audio thread processes.
#pragma once

#include "KafxC.h"

#include <atomic>
#include <cstdint>

class MaxiFx;

// Record indexes, in the order of the host parameters, the state block and the presets.
enum
{
    kKaMaxiEnable = 0,
    kKaMaxiLimiterEnable,
    kKaMaxiThreshold,
    kKaMaxiRelease,
    kKaMaxiOutputLevel,
    kKaMaxiDitherEnable,
    kKaMaxiBits,
    kKaMaxiNoiseShape,
    kKaMaxiMuteDither,
    kKaMaxiAutoRelease,
    kKaMaxiTruePeak,
    kKaMaxiNumParams
};

// The factory preset "Default" in record order: the values every instance starts with. The
// product description's "Default" row and the benchmarks read them from here.
extern const float kKaMaxiDefaultValues[kKaMaxiNumParams];

// Data query ids of KaMaxiC::getData.
enum
{
    kKaMaxiQueryOutputLevels = 100,
    kKaMaxiQueryInputLevels = 101,
    kKaMaxiQueryGainReduction = 102,
    kKaMaxiQueryNoiseShape = 103
};

// The answer of a level query: two dB values and a valid flag, three 32-bit words. getData
// writes the same three words into a[0..2], the flag as the bit pattern of a 32-bit integer.
struct KaMaxiLevels
{
    float db0;
    float db1;
    int32_t valid;
};

class KaMaxiC : public KafxC
{
public:
    KaMaxiC();
    ~KaMaxiC() override;

    // Keeps ctx as the current context (also on failure), then creates the maximizer and binds
    // the records. False, with no effect, when the context is not supported or the maximizer
    // cannot be built.
    bool CreateEffect(KafxContext* ctx) override;
    int queryIndex() override;
    // Ids 100 (output meter), 101 (input meter), 102 (gain reduction): a[0], a[1] in dB and
    // a[2] the valid flag as an integer. Id 103: b[i] = the current noise shape's response in
    // dB at sample rate x for the count frequencies a[i]. Other ids write nothing. Returns 0.
    int getData(int id, int count, int spare, float* a, float* b, float x) override;
    int getLatency() override;
    bool queryFlag() override;

    // The latency from "Limiter Enable", "True Peak" and the context's rate; every bypass line is asked for
    // it (crossfaded only while the effect is off).
    void UpdateLatency();
    // Change callback of the "Limiter Enable" and "True Peak" records; user data is the shell.
    static void onLimiterEnableChanged(FxUIParam* param, void* userData, float value);

    // The answers of ids 100, 101 and 102. Without an effect: -144 dB (0 dB for the gain
    // reduction) and not valid.
    void getOutputLevels(KaMaxiLevels* out);
    void getInputLevels(KaMaxiLevels* out);
    void getGainReduction(KaMaxiLevels* out);

    // The effect as the maximizer, or null.
    MaxiFx* getMaxi() const;

    // Frames, as last computed by UpdateLatency. Written where "Limiter Enable" is set (host
    // automation under the processor's lock) and read without a lock, so atomic.
    std::atomic<int32_t> latency{0};
};
