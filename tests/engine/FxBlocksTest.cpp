// Tests of the DSP building blocks: delay line sizes, delay changes with and without crossfade,
// gain ramps, the peak meter's flush and read-and-reset, the buffer helpers, lookup tables and
// allocation failures at creation.
#include "FxBlocks.h"

#include "EngineTestSupport.h"
#include "KaMem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using EngineTest::AllocFailure;

// A signal with no repeats over the tested lengths, never 0.
float sig(size_t t)
{
    // Runs from 0.25 to 1.226, so an output of 0 means silence or a closed gain and cannot be
    // mistaken for signal.
    return 0.001f * static_cast<float>(t % 977) + 0.25f;
}

// The offset continues the signal where an earlier block stopped: block b of 64 frames starts at b
// x 64.
std::vector<float> signal(size_t n, size_t offset = 0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = sig(offset + i);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Delay lines

TEST(FxDelayLineTest, BufferSizeIsNextPowerOfTwoAboveMaxDelay)
{
    struct Case
    {
        size_t maxDelay;
        size_t expectedMax;
        int32_t size;
    };
    // The size must be strictly above the delay: 255 fits in 256, but 256 needs 512, because a
    // delay equal to the size would put the read index on the write index. A maximum of 0 is
    // raised to 1.
    const Case cases[] = {{132, 132, 256}, {255, 255, 256}, {256, 256, 512},
                          {0, 1, 2},       {1, 1, 2},       {530, 530, 1024}};
    for (const Case& c : cases)
    {
        FxDelayLine* line = FxDelayLineCreate(c.maxDelay);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->maxDelay, c.expectedMax) << c.maxDelay;
        EXPECT_EQ(line->size, c.size) << c.maxDelay;
        EXPECT_EQ(line->mask, c.size - 1) << c.maxDelay;
        EXPECT_EQ(line->currentDelay, 0u);
        EXPECT_EQ(line->crossfadeLength, 256u);
        for (int32_t i = 0; i < line->size; ++i)
            ASSERT_EQ(line->buffer[i], 0.0f);
        FxDelayLineDestroy(line);
    }
}

TEST(FxDelayLineTest, NewLinePassesInputStraightThrough)
{
    FxDelaySet* set = FxDelaySetCreate(1, 132);
    ASSERT_NE(set, nullptr);
    // The output starts at -1, a value the input lacks, so a frame left unwritten is noticed.
    std::vector<float> in = signal(64), out(64, -1.0f);
    const float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    set->process(ins, outs, 64);
    EXPECT_EQ(out, in);
    FxDelaySetDestroy(set);
}

TEST(FxDelayLineTest, DelayWithoutCrossfadeAppliesAtNextBlock)
{
    // Channel 0 separate buffers, channel 1 in place.
    FxDelaySet* set = FxDelaySetCreate(2, 132);
    ASSERT_NE(set, nullptr);
    // The request is just recorded here; it takes effect at the start of the next process call.
    set->requestDelay(100, false);
    const size_t n = 300;
    std::vector<float> in0 = signal(n), out0(n, -1.0f), inout1 = signal(n);
    const float* ins[2] = {in0.data(), inout1.data()};
    float* outs[2] = {out0.data(), inout1.data()};
    set->process(ins, outs, n);
    for (size_t t = 0; t < n; ++t)
    {
        // The first 100 frames come from the zeroed buffer, after which the input follows 100
        // frames late.
        const float expected = t < 100 ? 0.0f : sig(t - 100);
        ASSERT_EQ(out0[t], expected) << "frame " << t;
        ASSERT_EQ(inout1[t], expected) << "in place, frame " << t;
    }
    EXPECT_EQ(set->lines[0]->changePending.load(), 0);
    FxDelaySetDestroy(set);
}

