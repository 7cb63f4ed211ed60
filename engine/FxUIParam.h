// Parameter record: the control side of one effect parameter (name, format, range, mapping,
// current plain value, change callback). Set on the message thread and, for host automation,
// on the audio thread; every new value reaches the bound DSP parameter through its pending
// value and atomic dirty flag, without a lock.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct FxParam;
struct FxUIParamFormat;
struct FxUIParam;

// Runs on every change of the value, after the value is stored.
typedef void (*FxUIParamCallback)(FxUIParam* param, void* userData, float value);

enum : uint32_t
{
    kFxUIParamLog = 1,      // logarithmic mapping
    kFxUIParamDiscrete = 4, // the value is a whole step above the minimum on every path
    kFxUIParamOwnsName = 8, // the name was allocated with KaMemAlloc and is freed with the record
    kFxUIParamLatency = 16  // changing the value changes the effect's latency
};

// Take-over states: a control takes over the value only once it reaches it.
enum : int32_t
{
    kFxUIParamTakeOverArmed = 0,
    kFxUIParamTakeOverBelow = 1,
    kFxUIParamTakeOverAbove = 2,
    kFxUIParamTakeOverEngaged = 3
};

struct FxUIParam
{
    const char* name;
    const FxUIParamFormat* format;
    FxParam* dspParam; // null when no DSP parameter is bound
    uint32_t flags;
    int32_t takeOverState;
    // The plain value: written under the processor's lock (host automation on the audio
    // thread, state and edits on the message thread) and read without it (state snapshots,
    // texts, meters), so it is atomic; relaxed order is enough, nothing else is published
    // with it.
    std::atomic<float> value;
    float minimum;
    float maximum;
    float defaultValue;
    void* userData;
    FxUIParamCallback callback;
    float skew; // exponent of the normalised scale; 1 means none

    FxUIParam();
    ~FxUIParam();
    FxUIParam(const FxUIParam&) = delete;
    FxUIParam& operator=(const FxUIParam&) = delete;

    // NaN and out-of-range inputs map to the ends of the range (NaN to the low end).
    float normalisedToPlain(float t) const;
    float plainToNormalised(float x) const;

    // The value setPlainValue stores for x: clamped to the range (NaN to the minimum) and,
    // for a discrete record, rounded to a whole step above the minimum (halves away from 0).
    float constrainPlain(float x) const;
    // Clamps (and rounds a discrete record's value), stores, runs the callback and hands the value to the DSP side when it changed,
    // then logs (unless log is false: a caller holding a lock that the audio thread waits on
    // logs with logPlainValue after releasing it). A non-finite value is ignored.
    void setPlainValue(float x, bool log = true);
    // Applies the take-over rule, then setPlainValue of the mapped value.
    void setNormalisedValue(float t, bool log = true);
    // At log level >= 4 logs the name and display text of the current value, or of v.
    void logValue() const;
    void logPlainValue(float v) const;

    // Frees an owned name, clears the owns-name bit and points the name at an empty text.
    void releaseName();
};
