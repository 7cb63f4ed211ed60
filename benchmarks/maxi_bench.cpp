// Real-time factor of the maximizer: a stereo signal through the effect shell, as the
// processor calls it, at 44.1, 96 and 192 kHz and at 16-, 64- and 512-frame blocks, for the
// "Default" values (limiter path, no dither), 16-bit dither with the longest noise-shaping set,
// bypassed, and "Default" with "True Peak" on (with the reader the processor chooses, and with
// its SSE2 scan). The "realtime" counter is audio seconds processed per CPU second.
//
// The program uses only the engine's public interface, so scripts/bench --against can build
// this same source against an older engine and compare the two in one run.
#include "KaMaxiC.h"

#include "FxUIParam.h"
#include "NoiseShape.h"
#if __has_include("TruePeak.h")
#include "TruePeak.h"
#endif

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern const float kKaMaxiDefaultValues[kKaMaxiNumParams];

namespace
{
constexpr int kChannels = 2;

enum Setup
{
    kSetupDefault = 0,
    kSetupDither16Longest = 1,
    kSetupBypassed = 2,
    kSetupTruePeak = 3,
    kSetupTruePeakSse2 = 4
};

// The record named name, found by name so that an older engine without it can still be built.
FxUIParam* recordNamed(KaMaxiC& shell, const char* name)
{
    for (int i = 0; i < shell.getNumParams(); ++i)
        if (shell.params[i].name != nullptr && std::strcmp(shell.params[i].name, name) == 0)
            return &shell.params[i];
    return nullptr;
}

// The factory preset "Default", in record order: limiter, auto release, no dither. Every
// setting starts from these values. Declared here too, for an older engine's KaMaxiC.h.
void applyDefaultValues(KaMaxiC& shell)
{
    for (int i = 0; i < kKaMaxiNumParams; ++i)
        shell.params[i].setPlainValue(kKaMaxiDefaultValues[i]);
}

// The noise shape whose coefficient set at this rate is the longest.
int longestShape(float rate)
{
    int best = 0;
    int bestCount = -1;
    for (int s = 0; s < kNoiseShapeCount; ++s)
    {
        const NoiseShape* row = NoiseShapeGet(s);
        const int count = row->coeffCounts[NoiseShapeNearestRate(row, rate)];
        if (count > bestCount)
        {
            best = s;
            bestCount = count;
        }
    }
    return best;
}

// A second of programme-like material: two tones and noise, loud enough to be limited.
std::vector<float> makeSource(float rate, int channel)
{
    std::vector<float> s(static_cast<size_t>(rate));
    uint32_t state = 0x1234u + static_cast<uint32_t>(channel);
    for (size_t i = 0; i < s.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / rate;
        s[i] = static_cast<float>(0.4 * std::sin(2.0 * 3.14159265358979 * 110.0 * t + channel) +
                                  0.2 * std::sin(2.0 * 3.14159265358979 * 2500.0 * t) +
                                  0.2 * (static_cast<double>(state) / 4294967296.0 - 0.5));
    }
    return s;
}

void BM_Maximizer(benchmark::State& state)
{
    const float rate = static_cast<float>(state.range(0));
    const int setup = static_cast<int>(state.range(1));
    const size_t block = static_cast<size_t>(state.range(2));

    std::unique_ptr<KaMaxiC> shell(new KaMaxiC());
    KafxContext* ctx = new KafxContext();
    ctx->sampRate = rate;
    ctx->numIn = kChannels;
    ctx->numOut = kChannels;
    if (!shell->CreateEffect(ctx))
    {
        state.SkipWithError("CreateEffect failed");
        return;
    }
    applyDefaultValues(*shell);
    if (setup == kSetupDither16Longest)
    {
        shell->params[kKaMaxiDitherEnable].setPlainValue(1.0f);
        shell->params[kKaMaxiBits].setPlainValue(16.0f);
        shell->params[kKaMaxiNoiseShape].setPlainValue(static_cast<float>(longestShape(rate)));
    }
    else if (setup == kSetupBypassed)
    {
        shell->params[kKaMaxiEnable].setPlainValue(0.0f);
    }
    else if (setup == kSetupTruePeak || setup == kSetupTruePeakSse2)
    {
        FxUIParam* truePeak = recordNamed(*shell, "True Peak");
        if (truePeak == nullptr)
        {
            state.SkipWithError("this engine has no \"True Peak\"");
            return;
        }
        truePeak->setPlainValue(1.0f);
    }
#if defined(ORVANTO_TRUE_PEAK_KERNELS)
    // The processor's own choice for every other setting.
    TruePeakUseKernel(setup == kSetupTruePeakSse2 ? kTruePeakKernelSse2 : -1);
#else
    if (setup == kSetupTruePeakSse2)
    {
        state.SkipWithError("this engine has one true-peak reader");
        return;
    }
#endif

    std::vector<float> source[kChannels];
    std::vector<float> buffer[kChannels];
    float* pointers[kChannels];
    for (int c = 0; c < kChannels; ++c)
    {
        source[c] = makeSource(rate, c);
        buffer[c].resize(block);
        pointers[c] = buffer[c].data();
    }
    const size_t sourceBlocks = source[0].size() / block;

    size_t position = 0;
    auto runBlock = [&]()
    {
        const size_t offset = (position % sourceBlocks) * block;
        for (int c = 0; c < kChannels; ++c)
            std::memcpy(buffer[c].data(), source[c].data() + offset, block * sizeof(float));
        shell->process(pointers, pointers, block);
        ++position;
    };
    // Let every fade finish before measuring (at least 32768 frames).
    for (size_t done = 0; done < 32768; done += block)
        runBlock();

    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize(buffer[0].data());
        benchmark::ClobberMemory();
    }

    const double audioSeconds = static_cast<double>(state.iterations()) * static_cast<double>(block) / rate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    static const char* const kNames[] = {"default", "dither16-longest", "bypassed", "true-peak", "true-peak-sse2"};
    state.SetLabel(kNames[setup]);
}

void maximizerArgs(benchmark::internal::Benchmark* b)
{
    for (int setup : {kSetupDefault, kSetupDither16Longest, kSetupBypassed, kSetupTruePeak, kSetupTruePeakSse2})
        for (int rate : {44100, 96000, 192000})
            for (int block : {16, 64, 512})
                b->Args({rate, setup, block});
    b->ArgNames({"rate", "setup", "block"});
}
} // namespace

BENCHMARK(BM_Maximizer)->Apply(maximizerArgs);

BENCHMARK_MAIN();
