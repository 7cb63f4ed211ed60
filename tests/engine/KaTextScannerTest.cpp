// Tests of the number-token scanner.
#include "KaTextScanner.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Checks how the scanner splits text into tokens, and as strictly where it leaves the caller's
// cursor. Number scans return success and hand out the token through an optional pointer, while
// set scans return the token itself and may give an empty one. Both move the cursor past what they
// consumed, even when the token is cut to the capacity or a number scan fails halfway. A table
// covers the single number scans, and the later tests cover scans in sequence, cutting, and the
// token kept inside the scanner.
struct NumberCase
{
    const char* input;
    bool found;
    const char* token; // expected token when found
    // Offset from the start of the input, skipped blanks included: "  -12.5e+3 rest" has 2 blanks
    // and 8 token characters, so the cursor ends at 10.
    size_t cursorAfter;
};

// A sign in front may only be a minus, while an exponent takes either sign: "+5" stops at once,
// but "-12.5e+3" is read whole.
const NumberCase kNumberCases[] = {
    {"  -12.5e+3 rest", true, "-12.5e+3", 10},
    {".5", true, ".5", 2},
    {"5.", true, "5.", 2},
    {"-.5", true, "-.5", 3},
    {"42", true, "42", 2},
    {"\t\n\r 42x", true, "42", 6},
    {"1E5", true, "1E5", 3},
    {"1e-7;", true, "1e-7", 4},
    {"12abc", true, "12", 2},
    {"1.5.2", true, "1.5", 3},
    {"7 8", true, "7", 1},
    // Runs of signs and points are taken as they come; the caller's atof decides.
    {"--5", true, "--5", 3},
    {"1..5", true, "1..5", 4},
    // No digit at all: the scan fails where it stopped.
    {".", false, "", 1},
    {"-", false, "", 1},
    {"-.", false, "", 2},
    {"-e5", false, "", 1},
    {"e5", false, "", 0},
    {"+5", false, "", 0},
    {"  +5", false, "", 2},
    {"", false, "", 0},
    {"   ", false, "", 3},
    {"abc", false, "", 0},
    // The exponent needs digits; its letter and sign stay consumed.
    {"1e", false, "", 2},
    {"1e+", false, "", 3},
    {"1ex", false, "", 2},
    {"1e+-5", false, "", 3},
};
} // namespace

TEST(KaTextScannerTest, ScanNumberCases)
{
    // One scanner serves all the rows, so text left over from an earlier row would show up in a
    // later token.
    KaTextScanner scanner(128);
    for (const NumberCase& c : kNumberCases)
    {
        SCOPED_TRACE(testing::Message() << "input '" << c.input << "'");
        const char* cursor = c.input;
        // A failed scan must not write to the output pointer. The pointer itself is compared
        // below, not its text, so even storing an equal string would be noticed.
        const char* sentinel = "untouched";
        const char* out = sentinel;
        EXPECT_EQ(scanner.scanNumber(cursor, &out), c.found);
        EXPECT_EQ(static_cast<size_t>(cursor - c.input), c.cursorAfter);
        if (c.found)
        {
            EXPECT_STREQ(out, c.token);
        }
        else
        {
            EXPECT_EQ(out, sentinel);
        }
    }
}

TEST(KaTextScannerTest, ConsecutiveScansWalkAListOfNumbers)
{
    KaTextScanner scanner(128);
    const char* text = "1 2.5,-3e2;x";
    const char* cursor = text;
    const char* out = nullptr;
    ASSERT_TRUE(scanner.scanNumber(cursor, &out));
    EXPECT_STREQ(out, "1");
    ASSERT_TRUE(scanner.scanNumber(cursor, &out));
    EXPECT_STREQ(out, "2.5");
    EXPECT_EQ(*cursor, ',');
    // The failed scan leaves the cursor on the comma, so a caller walking a list has to step over
    // separators itself. Blanks need no such step, as the scan before this one shows.
    EXPECT_FALSE(scanner.scanNumber(cursor, &out)); // a comma is no number
    ++cursor;
    ASSERT_TRUE(scanner.scanNumber(cursor, &out));
    EXPECT_STREQ(out, "-3e2");
    EXPECT_EQ(*cursor, ';');
}