TEST(FxDelayLineTest, RequestAboveMaxDelayIsCut)
{
    FxDelayLine* line = FxDelayLineCreate(132);
    ASSERT_NE(line, nullptr);
    line->requestDelay(500, false);
    // The cut happens when the request is made, before any audio runs.
    EXPECT_EQ(line->requestedDelay.load(), 132u);
    std::vector<float> in(400, 0.0f), out(400, -1.0f);
    in[0] = 1.0f;
    line->process(in.data(), out.data(), in.size());
    // A single 1 at frame 0 makes the delay visible as a position: it must come out at frame 132.
    for (size_t t = 0; t < out.size(); ++t)
        ASSERT_EQ(out[t], t == 132 ? 1.0f : 0.0f) << "frame " << t;
    FxDelayLineDestroy(line);
}

// Expected output of a line switched from delay 0 to delay d with crossfade length L, the
// request made before frame 0, for an input x: the undelayed input fades out over L frames;
// then the buffer restarts from silence and the input is written faded in over L frames, so the
// output is the delayed faded-in input.
float expectedFadeFromEmpty(size_t t, size_t d, size_t L)
{
    // With d 132 and L 256: frames 0 to 255 fade out, 256 to 387 are silent, frame 388 reads the
    // sample written at 256 with gain 0, and from frame 644 on the gain is full.
    if (t < L)
        return sig(t) * (1.0f - static_cast<float>(t) / static_cast<float>(L));
    if (t < L + d)
        return 0.0f;        // reads the cleared buffer
    const size_t s = t - d; // frame written s
    if (s < 2 * L)
        return sig(s) * (static_cast<float>(s - L) / static_cast<float>(L));
    return sig(s);
}

TEST(FxDelayLineTest, CrossfadeFromZeroTo132InBlocksOf64)
{
    FxDelayLine* line = FxDelayLineCreate(132);
    ASSERT_NE(line, nullptr);
    // Leave stale samples in the buffer: they must never reach the output.
    line->requestDelay(50, false);
    // 300 frames fill the whole ring of 256, and 9.0 lies above anything sig gives, so a stale
    // sample would stand out.
    std::vector<float> noise(300, 9.0f), sink(300);
    line->process(noise.data(), sink.data(), noise.size());
    line->requestDelay(0, false);
    // This short block makes the line take up delay 0. Without it the next request would replace
    // this one and the fade would start from delay 50.
    line->process(noise.data(), sink.data(), 10);

    line->requestDelay(132, true);
    // 768 frames in all, enough to pass frame 644, where the full level is reached.
    const size_t block = 64, blocks = 12;
    for (size_t b = 0; b < blocks; ++b)
    {
        std::vector<float> buf = signal(block, b * block);
        line->process(buf.data(), buf.data(), block); // in place
        for (size_t i = 0; i < block; ++i)
        {
            const size_t t = b * block + i;
            ASSERT_FLOAT_EQ(buf[i], expectedFadeFromEmpty(t, 132, 256)) << "frame " << t;
        }
        // Seven blocks are 448 frames of the 512 the change takes; the eighth finishes it exactly.
        if (b == 6)
        {
            EXPECT_GT(line->fadeFramesLeft, 0u) << "the change takes 8 blocks";
        }
        if (b == 7)
        {
            EXPECT_EQ(line->fadeFramesLeft, 0u) << "the change takes 8 blocks";
            EXPECT_EQ(line->currentDelay, 132u);
        }
    }
    FxDelayLineDestroy(line);
}

TEST(FxDelayLineTest, CrossfadeBetweenDelaysFadesOldOutThenNewIn)
{
    FxDelayLine* line = FxDelayLineCreate(132);
    ASSERT_NE(line, nullptr);
    line->requestDelay(100, false);
    // More than the ring's 256 slots, so both the old and the new delay find real history.
    const size_t warm = 300;
    std::vector<float> in = signal(warm), out(warm);
    line->process(in.data(), out.data(), warm);

    line->requestDelay(40, true);
    const size_t n = 700;
    in = signal(n, warm);
    out.assign(n, 0.0f);
    // One call covers the fade out, the fade in and the steady delay, so the changeovers inside a
    // block are tested too.
    line->process(in.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t t = warm + i;
        float expected;
        if (i < 256)
            expected = sig(t - 100) * (1.0f - static_cast<float>(i) / 256.0f);
        else if (i < 512)
            expected = sig(t - 40) * (static_cast<float>(i - 256) / 256.0f);
        else
            expected = sig(t - 40);
        ASSERT_FLOAT_EQ(out[i], expected) << "frame " << i;
    }
    FxDelayLineDestroy(line);
}

