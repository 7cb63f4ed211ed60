// Tests of the log writer: line format, truncation, thread mark, sinks and the flush rule.
#include "KaLog.h"
#include "platform/KaPlatform.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>
#include <iterator>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace
{
// Sends lines through the log's public writers and compares what arrives at a capturing sink, on
// stderr or in a real file. KaLogTest saves the process-wide level, decoration and flush settings,
// installs captureSink, and puts the settings back afterwards. KaLogFileTest builds on it and adds
// a temporary file, which tests read through the file system to see what has left the stream's
// buffer. Decoration bits set which pieces a line gets, so most tests choose them before they
// write. One test needs a new process, because the settings and the previous thread id live as
// long as the process does.
struct Captured
{
    int level;
    std::string line;
};

// Shared by the threads of a test without a lock; the tests join a thread before they log or read
// again, so accesses do not overlap.
std::vector<Captured> captured;

// The context is an optional int counter, and null means no counting. The text is copied into a
// std::string, so it stays readable after the writer's buffer is gone.
void captureSink(void* context, int level, const char* line)
{
    if (context != nullptr)
        ++*static_cast<int*>(context);
    captured.push_back({level, line});
}

// Restores the process-wide settings, so each test starts from the same state.
class KaLogTest : public ::testing::Test
{
protected:
    // Reads the current settings before a test changes them. The level and decoration are left as
    // found, so a test that depends on one must set it itself.
    void SetUp() override
    {
        savedLevel = KaLogGetLevel();
        savedDecor = KaLogGetDecor();
        savedFlush = KaLogGetFlushLevel();
        captured.clear();
        KaLogSetSink(&captureSink, nullptr);
    }

    // Removes the sink and the file before restoring the numbers, so nothing logged later can
    // reach a stream or counter that belonged to the finished test.
    void TearDown() override
    {
        KaLogSetSink(nullptr, nullptr);
        KaLogSetFile(nullptr);
        KaLogSetDebuggerOutput(false);
        KaLogSetLevel(savedLevel);
        KaLogSetDecor(savedDecor);
        KaLogSetFlushLevel(savedFlush);
        captured.clear();
    }

    static std::string lastLine() { return captured.empty() ? std::string("<none>") : captured.back().line; }

    int savedLevel = 0;
    uint32_t savedDecor = 0;
    int savedFlush = 0;
};

void writeAt(int level, const char* format, ...) KA_LOG_PRINTF(2, 3);
// Lets a table choose the level at run time, which the writers with a level in their name cannot
// do. KaLogWriteV takes the started va_list, and va_end closes it here.
void writeAt(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    KaLogWriteV("T", level, format, args);
    va_end(args);
}

// Zero padding keeps the width at eight digits, so 0x1f becomes "0000001f", the form the log uses
// for a thread id.
std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned int>(value));
    return text;
}

// Both fragments end with the space that separates a decoration from the next piece, so patterns
// join them without one of their own.
const char kDate[] = R"(\d\d-\d\d-\d{4} )";
const char kTime[] = R"(\d\d:\d\d:\d\d\.\d{3} )";

struct DecorCase
{
    uint32_t decor;
    const char* format;
    std::string pattern; // regex over the whole line; "@TID" stands for the thread id
};

// The id is read when the pattern is expanded, so this must run on the thread that logs the line.
// A pattern without the marker comes back unchanged.
std::string expand(std::string pattern)
{
    const std::string marker = "@TID";
    const size_t at = pattern.find(marker);
    if (at != std::string::npos)
        pattern.replace(at, marker.size(), hex8(KaPlatformThreadId()));
    return pattern;
}
} // namespace

