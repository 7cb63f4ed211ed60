// The reshaped hot loops give bit for bit what the straightforward loops give (EngineReference.h):
// kernel by kernel (dither, limiter, peak meter, delay line), and for the whole maximizer, which
// renders a fixed programme through every combination of limiter, auto release, dither, bits,
// noise shapes and sample rates at odd block sizes beside a maximizer built from the reference
// loops. Both run in this build, with its noise-shape tables.
#include "EngineReference.h"

#include "FxBlocks.h"
#include "MaxiDither.h"
#include "MaxiFx.h"
#include "MaxiLimiter.h"
#include "NoiseShape.h"
#include "platform/KaPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The sizes are all odd and add up to 2131 frames per round, so block borders fall at uneven
// places. The largest, 1023, must stay below the 1100-float scratch buffers of the delay line
// test.
const size_t kOddBlocks[] = {17, 1, 63, 129, 5, 301, 33, 511, 3, 1023, 45};
const float kRates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};

uint32_t bitsOf(float x)
{
    // Comparing bits is stricter than == in one way and looser in another: -0.0 and 0.0 differ,
    // while a NaN equals a NaN with the same bits. memcpy reads them without breaking the aliasing
    // rules.
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Index of the first sample whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Unequal lengths count as a difference at index 0, so the result is never taken for a match.
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (bitsOf(a[i]) != bitsOf(b[i]))
            return static_cast<long>(i);
    return -1;
}

// A fixed programme: tones with noise at changing levels, loud bursts that drive the limiter
// hard (peaky and dense, so auto release sees both crest ranges), values beyond full scale, DC,
// near-silence in the flush range and denormals, and exact silence. Finite throughout.
std::vector<float> programme(int channel, size_t frames, double rate)
{
    std::vector<float> s(frames);
    // Seeding by channel gives left and right different noise, while each run repeats the same
    // samples.
    uint32_t state = 0x9e3779b9u * static_cast<uint32_t>(channel + 1);
    const double kPi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Dividing the 32-bit state by 2^32 gives 0 up to just below 1, so noise lies in [-0.5,
        // 0.5).
        const double noise = static_cast<double>(state) / 4294967296.0 - 0.5;
        const double t = static_cast<double>(i) / rate;
        // Sixteen equal parts, so the eight kinds below each come round twice. With 3000 frames,
        // frame 187 is still in section 0 (2992 / 3000) and frame 188 is in section 1. With no
        // frames the loop body, and so this division, never runs.
        const size_t section = (i * 16) / frames;
        double x = 0.0;
        switch (section % 8)
        {
            case 0:
                x = 0.3 * std::sin(2 * kPi * 220.0 * t + channel) + 0.1 * noise;
                break;
            case 1:
                // The tone has amplitude 1.6 for 97 frames out of every 291 and 0.08 for the rest,
                // which gives a high crest.
                x = 1.6 * std::sin(2 * kPi * 3100.0 * t) * ((i / 97) % 3 == 0 ? 1.0 : 0.05);
                break;
            case 2:
                // Noise within 0.45 of zero, with a single spike of about 3.5 wherever the frame
                // index leaves 7 after division by 1500.
                x = 0.9 * noise + ((i % 1500) == 7 ? 3.5 : 0.0);
                break;
            case 3:
                // Runs of 200 frames alternate between noise no larger than 5e-12 and a constant
                // 3e-39, which is below the smallest normal float (about 1.18e-38) and has
                // opposite signs in the two channels.
                x = (i % 400) < 200 ? 1e-11 * noise : 3e-39 * (channel ? -1 : 1);
                break;
            case 4:
                x = 0.0;
                break;
            case 5:
                // An offset signal that stays between 0.65 and 0.85 and never crosses zero.
                x = 0.75 + 0.2 * noise;
                break;
            case 6:
                // A dense low tone eight times over full scale, against the sparse bursts of
                // section 1.
                x = 8.0 * std::sin(2 * kPi * 50.0 * t) + 0.01 * noise;
                break;
            default:
                // Five tiny steps around full scale: the first channel goes from 1.0 up to
                // 1.000004, the second from 1.0 down to 0.999996.
                x = 1.0 - 1e-6 * (i % 5) * (channel ? 1 : -1);
                break;
        }
        s[i] = static_cast<float>(x);
    }
    return s;
}