TEST(FxDelayLineTest, RequestDuringCrossfadeWaitsForItsEnd)
{
    FxDelayLine* line = FxDelayLineCreate(132);
    ASSERT_NE(line, nullptr);
    line->requestDelay(132, true);
    std::vector<float> buf(100, 0.5f);
    line->process(buf.data(), buf.data(), 100);
    // Made at frame 100 of a 512-frame crossfade, so it has to wait.
    line->requestDelay(20, false);
    line->process(buf.data(), buf.data(), 100);
    EXPECT_EQ(line->changePending.load(), 1) << "no change may cut into a running crossfade";
    // The crossfade ends inside the sixth block; the request applies at the block after it.
    for (int i = 0; i < 5; ++i)
        line->process(buf.data(), buf.data(), 100);
    // The fade ends 12 frames into the sixth block. The rest of that block still runs at 132, and
    // the seventh block takes up the 20.
    EXPECT_EQ(line->currentDelay, 20u);
    EXPECT_EQ(line->changePending.load(), 0);
    FxDelayLineDestroy(line);
}

TEST(FxDelaySetTest, ClearZeroesEveryLine)
{
    FxDelaySet* set = FxDelaySetCreate(2, 64);
    ASSERT_NE(set, nullptr);
    set->requestDelay(10, false);
    std::vector<float> a = signal(64), b = signal(64);
    const float* ins[2] = {a.data(), b.data()};
    float* outs[2] = {a.data(), b.data()};
    set->process(ins, outs, 64);
    // Clearing empties the buffers but keeps the delay of 10. Without it the next block would
    // start with frames 54 to 63 of the first one.
    set->clear();
    const std::vector<float> fresh = signal(64);
    std::copy(fresh.begin(), fresh.end(), a.begin()); // keep the buffers the pointers name
    std::copy(fresh.begin(), fresh.end(), b.begin());
    set->process(ins, outs, 64);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(a[i], 0.0f);
        EXPECT_EQ(b[i], 0.0f);
    }
    // The new input appears after exactly 10 frames, which shows that the delay setting is still
    // in force.
    EXPECT_EQ(a[10], sig(0));
    FxDelaySetDestroy(set);
}

TEST(FxDelaySetTest, AnyFailedAllocationGivesNullWithoutLeak)
{
    // Allocations of a two-channel set: record, line array, then per line record and buffer.
    for (int which = 1; which <= 6; ++which)
    {
        AllocFailure failure(which);
        EXPECT_EQ(FxDelaySetCreate(2, 132), nullptr) << "failing allocation " << which;
    }
    {
        // Failing the seventh must change nothing; this shows that the loop above covered all
        // allocations of a creation.
        AllocFailure failure(7);
        FxDelaySet* set = FxDelaySetCreate(2, 132);
        EXPECT_NE(set, nullptr);
        FxDelaySetDestroy(set);
    }
    // A delay of 2^30 needs the next power of two, 2^31, which does not fit a signed 32-bit size.
    EXPECT_EQ(FxDelayLineCreate(size_t(1) << 30), nullptr) << "size must stay a 32-bit power of two";
}

// ---------------------------------------------------------------------------------------------
// Gain ramps

TEST(FxGainRampTest, CreationState)
{
    FxGainRamp* ramp = FxGainRampCreate(2);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->channels, 2);
    // A new ramp passes sound unchanged: with no frames left the gain of 1 holds, and the target
    // of 0 has no effect.
    EXPECT_EQ(ramp->gain, 1.0f);
    EXPECT_EQ(ramp->increment, 0.0f);
    EXPECT_EQ(ramp->target, 0.0f);
    EXPECT_EQ(ramp->rampLength, 128u);
    EXPECT_EQ(ramp->framesLeft, 0u);
    FxGainRampDestroy(ramp);
}

