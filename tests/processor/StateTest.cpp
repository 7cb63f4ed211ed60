// The state block: the version-2 layout and byte order, the first version's block, round
// trip, refusal of wrong sizes, of damaged blocks and of values that are not numbers, latency
// after a restore, and the single program.
#include "ProcessorTestSupport.h"

#include "KaParameter.h"
#include "KaPluginPresetMgr.h"
#include "KaPreset.h"
#include "KaPresetMgr.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
std::vector<uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    // An empty block gives an empty vector, since both ends of the range are then the same
    // pointer. The bytes are copied, so the result outlives the block.
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(data, data + block.getSize());
}

// Little-endian bytes of a float, built without the code under test.
void putFloatLE(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    // memcpy takes the bit pattern without converting the number, and the shifts put the low byte
    // first whatever the machine's own order: 1.0f becomes 00 00 80 3f. The vector must already
    // reach offset + 4, as nothing is appended.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
}

// Each byte is widened before the shift, since a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int. The bytes 0b 00 00 00 give 11.
uint32_t getU32LE(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[offset + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

float getFloatLE(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[offset + static_cast<size_t>(i)]) << (8 * i);
    // The collected bits are copied, not cast: a cast would turn 0x3f800000 into the number
    // 1065353216 instead of 1.0.
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}
} // namespace

class StateTest : public StartedProcessorTest
{
protected:
    // Every call asks the processor for a new block, so it reflects the values of that moment and
    // also adds a getRawStateInformation line to the captured log.
    std::vector<uint8_t> state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        return bytesOf(block);
    }
};

TEST_F(StateTest, FreshInstanceWritesVersionTwoWithTheValuesAndThePresetState)
{
    const std::vector<uint8_t> bytes = state();
    // Head, eleven values, the section's length, then the section of a fresh instance: bank
    // A, no mark, "Default" shown, bank B "Default" with the preset's plain values.
    const size_t sectionSize = 28 + 7 + 7 + 4 * 11;
    // Seven four-byte fields, two names of seven letters and eleven floats make a section of 86
    // bytes, and 12 + 44 + 4 + 86 gives 146 for the block. The check is an ASSERT because the
    // reads below index without a bounds check.
    ASSERT_EQ(bytes.size(), 12 + 44 + 4 + sectionSize);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "Ov6S");
    EXPECT_EQ(getU32LE(bytes, 4), 2u);
    EXPECT_EQ(getU32LE(bytes, 8), 11u);
    // These are normalised values. The threshold runs from -36 to 0 dB, so the default of -6 dB is
    // stored as 30 / 36 = 0.833333.
    const float expected[11] = {1, 1, 0.833333f, 0.666667f, 0.997499f, 0, 0.6f, 0.272727f, 0, 1, 0};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_NEAR(getFloatLE(bytes, 12 + 4 * i), expected[i], 1e-6) << i;
    // 1.0f is 0x3f800000.
    EXPECT_EQ(bytes[12], 0x00);
    EXPECT_EQ(bytes[14], 0x80);
    EXPECT_EQ(bytes[15], 0x3f);
    EXPECT_EQ(getU32LE(bytes, 56), sectionSize);
    const size_t at = 60;
    EXPECT_EQ(getU32LE(bytes, at), 0u);             // bank A
    EXPECT_EQ(getU32LE(bytes, at + 4), 0u);         // no marks
    EXPECT_EQ(getU32LE(bytes, at + 8), 0u);         // "Default" is preset 0
    EXPECT_EQ(getU32LE(bytes, at + 12), 7u);
    EXPECT_EQ(std::string(bytes.begin() + at + 16, bytes.begin() + at + 23), "Default");
    // Names have no terminator, so each later offset moves with the length before it: the text
    // starts at 16, and seven letters put the next field at 23.
    EXPECT_EQ(getU32LE(bytes, at + 23), 0u);
    EXPECT_EQ(getU32LE(bytes, at + 27), 7u);
    EXPECT_EQ(std::string(bytes.begin() + at + 31, bytes.begin() + at + 38), "Default");
    EXPECT_EQ(getU32LE(bytes, at + 38), 11u);
    // Bank B is stored in plain units, unlike the values in the head: the same threshold is -6
    // here and 0.833333 there.
    const float plain[11] = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1, 0};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(getFloatLE(bytes, at + 42 + 4 * i), plain[i]) << i;
    EXPECT_EQ(capture->count("getRawStateInformation"), 1);
}

