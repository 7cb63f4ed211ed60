#include "MaxiLimiter.h"

#include "FxBlocks.h"
#include "KaLog.h"
#include "KaMem.h"
#include "TruePeak.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define ORVANTO_LIMITER_SSE2 1
#include <emmintrin.h>
#endif

static_assert(std::atomic<float>::is_always_lock_free, "the gain-reduction minimum must be lock-free");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the frame count must be lock-free");

namespace
{
// The delay of two windows is reported as a signed 32-bit latency.
constexpr uint64_t kMaxWindow = static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) / 2;
// The true-peak grid's room beyond a window: one slot before it, and the scan's writes after it.
constexpr size_t kGridSlack = 8;

// Raised-cosine rows for the common rates: w[i] = (cos(i pi / n) + 1) / 2, rounded to float.
const float kCos44100[66] = {
    1.0f,         0.999433696f,  0.997735977f,   0.994910717f,   0.990964353f,   0.985905766f,
    0.979746461f, 0.972500384f,  0.964183986f,   0.954815984f,   0.944417715f,   0.933012724f,
    0.92062676f,  0.907287955f,  0.893026531f,   0.877874792f,   0.861867011f,   0.845039487f,
    0.827430367f, 0.809079468f,  0.790028453f,   0.770320415f,   0.75f,          0.729113281f,
    0.707707524f, 0.685831249f,  0.663533986f,   0.64086628f,    0.61787945f,    0.594625652f,
    0.571157396f, 0.547528028f,  0.523790956f,   0.5f,           0.476209044f,   0.452471972f,
    0.428842574f, 0.405374378f,  0.38212052f,    0.35913372f,    0.336466014f,   0.314168781f,
    0.292292506f, 0.270886749f,  0.25f,          0.229679585f,   0.209971547f,   0.190920502f,
    0.172569633f, 0.154960498f,  0.138132975f,   0.122125216f,   0.106973454f,   0.0927120224f,
    0.079373233f, 0.0669872984f, 0.0555822775f,  0.0451840013f,  0.0358160324f,  0.0274995901f,
    0.020253513f, 0.0140942158f, 0.00903565157f, 0.00508927926f, 0.00226403866f, 0.000566330389f,
};

const float kCos48000[72] = {
    1.0f,          0.999524117f,  0.99809736f,   0.995722413f,   0.992403865f,   0.988147974f,
    0.982962906f,  0.976858497f,  0.969846308f,  0.961939752f,   0.953153908f,   0.943505406f,
    0.933012724f,  0.921695709f,  0.909575999f,  0.89667666f,    0.883022249f,   0.868638694f,
    0.853553414f,  0.837795079f,  0.821393788f,  0.804380715f,   0.786788225f,   0.768649817f,
    0.75f,         0.7308743f,    0.711309135f,  0.691341698f,   0.671010077f,   0.650352895f,
    0.629409552f,  0.608219802f,  0.586824059f,  0.565263093f,   0.54357785f,    0.521809697f,
    0.5f,          0.478190303f,  0.45642212f,   0.434736907f,   0.413175911f,   0.391780198f,
    0.370590478f,  0.349647105f,  0.328989923f,  0.308658272f,   0.288690865f,   0.2691257f,
    0.25f,         0.231350198f,  0.213211775f,  0.195619285f,   0.178606197f,   0.162204891f,
    0.146446615f,  0.131361336f,  0.116977781f,  0.103323333f,   0.0904239789f,  0.0783042759f,
    0.0669872984f, 0.0564945824f, 0.0468461066f, 0.038060233f,   0.0301536899f,  0.0231415238f,
    0.0170370862f, 0.0118519962f, 0.0075961235f, 0.00427756924f, 0.00190265093f, 0.000475889217f,
};

const float kCos96000[144] = {
    1.0f,           0.999881029f,   0.999524117f,   0.998929441f,   0.99809736f,     0.997028172f,
    0.995722413f,   0.994180739f,   0.992403865f,   0.990392625f,   0.988147974f,    0.985671043f,
    0.982962906f,   0.980024934f,   0.976858497f,   0.973465085f,   0.969846308f,    0.966003954f,
    0.961939752f,   0.957655728f,   0.953153908f,   0.948436379f,   0.943505406f,    0.938363373f,
    0.933012724f,   0.927455962f,   0.921695709f,   0.915734828f,   0.909575999f,    0.903222322f,
    0.89667666f,    0.889942229f,   0.883022249f,   0.875919878f,   0.868638694f,    0.861181974f,
    0.853553414f,   0.845756531f,   0.837795079f,   0.829672933f,   0.821393788f,    0.812961757f,
    0.804380715f,   0.795654833f,   0.786788225f,   0.777785122f,   0.768649817f,    0.759386659f,
    0.75f,          0.74049437f,    0.7308743f,     0.721144319f,   0.711309135f,    0.701373339f,
    0.691341698f,   0.681219041f,   0.671010077f,   0.660719752f,   0.650352895f,    0.639914513f,
    0.629409552f,   0.618842959f,   0.608219802f,   0.597545147f,   0.586824059f,    0.576061666f,
    0.565263093f,   0.554433465f,   0.54357785f,    0.532701552f,   0.521809697f,    0.510907471f,
    0.5f,           0.489092559f,   0.478190303f,   0.467298448f,   0.45642212f,     0.445566565f,
    0.434736907f,   0.423938304f,   0.413175911f,   0.402454853f,   0.391780198f,    0.381157041f,
    0.370590478f,   0.360085487f,   0.349647105f,   0.339280277f,   0.328989923f,    0.318780988f,
    0.308658272f,   0.298626661f,   0.288690865f,   0.278855652f,   0.2691257f,      0.25950563f,
    0.25f,          0.240613371f,   0.231350198f,   0.222214878f,   0.213211775f,    0.204345182f,
    0.195619285f,   0.187038258f,   0.178606197f,   0.170327097f,   0.162204891f,    0.154243469f,
    0.146446615f,   0.138818026f,   0.131361336f,   0.124080099f,   0.116977781f,    0.110057756f,
    0.103323333f,   0.0967776999f,  0.0904239789f,  0.0842651948f,  0.0783042759f,   0.0725440681f,
    0.0669872984f,  0.061636623f,   0.0564945824f,  0.051563628f,   0.0468461066f,   0.042344261f,
    0.038060233f,   0.0339960642f,  0.0301536899f,  0.0265349355f,  0.0231415238f,   0.0199750736f,
    0.0170370862f,  0.014328965f,   0.0118519962f,  0.00960735977f, 0.0075961235f,   0.00581924478f,
    0.00427756924f, 0.00297183078f, 0.00190265093f, 0.00107053842f, 0.000475889217f, 0.000118986463f,
};

