// The maximizer: construction, the steady and segment chains, the fades, the parameter
// callbacks and the read-outs.
//
// Switching "enable" must never drop audio, so the bypass lines are fed in every block (and
// cleared only when the whole state is cleared), the limiter keeps running while the effect
// is off, a segment takes its dry path from the bypass lines (in time with the limiter) and
// applies the wet gain after the limiter, and the crossfade ramps last exactly one segment.
#include "MaxiFx.h"

#include "FxBlocks.h"
#include "KaLog.h"
#include "KaMem.h"
#include "MaxiDither.h"
#include "MaxiLimiter.h"
#include "NoiseShape.h"
#include "TruePeak.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr float kSilenceDb = -144.0f;

MaxiFx* asMaxi(Fx* fx)
{
    return static_cast<MaxiFx*>(fx);
}
MaxiFx* asMaxi(InterpFx* fx)
{
    return static_cast<MaxiFx*>(fx);
}

float linearToDb(double linear)
{
    return linear > 0.0 ? static_cast<float>(20.0 * std::log10(linear)) : kSilenceDb;
}
} // namespace

void* MaxiFx::operator new(size_t size) noexcept
{
    return KaMemAlloc(size);
}

void MaxiFx::operator delete(void* memory) noexcept
{
    KaMemFree(memory);
}

MaxiFx::MaxiFx(float sampleRate, int channels)
    : InterpFx(sampleRate, channels, channels), enableState(1), limiterState(0), fadeOrder(0),
      limiter(nullptr), dither(nullptr), dryRamp(nullptr), wetRamp(nullptr), limBypassRamp(nullptr),
      limRamp(nullptr), inputMeter(nullptr), outputMeter(nullptr), outputTruePeak(nullptr), truePeakFromLimiter(0), bypassDelay(nullptr), scratchCapacity(0),
      scratchA(), scratchB()
{
    if (!isValid())
        return;
    if (!build(sampleRate, channels))
    {
        markAllocFailed();
        return;
    }
    // InterpFx reset, which ends in clearState.
    reset();
}

bool MaxiFx::build(float r, int k)
{
    if (!(std::isfinite(r) && r > 0.0f) || k < 1 || k > 2)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("MaxiFx", "cannot run at %g Hz with %d channels", static_cast<double>(r), k);
        return false;
    }

    limiter = MaxiLimiterCreate(r, k);
    dither = MaxiDitherCreate(r, k);
    dryRamp = FxGainRampCreate(k);
    wetRamp = FxGainRampCreate(k);
    limBypassRamp = FxGainRampCreate(k);
    limRamp = FxGainRampCreate(k);
    outputMeter = FxPeakMeterCreate(k);
    inputMeter = FxPeakMeterCreate(k);
    outputTruePeak = FxTruePeakFeedCreate(k);
    // The lines' capacity, not the latency: rounded where the latency (MaxiLimiterLatency, which
    // the shell asks for) truncates, so it is never less than what is asked.
    const size_t maxDelay =
        2u * static_cast<size_t>(std::round(static_cast<double>(r) * 1.5 / 1000.0)) + kTruePeakTaps;
    bypassDelay = FxDelaySetCreate(k, maxDelay);
    if (limiter == nullptr || dither == nullptr || dryRamp == nullptr || wetRamp == nullptr ||
        limBypassRamp == nullptr || limRamp == nullptr || outputMeter == nullptr || inputMeter == nullptr ||
        outputTruePeak == nullptr || bypassDelay == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("MaxiFx", "could not allocate the processing stages");
        return false;
    }

    // One millisecond; at least a frame, so a segment always makes progress.
    const size_t segment = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(r) * 0.001));
    segLength = segment;
    scratchCapacity = static_cast<int32_t>(segment);
    for (int ch = 0; ch < k; ++ch)
    {
        scratchA[ch] = static_cast<float*>(KaMemAlloc(segment * sizeof(float)));
        scratchB[ch] = static_cast<float*>(KaMemAlloc(segment * sizeof(float)));
        if (scratchA[ch] == nullptr || scratchB[ch] == nullptr)
        {
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError("MaxiFx", "could not allocate the scratch buffers");
            return false;
        }
    }
    // A crossfade must end with its segment: a ramp that outlasted it would be frozen part-way
    // when the steady chain of the new state takes over.
    setRampLengths(segment);

    struct ParamRow
    {
        const char* name;
        float minimum;
        float maximum;
        float initial;
        FxParamCallback callback;
    };
    static const ParamRow kRows[kMaxiNumParams] = {
        {"enable", 0.0f, 1.0f, 1.0f, &MaxiFx::onEnable},
        {"limit enable", 0.0f, 1.0f, 1.0f, &MaxiFx::onLimitEnable},
        {"thresh", -36.0f, 0.0f, -6.0f, &MaxiFx::onThreshold},
        {"release", 1.0f, 1000.0f, 50.0f, &MaxiFx::onRelease},
        {"outLevel", -36.0f, -0.01f, -3.0f, &MaxiFx::onOutLevel},
        {"dith enable", 0.0f, 1.0f, 1.0f, &MaxiFx::onDitherEnable},
        {"dith numBits", 4.0f, 24.0f, 16.0f, &MaxiFx::onDitherBits},
        {"dith shape", 0.0f, 11.0f, 1.0f, &MaxiFx::onDitherShape},
        {"dith mute", 0.0f, 1.0f, 0.0f, &MaxiFx::onDitherMute},
        {"auto release", 0.0f, 1.0f, 0.0f, &MaxiFx::onAutoRelease},
        {"true peak", 0.0f, 1.0f, 0.0f, &MaxiFx::onTruePeak},
    };
    for (int i = 0; i < kMaxiNumParams; ++i)
    {
        const ParamRow& row = kRows[i];
        if (!addParam(&params[i], row.name, row.minimum, row.maximum, row.initial, row.callback))
            return false;
    }

    // The bypass path starts in time with the limiter; the shell's latency update keeps it so.
    bypassDelay->requestDelay(static_cast<size_t>(MaxiLimiterLatency(r)), false);
    return true;
}

