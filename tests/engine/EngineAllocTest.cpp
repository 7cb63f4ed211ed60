// The engine allocates nothing while it processes: every allocation through the engine's
// allocation functions is counted around processing runs that include parameter changes,
// both crossfaded switches, latency changes and the read-outs.
#include "KaMaxiC.h"

#include "FxUIParam.h"
#include "KaLog.h"
#include "KaMem.h"
#include "MaxiFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// A plain counter, not atomic: the count is right as long as the engine's allocation calls arrive
// on the thread that runs the test.
long allocations = 0;

// Hands out real memory as well as counting, so an unexpected allocation shows up as a number at
// the end and the run carries on.
void* countingAlloc(size_t size)
{
    ++allocations;
    return std::malloc(size);
}

// Indexed by parameter number, so the order must match the engine's record numbering.
const float kDefaultPreset[kKaMaxiNumParams] = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1};

// Parameter changes as host automation and the editor make them: (block, record, value).
struct Change
{
    int block;
    int record;
    float value;
};

// Entries of one block are applied in table order before that block is processed. In block 10
// Enable goes to 0 and back to 1, so the block starts with both writes made; in block 17 limiter
// and Enable go off together. Block numbers must stay below the 32 that are run.
const Change kChanges[] = {
    {2, kKaMaxiThreshold, -18.0f},    {3, kKaMaxiOutputLevel, -1.0f}, {4, kKaMaxiRelease, 3.0f},
    {5, kKaMaxiAutoRelease, 0.0f},    {6, kKaMaxiDitherEnable, 1.0f}, {7, kKaMaxiBits, 8.0f},
    {8, kKaMaxiNoiseShape, 11.0f},    {9, kKaMaxiMuteDither, 1.0f},   {10, kKaMaxiEnable, 0.0f},
    {10, kKaMaxiEnable, 1.0f},        {11, kKaMaxiEnable, 0.0f},      {13, kKaMaxiLimiterEnable, 0.0f},
    {15, kKaMaxiLimiterEnable, 1.0f}, {16, kKaMaxiEnable, 1.0f},      {17, kKaMaxiLimiterEnable, 0.0f},
    {17, kKaMaxiEnable, 0.0f},        {18, kKaMaxiEnable, 1.0f},      {19, kKaMaxiLimiterEnable, 1.0f},
    {20, kKaMaxiAutoRelease, 1.0f},   {21, kKaMaxiNoiseShape, 0.0f},  {22, kKaMaxiBits, 24.0f},
    {23, kKaMaxiThreshold, -36.0f},   {24, kKaMaxiMuteDither, 0.0f},  {25, kKaMaxiEnable, 0.0f},
    {26, kKaMaxiEnable, 1.0f},        {27, kKaMaxiRelease, 1000.0f},
};
} // namespace

TEST(EngineAllocTest, ProcessingAllocatesNothing)
{
    const struct
    {
        float rate;
        int channels;
    } rows[] = {{44100.0f, 2}, {96000.0f, 1}, {192000.0f, 2}, {8000.0f, 1}};
    // Block sizes vary, from a single frame to several segments and windows.
    const size_t blockSizes[] = {512, 1, 7, 64, 4096, 33, 300, 128};

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        KaMaxiC shell;
        ASSERT_TRUE(shell.CreateEffect(
            [&]
            {
                KafxContext* ctx = new KafxContext();
                ctx->sampRate = row.rate;
                ctx->numIn = row.channels;
                ctx->numOut = row.channels;
                return ctx;
            }()));
        for (int i = 0; i < kKaMaxiNumParams; ++i)
            shell.params[i].setPlainValue(kDefaultPreset[i]);

        // 4096 is the largest entry of blockSizes; a larger block size needs larger buffers here.
        std::vector<std::vector<float>> buffers(static_cast<size_t>(row.channels), std::vector<float>(4096));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back(b.data());
        double phase = 0.0;

        // Creation, preset and the test's own buffers come before this point, since those may
        // allocate. From here to the hook's removal nothing may.
        allocations = 0;
        KaMemSetAllocHook(&countingAlloc);
        for (int block = 0; block < 32; ++block)
        {
            for (const Change& c : kChanges)
                if (c.block == block)
                    shell.params[c.record].setPlainValue(c.value);
            const size_t n =
                blockSizes[static_cast<size_t>(block) % (sizeof(blockSizes) / sizeof(blockSizes[0]))];
            for (auto& b : buffers)
                for (size_t i = 0; i < n; ++i)
                    b[i] = static_cast<float>(0.8 * std::sin(phase + 0.01 * static_cast<double>(i)));
            // Carries the sine on across blocks of different length: after the first block of 512
            // frames the phase is 5.12.
            phase += 0.01 * static_cast<double>(n);
            shell.process(pointers.data(), pointers.data(), n);

            float a[3];
            shell.getData(kKaMaxiQueryInputLevels, 0, 0, a, nullptr, 0.0f);
            shell.getData(kKaMaxiQueryOutputLevels, 0, 0, a, nullptr, 0.0f);
            shell.getData(kKaMaxiQueryGainReduction, 0, 0, a, nullptr, 0.0f);
            // The reset comes after the last change, at block 27, so the final checks also show
            // that the values outlive it; blocks 29 to 31 then run from the reset state.
            if (block == 28)
                shell.Reset(); // the host stops and starts again
        }
        // Removed before the shell goes out of scope and before the next row creates its engine,
        // so neither is counted.
        KaMemSetAllocHook(nullptr);
        EXPECT_EQ(allocations, 0);
        // Every change went through: the last values are in force.
        EXPECT_EQ(shell.getMaxi()->params[kMaxiParamRelease].value, 1000.0f);
        EXPECT_EQ(shell.getMaxi()->getEnableState(), 1);
    }
}