const float kCos192000[288] = {
    1.0f,           0.999970257f,    0.999881029f,    0.999732316f,    0.999524117f,    0.999256492f,
    0.998929441f,   0.998543084f,    0.99809736f,     0.99759239f,     0.997028172f,    0.996404827f,
    0.995722413f,   0.99498105f,     0.994180739f,    0.993321657f,    0.992403865f,    0.991427481f,
    0.990392625f,   0.989299417f,    0.988147974f,    0.986938477f,    0.985671043f,    0.984345794f,
    0.982962906f,   0.98152256f,     0.980024934f,    0.978470147f,    0.976858497f,    0.975190043f,
    0.973465085f,   0.971683741f,    0.969846308f,    0.967952967f,    0.966003954f,    0.96399945f,
    0.961939752f,   0.959825099f,    0.957655728f,    0.955431938f,    0.953153908f,    0.950821936f,
    0.948436379f,   0.945997417f,    0.943505406f,    0.940960646f,    0.938363373f,    0.935713947f,
    0.933012724f,   0.930259943f,    0.927455962f,    0.924601078f,    0.921695709f,    0.918740153f,
    0.915734828f,   0.91267997f,     0.909575999f,    0.90642333f,     0.903222322f,    0.899973273f,
    0.89667666f,    0.893332839f,    0.889942229f,    0.886505246f,    0.883022249f,    0.879493654f,
    0.875919878f,   0.872301459f,    0.868638694f,    0.86493206f,     0.861181974f,    0.857388973f,
    0.853553414f,   0.849675775f,    0.845756531f,    0.84179616f,     0.837795079f,    0.833753884f,
    0.829672933f,   0.825552702f,    0.821393788f,    0.817196667f,    0.812961757f,    0.808689594f,
    0.804380715f,   0.800035596f,    0.795654833f,    0.791238844f,    0.786788225f,    0.782303452f,
    0.777785122f,   0.773233712f,    0.768649817f,    0.764033914f,    0.759386659f,    0.754708469f,
    0.75f,          0.745261788f,    0.74049437f,     0.735698342f,    0.7308743f,      0.72602278f,
    0.721144319f,   0.716239631f,    0.711309135f,    0.706353486f,    0.701373339f,    0.696369231f,
    0.691341698f,   0.686291456f,    0.681219041f,    0.67612505f,     0.671010077f,    0.665874779f,
    0.660719752f,   0.655545592f,    0.650352895f,    0.645142317f,    0.639914513f,    0.634670019f,
    0.629409552f,   0.624133646f,    0.618842959f,    0.613538146f,    0.608219802f,    0.602888584f,
    0.597545147f,   0.592190087f,    0.586824059f,    0.581447721f,    0.576061666f,    0.570666611f,
    0.565263093f,   0.559851825f,    0.554433465f,    0.549008548f,    0.54357785f,     0.538141966f,
    0.532701552f,   0.527257264f,    0.521809697f,    0.516359568f,    0.510907471f,    0.505454063f,
    0.5f,           0.494545966f,    0.489092559f,    0.483640462f,    0.478190303f,    0.472742736f,
    0.467298448f,   0.461858004f,    0.45642212f,     0.450991422f,    0.445566565f,    0.440148175f,
    0.434736907f,   0.429333389f,    0.423938304f,    0.41855225f,     0.413175911f,    0.407809883f,
    0.402454853f,   0.397111386f,    0.391780198f,    0.386461854f,    0.381157041f,    0.375866383f,
    0.370590478f,   0.365329981f,    0.360085487f,    0.354857653f,    0.349647105f,    0.344454437f,
    0.339280277f,   0.334125221f,    0.328989923f,    0.32387498f,     0.318780988f,    0.313708544f,
    0.308658272f,   0.303630799f,    0.298626661f,    0.293646485f,    0.288690865f,    0.283760399f,
    0.278855652f,   0.27397722f,     0.2691257f,      0.264301628f,    0.25950563f,     0.254738212f,
    0.25f,          0.245291531f,    0.240613371f,    0.235966071f,    0.231350198f,    0.226766288f,
    0.222214878f,   0.217696533f,    0.213211775f,    0.208761156f,    0.204345182f,    0.199964374f,
    0.195619285f,   0.191310406f,    0.187038258f,    0.182803363f,    0.178606197f,    0.174447268f,
    0.170327097f,   0.166246131f,    0.162204891f,    0.158203855f,    0.154243469f,    0.15032424f,
    0.146446615f,   0.142611057f,    0.138818026f,    0.13506797f,     0.131361336f,    0.12769857f,
    0.124080099f,   0.120506361f,    0.116977781f,    0.113494776f,    0.110057756f,    0.106667146f,
    0.103323333f,   0.100026719f,    0.0967776999f,   0.0935766548f,   0.0904239789f,   0.0873200297f,
    0.0842651948f,  0.0812598243f,   0.0783042759f,   0.0753989071f,   0.0725440681f,   0.0697400868f,
    0.0669872984f,  0.0642860383f,   0.061636623f,    0.0590393692f,   0.0564945824f,   0.0540025719f,
    0.051563628f,   0.0491780452f,   0.0468461066f,   0.0445680879f,   0.042344261f,    0.0401748903f,
    0.038060233f,   0.0360005423f,   0.0339960642f,   0.032047037f,    0.0301536899f,   0.0283162501f,
    0.0265349355f,  0.0248099584f,   0.0231415238f,   0.0215298329f,   0.0199750736f,   0.0184774324f,
    0.0170370862f,  0.01565421f,     0.014328965f,    0.0130615104f,   0.0118519962f,   0.0107005676f,
    0.00960735977f, 0.00857250392f,  0.0075961235f,   0.00667833397f,  0.00581924478f,  0.00501895836f,
    0.00427756924f, 0.00359516661f,  0.00297183078f,  0.00240763673f,  0.00190265093f,  0.00145693379f,
    0.00107053842f, 0.000743510551f, 0.000475889217f, 0.000267706258f, 0.000118986463f, 2.97474999e-05f,
};

// One step of the release plan: (1 - c) + c * g, both float terms summed in double.
inline float PlanStep(float c, float g)
{
    // The distance to 1 shrinks by the factor c, so 1 is the resting point. With c = 0.985 and g =
    // 0.5 this is 0.015 + 0.4925 = 0.5075.
    const float rest = 1.0f - c;
    const float kept = c * g;
    return static_cast<float>(static_cast<double>(rest) + static_cast<double>(kept));
}

// Turns a release time into the factor for one window of 1.5 ms: 100 ms gives 1 - 1.5 / 100 =
// 0.985, and 3 ms gives 0.5. The floor of 3 keeps the factor from reaching zero or below and also
// catches zero and negative times. The 1.5 must match the length in windowLength.
inline float CoeffFromTime(float ms)
{
    return static_cast<float>(1.0 - 1.5 / static_cast<double>(std::max(3.0f, ms)));
}

