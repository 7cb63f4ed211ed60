// 32-bit linear congruential random generator: state = multiplier x state + increment
// (mod 2^32). The dither draws two values per sample for its triangular noise and embeds the
// same three fields in its own record. Used on the thread of its owner (the audio thread).
#pragma once

#include <cstdint>

constexpr uint32_t kLcgRandMultiplier = 0x6f31bd35u; // 1865530677
constexpr uint32_t kLcgRandIncrement = 0xa6259467u;  // 2787480679

struct LcgRand
{
    uint32_t multiplier;
    uint32_t increment;
    uint32_t state;
};

// Constants set, then the state seeded from the C library's rand().
void LcgRandInit(LcgRand* generator);
// Multiplier and increment set back to the two constants.
void LcgRandSetParams(LcgRand* generator);
void LcgRandSetSeed(LcgRand* generator, uint32_t seed);
// State 0.
void LcgRandClearSeed(LcgRand* generator);
// Steps the state and returns the new state.
uint32_t LcgRandNext(LcgRand* generator);
// Owns nothing; present for symmetry with the other modules.
void LcgRandFree(LcgRand* generator);

// One step of the recurrence, for records that embed the fields.
inline uint32_t LcgRandStep(uint32_t multiplier, uint32_t increment, uint32_t state)
{
    return multiplier * state + increment;
}