TEST(FxGainRampTest, RampOf128FramesOverBlocksOf100EndsExactlyAtZero)
{
    FxGainRamp* ramp = FxGainRampCreate(2);
    ASSERT_NE(ramp, nullptr);
    ramp->rampTo(0.0f, true);
    EXPECT_EQ(ramp->framesLeft, 128u);
    // The ramp crosses the block boundary: 100 frames in the first block, 28 in the second, then
    // the constant gain for the rest. Frame 100 must carry on at 1 - 100/128 = 0.21875.
    for (size_t b = 0; b < 2; ++b)
    {
        // Channel 0 separate buffers, channel 1 in place.
        std::vector<float> in0 = signal(100, b * 100), out0(100, -1.0f), io1 = signal(100, b * 100);
        const float* ins[2] = {in0.data(), io1.data()};
        float* outs[2] = {out0.data(), io1.data()};
        ramp->apply(ins, outs, 100);
        for (size_t i = 0; i < 100; ++i)
        {
            const size_t t = b * 100 + i;
            const float g = t < 128 ? 1.0f - static_cast<float>(t) / 128.0f : 0.0f;
            ASSERT_FLOAT_EQ(out0[i], sig(t) * g) << "frame " << t;
            ASSERT_FLOAT_EQ(io1[i], sig(t) * g) << "in place, frame " << t;
        }
        EXPECT_EQ(ramp->framesLeft, b == 0 ? 28u : 0u);
    }
    // Exact, not near: a remainder of the added steps would let the signal leak through.
    EXPECT_EQ(ramp->gain, 0.0f);
    FxGainRampDestroy(ramp);
}

TEST(FxGainRampTest, RampEndsExactlyOnTargetWhenStepsAreInexact)
{
    FxGainRamp ramp;
    ramp.init(1);
    ramp.rampTo(0.3f, true); // (0.3 - 1) / 128 is not exact in binary
    std::vector<float> buf(200, 1.0f);
    const float* ins[1] = {buf.data()};
    float* outs[1] = {buf.data()};
    ramp.apply(ins, outs, 200);
    // Frame 127 is the last one on the ramp, at about 0.3055, and may carry rounding from the
    // added steps. From frame 128 on the gain must be the target itself.
    EXPECT_NEAR(buf[127], 1.0f - 0.7f * 127.0f / 128.0f, 1e-5f);
    EXPECT_EQ(ramp.gain, 0.3f);
    for (size_t i = 128; i < 200; ++i)
        ASSERT_EQ(buf[i], 0.3f) << "frame " << i;
}

TEST(FxGainRampTest, RampToCases)
{
    struct Case
    {
        const char* what;
        float start;
        size_t length;
        float t;
        bool interpolate;
        size_t framesLeft;
        float gainAfter;
    };
    // A ramp leaves the gain alone until frames are processed. The other three rows have nothing
    // to interpolate or may not, so the gain is at the target at once; length 0 must not lead to a
    // division by it.
    const Case cases[] = {
        {"interpolated", 1.0f, 128, 0.5f, true, 128, 1.0f},
        {"same gain", 0.5f, 128, 0.5f, true, 0, 0.5f},
        {"length 0", 1.0f, 0, 0.25f, true, 0, 0.25f},
        {"not interpolated", 1.0f, 128, 0.25f, false, 0, 0.25f},
    };
    for (const Case& c : cases)
    {
        FxGainRamp ramp;
        ramp.init(1);
        // Set after init, which would put back the starting values.
        ramp.gain = c.start;
        ramp.rampLength = c.length;
        ramp.rampTo(c.t, c.interpolate);
        EXPECT_EQ(ramp.framesLeft, c.framesLeft) << c.what;
        EXPECT_EQ(ramp.gain, c.gainAfter) << c.what;
    }
}