// The message thread may swap in 1 at any time; a compare-exchange keeps either side's value.
inline void PublishMinimum(std::atomic<float>& minimum, float g)
{
    // A failed exchange reloads current, so the loop compares again with whatever is stored by
    // then, including a 1 just put there by the reader. It stops as soon as the stored value is no
    // higher than g.
    float current = minimum.load(std::memory_order_relaxed);
    while (g < current && !minimum.compare_exchange_weak(current, g, std::memory_order_relaxed))
    {
    }
}

} // namespace

// The steps at the end of a window, in their order; P, E and the crest describe that window.
void MaxiLimiterWindowBoundary(MaxiLimiter* l)
{
    // A non-finite sample must not hold the plan or the average hostage beyond its window.
    float peak = l->windowPeak;
    if (!std::isfinite(peak))
        peak = 0.0f;
    if (!std::isfinite(l->energy))
        l->energy = 0.0f;

    l->gain = l->windowTarget;
    l->windowStartGain = l->gain;
    const float g = l->gain;

    if (l->state == kMaxiLimiterAttack)
    {
        l->state = kMaxiLimiterHold;
    }
    else if (l->state == kMaxiLimiterHold)
    {
        l->state = kMaxiLimiterRelease;
        if (l->autoRelease)
            l->releaseCoeff = CoeffFromTime(l->autoReleaseTime);
    }

    const float c = l->releaseCoeff;
    switch (l->state)
    {
        case kMaxiLimiterHold:
            l->next = PlanStep(c, g);
            break;
        case kMaxiLimiterRelease:
            l->windowTarget = l->next;
            l->increment = (l->windowTarget - g) / static_cast<float>(l->window);
            l->next = PlanStep(c, l->windowTarget);
            break;
        default:
            l->next = g;
            break;
    }

    if (peak * l->next > l->ceiling)
    {
        l->state = kMaxiLimiterAttack;
        l->windowTarget = std::min(l->ceiling / peak, g);
        l->next = l->windowTarget;
        if (l->autoRelease)
        {
            // A peaky signal (squared crest above 4, that is 6 dB) shortens the release.
            const double crest = l->crest;
            double f;
            if (crest < 4.0)
                f = 1.0;
            else if (crest > 16.0)
                f = 0.2;
            else
                f = 1.0 - (crest - 4.0) * 0.06666666666666667;
            l->autoReleaseTime =
                std::min(l->autoReleaseTime, static_cast<float>(f * static_cast<double>(l->autoReleaseBase)));
        }
    }

    l->bank = 1 - l->bank;
    l->position = 0;
    l->windowPeak = 0.0f;

    if (l->autoRelease)
    {
        const float s = l->autoReleaseSmoothing;
        l->autoReleaseTime = (1.0f - s) * l->autoReleaseBase + s * l->autoReleaseTime;
    }

    const float h = l->meanSquareWeight;
    l->meanSquare = h * l->energy / static_cast<float>(l->window * static_cast<uint64_t>(l->channels)) +
                    (1.0f - h) * l->meanSquare;
    l->energy = 0.0f;
}

namespace
{
int InitFailed(MaxiLimiter* l, const char* what)
{
    if (KaLogGetLevel() >= kKaLogError)
        KaLogError("MaxiLimiter", "MaxiLimiterInit: %s", what);
    // Releases whatever was built so far and leaves driveRamp null, which Process and Feed check.
    // Pointers that Init had not reached are still null from the zeroing at its start.
    MaxiLimiterFree(l);
    return 0;
}
} // namespace

// The rows hold 66, 72, 144 and 288 weights, exactly the window that MaxiLimiterWindow gives for
// their rates. The attack indexes the table up to the window length without a check, so a
// different window length needs new rows.
const MaxiLimiterCosRow kMaxiLimiterCosTable[kMaxiLimiterCosRows] = {
    {44100, kCos44100},
    {48000, kCos48000},
    {96000, kCos96000},
    {192000, kCos192000},
};

namespace
{
// The look-ahead window of 1.5 ms in frames, before truncation.
double windowLength(double sampleRate)
{
    // 44100 Hz gives 66.15 and 48000 Hz gives 72; MaxiLimiterWindow cuts the first to 66.
    return sampleRate * 1.5 / 1000.0;
}
} // namespace

uint64_t MaxiLimiterWindow(double sampleRate)
{
    const double w = windowLength(sampleRate);
    // Below about 667 Hz the window would be empty and processing would make no progress.
    if (!(w >= 1.0))
        return 1;
    // Clamped before the conversion, because casting a double that is too large for the integer
    // type is undefined.
    if (w >= static_cast<double>(kMaxWindow))
        return kMaxWindow;
    return static_cast<uint64_t>(w);
}

// Two windows, as the banks delay the signal: 144 frames at 48000 Hz. The largest window doubles
// to 2147483646, which still fits the signed result.
int32_t MaxiLimiterLatency(float sampleRate)
{
    return static_cast<int32_t>(2 * MaxiLimiterWindow(sampleRate));
}

int32_t MaxiLimiterLatencyForMode(float sampleRate, int truePeak)
{
    return MaxiLimiterLatency(sampleRate) + (truePeak != 0 ? kTruePeakTaps : 0);
}