std::vector<std::vector<float>> programmeFor(int channels, size_t frames, double rate)
{
    std::vector<std::vector<float>> p;
    for (int c = 0; c < channels; ++c)
        p.push_back(programme(c, frames, rate));
    return p;
}

// Runs process(pointers, n) over the buffers in place, in the odd block sizes (from offset into
// the list).
template <typename Process>
void inOddBlocks(std::vector<std::vector<float>>& buffers, size_t offset, Process process)
{
    // The first buffer's length stands for all of them, so channels must be equally long; there
    // must be one or two, to fit the pointer array below.
    const size_t frames = buffers[0].size();
    size_t k = offset;
    for (size_t pos = 0; pos < frames;)
    {
        // The index wraps round, so any offset is valid, and the last block is cut to what is
        // left. 3000 frames from offset 0 take a full round of 2131, then seven blocks making 549,
        // and then 320 frames of the 511 block.
        const size_t n = std::min(kOddBlocks[k++ % (sizeof(kOddBlocks) / sizeof(kOddBlocks[0]))], frames - pos);
        // For mono the second pointer stays null.
        float* p[2] = {};
        for (size_t c = 0; c < buffers.size(); ++c)
            p[c] = buffers[c].data() + pos;
        process(p, n);
        pos += n;
    }
}

void expectSame(const std::vector<std::vector<float>>& engine, const std::vector<std::vector<float>>& reference)
{
    for (size_t c = 0; c < engine.size(); ++c)
    {
        // The samples in the message are read only when the assertion fails, so at = -1 is never
        // used as an index. A failure returns from this helper alone; callers that want to stop
        // test HasFatalFailure themselves.
        const long at = firstDifference(engine[c], reference[c]);
        ASSERT_EQ(at, -1) << "channel " << c << ": " << engine[c][static_cast<size_t>(at)] << " against "
                          << reference[c][static_cast<size_t>(at)];
    }
}

// The floating-point mode of the effect shell (flush-to-zero, denormals-are-zero), or the
// caller's plain mode.
struct FpMode
{
    // The mode is read before anything changes it, and the destructor puts exactly that value
    // back, so a mode set for one combination does not leak into the next.
    explicit FpMode(bool denormalsOff) : saved(KaPlatformGetFpControl())
    {
        // The two flags are added to the saved word, which leaves its other control bits as they
        // were.
        if (denormalsOff)
            KaPlatformSetFpControl(saved | FxDenormalGuard::kFlushToZero | FxDenormalGuard::kDenormalsAreZero);
    }
    ~FpMode() { KaPlatformSetFpControl(saved); }
    uint32_t saved;
};

// Two dithers with identical setup, one for each loop. The pair owns both, so it must not be
// copied: two destructors would destroy the same objects.
struct DitherPair
{
    MaxiDither* engine;
    MaxiDither* reference;
    DitherPair(float rate, int channels, int bits, int shape, bool mute)
        : engine(MaxiDitherCreate(rate, channels)), reference(MaxiDitherCreate(rate, channels))
    {
        for (MaxiDither* d : {engine, reference})
        {
            MaxiDitherSetEnable(d, 1);
            MaxiDitherSetBits(d, bits);
            MaxiDitherSetShapeRow(d, NoiseShapeGet(shape));
            MaxiDitherSetMute(d, mute ? 1 : 0);
            MaxiDitherReset(d);
            // The generator state is written last, after the reset, so both dithers start from the
            // same known number whatever the setup calls did.
            d->state = 12345u;
        }
    }
    ~DitherPair()
    {
        MaxiDitherDestroy(engine);
        MaxiDitherDestroy(reference);
    }
};

