// Display texts and parses of the parameter formats, in the "C" locale and under a comma locale.
#include "FxUIParamFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Runs two shared tables, one from values to texts and one from texts to values, first in the
// start-up locale and again while LC_NUMERIC uses a comma, so a locale-dependent decimal point
// shows up as a failed row. Text rows pass through textOf to FxUIParamFormat::getText, while parse
// rows call the callback directly with a null format. The later tests build small formats in place
// to pin which slot wins, how units are joined and where a text is cut. CommaLocale changes
// process-wide state, so its object must stay alive while the tables run.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Returns the text as a std::string, so a comparison with a literal compares characters and not
// pointers.
std::string textOf(const FxUIParamFormat* format, float value)
{
    char buffer[kFxUIParamTextSize];
    // Preloading "X" makes a call that leaves the buffer untouched visible: the null-format test
    // expects "", which it gets only if getText really writes a terminator.
    buffer[0] = 'X';
    buffer[1] = '\0';
    FxUIParamFormat::getText(format, value, buffer, sizeof(buffer));
    return buffer;
}

struct TextCase
{
    const FxUIParamFormat* format;
    float value;
    const char* expected;
};

const TextCase kTextCases[] = {
    // The product's formats.
    {&kFxFmtDb, -6.0f, "-6.0 dB"},
    {&kFxFmtDb, -0.01f, "-0.0 dB"},
    {&kFxFmtDb, -36.0f, "-36.0 dB"},
    {&kFxFmtRelease, 1000.0f, "1000 ms"},
    {&kFxFmtRelease, 50.0f, "50 ms"},
    {&kFxFmtSwitch, 0.49f, "Off"},
    {&kFxFmtSwitch, 0.5f, "On"},
    {&kFxFmtSwitch, 1.0f, "On"},
    {&kFxFmtSwitch, 0.0f, "Off"},
    {&kFxFmtSwitch, kNaN, "Off"},
    {&kFxFmtBits, 16.0f, "16"},
    {&kFxFmtBits, 24.0f, "24"},
    {&kFxFmtNoiseShape, 0.0f, "Flat"},
    {&kFxFmtNoiseShape, 1.0f, "44.1 kHz Shape1"},
    {&kFxFmtNoiseShape, 6.0f, "44.1 kHz Shape3 Ultra"},
    {&kFxFmtNoiseShape, 11.7f, "96 kHz Ultra"},
    {&kFxFmtNoiseShape, 12.0f, "unknown"},
    {&kFxFmtNoiseShape, -1.0f, "unknown"},
    {&kFxFmtNoiseShape, 1e30f, "unknown"},
    {&kFxFmtNoiseShape, kNaN, "unknown"},
    {&kFxFmtDitherBitsChoice, 2.0f, "16 bits"},
    {&kFxFmtDitherBitsChoice, 9.0f, "24 bits"},
    {&kFxFmtDitherBitsChoice, -3.0f, "4 bits"},
    {&kFxFmtDitherBitsChoice, kNaN, "4 bits"},
    // The stock formats.
    {&kFxStockFormats[0], 0.5f, "0.50 ms"},
    {&kFxStockFormats[0], 5.0f, "5.0 ms"},
    {&kFxStockFormats[0], 50.0f, "50 ms"},
    {&kFxStockFormats[1], 0.0f, "Off"},
    {&kFxStockFormats[1], 1.5f, "Bypass"},
    {&kFxStockFormats[1], 2.0f, "On"},
    {&kFxStockFormats[1], 3.0f, "Off"},
    {&kFxStockFormats[2], 440.0f, "440 Hz"},
    {&kFxStockFormats[2], 1500.0f, "1.50 kHz"},
    {&kFxStockFormats[2], 12000.0f, "12.0 kHz"},
    {&kFxStockFormats[3], 1.3f, "1.3 sec"},
    {&kFxStockFormats[4], 0.25f, "25 %"},
    {&kFxStockFormats[5], 9.994f, "9.99 Hz"},
    {&kFxStockFormats[5], 9.996f, "10.0 Hz"},
    {&kFxStockFormats[5], 99.96f, "100 Hz"},
    {&kFxStockFormats[6], -6.0f, "-6.0 dB"},
    {&kFxStockFormats[7], 1.5f, "x1.50"},
    {&kFxStockFormats[8], 0.25f, "0.250 sec"},
    {&kFxStockFormats[9], 0.125f, "0.125"},
    {&kFxStockFormats[10], 4.0f, "1:4.0"},
    {&kFxStockFormats[11], 1.5f, "1.500 oct"},
    {&kFxStockFormats[12], -3.5f, "-3.5 cents"},
    {&kFxStockFormats[13], 5.0f, "Lopass"},
    {&kFxStockFormats[13], 15.0f, "Res HS"},
    {&kFxStockFormats[13], -2.0f, "P-metric"},
    {&kFxStockFormats[14], 2.0f, "2.0:1"},
    {&kFxStockFormats[15], 0.05f, "50 ms"},
    {&kFxStockFormats[16], 50.0f, "50 %"},
    {&kFxStockFormats[17], 0.0f, "mono"},
    {&kFxStockFormats[17], 0.5f, "stereo"},
    {&kFxStockFormats[17], 1.0f, "max"},
    {&kFxStockFormats[17], 0.25f, "50%"},
    {&kFxStockFormats[18], 90.0f, "90 deg"},
    {&kFxStockFormats[19], 1.5f, "1.5000 Hz"},
    {&kFxStockFormats[19], 9.99996f, "10.000 Hz"},
    {&kFxStockFormats[19], 999.996f, "1000.0 Hz"},
    {&kFxStockFormats[19], 12345.6f, "12346 Hz"},
};

