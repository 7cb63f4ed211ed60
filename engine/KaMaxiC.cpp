// The product's effect shell: maximizer creation, record binding, latency and data queries.
#include "KaMaxiC.h"

#include "FxUIParam.h"
#include "FxUIParamFormat.h"
#include "KaLog.h"
#include "MaxiFx.h"
#include "MaxiLimiter.h"
#include "NoiseShape.h"

#include <cmath>
#include <cstring>

// Record i drives DSP parameter i: the two index lists must never drift apart.
namespace
{
// Taking both indexes as int lets enumerators from two different enum types be compared in one
// constant expression.
constexpr bool sameIndex(int record, int dspParam)
{
    return record == dspParam;
}
} // namespace
static_assert(sameIndex(kKaMaxiNumParams, kMaxiNumParams), "one record per DSP parameter");
// CreateEffect pairs records and DSP parameters purely by position, so an entry moved in only one
// enum would make a control drive the wrong parameter; here it stops the build instead.
static_assert(sameIndex(kKaMaxiEnable, kMaxiParamEnable) && sameIndex(kKaMaxiLimiterEnable, kMaxiParamLimitEnable) &&
                  sameIndex(kKaMaxiThreshold, kMaxiParamThresh) && sameIndex(kKaMaxiRelease, kMaxiParamRelease) &&
                  sameIndex(kKaMaxiOutputLevel, kMaxiParamOutLevel) &&
                  sameIndex(kKaMaxiDitherEnable, kMaxiParamDithEnable) && sameIndex(kKaMaxiBits, kMaxiParamDithBits) &&
                  sameIndex(kKaMaxiNoiseShape, kMaxiParamDithShape) &&
                  sameIndex(kKaMaxiMuteDither, kMaxiParamDithMute) &&
                  sameIndex(kKaMaxiAutoRelease, kMaxiParamAutoRelease) &&
                  sameIndex(kKaMaxiTruePeak, kMaxiParamTruePeak),
              "record indexes and DSP parameter indexes differ");

namespace
{
// The fixed part of a record. Range, default and current value are not listed here, because
// CreateEffect copies them from the DSP parameter.
struct RecordRow
{
    // Points to a string literal. No row sets kFxUIParamOwnsName, so releaseName never tries to
    // free it.
    const char* name;
    uint32_t flags;
    const FxUIParamFormat* format;
};

// Record i drives DSP parameter i of the maximizer.
const RecordRow kRecordRows[kKaMaxiNumParams] = {
    {"Enable", kFxUIParamDiscrete, &kFxFmtSwitch},
    {"Limiter Enable", kFxUIParamDiscrete | kFxUIParamLatency, &kFxFmtSwitch},
    {"Threshold", 0, &kFxFmtDb},
    {"Release", kFxUIParamLog, &kFxFmtRelease},
    {"Output Level", 0, &kFxFmtDb},
    {"Dither Enable", kFxUIParamDiscrete, &kFxFmtSwitch},
    {"Bits", kFxUIParamDiscrete, &kFxFmtBits},
    {"Noise Shape", kFxUIParamDiscrete, &kFxFmtNoiseShape},
    {"Mute Dither", kFxUIParamDiscrete, &kFxFmtSwitch},
    {"Auto Release", kFxUIParamDiscrete, &kFxFmtSwitch},
    {"True Peak", kFxUIParamDiscrete | kFxUIParamLatency, &kFxFmtSwitch},
};

// The array a must have room for three floats; null skips the write.
void writeLevels(const KaMaxiLevels& levels, float* a)
{
    if (a == nullptr)
        return;
    a[0] = levels.db0;
    a[1] = levels.db1;
    // Copies the bits without converting them: a flag of 1 arrives as integer 1, not as 1.0f, so
    // the reader must copy a[2] back into a 32-bit integer.
    std::memcpy(&a[2], &levels.valid, sizeof(levels.valid));
}
} // namespace

KaMaxiC::KaMaxiC() : KafxC(kKaMaxiNumParams), latency(0) {}

KaMaxiC::~KaMaxiC() = default;

// The cast is unchecked and relies on CreateEffect storing nothing but a MaxiFx in effect. Null
// stays null.
MaxiFx* KaMaxiC::getMaxi() const
{
    return static_cast<MaxiFx*>(effect);
}