// Equal output is not enough: a state that has drifted apart might show only in later blocks. So
// the generator, the error feedback and the filter history are compared as well.
void expectSameDitherState(const MaxiDither* a, const MaxiDither* b)
{
    EXPECT_EQ(a->state, b->state);
    for (int c = 0; c < a->channels; ++c)
    {
        // memcmp compares the bits of the double, so even a different sign of zero counts.
        EXPECT_EQ(std::memcmp(&a->feedback[c], &b->feedback[c], sizeof(double)), 0);
        const FirFilter* fa = a->filters[c];
        const FirFilter* fb = b->filters[c];
        EXPECT_EQ(fa->historyPos, fb->historyPos);
        // The whole history array is compared whatever the filter's order, so stray writes beyond
        // the part in use show up too.
        EXPECT_EQ(std::memcmp(fa->history, fb->history, sizeof(float) * (kFirFilterMaxOrder + 1)), 0);
    }
}
} // namespace

TEST(BitExactTest, DitherMatchesThePlainLoopForEveryBitsShapeRateAndMute)
{
    const size_t frames = 3000;
    for (float rate : kRates)
        for (int channels = 1; channels <= 2; ++channels)
            for (int bits : {4, 8, 16, 20, 24})
                for (int shape = 0; shape < kNoiseShapeCount; ++shape)
                    for (bool mute : {false, true})
                        for (bool denormalsOff : {true, false})
                        {
                            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, " << bits
                                                            << " bits, shape " << shape << ", mute " << mute
                                                            << ", ftz/daz " << denormalsOff);
                            // The mode is set before both runs and restored at the end of each
                            // pass, so engine and reference always work under the same one.
                            FpMode mode(denormalsOff);
                            DitherPair pair(rate, channels, bits, shape, mute);
                            auto engine = programmeFor(channels, frames, rate);
                            auto reference = engine;
                            // The shape number shifts the start in the block list, so different
                            // shapes meet different block borders. The reference run below uses
                            // the same offset and so the same blocks.
                            inOddBlocks(engine, static_cast<size_t>(shape),
                                        [&](float** p, size_t n) { MaxiDitherProcess(pair.engine, p, p, n); });
                            inOddBlocks(reference, static_cast<size_t>(shape), [&](float** p, size_t n)
                                        { EngineRef::ditherProcess(pair.reference, p, p, n); });
                            expectSame(engine, reference);
                            expectSameDitherState(pair.engine, pair.reference);
                            // expectSame cannot end the test by itself; without this check one
                            // mismatch would be followed by all the remaining combinations.
                            if (HasFatalFailure())
                                return;
                        }
}

TEST(BitExactTest, DitherMatchesThePlainLoopForFiltersOfEveryOrder)
{
    // The table has only a few set lengths; the block kernel splits a sum by its length, so
    // every order from 0 to 64 runs here, with coefficients of both signs.
    for (int order = 0; order <= kFirFilterMaxOrder; ++order)
        for (int channels = 1; channels <= 2; ++channels)
        {
            SCOPED_TRACE(testing::Message() << "order " << order << ", " << channels << " ch");
            FpMode mode(true);
            // Shape 0 is only a starting point here, as the order and the coefficients of each
            // filter are replaced below.
            DitherPair pair(96000.0f, channels, 16, 0, false);
            float coeff[kFirFilterMaxOrder + 1];
            // An order n filter has n + 1 coefficients, so the largest order fills the array
            // exactly. The sine gives mixed signs: for order 2, coefficient 0 is about 0.82 and
            // coefficient 1 about -0.37.
            for (int j = 0; j <= order; ++j)
                coeff[j] = static_cast<float>(0.9 * std::sin(1.7 * j + order) / (1.0 + 0.3 * j));
            for (MaxiDither* d : {pair.engine, pair.reference})
                for (int c = 0; c < channels; ++c)
                {
                    // FirFilterSetCoeff is given no length, and only the first order + 1 entries
                    // of coeff hold values, so the order is set first.
                    FirFilterSetOrder(d->filters[c], order);
                    FirFilterSetCoeff(d->filters[c], coeff);
                }
            auto engine = programmeFor(channels, 2500, 96000.0);
            auto reference = engine;
            inOddBlocks(engine, static_cast<size_t>(order), [&](float** p, size_t n) { MaxiDitherProcess(pair.engine, p, p, n); });
            inOddBlocks(reference, static_cast<size_t>(order),
                        [&](float** p, size_t n) { EngineRef::ditherProcess(pair.reference, p, p, n); });
            expectSame(engine, reference);
            expectSameDitherState(pair.engine, pair.reference);
            if (HasFatalFailure())
                return;
        }
}

