// Tests of the DSP base classes: parameter take-over, block driving, the InterpFx event and
// segment sequence, reset, the event queue and allocation failures.
#include "Fx.h"

#include "EngineTestSupport.h"
#include "KaLog.h"
#include "KaMem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

namespace
{
using EngineTest::AllocFailure;
using EngineTest::LogCapture;

// ---------------------------------------------------------------------------------------------
// A plain Fx with one parameter whose callback records the values it sees.

class PlainFx : public Fx
{
public:
    PlainFx() : Fx("PlainFx", 48000.0f, 2, 2) {}

    // Logs the frame count of each call and, once base is set, how far channel 0 has advanced from
    // it. The audio itself is left untouched, so tests can pass the same buffer as input and
    // output.
    void process(float* const* in, float* const*, size_t frames) override
    {
        calls.push_back(frames);
        if (base != nullptr)
            offsets.push_back(in[0] - base);
    }
    void preBlock() override { calls.push_back(0); } // 0 marks a block start

    // Reads p->value rather than pendingValue, so seen holds what was actually taken over, after
    // clamping. The cast relies on owner being the PlainFx whose addParam registered the
    // parameter.
    static void onGain(FxParam* p, Fx* owner)
    {
        auto* self = static_cast<PlainFx*>(owner);
        self->seen.push_back(p->value);
    }

