// Effect shell, stream context, running statistics and the engine clock.
#include "KafxC.h"

#include "Fx.h"
#include "FxUIParam.h"
#include "KaLog.h"
#include "platform/KaPlatform.h"

#include <cmath>

namespace
{
// Channel pointers the DSP's process copies into its fixed local arrays (inputs plus sidechain).
constexpr int kFxMaxProcessChannels = 4;
} // namespace

// The zeros are what the destructor's log prints when nothing was added; add() replaces min and
// max with the first value.
FxStats::FxStats() : min(0.0), max(0.0), sum(0.0), count(0) {}

int FxStats::add(double x)
{
    // The first value sets both ends. Comparing against the initial zeros instead would report a
    // minimum of 0 for lengths of 256 and 512.
    if (count == 0)
    {
        min = x;
        max = x;
    }
    else
    {
        if (x < min)
            min = x;
        if (x > max)
            max = x;
    }
    ++count;
    sum += x;
    return count;
}

double FxStats::average() const
{
    // Without values the result is 0.0 rather than the NaN of 0/0.
    return count < 1 ? 0.0 : sum / count;
}

double FxGetTimeSeconds()
{
    const int64_t counter = KaPlatformPerfCounter();
    const int64_t frequency = KaPlatformPerfFrequency();
    if (frequency <= 0)
        return 0.0;
    return static_cast<double>(counter) / static_cast<double>(frequency);
}

KafxContext::~KafxContext() = default;

bool KafxContext::equals(const KafxContext* other) const
{
    // A NaN rate compares unequal even to itself, so a context with one always counts as
    // different.
    return other != nullptr && numIn == other->numIn && numSc == other->numSc && numOut == other->numOut &&
           sampRate == other->sampRate;
}

KafxC::KafxC(int paramCount)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KafxC", "KafxC constructor");
    // A negative count becomes 0 here; cast to size_t below, it would otherwise turn into a huge
    // array size.
    numParams = paramCount > 0 ? paramCount : 0;
    params = new FxUIParam[static_cast<size_t>(numParams)];
}

KafxC::~KafxC()
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KafxC", "~KafxC()");
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KafxC", "buffer lengths: count %d min %g max %g avg %g", bufferLengths.count,
                  bufferLengths.min, bufferLengths.max, bufferLengths.average());
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KafxC", "buffer times: count %d min %g max %g avg %g ms numOver %d", bufferTimes.count,
                  bufferTimes.min * 1000.0, bufferTimes.max * 1000.0, bufferTimes.average() * 1000.0,
                  numOver);

    // Must run before params is deleted, because it walks the records. The derived part of the
    // object is already gone at this point, so the base version is named. It frees the context
    // too; the delete further down matters when a context is held without an effect.
    if (effect != nullptr)
        KafxC::DeleteEffect();
    delete[] params;
    params = nullptr;
    delete context;
    context = nullptr;
}

KafxContext* KafxC::newContext()
{
    return new KafxContext();
}

bool KafxC::contextDiffers(const KafxContext* ctx)
{
    if (ctx == nullptr)
        return true;
    // equals accepts null, so a shell that has no context yet reports a difference for any ctx.
    return !ctx->equals(context);
}

bool KafxC::isContextSupported(const KafxContext* ctx)
{
    if (ctx == nullptr)
        return false;
    // The comparisons also refuse a NaN rate.
    if (!std::isfinite(ctx->sampRate) || !(ctx->sampRate >= kMinSampleRate) ||
        !(ctx->sampRate <= kMaxSampleRate))
        return false;
    // At least one input is required, while the output check below lets zero through.
    if (ctx->numIn < 1 || ctx->numIn > kMaxChannels)
        return false;
    if (ctx->numOut < 0 || ctx->numOut > kMaxChannels)
        return false;
    return true;
}