TEST(BitExactTest, DitherWithSeparateOutputAndSaturatingInput)
{
    // Out of place, with inputs far beyond full scale: the count saturates at both ends.
    const float inputs[] = {300.0f, -300.0f, 1e30f, -1e30f, 3.4e38f, -3.4e38f, 0.5f, -0.99999f};
    for (int bits : {4, 16, 24})
    {
        DitherPair pair(44100.0f, 2, bits, 3, false);
        std::vector<std::vector<float>> in(2, std::vector<float>(400));
        for (size_t i = 0; i < 400; ++i)
        {
            // The first channel takes the inputs in order, the second in steps of three. As 3 and
            // 8 share no factor, the second also meets all eight: 0, 3, 6, 1, 4, 7, 2, 5.
            in[0][i] = inputs[i % 8];
            in[1][i] = inputs[(i * 3) % 8];
        }
        std::vector<std::vector<float>> out(2, std::vector<float>(400)), ref(2, std::vector<float>(400));
        // Both loops read the same const input and write to buffers of their own, so neither run
        // can disturb what the other reads.
        const float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        float* rp[2] = {ref[0].data(), ref[1].data()};
        MaxiDitherProcess(pair.engine, ip, op, 400);
        EngineRef::ditherProcess(pair.reference, ip, rp, 400);
        expectSame(out, ref);
        expectSameDitherState(pair.engine, pair.reference);
    }
}