TEST_F(StateTest, ReadersOfTheFirstVersionRefuseTheNewBlockBySize)
{
    // The first version's reader took exactly 4 x 10 bytes and refused every other size.
    EXPECT_NE(state().size(), 40u);
    // Even with empty names the preset section alone is longer than the old block's values.
    processor->getPluginPresetMgr()->setActiveBankName("");
    // With both names empty the section still has 28 + 44 = 72 bytes, which makes 132 for the
    // whole block.
    processor->getPluginPresetMgr()->getBankSet(1)->name[0] = '\0';
    EXPECT_GT(state().size(), 40u);
}

TEST_F(StateTest, ABlockOfTheFirstVersionRestores)
{
    // As the first version wrote it: ten normalised floats, little-endian, no head.
    const uint8_t legacy[40] = {
        0x00, 0x00, 0x80, 0x3f, // Enable 1
        0x00, 0x00, 0x00, 0x00, // Limiter Enable 0
        0x00, 0x00, 0x00, 0x3f, // Threshold 0.5 (-18 dB)
        0x00, 0x00, 0x80, 0x3e, // Release 0.25
        0x00, 0x00, 0x40, 0x3f, // Output Level 0.75
        0x00, 0x00, 0x80, 0x3f, // Dither Enable 1
        0x00, 0x00, 0x80, 0x3f, // Bits 1 (24)
        0x00, 0x00, 0x00, 0x00, // Noise Shape 0
        0x00, 0x00, 0x80, 0x3f, // Mute Dither 1
        0x00, 0x00, 0x00, 0x00, // Auto Release 0
    };
    // This block has neither magic nor version, so its length of 40 bytes is what sets it apart. A
    // threshold of 0.5 becomes -36 + 0.5 x 36 = -18 dB.
    processor->setStateInformation(legacy, sizeof(legacy));
    EXPECT_EQ(processor->getParam(1)->getPlainValue(), 0.0f);
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -18.0f);
    EXPECT_EQ(processor->getParam(5)->getPlainValue(), 1.0f);
    EXPECT_EQ(processor->getParam(6)->getPlainValue(), 24.0f);
    EXPECT_EQ(processor->getParam(7)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getParam(8)->getPlainValue(), 1.0f);
    EXPECT_EQ(processor->getParam(9)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 0);
    EXPECT_EQ(capture->count("setRawStateInformation, size 40"), 1);
    // The text with a colon begins the refusal messages, while the one with ", size" is written
    // for an accepted block too. A count of 0 therefore means that nothing was refused.
    EXPECT_EQ(capture->count("setRawStateInformation:"), 0);
}