TEST_F(KaLogTest, DecorationBitsBuildTheLineInOrder)
{
    const std::string d = kDate;
    const std::string t = kTime;
    // The decimal rows are sums of bits: 14 is 2 + 4 + 8, which is time, tag and final newline,
    // and 31 adds the date (1) and the leading newline (16). The row 0x20 expects a blank mark
    // because the rows before it were logged from this same thread.
    const DecorCase cases[] = {
        {0x00, "Reset()", R"(Reset\(\))"},
        {0x10, "Reset()", "\nReset\\(\\)"},
        {0x20, "Reset()", R"( Reset\(\))"},
        {0x01, "Reset()", d + R"(Reset\(\))"},
        {0x02, "Reset()", t + R"(Reset\(\))"},
        {0x04, "Reset()", R"(KafxC Reset\(\))"},
        {0x08, "Reset()", "Reset\\(\\)\n"},
        {0x40, "Reset()", R"(@TID Reset\(\))"},
        {14, "Reset()", t + "KafxC Reset\\(\\)\n"},
        {31, "Reset()", "\n" + d + t + "KafxC Reset\\(\\)\n"},
        // Every piece at once, in the order a line is built.
        {0x7f, "Reset()", "\n " + d + t + "@TID KafxC Reset\\(\\)\n"},
        // A format that ends in a newline gets no second one.
        {0x08, "%s %s\n", "a b\n"},
        {14, "%s %s\n", t + "KafxC a b\n"},
        // An empty format still gets the final newline.
        {0x08, "", "\n"},
    };
    for (const DecorCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "decor 0x" << std::hex << c.decor << " format '" << c.format << "'");
        KaLogSetDecor(c.decor);
        captured.clear();
        // Both arguments are passed for every row; formats without conversions ignore the surplus,
        // as printf allows.
        KaLogInfo("KafxC", c.format, "a", "b");
        ASSERT_EQ(captured.size(), 1u);
        // regex_match must cover the whole line, so an extra space or newline anywhere fails the
        // row.
        EXPECT_TRUE(std::regex_match(captured[0].line, std::regex(expand(c.pattern)))) << captured[0].line;
    }
}