MaxiFx* MaxiFx::create(float sampleRate, int channels)
{
    MaxiFx* fx = new MaxiFx(sampleRate, channels);
    if (fx == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("MaxiFx", "could not allocate the maximizer");
        return nullptr;
    }
    if (!fx->isValid())
    {
        delete fx;
        return nullptr;
    }
    return fx;
}

MaxiFx::~MaxiFx()
{
    MaxiLimiterDestroy(limiter);
    limiter = nullptr;
    MaxiDitherDestroy(dither);
    dither = nullptr;
    FxGainRampDestroy(dryRamp);
    FxGainRampDestroy(wetRamp);
    FxGainRampDestroy(limBypassRamp);
    FxGainRampDestroy(limRamp);
    dryRamp = wetRamp = limBypassRamp = limRamp = nullptr;
    FxPeakMeterDestroy(inputMeter);
    FxPeakMeterDestroy(outputMeter);
    inputMeter = outputMeter = nullptr;
    FxTruePeakFeedDestroy(outputTruePeak);
    outputTruePeak = nullptr;
    FxDelaySetDestroy(bypassDelay);
    bypassDelay = nullptr;
    freeScratch();
}

void MaxiFx::freeScratch()
{
    for (int ch = 0; ch < kMaxScratchChannels; ++ch)
    {
        KaMemFree(scratchA[ch]);
        KaMemFree(scratchB[ch]);
        scratchA[ch] = nullptr;
        scratchB[ch] = nullptr;
    }
}

void MaxiFx::setRampLengths(size_t frames)
{
    dryRamp->rampLength = frames;
    wetRamp->rampLength = frames;
    limBypassRamp->rampLength = frames;
    limRamp->rampLength = frames;
}

// ---------------------------------------------------------------------------------------------
// State

void MaxiFx::clearState()
{
    // A reset may cut a segment short: the ramps end at their targets, so the next fade
    // starts from the steady gains.
    for (FxGainRamp* ramp : {dryRamp, wetRamp, limBypassRamp, limRamp})
        ramp->rampTo(ramp->target, false);
    MaxiLimiterReset(limiter);
    MaxiDitherReset(dither);
    inputMeter->clearPeaks();
    outputMeter->clearPeaks();
    outputTruePeak->clear();
    truePeakFromLimiter = 0;
    bypassDelay->clear();
}

void MaxiFx::setInterpLength(size_t frames)
{
    if (frames > static_cast<size_t>(scratchCapacity))
    {
        // Allocate everything first, so a failure leaves the old, still sufficient buffers.
        float* newA[kMaxScratchChannels] = {};
        float* newB[kMaxScratchChannels] = {};
        bool ok = frames <= static_cast<size_t>(INT32_MAX);
        for (int ch = 0; ok && ch < numIn; ++ch)
        {
            newA[ch] = static_cast<float*>(KaMemAlloc(frames * sizeof(float)));
            newB[ch] = static_cast<float*>(KaMemAlloc(frames * sizeof(float)));
            ok = newA[ch] != nullptr && newB[ch] != nullptr;
        }
        if (!ok)
        {
            for (int ch = 0; ch < kMaxScratchChannels; ++ch)
            {
                KaMemFree(newA[ch]);
                KaMemFree(newB[ch]);
            }
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError("MaxiFx", "setInterpLength: could not allocate %d frames",
                           static_cast<int>(frames));
            return;
        }
        freeScratch();
        for (int ch = 0; ch < numIn; ++ch)
        {
            scratchA[ch] = newA[ch];
            scratchB[ch] = newB[ch];
        }
        scratchCapacity = static_cast<int32_t>(frames);
    }
    setRampLengths(frames);
    for (int ch = 0; ch < bypassDelay->channels; ++ch)
        bypassDelay->lines[ch]->crossfadeLength = frames;
}