TEST(BitExactTest, LimiterMatchesThePlainLoop)
{
    const size_t frames = 20000;
    // 22050 Hz is not in kRates; it adds a rate below the usual ones.
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 22050.0f})
        for (int channels = 1; channels <= 2; ++channels)
            for (bool autoRelease : {false, true})
                for (float release : {3.0f, 50.0f, 400.0f})
                {
                    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, auto " << autoRelease
                                                    << ", release " << release);
                    FpMode mode(true);
                    // Both limiters get the same calls in the same order, so any later difference
                    // comes from the processing loops.
                    MaxiLimiter* engine = MaxiLimiterCreate(rate, channels);
                    MaxiLimiter* reference = MaxiLimiterCreate(rate, channels);
                    for (MaxiLimiter* l : {engine, reference})
                    {
                        MaxiLimiterSetThreshold(l, 0.3f, 0);
                        MaxiLimiterSetOutLevel(l, 0.9f, 0);
                        MaxiLimiterSetRelease(l, release);
                        MaxiLimiterSetAutoRelease(l, autoRelease ? 1 : 0);
                    }
                    auto e = programmeFor(channels, frames, rate);
                    auto r = e;
                    int block = 0;
                    // block is captured by reference and counted up by the callers after each
                    // step. The threshold moves at blocks 5, 42 and 79, to 0.5, 0.12 and 0.5;
                    // 20000 frames make 107 blocks, so all three happen.
                    auto step = [&](MaxiLimiter* l, float** p, size_t n, bool ref)
                    {
                        // Threshold changes while running, so the drive ramps across chunks.
                        if (block % 37 == 5)
                            MaxiLimiterSetThreshold(l, (block % 2) ? 0.5f : 0.12f, 1);
                        if (ref)
                            EngineRef::limiterProcess(l, p, p, n);
                        else
                            MaxiLimiterProcess(l, p, p, n);
                    };
                    // The counter restarts for each pass; otherwise the reference would get its
                    // threshold changes at other blocks than the engine.
                    block = 0;
                    inOddBlocks(e, 0, [&](float** p, size_t n) { step(engine, p, n, false), ++block; });
                    block = 0;
                    inOddBlocks(r, 0, [&](float** p, size_t n) { step(reference, p, n, true), ++block; });
                    expectSame(e, r);
                    // The internal floats are compared by bits after the last block, which also
                    // catches a difference that has not yet reached the output.
                    EXPECT_EQ(bitsOf(engine->gain), bitsOf(reference->gain));
                    EXPECT_EQ(bitsOf(engine->energy), bitsOf(reference->energy));
                    EXPECT_EQ(bitsOf(engine->meanSquare), bitsOf(reference->meanSquare));
                    EXPECT_EQ(bitsOf(engine->crest), bitsOf(reference->crest));
                    EXPECT_EQ(bitsOf(engine->windowPeak), bitsOf(reference->windowPeak));
                    EXPECT_EQ(bitsOf(engine->autoReleaseTime), bitsOf(reference->autoReleaseTime));
                    EXPECT_EQ(bitsOf(engine->grMinimum.load()), bitsOf(reference->grMinimum.load()));
                    EXPECT_EQ(engine->framesSinceRead.load(), reference->framesSinceRead.load());
                    EXPECT_EQ(engine->state, reference->state);
                    // A failed expectSame returns only from the helper, so both limiters are
                    // destroyed before the test leaves.
                    MaxiLimiterDestroy(engine);
                    MaxiLimiterDestroy(reference);
                    if (HasFatalFailure())
                        return;
                }
}

TEST(BitExactTest, LimiterFeedMovesTheStateAsProcessing)
{
    MaxiLimiter* fed = MaxiLimiterCreate(48000.0f, 2);
    MaxiLimiter* processed = MaxiLimiterCreate(48000.0f, 2);
    for (MaxiLimiter* l : {fed, processed})
    {
        MaxiLimiterSetThreshold(l, 0.25f, 0);
        MaxiLimiterSetAutoRelease(l, 1);
    }
    auto a = programmeFor(2, 9000, 48000.0);
    auto b = a;
    // Feeding has no output buffer, so there are no samples to compare. The proof is that the fed
    // limiter ends in the same state as one that processed the same blocks through the reference
    // loop.
    inOddBlocks(a, 2, [&](float** p, size_t n) { MaxiLimiterFeed(fed, p, n); });
    inOddBlocks(b, 2, [&](float** p, size_t n) { EngineRef::limiterProcess(processed, p, p, n); });
    EXPECT_EQ(bitsOf(fed->gain), bitsOf(processed->gain));
    EXPECT_EQ(bitsOf(fed->meanSquare), bitsOf(processed->meanSquare));
    EXPECT_EQ(bitsOf(fed->autoReleaseTime), bitsOf(processed->autoReleaseTime));
    EXPECT_EQ(fed->state, processed->state);
    EXPECT_EQ(fed->position, processed->position);
    // Both delay banks of both channels are compared over the window length, since later output
    // would be drawn from them.
    for (int b2 = 0; b2 < 2; ++b2)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(std::memcmp(fed->delayBank[b2][ch], processed->delayBank[b2][ch], sizeof(float) * fed->window),
                      0);
    // Feeding leaves the read-out alone.
    EXPECT_EQ(fed->framesSinceRead.load(), 0u);
    MaxiLimiterDestroy(fed);
    MaxiLimiterDestroy(processed);
}