TEST_F(KaLogTest, DateAndTimeAreTheLocalClock)
{
    KaLogSetDecor(kKaLogDecorDate | kKaLogDecorTime);
    // The clock may move to the next second while the line is written. Reading it before and after
    // gives the span the line's time must fall in.
    const std::time_t before = std::time(nullptr);
    KaLogInfo("T", "x");
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(captured.size(), 1u);

    // Accept the text of any second between the two readings.
    bool matched = false;
    for (std::time_t s = before; s <= after && !matched; ++s)
    {
        std::tm parts{};
#if defined(_WIN32)
        localtime_s(&parts, &s);
#else
        localtime_r(&s, &parts);
#endif
        char expected[64];
        // tm_mon counts from 0 and tm_year from 1900, hence the two additions. The text stops at
        // the dot, since the milliseconds cannot be predicted.
        std::snprintf(expected, sizeof(expected), "%02d-%02d-%04d %02d:%02d:%02d.", parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
        // Compares as many characters as the expected prefix has and ignores the rest of the line.
        matched = captured[0].line.compare(0, std::strlen(expected), expected) == 0;
    }
    EXPECT_TRUE(matched) << captured[0].line;
}

TEST_F(KaLogTest, EachWriterPassesItsLevelToTheSink)
{
    // The level is not raised here. A process starts at level 3, yet lines at 4 and 5 are expected
    // too, so the level setting does not hold them back in the writers.
    KaLogSetDecor(0);
    KaLogAlways("T", "0");
    KaLogCritical("T", "1");
    KaLogError("T", "2");
    KaLogInfo("T", "3");
    KaLogDebug("T", "4");
    KaLogDetailed("T", "5");
    ASSERT_EQ(captured.size(), 6u);
    for (int level = 0; level < 6; ++level)
    {
        // The loop index is the expected level and also the expected text, because each line was
        // written with its own level number as the message.
        EXPECT_EQ(captured[level].level, level);
        EXPECT_EQ(captured[level].line, std::to_string(level));
    }
}

TEST_F(KaLogTest, SinkReceivesItsContext)
{
    int calls = 0;
    KaLogSetSink(&captureSink, &calls);
    KaLogInfo("T", "x");
    KaLogError("T", "y");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(KaLogGetSink(), &captureSink);
}

TEST_F(KaLogTest, MessageLengthAtTheLineBoundary)
{
    // With decor 0 the message may hold 1023 characters: the last one of the 1024 is
    // kept for the final newline.
    const std::string tooLarge = "*log message too large*\n";
    struct Row
    {
        uint32_t decor;
        size_t tagLength;
        size_t messageLength;
        bool fits;
    };
    // A tag of 10 and its space use 11 characters, so 1012 more reach 1023 and fit, while 1013 do
    // not. A leading newline costs one character and lowers the limit to 1022. The final-newline
    // bit does not move the limit, because its place is kept either way.
    const Row rows[] = {
        {0x00, 0, 1023, true},  {0x08, 0, 1023, true},   {0x00, 0, 1024, false}, {0x08, 0, 1024, false},
        {0x04, 10, 1012, true}, {0x04, 10, 1013, false}, {0x0c, 10, 1012, true}, {0x0c, 10, 2000, false},
        {0x10, 0, 1022, true},  {0x10, 0, 1023, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "decor " << row.decor << " tag " << row.tagLength << " message "
                                        << row.messageLength);
        const std::string tag(row.tagLength, 't');
        const std::string message(row.messageLength, 'm');
        KaLogSetDecor(row.decor);
        captured.clear();
        KaLogInfo(tag.c_str(), "%s", message.c_str());
        ASSERT_EQ(captured.size(), 1u);

        std::string expected;
        if ((row.decor & 0x10) != 0)
            expected += "\n";
        if ((row.decor & 0x04) != 0)
            expected += tag + " ";
        if (row.fits)
        {
            expected += message;
            if ((row.decor & 0x08) != 0)
                expected += "\n";
        }
        else
        {
            // The replacement text brings its own newline, so it looks the same with and without
            // the newline bit. The decorations already written stay in front of it.
            expected += tooLarge;
        }
        EXPECT_EQ(captured[0].line, expected);
        // The longest fitting case is 1023 characters plus the final newline, exactly 1024.
        EXPECT_LE(captured[0].line.size(), 1024u);
    }
}

TEST_F(KaLogTest, TimeDecoratedLineWithHugeMessageKeepsDecorations)
{
    KaLogSetDecor(14);
    const std::string message(2000, 'x');
    KaLogInfo("KafxC", "%s", message.c_str());
    ASSERT_EQ(captured.size(), 1u);
    // The time and tag are still complete although the message alone is longer than a whole line.
    EXPECT_TRUE(std::regex_match(
        captured[0].line, std::regex(std::string(kTime) + R"(KafxC \*log message too large\*)" + "\n")))
        << captured[0].line;
}

TEST_F(KaLogTest, TagLongerThanTheRoomIsCut)
{
    struct Row
    {
        size_t tagLength;
        const char* message;
        std::string expectedTail; // what follows the tag text
        size_t tagKept;
    };
    // The line holds 1024 characters. A tag of 999 and its space leave 24, which is the
    // replacement text's 23 characters plus its newline. With a tag of 1000 there are 23 left:
    // "hi" and a newline fit, but neither the thirty-character message nor the replacement does,
    // so the message part stays empty.
    const Row rows[] = {
        // The whole line is tag: no space, and not even the too-large text fits.
        {1030, "hi", "", 1024},
        {1024, "hi", "", 1024},
        // Room for the space only: the message part stays empty.
        {1023, "hi", " ", 1023},
        // 23 characters of room are left: a short message fits, the too-large text does not.
        {1000, "hi", " hi\n", 1000},
        {1000, "a message of thirty chars long", " ", 1000},
        // 24 characters of room: the too-large text just fits.
        {999, "a message of thirty chars long", " *log message too large*\n", 999},
    };
    KaLogSetDecor(kKaLogDecorTag | kKaLogDecorNewline);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "tag " << row.tagLength << " message '" << row.message << "'");
        const std::string tag(row.tagLength, 't');
        captured.clear();
        KaLogInfo(tag.c_str(), "%s", row.message);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0].line, std::string(row.tagKept, 't') + row.expectedTail);
    }
}