struct ParseCase
{
    FxUIParamParseFn parse;
    const char* text;
    float expected;
};

// Word matches ignore case but need the whole text, so "on " with a trailing space gives 0. For
// times, an s after the number multiplies by 1000 ("1.5 S" gives 1500), while "120 ms" stays 120
// because the m comes first. A bare frequency of 10 is read as kHz and gives 10000, yet 20 stays
// 20; a second K in "2 KK" adds nothing. Ratios below 1 are inverted, so 0.25 gives 4, the same as
// "1:4". Attenuation turns 6 into -6 and leaves -6.5 as it is. Unreadable text gives 0.
const ParseCase kParseCases[] = {
    {FxFmtOnOffParse, "on", 1.0f},
    {FxFmtOnOffParse, "ON", 1.0f},
    {FxFmtOnOffParse, "oN", 1.0f},
    {FxFmtOnOffParse, "1", 0.0f},
    {FxFmtOnOffParse, "off", 0.0f},
    {FxFmtOnOffParse, "on ", 0.0f},
    {FxFmtOnOffParse, "", 0.0f},
    {FxFmtMsecParse, "1.5 S", 1500.0f},
    {FxFmtMsecParse, "0.5 s", 500.0f},
    {FxFmtMsecParse, "0.5s", 500.0f},
    {FxFmtMsecParse, "20 sec", 20000.0f},
    {FxFmtMsecParse, "120", 120.0f},
    {FxFmtMsecParse, "120 ms", 120.0f},
    {FxFmtMsecParse, "  7.25", 7.25f},
    {FxFmtMsecParse, "abc", 0.0f},
    {FxFmtMsecParse, "", 0.0f},
    {FxFmtOffBypassOnParse, "bypass", 1.0f},
    {FxFmtOffBypassOnParse, "ON", 2.0f},
    {FxFmtOffBypassOnParse, "Off", 0.0f},
    {FxFmtOffBypassOnParse, "maybe", 0.0f},
    {FxFmtFreqParse, "440", 440.0f},
    {FxFmtFreqParse, "1.5k", 1500.0f},
    {FxFmtFreqParse, "2 KK", 2000.0f},
    {FxFmtFreqParse, "10", 10000.0f},
    {FxFmtFreqParse, "20", 20.0f},
    {FxFmtFreqParse, "Hz", 0.0f},
    {FxFmtPercentParse, "50", 0.5f},
    {FxFmtPercentParse, "12.5 %", 0.125f},
    {FxFmtAttenParse, "6", -6.0f},
    {FxFmtAttenParse, "-6.5", -6.5f},
    {FxFmtRatioParse, "1:4", 4.0f},
    {FxFmtRatioParse, "0.25", 4.0f},
    {FxFmtRatioParse, "3", 3.0f},
    {FxFmtRatioParse, "1:", 0.0f},
    {FxFmtFilterTypeParse, "notch", 7.0f},
    {FxFmtFilterTypeParse, "RES HS", 10.0f},
    {FxFmtFilterTypeParse, "P-metric", 0.0f},
    {FxFmtFilterTypeParse, "xyz", 0.0f},
    {FxFmtMilliParse, "50", 0.05f},
    {FxFmtWidthParse, "stereo", 0.5f},
    {FxFmtWidthParse, "MAX", 1.0f},
    {FxFmtWidthParse, "mono", 0.0f},
    {FxFmtWidthParse, "wide", 0.0f},
    {FxFmtWidthParse, "100", 0.5f},
    {FxFmtWidthParse, "100%", 0.5f},
    {FxFmtWidthParse, "300", 1.0f},
    {FxFmtWidthParse, "-5", 0.0f},
};

