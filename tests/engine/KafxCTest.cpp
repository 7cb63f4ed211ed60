// Effect shell: contexts, the process guard (floating-point mode, timing, overruns), deletion
// and the records' bindings, the sidechain count and the destructor's statistics lines.
#include "KafxC.h"

#include "EngineTestSupport.h"
#include "Fx.h"
#include "FxUIParam.h"
#include "KaLog.h"
#include "KaMem.h"
#include "platform/KaPlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Drives the effect shell with a small gain effect and checks what the shell adds around it. A
// test creates a shell, gives it a context through CreateEffect, and then processes blocks in
// place, so the samples, the effect's own counters and the shell's statistics can be compared. The
// effect records the floating-point mode it ran under and can spin or throw, which makes mode
// restoring and overrun counting visible. Log lines are captured where the log is the only
// evidence, above all for the destructor.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A small DSP object: halves its input, can spin for a while, throw, and record what it saw.
class TestFx : public Fx
{
public:
    // The one channel count serves as inputs and outputs alike. The gain starts at 0.5, which is
    // why an untouched effect halves its input.
    TestFx(float rate, int channels) : Fx("TestFx", rate, channels, channels)
    {
        addParam(&gain, "gain", 0.0f, 1.0f, 0.5f, nullptr);
    }

    void process(float* const* in, float* const* out, size_t frames) override
    {
        // Counted before anything can throw, so a failing call is included.
        ++processCalls;
        // Read inside the call, because the shell puts the caller's mode back before the test
        // could look.
        fpControlSeen = KaPlatformGetFpControl();
        if (throwInProcess)
            throw std::runtime_error("test");
        if (spinSeconds > 0.0)
        {
            // Waits by polling the clock instead of sleeping, so the call stays busy for at least
            // spinSeconds by the same clock the tests read.
            const double end = FxGetTimeSeconds() + spinSeconds;
            while (FxGetTimeSeconds() < end)
            {
            }
        }
        // The tests pass the same arrays as input and output. That works because each sample is
        // read before its own place is written.
        for (int c = 0; c < numOut; ++c)
            for (size_t i = 0; i < frames; ++i)
                out[c][i] = in[c][i] * gain.value;
    }
    void reset() override
    {
        ++resetCalls;
        Fx::reset();
    }
    void sidechainChanged() override { ++sidechainCalls; }

    // Record 0 of the shell points at this member, so the pointer is valid only as long as the
    // effect lives.
    FxParam gain;
    int processCalls = 0;
    int resetCalls = 0;
    int sidechainCalls = 0;
    uint32_t fpControlSeen = 0;
    double spinSeconds = 0.0;
    bool throwInProcess = false;
};

// A shell over TestFx with three records; record 0 drives the DSP's gain and owns its name.
class TestShell : public KafxC
{
public:
    // Three records are made but only record 0 is filled in; the other two keep what the base
    // class gave them.
    TestShell() : KafxC(3) {}

    bool CreateEffect(KafxContext* ctx) override
    {
        // The context is stored before it is checked, so after a refusal the shell holds a context
        // but no effect. The sidechain test uses that state.
        context = ctx;
        if (!isContextSupported(ctx))
            return false;
        fx = new TestFx(ctx->sampRate, ctx->numIn);
        effect = fx;
        // Four letters and the terminator make 5 bytes. The name comes from KaMemAlloc because the
        // flag set below tells the shell that the record owns it and has to release it.
        char* name = static_cast<char*>(KaMemAlloc(5));
        std::strcpy(name, "Gain");
        params[0].name = name;
        params[0].flags = kFxUIParamOwnsName;
        // This binding lets a value set on the record reach the DSP. DeleteEffect has to undo it
        // before the effect's memory is gone.
        params[0].dspParam = &fx->gain;
        params[0].minimum = 0.0f;
        params[0].maximum = 1.0f;
        params[0].value = fx->gain.value;
        return true;
    }