TEST_F(KaLogTest, DecorationsCutAtTheRoomStillWriteTheLine)
{
    // A tag that fills the room leaves no place for the thread mark or message.
    KaLogSetDecor(kKaLogDecorLeadingNewline | kKaLogDecorTag | kKaLogDecorThreadMark | kKaLogDecorNewline);
    const std::string tag(1100, 't');
    KaLogInfo(tag.c_str(), "x");
    ASSERT_EQ(captured.size(), 1u);
    ASSERT_EQ(captured[0].line.size(), 1024u);
    EXPECT_EQ(captured[0].line[0], '\n');
    // The mark comes before the tag, so it still has room.
    EXPECT_TRUE(captured[0].line[1] == '!' || captured[0].line[1] == ' ');
    // The newline and the mark use 2 of the 1024 characters, so 1022 of the tag's 1100 remain and
    // the message gets no room.
    EXPECT_EQ(captured[0].line.substr(2), std::string(1022, 't'));
}

TEST_F(KaLogTest, ThreadMarkShowsAChangeOfThread)
{
    KaLogSetDecor(kKaLogDecorThreadMark);
    KaLogInfo("T", "a"); // whatever came before, the next line is from the same thread
    KaLogInfo("T", "b");
    std::thread other([] { KaLogInfo("T", "c"); });
    // Joining before the next line fixes the order of the lines and keeps the two threads from
    // writing to captured together.
    other.join();
    KaLogInfo("T", "d");
    KaLogInfo("T", "e");

    ASSERT_EQ(captured.size(), 5u);
    // The first line's mark is not checked, as it depends on which thread logged last before this
    // test.
    EXPECT_EQ(captured[1].line, " b");
    EXPECT_EQ(captured[2].line, "!c");
    // Coming back to the first thread is a change too, so "d" is marked although that thread has
    // logged before.
    EXPECT_EQ(captured[3].line, "!d");
    EXPECT_EQ(captured[4].line, " e");
}

TEST_F(KaLogTest, ThreadIdIsUpdatedWithoutTheMarkBit)
{
    KaLogSetDecor(0);
    std::thread other([] { KaLogInfo("T", "other"); });
    other.join();
    KaLogSetDecor(kKaLogDecorThreadMark);
    KaLogInfo("T", "x");
    ASSERT_EQ(captured.size(), 2u);
    // The line from the other thread carried no mark, yet it was remembered as the previous one.
    // If the id were stored just while the bit is set, this line could start with a blank.
    EXPECT_EQ(captured[1].line, "!x");
}

TEST_F(KaLogTest, LineWithoutSinkIsDroppedAndLeavesThePreviousThread)
{
    KaLogSetDecor(kKaLogDecorThreadMark);
    KaLogInfo("T", "a");
    KaLogSetSink(nullptr, nullptr);
    std::thread other([] { KaLogInfo("T", "lost"); });
    other.join();
    KaLogSetSink(&captureSink, nullptr);
    KaLogInfo("T", "b");
    ASSERT_EQ(captured.size(), 2u);
    // The dropped line did not count as the previous one: the last delivered line came from this
    // thread, so the mark is blank.
    EXPECT_EQ(captured[1].line, " b");
}

// The previous-thread id starts at 0, so the first line of a process is marked. The
// death-test child re-runs the binary, so no earlier line exists there.
void logFirstLineAndExit()
{
    captured.clear();
    KaLogSetSink(&captureSink, nullptr);
    // Read before the decoration is changed below, otherwise the check would see this function's
    // own setting.
    const bool defaults = KaLogGetLevel() == 3 && KaLogGetDecor() == 14u && KaLogGetFlushLevel() == 2;
    KaLogSetDecor(kKaLogDecorThreadMark);
    KaLogInfo("T", "first");
    const bool marked = captured.size() == 1 && captured[0].line == "!first";
    // EXPECT_EXIT matches its pattern against stderr, so both results are reported there and the
    // exit code stays 0 even when one is wrong.
    std::fprintf(stderr, "%s %s\n", defaults ? "defaults-ok" : "defaults-wrong",
                 marked ? "marked-ok" : "marked-wrong");
    std::exit(0);
}