void checkTextTable()
{
    // The value is streamed into the failure message because a bare text mismatch would not tell
    // which row failed.
    for (const TextCase& c : kTextCases)
        EXPECT_EQ(textOf(c.format, c.value), c.expected) << "value " << c.value;
}

void checkParseTable()
{
    // Parsing and scaling may round in the last bits, so the comparison allows a few units in the
    // last place instead of exact equality.
    for (const ParseCase& c : kParseCases)
        EXPECT_FLOAT_EQ(c.parse(nullptr, c.text), c.expected) << "text '" << c.text << "'";
}

// Switches LC_NUMERIC to a comma locale for the scope and back to "C" afterwards.
class CommaLocale
{
public:
    CommaLocale()
    {
        // The same German locale goes by different names on different systems, so the first one
        // setlocale accepts is taken.
        const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
        for (const char* name : names)
        {
            // setlocale returns null and changes nothing when a name is not installed; if that
            // happens for all three, active stays false and the test skips itself.
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
            {
                active = true;
                break;
            }
        }
    }
    // Runs on a failed assertion or a skip as well, so later tests in the process do not inherit
    // the comma.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
    bool active = false;
};
} // namespace

TEST(FxUIParamFormatTest, TextsInCLocale)
{
    checkTextTable();
}

TEST(FxUIParamFormatTest, ParsesInCLocale)
{
    checkParseTable();
}

TEST(FxUIParamFormatTest, TextsAndParsesUnderCommaLocale)
{
    CommaLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "no German locale installed";
    // Make sure the locale really uses a comma, or the test shows nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    checkTextTable();
    checkParseTable();
}

TEST(FxUIParamFormatTest, DirectCallbacksMatchTheirFormats)
{
    char buffer[kFxUIParamTextSize];
    // The value is an index into the bit depths: 2 gives 16 and 4 gives 24. The result has no "
    // bits" suffix, unlike the text of kFxFmtDitherBitsChoice. An index of -0.5 ends at the first
    // entry, 4.
    MaxiDitherBitsText(nullptr, 2.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "16");
    MaxiDitherBitsText(nullptr, 4.0f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "24");
    MaxiDitherBitsText(nullptr, -0.5f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "4");

    // 11.7 is truncated to 11, so the callback must agree with a direct lookup of entry 11; 12 and
    // -1 lie just outside the table.
    NoiseShapeText(nullptr, 11.7f, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, NoiseShapeName(11));
    EXPECT_STREQ(NoiseShapeName(12), "unknown");
    EXPECT_STREQ(NoiseShapeName(-1), "unknown");
    EXPECT_STREQ(NoiseShapeName(10), "96 kHz");
}

TEST(FxUIParamFormatTest, TextIsCutToTheDestinationSize)
{
    // The array starts without a terminator, so the comparison works only if getText stores one:
    // three characters of "-6.0 dB" plus the zero fill the four bytes.
    char small[4] = {'a', 'b', 'c', 'd'};
    FxUIParamFormat::getText(&kFxFmtDb, -6.0f, small, sizeof(small));
    EXPECT_STREQ(small, "-6.");

    // A full-text callback is bounded by the destination too.
    char tiny[3];
    FxUIParamFormat::getText(&kFxStockFormats[2], 12000.0f, tiny, sizeof(tiny));
    EXPECT_STREQ(tiny, "12");

    // Size 1 holds the terminator only; size 0 writes nothing.
    char one[1] = {'z'};
    FxUIParamFormat::getText(&kFxFmtNoiseShape, 1.0f, one, sizeof(one));
    EXPECT_EQ(one[0], '\0');
    char untouched = 'q';
    FxUIParamFormat::getText(&kFxFmtDb, -6.0f, &untouched, 0);
    EXPECT_EQ(untouched, 'q');
}