void MaxiFx::setBypassDelay(int d)
{
    bypassDelay->requestDelay(d > 0 ? static_cast<size_t>(d) : 0u,
                              enableState.load(std::memory_order_relaxed) == 0);
}

// ---------------------------------------------------------------------------------------------
// Processing

void MaxiFx::process(float* const* in, float* const* out, size_t frames)
{
    // A non-finite sample would stick in the limiter's banks and its window plan, and a huge
    // one would overflow in the drive; only numbers the chain can carry may enter.
    for (int ch = 0; ch < numIn; ++ch)
        FxSanitize(in[ch], frames);
    InterpFx::process(in, out, frames);
}

void MaxiFx::feedBypass(float* const* in, size_t frames)
{
    bypassDelay->feed(in, frames);
}

void MaxiFx::feedLimiter(float* const* in, size_t frames)
{
    MaxiLimiterFeed(limiter, in, frames);
    // Nothing of this is heard, so the gain-reduction read-out stays quiet while bypassed.
    limiter->framesSinceRead.store(0, std::memory_order_relaxed);
    limiter->grMinimum.store(1.0f, std::memory_order_relaxed);
}

void MaxiFx::processSteady(float* const* in, float* const* out, size_t frames)
{
    if (enableState.load(std::memory_order_relaxed) == 0)
    {
        // The limiter reads in before the bypass lines overwrite it (in place).
        if (limiterState != 0)
            feedLimiter(in, frames);
        bypassDelay->process(in, out, frames);
        // Not metered, but the true-peak history follows what is heard.
        outputTruePeak->remember(out, frames);
        truePeakFromLimiter = 0;
        return;
    }

    inputMeter->accumulate(in, frames);
    feedBypass(in, frames);
    if (limiterState != 0)
    {
        MaxiLimiterProcess(limiter, in, out, frames);
    }
    else
    {
        for (int ch = 0; ch < numIn; ++ch)
            if (in[ch] != out[ch])
                FxCopy(out[ch], in[ch], frames);
    }
    if (params[kMaxiParamDithEnable].value != 0.0f)
        MaxiDitherProcess(dither, out, out, frames);
    meterOutput(out, frames, limiterState != 0);
}

void MaxiFx::processInterp(float* const* in, float* const* out, size_t frames)
{
    inputMeter->accumulate(in, frames);

    // The wet path into A; everything that reads in comes before the bypass lines write out.
    // The dry path comes from the bypass lines, with the same latency as the wet path.
    limBypassRamp->apply(in, scratchB, frames);
    if (fadeOrder == 1)
    {
        // The limiter was switched off: fade its output out. Once it is out of the chain (an
        // enable fade after the limiter's own), it must not read: a later switch-on fades its
        // input in over banks that hold silence, and old driven audio there would pass the
        // unlimited path at full gain.
        if (limiterState != 0)
        {
            MaxiLimiterProcess(limiter, in, scratchA, frames);
            limRamp->apply(scratchA, scratchA, frames);
        }
        else
        {
            for (int ch = 0; ch < numIn; ++ch)
                std::fill(scratchA[ch], scratchA[ch] + frames, 0.0f);
        }
        bypassDelay->process(in, out, frames);
    }
    else
    {
        // The limiter was switched on: fade its input in (its banks hold silence).
        limRamp->apply(in, scratchA, frames);
        // While the effect is on, the bypass lines were cleared for the jump to the limiter's
        // delay: they take the same faded input, so a bypass in the next 2n frames brings
        // back what the limiter would have given, not a hard start out of silence.
        const bool enabled = enableState.load(std::memory_order_relaxed) != 0;
        bypassDelay->process(enabled ? scratchA : in, out, frames);
        MaxiLimiterProcess(limiter, scratchA, scratchA, frames);
    }
    for (int ch = 0; ch < numIn; ++ch)
        FxAdd(scratchA[ch], scratchB[ch], frames);
    // After the limiter, so the wet fade lines up with the dry one.
    wetRamp->apply(scratchA, scratchA, frames);

    dryRamp->apply(out, out, frames);
    for (int ch = 0; ch < numIn; ++ch)
        FxAdd(out[ch], scratchA[ch], frames);

    meterOutput(out, frames, false);
}