TEST(KaLogFreshProcess, FirstLineIsMarkedAndSettingsStartAtTheirDefaults)
{
    // The faster style just forks, and the child would then inherit the settings and previous
    // thread id of the tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(logFirstLineAndExit(), ::testing::ExitedWithCode(0), "defaults-ok marked-ok");
}

TEST_F(KaLogTest, CarriageReturnsAreStrippedOnlyWithTheirBit)
{
    KaLogSetDecor(kKaLogDecorStripCR | kKaLogDecorNewline);
    KaLogInfo("T", "one\r\ntwo\r");
    KaLogSetDecor(kKaLogDecorNewline);
    KaLogInfo("T", "one\r\ntwo\r");
    ASSERT_EQ(captured.size(), 2u);
    // The final newline is added after the stripping, so "two" is followed by it directly; without
    // the bit it comes after the kept carriage return.
    EXPECT_EQ(captured[0].line, "one\ntwo\n");
    EXPECT_EQ(captured[1].line, "one\r\ntwo\r\n");
}

TEST_F(KaLogTest, SettersClampLevels)
{
    // Pairs of input and expected result: 9 and 6 come down to 5, -1 goes up to 0, and values from
    // 0 to 5 pass unchanged. Both setters share the rule.
    const int rows[][2] = {{9, 5}, {-1, 0}, {0, 0}, {3, 3}, {5, 5}, {6, 5}};
    for (const auto& row : rows)
    {
        KaLogSetLevel(row[0]);
        EXPECT_EQ(KaLogGetLevel(), row[1]) << "level " << row[0];
        KaLogSetFlushLevel(row[0]);
        EXPECT_EQ(KaLogGetFlushLevel(), row[1]) << "flush level " << row[0];
    }
    // Decoration bits are stored as given, including those no decoration uses.
    KaLogSetDecor(0xffffffffu);
    EXPECT_EQ(KaLogGetDecor(), 0xffffffffu);
}

TEST_F(KaLogTest, BannerUsesDecor31AtLevel0AndRestoresDecor)
{
    // Level 4 must appear in the text while the line itself goes out at level 0.
    KaLogSetLevel(4);
    KaLogSetDecor(kKaLogDecorThreadId);
    KaLogStarted();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].level, 0);
    const std::string pattern =
        "\n" + std::string(kDate) + kTime + "KaLog " + std::string(30, '=') + " Log started at level 4\n";
    EXPECT_TRUE(std::regex_match(captured[0].line, std::regex(pattern))) << captured[0].line;
    // The thread id bit set above is missing from the banner line and back in the setting
    // afterwards, so the banner swaps the decoration for one line only.
    EXPECT_EQ(KaLogGetDecor(), static_cast<uint32_t>(kKaLogDecorThreadId));
}

TEST_F(KaLogTest, NumbersInMessagesIgnoreTheCLocale)
{
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    KaLogSetDecor(0);
    KaLogInfo("T", "%.2f dB", -1.5);
    // Put back before the assertions, so a failure cannot leave the comma locale on for later
    // tests. In that locale printf itself would give "-1,50".
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].line, "-1.50 dB");
}

TEST_F(KaLogTest, DebuggerOutputWorksWithoutASink)
{
    KaLogSetSink(nullptr, nullptr);
    KaLogSetDebuggerOutput(true);
    KaLogSetDecor(kKaLogDecorNewline);
    // Capturing has to start before the line is written; on this path the debugger output ends up
    // on stderr.
    testing::internal::CaptureStderr();
    KaLogInfo("T", "to the debugger");
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "to the debugger\n");
}

