// Effect shell: the one object through which the processor drives the engine. It holds the
// stream context, the DSP object and the parameter records, and times every audio call.
// process() runs on the audio thread without a lock; creation, deletion, Reset and the
// destructor run on the message thread outside processing.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <cstddef>
#include <cstdint>

class Fx;
struct FxUIParam;

// Running statistics: min, max, sum and count of the values added.
struct FxStats
{
    double min;
    double max;
    double sum;
    int32_t count;

    FxStats();
    // Returns the new count.
    int add(double x);
    // sum / count, 0 when nothing was added.
    double average() const;
};

// The engine's clock in seconds from the performance counter; 0 when the counter has no
// positive frequency. Any thread.
double FxGetTimeSeconds();

// Stream format of the engine.
class KafxContext
{
public:
    float sampRate = 48000.0f;
    int32_t numIn = 2;
    int32_t numSc = 0;
    int32_t numOut = 2;

    KafxContext() = default;
    virtual ~KafxContext();
    // True when other is not null and all four fields are equal (a NaN rate never is).
    virtual bool equals(const KafxContext* other) const;
};

class KafxC
{
public:
    // Lowest and highest sample rate the engine runs at, and the channel limit in and out.
    static constexpr float kMinSampleRate = 8000.0f;
    static constexpr float kMaxSampleRate = 192000.0f;
    static constexpr int kMaxChannels = 2;

    explicit KafxC(int numParams);
    virtual ~KafxC();

    KafxC(const KafxC&) = delete;
    KafxC& operator=(const KafxC&) = delete;

    // A new default context (48000 Hz, 2 in, 0 sidechain, 2 out); the caller owns it.
    virtual KafxContext* newContext();
    // True when ctx differs from the current context (always, when there is none).
    virtual bool contextDiffers(const KafxContext* ctx);
    // Whether the engine can run ctx: a finite rate of 8000 to 192000 Hz, 1 or 2 inputs,
    // at most 2 outputs.
    virtual bool isContextSupported(const KafxContext* ctx);
    // Takes ownership of ctx and creates the DSP object; binds the records.
    virtual bool CreateEffect(KafxContext* ctx) = 0;
    // Deletes the DSP object and the context; unbinds every record from the deleted DSP
    // parameters and frees owned names. Harmless when nothing exists.
    virtual void DeleteEffect();
    // Runs one block with flush-to-zero and denormals-are-zero set; the caller's floating-point
    // mode is restored on return. Without an effect the buffers are left untouched.
    virtual void process(float* const* in, float* const* out, size_t frames);
    virtual void Reset();
    virtual int getNumParams();
    virtual int queryIndex();
    virtual int getData(int id, int count, int spare, float* a, float* b, float x);
    virtual int getLatency();
    virtual bool queryFlag();
    // Sets the sidechain count of the context and the effect, kept within the channel
    // pointers the DSP's process can hold.
    virtual void setNumSidechain(int n);

    KafxContext* context = nullptr; // owned; null until an effect is created
    Fx* effect = nullptr;           // owned; null when none exists
    int32_t numParams = 0;
    FxUIParam* params = nullptr; // numParams records, owned
    FxStats bufferTimes;         // seconds of every process call that ran the effect
    FxStats bufferLengths;       // frames of every such call
    int32_t numOver = 0;         // calls that took longer than their block lasts
};