TEST(FxUIParamFormatTest, LongTextsStopAt127Characters)
{
    char buffer[400];
    // 1.0 with 200 decimals needs 202 characters, and the buffer has room for 400, so the cut at
    // 127 comes from the formatter's own limit and not from the destination.
    static const FxUIParamFormat kLongValue = {nullptr, nullptr, nullptr, nullptr, nullptr, "dB", "%.200f"};
    FxUIParamFormat::getText(&kLongValue, 1.0f, buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer).size(), 127u);
    EXPECT_EQ(std::string(buffer).substr(0, 4), "1.00");

    static const FxUIParamFormat kLongUnits = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"
        "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu",
        "%.1f"};
    // "1.0" and the space take 4 characters, which leaves 123 for the units before the limit of
    // 127.
    FxUIParamFormat::getText(&kLongUnits, 1.0f, buffer, sizeof(buffer));
    const std::string text = buffer;
    EXPECT_EQ(text.size(), 127u);
    EXPECT_EQ(text.substr(0, 5), "1.0 u");
}

TEST(FxUIParamFormatTest, UnitsAreNeverUsedAsAFormat)
{
    // Conversions in a units text would read missing arguments (or write through %n).
    static const FxUIParamFormat kHostileUnits = {nullptr, nullptr,  nullptr, nullptr,
                                                  nullptr, "%s%n%%", "%.1f"};
    // The value, one space and the units come out unchanged; even the doubled percent sign stays
    // doubled, which it would not after a pass through printf.
    EXPECT_EQ(textOf(&kHostileUnits, 1.0f), "1.0 %s%n%%");

    static const FxUIParamFormat kHostilePrefix = {nullptr, nullptr, FxFmtPrefixText, nullptr,
                                                   nullptr, "%s%n",  "%.2f"};
    // With the prefix callback the units stand in front of the value and no space is added between
    // them.
    EXPECT_EQ(textOf(&kHostilePrefix, 1.5f), "%s%n1.50");
}

TEST(FxUIParamFormatTest, FullTextReplacesUnitsAndValueFormat)
{
    // The third slot supplies the complete text. If the second slot or the value format still had
    // a say, 50 would show as "On" or "50.00000", followed by "zz".
    static const FxUIParamFormat kFull = {nullptr, FxFmtOnOffText, FxFmtMsecText, nullptr,
                                          nullptr, "zz",           "%.5f"};
    EXPECT_EQ(textOf(&kFull, 50.0f), "50 ms");
}

TEST(FxUIParamFormatTest, UnitsCallbackAndNullFormat)
{
    // The first slot builds the units from the value and takes precedence over the fixed units
    // text, so 1 becomes "1", a space and "On".
    static const FxUIParamFormat kCallbackUnits = {FxFmtOnOffText, nullptr,   nullptr, nullptr,
                                                   nullptr,        "ignored", "%.0f"};
    EXPECT_EQ(textOf(&kCallbackUnits, 1.0f), "1 On");
    EXPECT_EQ(textOf(nullptr, 1.0f), "");
}

TEST(FxUIParamFormatTest, ParsersAcceptNullAndHugeNumbers)
{
    // Null text gives the same 0 as unreadable text, so a caller needs no separate check.
    EXPECT_EQ(FxFmtOnOffParse(nullptr, nullptr), 0.0f);
    EXPECT_EQ(FxFmtMsecParse(nullptr, nullptr), 0.0f);
    EXPECT_EQ(FxFmtRatioParse(nullptr, nullptr), 0.0f);
    EXPECT_EQ(FxFmtWidthParse(nullptr, nullptr), 0.0f);
    // Beyond the float range the parse saturates to infinity, which the records then ignore.
    EXPECT_TRUE(std::isinf(FxFmtMsecParse(nullptr, "1e300 s")));
    // isinf accepts both signs, which matters because the attenuation parser negates positive
    // input.
    EXPECT_TRUE(std::isinf(FxFmtAttenParse(nullptr, "1e300")));
}
