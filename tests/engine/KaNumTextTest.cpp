// Tests of the locale-independent number text.
#include "KaNumText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <locale.h>
#endif

namespace
{
const char kCommaLocale[] = "de_DE.UTF-8";

// Switches the whole process to a comma locale, as a host may, and back to "C" after.
class KaNumTextCommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::setlocale(LC_NUMERIC, kCommaLocale) == nullptr)
            GTEST_SKIP() << kCommaLocale << " locale not installed";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }
};
} // namespace

TEST_F(KaNumTextCommaLocale, FormattingKeepsThePoint)
{
    char plain[32];
    std::snprintf(plain, sizeof(plain), "%.2f", 1.5);
    ASSERT_STREQ(plain, "1,50") << "the comma locale is not in force";

    char text[32];
    EXPECT_EQ(KaSnprintf(text, sizeof(text), "%.2f", 1.5), 4);
    EXPECT_STREQ(text, "1.50");
    EXPECT_EQ(KaSnprintf(text, sizeof(text), "%g|%e|%.1f dB", 0.25, -1.5, -96.0), 27);
    EXPECT_STREQ(text, "0.25|-1.500000e+00|-96.0 dB");

    // The host's locale is back in force after the call.
    std::snprintf(plain, sizeof(plain), "%.1f", 2.5);
    EXPECT_STREQ(plain, "2,5");
}

TEST_F(KaNumTextCommaLocale, ParsingKeepsThePoint)
{
    ASSERT_EQ(std::atof("1.5"), 1.0) << "the comma locale is not in force";
    EXPECT_EQ(KaAtof("1.5"), 1.5);
    EXPECT_EQ(KaAtof("-0.125e1"), -1.25);
    EXPECT_EQ(KaAtof("1,5"), 1.0); // a comma is no decimal point here
}

#if !defined(_WIN32)
TEST_F(KaNumTextCommaLocale, ThreadLocaleIsRestored)
{
    // A copy of the global comma locale, then the process goes back to "C".
    locale_t comma = duplocale(LC_GLOBAL_LOCALE);
    ASSERT_NE(comma, static_cast<locale_t>(0));
    std::setlocale(LC_NUMERIC, "C");

    std::string inside;
    std::string after;
    std::thread worker(
        [&]
        {
            uselocale(comma);
            char text[32];
            KaSnprintf(text, sizeof(text), "%.1f", 0.5);
            inside = text;
            std::snprintf(text, sizeof(text), "%.1f", 0.5);
            after = text;
            uselocale(LC_GLOBAL_LOCALE);
        });
    worker.join();
    freelocale(comma);
    EXPECT_EQ(inside, "0.5");
    EXPECT_EQ(after, "0,5");
}
#endif

TEST(KaNumTextTest, SnprintfFollowsC99Rules)
{
    char text[8] = "xxxxxxx";
    EXPECT_EQ(KaSnprintf(text, 4, "%s", "abcdef"), 6); // full length, cut and terminated
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(KaSnprintf(text, 7, "%s", "abcdef"), 6); // exact fit
    EXPECT_STREQ(text, "abcdef");
    EXPECT_EQ(KaSnprintf(nullptr, 0, "%d", 12345), 5); // measuring only
    text[0] = 'q';
    EXPECT_EQ(KaSnprintf(text, 1, "%d", 7), 1);
    EXPECT_EQ(text[0], '\0');
}

TEST(KaNumTextTest, AtofReadsTheLongestValidPrefix)
{
    struct Row
    {
        const char* text;
        double value;
    };
    const Row rows[] = {
        {"1.5", 1.5}, {"  -2.25e2x", -225.0}, {"--5", 0.0}, {"1..5", 1.0}, {"5.", 5.0},    {".5", 0.5},
        {"", 0.0},    {"abc", 0.0},           {"1e", 1.0},  {"+7", 7.0},   {"-0.0", -0.0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KaAtof(row.text), row.value) << "text '" << row.text << "'";
    EXPECT_EQ(KaAtof(nullptr), 0.0);
}