TEST_F(KaLogTest, EnableFileSinkWithoutFileLeavesTheSinkAlone)
{
    KaLogSetFile(nullptr);
    KaLogSetSink(nullptr, nullptr);
    EXPECT_EQ(KaLogEnableFileSink(), 0);
    EXPECT_EQ(KaLogGetSink(), nullptr);
    EXPECT_EQ(KaLogAttachFile(), nullptr);
    EXPECT_EQ(KaLogGetSink(), nullptr);
    KaLogError("T", "no sink, no crash");

    // The same failure with a sink already installed: a 0 result must leave that sink in place and
    // not clear it.
    KaLogSetSink(&captureSink, nullptr);
    EXPECT_EQ(KaLogEnableFileSink(), 0);
    EXPECT_EQ(KaLogGetSink(), &captureSink);
}

TEST_F(KaLogTest, FileSinkIgnoresANullStream)
{
    KaLogFileSink(nullptr, 2, "line\n");
    // First called directly, then through the writer with the null stream as its context; reaching
    // the end without a crash is the whole check.
    KaLogSetSink(&KaLogFileSink, nullptr);
    KaLogError("T", "no stream");
    SUCCEED();
}

namespace
{
// A real log file, read back through a second descriptor while the stream is open.
class KaLogFileTest : public KaLogTest
{
protected:
    // The base set-up must run first, as it saves the settings changed here. It also installs
    // captureSink, so a test has to enable the file sink itself before lines go to the file.
    void SetUp() override
    {
        KaLogTest::SetUp();
        // The thread id keeps parallel test processes apart.
        static int serial = 0;
        path = (std::filesystem::temp_directory_path() /
                ("kalog-test-" + hex8(KaPlatformThreadId()) + "-" + std::to_string(++serial) + ".txt"))
                   .string();
        file = std::fopen(path.c_str(), "w");
        // A failed ASSERT in SetUp keeps the test body from running with a null stream.
        ASSERT_NE(file, nullptr);
        KaLogSetFile(file);
        KaLogSetDecor(kKaLogDecorNewline);
    }

    // The log closes the file before it is deleted, and the base then restores the settings. A
    // test that has closed the log already comes through here with no file set.
    void TearDown() override
    {
        KaLogClose();
        std::remove(path.c_str());
        KaLogTest::TearDown();
    }

    // Counts just the bytes handed to the system, so text still waiting in the stream's buffer
    // does not show. A failed stat gives -1, which differs from an empty file's 0.
    long sizeOnDisk() const
    {
        struct stat info
        {
        };
        return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

    std::string readBack() const
    {
        const int fd = open(path.c_str(), O_RDONLY);
        std::string text;
        char chunk[256];
        ssize_t got = 0;
        // read may return fewer bytes than asked, so it repeats until 0 at the end or -1 on an
        // error. If the file could not be opened, the loop is passed over and the text is empty.
        while (fd >= 0 && (got = read(fd, chunk, sizeof(chunk))) > 0)
            text.append(chunk, static_cast<size_t>(got));
        if (fd >= 0)
            close(fd);
        return text;
    }

    std::string path;
    FILE* file = nullptr;
};
} // namespace

TEST_F(KaLogFileTest, LinesAtOrBelowTheFlushLevelReachTheFileAtOnce)
{
    ASSERT_EQ(KaLogEnableFileSink(), 1);
    EXPECT_EQ(KaLogGetSink(), &KaLogFileSink);
    KaLogSetFlushLevel(2);

    KaLogInfo("T", "info stays buffered");
    EXPECT_EQ(sizeOnDisk(), 0);

    KaLogError("T", "error is flushed");
    // Flushing empties the whole buffer, so the earlier info line arrives together with the error
    // line.
    EXPECT_EQ(readBack(), "info stays buffered\nerror is flushed\n");

    KaLogDebug("T", "debug stays buffered");
    EXPECT_EQ(readBack(), "info stays buffered\nerror is flushed\n");

    KaLogClose();
    // Closing writes out what was still buffered, and afterwards neither the file nor the sink is
    // set.
    EXPECT_EQ(readBack(), "info stays buffered\nerror is flushed\ndebug stays buffered\n");
    EXPECT_EQ(KaLogGetFile(), nullptr);
    EXPECT_EQ(KaLogGetSink(), nullptr);
}

TEST_F(KaLogFileTest, FlushLevelDecidesPerLine)
{
    struct Row
    {
        int flushLevel;
        int lineLevel;
        bool onDisk;
    };
    // A line is flushed when its level is at most the flush level: with 2, a line at 3 waits and
    // lines at 2 and 0 go out. The row with 0 and 1 shows that even level 1 waits when the flush
    // level is 0.
    const Row rows[] = {{2, 3, false}, {2, 2, true}, {2, 0, true}, {3, 3, true}, {0, 1, false}, {5, 5, true}};
    ASSERT_NE(KaLogAttachFile(), nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "flush level " << row.flushLevel << " line " << row.lineLevel);
        KaLogSetFlushLevel(row.flushLevel);
        // Measured per row because the file keeps growing; the row looks at whether this one line
        // added bytes.
        const long before = sizeOnDisk();
        writeAt(row.lineLevel, "x");
        EXPECT_EQ(sizeOnDisk() > before, row.onDisk);
        std::fflush(file); // start the next row from a clean disk state
    }
}