int MaxiLimiterInit(MaxiLimiter* limiter, float sampleRate, int channels)
{
    if (limiter == nullptr)
        return 0;
    // Every field zero; the record may be raw memory from the caller's allocation.
    ::new (static_cast<void*>(limiter)) MaxiLimiter();

    if (channels < 1 || channels > 2)
        return InitFailed(limiter, "unsupported channel count");
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0f) ||
        windowLength(sampleRate) >= static_cast<double>(kMaxWindow))
        return InitFailed(limiter, "unsupported sample rate");

    const uint64_t n = MaxiLimiterWindow(sampleRate);
    if (n > SIZE_MAX / sizeof(float))
        return InitFailed(limiter, "window too long");
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);

    limiter->sampleRate = sampleRate;
    limiter->channels = channels;
    limiter->window = n;

    limiter->driveRamp = FxGainRampCreate(channels);
    if (limiter->driveRamp == nullptr)
        return InitFailed(limiter, "out of memory");
    limiter->driveRamp->rampLength = static_cast<size_t>(n);

    limiter->grMinimum.store(1.0f, std::memory_order_relaxed);
    limiter->framesSinceRead.store(0, std::memory_order_relaxed);
    limiter->autoReleaseSmoothing = 0.985f;
    limiter->autoReleaseBase = 100.0f;
    // Capped at 1 so that the average stays an average at very low rates.
    limiter->meanSquareWeight = static_cast<float>(
        std::min(1.0, (static_cast<double>(n) * 1000.0) / (static_cast<double>(sampleRate) * 100.0)));

    for (int b = 0; b < 2; ++b)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            limiter->delayBank[b][ch] = static_cast<float*>(KaMemCalloc(bytes));
            if (limiter->delayBank[b][ch] == nullptr)
                return InitFailed(limiter, "out of memory");
        }
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        limiter->driveBuffer[ch] = static_cast<float*>(KaMemAlloc(bytes));
        if (limiter->driveBuffer[ch] == nullptr)
            return InitFailed(limiter, "out of memory");
    }

    // History for the interpolator, a window of new samples and the scan's padding.
    const size_t lineBytes = bytes + (2 * kTruePeakTaps + 4) * sizeof(float);
    for (int ch = 0; ch < channels; ++ch)
    {
        limiter->truePeakLine[ch] = static_cast<float*>(KaMemCalloc(lineBytes));
        if (limiter->truePeakLine[ch] == nullptr)
            return InitFailed(limiter, "out of memory");
    }
    for (int b = 0; b < 2; ++b)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            limiter->truePeakGrid[b][ch] = static_cast<float*>(KaMemCalloc(bytes + kGridSlack * sizeof(float)));
            if (limiter->truePeakGrid[b][ch] == nullptr)
                return InitFailed(limiter, "out of memory");
            limiter->truePeakRefine[b][ch] = 1.0f;
        }
    }
    limiter->truePeakMargin = static_cast<float>(std::pow(10.0, kMaxiTruePeakMarginDb / 20.0));

    if (!MaxiLimiterFindCosTable(limiter))
    {
        limiter->cosTable = static_cast<float*>(KaMemCalloc(bytes));
        if (limiter->cosTable == nullptr)
            return InitFailed(limiter, "out of memory");
        limiter->ownsTable = 1;
        MaxiLimiterMakeCosTable(limiter);
    }

    limiter->threshold = 1.0f;
    limiter->ceiling = static_cast<float>(std::pow(10.0, -0.1 / 20.0)); // -0.1 dB
    MaxiLimiterUpdateDrive(limiter, 0);
    MaxiLimiterSetRelease(limiter, 100.0f);
    limiter->gain = 1.0f;
    limiter->windowStartGain = 1.0f;
    limiter->windowTarget = 1.0f;
    limiter->state = kMaxiLimiterIdle;
    limiter->next = 0.0f;
    limiter->autoReleaseTime = 0.0f;
    limiter->autoRelease = 0;
    return 1;
}

MaxiLimiter* MaxiLimiterCreate(float sampleRate, int channels)
{
    void* memory = KaMemAlloc(sizeof(MaxiLimiter));
    if (memory == nullptr)
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError("MaxiLimiter", "MaxiLimiterCreate: out of memory");
        return nullptr;
    }
    MaxiLimiter* limiter = static_cast<MaxiLimiter*>(memory);
    if (!MaxiLimiterInit(limiter, sampleRate, channels))
    {
        // Init has already released the inner buffers on failure, so just the record itself is
        // left.
        KaMemFree(memory);
        return nullptr;
    }
    return limiter;
}

void MaxiLimiterFree(MaxiLimiter* limiter)
{
    if (limiter == nullptr)
        return;
    FxGainRampDestroy(limiter->driveRamp);
    limiter->driveRamp = nullptr;
    for (int b = 0; b < 2; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            KaMemFree(limiter->delayBank[b][ch]);
            limiter->delayBank[b][ch] = nullptr;
            KaMemFree(limiter->truePeakGrid[b][ch]);
            limiter->truePeakGrid[b][ch] = nullptr;
        }
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        KaMemFree(limiter->driveBuffer[ch]);
        limiter->driveBuffer[ch] = nullptr;
        KaMemFree(limiter->truePeakLine[ch]);
        limiter->truePeakLine[ch] = nullptr;
    }
    if (limiter->ownsTable)
        KaMemFree(const_cast<float*>(limiter->cosTable));
    limiter->cosTable = nullptr;
    limiter->ownsTable = 0;
}

// The counterpart of MaxiLimiterCreate: it also frees the record, so it must not be used on a
// limiter embedded in other storage.
void MaxiLimiterDestroy(MaxiLimiter* limiter)
{
    if (limiter == nullptr)
        return;
    MaxiLimiterFree(limiter);
    KaMemFree(limiter);
}

namespace
{
// Gains of the output, frame by frame within a chunk.
struct ConstGain
{
    float g;
    float at(size_t) { return g; }
};
// The weights fall from 1 towards 0, so the gain moves from a to b. Halfway through a window of 66
// the weight is 0.5, and a = 1 with b = 0.5 gives 0.75. The last weight is still slightly above 0;
// the boundary then sets the exact target.
struct CrossfadeGain
{
    const float* w;
    float a; // gain at the start of the window
    float b; // gain at its end
    float at(size_t i) { return (1.0f - w[i]) * b + w[i] * a; }
};
// Unlike the other gains this one ignores the index and advances on every call, so it must be
// asked exactly once per frame and in order.
struct RampGain
{
    float g;
    float step;
    float at(size_t)
    {
        const float current = g;
        g += step;
        return current;
    }
};

// One channel of a chunk in one pass: the driven sample d, the energy E += d^2 (in frame order,
// continuing the sum), the chunk's peak |d|, the output gain x the delayed sample from the bank,
// and the bank slot overwritten with d. The energy sum is a serial chain of float additions
// whose order is fixed; doing all the other per-sample work in the same loop lets it run in
// the shadow of that chain instead of in passes of its own. kDriven: x already holds the
// driven input (the drive ramp is running); else d = drive x. Without dst nothing is output.
template <bool kDriven, typename Gain>
float limitChannel(const float* x, float drive, float* bank, float* dst, size_t len, Gain& gain, float& energy)
{
    float e = energy;
    float peak = 0.0f;
    for (size_t i = 0; i < len; ++i)
    {
        const float d = kDriven ? x[i] : drive * x[i];
        e += d * d;
        const float a = std::fabs(d);
        if (a > peak)
            peak = a;
        // Asked for even when nothing is output, so that a release ramp advances during Feed as it
        // does during Process.
        const float g = gain.at(i);
        if (dst != nullptr)
            dst[i] = g * bank[i];
        // Stored only after the old sample has been used, as both share the slot. For output in
        // place, x[i] was likewise read before dst[i] was written. Without a ramp, channel 0 is
        // written for the whole chunk before channel 1 is read, so the first output must not
        // overlap the second input.
        bank[i] = d;
    }
    energy = e;
    return peak;
}

template <bool kDriven>
void limitChunk(MaxiLimiter* l, const float* const* x, float* const* dst, size_t len, float& minimum)
{
    const int channels = l->channels;
    const uint64_t p = l->position;
    const int b = l->bank;
    const float g = l->gain;
    const float drive = l->driveRamp->gain;
    float energy = l->energy;
    float peak = l->windowPeak;
    // Energy and peak are carried from one channel to the next. The plan is thus made from the
    // louder channel and both get the same gain, which keeps the stereo image in place.
    auto run = [&](int ch, auto& gainOf)
    {
        const float chunkPeak =
            limitChannel<kDriven>(x[ch], drive, l->delayBank[b][ch] + p, dst != nullptr ? dst[ch] : nullptr, len,
                                  gainOf, energy);
        if (chunkPeak > peak)
            peak = chunkPeak;
    };
    switch (l->state)
    {
        case kMaxiLimiterAttack:
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                // The gain field stays at its value from the start of the window during an attack.
                // With the table offset p, a chunk in mid-window carries on the same curve.
                CrossfadeGain gainOf{l->cosTable + p, g, l->windowTarget};
                run(ch, gainOf);
            }
            // The gain of the chunk's last frame.
            CrossfadeGain last{l->cosTable + p, g, l->windowTarget};
            // The target is not above g and the weights fall, so the last frame has the lowest
            // gain. This needs len to be at least 1, which the loop in limit ensures.
            minimum = std::min(minimum, last.at(len - 1));
            break;
        }
        case kMaxiLimiterRelease:
        {
            // A release starts at its lowest gain, so the first frame gives the minimum.
            minimum = std::min(minimum, g);
            RampGain gainOf{g, l->increment};
            for (int ch = 0; ch < channels; ++ch)
            {
                // Started afresh for each channel; otherwise the second channel would continue
                // where the first one ended.
                gainOf = RampGain{g, l->increment};
                run(ch, gainOf);
            }
            // Kept for the next chunk of this window, which continues the ramp from here.
            l->gain = gainOf.g;
            break;
        }
        default: // idle and hold
        {
            ConstGain gainOf{g};
            for (int ch = 0; ch < channels; ++ch)
                run(ch, gainOf);
            minimum = std::min(minimum, g);
            break;
        }
    }
    l->energy = energy;
    l->windowPeak = peak;
    // Recomputed after each chunk from the peak of the window so far, so the last chunk leaves the
    // value that the boundary reads. With no level history yet the result is 0, which counts as
    // not peaky and leaves the release at full length.
    l->crest = l->meanSquare > 0.0f ? peak * peak / l->meanSquare : 0.0f;
}