TEST(FxGainRampTest, JumpStopsRunningRamp)
{
    FxGainRamp ramp;
    ramp.init(1);
    ramp.rampTo(0.0f, true);
    float buf[32];
    for (float& v : buf)
        v = 1.0f;
    const float* ins[1] = {buf};
    float* outs[1] = {buf};
    ramp.apply(ins, outs, 32); // gain now 0.75
    ASSERT_FLOAT_EQ(ramp.gain, 0.75f);
    // The target equals the present gain while 96 frames of the old ramp remain. Treating this as
    // nothing to do would let the ramp run on towards 0; it has to be stopped.
    ramp.rampTo(0.75f, true); // stay here
    for (float& v : buf)
        v = 1.0f;
    ramp.apply(ins, outs, 32);
    for (float v : buf)
        ASSERT_FLOAT_EQ(v, 0.75f) << "the old ramp carried on";
    EXPECT_EQ(ramp.framesLeft, 0u);
}

TEST(FxGainRampTest, ApplyConstantScalesEveryChannel)
{
    FxGainRamp ramp;
    ramp.init(2);
    // All values here are halved exactly in binary, so the results can be compared for equality.
    ramp.rampTo(0.5f, false);
    float a[3] = {1.0f, -2.0f, 4.0f}, b[3] = {8.0f, 0.0f, -1.0f}, outA[3], outB[3];
    const float* ins[2] = {a, b};
    float* outs[2] = {outA, outB};
    ramp.apply(ins, outs, 3);
    EXPECT_EQ(outA[1], -1.0f);
    EXPECT_EQ(outA[2], 2.0f);
    EXPECT_EQ(outB[0], 4.0f);
    EXPECT_EQ(outB[2], -0.5f);
}

// ---------------------------------------------------------------------------------------------
// Peak meter

TEST(FxPeakMeterTest, FlushesTinySamplesAndKeepsPeak)
{
    FxPeakMeter* meter = FxPeakMeterCreate(2);
    ASSERT_NE(meter, nullptr);
    // Samples below 1e-10 in size are written back as 0, whatever their sign; the last value sits
    // on the limit and must survive.
    float a[5] = {0.25f, 1e-12f, -0.5f, -1e-12f, 1e-10f};
    float b[5] = {0.0f, 0.125f, 0.0f, 0.0f, -0.0625f};
    float* bufs[2] = {a, b};
    meter->accumulate(bufs, 5);
    EXPECT_EQ(a[0], 0.25f);
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_EQ(a[2], -0.5f);
    EXPECT_EQ(a[3], 0.0f);
    EXPECT_EQ(a[4], 1e-10f) << "1e-10 is not below the flush limit";
    // The peak is an absolute value: it comes from the -0.5.
    EXPECT_EQ(meter->getPeak(0), 0.5f);
    EXPECT_EQ(meter->getPeak(1), 0.125f);

    // A quieter block does not lower the peak.
    float quiet[5] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    float* q[2] = {quiet, quiet};
    meter->accumulate(q, 5);
    EXPECT_EQ(meter->getPeak(0), 0.5f);
    // Two calls of 5 frames count as 10, independent of the number of channels.
    EXPECT_EQ(meter->frames.load(), 10u);

    // Read and reset.
    EXPECT_EQ(meter->takePeak(0), 0.5f);
    EXPECT_EQ(meter->takePeak(0), 0.0f);
    EXPECT_EQ(meter->takeFrames(), 10u);
    EXPECT_EQ(meter->takeFrames(), 0u);
    meter->accumulate(q, 5);
    // The quieter block shows now that the old peak of 0.5 has been taken.
    EXPECT_FLOAT_EQ(meter->takePeak(0), 0.1f);
    EXPECT_EQ(meter->takePeak(1), 0.125f) << "channel 1 was never taken";
    FxPeakMeterDestroy(meter);
}