    // The same object as effect, with its test members in reach. DeleteEffect does not know this
    // pointer, so use it only while effect is set.
    TestFx* fx = nullptr;
};

using EngineTest::LogCapture;

// Restores the thread's MXCSR, whatever a test left in it.
class FpControlRestore
{
public:
    FpControlRestore() : saved(KaPlatformGetFpControl()) {}
    ~FpControlRestore() { KaPlatformSetFpControl(saved); }
    // Tests build their caller modes from this value, so bits they do not care about stay as the
    // thread had them.
    const uint32_t saved;
};

// Takes values as they come, without checks, since several tests need rates and channel counts
// that the shell must refuse.
KafxContext makeContext(float rate, int in, int sc, int out)
{
    KafxContext c;
    c.sampRate = rate;
    c.numIn = in;
    c.numSc = sc;
    c.numOut = out;
    return c;
}

// Stereo test block.
struct Block
{
    // The two channels differ, so swapped channels would show. Both values are powers of two, so
    // scaling them by such a gain is exact and can be compared with ==.
    explicit Block(size_t n) : left(n, 1.0f), right(n, -0.5f)
    {
        // The pointers refer to this object's own vectors; a copied Block would still point into
        // the original.
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    std::vector<float> left;
    std::vector<float> right;
    float* ptrs[2];
};

const uint32_t kFtzDaz = FxDenormalGuard::kFlushToZero | FxDenormalGuard::kDenormalsAreZero;
} // namespace

TEST(KafxCTest, NewContextIsTheDefault)
{
    TestShell shell;
    KafxContext* c = shell.newContext();
    EXPECT_EQ(c->sampRate, 48000.0f);
    EXPECT_EQ(c->numIn, 2);
    EXPECT_EQ(c->numSc, 0);
    EXPECT_EQ(c->numOut, 2);
    // Contexts that are not handed to CreateEffect stay with the test, which deletes them.
    KafxContext* other = shell.newContext();
    EXPECT_TRUE(c->equals(other));
    EXPECT_FALSE(c->equals(nullptr));
    delete other;
    delete c;
}

TEST(KafxCTest, ContextDiffersInAnyField)
{
    TestShell shell;
    KafxContext probe;
    EXPECT_TRUE(shell.contextDiffers(&probe)); // no current context yet
    // The shell's current context now holds the defaults, the same as the default-built probe.
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    EXPECT_FALSE(shell.contextDiffers(&probe));

    const std::vector<std::function<void(KafxContext&)>> changes = {
        [](KafxContext& c) { c.sampRate = 44100.0f; }, [](KafxContext& c) { c.numIn = 1; },
        [](KafxContext& c) { c.numSc = 1; },           [](KafxContext& c) { c.numOut = 1; },
        [](KafxContext& c) { c.sampRate = kNaN; },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // Each round starts from the defaults again, so exactly one field differs and every field
        // is shown to count by itself.
        KafxContext changed;
        changes[i](changed);
        EXPECT_TRUE(shell.contextDiffers(&changed)) << "change " << i;
    }

    // A NaN rate is never equal, not even to itself.
    KafxContext nanRate = makeContext(kNaN, 2, 0, 2);
    // NaN compares unequal to everything, so a shell asked about a NaN rate reports a difference
    // each time.
    EXPECT_FALSE(nanRate.equals(&nanRate));
    EXPECT_TRUE(shell.contextDiffers(nullptr));
}