    FxParam gain;
    std::vector<float> seen;
    std::vector<size_t> calls;
    std::vector<ptrdiff_t> offsets;
    // Start of the caller's buffer. While it is null, process() records no offsets, so tests that
    // don't care about positions can leave it unset.
    float* base = nullptr;
};

TEST(FxParamTest, NewParameterHoldsDocumentedDefaults)
{
    FxParam p;
    EXPECT_EQ(p.value, 0.5f);
    EXPECT_STREQ(p.name, "");
    EXPECT_EQ(p.minimum, 0.0f);
    EXPECT_EQ(p.maximum, 1.0f);
    EXPECT_EQ(p.defaultValue, 0.5f);
    EXPECT_EQ(p.callback, nullptr);
    EXPECT_EQ(p.owner, nullptr);
    EXPECT_EQ(p.pendingValue.load(), 0.5f);
    EXPECT_EQ(p.dirty.load(), 0);
}

// addParam runs the callback itself, without waiting for a run(): seen already holds one -6 when
// it returns. Tests interested in later changes clear seen first.
TEST(FxTest, AddParamFillsRecordAndAppliesDefaultOnce)
{
    PlainFx fx;
    ASSERT_TRUE(fx.addParam(&fx.gain, "gain", -36.0f, 0.0f, -6.0f, PlainFx::onGain));
    EXPECT_STREQ(fx.gain.name, "gain");
    EXPECT_EQ(fx.gain.value, -6.0f);
    EXPECT_EQ(fx.gain.pendingValue.load(), -6.0f);
    EXPECT_EQ(fx.gain.defaultValue, -6.0f);
    EXPECT_EQ(fx.gain.owner, &fx);
    EXPECT_EQ(fx.getNumParams(), 1);
    EXPECT_EQ(fx.getParam(0), &fx.gain);
    EXPECT_EQ(fx.seen, std::vector<float>{-6.0f});
}

// A pending value is a single slot, not a queue. The -20 overwrites the -12 before run() looks at
// it, so the callback fires once and -12 is never seen. The second run() finds dirty at 0 and
// leaves the parameter alone.
TEST(FxTest, ParameterSetTwiceIsTakenOverOnceWithSecondValue)
{
    PlainFx fx;
    fx.addParam(&fx.gain, "gain", -36.0f, 0.0f, -6.0f, PlainFx::onGain);
    fx.seen.clear();
    fx.gain.setPending(-12.0f);
    fx.gain.setPending(-20.0f);
    float buf[8] = {};
    float* ch[2] = {buf, buf};
    fx.run(ch, ch, 8);
    EXPECT_EQ(fx.seen, std::vector<float>{-20.0f});
    EXPECT_EQ(fx.gain.value, -20.0f);
    EXPECT_EQ(fx.gain.dirty.load(), 0);
    fx.run(ch, ch, 8);
    EXPECT_EQ(fx.seen.size(), 1u) << "a taken value must not be applied again";
}

TEST(FxTest, PendingValueIsClampedAndEqualValueSkipsCallback)
{
    // One row per pending value, with the value expected after a single run() and whether the
    // callback should have fired.
    struct Case
    {
        float pending;
        float expected;
        bool callback;
    };
    const Case cases[] = {
        {5.0f, 0.0f, true},     // above the maximum
        {-50.0f, -36.0f, true}, // below the minimum
        {-10.5f, -10.5f, true}, // inside
        {-6.0f, -6.0f, false},  // equal to the current value
        // Non-finite values are dropped: the current value stays and the flag clears.
        {std::numeric_limits<float>::quiet_NaN(), -6.0f, false},
        {std::numeric_limits<float>::infinity(), -6.0f, false},
        {-std::numeric_limits<float>::infinity(), -6.0f, false},
    };
    for (const Case& c : cases)
    {
        // A fresh object per row, so each one starts from the current value -6 that the "equal"
        // and non-finite rows depend on.
        PlainFx fx;
        fx.addParam(&fx.gain, "gain", -36.0f, 0.0f, -6.0f, PlainFx::onGain);
        fx.seen.clear();
        fx.gain.setPending(c.pending);
        float buf[4] = {};
        float* ch[2] = {buf, buf};
        fx.run(ch, ch, 4);
        EXPECT_EQ(fx.gain.value, c.expected) << "pending " << c.pending;
        // The flag must clear even when the value was dropped or equal; otherwise the same request
        // would be looked at again on each run().
        EXPECT_EQ(fx.gain.dirty.load(), 0) << "pending " << c.pending;
        EXPECT_EQ(fx.seen.size(), c.callback ? 1u : 0u) << "pending " << c.pending;
    }
}

// The log proves three things at once: the first run() calls prepare(true), the second adds
// nothing, and reset() calls prepare(false) before clearState(). Clearing started is what lets a
// later run() prepare again.
TEST(FxTest, FirstRunPreparesOnceAndResetReturnsToNotStarted)
{
    struct PrepFx : PlainFx
    {
        std::vector<int> log; // 1 prepare(true), 0 prepare(false), 7 clearState
        void prepare(bool starting) override { log.push_back(starting ? 1 : 0); }
        void clearState() override { log.push_back(7); }
    } fx;
    float buf[4] = {};
    float* ch[2] = {buf, buf};
    EXPECT_FALSE(fx.started);
    fx.run(ch, ch, 4);
    fx.run(ch, ch, 4);
    EXPECT_TRUE(fx.started);
    fx.reset();
    EXPECT_FALSE(fx.started);
    EXPECT_EQ(fx.log, (std::vector<int>{1, 0, 7}));
}

TEST(FxTest, BlockModeWithLengthZeroIsRefused)
{
    PlainFx fx;
    EXPECT_FALSE(fx.setBlockMode(true, 0));
    EXPECT_FALSE(fx.blockMode);

    // Even when the fields are set directly, a zero length falls back to plain processing.
    fx.blockMode = true;
    // setBlockMode refuses a zero length, so the fields are written directly to reach this state.
    // The single entry 100, with no 0 before it, shows that preBlock() is skipped as well as the
    // splitting.
    fx.blockLength = 0;
    std::vector<float> buf(100);
    float* ch[2] = {buf.data(), buf.data()};
    fx.base = buf.data();
    fx.run(ch, ch, 100);
    EXPECT_EQ(fx.calls, std::vector<size_t>{100});
}

// The position inside a block survives between run() calls. The first call splits 80 frames into
// 32 + 32 + 16, leaving the third block 16 frames short. The next call of 40 spends 16 on
// finishing it, without a new preBlock(), and opens a fourth block with the other 24. Offsets
// count from the buffer of the current call, so they restart at 0.
TEST(FxTest, BlockModeSplitsIntoFixedBlocksAcrossCalls)
{
    PlainFx fx;
    ASSERT_TRUE(fx.setBlockMode(true, 32));
    std::vector<float> buf(80);
    float* ch[2] = {buf.data(), buf.data()};
    fx.base = buf.data();
    fx.run(ch, ch, 80);
    // 0 marks preBlock: two whole blocks, then 16 frames of a third.
    EXPECT_EQ(fx.calls, (std::vector<size_t>{0, 32, 0, 32, 0, 16}));
    EXPECT_EQ(fx.offsets, (std::vector<ptrdiff_t>{0, 32, 64}));
    fx.calls.clear();
    fx.offsets.clear();
    fx.run(ch, ch, 40);
    // The third block is completed first, then a new one starts.
    EXPECT_EQ(fx.calls, (std::vector<size_t>{16, 0, 24}));
    EXPECT_EQ(fx.offsets, (std::vector<ptrdiff_t>{0, 16}));
}

// One thread sets 1 to 20000 while this one keeps processing. Intermediate values may be skipped,
// but the last must not be lost. The range up to 100000 keeps clamping out of the picture, and a
// float holds each of these integers exactly, so the comparisons can be exact.
TEST(FxTest, ValuesSetOnAnotherThreadEndWithTheLastOne)
{
    PlainFx fx;
    fx.addParam(&fx.gain, "gain", 0.0f, 100000.0f, 0.0f, PlainFx::onGain);
    std::atomic<bool> done{false};
    const int sets = 20000;
    std::thread control(
        [&]
        {
            for (int i = 1; i <= sets; ++i)
                fx.gain.setPending(static_cast<float>(i));
            done.store(true);
        });
    float buf[4] = {};
    float* ch[2] = {buf, buf};
    while (!done.load())
        fx.run(ch, ch, 4);
    // After the join no more values can arrive, so the following run() must pick up whatever the
    // loop missed, including a last value set after its final pass.
    control.join();
    fx.run(ch, ch, 4);
    EXPECT_EQ(fx.gain.value, static_cast<float>(sets));
    EXPECT_EQ(fx.gain.dirty.load(), 0);
    // Every value the DSP saw was one that was set, in rising order.
    for (size_t i = 1; i < fx.seen.size(); ++i)
        ASSERT_LT(fx.seen[i - 1], fx.seen[i]);
}

// ---------------------------------------------------------------------------------------------
// A recording InterpFx: one switch parameter whose change is queued as two events, the first of
// which starts a segment, and a second plain parameter.

class RecFx : public InterpFx
{
public:
    // A segment of 48 frames is deliberately not a multiple of the 32-frame blocks used below: it
    // covers one block and ends 16 frames into the next. Each addParam applies its default at
    // once, so onMode has already logged both steps by the end; the log is cleared to give tests
    // an empty start.
    RecFx() : InterpFx(48000.0f, 1, 1)
    {
        segLength = 48;
        addParam(&mode, "mode", 0.0f, 1.0f, 0.0f, onMode);
        addParam(&level, "level", 0.0f, 10.0f, 1.0f, nullptr);
        log.clear();
    }