// The context goes together with the effect, so a caller that wants to keep it must detach it
// first, as KaMaxiC::CreateEffect does. The records themselves and their values stay.
void KafxC::DeleteEffect()
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KafxC", "DeleteEffect()");

    delete effect;
    effect = nullptr;

    for (int i = 0; i < numParams; ++i)
    {
        // The DSP parameters died with the effect; a record set from now on only stores its value.
        params[i].dspParam = nullptr;
        params[i].releaseName();
    }

    delete context;
    context = nullptr;
}

void KafxC::process(float* const* in, float* const* out, size_t frames)
{
    // A named local, so it lives until the function returns and covers the effect's run; an
    // unnamed temporary would end at once.
    FxDenormalGuard denormalGuard;

    const int64_t start = KaPlatformPerfCounter();
    // Without an effect the output buffers are left untouched and no statistics are added.
    if (effect == nullptr)
        return;

    effect->run(in, out, frames);

    const int64_t end = KaPlatformPerfCounter();
    const int64_t frequency = KaPlatformPerfFrequency();
    const double elapsed =
        frequency > 0 ? static_cast<double>(end - start) / static_cast<double>(frequency) : 0.0;
    // Empty blocks are counted here and in bufferLengths; only the overrun test leaves them out.
    bufferTimes.add(elapsed);

    // An empty block has no deadline to miss: counting it would report overruns on
    // hosts that send zero-length flush calls.
    if (frames > 0 && context != nullptr && context->sampRate > 0.0f)
    {
        // The time the block lasts in the stream: 480 frames at 48000 Hz give 0.01 s, so a run of
        // 12 ms raises numOver and one of 9 ms does not.
        const float expected = static_cast<float>(frames) / context->sampRate;
        if (elapsed > expected)
        {
            if (KaLogGetLevel() >= kKaLogDetailed)
                KaLogDetailed("KafxC", "overrun detected: %d samps took %g ms, expected < %g ms",
                              static_cast<int>(frames), elapsed * 1000.0,
                              static_cast<double>(static_cast<float>(frames) * 1000.0f / context->sampRate));
            ++numOver;
        }
    }

    bufferLengths.add(static_cast<double>(frames));
}

void KafxC::Reset()
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KafxC", "Reset()");
    if (effect != nullptr)
        effect->reset();
}

int KafxC::getNumParams()
{
    return numParams;
}

int KafxC::queryIndex()
{
    return -1;
}

int KafxC::getData(int, int, int, float*, float*, float)
{
    return 0;
}

int KafxC::getLatency()
{
    return 0;
}

bool KafxC::queryFlag()
{
    return true;
}

void KafxC::setNumSidechain(int n)
{
    // The input count of a live effect takes precedence over the one in the context; with neither,
    // it stays 0.
    int inputs = 0;
    if (effect != nullptr)
        inputs = effect->numIn;
    else if (context != nullptr)
        inputs = context->numIn;
    if (inputs < 0)
        inputs = 0;
    if (inputs > kFxMaxProcessChannels)
        inputs = kFxMaxProcessChannels;

    // The process loop holds at most four input pointers, sidechain included.
    int count = n;
    if (count < 0)
        count = 0;
    // Sidechain channels get what the inputs leave over: with 2 inputs a request for 3 becomes 2,
    // and with 4 inputs it becomes 0. The inputs were limited to 0..4 above, so the difference is
    // never negative.
    if (count > kFxMaxProcessChannels - inputs)
        count = kFxMaxProcessChannels - inputs;
    if (count != n && KaLogGetLevel() >= kKaLogError)
        KaLogError("KafxC", "setNumSidechain: %d sidechain channels not possible, using %d", n, count);

    // Stores the limited count rather than n, so equals later compares a new context with the
    // count actually in use.
    if (context != nullptr)
        context->numSc = count;
    if (effect != nullptr)
    {
        effect->numSc = count;
        // Follows the assignment, so the effect finds the new count in numSc when it is notified.
        effect->sidechainChanged();
    }
}