TEST(KafxCTest, ContextSupportTable)
{
    struct Case
    {
        float rate;
        int in, sc, out;
        bool supported;
    };
    // The limits themselves are accepted: 8000 and 192000 pass, 7999 and 192001 do not. Inputs
    // must be 1 or 2, while outputs may also be 0. The sidechain count plays no part, as the row
    // with 7 shows.
    const Case cases[] = {
        {48000.0f, 2, 0, 2, true},   {192000.0f, 2, 0, 2, true}, {192001.0f, 2, 0, 2, false},
        {8000.0f, 1, 0, 1, true},    {7999.0f, 1, 0, 1, false},  {0.0f, 2, 0, 2, false},
        {-44100.0f, 2, 0, 2, false}, {kNaN, 2, 0, 2, false},     {kInf, 2, 0, 2, false},
        {-kInf, 2, 0, 2, false},     {44100.0f, 0, 0, 2, false}, {44100.0f, -1, 0, 2, false},
        {44100.0f, 3, 0, 2, false},  {44100.0f, 2, 0, 3, false}, {44100.0f, 2, 7, 2, true},
        {44100.0f, 1, 0, 2, true},   {44100.0f, 2, 0, 0, true},  {44100.0f, 2, 0, -1, false},
    };
    TestShell shell;
    for (const Case& c : cases)
    {
        KafxContext ctx = makeContext(c.rate, c.in, c.sc, c.out);
        EXPECT_EQ(shell.isContextSupported(&ctx), c.supported)
            << c.rate << " Hz, " << c.in << " in, " << c.sc << " sc, " << c.out << " out";
    }
    EXPECT_FALSE(shell.isContextSupported(nullptr));
}

TEST(KafxCTest, ProcessWithoutEffectLeavesEverythingUntouched)
{
    // Declared first and so destroyed last, which puts the thread's mode back after the shell is
    // gone.
    FpControlRestore restore;
    TestShell shell;
    Block block(64);
    // Tried with both bits clear and both set, so a shell that forced either state without an
    // effect would be caught.
    for (uint32_t caller : {restore.saved & ~kFtzDaz, restore.saved | kFtzDaz})
    {
        KaPlatformSetFpControl(caller);
        shell.process(block.ptrs, block.ptrs, 64);
        EXPECT_EQ(KaPlatformGetFpControl(), caller);
    }
    EXPECT_EQ(block.left[10], 1.0f);
    EXPECT_EQ(block.right[63], -0.5f);
    EXPECT_EQ(shell.bufferTimes.count, 0);
    EXPECT_EQ(shell.bufferLengths.count, 0);
    EXPECT_EQ(shell.numOver, 0);
}

TEST(KafxCTest, ProcessSetsFlushToZeroAndRestoresTheCallersMode)
{
    FpControlRestore restore;
    // Clearing both bits gives a known start, whatever mode the test runner's thread was in.
    const uint32_t base = restore.saved & ~kFtzDaz;
    // Caller words: neither bit, each bit alone, both, and a changed rounding mode.
    const uint32_t callers[] = {base, base | FxDenormalGuard::kFlushToZero,
                                base | FxDenormalGuard::kDenormalsAreZero, base | kFtzDaz, base | 0x6000u};
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    Block block(32);
    for (uint32_t caller : callers)
    {
        KaPlatformSetFpControl(caller);
        shell.process(block.ptrs, block.ptrs, 32);
        const uint32_t after = KaPlatformGetFpControl();
        // The mode is read first and then reset before the checks, so the test library's own code
        // does not run under the altered mode.
        KaPlatformSetFpControl(restore.saved);
        EXPECT_EQ(after, caller) << std::hex << caller;
        // The bits are added to the caller's word and nothing else changes, so the effect still
        // sees the caller's rounding mode.
        EXPECT_EQ(shell.fx->fpControlSeen, caller | kFtzDaz) << std::hex << caller;
    }
    EXPECT_EQ(block.left[0], 1.0f / 32.0f); // halved five times
}

TEST(KafxCTest, ModeIsRestoredWhenTheEffectThrows)
{
    FpControlRestore restore;
    const uint32_t caller = restore.saved & ~kFtzDaz;
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    shell.fx->throwInProcess = true;
    Block block(16);
    // Set only after the shell and block are ready, so just the process call runs under this mode.
    KaPlatformSetFpControl(caller);
    EXPECT_THROW(shell.process(block.ptrs, block.ptrs, 16), std::runtime_error);
    // The exception has already left process at this point, so the mode must have been restored
    // while the stack unwound.
    const uint32_t after = KaPlatformGetFpControl();
    KaPlatformSetFpControl(restore.saved);
    EXPECT_EQ(after, caller);
}