TEST(FxPeakMeterTest, ChannelsAreCutToEightAndClearKeepsFrames)
{
    FxPeakMeter* meter = FxPeakMeterCreate(12);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->channels, 8);
    std::vector<std::vector<float>> data(12, std::vector<float>(4, 0.75f));
    std::vector<float*> bufs;
    for (auto& d : data)
        bufs.push_back(d.data());
    meter->accumulate(bufs.data(), 4);
    EXPECT_EQ(meter->getPeak(7), 0.75f);
    // Channel 8 is outside the eight kept ones: the read gives 0 although the caller supplied
    // twelve buffers.
    EXPECT_EQ(meter->takePeak(8), 0.0f);
    meter->clearPeaks();
    EXPECT_EQ(meter->getPeak(0), 0.0f);
    EXPECT_EQ(meter->frames.load(), 4u);
    FxPeakMeterDestroy(meter);

    // A negative channel count gives a working meter with no channels, not a failure.
    FxPeakMeter* none = FxPeakMeterCreate(-3);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->channels, 0);
    FxPeakMeterDestroy(none);
}

// The reader takes values while the writer adds them. Frames from all reads must add up to 20000 x
// 16 = 320000, and the single loud block must turn up in one of the reads.
TEST(FxPeakMeterTest, ReaderOnAnotherThreadLosesNoFramesOrPeak)
{
    FxPeakMeter* meter = FxPeakMeterCreate(1);
    ASSERT_NE(meter, nullptr);
    const int blocks = 20000;
    const size_t n = 16;
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            std::vector<float> buf(n);
            for (int b = 0; b < blocks; ++b)
            {
                // The loudest block comes in the middle, when the reader is busy.
                const float p = b == blocks / 2 ? 0.9f : 0.001f * static_cast<float>(b % 500);
                std::fill(buf.begin(), buf.end(), p);
                float* bufs[1] = {buf.data()};
                meter->accumulate(bufs, n);
            }
            // Set after the last block; the reader's loop ends on it.
            done.store(true);
        });
    uint64_t frames = 0;
    float loudest = 0.0f;
    while (!done.load())
    {
        frames += meter->takeFrames();
        loudest = std::max(loudest, meter->takePeak(0));
    }
    audio.join();
    // What was added after the loop's last read is collected here. It comes after the join, when
    // the writer can add nothing more.
    frames += meter->takeFrames();
    loudest = std::max(loudest, meter->takePeak(0));
    EXPECT_EQ(frames, static_cast<uint64_t>(blocks) * n);
    EXPECT_EQ(loudest, 0.9f);
    FxPeakMeterDestroy(meter);
}