    // Splits a change into two steps. While running they are queued, so that the segment begun by
    // the first delays the second until it has ended. Otherwise there is nothing to fade and both
    // are called directly, in the same order.
    static void onMode(FxParam*, Fx* owner)
    {
        auto* self = static_cast<RecFx*>(owner);
        if (self->isRunning())
        {
            self->pushEvent(startFade);
            self->pushEvent(applyMode);
        }
        else
        {
            startFade(self);
            applyMode(self);
        }
    }
    // Checks isRunning() again because the state can change between queueing and execution:
    // reset() runs queued events too, and then no segment may be started. The log entry tells the
    // two cases apart.
    static void startFade(InterpFx* fx)
    {
        auto* self = static_cast<RecFx*>(fx);
        self->log.push_back(self->isRunning() ? "start" : "start(now)");
        if (self->isRunning())
            self->startSegment();
    }
    // Takes mode.value when the event runs, not when it was queued. The suffix "(now)" marks a
    // call made while interpolation is switched off, as happens when reset() empties the queue.
    static void applyMode(InterpFx* fx)
    {
        auto* self = static_cast<RecFx*>(fx);
        self->applied = self->mode.value;
        self->log.push_back(self->interpEnabled ? "apply" : "apply(now)");
    }

    void processInterp(float* const* in, float* const*, size_t frames) override
    {
        log.push_back("interp " + std::to_string(frames) + " @" + std::to_string(in[0] - base));
    }
    void processSteady(float* const* in, float* const*, size_t frames) override
    {
        log.push_back("steady " + std::to_string(frames) + " @" + std::to_string(in[0] - base));
    }
    void onSegmentStart() override { log.push_back("segStart"); }
    void onSegmentEnd() override { log.push_back("segEnd"); }
    void prepare(bool starting) override { log.push_back(starting ? "prepare(true)" : "prepare(false)"); }
    void clearState() override { log.push_back("clearState"); }