TEST(KafxCTest, ProcessRunsTheEffectAndTakesParameterValuesOver)
{
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    // Only the record is set here; the samples show that the value is in force in the next process
    // call: 1.0 * 0.25 = 0.25 and -0.5 * 0.25 = -0.125.
    shell.params[0].setPlainValue(0.25f);
    Block block(8);
    shell.process(block.ptrs, block.ptrs, 8);
    EXPECT_EQ(shell.fx->processCalls, 1);
    EXPECT_EQ(block.left[3], 0.25f);
    EXPECT_EQ(block.right[7], -0.125f);
}

TEST(KafxCTest, StatisticsOfTheCalls)
{
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    Block block(64);
    // The largest length is in the middle and the smallest at the end, so neither limit can be
    // right by merely keeping the first value. The sum is 32 + 64 + 16 = 112.
    for (size_t frames : {32u, 64u, 16u})
        shell.process(block.ptrs, block.ptrs, frames);
    EXPECT_EQ(shell.bufferLengths.count, 3);
    EXPECT_EQ(shell.bufferLengths.min, 16.0);
    EXPECT_EQ(shell.bufferLengths.max, 64.0);
    EXPECT_EQ(shell.bufferLengths.sum, 112.0);
    EXPECT_EQ(shell.bufferTimes.count, 3);
    EXPECT_GE(shell.bufferTimes.min, 0.0);
    EXPECT_LE(shell.bufferTimes.min, shell.bufferTimes.max);
}

TEST(KafxCTest, FxStatsRunningValues)
{
    FxStats s;
    // With no values added the average is 0, not a division by zero.
    EXPECT_EQ(s.average(), 0.0);
    // A first value below zero must become both min and max.
    EXPECT_EQ(s.add(-3.0), 1);
    EXPECT_EQ(s.min, -3.0);
    EXPECT_EQ(s.max, -3.0);
    EXPECT_EQ(s.add(5.0), 2);
    EXPECT_EQ(s.add(-7.0), 3);
    EXPECT_EQ(s.min, -7.0);
    EXPECT_EQ(s.max, 5.0);
    // -3 + 5 - 7 = -5, and three values give the average -5/3.
    EXPECT_EQ(s.sum, -5.0);
    EXPECT_DOUBLE_EQ(s.average(), -5.0 / 3.0);

    FxStats positive;
    positive.add(4.0);
    EXPECT_EQ(positive.min, 4.0); // not left at the initial 0
}

TEST(KafxCTest, OverrunIsCountedWhateverTheLogLevel)
{
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    // Large enough for the one-second call below; the short calls use only its first 48 frames.
    Block block(48000);
    {
        // With logging off, the count has to rise although nothing is written.
        LogCapture quiet(kKaLogNone);
        // 48 frames at 48 kHz last 1 ms; the effect takes 4 ms.
        shell.fx->spinSeconds = 0.004;
        shell.process(block.ptrs, block.ptrs, 48);
        EXPECT_EQ(shell.numOver, 1);
        EXPECT_TRUE(quiet.lines().empty());
    }
    {
        // One second of audio processed at once is no overrun.
        shell.fx->spinSeconds = 0.0;
        shell.process(block.ptrs, block.ptrs, 48000);
        EXPECT_EQ(shell.numOver, 1);
    }
    {
        LogCapture detailed(kKaLogDetailed);
        shell.fx->spinSeconds = 0.004;
        shell.process(block.ptrs, block.ptrs, 48);
        EXPECT_EQ(shell.numOver, 2);
        // Exactly one line, so at this level the process call logs nothing besides the overrun.
        ASSERT_EQ(detailed.lines().size(), 1u);
        EXPECT_NE(detailed.lines()[0].find("overrun detected: 48 samps took "), std::string::npos);
        EXPECT_NE(detailed.lines()[0].find(" ms, expected < 1 ms"), std::string::npos) << detailed.lines()[0];
    }
    {
        // At level 4 an overrun is counted but not logged.
        LogCapture debug(kKaLogDebug);
        // The spin of 4 ms is still set from the block above, so this call overruns its 1 ms as
        // well.
        shell.process(block.ptrs, block.ptrs, 48);
        EXPECT_EQ(shell.numOver, 3);
        EXPECT_FALSE(debug.has("overrun"));
    }
    {
        // An empty block has no deadline, however long the call takes.
        shell.fx->spinSeconds = 0.001;
        shell.process(block.ptrs, block.ptrs, 0);
        EXPECT_EQ(shell.numOver, 3);
    }
}