TEST(BitExactTest, PeakMeterMatchesThePlainLoop)
{
    // The counts include an empty buffer and lengths on both sides of 4, so full groups and short
    // remainders both occur.
    for (size_t n : {0u, 1u, 3u, 4u, 5u, 17u, 64u, 333u})
    {
        SCOPED_TRACE(n);
        auto e = programmeFor(2, n, 44100.0);
        // Every seventh sample of the first channel is replaced, alternating between the two
        // values: index 0 gets -1e-12, 7 gets NaN, 14 gets -1e-12 again.
        for (size_t i = 0; i < n; i += 7)
            e[0][i] = (i % 14) ? NAN : -1e-12f; // NaN never counts and is never flushed
        auto r = e;
        FxPeakMeter* me = FxPeakMeterCreate(2);
        FxPeakMeter* mr = FxPeakMeterCreate(2);
        // The second channel starts with a peak already held, so merging with an earlier peak is
        // tested beside starting afresh.
        me->peak[1].store(0.25f);
        mr->peak[1].store(0.25f);
        float* pe[2] = {e[0].data(), e[1].data()};
        float* pr[2] = {r[0].data(), r[1].data()};
        me->accumulate(pe, n);
        EngineRef::peakAccumulate(mr, pr, n);
        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ(e[c].size(), r[c].size());
            // The samples are compared too because the meter may change them in place. Comparing
            // bits lets an untouched NaN match itself, which == never would.
            EXPECT_EQ(firstDifference(e[c], r[c]), -1);
            EXPECT_EQ(bitsOf(me->getPeak(c)), bitsOf(mr->getPeak(c)));
        }
        EXPECT_EQ(me->frames.load(), mr->frames.load());
        FxPeakMeterDestroy(me);
        FxPeakMeterDestroy(mr);
    }
}

TEST(BitExactTest, SanitizeMatchesThePlainLoop)
{
    // Both signs of NaN and infinity, large finite values on either side of 1e37, a denormal and
    // negative zero. 0x1p120f is 2 to the power 120, about 1.3e36.
    const float hostile[] = {NAN, -NAN, INFINITY, -INFINITY, 1e38f, -3e37f, 0x1p120f, -0x1p121f, 1e-40f, -0.0f};
    for (size_t n : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 64u, 333u})
        for (size_t every : {1u, 3u, 13u})
        {
            SCOPED_TRACE(testing::Message() << n << " frames, every " << every);
            auto e = programmeFor(1, n, 44100.0);
            // k walks through the hostile list while i jumps ahead. With every = 1 the whole
            // buffer is hostile; with 17 frames and every = 3, indexes 0, 3, 6, 9, 12 and 15 get
            // the first six values and the programme stays between them.
            for (size_t i = 0, k = 0; i < n; i += every, ++k)
                e[0][i] = hostile[k % (sizeof(hostile) / sizeof(hostile[0]))];
            auto r = e;
            FxSanitize(e[0].data(), n);
            EngineRef::sanitize(r[0].data(), n);
            EXPECT_EQ(firstDifference(e[0], r[0]), -1);
        }
}