bool KaMaxiC::CreateEffect(KafxContext* ctx)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KaMaxiC", "CreateEffect");

    // A second creation replaces the first rather than leaking it.
    if (effect != nullptr)
    {
        // Clearing the pointer first keeps ctx out of reach of DeleteEffect and of the delete
        // below, since it is about to be used again.
        if (context == ctx)
            context = nullptr; // handed in again: not ours to delete
        DeleteEffect();
    }
    if (context != ctx)
        delete context;
    // Stored before the checks, so the shell holds ctx even when creation then fails.
    context = ctx;

    if (!isContextSupported(context))
        return false;

    MaxiFx* maxi = MaxiFx::create(context->sampRate, context->numIn);
    if (maxi == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("KaMaxiC", "CreateEffect: could not create the maximizer");
        return false;
    }
    // Must be set before UpdateLatency runs, which reaches the maximizer through getMaxi.
    effect = maxi;

    for (int i = 0; i < kKaMaxiNumParams && i < numParams; ++i)
    {
        FxUIParam& record = params[i];
        FxParam& dsp = maxi->params[i];
        // Has to come before name and flags are overwritten: it needs the old owns-name bit and
        // the old pointer to free an allocated name.
        record.releaseName();
        record.name = kRecordRows[i].name;
        record.format = kRecordRows[i].format;
        record.flags = kRecordRows[i].flags;
        record.dspParam = &dsp;
        // Engaged lets the first normalised value apply at once, without having to reach the
        // current value first.
        record.takeOverState = kFxUIParamTakeOverEngaged;
        // A direct store bypasses setPlainValue, so no callback runs and nothing is sent back to
        // the DSP parameter the value came from.
        record.value.store(dsp.value, std::memory_order_relaxed);
        record.minimum = dsp.minimum;
        record.maximum = dsp.maximum;
        record.defaultValue = dsp.defaultValue;
        record.skew = 1.0f;
        // The two records UpdateLatency reads, and the same two whose rows carry
        // kFxUIParamLatency.
        if (i == kKaMaxiLimiterEnable || i == kKaMaxiTruePeak)
        {
            record.callback = &KaMaxiC::onLimiterEnableChanged;
            record.userData = this;
        }
        else
        {
            record.callback = nullptr;
            record.userData = nullptr;
        }
    }

    // Runs after the loop because it reads the freshly bound values, and the direct stores above
    // triggered no callback.
    UpdateLatency();
    KafxC::Reset();
    return true;
}

void KaMaxiC::UpdateLatency()
{
    // Stays 0 without a context or with the limiter off; True Peak on its own adds no latency.
    int frames = 0;
    if (context != nullptr && numParams > kKaMaxiLimiterEnable &&
        params[kKaMaxiLimiterEnable].value.load(std::memory_order_relaxed) != 0.0f)
    {
        const bool truePeak = numParams > kKaMaxiTruePeak &&
                              params[kKaMaxiTruePeak].value.load(std::memory_order_relaxed) != 0.0f;
        frames = static_cast<int>(MaxiLimiterLatencyForMode(context->sampRate, truePeak ? 1 : 0));
    }
    latency.store(frames, std::memory_order_relaxed);
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo("KaMaxiC", "UpdateLatency: %d samples", frames);

    MaxiFx* maxi = getMaxi();
    if (maxi != nullptr)
        maxi->setBypassDelay(frames);
}

// setPlainValue stores the new value before calling this, so UpdateLatency reads it from the
// record and the float argument can be ignored. The DSP parameter gets its pending value only
// after this returns.
void KaMaxiC::onLimiterEnableChanged(FxUIParam*, void* userData, float)
{
    if (userData != nullptr)
        static_cast<KaMaxiC*>(userData)->UpdateLatency();
}

int KaMaxiC::getLatency()
{
    return latency.load(std::memory_order_relaxed);
}

int KaMaxiC::queryIndex()
{
    return 0;
}

bool KaMaxiC::queryFlag()
{
    return false;
}

void KaMaxiC::getOutputLevels(KaMaxiLevels* out)
{
    if (out == nullptr)
        return;
    MaxiFx* maxi = getMaxi();
    // Set before the read, so that without a maximizer the caller still gets defined levels.
    out->db0 = out->db1 = -144.0f;
    out->valid = maxi != nullptr && maxi->readOutputMeter(&out->db0, &out->db1) ? 1 : 0;
}

void KaMaxiC::getInputLevels(KaMaxiLevels* out)
{
    if (out == nullptr)
        return;
    MaxiFx* maxi = getMaxi();
    out->db0 = out->db1 = -144.0f;
    out->valid = maxi != nullptr && maxi->readInputMeter(&out->db0, &out->db1) ? 1 : 0;
}

void KaMaxiC::getGainReduction(KaMaxiLevels* out)
{
    if (out == nullptr)
        return;
    MaxiFx* maxi = getMaxi();
    // 0 dB stands for no reduction, unlike the -144 dB floor of the two meters.
    out->db0 = out->db1 = 0.0f;
    out->valid = maxi != nullptr && maxi->readGainReduction(&out->db0, &out->db1) ? 1 : 0;
}

// The result is 0 for every id, known or not, so a caller can judge a level query only by the flag
// in a[2].
int KaMaxiC::getData(int id, int count, int, float* a, float* b, float x)
{
    KaMaxiLevels levels;
    switch (id)
    {
        case kKaMaxiQueryOutputLevels:
            getOutputLevels(&levels);
            writeLevels(levels, a);
            break;
        case kKaMaxiQueryInputLevels:
            getInputLevels(&levels);
            writeLevels(levels, a);
            break;
        case kKaMaxiQueryGainReduction:
            getGainReduction(&levels);
            writeLevels(levels, a);
            break;
        case kKaMaxiQueryNoiseShape:
            // Both arrays must hold count floats. The record keeps its shape as a float, so 3.0f
            // is passed on as index 3.
            if (a != nullptr && b != nullptr && count > 0 && numParams > kKaMaxiNoiseShape)
                NoiseShapeResponse(x, static_cast<int>(params[kKaMaxiNoiseShape].value.load(std::memory_order_relaxed)), count, a, b);
            break;
        default:
            break;
    }
    return 0;
}