void MaxiFx::meterOutput(float* const* out, size_t frames, bool limited)
{
    // First the sample peaks and the flush of near-zero samples, so the true peak reads what
    // leaves the effect.
    outputMeter->accumulate(out, frames);
    float fromLimiter[2] = {};
    if (params[kMaxiParamTruePeak].value == 0.0f)
    {
        outputTruePeak->remember(out, frames);
        truePeakFromLimiter = 0;
    }
    else if (limited && MaxiLimiterOutputTruePeak(limiter, fromLimiter))
    {
        // Dither adds noise some 90 dB down, which the sample peaks take in. The first such
        // call still scans, for the samples whose readings the last scan left waiting.
        for (int ch = 0; ch < numIn && ch < 2; ++ch)
            outputMeter->raisePeak(ch, fromLimiter[ch]);
        if (truePeakFromLimiter != 0)
            outputTruePeak->remember(out, frames);
        else
            outputTruePeak->scan(out, frames, outputMeter);
        truePeakFromLimiter = 1;
    }
    else
    {
        outputTruePeak->scan(out, frames, outputMeter);
        truePeakFromLimiter = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Fades

void MaxiFx::startEnableFade(InterpFx* fx)
{
    MaxiFx* m = asMaxi(fx);
    const bool running = m->isRunning();
    if (running)
        m->startSegment();
    const bool e = m->params[kMaxiParamEnable].value != 0.0f;
    m->wetRamp->rampTo(e ? 1.0f : 0.0f, running);
    m->dryRamp->rampTo(e ? 0.0f : 1.0f, running);
    m->limRamp->rampTo(m->limiterState != 0 ? 1.0f : 0.0f, false);
    m->limBypassRamp->rampTo(m->limiterState != 0 ? 0.0f : 1.0f, false);
}

void MaxiFx::applyEnable(InterpFx* fx)
{
    MaxiFx* m = asMaxi(fx);
    // The same test as the fade, so a value between 0 and 1 cannot fade to one state and
    // settle in the other.
    const int32_t on = m->params[kMaxiParamEnable].value != 0.0f ? 1 : 0;
    m->enableState.store(on, std::memory_order_relaxed);
    if (on == 0)
    {
        // The limiter and the bypass lines keep running, so switching back is seamless.
        MaxiDitherReset(m->dither);
        m->inputMeter->clearPeaks();
        m->outputMeter->clearPeaks();
    }
}

void MaxiFx::startLimitEnableFade(InterpFx* fx)
{
    MaxiFx* m = asMaxi(fx);
    const bool running = m->isRunning();
    if (running)
        m->startSegment();
    const bool l = m->params[kMaxiParamLimitEnable].value != 0.0f;
    if (l)
    {
        m->fadeOrder = 0;
        m->limRamp->rampTo(1.0f, running);
        m->limBypassRamp->rampTo(0.0f, running);
        // The bypass lines did not write while their delay was 0 and jump to the limiter's
        // delay unfaded while the effect is on: clear them, so that old audio never reaches
        // the bypass path.
        if (m->limiterState == 0 && m->enableState.load(std::memory_order_relaxed) != 0)
            m->bypassDelay->clear();
    }
    else
    {
        m->fadeOrder = 1;
        m->limRamp->rampTo(0.0f, running);
        m->limBypassRamp->rampTo(1.0f, running);
    }
    const bool enabled = m->enableState.load(std::memory_order_relaxed) != 0;
    m->wetRamp->rampTo(enabled ? 1.0f : 0.0f, false);
    m->dryRamp->rampTo(enabled ? 0.0f : 1.0f, false);
}

void MaxiFx::applyLimitEnable(InterpFx* fx)
{
    MaxiFx* m = asMaxi(fx);
    const int32_t on = m->params[kMaxiParamLimitEnable].value != 0.0f ? 1 : 0;
    const int32_t was = m->limiterState;
    m->limiterState = on;
    if (on == 0 && was != 0)
        MaxiLimiterReset(m->limiter);
}

// ---------------------------------------------------------------------------------------------
// Parameter callbacks

void MaxiFx::startOrQueueFade(InterpFxEvent start, InterpFxEvent apply)
{
    if (isRunning())
    {
        pushEvent(start);
        pushEvent(apply);
    }
    else
    {
        start(this);
        apply(this);
    }
}

void MaxiFx::onEnable(FxParam*, Fx* owner)
{
    asMaxi(owner)->startOrQueueFade(&MaxiFx::startEnableFade, &MaxiFx::applyEnable);
}

void MaxiFx::onLimitEnable(FxParam*, Fx* owner)
{
    asMaxi(owner)->startOrQueueFade(&MaxiFx::startLimitEnableFade, &MaxiFx::applyLimitEnable);
}

void MaxiFx::onThreshold(FxParam* param, Fx* owner)
{
    MaxiFx* m = asMaxi(owner);
    MaxiLimiterSetThreshold(m->limiter, powf(10.0f, param->value / 20.0f), m->isRunning() ? 1 : 0);
}

void MaxiFx::onOutLevel(FxParam* param, Fx* owner)
{
    MaxiFx* m = asMaxi(owner);
    MaxiLimiterSetOutLevel(m->limiter, powf(10.0f, param->value / 20.0f), m->isRunning() ? 1 : 0);
}

void MaxiFx::onRelease(FxParam* param, Fx* owner)
{
    MaxiLimiterSetRelease(asMaxi(owner)->limiter, param->value);
}

void MaxiFx::onAutoRelease(FxParam* param, Fx* owner)
{
    MaxiLimiterSetAutoRelease(asMaxi(owner)->limiter, param->value != 0.0f ? 1 : 0);
}

void MaxiFx::onTruePeak(FxParam*, Fx* owner)
{
    MaxiFx* m = asMaxi(owner);
    // Queued while running, so the switch comes between segments like the other switches.
    if (m->isRunning())
        m->pushEvent(&MaxiFx::applyTruePeak);
    else
        applyTruePeak(m);
}

void MaxiFx::applyTruePeak(InterpFx* fx)
{
    MaxiFx* m = asMaxi(fx);
    const int on = m->params[kMaxiParamTruePeak].value != 0.0f ? 1 : 0;
    MaxiLimiterSetTruePeak(m->limiter, on, m->isRunning() ? m->segLength : 0);
}

void MaxiFx::onDitherEnable(FxParam* param, Fx* owner)
{
    MaxiDitherSetEnable(asMaxi(owner)->dither, param->value != 0.0f ? 1 : 0);
}

void MaxiFx::onDitherMute(FxParam* param, Fx* owner)
{
    MaxiDitherSetMute(asMaxi(owner)->dither, param->value != 0.0f ? 1 : 0);
}

void MaxiFx::onDitherBits(FxParam* param, Fx* owner)
{
    MaxiDitherSetBits(asMaxi(owner)->dither, static_cast<int>(param->value));
}

void MaxiFx::onDitherShape(FxParam* param, Fx* owner)
{
    int index = static_cast<int>(param->value);
    index = std::min(std::max(index, 0), kNoiseShapeCount - 1);
    MaxiDitherSetShapeRow(asMaxi(owner)->dither, NoiseShapeGet(index));
}

// ---------------------------------------------------------------------------------------------
// Read-outs

bool MaxiFx::readPeakMeter(FxPeakMeter* meter, float* db0, float* db1)
{
    float out0 = kSilenceDb;
    float out1 = kSilenceDb;
    bool valid = false;
    if (meter != nullptr)
    {
        if (numIn == 1)
        {
            float p = 0.0f;
            for (int ch = 0; ch < meter->channels; ++ch)
                p = std::max(p, meter->takePeak(ch));
            out0 = out1 = linearToDb(p);
        }
        else
        {
            out0 = linearToDb(meter->takePeak(0));
            out1 = linearToDb(meter->takePeak(1));
        }
        valid = meter->takeFrames() != 0;
    }
    if (db0 != nullptr)
        *db0 = out0;
    if (db1 != nullptr)
        *db1 = out1;
    return valid;
}

bool MaxiFx::readInputMeter(float* db0, float* db1)
{
    return readPeakMeter(inputMeter, db0, db1);
}

bool MaxiFx::readOutputMeter(float* db0, float* db1)
{
    return readPeakMeter(outputMeter, db0, db1);
}

bool MaxiFx::readGainReduction(float* db0, float* db1)
{
    float db = 0.0f;
    bool valid = false;
    if (limiter->framesSinceRead.exchange(0, std::memory_order_acq_rel) != 0)
    {
        valid = true;
        db = linearToDb(limiter->grMinimum.exchange(1.0f, std::memory_order_acq_rel));
    }
    if (db0 != nullptr)
        *db0 = db;
    if (db1 != nullptr)
        *db1 = db;
    return valid;
}
