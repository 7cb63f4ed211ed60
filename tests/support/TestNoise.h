// A small, fast, seeded noise source for test signals (xorshift32). Test thread only.
#pragma once

#include <cstdint>

namespace TestSupport
{
struct Noise
{
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    // Uniform in [-1, 1).
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};
} // namespace TestSupport