// Gains by the frame's position j in the window, for the "True Peak" mode's chunks: the same
// values for a frame however the window is cut into chunks, and none depends on the frame
// before (the release ramp runs from the window's starting gain).
struct ConstAt
{
    float g;
    float at(size_t) const { return g; }
#if ORVANTO_LIMITER_SSE2
    __m128 at4(size_t) const { return _mm_set1_ps(g); }
#endif
};
struct CrossfadeAt
{
    const float* w; // the window's weights from its first frame
    float a;
    float b;
    float at(size_t j) const { return (1.0f - w[j]) * b + w[j] * a; }
#if ORVANTO_LIMITER_SSE2
    __m128 at4(size_t j) const
    {
        const __m128 wj = _mm_loadu_ps(w + j);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), wj), _mm_set1_ps(b)), _mm_mul_ps(wj, _mm_set1_ps(a)));
    }
#endif
};
struct RampAt
{
    float start;
    float step;
    float at(size_t j) const { return start + static_cast<float>(j) * step; }
#if ORVANTO_LIMITER_SSE2
    __m128 at4(size_t j) const
    {
        const __m128i index = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(j)), _mm_set_epi32(3, 2, 1, 0));
        return _mm_add_ps(_mm_set1_ps(start), _mm_mul_ps(_mm_cvtepi32_ps(index), _mm_set1_ps(step)));
    }
#endif
};

// One channel of a chunk of the mode (x: the delayed, driven input, at window position p): as
// limitChannel, with four partial energy sums and peaks by position, so that the frames run
// side by side (four at a time with SSE2, each lane doing the one-frame steps); gridPeak takes
// the largest gain x grid value when kGrid (the grid at the sample and on both sides of it).
// The same pass drives the chunk's new input into the line (fresh = drive x src) when src is
// given: each frame first, as x, kTruePeakTaps frames behind in the same line, reads what the
// frames before wrote, and dst may be src.
template <bool kGrid, typename GainAt>
void limitChannelTruePeak(const float* x, float* bank, float* dst, size_t len, size_t p, const GainAt& gain,
                          float* lanes, const float* grid, float& chunkPeak, float& gridPeak, const float* src,
                          float* fresh, float drive)
{
    float e[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
    float peak[4] = {};
    float top[4] = {};
    auto frame = [&](size_t i)
    {
        if (src != nullptr)
            fresh[i] = drive * src[i];
        const size_t k = (p + i) & 3u;
        const float d = x[i];
        e[k] += d * d;
        const float a = std::fabs(d);
        peak[k] = a > peak[k] ? a : peak[k];
        const float g = gain.at(p + i);
        if (dst != nullptr)
            dst[i] = g * bank[i];
        if (kGrid)
        {
            const float v = g * std::max(grid[i - 1], grid[i]);
            top[k] = v > top[k] ? v : top[k];
        }
        bank[i] = d;
    };
    size_t i = 0;
#if ORVANTO_LIMITER_SSE2
    // Lane j holds the frames at positions r + j mod 4 (r: the chunk's first position mod 4),
    // and the energy's lane j is e[(r + j) mod 4]: each partial sum still takes its own frames
    // in order, and no frame before the first four goes one at a time. (The peaks are only
    // joined by their largest, so their lanes need no such order.)
    const size_t r = p & 3u;
    const float rotated[8] = {e[0], e[1], e[2], e[3], e[0], e[1], e[2], e[3]};
    __m128 ev = _mm_loadu_ps(rotated + r);
    __m128 peakv = _mm_setzero_ps();
    __m128 topv = _mm_setzero_ps();
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 driveV = _mm_set1_ps(drive);
    for (; i + 4 <= len; i += 4)
    {
        if (src != nullptr)
            _mm_storeu_ps(fresh + i, _mm_mul_ps(driveV, _mm_loadu_ps(src + i)));
        const __m128 d = _mm_loadu_ps(x + i);
        ev = _mm_add_ps(ev, _mm_mul_ps(d, d));
        // max(a, peak) as a > peak ? a : peak: the same for the finite, non-negative values here.
        peakv = _mm_max_ps(_mm_and_ps(d, magnitude), peakv);
        const __m128 g = gain.at4(p + i);
        if (dst != nullptr)
            _mm_storeu_ps(dst + i, _mm_mul_ps(g, _mm_loadu_ps(bank + i)));
        if (kGrid)
            topv = _mm_max_ps(_mm_mul_ps(g, _mm_max_ps(_mm_loadu_ps(grid + i - 1), _mm_loadu_ps(grid + i))), topv);
        _mm_storeu_ps(bank + i, d);
    }
    float sums[4];
    _mm_storeu_ps(sums, ev);
    for (size_t j = 0; j < 4; ++j)
        e[(r + j) & 3u] = sums[j];
    _mm_storeu_ps(peak, peakv);
    _mm_storeu_ps(top, topv);
#endif
    for (; i < len; ++i)
        frame(i);
    for (int k = 0; k < 4; ++k)
        lanes[k] = e[k];
    chunkPeak = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
    gridPeak = std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
}

// A chunk of the mode with the mode fully in, the gains by position; kGrid: the banks' grid
// values are valid, and the output's true peak is taken. With src, the pass drives the new
// input into fresh too (drive constant).
template <bool kGrid>
void limitChunkTruePeak(MaxiLimiter* l, const float* const* x, float* const* dst, size_t len, float& minimum,
                        const float* const* src, float* const* fresh)
{
    const int channels = l->channels;
    const size_t p = static_cast<size_t>(l->position);
    const int b = l->bank;
    float peak = l->windowPeak;
    auto run = [&](const auto& gain)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            float chunkPeak = 0.0f;
            float gridPeak = 0.0f;
            limitChannelTruePeak<kGrid>(x[ch], l->delayBank[b][ch] + p, dst != nullptr ? dst[ch] : nullptr, len, p,
                                        gain, l->truePeakEnergy[ch], kGrid ? l->truePeakGrid[b][ch] + 1 + p : nullptr,
                                        chunkPeak, gridPeak, src != nullptr ? src[ch] : nullptr,
                                        fresh != nullptr ? fresh[ch] : nullptr, l->driveRamp->gain);
            peak = std::max(peak, chunkPeak);
            if (kGrid)
                l->blockTruePeak[ch] = std::max(l->blockTruePeak[ch], gridPeak * l->truePeakRefine[b][ch]);
        }
        minimum = std::min(minimum, std::min(gain.at(p), gain.at(p + len - 1)));
    };
    switch (l->state)
    {
        case kMaxiLimiterAttack:
            run(CrossfadeAt{l->cosTable, l->gain, l->windowTarget});
            break;
        case kMaxiLimiterRelease:
        {
            const RampAt ramp{l->windowStartGain, l->increment};
            run(ramp);
            // Where a chunk without the mode goes on in this window, it starts here.
            l->gain = ramp.at(p + len);
            break;
        }
        default: // idle and hold
            run(ConstAt{l->gain});
            break;
    }
    l->windowPeak = peak;
    l->crest = l->meanSquare > 0.0f ? peak * peak / l->meanSquare : 0.0f;
}

