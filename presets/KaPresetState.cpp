// The state block's preset section: bytes out, and bytes checked whole on the way in.
#include "KaPresetState.h"

#include <cmath>
#include <cstring>

namespace
{
// Shifting the value out byte by byte puts the lowest byte first on any machine, which is the
// order Reader::u32 puts back together: 258 is stored as 2, 1, 0, 0.
void putU32(juce::MemoryBlock& block, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value & 0xffu), static_cast<uint8_t>((value >> 8) & 0xffu),
                              static_cast<uint8_t>((value >> 16) & 0xffu), static_cast<uint8_t>((value >> 24) & 0xffu)};
    block.append(bytes, sizeof(bytes));
}

void putI32(juce::MemoryBlock& block, int value)
{
    // The cast keeps the two's complement bits, so -1 goes out as four 0xff bytes and Reader::i32
    // turns them back into -1.
    putU32(block, static_cast<uint32_t>(value));
}

void putName(juce::MemoryBlock& block, const std::string& name)
{
    // A name is cut where a C string would end it, and at the longest a reader accepts.
    size_t length = std::strlen(name.c_str());
    // readName refuses a longer name, and with it the whole section, so the limit has to be
    // applied here too.
    if (length > KaPresetState::kMaxNameBytes)
        length = KaPresetState::kMaxNameBytes;
    putU32(block, static_cast<uint32_t>(length));
    block.append(name.data(), length);
}

// Reads forward through the section; every read checks the room left first.
class Reader
{
public:
    Reader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    bool u32(uint32_t& value)
    {
        // at never passes size, so this subtraction cannot wrap, while a sum such as at + count
        // could overflow for a huge count. A failed read leaves the position where it was.
        if (size - at < 4)
            return false;
        value = static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
                (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
        at += 4;
        return true;
    }
    bool i32(int& value)
    {
        uint32_t bits = 0;
        if (!u32(bits))
            return false;
        int32_t signedValue = 0;
        std::memcpy(&signedValue, &bits, sizeof(signedValue));
        value = signedValue;
        return true;
    }
    bool f32(float& value)
    {
        uint32_t bits = 0;
        if (!u32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof(value));
        return true;
    }
    bool bytes(size_t count, std::string& text)
    {
        if (size - at < count)
            return false;
        text.assign(reinterpret_cast<const char*>(data + at), count);
        at += count;
        return true;
    }
    bool atEnd() const { return at == size; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Reads the length and then that many bytes, as putName wrote them; what only goes into the error
// text. A length of 0 is valid and gives an empty name.
bool readName(Reader& reader, std::string& name, const char* what, juce::String& error)
{
    uint32_t length = 0;
    if (!reader.u32(length))
    {
        error = juce::String("truncated before the length of the ") + what;
        return false;
    }
    if (length > KaPresetState::kMaxNameBytes)
    {
        error = juce::String("the ") + what + " is " + juce::String(static_cast<juce::int64>(length)) +
                " bytes long";
        return false;
    }
    if (!reader.bytes(length, name))
    {
        error = juce::String("truncated inside the ") + what;
        return false;
    }
    // putName stops at the first NUL, so it never writes one. A name holding one would look
    // shorter as a C string than its stored length.
    if (name.find('\0') != std::string::npos)
    {
        error = juce::String("the ") + what + " holds a NUL byte";
        return false;
    }
    return true;
}
} // namespace

// Appends to whatever block already holds. The order and widths must match read; with two empty
// names and no values the section is seven 4-byte fields, 28 bytes.
void KaPresetState::write(juce::MemoryBlock& block) const
{
    putU32(block, activeBank == 1 ? 1u : 0u);
    // Bit 0 is modified and bit 1 is otherMarked, so both together give 3, the highest value read
    // accepts.
    putU32(block, (modified ? 1u : 0u) | (otherMarked ? 2u : 0u));
    // Every negative index is stored as -1, because read rejects anything lower.
    putI32(block, shownIndex < 0 ? -1 : shownIndex);
    putName(block, shownName);
    putI32(block, otherIndex < 0 ? -1 : otherIndex);
    putName(block, otherName);
    const size_t count = otherValues.size() < kMaxValues ? otherValues.size() : kMaxValues;
    putU32(block, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &otherValues[i], sizeof(bits));
        putU32(block, bits);
    }
}

// Fields go into state as they are read, so after a false return it may be partly overwritten and
// only error is meaningful. On success error is left untouched.
bool KaPresetState::read(const uint8_t* data, size_t size, KaPresetState& state, juce::String& error)
{
    // A null pointer with size 0 passes here and then fails as truncated at the first u32, before
    // data is dereferenced.
    if (data == nullptr && size > 0)
    {
        error = "no bytes";
        return false;
    }
    Reader reader(data, size);
    uint32_t bank = 0;
    uint32_t mark = 0;
    if (!reader.u32(bank) || !reader.u32(mark) || !reader.i32(state.shownIndex))
    {
        error = "truncated in its head";
        return false;
    }
    if (bank > 1)
    {
        error = "active bank " + juce::String(static_cast<juce::int64>(bank));
        return false;
    }
    if (mark > 3)
    {
        error = "flags " + juce::String(static_cast<juce::int64>(mark));
        return false;
    }
    state.activeBank = static_cast<int>(bank);
    state.modified = (mark & 1u) != 0;
    state.otherMarked = (mark & 2u) != 0;
    if (state.shownIndex < -1)
    {
        error = "shown preset index " + juce::String(state.shownIndex);
        return false;
    }
    if (!readName(reader, state.shownName, "shown name", error))
        return false;
    if (!reader.i32(state.otherIndex))
    {
        error = "truncated before the other bank's preset index";
        return false;
    }
    if (state.otherIndex < -1)
    {
        error = "other bank's preset index " + juce::String(state.otherIndex);
        return false;
    }
    if (!readName(reader, state.otherName, "other bank's name", error))
        return false;
    uint32_t count = 0;
    if (!reader.u32(count))
    {
        error = "truncated before the other bank's value count";
        return false;
    }
    // Checked before the assign below, so a corrupt count cannot ask for a huge allocation.
    if (count > kMaxValues)
    {
        error = "the other bank has " + juce::String(static_cast<juce::int64>(count)) + " values";
        return false;
    }
    state.otherValues.assign(count, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
    {
        float value = 0.0f;
        if (!reader.f32(value))
        {
            error = "truncated inside the other bank's values";
            return false;
        }
        // Infinities are refused as well as NaN, and one such value rejects the whole section.
        if (!std::isfinite(value))
        {
            error = "the other bank's value " + juce::String(static_cast<juce::int64>(i)) + " is not a number";
            return false;
        }
        state.otherValues[i] = value;
    }
    // The section must fill its bytes exactly, so a field added at the end of write makes this
    // reader refuse the result until it reads that field too.
    if (!reader.atEnd())
    {
        error = "bytes follow its end";
        return false;
    }
    return true;
}