TEST(FxBlocksTest, CreationFailsCleanlyWithoutMemory)
{
    // With each allocation refused, the very first step of every creation fails and null must come
    // back.
    AllocFailure failure(-1);
    EXPECT_EQ(FxGainRampCreate(2), nullptr);
    EXPECT_EQ(FxPeakMeterCreate(2), nullptr);
    EXPECT_EQ(FxDelayLineCreate(132), nullptr);
    EXPECT_EQ(FxDelaySetCreate(2, 132), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Buffer helpers

TEST(FxCopyTest, OverlappingRangesInBothDirections)
{
    struct Case
    {
        const char* what;
        size_t dst;
        size_t src;
        size_t n;
    };
    // The second row needs a copy from the end backwards: going forwards, 0 to 2 would overwrite 3
    // to 5 before those were read.
    const Case cases[] = {
        {"source after destination", 0, 3, 10},
        {"source before destination", 3, 0, 10},
        {"disjoint", 20, 0, 10},
        {"same range", 5, 5, 10},
    };
    for (const Case& c : cases)
    {
        std::vector<float> buf(32);
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = static_cast<float>(i);
        std::vector<float> expected = buf;
        // Worked out from the indexes, not read from a buffer, so the overlap cannot spoil the
        // expected values.
        for (size_t i = 0; i < c.n; ++i)
            expected[c.dst + i] = static_cast<float>(c.src + i);
        FxCopy(buf.data() + c.dst, buf.data() + c.src, c.n);
        EXPECT_EQ(buf, expected) << c.what;
    }
}

TEST(FxAddTest, AddsDisjointAndOverlappingRanges)
{
    // 37 floats: two vectors of 16 and a tail.
    std::vector<float> d(37), s(37);
    for (size_t i = 0; i < 37; ++i)
    {
        d[i] = static_cast<float>(i);
        s[i] = 100.0f * static_cast<float>(i);
    }
    FxAdd(d.data(), s.data(), 37);
    // i + 100 i stays below 2^24, so the sums are exact in float.
    for (size_t i = 0; i < 37; ++i)
        ASSERT_EQ(d[i], 101.0f * static_cast<float>(i)) << i;

    // Overlap: destination one after the source, element by element.
    std::vector<float> b = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // Each sum must use the one before it: 1 + 1 = 2, then 1 + 2 = 3, up to 5. Loading several
    // source values at once would give 2 everywhere.
    FxAdd(b.data() + 1, b.data(), 4);
    EXPECT_EQ(b, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
}

// ---------------------------------------------------------------------------------------------
// Lookup table

TEST(FxLookupTableTest, BothDirectionsWithClamping)
{
    // Both columns rise, which the search needs in either direction. The table is built from a
    // pointer to the pairs, so they must outlive it.
    static const FxLookupPair pairs[] = {{0.0f, 0.0f}, {1.0f, 10.0f}, {2.0f, 40.0f}};
    const FxLookupTable table{pairs, 3};
    struct Case
    {
        float in;
        float xToY;
        float yToX;
    };
    // Between points the result is linear: x 1.5 gives 10 + 0.5 x 30 = 25, and y 25 gives 1 +
    // 15/30 = 1.5. Beyond the ends the end value holds, as for x 3 giving 40.
    const Case cases[] = {
        {1.5f, 25.0f, 0.15f}, {-1.0f, 0.0f, 0.0f},  {3.0f, 40.0f, 0.3f},
        {25.0f, 40.0f, 1.5f}, {50.0f, 40.0f, 2.0f}, {1.0f, 10.0f, 0.1f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(table.xToY(c.in), c.xToY) << "xToY " << c.in;
        EXPECT_FLOAT_EQ(table.yToX(c.in), c.yToX) << "yToX " << c.in;
    }
}

TEST(FxLookupTableTest, BisectionFindsTheRightSegment)
{
    // A meter scale: fraction of the bar against dB.
    static const FxLookupPair pairs[] = {{0.0f, -36.0f}, {1.0f / 6, -30.0f}, {1.0f / 3, -24.0f},
                                         {0.5f, -18.0f}, {2.0f / 3, -12.0f}, {5.0f / 6, -6.0f},
                                         {1.0f, 0.0f}};
    const FxLookupTable table{pairs, 7};
    // -21 lies halfway between -24 and -18, so the result is halfway between 1/3 and 1/2, which is
    // 5/12.
    EXPECT_FLOAT_EQ(table.yToX(-21.0f), 5.0f / 12);
    EXPECT_FLOAT_EQ(table.yToX(-3.0f), 11.0f / 12);
    EXPECT_FLOAT_EQ(table.yToX(-50.0f), 0.0f);
    EXPECT_FLOAT_EQ(table.yToX(0.0f), 1.0f);
    // The reverse way: 0.75 is halfway between 2/3 and 5/6, and -9 halfway between -12 and -6.
    EXPECT_FLOAT_EQ(table.xToY(0.75f), -9.0f);
}

TEST(FxLookupTableTest, WithoutPairsTheArgumentComesBack)
{
    // No pairs and a null pointer: the lookup must return before it reads an entry.
    const FxLookupTable empty{nullptr, 0};
    EXPECT_EQ(empty.yToX(-7.5f), -7.5f);
    EXPECT_EQ(empty.xToY(3.25f), 3.25f);
}
} // namespace