// The mode's partial energy sums into E, in a fixed order.
void takeTruePeakEnergy(MaxiLimiter* l)
{
    float sum = 0.0f;
    for (int ch = 0; ch < l->channels; ++ch)
    {
        float* e = l->truePeakEnergy[ch];
        sum += (e[0] + e[1]) + (e[2] + e[3]);
        e[0] = e[1] = e[2] = e[3] = 0.0f;
    }
    l->energy += sum;
}

constexpr size_t kHistory = 2 * static_cast<size_t>(kTruePeakTaps);

// A chunk in the "True Peak" mode or its crossfade. Each channel's line holds the window's
// driven input from its start, after 2 x kTruePeakTaps frames of history; the banks take the
// input kTruePeakTaps frames later, when the samples after it are known. The window's peak
// takes in the true-peak reading of the samples the banks take in this window once, with its
// last chunk: the peak is only read at the window's end, and one scan over the whole window
// costs less than one per chunk (whose edges the scan would read twice).
void limitTruePeakChunk(MaxiLimiter* l, const float* const* src, float* const* dst, size_t len, float& minimum)
{
    const int channels = l->channels;
    const size_t p = static_cast<size_t>(l->position);
    const size_t n = static_cast<size_t>(l->window);
    float* fresh[2] = {};
    const float* delayed[2] = {};
    for (int ch = 0; ch < channels; ++ch)
    {
        fresh[ch] = l->truePeakLine[ch] + kHistory + p;
        delayed[ch] = l->truePeakLine[ch] + kTruePeakTaps + p;
    }
    const float target = l->truePeak != 0 ? 1.0f : 0.0f;
    // The steady case drives the input into the line in the chunk's own pass; a ramping drive
    // or the mode's crossfade (which reads the new input first) gets it beforehand.
    const bool fused = !l->driveRamp->isRamping() && l->truePeakMix == target;
    if (l->driveRamp->isRamping())
    {
        l->driveRamp->apply(src, fresh, len);
    }
    else if (!fused)
    {
        for (int ch = 0; ch < channels; ++ch)
            MaxiScale(src[ch], fresh[ch], len, l->driveRamp->gain);
    }

    if (l->truePeakMix == target)
    {
        const float* const* driveFrom = fused ? src : nullptr;
        float* const* driveInto = fused ? fresh : nullptr;
        // The bank's grid values are those of the samples leaving it when the two windows
        // before were scanned with the mode fully in.
        if (l->truePeak != 0 && l->truePeakSteady >= 2)
        {
            limitChunkTruePeak<true>(l, delayed, dst, len, minimum, driveFrom, driveInto);
        }
        else
        {
            limitChunkTruePeak<false>(l, delayed, dst, len, minimum, driveFrom, driveInto);
            l->blockTruePeakValid = 0;
        }
    }
    else
    {
        // The crossfade between the signal and the delayed signal, in the drive buffers.
        float mix = l->truePeakMix;
        for (int ch = 0; ch < channels; ++ch)
        {
            mix = l->truePeakMix;
            const float* now = fresh[ch];
            const float* late = delayed[ch];
            float* blend = l->driveBuffer[ch];
            for (size_t i = 0; i < len; ++i)
            {
                mix = target > mix ? std::min(target, mix + l->truePeakStep) : std::max(target, mix - l->truePeakStep);
                blend[i] = now[i] + mix * (late[i] - now[i]);
            }
        }
        l->truePeakMix = mix;
        limitChunk<true>(l, l->driveBuffer, dst, len, minimum);
        l->blockTruePeakValid = 0;
        l->truePeakMixed = 1;
    }

    // The window's peak takes in the true-peak reading of the samples the banks took in this
    // window once, with its last chunk: the peak is only read at the window's end, and one
    // scan over the whole window costs less than one per chunk (whose edges the scan would read
    // twice). The scan comes after the chunk, whose output has read the bank's grid values of
    // two windows before; the crest is refreshed with the peak it raises.
    const bool windowEnds = p + len >= n;
    if (windowEnds)
    {
        const int b = l->bank;
        const float* line[2] = {};
        float* grid[2] = {};
        for (int ch = 0; ch < channels; ++ch)
        {
            line[ch] = l->truePeakLine[ch] + kTruePeakTaps;
            grid[ch] = l->truePeakGrid[b][ch] + 1;
        }
        float largest[2] = {};
        float readings[2] = {};
        TruePeakScanGridChannels(line, channels, n, grid, largest, readings);
        float reading = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
        {
            l->truePeakRefine[b][ch] = largest[ch] > 0.0f ? readings[ch] / largest[ch] : 1.0f;
            reading = std::max(reading, readings[ch]);
        }
        l->windowPeak = std::max(l->windowPeak, reading * l->truePeakMargin);
        takeTruePeakEnergy(l);
        l->crest = l->meanSquare > 0.0f ? l->windowPeak * l->windowPeak / l->meanSquare : 0.0f;
        const bool steady = l->truePeak != 0 && l->truePeakMix == 1.0f && l->truePeakMixed == 0;
        l->truePeakSteady = steady ? std::min(l->truePeakSteady + 1, 2) : 0;
        l->truePeakMixed = 0;
    }

    // The next window's history: the last 2 x kTruePeakTaps frames of this one.
    if (windowEnds)
        for (int ch = 0; ch < channels; ++ch)
            std::memmove(l->truePeakLine[ch], l->truePeakLine[ch] + n, kHistory * sizeof(float));
    else if (l->truePeak == 0 && l->truePeakMix == 0.0f)
        takeTruePeakEnergy(l); // the mode is out: the window goes on without it
}