namespace
{
FILE* otherSinkStream = nullptr;
void otherFileSink(void*, int, const char* line)
{
    std::fputs(line, otherSinkStream);
}
} // namespace

TEST_F(KaLogFileTest, OnlyTheFileSinkIsFlushed)
{
    otherSinkStream = file;
    // The file is passed as the context too, so the sink function itself, and not its stream, has
    // to decide whether the log flushes. Flush level 5 would otherwise flush this line.
    KaLogSetSink(&otherFileSink, file);
    KaLogSetFlushLevel(5);
    KaLogCritical("T", "not flushed by the log");
    EXPECT_EQ(sizeOnDisk(), 0);
}

TEST_F(KaLogFileTest, CloseLeavesStandardOutputOpen)
{
    KaLogClose(); // the fixture's file
    KaLogSetFile(stdout);
    ASSERT_EQ(KaLogEnableFileSink(), 1);
    KaLogClose();
    EXPECT_EQ(KaLogGetFile(), nullptr);
    EXPECT_EQ(KaLogGetSink(), nullptr);
#if !defined(_WIN32)
    // fcntl returns -1 for a descriptor that is not open, so any other result shows that standard
    // output survived the close.
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
#endif
    EXPECT_GE(std::fputs("", stdout), 0);
}

#if defined(__GLIBC__)
namespace
{
// A stream whose close reports what the log state was at that moment.
struct CloseProbe
{
    bool closed = false;
    bool sinkClearedFirst = false;
    std::string written;
};

// Reports every byte as taken; a smaller count would make the stream treat the write as failed.
ssize_t probeWrite(void* cookie, const char* data, size_t size)
{
    static_cast<CloseProbe*>(cookie)->written.append(data, size);
    return static_cast<ssize_t>(size);
}

// Runs inside fclose, so reading the sink here tells whether it was cleared before the stream
// began to close.
int probeClose(void* cookie)
{
    auto* probe = static_cast<CloseProbe*>(cookie);
    probe->closed = true;
    probe->sinkClearedFirst = KaLogGetSink() == nullptr;
    return 0;
}
} // namespace

TEST_F(KaLogTest, CloseClearsTheSinkBeforeClosingTheStream)
{
    // The stream keeps a pointer to the probe, so the probe has to live until KaLogClose has
    // closed it.
    CloseProbe probe;
    cookie_io_functions_t functions{};
    functions.write = &probeWrite;
    functions.close = &probeClose;
    FILE* stream = fopencookie(&probe, "w", functions);
    ASSERT_NE(stream, nullptr);
    KaLogSetFile(stream);
    ASSERT_EQ(KaLogEnableFileSink(), 1);
    KaLogSetDecor(kKaLogDecorNewline);
    KaLogInfo("T", "buffered until close");
    KaLogClose();
    EXPECT_TRUE(probe.closed);
    EXPECT_TRUE(probe.sinkClearedFirst);
    // The text shows that pending output was written before the close callback ended the stream.
    EXPECT_EQ(probe.written, "buffered until close\n");
    EXPECT_EQ(KaLogGetFile(), nullptr);
}
#endif