TEST_F(StateTest, RoundTripRestoresEveryValue)
{
    const float set[11] = {0, 0, 0.1f, 0.9f, 0.3f, 1, 0.75f, 0.5f, 1, 0, 1};
    for (int i = 0; i < 11; ++i)
        processor->getParam(i)->setValue(set[i]);
    // The plain values are read back after setting, because a discrete parameter may have moved to
    // its nearest step. The comparison needs what was really stored, not the numbers that were
    // passed in.
    const std::vector<float> written = plainValues(*processor);
    const std::vector<uint8_t> bytes = state();

    auto other = makeProcessor();
    other->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    const std::vector<float> read = plainValues(*other);
    for (int i = 0; i < 11; ++i)
    {
        // Discrete values land on the same step again and must match exactly. Continuous ones go
        // from plain to normalised and back, which can change the last bits.
        if (other->getParam(i)->isDiscrete())
            EXPECT_EQ(read[static_cast<size_t>(i)], written[static_cast<size_t>(i)]) << i;
        else
            EXPECT_FLOAT_EQ(read[static_cast<size_t>(i)], written[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(StateTest, WrongSizesAreRefusedWholeAndTheLatencyStillReported)
{
    const std::vector<float> before = plainValues(*processor);
    std::vector<uint8_t> big(48, 0);
    // 44 bytes: eleven values without a head, which no released build wrote.
    for (const int size : {0, 4, 39, 44, 48})
    {
        // The buffer holds zeros, so a block taken by mistake would pull the values to the bottom
        // of their ranges and show up below. Size 0 comes with a null pointer.
        processor->setStateInformation(size > 0 ? big.data() : nullptr, size);
        // count matches part of a message, so the order of the sizes matters: with 44 or 48 ahead
        // of 4, the text for size 4 would find their messages as well.
        EXPECT_EQ(capture->count("setRawStateInformation: unexpected state size " + std::to_string(size)), 1)
            << size;
        EXPECT_EQ(plainValues(*processor), before) << size;
    }
    // The restore path re-reports: a limiter switched off by automation shows up here.
    processor->getParam(1)->setValue(0.0f);
    // setValue alone changes the parameter but leaves the reported latency at its old 144.
    EXPECT_EQ(processor->getLatencySamples(), 144);
    // 39 bytes are one short of a valid block. The restore is refused, yet it must still report
    // the latency of the limiter that is now off.
    processor->setStateInformation(big.data(), 39);
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

TEST_F(StateTest, BlockWithANonFiniteValueIsRefusedWhole)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float value : bad)
    {
        std::vector<uint8_t> bytes(40, 0);
        // Starting from the current values keeps the block valid except for what is patched in
        // next.
        for (int i = 0; i < 10; ++i)
            putFloatLE(bytes, 4 * static_cast<size_t>(i), processor->getParam(i)->getValue());
        putFloatLE(bytes, 0, 0.0f); // Enable off: must not be applied either
        putFloatLE(bytes, 8, 0.0f); // Threshold -36
        // Offset 36 is value 9, the last one. The two changed values stand before it, so a reader
        // that applies values while it checks them would already have moved Enable and Threshold.
        putFloatLE(bytes, 36, value);
        const std::vector<float> before = plainValues(*processor);
        // The captured messages add up over the three rounds, so each round compares with the
        // count taken just before it.
        const int errors = capture->count("setRawStateInformation: value 9 is not a number, state ignored");
        processor->setStateInformation(bytes.data(), 40);
        EXPECT_EQ(plainValues(*processor), before);
        EXPECT_EQ(capture->count("setRawStateInformation: value 9 is not a number, state ignored") - errors,
                  1);
    }
}

TEST_F(StateTest, LimiterOffInTheBlockMakesTheLatencyZeroAtOnce)
{
    std::vector<uint8_t> bytes = state();
    // Offset 16 is value 1, Limiter Enable. The rest of the block stays as the processor wrote it,
    // so the latency can change only through this value.
    putFloatLE(bytes, 12 + 4, 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);
    processor->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(processor->getLatencySamples(), 0);
    putFloatLE(bytes, 12 + 4, 1.0f);
    processor->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(processor->getLatencySamples(), 144);
}

namespace
{
// Overwrites four bytes in place and leaves the length alone, so the vector must already reach
// offset + 4.
void putU32LE(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A version-2 block built by hand: the given normalised values and an empty preset section.
std::vector<uint8_t> handBuiltBlock(const std::vector<float>& values)
{
    // The 16 bytes are magic, version, value count and section length, so nine values make 52
    // bytes. Six values would make 40, the length of the first version's block.
    std::vector<uint8_t> bytes(16 + 4 * values.size(), 0);
    bytes[0] = 'O';
    bytes[1] = 'v';
    bytes[2] = '6';
    bytes[3] = 'S';
    putU32LE(bytes, 4, 2);
    putU32LE(bytes, 8, static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        putFloatLE(bytes, 12 + 4 * i, values[i]);
    // A section length of 0 stands for no preset data, and the block ends right behind it.
    putU32LE(bytes, 12 + 4 * values.size(), 0);
    return bytes;
}
} // namespace

TEST_F(StateTest, FewerValuesLeaveTheRestAtTheirDefaultsAndMoreAreIgnored)
{
    // A block from a build with fewer parameters: the newer ones take their defaults.
    processor->getParam(9)->setValue(0.0f);
    // Parameters 8 to 10 are moved away from their defaults of 0, 1 and 0 first. Otherwise a
    // restore that left the missing ones untouched would pass as well.
    processor->getParam(8)->setValue(1.0f);
    processor->getParam(10)->setValue(1.0f);
    std::vector<uint8_t> nine = handBuiltBlock({1, 1, 0.5f, 0.5f, 0.5f, 1, 1, 0, 0});
    processor->setStateInformation(nine.data(), static_cast<int>(nine.size()));
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -18.0f);
    EXPECT_EQ(processor->getParam(8)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getParam(9)->getPlainValue(), 1.0f);  // "Default": Auto Release on
    EXPECT_EQ(processor->getParam(10)->getPlainValue(), 0.0f); // "Default": True Peak off

    // A block from a build with one parameter more: the first ones are read.
    std::vector<uint8_t> more = handBuiltBlock({1, 1, 0.25f, 0.5f, 0.5f, 0, 0, 0, 1, 0, 1, 1});
    processor->setStateInformation(more.data(), static_cast<int>(more.size()));
    // 0.25 gives -36 + 0.25 x 36 = -27 dB. The twelfth value has no parameter here and is skipped
    // without an error.
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -27.0f);
    EXPECT_EQ(processor->getParam(8)->getPlainValue(), 1.0f);
    EXPECT_EQ(processor->getParam(9)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getParam(10)->getPlainValue(), 1.0f);
    EXPECT_EQ(capture->count("setRawStateInformation:"), 0);
}

// Bank B active with a preset of its own and one edit, bank A another preset.
class PresetStateTest : public StateTest
{
protected:
    KaPluginPresetMgr& model() { return *processor->getPluginPresetMgr(); }
    KaPresetMgr& section() { return *processor->getMainPresetSection(); }

    // The order matters: preset 1 is chosen while bank A is active, and preset 2 and the edit come
    // after the switch, so they belong to bank B. The edit moves the threshold away from the
    // preset, and the refreshed name then carries the star.
    void leaveBankBEdited()
    {
        section().selectPreset(1);
        model().selectBankB();
        section().selectPreset(2);
        processor->setParamPlainNotifying(2, -20.0f);
        model().updatePresetNames();
    }
    // A copy of what a restore can change: values, active bank, both names and the inactive bank.
    // It holds no pointers into the processor, so an earlier snapshot stays as it was.
    struct Seen
    {
        std::vector<float> values;
        int bank;
        std::string name;
        std::string otherName;
        std::vector<float> other;
        // The floats are compared exactly. A NaN is unequal even to itself, so one that slipped in
        // would make the comparison fail too.
        bool operator==(const Seen& o) const
        {
            return values == o.values && bank == o.bank && name == o.name && otherName == o.otherName &&
                   other == o.other;
        }
    };
    Seen seen()
    {
        // The bank that is not active: set 0 while bank 1 is active, otherwise set 1.
        const KaPreset* other = model().getBankSet(model().getActiveBank() == 1 ? 0 : 1);
        return {plainValues(*processor), model().getActiveBank(), model().getActiveBankName(), other->name,
                std::vector<float>(other->params, other->params + other->numparam)};
    }
};

TEST_F(PresetStateTest, DamagedBlocksChangeNothingAndAreLoggedAtError)
{
    leaveBankBEdited();
    const std::vector<uint8_t> good = state();
    ASSERT_EQ(seen().name, "DVD Mastering*");
    // Something else is shown when the damaged blocks arrive.
    model().selectBankA();
    // The processor now differs from the good block in bank, name and values, so even a partly
    // applied block would change the snapshot.
    processor->setParamPlainNotifying(3, 500.0f);
    const Seen before = seen();
    // Guards against an empty snapshot, with which the comparisons below would prove nothing.
    ASSERT_FALSE(before == Seen{});

    const size_t lengthAt = 12 + 4 * static_cast<size_t>(processor->getNumParams());
    const size_t section = lengthAt + 4;
    const uint32_t shownLength = getU32LE(good, section + 12);
    // Skips 16 bytes to the shown name, the name itself, two fields, the other name's length
    // having just been read from the second, and then that name. In a fresh block with two names
    // of seven letters this is 60 + 24 + 7 + 7 = 98.
    const size_t otherCount = section + 24 + shownLength + getU32LE(good, section + 20 + shownLength);
    struct Damage
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Each entry spoils one field of a block that is otherwise good, so only the check of that
    // field can refuse it. 0xfffffffe is -2 when read as a signed number.
    const Damage damages[] = {
        {"unknown version", 4, 3},
        {"too many values for the block", 8, static_cast<uint32_t>(processor->getNumParams()) + 1},
        {"a huge value count", 8, 0xffffffffu},
        {"section longer than the block", lengthAt, getU32LE(good, lengthAt) + 1},
        {"section shorter than the block", lengthAt, getU32LE(good, lengthAt) - 1},
        {"active bank 2", section, 2},
        {"unknown flag", section + 4, 4},
        {"shown index -2", section + 8, 0xfffffffeu},
        {"shown name longer than the section", section + 12, 5000},
        {"shown name one byte too long", section + 12, shownLength + 1},
        {"other bank value count too large", otherCount, static_cast<uint32_t>(processor->getNumParams()) + 1},
    };
    int errors = capture->count("setRawStateInformation:");
    for (const Damage& d : damages)
    {
        std::vector<uint8_t> bytes = good;
        putU32LE(bytes, d.offset, d.value);
        processor->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(seen() == before) << d.what;
        // Exactly one error for each block: a silent refusal fails here, and so does one that is
        // reported twice.
        EXPECT_EQ(capture->count("setRawStateInformation:") - errors, 1) << d.what;
        errors = capture->count("setRawStateInformation:");
    }

    // Takes the bytes by value, so the caller's block stays its own, but captures the error count
    // by reference, so that each call moves the baseline on for the next one.
    auto expectRefused = [&](std::vector<uint8_t> bytes, const char* what) {
        processor->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(seen() == before) << what;
        EXPECT_EQ(capture->count("setRawStateInformation:") - errors, 1) << what;
        errors = capture->count("setRawStateInformation:");
    };
    std::vector<uint8_t> bytes = good;
    bytes[section + 16] = '\0';
    expectRefused(bytes, "NUL in the shown name");
    bytes = good;
    // The section ends the block and the other bank's values end the section, so the last four
    // bytes are the last of those values.
    putFloatLE(bytes, bytes.size() - 4, std::numeric_limits<float>::quiet_NaN());
    expectRefused(bytes, "NaN in the other bank");
    bytes = good;
    putFloatLE(bytes, 12 + 4 * 2, std::numeric_limits<float>::infinity());
    expectRefused(bytes, "infinite parameter value");
    bytes = good;
    bytes.push_back(0);
    expectRefused(bytes, "a byte behind the block");
    bytes = good;
    bytes.push_back(0);
    // With the stored length raised as well, section and block agree again. Only a reader that
    // checks that nothing is left after the last value can refuse this one.
    putU32LE(bytes, lengthAt, getU32LE(good, lengthAt) + 1);
    expectRefused(bytes, "a byte behind the section's last value");
    bytes = good;
    bytes[0] = 'X';
    expectRefused(bytes, "no magic");

    // Cut anywhere, the block is refused whole.
    for (size_t size = 0; size < good.size(); ++size)
    {
        // The lengths include 40, the size of a first-version block. That cut must be refused too,
        // so the length alone cannot decide which version a block has.
        processor->setStateInformation(size > 0 ? good.data() : nullptr, static_cast<int>(size));
        EXPECT_TRUE(seen() == before) << size;
    }
    // One error for every length from 0 up to one byte less than the whole block.
    EXPECT_EQ(capture->count("setRawStateInformation:") - errors, static_cast<int>(good.size()));

    // The undamaged block still restores.
    processor->setStateInformation(good.data(), static_cast<int>(good.size()));
    // Shows that the refusals came from the damage and left the processor able to restore.
    EXPECT_EQ(seen().name, "DVD Mastering*");
    EXPECT_EQ(seen().bank, 1);
}

TEST_F(StateTest, ABlockFromBeforeTruePeakRestoresItsTenValuesAndTurnsTruePeakOff)
{
    // The 40-byte block, as the build before "True Peak" wrote it: Threshold -18 dB.
    std::vector<uint8_t> bytes(40, 0);
    for (int i = 0; i < 10; ++i)
        putFloatLE(bytes, 4 * static_cast<size_t>(i), processor->getParam(i)->getValue());
    // Offset 8 is value 2, and 0.5 lies halfway between -36 and 0 dB.
    putFloatLE(bytes, 8, 0.5f);
    processor->setParamNormalisedNotifying(10, 1.0f);
    // True Peak adds 22 samples, 166 in total. Unlike setValue, the notifying setter has the new
    // latency reported at once.
    EXPECT_EQ(processor->getLatencySamples(), 144 + 22);
    processor->setStateInformation(bytes.data(), 40);
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -18.0f);
    // The old block says nothing about parameter 10, so it must go to its default of 0 and not
    // keep the 1 set above. The latency then loses the 22 samples again.
    EXPECT_EQ(processor->getParam(10)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);
}

TEST_F(StateTest, OneProgramNamedDefault)
{
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    // The index is not looked at: valid, negative and far too large ones get the same name.
    for (const int index : {0, 1, -1, 99})
        EXPECT_EQ(processor->getProgramName(index), "Default") << index;
    // Renaming and switching are accepted and have no effect, so a host that tries either still
    // finds program 0 named "Default".
    processor->changeProgramName(0, "Other");
    processor->setCurrentProgram(3);
    EXPECT_EQ(processor->getProgramName(0), "Default");
    EXPECT_EQ(processor->getCurrentProgram(), 0);
}