// The limiter over frames; without out, the state moves on exactly as with it and nothing is
// output (and the read-out is left alone).
void limit(MaxiLimiter* limiter, const float* const* in, float* const* out, uint64_t frames)
{
    const int channels = limiter->channels;
    const float* src[2] = {};
    float* dst[2] = {};
    for (int ch = 0; ch < channels; ++ch)
    {
        src[ch] = in[ch];
        dst[ch] = out != nullptr ? out[ch] : nullptr;
    }

    // The smallest gain applied, published once per call.
    float minimum = std::numeric_limits<float>::infinity();
    limiter->blockTruePeak[0] = 0.0f;
    limiter->blockTruePeak[1] = 0.0f;
    limiter->blockTruePeakValid = 1;
    const uint64_t n = limiter->window;
    uint64_t left = frames;
    while (left > 0)
    {
        if (limiter->position >= n)
            MaxiLimiterWindowBoundary(limiter);

        const size_t len = static_cast<size_t>(std::min(left, n - limiter->position));
        if (limiter->truePeak != 0 || limiter->truePeakMix != 0.0f)
        {
            limitTruePeakChunk(limiter, src, out != nullptr ? dst : nullptr, len, minimum);
        }
        else if (limiter->driveRamp->isRamping())
        {
            // The drive buffers take the input before the output is written: in place is safe.
            float* const* driven = limiter->driveBuffer;
            limiter->driveRamp->apply(src, driven, len);
            limitChunk<true>(limiter, driven, out != nullptr ? dst : nullptr, len, minimum);
            limiter->blockTruePeakValid = 0;
        }
        else
        {
            limitChunk<false>(limiter, src, out != nullptr ? dst : nullptr, len, minimum);
            limiter->blockTruePeakValid = 0;
        }

        limiter->position += len;
        for (int ch = 0; ch < channels; ++ch)
        {
            src[ch] += len;
            if (out != nullptr)
                dst[ch] += len;
        }
        left -= len;
    }
    if (out != nullptr && frames > 0)
    {
        PublishMinimum(limiter->grMinimum, minimum);
        // A load and a store, as the peak meters count: only this thread adds, and a locked add
        // would wait for the chunk's stores to drain.
        limiter->framesSinceRead.store(limiter->framesSinceRead.load(std::memory_order_relaxed) + frames,
                                       std::memory_order_release);
    }
}
} // namespace

void MaxiLimiterProcess(MaxiLimiter* limiter, const float* const* in, float* const* out, uint64_t frames)
{
    if (limiter->driveRamp == nullptr)
    {
        // Init failed: silence rather than an unlimited signal.
        for (int ch = 0; ch < limiter->channels; ++ch)
            std::fill(out[ch], out[ch] + frames, 0.0f);
        return;
    }
    limit(limiter, in, out, frames);
}

void MaxiLimiterFeed(MaxiLimiter* limiter, const float* const* in, uint64_t frames)
{
    // Moves the delay, the peak plan and any drive ramp along without output, so a later Process
    // continues as if the frames had been played.
    if (limiter->driveRamp != nullptr)
        limit(limiter, in, nullptr, frames);
}

void MaxiLimiterReset(MaxiLimiter* limiter)
{
    limiter->position = 0;
    limiter->state = kMaxiLimiterIdle;
    limiter->bank = 0;
    for (int b = 0; b < 2; ++b)
    {
        for (int ch = 0; ch < limiter->channels; ++ch)
        {
            if (limiter->delayBank[b][ch] != nullptr)
                std::fill(limiter->delayBank[b][ch], limiter->delayBank[b][ch] + limiter->window, 0.0f);
        }
    }
    limiter->framesSinceRead.store(0, std::memory_order_release);
    // Idle holds its gain: a gain reduction left in force would dim quiet material indefinitely.
    limiter->gain = 1.0f;
    limiter->windowTarget = 1.0f;
    limiter->next = 1.0f;
    limiter->increment = 0.0f;
    limiter->windowPeak = 0.0f;
    limiter->energy = 0.0f;
    limiter->meanSquare = 0.0f;
    limiter->crest = 0.0f;
    for (int ch = 0; ch < limiter->channels; ++ch)
    {
        if (limiter->truePeakLine[ch] != nullptr)
            std::fill(limiter->truePeakLine[ch], limiter->truePeakLine[ch] + kHistory + limiter->window + 4, 0.0f);
        for (int b = 0; b < 2; ++b)
        {
            if (limiter->truePeakGrid[b][ch] != nullptr)
                std::fill(limiter->truePeakGrid[b][ch], limiter->truePeakGrid[b][ch] + limiter->window + kGridSlack, 0.0f);
            limiter->truePeakRefine[b][ch] = 1.0f;
        }
    }
    // A reset ends any crossfade of the mode; silent banks have silent grids.
    limiter->truePeakMix = limiter->truePeak != 0 ? 1.0f : 0.0f;
    limiter->truePeakSteady = limiter->truePeak != 0 ? 2 : 0;
    limiter->truePeakMixed = 0;
    limiter->windowStartGain = limiter->gain;
    for (auto& lanes : limiter->truePeakEnergy)
        for (float& e : lanes)
            e = 0.0f;
    MaxiLimiterUpdateDrive(limiter, 0);
}