    // Runs one block on a zeroed buffer. base has to be refreshed before run(), since assign() may
    // move the storage; the "@" offsets in the log are therefore relative to this block.
    void block(size_t frames)
    {
        buf.assign(frames, 0.0f);
        base = buf.data();
        float* ch[1] = {buf.data()};
        run(ch, ch, frames);
    }

    FxParam mode;
    FxParam level;
    // Starts outside mode's range of 0 to 1, so finding 0 after construction proves that the apply
    // step ran.
    float applied = -1.0f;
    std::vector<std::string> log;
    std::vector<float> buf;
    float* base = nullptr;
};

using Log = std::vector<std::string>;

TEST(InterpFxTest, ConstructionState)
{
    RecFx fx;
    EXPECT_TRUE(fx.isValid());
    EXPECT_STREQ(fx.name, "MaxiFx");
    EXPECT_TRUE(fx.interpEnabled);
    EXPECT_EQ(fx.eventQueue.capacity, 4u);
    EXPECT_EQ(fx.eventQueue.elementSize, sizeof(InterpFxEvent));
    EXPECT_TRUE(fx.eventQueue.growable);
    EXPECT_EQ(fx.segFramesLeft, 0u);
    // Not started: the construction-time callback applied at once.
    EXPECT_EQ(fx.applied, 0.0f);
    EXPECT_TRUE(fx.isIdle());
}

// Counts are limited at both ends: 6 and 9 become 4, while -1 becomes 0.
TEST(InterpFxTest, ChannelCountsAreCutToFour)
{
    struct Bare : InterpFx
    {
        Bare(int in, int out) : InterpFx(44100.0f, in, out) {}
        void processInterp(float* const*, float* const*, size_t) override {}
        void processSteady(float* const*, float* const*, size_t) override {}
    };
    Bare big(6, 9);
    EXPECT_EQ(big.numIn, 4);
    EXPECT_EQ(big.numOut, 4);
    Bare negative(-1, 2);
    EXPECT_EQ(negative.numIn, 0);
    EXPECT_EQ(negative.numOut, 2);
}

// With 48-frame segments, the second block uses 32 frames and leaves 16. The third block
// interpolates those 16, ends the segment, runs the waiting apply event and processes its
// remaining 16 frames as steady, starting at offset 16. A single block can thus contain both kinds
// of processing.
TEST(InterpFxTest, QueuedChangeRunsEventSegmentEventThenSteady)
{
    RecFx fx;
    fx.block(32); // start
    EXPECT_EQ(fx.log, (Log{"prepare(true)", "steady 32 @0"}));

    fx.log.clear();
    fx.mode.setPending(1.0f);
    fx.block(32);
    EXPECT_EQ(fx.log, (Log{"start", "segStart", "interp 32 @0"}));
    EXPECT_EQ(fx.applied, 0.0f) << "the apply step waits for the segment's end";
    EXPECT_FALSE(fx.isIdle());

    fx.log.clear();
    fx.block(32);
    EXPECT_EQ(fx.log, (Log{"interp 16 @0", "segEnd", "apply", "steady 16 @16"}));
    EXPECT_EQ(fx.applied, 1.0f);
    EXPECT_TRUE(fx.isIdle());
}

// Whether values may be taken is settled as a block begins, not again when a segment ends inside
// it. So level stays at 1 with its flag still set through the third block, although that block
// finishes the fade, and becomes 7 in the fourth.
TEST(InterpFxTest, ValuesWaitWhileSegmentRunsThenTakeOver)
{
    RecFx fx;
    fx.block(32);
    fx.mode.setPending(1.0f);
    fx.block(32); // segment: 16 frames left, apply queued
    fx.level.setPending(7.0f);
    fx.block(32); // the segment ends inside this block
    EXPECT_EQ(fx.level.value, 1.0f) << "taken over while a segment ran";
    EXPECT_EQ(fx.level.dirty.load(), 1);

    fx.block(32); // starts steady with an empty queue
    EXPECT_EQ(fx.level.value, 7.0f);
    EXPECT_EQ(fx.level.dirty.load(), 0);
}

TEST(InterpFxTest, ChangeThatStartsFadeHoldsBackLaterParameters)
{
    // Take-over goes in list order: once mode has queued its fade, the object is busy and level
    // waits for the fade to finish.
    RecFx fx;
    fx.block(32);
    fx.mode.setPending(1.0f);
    fx.level.setPending(7.0f);
    fx.block(32);
    EXPECT_EQ(fx.mode.value, 1.0f);
    EXPECT_EQ(fx.level.value, 1.0f);
    fx.block(32); // the fade ends
    fx.log.clear();
    fx.block(32);
    EXPECT_EQ(fx.level.value, 7.0f);
    EXPECT_EQ(fx.log, (Log{"steady 32 @0"}));
}

// The reset comes with 16 of the 48 frames still to go. The segment is closed without processing
// them, hence "segEnd" with no "interp" entry, and the queued apply step runs rather than being
// discarded, so the object doesn't keep the old mode.
TEST(InterpFxTest, ResetDuringSegmentAppliesQueuedEventsAtOnce)
{
    RecFx fx;
    fx.block(32);
    fx.mode.setPending(1.0f);
    fx.block(32);
    ASSERT_GT(fx.segFramesLeft, 0u);

    fx.log.clear();
    fx.reset();
    EXPECT_EQ(fx.log, (Log{"segEnd", "apply(now)", "prepare(false)", "clearState"}));
    EXPECT_EQ(fx.applied, 1.0f);
    EXPECT_EQ(fx.segFramesLeft, 0u);
    EXPECT_FALSE(fx.segStart);
    EXPECT_TRUE(fx.eventQueue.isEmpty());
    EXPECT_FALSE(fx.started);
    EXPECT_TRUE(fx.interpEnabled);
    EXPECT_TRUE(fx.isIdle());

    // Steady again from the next block, which prepares anew.
    fx.log.clear();
    fx.block(16);
    EXPECT_EQ(fx.log, (Log{"prepare(true)", "steady 16 @0"}));
}

// Sets the value and calls the callback by hand, because a normal run() would take the first event
// out of the queue at once. The expected log shows that "segEnd" comes even though no segment was
// started, and that startFade takes its "(now)" path, leaving segFramesLeft at 0.
TEST(InterpFxTest, ResetWithBothEventsQueuedRunsThemInOrderWithoutSegment)
{
    RecFx fx;
    fx.block(8);
    fx.started = true;
    fx.mode.value = 1.0f;
    RecFx::onMode(&fx.mode, &fx); // queues start and apply without processing
    ASSERT_EQ(fx.eventQueue.count, 2u);
    fx.log.clear();
    fx.reset();
    EXPECT_EQ(fx.log, (Log{"segEnd", "start(now)", "apply(now)", "prepare(false)", "clearState"}));
    EXPECT_EQ(fx.segFramesLeft, 0u);
}

TEST(InterpFxTest, ConstructionFailureIsReported)
{
    struct Bare : InterpFx
    {
        Bare() : InterpFx(44100.0f, 2, 2) {}
        void processInterp(float* const*, float* const*, size_t) override {}
        void processSteady(float* const*, float* const*, size_t) override {}
    };
    for (int which : {1, 2}) // the parameter array, then the event queue
    {
        // Must exist before fx, since the allocations under test happen in the constructor. It
        // ends with each pass of the loop, so the object built afterwards is unaffected.
        AllocFailure failure(which);
        Bare fx;
        EXPECT_FALSE(fx.isValid()) << "failing allocation " << which;
    }
    Bare fine;
    EXPECT_TRUE(fine.isValid());
}

// Sixteen parameters fill the list, so the seventeenth forces it to grow. When that fails, the
// object reports itself invalid and logs the parameter's name, but the sixteen existing entries
// must keep working.
TEST(FxTest, AddParamRefusesParameterWhenListCannotGrow)
{
    PlainFx fx;
    FxParam params[17];
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(fx.addParam(&params[i], "p", 0.0f, 1.0f, 0.5f, nullptr));
    LogCapture capture(kKaLogError, LogCapture::kKeepDecoration);
    {
        AllocFailure failure(-1);
        EXPECT_FALSE(fx.addParam(&params[16], "extra", 0.0f, 1.0f, 0.25f, nullptr));
    }
    EXPECT_EQ(fx.getNumParams(), 16);
    EXPECT_FALSE(fx.isValid());
    EXPECT_TRUE(capture.has("extra"));
    // The existing list is intact and still taken over.
    params[3].setPending(0.9f);
    float buf[2] = {};
    float* ch[2] = {buf, buf};
    fx.run(ch, ch, 2);
    EXPECT_EQ(params[3].value, 0.9f);
}

// Twenty parameters cross the growth step at 16, giving a capacity of 32. Each index must still
// return the address that was registered there.
TEST(FxTest, ParameterListDoublesKeepingOrder)
{
    PlainFx fx;
    FxParam params[20];
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(fx.addParam(&params[i], "p", 0.0f, 1.0f, 0.5f, nullptr));
    EXPECT_EQ(fx.paramCapacity, 32);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(fx.getParam(i), &params[i]);
}

// ---------------------------------------------------------------------------------------------
// ArrayList

std::vector<int> drain(ArrayList& list)
{
    // Pops until the list reports empty, so the result is in oldest-first order and the list is
    // left with no items.
    std::vector<int> out;
    int v = 0;
    while (list.pop(&v))
        out.push_back(v);
    return out;
}

TEST(ArrayListTest, FifthPushGrowsKeepingOldestFirst)
{
    LogCapture capture(kKaLogDebug, LogCapture::kKeepDecoration);
    ArrayList list;
    ASSERT_TRUE(list.init(sizeof(int), 4, true));
    for (int v = 1; v <= 5; ++v)
        ASSERT_TRUE(list.push(&v));
    EXPECT_EQ(list.capacity, 8u);
    EXPECT_EQ(list.count, 5u);
    EXPECT_TRUE(capture.has("growing array from 4 to 8 items"));
    EXPECT_EQ(drain(list), (std::vector<int>{1, 2, 3, 4, 5}));
}

// After the wrap the four slots physically hold 5 6 3 4, with the oldest at index 2. Growing by a
// plain copy of the memory would break the order, so the items have to be laid out again from the
// oldest on before 7 is added.
TEST(ArrayListTest, GrowthUnwrapsAWrappedRing)
{
    ArrayList list;
    ASSERT_TRUE(list.init(sizeof(int), 4, true));
    int v = 0;
    for (v = 1; v <= 3; ++v)
        list.push(&v);
    int out = 0;
    list.pop(&out);
    list.pop(&out); // read index 2, write index 3
    for (v = 4; v <= 6; ++v)
        list.push(&v); // wraps: ring holds 3 4 5 6
    ASSERT_EQ(list.count, 4u);
    v = 7;
    list.push(&v);
    EXPECT_EQ(list.capacity, 8u);
    EXPECT_EQ(drain(list), (std::vector<int>{3, 4, 5, 6, 7}));
    // Still a working ring after the growth.
    for (v = 10; v < 19; ++v)
        list.push(&v);
    // Nine items exceed the capacity of 8, so the list has to grow once more. If it dropped the
    // oldest instead, the front would be 11.
    EXPECT_EQ(drain(list).front(), 10);
}

// Both ways of being unable to grow must end alike: push() still succeeds, item 1 is given up for
// item 5, and the buffer and capacity stay as they were. The log text is what tells them apart.
TEST(ArrayListTest, FullListThatCannotGrowDropsOldest)
{
    struct Case
    {
        const char* what;
        bool growable;
        bool failAllocation;
        const char* logText;
    };
    const Case cases[] = {
        {"not growable", false, false, "array full (4 items), discarding oldest"},
        {"growth fails", true, true, "could not grow array from 4 to 8 items"},
    };
    for (const Case& c : cases)
    {
        LogCapture capture(kKaLogDebug, LogCapture::kKeepDecoration);
        ArrayList list;
        ASSERT_TRUE(list.init(sizeof(int), 4, c.growable));
        for (int v = 1; v <= 4; ++v)
            list.push(&v);
        unsigned char* oldBuffer = list.buffer;
        {
            // Created after init() and the first four pushes, so that it affects just the push
            // that needs more room.
            AllocFailure failure(c.failAllocation ? -1 : 0);
            int v = 5;
            EXPECT_TRUE(list.push(&v)) << c.what;
        }
        EXPECT_EQ(list.capacity, 4u) << c.what;
        EXPECT_EQ(list.buffer, oldBuffer) << c.what;
        EXPECT_TRUE(capture.has(c.logText)) << c.what;
        EXPECT_EQ(drain(list), (std::vector<int>{2, 3, 4, 5})) << c.what;
    }
}

TEST(ArrayListTest, PopOnEmptyListFails)
{
    ArrayList list;
    ASSERT_TRUE(list.init(sizeof(int), 4, true));
    // A marker value that shows a failed pop() leaves the output alone.
    int v = 42;
    EXPECT_FALSE(list.pop(&v));
    EXPECT_EQ(v, 42);
}

TEST(InterpFxTest, QueueGrowsOnAudioThreadAndRunsAllEventsInOrder)
{
    // Static because a local struct's methods and lambdas without captures can't use an ordinary
    // local variable. It outlives the test, so it is cleared before use.
    static std::vector<int> order;
    order.clear();
    struct Bare : InterpFx
    {
        Bare() : InterpFx(44100.0f, 1, 1) {}
        void processInterp(float* const*, float* const*, size_t) override {}
        void processSteady(float* const*, float* const*, size_t) override { order.push_back(0); }
    } fx;
    InterpFxEvent events[5] = {
        [](InterpFx*) { order.push_back(1); }, [](InterpFx*) { order.push_back(2); },
        [](InterpFx*) { order.push_back(3); }, [](InterpFx*) { order.push_back(4); },
        [](InterpFx*) { order.push_back(5); },
    };
    // The queue starts with room for four events, so the fifth push makes it grow. None of them
    // starts a segment, so a single run() works through all five before the first steady
    // processing, which logs the 0.
    for (InterpFxEvent e : events)
        fx.pushEvent(e);
    float buf[4] = {};
    float* ch[1] = {buf};
    fx.run(ch, ch, 4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 0}));
}
} // namespace
