// Random generator: the fixed sequence, seeding and constants.
#include "LcgRand.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Checks the generator by exact values: a draw multiplies the state by one constant, adds another
// and keeps the low 32 bits, and the new state is also the value returned. The tests set the state
// by seeding or clearing it, then compare draws with known numbers, a 64-bit calculation or a
// second generator.
TEST(LcgRand, SequenceFromStateZero)
{
    LcgRand g;
    LcgRandInit(&g);
    LcgRandClearSeed(&g);
    // Known values of the recurrence with multiplier 0x6f31bd35 and increment 0xa6259467.
    EXPECT_EQ(LcgRandNext(&g), 0xa6259467u);
    EXPECT_EQ(LcgRandNext(&g), 0xdb3458bau);
    EXPECT_EQ(LcgRandNext(&g), 0x4f1744e9u);
    EXPECT_EQ(g.state, 0x4f1744e9u);
}

TEST(LcgRand, StepIsModuloTwoToThe32)
{
    LcgRand g;
    LcgRandInit(&g);
    for (uint32_t seed : {0u, 1u, 0x80000000u, 0xffffffffu, 0x12345678u})
    {
        LcgRandSetSeed(&g, seed);
        // The 64-bit product cannot overflow; seed 1 gives 4653011356, which the mask cuts to
        // 358044060.
        uint64_t wide = (uint64_t{1865530677u} * seed + 2787480679u) & 0xffffffffu;
        EXPECT_EQ(LcgRandNext(&g), static_cast<uint32_t>(wide)) << seed;
    }
}

TEST(LcgRand, InitSetsConstantsAndSeedsFromRand)
{
    std::srand(1234);
    const uint32_t expected = static_cast<uint32_t>(std::rand());
    std::srand(1234);
    LcgRand g{1, 2, 3};
    LcgRandInit(&g);
    EXPECT_EQ(g.multiplier, 0x6f31bd35u);
    EXPECT_EQ(g.increment, 0xa6259467u);
    EXPECT_EQ(g.state, expected);
}

TEST(LcgRand, SetParamsRestoresConstantsAndKeepsState)
{
    LcgRand g{5, 6, 42};
    LcgRandSetParams(&g);
    EXPECT_EQ(g.multiplier, 0x6f31bd35u);
    EXPECT_EQ(g.increment, 0xa6259467u);
    EXPECT_EQ(g.state, 42u);
    LcgRandFree(&g);
}

TEST(LcgRand, SameSeedSameSequence)
{
    LcgRand a, b;
    LcgRandInit(&a);
    LcgRandInit(&b);
    LcgRandSetSeed(&a, 99);
    LcgRandSetSeed(&b, 99);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(LcgRandNext(&a), LcgRandNext(&b));
    LcgRandSetSeed(&a, 99);
    uint32_t first = LcgRandNext(&a);
    LcgRandSetSeed(&b, 100);
    // The multiplier is odd, so one step takes different states to different results.
    EXPECT_NE(first, LcgRandNext(&b));
}