TEST(KafxCTest, DeleteEffectTwiceIsHarmless)
{
    LogCapture capture(kKaLogInfo);
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    shell.DeleteEffect();
    EXPECT_EQ(shell.effect, nullptr);
    EXPECT_EQ(shell.context, nullptr);
    shell.DeleteEffect();
    // The call is logged even when there is nothing left to delete, hence two lines.
    EXPECT_EQ(capture.countOf("DeleteEffect()"), 2);

    // Without an effect the shell still passes audio through and answers its queries.
    Block block(8);
    shell.process(block.ptrs, block.ptrs, 8);
    EXPECT_EQ(block.left[0], 1.0f);
    EXPECT_EQ(shell.getNumParams(), 3);
    // Without an effect there is nothing to reset, but the call must return normally and still
    // leave its log line.
    shell.Reset();
    EXPECT_EQ(capture.countOf("Reset()"), 1);
}

TEST(KafxCTest, RecordIsSafeToSetAfterDeleteEffect)
{
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    ASSERT_NE(shell.params[0].dspParam, nullptr);
    shell.DeleteEffect();
    // The DSP parameter died with the effect; setting must not write into freed memory.
    EXPECT_EQ(shell.params[0].dspParam, nullptr);
    // With the binding cleared, the value stays in the record alone.
    shell.params[0].setPlainValue(0.75f);
    EXPECT_EQ(shell.params[0].value, 0.75f);
    // The owned name is released and replaced by an empty text.
    EXPECT_STREQ(shell.params[0].name, "");
    // The flag has to go together with the name, or the next release would try to free the
    // replacement text.
    EXPECT_EQ(shell.params[0].flags & kFxUIParamOwnsName, 0u);

    // A new effect binds again and the record drives it.
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    shell.params[0].setPlainValue(0.5f);
    shell.params[0].setPlainValue(1.0f);
    Block block(4);
    shell.process(block.ptrs, block.ptrs, 4);
    // The last value set wins: a gain of 1.0 leaves the sample at 1.0, where the new effect's
    // initial 0.5 would halve it.
    EXPECT_EQ(block.left[0], 1.0f);
}

TEST(KafxCTest, ResetReachesTheEffect)
{
    TestShell shell;
    ASSERT_TRUE(shell.CreateEffect(shell.newContext()));
    shell.Reset();
    EXPECT_EQ(shell.fx->resetCalls, 1);
}