TEST(KaTextScannerTest, LongNumberIsCutButFullyConsumed)
{
    KaTextScanner scanner(128);
    const std::string digits(200, '7');
    const char* cursor = digits.c_str();
    const char* out = nullptr;
    ASSERT_TRUE(scanner.scanNumber(cursor, &out));
    // A capacity of 128 counts the terminator, which leaves 127 characters. The cursor still
    // passes all 200 digits, so the cut remainder is not read as another number.
    EXPECT_EQ(std::string(out), std::string(127, '7'));
    EXPECT_EQ(cursor, digits.c_str() + 200);
}

TEST(KaTextScannerTest, TokenWithoutOutIsStillBuilt)
{
    KaTextScanner scanner(128);
    const char* cursor = " 3.25 dB";
    ASSERT_TRUE(scanner.scanNumber(cursor, nullptr));
    // The output pointer is optional; the scanner keeps the last token and token() returns it.
    EXPECT_STREQ(scanner.token(), "3.25");
    EXPECT_STREQ(cursor, " dB");
}

TEST(KaTextScannerTest, SmallCapacityCutsTokens)
{
    KaTextScanner scanner(4);
    EXPECT_EQ(scanner.getCapacity(), 4u);
    const char* cursor = "123456 x";
    const char* out = nullptr;
    ASSERT_TRUE(scanner.scanNumber(cursor, &out));
    // Capacity 4 keeps three characters and the terminator, and the cursor moves past all six
    // digits.
    EXPECT_STREQ(out, "123");
    EXPECT_STREQ(cursor, " x");

    const char* letters = "abcdef";
    EXPECT_STREQ(scanner.scanSet(letters, "abcdef"), "abc");
    EXPECT_EQ(*letters, '\0');
}

TEST(KaTextScannerTest, ScanSetCases)
{
    struct Row
    {
        std::string input;
        const char* set;
        std::string token;
        size_t cursorAfter;
    };
    // The set is a list of single characters in no order, so "cabbage" matches up to the g. An
    // empty set matches nothing and leaves the cursor in place.
    const Row rows[] = {
        {"abc123", "abc", "abc", 3},
        {"cabbage", "abc", "cabba", 5},
        {"xyz", "abc", "", 0},
        {"", "abc", "", 0},
        {"abc", "", "", 0},
        {"  \tword", " \t", "  \t", 3},
        {std::string(200, 'a') + "b", "a", std::string(127, 'a'), 200},
    };
    KaTextScanner scanner(128);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "input '" << row.input << "' set '" << row.set << "'");
        // The cursor points into the row's own string, which has to stay alive and unchanged until
        // the offset is computed.
        const char* cursor = row.input.c_str();
        EXPECT_EQ(std::string(scanner.scanSet(cursor, row.set)), row.token);
        EXPECT_EQ(static_cast<size_t>(cursor - row.input.c_str()), row.cursorAfter);
    }
}

TEST(KaTextScannerTest, EachScanStartsAFreshToken)
{
    KaTextScanner scanner(128);
    const char* first = "123456";
    const char* out = nullptr;
    ASSERT_TRUE(scanner.scanNumber(first, &out));
    const char* second = "ab";
    EXPECT_STREQ(scanner.scanSet(second, "ab"), "ab");
    const char* third = "9";
    ASSERT_TRUE(scanner.scanNumber(third, &out));
    EXPECT_STREQ(out, "9");
    const char* fourth = "x";
    EXPECT_FALSE(scanner.scanNumber(fourth, &out));
    // A failed scan starts afresh too, so the "9" of the scan before is gone from token().
    EXPECT_STREQ(scanner.token(), "");
}