TEST(BitExactTest, DelayLineMatchesThePlainLoop)
{
    // Delay changes with and without crossfades, from and to 0, in place and out of place, fed.
    struct Request
    {
        int block;
        size_t delay;
        bool crossfade;
    };
    // Block numbers count calls, not frames. 30000 frames make more than 150 blocks, so the last
    // request, at block 120, is reached. No delay exceeds 255, the maximum both sets are created
    // with.
    const Request requests[] = {{0, 132, false}, {9, 100, true}, {30, 0, true},  {45, 255, true},
                                {70, 3, false},  {80, 0, false}, {90, 200, true}, {120, 255, false}};
    for (bool inPlace : {true, false})
        for (bool fed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "in place " << inPlace << ", fed " << fed);
            FxDelaySet* se = FxDelaySetCreate(2, 255);
            FxDelaySet* sr = FxDelaySetCreate(2, 255);
            auto in = programmeFor(2, 30000, 44100.0);
            auto e = in;
            auto r = in;
            int block = 0;
            // inOddBlocks hands out pointers into e only, so pos is kept here to find the same
            // place in r and in the untouched input.
            size_t pos = 0;
            inOddBlocks(e, 1,
                        [&](float** p, size_t n)
                        {
                            // Both sets get a request before the same block, so a delay change or
                            // crossfade starts on the same frame in each.
                            for (const Request& q : requests)
                                if (q.block == block)
                                {
                                    se->requestDelay(q.delay, q.crossfade);
                                    sr->requestDelay(q.delay, q.crossfade);
                                }
                            float* rp[2] = {r[0].data() + pos, r[1].data() + pos};
                            const float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
                            if (fed)
                            {
                                // The engine only takes the input in, while the reference has to
                                // write somewhere; its output goes to scratch and is dropped.
                                se->feed(ip, n);
                                float scratch0[1100], scratch1[1100];
                                float* sp[2] = {scratch0, scratch1};
                                EngineRef::delaySetProcess(sr, ip, sp, n);
                            }
                            else if (inPlace)
                            {
                                // p already points into e, which began as a copy of the input, and
                                // rp into the equal copy r, so each side overwrites its own
                                // samples.
                                se->process(p, p, n);
                                EngineRef::delaySetProcess(sr, rp, rp, n);
                            }
                            else
                            {
                                se->process(ip, p, n);
                                EngineRef::delaySetProcess(sr, ip, rp, n);
                            }
                            pos += n;
                            ++block;
                        });
            // When fed, neither e nor r is written, so comparing them would prove nothing; the
            // state checks below carry that case.
            if (!fed)
                expectSame(e, r);
            for (int c = 0; c < 2; ++c)
            {
                const FxDelayLine* a = se->lines[c];
                const FxDelayLine* b = sr->lines[c];
                EXPECT_EQ(a->writeIndex, b->writeIndex);
                EXPECT_EQ(a->readIndex, b->readIndex);
                EXPECT_EQ(a->currentDelay, b->currentDelay);
                // The whole ring is compared, including samples that the current delay does not
                // read but a later, longer one could.
                EXPECT_EQ(std::memcmp(a->buffer, b->buffer, sizeof(float) * static_cast<size_t>(a->size)), 0);
            }
            FxDelaySetDestroy(se);
            FxDelaySetDestroy(sr);
        }
}

