// The state block: layout and byte order, round trip, refusal of wrong sizes and of values
// that are not numbers, latency after a restore, and the single program.
#include "ProcessorTestSupport.h"

#include "KaParameter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
std::vector<uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(data, data + block.getSize());
}

// Little-endian bytes of a float, built without the code under test.
void putFloatLE(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
}

float getFloatLE(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[offset + static_cast<size_t>(i)]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}
} // namespace

class StateTest : public StartedProcessorTest
{
protected:
    std::vector<uint8_t> state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation(block);
        return bytesOf(block);
    }
};

TEST_F(StateTest, FreshInstanceWritesTheDefaultValuesLittleEndian)
{
    const std::vector<uint8_t> bytes = state();
    ASSERT_EQ(bytes.size(), 44u);
    const float expected[11] = {1, 1, 0.833333f, 0.666667f, 0.997499f, 0, 0.6f, 0.272727f, 0, 1, 0};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_NEAR(getFloatLE(bytes, 4 * i), expected[i], 1e-6) << i;
    // 1.0f is 0x3f800000.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x80);
    EXPECT_EQ(bytes[3], 0x3f);
    EXPECT_EQ(capture->count("getRawStateInformation"), 1);
}

TEST_F(StateTest, HandBuiltBlockIsReadLittleEndian)
{
    std::vector<uint8_t> bytes = state();
    putFloatLE(bytes, 8, 0.5f);  // Threshold -18 dB
    putFloatLE(bytes, 24, 1.0f); // Bits 24
    putFloatLE(bytes, 28, 0.0f); // Noise Shape 0
    putFloatLE(bytes, 20, 1.0f); // Dither Enable on
    processor->setStateInformation(bytes.data(), 40);
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -18.0f);
    EXPECT_EQ(processor->getParam(6)->getPlainValue(), 24.0f);
    EXPECT_EQ(processor->getParam(7)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getParam(5)->getPlainValue(), 1.0f);
    EXPECT_EQ(capture->count("setRawStateInformation, size 40"), 1);
}

TEST_F(StateTest, RoundTripRestoresEveryValue)
{
    const float set[11] = {0, 0, 0.1f, 0.9f, 0.3f, 1, 0.75f, 0.5f, 1, 0, 1};
    for (int i = 0; i < 11; ++i)
        processor->getParam(i)->setValue(set[i]);
    const std::vector<float> written = plainValues(*processor);
    const std::vector<uint8_t> bytes = state();

    auto other = makeProcessor();
    other->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    const std::vector<float> read = plainValues(*other);
    for (int i = 0; i < 11; ++i)
    {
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
    for (const int size : {0, 4, 39, 48})
    {
        processor->setStateInformation(size > 0 ? big.data() : nullptr, size);
        EXPECT_EQ(capture->count("setRawStateInformation: unexpected state size " + std::to_string(size)), 1)
            << size;
        EXPECT_EQ(plainValues(*processor), before) << size;
    }
    // The restore path re-reports: a limiter switched off by automation shows up here.
    processor->getParam(1)->setValue(0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);
    processor->setStateInformation(big.data(), 39);
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

TEST_F(StateTest, BlockWithANonFiniteValueIsRefusedWhole)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float value : bad)
    {
        std::vector<uint8_t> bytes = state();
        putFloatLE(bytes, 0, 0.0f); // Enable off: must not be applied either
        putFloatLE(bytes, 8, 0.0f); // Threshold -36
        putFloatLE(bytes, 36, value);
        const std::vector<float> before = plainValues(*processor);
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
    putFloatLE(bytes, 4, 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);
    processor->setStateInformation(bytes.data(), 40);
    EXPECT_EQ(processor->getLatencySamples(), 0);
    putFloatLE(bytes, 4, 1.0f);
    processor->setStateInformation(bytes.data(), 40);
    EXPECT_EQ(processor->getLatencySamples(), 144);
}

TEST_F(StateTest, ABlockFromBeforeTruePeakRestoresItsTenValuesAndTurnsTruePeakOff)
{
    // Today's 40-byte block, as the build before "True Peak" wrote it: Threshold -18 dB.
    std::vector<uint8_t> bytes = state();
    bytes.resize(40);
    putFloatLE(bytes, 8, 0.5f);
    processor->setParamNormalisedNotifying(10, 1.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144 + 22);
    processor->setStateInformation(bytes.data(), 40);
    EXPECT_FLOAT_EQ(processor->getParam(2)->getPlainValue(), -18.0f);
    EXPECT_EQ(processor->getParam(10)->getPlainValue(), 0.0f);
    EXPECT_EQ(processor->getLatencySamples(), 144);
}

TEST_F(StateTest, OneProgramNamedDefault)
{
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    for (const int index : {0, 1, -1, 99})
        EXPECT_EQ(processor->getProgramName(index), "Default") << index;
    processor->changeProgramName(0, "Other");
    processor->setCurrentProgram(3);
    EXPECT_EQ(processor->getProgramName(0), "Default");
    EXPECT_EQ(processor->getCurrentProgram(), 0);
}