void MaxiLimiterSetTruePeak(MaxiLimiter* limiter, int on, uint64_t fadeFrames)
{
    const int32_t mode = on != 0 ? 1 : 0;
    if (mode == limiter->truePeak)
        return;
    if (mode != 0 && limiter->truePeakMix == 0.0f)
    {
        // The lines were idle: they take the last driven samples from the banks, the newest
        // last (the current bank before the position, then the other bank's end): the history
        // and the window so far (none when the window is complete, as the next starts).
        const uint64_t p = limiter->position;
        const uint64_t n = limiter->window;
        const size_t filled = kHistory + static_cast<size_t>(p >= n ? 0 : p);
        for (int ch = 0; ch < limiter->channels; ++ch)
        {
            float* line = limiter->truePeakLine[ch];
            if (line == nullptr)
                continue;
            for (size_t j = 0; j < filled; ++j)
            {
                const uint64_t age = filled - j;
                float v = 0.0f;
                if (age <= p)
                    v = limiter->delayBank[limiter->bank][ch][p - age];
                else if (age - p <= n)
                    v = limiter->delayBank[1 - limiter->bank][ch][n - (age - p)];
                line[j] = v;
            }
        }
    }
    limiter->truePeak = mode;
    // The banks hold samples the mode did not scan.
    limiter->truePeakSteady = 0;
    if (fadeFrames == 0)
    {
        limiter->truePeakMix = static_cast<float>(mode);
        limiter->truePeakStep = 0.0f;
    }
    else
    {
        limiter->truePeakStep = static_cast<float>(1.0 / static_cast<double>(fadeFrames));
    }
}

int MaxiLimiterOutputTruePeak(const MaxiLimiter* limiter, float* perChannel)
{
    if (limiter->blockTruePeakValid == 0)
        return 0;
    for (int ch = 0; ch < limiter->channels; ++ch)
        perChannel[ch] = limiter->blockTruePeak[ch];
    return 1;
}

// The drive lifts a signal at the threshold to the ceiling: threshold 0.5 and ceiling 0.9 give
// 1.8. The threshold divides, so it must not be zero. The boundary compares the driven peak with
// the ceiling alone.
void MaxiLimiterUpdateDrive(MaxiLimiter* limiter, int ramped)
{
    limiter->drive = limiter->ceiling / limiter->threshold;
    if (limiter->driveRamp != nullptr)
        limiter->driveRamp->rampTo(limiter->drive, ramped != 0);
}

void MaxiLimiterSetThreshold(MaxiLimiter* limiter, float threshold, int ramped)
{
    limiter->threshold = threshold;
    MaxiLimiterUpdateDrive(limiter, ramped);
}

void MaxiLimiterSetOutLevel(MaxiLimiter* limiter, float ceiling, int ramped)
{
    limiter->ceiling = ceiling;
    MaxiLimiterUpdateDrive(limiter, ramped);
}

// With automatic release on, the factor set here lasts only until the next change from hold to
// release; releaseTime keeps the manual value.
void MaxiLimiterSetRelease(MaxiLimiter* limiter, float ms)
{
    limiter->releaseTime = std::max(3.0f, ms); // NaN gives 3
    limiter->releaseCoeff = CoeffFromTime(limiter->releaseTime);
}

void MaxiLimiterSetAutoRelease(MaxiLimiter* limiter, int on)
{
    const int wasOn = limiter->autoRelease;
    limiter->autoRelease = on != 0 ? 1 : 0;
    // The automatic mode has been overwriting the factor, so the manual time is converted again.
    // Switching on needs no such step: the factor is replaced at the next change from hold to
    // release.
    if (wasOn && !limiter->autoRelease)
        MaxiLimiterSetRelease(limiter, limiter->releaseTime);
}

// Hands over the lowest gain since the previous read and starts again at 1, meaning no reduction.
// Two readers would take values away from each other. Only the two atomics are touched, so it can
// run beside the audio thread.
int MaxiLimiterReadGR(MaxiLimiter* limiter, float* out)
{
    const float minimum = limiter->grMinimum.exchange(1.0f, std::memory_order_acq_rel);
    limiter->framesSinceRead.exchange(0, std::memory_order_acq_rel);
    if (out != nullptr)
        *out = minimum;
    return 1;
}

int MaxiLimiterFindCosTable(MaxiLimiter* limiter)
{
    for (const MaxiLimiterCosRow& row : kMaxiLimiterCosTable)
    {
        // An exact match is required, since a row fits just the window length of its own rate.
        if (static_cast<float>(row.sampleRate) == limiter->sampleRate)
        {
            if (limiter->ownsTable)
                KaMemFree(const_cast<float*>(limiter->cosTable));
            limiter->cosTable = row.weights;
            limiter->ownsTable = 0;
            return 1;
        }
    }
    return 0;
}

void MaxiLimiterMakeCosTable(MaxiLimiter* limiter)
{
    // The shared rows are read-only.
    if (!limiter->ownsTable || limiter->cosTable == nullptr)
        return;
    // The constness is only that of the field; this table was allocated by Init and has room for
    // one weight per frame of the window.
    float* w = const_cast<float*>(limiter->cosTable);
    const double n = static_cast<double>(limiter->window);
    for (uint64_t i = 0; i < limiter->window; ++i)
        w[i] = static_cast<float>((std::cos(static_cast<double>(i) * 3.1415926536 / n) + 1.0) * 0.5);
}

// Returns the gain for the frame after the last, so that the next block can continue the ramp.
// Working in place is fine, as in[i] is read before out[i] is written.
float MaxiRampMul(const float* in, float* out, size_t frames, float gain, float step)
{
    for (size_t i = 0; i < frames; ++i)
    {
        out[i] = gain * in[i];
        gain += step;
    }
    return gain;
}

void MaxiScale(const float* in, float* out, size_t frames, float gain)
{
    for (size_t i = 0; i < frames; ++i)
        out[i] = gain * in[i];
}

// Returns the gain of the last frame, or a when there are no frames. The weights must cover at
// least the given number of frames and already start at the right place in the window.
float MaxiCrossfadeMul(const float* in, float* out, size_t frames, const float* w, float a, float b)
{
    float g = a;
    for (size_t i = 0; i < frames; ++i)
    {
        g = (1.0f - w[i]) * b + w[i] * a;
        out[i] = g * in[i];
    }
    return g;
}

// NaN samples are copied but do not count towards the peak, because their comparison is false. An
// empty block gives 0.
float MaxiCopyAbsPeak(const float* in, float* out, size_t frames)
{
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i)
    {
        const float x = in[i];
        out[i] = x;
        const float a = std::fabs(x);
        if (a > peak)
            peak = a;
    }
    return peak;
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and values outside the
// 32-bit range are clamped first, since converting them would be undefined.
int32_t MaxiRound(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return x > 0.0 ? static_cast<int32_t>(std::trunc(x + 0.5)) : static_cast<int32_t>(std::trunc(x - 0.5));
}
