// Linear congruential generator of the dither noise.
#include "LcgRand.h"

#include <cstdlib>

void LcgRandInit(LcgRand* generator)
{
    generator->state = 0;
    LcgRandSetParams(generator);
    // Without an earlier srand call, rand() gives the same seed on every run.
    generator->state = static_cast<uint32_t>(std::rand());
}

// Leaves the state alone, so a seed set earlier survives.
void LcgRandSetParams(LcgRand* generator)
{
    generator->multiplier = kLcgRandMultiplier;
    generator->increment = kLcgRandIncrement;
}

void LcgRandSetSeed(LcgRand* generator, uint32_t seed)
{
    generator->state = seed;
}

void LcgRandClearSeed(LcgRand* generator)
{
    // Zero does not stick: the next draw equals the increment, by default 2787480679.
    generator->state = 0;
}

uint32_t LcgRandNext(LcgRand* generator)
{
    // With the default constants the states repeat only after 2^32 draws.
    generator->state = LcgRandStep(generator->multiplier, generator->increment, generator->state);
    return generator->state;
}

void LcgRandFree(LcgRand* generator)
{
    (void) generator;
}
