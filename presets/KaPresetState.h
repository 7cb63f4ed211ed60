// The preset state that the state block carries behind the parameter values: the shown
// preset's name and modified mark, the active bank, and the other bank's name and plain
// values. Written and read here as bytes; the plug-in preset manager captures and restores
// it. Byte layout (little-endian; the section's length is the state block's business):
//
//   offset      size  content
//   0           4     uint32 active bank: 0 = A, 1 = B
//   4           4     uint32 flags: bit 0 the shown preset is modified (its name shows the
//                            mark "*"), bit 1 the other bank's name carries that mark; the
//                            other bits 0
//   8           4     int32  index of the shown preset in the main list (factory first), -1
//                            when none; a hint only, the name decides
//   12          4     uint32 S, byte length of the shown name
//   16          S     the shown name's bytes as typed (UTF-8), without the mark, no NUL
//   16+S        4     int32  index hint of the other bank's preset, -1 when none
//   20+S        4     uint32 T, byte length of the other bank's name
//   24+S        T     the other bank's name's bytes, without the mark of bit 1, no NUL
//   24+S+T      4     uint32 M, number of the other bank's plain values
//   28+S+T      4 x M float32 plain values of the other bank, in parameter order
//
// The whole section is exactly 28 + S + T + 4M bytes. Any thread; no shared state.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KaPresetState
{
    int activeBank = 0;
    bool modified = false;
    bool otherMarked = false;
    int shownIndex = -1;
    std::string shownName;
    int otherIndex = -1;
    std::string otherName;
    std::vector<float> otherValues;

    // Longest name and largest value count a section may hold; anything above is damage.
    static constexpr uint32_t kMaxNameBytes = 4096;
    static constexpr uint32_t kMaxValues = 4096;

    // Appends the section's bytes to block.
    void write(juce::MemoryBlock& block) const;
    // Reads a section of exactly size bytes into state. False, with the reason in error,
    // when the section is damaged in any way; state is then unspecified.
    static bool read(const uint8_t* data, size_t size, KaPresetState& state, juce::String& error);
};