TEST(KafxCTest, SidechainCountStaysWithinTheProcessArrays)
{
    struct Case
    {
        int inputs;
        int requested;
        int stored;
    };
    // Inputs and sidechain channels share four places, so the count is held between 0 and 4 minus
    // the inputs: with 2 inputs a request for 5 becomes 2, with 1 input 9 becomes 3, and -1
    // becomes 0.
    const Case cases[] = {{2, 1, 1}, {2, 2, 2}, {2, 5, 2}, {1, 3, 3}, {1, 9, 3}, {2, -1, 0}};
    for (const Case& c : cases)
    {
        TestShell shell;
        ASSERT_TRUE(shell.CreateEffect(new KafxContext(makeContext(48000.0f, c.inputs, 0, c.inputs))));
        shell.setNumSidechain(c.requested);
        EXPECT_EQ(shell.context->numSc, c.stored) << c.inputs << " in, " << c.requested;
        EXPECT_EQ(shell.fx->numSc, c.stored);
        // The effect is told once per call, even in the last row, where the count was 0 before and
        // stays 0.
        EXPECT_EQ(shell.fx->sidechainCalls, 1);
    }

    // Context only, then nothing at all.
    TestShell contextOnly;
    // Three inputs are refused, so no effect is made but the context remains. The request for 4 is
    // then held to 4 - 3 = 1.
    EXPECT_FALSE(contextOnly.CreateEffect(new KafxContext(makeContext(48000.0f, 3, 0, 2))));
    ASSERT_EQ(contextOnly.effect, nullptr);
    contextOnly.setNumSidechain(4);
    EXPECT_EQ(contextOnly.context->numSc, 1);
    TestShell empty;
    // With neither context nor effect the call has nowhere to store the count and must simply
    // return.
    empty.setNumSidechain(2);
}

TEST(KafxCTest, BaseQueries)
{
    TestShell shell;
    float a[3] = {7.0f, 7.0f, 7.0f};
    float b[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_EQ(shell.getNumParams(), 3);
    EXPECT_EQ(shell.queryIndex(), -1);
    // The base shell has no data to offer: it returns 0 and leaves the caller's array as it was.
    EXPECT_EQ(shell.getData(100, 3, 0, a, b, 44100.0f), 0);
    EXPECT_EQ(a[0], 7.0f);
    EXPECT_EQ(shell.getLatency(), 0);
    EXPECT_TRUE(shell.queryFlag());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(shell.params[i].takeOverState, kFxUIParamTakeOverEngaged);
}

TEST(KafxCTest, DestructorLogsZeroCounts)
{
    // The capture is declared outside the inner scope, so it is still active when the shell's
    // destructor writes its lines.
    LogCapture capture(kKaLogInfo);
    {
        TestShell shell;
        EXPECT_TRUE(capture.has("KafxC constructor"));
    }
    EXPECT_TRUE(capture.has("~KafxC()"));
    // The limits and the average read 0 when nothing was processed.
    EXPECT_TRUE(capture.has("buffer lengths: count 0 min 0 max 0 avg 0"));
    EXPECT_TRUE(capture.has("buffer times: count 0 min 0 max 0 avg 0 ms numOver 0"));
    // No effect was left, so the destructor does not delete one.
    EXPECT_FALSE(capture.has("DeleteEffect()"));
}

TEST(KafxCTest, DestructorDeletesALeftEffectAndLogsCounts)
{
    LogCapture capture(kKaLogInfo);
    {
        TestShell shell;
        ASSERT_TRUE(shell.CreateEffect(new KafxContext(makeContext(44100.0f, 2, 0, 2))));
        // 441 frames cover both calls, which use the first 100 and 300 frames. The average logged
        // is (100 + 300) / 2 = 200.
        Block block(441);
        shell.process(block.ptrs, block.ptrs, 100);
        shell.process(block.ptrs, block.ptrs, 300);
    }
    EXPECT_TRUE(capture.has("DeleteEffect()"));
    EXPECT_TRUE(capture.has("buffer lengths: count 2 min 100 max 300 avg 200"));
    // Measured times vary from run to run, so only the fixed start of the line is compared.
    EXPECT_TRUE(capture.has("buffer times: count 2 min "));
}

TEST(KafxCTest, TimeSecondsAdvances)
{
    const double t0 = FxGetTimeSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const double t1 = FxGetTimeSeconds();
    EXPECT_GT(t0, 0.0);
    // sleep_for waits at least the given time, so the lower limit is firm. The upper one is loose,
    // because a busy machine may wake the thread much later.
    EXPECT_GE(t1 - t0, 0.003);
    EXPECT_LT(t1 - t0, 5.0);
}