namespace
{
struct Setting
{
    float rate;
    bool limiter;
    bool autoRelease;
    bool dither;
    int bits;
    int shape;
};

// Renders the programme through a maximizer and gives its output and read-outs.
struct Render
{
    // The output is compared sample by sample, and the read-outs as one flat list in the order
    // they were taken.
    std::vector<std::vector<float>> out;
    std::vector<float> readouts;
};

// Maxi is the engine or the reference effect. Both go through this one function, so settings,
// block borders, timed changes and meter reads cannot differ between them.
template <typename Maxi>
Render render(const Setting& s, int channels, const std::vector<std::vector<float>>& source)
{
    Render result;
    result.out = source;
    Maxi* fx = new Maxi(s.rate, channels);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(fx->isValid());
    // values[i] goes to params[i], so the order here has to follow the parameter numbering; adding
    // or moving a parameter means changing this list.
    const float values[kMaxiNumParams] = {1.0f,   s.limiter ? 1.0f : 0.0f, -9.0f, 30.0f, -0.3f,
                                          s.dither ? 1.0f : 0.0f, static_cast<float>(s.bits),
                                          static_cast<float>(s.shape), 0.0f, s.autoRelease ? 1.0f : 0.0f};
    for (int i = 0; i < kMaxiNumParams; ++i)
        fx->params[i].setPending(values[i]);
    // The guard is made before the first run call and lives until render returns, so it covers
    // every block.
    FxDenormalGuard guard;
    int block = 0;
    inOddBlocks(result.out, static_cast<size_t>(s.shape + s.bits),
                [&](float** p, size_t n)
                {
                    // Changes while running: a threshold move, the dither muted for a while, and
                    // late on a switch of the limiter and of the effect (crossfaded segments).
                    if (block == 40)
                        fx->params[kMaxiParamThresh].setPending(-20.0f);
                    // Changes are tied to block numbers, so how many take place depends on the
                    // length: the 11025 frames at 44100 Hz end before block 66, while the 48000 at
                    // 192000 Hz go past block 240.
                    if (block == 60)
                        fx->params[kMaxiParamDithMute].setPending(1.0f);
                    if (block == 70)
                        fx->params[kMaxiParamDithMute].setPending(0.0f);
                    if (block == 80)
                        fx->params[kMaxiParamLimitEnable].setPending(s.limiter ? 0.0f : 1.0f);
                    if (block == 95)
                        fx->params[kMaxiParamEnable].setPending(0.0f);
                    if (block == 110)
                        fx->params[kMaxiParamEnable].setPending(1.0f);
                    fx->run(p, p, n);
                    // Reading at every ninth block, from block 0, checks the meters along the way
                    // and not only at the end. Each reading adds eight numbers: three for the
                    // input, three for the output and two for the gain reduction.
                    if (block % 9 == 0)
                    {
                        // Zeroed so that the numbers stored are defined even if a read reports
                        // nothing new and leaves them alone.
                        float a = 0.0f, b = 0.0f;
                        result.readouts.push_back(fx->readInputMeter(&a, &b) ? 1.0f : 0.0f);
                        result.readouts.push_back(a);
                        result.readouts.push_back(b);
                        result.readouts.push_back(fx->readOutputMeter(&a, &b) ? 1.0f : 0.0f);
                        result.readouts.push_back(a);
                        result.readouts.push_back(b);
                        result.readouts.push_back(fx->readGainReduction(&a, &b) ? 1.0f : 0.0f);
                        result.readouts.push_back(a);
                    }
                    ++block;
                });
    delete fx;
    return result;
}
} // namespace

TEST(BitExactTest, MaximizerMatchesTheReferenceChainInEveryCombination)
{
    for (float rate : kRates)
    {
        // About a quarter of a second, and always several thousand windows' worth of blocks.
        const size_t frames = static_cast<size_t>(rate / 4.0f);
        for (int channels = 1; channels <= 2; ++channels)
        {
            // The programme is made once for each rate and channel count, before any effect runs.
            // render copies it, so both effects start from identical samples.
            const auto source = programmeFor(channels, frames, rate);
            for (bool limiter : {true, false})
                for (bool autoRelease : {true, false})
                    for (bool dither : {false, true})
                        for (int bits : {4, 8, 16, 20, 24})
                            for (int shape = 0; shape < kNoiseShapeCount; ++shape)
                            {
                                // Bits and shape matter only with dither; without it one setting.
                                if (!dither && (bits != 16 || shape != 0))
                                    continue;
                                // Mono runs a cross-section of the table.
                                if (channels == 1 && dither && (shape + bits) % 3 != 0)
                                    continue;
                                // The skip above thins only mono with dither: at 16 bits it keeps
                                // shapes 2, 5, 8 and so on, where shape + 16 divides by 3. Stereo
                                // runs every shape at every bit depth.
                                const Setting s = {rate, limiter, autoRelease, dither, bits, shape};
                                SCOPED_TRACE(testing::Message()
                                             << rate << " Hz, " << channels << " ch, limiter " << limiter
                                             << ", auto " << autoRelease << ", dither " << dither << ", bits "
                                             << bits << ", shape " << shape);
                                const Render e = render<MaxiFx>(s, channels, source);
                                const Render r = render<EngineRef::RefMaxiFx>(s, channels, source);
                                // A mismatch here ends only the helper, so the read-outs are still
                                // compared; a difference in those ends the test.
                                expectSame(e.out, r.out);
                                ASSERT_EQ(firstDifference(e.readouts, r.readouts), -1);
                            }
        }
    }
}
