// The preset record, the preset file writer and the preset file reader.
#include "KaMem.h"
#include "KaPreset.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// A temporary file that holds text, rewound for reading.
class TextFile
{
public:
    // tmpfile can fail, so get() may return null and readText asserts on it. A text is written
    // whole through its size, and the rewind afterwards also makes the switch from writing to
    // reading legal on the same stream.
    explicit TextFile(const std::string& text = std::string()) : file(std::tmpfile())
    {
        if (file != nullptr && !text.empty())
            std::fwrite(text.data(), 1, text.size(), file);
        rewind();
    }
    ~TextFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    // The destructor closes the stream, and tmpfile removes the file with it, so a copy would
    // close the same stream twice.
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    FILE* get() const { return file; }
    void rewind() const
    {
        if (file != nullptr)
            std::rewind(file);
    }
    // The text is read from the start whatever the current position is, and the position is left
    // at the end. A caller that wants to read again from the stream has to rewind first.
    std::string contents() const
    {
        std::string text;
        rewind();
        char buffer[512];
        size_t got = 0;
        // fread returns the number of bytes it got, so a last partial block is appended with its
        // true length and a zero byte in the file would not cut the text.
        while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, got);
        return text;
    }

private:
    FILE* file;
};

// The outcome of one read, and the owner of the records it produced. The destructor frees them one
// by one through the vector and doesn't follow the next links. Copying is deleted because two
// copies would free the same records.
struct ReadResult
{
    int ok = 0;
    std::string error;
    std::vector<KaPreset*> records;

    ReadResult() = default;
    ReadResult(const ReadResult&) = delete;
    ReadResult& operator=(const ReadResult&) = delete;
    ~ReadResult()
    {
        for (KaPreset* preset : records)
            KaPresetFree(preset);
    }
};

// Fills an out parameter instead of returning a value because the fatal gtest assertions work only
// in functions that return void. If the temporary file can't be opened, the result stays at ok 0
// with no error text and no records.
void readText(const std::string& text, ReadResult& result)
{
    TextFile file(text);
    ASSERT_NE(file.get(), nullptr);
    KaPresetList list = {nullptr, nullptr};
    char error[kKaPresetErrorSize];
    // The buffer is cleared so that a read which reports nothing gives an empty error text rather
    // than leftover stack bytes.
    std::memset(error, 0, sizeof(error));
    result.ok = KaPresetReadList(file.get(), &list, error);
    result.error = error;
    // The list is local, so ownership of the records passes to the result here. Records are
    // collected after a failed read too, since the reader keeps those it completed before the
    // error.
    for (KaPreset* p = list.head; p != nullptr; p = p->next)
        result.records.push_back(p);
    // An empty list has no last record to compare with. Otherwise the tail must be the record that
    // the walk along the next links reached last.
    if (!result.records.empty())
    {
        EXPECT_EQ(list.tail, result.records.back());
    }
}

std::string writeText(const KaPreset* preset)
{
    TextFile file;
    KaPresetWrite(file.get(), preset);
    std::fflush(file.get());
    return file.contents();
}

// A negative count gives an empty vector, and params is not touched, which matters because such a
// record has a null params.
std::vector<float> valuesOf(const KaPreset* preset)
{
    std::vector<float> values;
    for (int i = 0; i < preset->numparam; ++i)
        values.push_back(preset->params[i]);
    return values;
}

// Lets a unique_ptr release a record through KaPresetFree, the counterpart of KaPresetCreate, so
// that a test which ends early at an assertion still frees it.
struct PresetDeleter
{
    void operator()(KaPreset* preset) const { KaPresetFree(preset); }
};
using PresetPtr = std::unique_ptr<KaPreset, PresetDeleter>;

PresetPtr makePreset(const char* name, const std::vector<float>& values, const char* plug = "Orvanto 6",
                     int version = 615)
{
    PresetPtr preset(KaPresetCreate(name, plug, version, static_cast<int>(values.size())));
    // KaPresetSetValues gets no count, so the record is created with exactly as many values as the
    // vector holds. An empty vector is left out because its data() may be null.
    if (preset != nullptr && !values.empty())
        KaPresetSetValues(values.data(), preset.get());
    return preset;
}

// Allocation hooks that count live blocks, record the largest request, and can fail the
// n-th allocation.
struct AllocWatch
{
    int live = 0;
    size_t largest = 0;
    int calls = 0;
    int failAt = 0; // 1-based; 0 never fails
};
// The hooks are plain functions without a context argument, so their counters have to be global.
// Each test that uses them starts from a fresh AllocWatch.
AllocWatch watch;

void* watchedAlloc(size_t size)
{
    // The call and its size are recorded before the failure is decided. With failAt at 2, the
    // second request still counts in calls and largest, but not in live.
    ++watch.calls;
    if (size > watch.largest)
        watch.largest = size;
    if (watch.failAt != 0 && watch.calls == watch.failAt)
        return nullptr;
    void* memory = std::malloc(size);
    if (memory != nullptr)
        ++watch.live;
    return memory;
}

void watchedFree(void* memory)
{
    // A null pointer was not counted by watchedAlloc, so it must not lower the count here either.
    // In that way live returns to 0 exactly when each counted block has been freed.
    if (memory != nullptr)
        --watch.live;
    std::free(memory);
}

// Installs the counting hooks around each test. Locals of a test body are destroyed before
// TearDown runs, so records made in the body are also freed while the hooks are in place.
class WatchedAllocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        watch = AllocWatch();
        KaMemSetAllocHook(watchedAlloc);
        KaMemSetFreeHook(watchedFree);
    }
    void TearDown() override
    {
        KaMemSetAllocHook(nullptr);
        KaMemSetFreeHook(nullptr);
    }
};

// Ten values take two lines, six and then four. The writer must produce this text exactly and the
// reader must turn it back into kDefaultValues, so both directions are checked against the same
// pair.
const char kDefaultText[] = "preset name = \"Default\", plug = Orvanto 6, version = 615, numparam = 10\n"
                            "1 1 -6 100 -0.1 0\n"
                            "16 3 0 1\n";
const std::vector<float> kDefaultValues = {1, 1, -6, 100, -0.1f, 0, 16, 3, 0, 1};
} // namespace

// ---- the record ----

TEST(KaPresetRecord, CreateCopiesTextsAndZeroFillsValues)
{
    // The name is a writable array so that it can be changed after the call. A record that had
    // kept the pointer would then read "Xoud".
    char name[] = "Loud";
    PresetPtr preset(KaPresetCreate(name, "Orvanto 6", 615, 4));
    ASSERT_NE(preset, nullptr);
    name[0] = 'X';
    EXPECT_STREQ(preset->name, "Loud");
    EXPECT_STREQ(preset->plug, "Orvanto 6");
    EXPECT_EQ(preset->version, 615);
    EXPECT_EQ(preset->next, nullptr);
    EXPECT_EQ(valuesOf(preset.get()), std::vector<float>(4, 0.0f));
}

TEST(KaPresetRecord, CloneIntoItsOwnSlotKeepsTheRecordIntact)
{
    KaPreset* slot = KaPresetCreate("Bank A", "Orvanto 6", 615, 3);
    slot->params[2] = 7.5f;
    // The record is both the source and the current occupant of the slot, so it has to stay
    // readable until its copy is complete. The slot may hold a different pointer afterwards, which
    // is why the test goes on through slot and frees that.
    KaPresetCloneInto(slot, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot->name, "Bank A");
    EXPECT_EQ(valuesOf(slot), (std::vector<float>{0, 0, 7.5f}));
    KaPresetFree(slot);
}

TEST(KaPresetRecord, ConvertCopiesTheCommonValuesAndLeavesTheSourceAlone)
{
    PresetPtr old = makePreset("Old", {1, 2, 3}, "Orvanto", 500);
    // Three values converted to five end in two zeros, and converted to two lose the 3. The name
    // comes from the source, while plug, version and count come from the arguments.
    PresetPtr longer(KaPresetConvert(old.get(), "Orvanto 6", 615, 5));
    PresetPtr shorter(KaPresetConvert(old.get(), "Orvanto 6", 615, 2));
    EXPECT_EQ(valuesOf(longer.get()), (std::vector<float>{1, 2, 3, 0, 0}));
    EXPECT_EQ(valuesOf(shorter.get()), (std::vector<float>{1, 2}));
    EXPECT_STREQ(longer->name, "Old");
    EXPECT_STREQ(longer->plug, "Orvanto 6");
    EXPECT_EQ(longer->version, 615);
    EXPECT_STREQ(old->plug, "Orvanto");
    EXPECT_EQ(valuesOf(old.get()), (std::vector<float>{1, 2, 3}));
}

TEST(KaPresetRecord, SetNameAcceptsTheRecordsOwnName)
{
    PresetPtr preset = makePreset("Same", {});
    // The new name is the very storage that is about to be replaced. Releasing the old text before
    // copying the new one would read freed memory.
    KaPresetSetName(preset.get(), KaPresetGetName(preset.get()));
    EXPECT_STREQ(KaPresetGetName(preset.get()), "Same");
    KaPresetSetName(preset.get(), "Other");
    EXPECT_STREQ(preset->name, "Other");
}

TEST_F(WatchedAllocTest, CreateReturnsNullAndLeaksNothingWhenAnyAllocationFails)
{
    // The record, its name, its plug and its values are four allocations.
    for (int failAt = 1; failAt <= 4; ++failAt)
    {
        // The reset puts the call counter back to 0, so failAt counts from the first allocation of
        // this one call. With failAt at 3, two blocks already exist when the third request fails,
        // and both must be given back for live to be 0.
        watch = AllocWatch();
        watch.failAt = failAt;
        EXPECT_EQ(KaPresetCreate("Name", "Plug", 1, 3), nullptr) << "failing allocation " << failAt;
        EXPECT_EQ(watch.live, 0) << "failing allocation " << failAt;
    }
}

TEST_F(WatchedAllocTest, FreeReleasesEverythingThroughTheHooks)
{
    KaPreset* preset = KaPresetCreate("Name", "Plug", 1, 3);
    KaPreset* copy = KaPresetClone(preset);
    // Two records of four blocks each. The clone shares no block with the original, so the two can
    // be freed in either order.
    EXPECT_EQ(watch.live, 8);
    KaPresetFree(preset);
    KaPresetFree(copy);
    EXPECT_EQ(watch.live, 0);
}

// ---- the writer ----

TEST(KaPresetWriter, WritesTheDefaultPresetByteForByte)
{
    PresetPtr preset = makePreset("Default", kDefaultValues);
    EXPECT_EQ(writeText(preset.get()), kDefaultText);
}

TEST(KaPresetWriter, LayoutOfLinesAndNumbers)
{
    struct Case
    {
        const char* what;
        std::vector<float> values;
        const char* body;
    };
    // 123456789 shows the rounding to six digits, 1.23457e+08. The non-finite case protects the
    // values behind it: the reader drops the rest of a line at a letter, so a written "nan" or
    // "inf" would lose the 4 as well.
    const Case cases[] = {
        {"no values: the header alone", {}, ""},
        {"one value", {2.5f}, "2.5\n"},
        {"exactly six on one line", {1, 2, 3, 4, 5, 6}, "1 2 3 4 5 6\n"},
        {"thirteen values: 6, 6, 1",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         "1 2 3 4 5 6\n7 8 9 10 11 12\n13\n"},
        {"six significant digits",
         {123456789.0f, 0.000125f, -0.0f, 1.0f / 3.0f},
         "1.23457e+08 0.000125 -0 0.333333\n"},
        {"non-finite values as 0, the rest in place",
         {1, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 4},
         "1 0 0 4\n"},
    };
    for (const Case& c : cases)
    {
        PresetPtr preset = makePreset("N", c.values);
        // The count is taken from the case, so only the value lines have to be spelled out in
        // body. For no values it is "numparam = 0" and nothing follows the header.
        const std::string header = "preset name = \"N\", plug = Orvanto 6, version = 615, numparam = " +
                                   std::to_string(c.values.size()) + "\n";
        EXPECT_EQ(writeText(preset.get()), header + c.body) << c.what;
    }
}

TEST(KaPresetWriter, NegativeCountWritesTheHeaderAsItIs)
{
    // A negative count is stored as it is but gets no value array. The writer has to print it in
    // the header and then write no value line, without reading params.
    PresetPtr preset(KaPresetCreate("Neg", "Orvanto 6", 615, -3));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->params, nullptr);
    EXPECT_EQ(writeText(preset.get()),
              "preset name = \"Neg\", plug = Orvanto 6, version = 615, numparam = -3\n");
}

TEST(KaPresetWriter, RoundTripOfSeveralRecords)
{
    // The names hold what could upset the header's parsing: a comma, two blanks in a row, and a
    // name of nothing but blanks. The second record has seven values, so it needs a full line and
    // a line of one.
    PresetPtr first = makePreset("Loud, louder  and more", kDefaultValues);
    PresetPtr second = makePreset("  ", {-24, 0.5f, 1e-05f, 250, 3, 7, 9}, "Orvanto 5", 500);
    PresetPtr third = makePreset("Empty", {});
    TextFile file;
    KaPresetWrite(file.get(), first.get());
    KaPresetWrite(file.get(), second.get());
    KaPresetWrite(file.get(), third.get());
    std::fflush(file.get());

    ReadResult read;
    readText(file.contents(), read);
    ASSERT_EQ(read.ok, 1) << read.error;
    ASSERT_EQ(read.records.size(), 3u);
    const KaPreset* expected[] = {first.get(), second.get(), third.get()};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(read.records[i]->name, expected[i]->name);
        EXPECT_STREQ(read.records[i]->plug, expected[i]->plug);
        EXPECT_EQ(read.records[i]->version, expected[i]->version);
        // The values are compared exactly, although only six digits are written. This holds
        // because the chosen numbers are short decimals: -0.1f is written as -0.1, and reading
        // that gives the same float again.
        EXPECT_EQ(valuesOf(read.records[i]), valuesOf(expected[i]));
    }
}

TEST(KaPresetWriter, NameWithQuotesAndLineEndsReadsBackAndKeepsTheNextRecord)
{
    // A quote inside the name would end it early, and a line end would split the header so that
    // its rest was read as another line. The writer puts an apostrophe in place of each of these
    // bytes, so the closing quote and the line feed become the two apostrophes before "master".
    PresetPtr quoted = makePreset("My \"best\"\nmaster\r", {1, 2});
    PresetPtr after = makePreset("After", {3});
    TextFile file;
    KaPresetWrite(file.get(), quoted.get());
    KaPresetWrite(file.get(), after.get());
    std::fflush(file.get());

    ReadResult read;
    readText(file.contents(), read);
    ASSERT_EQ(read.ok, 1) << read.error;
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_STREQ(read.records[0]->name, "My 'best''master'");
    EXPECT_EQ(valuesOf(read.records[0]), (std::vector<float>{1, 2}));
    EXPECT_STREQ(read.records[1]->name, "After");
}

TEST(KaPresetWriter, LongNameIsCutToFitTheHeaderAtACharacterBoundary)
{
    // The header line must fit the 127 characters the reader takes in one piece.
    const std::string fixed = "preset name = \"\", plug = Orvanto 6, version = 615, numparam = 1";
    // The fixed part is 63 characters long with an empty name, which leaves 64 bytes for the name.
    const size_t room = 127 - fixed.size();
    const std::string e = "\xC3\xA9"; // U+00E9 as UTF-8
    struct Case
    {
        const char* what;
        std::string name;
        std::string expected;
    };
    std::string ascii(300, 'a');
    std::string even;      // the cut falls between two characters
    // The leading one-byte character moves each two-byte character to an odd offset. With 64 bytes
    // of room, the cut would fall after the first byte of a pair, so the writer has to stop at 63:
    // the x and 31 whole characters.
    std::string odd = "x"; // the cut falls inside a character
    while (even.size() < 200)
        even += e;
    while (odd.size() < 200)
        odd += e;
    // The expected lengths are worked out from the parity, so the cases stay right if the fixed
    // part of the header changes its length.
    const bool roomIsEven = room % 2 == 0;
    const Case cases[] = {
        {"ASCII", ascii, ascii.substr(0, room)},
        {"UTF-8, even start", even, even.substr(0, roomIsEven ? room : room - 1)},
        {"UTF-8, odd start", odd, odd.substr(0, roomIsEven ? room - 1 : room)},
        {"exactly the room", std::string(room, 'b'), std::string(room, 'b')},
    };
    for (const Case& c : cases)
    {
        PresetPtr preset = makePreset(c.name.c_str(), {42});
        PresetPtr next = makePreset("Next", {7});
        TextFile file;
        KaPresetWrite(file.get(), preset.get());
        KaPresetWrite(file.get(), next.get());
        std::fflush(file.get());
        const std::string text = file.contents();
        // The first line end closes the header, and its index equals the header's length, so 127
        // is the largest value allowed. A text without a line end fails too, since npos is far
        // larger.
        EXPECT_LE(text.find('\n'), 127u) << c.what;

        ReadResult read;
        readText(text, read);
        ASSERT_EQ(read.ok, 1) << c.what << ": " << read.error;
        ASSERT_EQ(read.records.size(), 2u) << c.what;
        EXPECT_EQ(std::string(read.records[0]->name), c.expected) << c.what;
        EXPECT_EQ(valuesOf(read.records[0]), std::vector<float>{42}) << c.what;
        // The record behind shows that the cut left the file in step: had the header been too
        // long, its rest would have been taken for a line of its own and the reading would have
        // gone wrong from there.
        EXPECT_STREQ(read.records[1]->name, "Next") << c.what;
    }
}

// ---- the reader ----

TEST(KaPresetReader, ReadsTheDefaultPreset)
{
    ReadResult read;
    readText(kDefaultText, read);
    ASSERT_EQ(read.ok, 1) << read.error;
    ASSERT_EQ(read.records.size(), 1u);
    const KaPreset* preset = read.records[0];
    EXPECT_STREQ(preset->name, "Default");
    EXPECT_STREQ(preset->plug, "Orvanto 6");
    EXPECT_EQ(preset->version, 615);
    EXPECT_EQ(preset->numparam, 10);
    EXPECT_EQ(valuesOf(preset), kDefaultValues);
    EXPECT_EQ(preset->next, nullptr);
}

TEST(KaPresetReader, HeaderFields)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* name;
        const char* plug;
        int version;
        int numparam;
    };
    // A missing key leaves an empty text or 0. A bare value runs up to the comma, blanks included,
    // while a quoted one ends at its closing quote, so the comma in "A, b" belongs to the name.
    // The number 61x5 stops at the x and gives 61.
    const Case cases[] = {
        {"only the name, after blanks", "  \tpreset name = \"Solo\"\n", "Solo", "", 0, 0},
        {"bare plug keeps its inner and trailing blanks", "preset plug = Orvanto 6 \t, version = 5\n", "",
         "Orvanto 6 \t", 5, 0},
        {"no comma needed behind a quoted value, tabs around '='",
         "preset name\t=\t\"A, b\"plug = P, version = 7\n", "A, b", "P", 7, 0},
        {"a later pair wins, unknown keys ignored", "preset name = \"A\", colour = red, name = \"B\"\n", "B",
         "", 0, 0},
        {"numbers read as atoi does", "preset version = 61x5, numparam = -0\n", "", "", 61, 0},
        {"CR LF line ends", "preset name = \"W\", plug = Orvanto 6, version = 615\r\n", "W", "Orvanto 6", 615,
         0},
        {"a number that overflows int is held at the limit", "preset version = 99999999999\n", "", "",
         2147483647, 0},
    };
    for (const Case& c : cases)
    {
        ReadResult read;
        readText(c.text, read);
        ASSERT_EQ(read.ok, 1) << c.what << ": " << read.error;
        ASSERT_EQ(read.records.size(), 1u) << c.what;
        EXPECT_STREQ(read.records[0]->name, c.name) << c.what;
        EXPECT_STREQ(read.records[0]->plug, c.plug) << c.what;
        EXPECT_EQ(read.records[0]->version, c.version) << c.what;
        EXPECT_EQ(read.records[0]->numparam, c.numparam) << c.what;
    }
}

TEST(KaPresetReader, ValueLines)
{
    struct Case
    {
        const char* what;
        const char* body;
        int numparam;
        std::vector<float> values;
    };
    // Reading goes on line by line until the count is reached, so a dropped rest of a line is made
    // up for by later lines: in "1 x 5" the 5 is lost and the 7 becomes the second value. In the
    // odd tokens, --5 gives 0 and 1..5 gives 1. The tiny -1e-50 becomes a zero, and its sign is
    // not checked because -0 equals 0.
    const Case cases[] = {
        {"a letter drops the rest of its line", "1 x 5\n7\n", 2, {1, 7}},
        {"an exponent without digits or a plus sign stores nothing from the line",
         "1e 4\n+3 9\n-.5 8\n",
         2,
         {-0.5f, 8}},
        {"numbers followed directly by other characters", "1,2;3\n4\n", 2, {1, 4}},
        {"comments, blank lines and a preset line among the values are skipped",
         ";c\n\npreset name = \"x\"\n1\n2\n",
         2,
         {1, 2}},
        {"CR LF line ends", "1 2\r\n3\r\n", 3, {1, 2, 3}},
        {"values beyond the float range clamp by their sign", "1e999 -1e39 3e38 -1e-50 2\n", 5,
         {FLT_MAX, -FLT_MAX, 3e38f, -0.0f, 2}},
        {"atof's prefix of odd tokens", "--5 1..5 2.5e3\n", 3, {0, 1, 2500}},
    };
    for (const Case& c : cases)
    {
        ReadResult read;
        readText("preset name = \"V\", numparam = " + std::to_string(c.numparam) + "\n" + c.body, read);
        ASSERT_EQ(read.ok, 1) << c.what << ": " << read.error;
        ASSERT_EQ(read.records.size(), 1u) << c.what;
        EXPECT_EQ(valuesOf(read.records[0]), c.values) << c.what;
    }
}

TEST(KaPresetReader, EmptyAndCommentOnlyFilesGiveNoRecords)
{
    // No records is a success, not an error. The second text also ends in a comment without a line
    // end, which must not count as a broken line.
    for (const char* text : {"", "; only a comment\n\n   \n;another"})
    {
        ReadResult read;
        readText(text, read);
        EXPECT_EQ(read.ok, 1) << text;
        EXPECT_TRUE(read.records.empty()) << text;
    }
}

TEST(KaPresetReader, MalformedFilesReportTheErrorAndItsLine)
{
    const std::string good = "preset name = \"Good\", numparam = 1\n5\n";
    // The name's opening quote is character 15, so the name ends at 115 and the 127th character is
    // the r of "Orvanto". The header read is complete up to "plug = Or", and "vanto" then starts
    // the next line.
    const std::string longHeader =
        "preset name = \"" + std::string(100, 'n') + "\", plug = Orvanto 6, version = 615, numparam = 0\n";
    struct Case
    {
        const char* what;
        std::string text;
        const char* error;
        size_t recordsKept;
    };
    const Case cases[] = {
        {"capital P", "Preset name = \"A\"\n", "unknown command 'Preset', line 1", 0},
        {"other command after a record", good + "present name = \"A\"\n", "unknown command 'present', line 3",
         1},
        {"comments and blank lines count", "; c\n\n  ; indented\n", "unknown command ';', line 3", 0},
        {"no blank before '='", "preset name= \"A\"\n", "expected '=', line 1", 0},
        {"key without value at the end of the line", "preset name = \"A\", plug\n", "expected '=', line 1",
         0},
        {"unterminated name", good + "preset name = \"A, plug = B\n", "unterminated string, line 3", 1},
        {"end of file inside the values", good + "preset name = \"T\", numparam = 10\n1 2 3 4 5 6\n",
         "unexpected EOF, line 4", 1},
        {"end of file right after the header", "preset numparam = 1\n", "unexpected EOF, line 1", 0},
        {"the rest of a long header is a line of its own", longHeader, "unknown command 'vanto', line 2", 1},
        {"a record without values reads the next line as a command", "preset name = \"A\"\n1 2\n",
         "unknown command '1', line 2", 1},
        {"numbers beyond the count are lost, the next line is a command",
         "preset numparam = 3\n1 2 3 4 5\n7\n", "unknown command '7', line 3", 1},
        {"a negative count reads no value lines", "preset name = \"N\", numparam = -4\n1 2\n",
         "unknown command '1', line 2", 1},
    };
    for (const Case& c : cases)
    {
        ReadResult read;
        readText(c.text, read);
        EXPECT_EQ(read.ok, 0) << c.what;
        EXPECT_EQ(read.error, c.error) << c.what;
        EXPECT_EQ(read.records.size(), c.recordsKept) << c.what;
    }
}

TEST(KaPresetReader, RecordsBeforeAnErrorKeepTheirContents)
{
    ReadResult read;
    // A negative count needs no value lines, so the second record is complete when "oops" ends the
    // reading. Both records must survive the failure.
    readText(std::string(kDefaultText) + "preset name = \"N\", numparam = -4\n" + "oops\n", read);
    EXPECT_EQ(read.ok, 0);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(valuesOf(read.records[0]), kDefaultValues);
    EXPECT_STREQ(read.records[1]->name, "N");
    EXPECT_EQ(read.records[1]->numparam, -4);
    EXPECT_EQ(read.records[1]->params, nullptr);
}

TEST(KaPresetReader, AppendsBehindRecordsAlreadyInTheList)
{
    PresetPtr first = makePreset("First", {1});
    // One record is both head and tail. The reader must link the new record behind the tail and
    // move the tail on, leaving the head as it was.
    KaPresetList list = {first.get(), first.get()};
    TextFile file(kDefaultText);
    char error[kKaPresetErrorSize] = "";
    ASSERT_EQ(KaPresetReadList(file.get(), &list, error), 1) << error;
    ASSERT_EQ(list.head, first.get());
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(list.tail, first->next);
    EXPECT_STREQ(first->next->name, "Default");
    // The new record was made by the reader and isn't owned by the smart pointer, so it is freed
    // by hand. The link is then cleared so that first doesn't point at freed memory.
    KaPresetFree(first->next);
    first->next = nullptr;
}

TEST_F(WatchedAllocTest, HugeCountAllocatesOnlyForTheValuesTheFileHolds)
{
    for (const char* count : {"2147483647", "99999999999999"})
    {
        watch = AllocWatch();
        ReadResult read;
        readText(std::string("preset name = \"H\", numparam = ") + count + "\n1 2 3\n", read);
        EXPECT_EQ(read.ok, 0) << count;
        EXPECT_EQ(read.error, "unexpected EOF, line 2") << count;
        // Space for the announced count would be about 8 GB of floats, whereas the three values
        // present need 12 bytes. The limit shows that the count in the file doesn't set the size
        // of an allocation.
        EXPECT_LT(watch.largest, 4096u) << count;
        EXPECT_EQ(watch.live, 0) << count;
    }
}

TEST_F(WatchedAllocTest, ValuesGrowAsTheyArrive)
{
    // More values than the first allocation holds, over many lines.
    std::string text = "preset name = \"Big\", numparam = 300\n";
    std::vector<float> expected;
    // Lines of seven values differ from the six the writer uses, so the reader can't depend on
    // that layout. 300 values make 42 full lines and a last one of six, which gets its line end
    // after the loop.
    for (int i = 0; i < 300; ++i)
    {
        text += std::to_string(i) + ((i % 7 == 6) ? "\n" : " ");
        expected.push_back(static_cast<float>(i));
    }
    text += "\npreset name = \"After\"\n";
    {
        // The inner block destroys the result, and with it the records, before the live count is
        // checked.
        ReadResult read;
        readText(text, read);
        ASSERT_EQ(read.ok, 1) << read.error;
        ASSERT_EQ(read.records.size(), 2u);
        EXPECT_EQ(read.records[0]->numparam, 300);
        EXPECT_EQ(valuesOf(read.records[0]), expected);
        EXPECT_STREQ(read.records[1]->name, "After");
    }
    EXPECT_EQ(watch.live, 0);
}

TEST_F(WatchedAllocTest, AnAllocationFailureEndsTheReadingWithAMessage)
{
    // The working storage, then the first record's four blocks.
    watch.failAt = 2;
    ReadResult read;
    readText(kDefaultText, read);
    EXPECT_EQ(read.ok, 0);
    EXPECT_EQ(read.error, "out of memory, line 1");
    EXPECT_TRUE(read.records.empty());
    EXPECT_EQ(watch.live, 0);
}

TEST(KaPresetNumbers, CommaLocaleChangesNeitherTheTextNorItsReading)
{
    // Kept as a string of its own because the pointer setlocale returns may be overwritten by the
    // next call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr)
        GTEST_SKIP() << "no de_DE locale installed";
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%g", 2.5);
    // A locale of that name could still print a point, and then the test would prove nothing. The
    // result is only noted here and asserted once the old locale is back.
    const bool commaLocale = std::string(probe) == "2,5";

    PresetPtr preset = makePreset("Komma", {-0.1f, 2.5f, 1e-05f});
    const std::string written = writeText(preset.get());
    ReadResult read;
    readText("preset numparam = 2\n-6.5 0.25\n", read);
    // The old locale is restored before the assertions because a failing ASSERT leaves the test at
    // once, and later tests would then run with a decimal comma.
    std::setlocale(LC_ALL, previous.c_str());

    ASSERT_TRUE(commaLocale) << "the locale does not use a decimal comma";
    EXPECT_EQ(written,
              "preset name = \"Komma\", plug = Orvanto 6, version = 615, numparam = 3\n-0.1 2.5 1e-05\n");
    ASSERT_EQ(read.ok, 1) << read.error;
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(valuesOf(read.records[0]), (std::vector<float>{-6.5f, 0.25f}));
}

#if !defined(_WIN32)
TEST(KaPresetReader, AReadErrorIsNotTakenForTheEndOfTheFile)
{
    // A folder opens as a stream, but reading it fails.
    FILE* folder = std::fopen("/", "r");
    if (folder == nullptr)
        GTEST_SKIP() << "cannot open a folder as a stream here";
    KaPresetList list = {nullptr, nullptr};
    char error[kKaPresetErrorSize] = "";
    // A failed read and the end of the file both deliver no bytes. Taken for the end, this would
    // look like an empty file and return 1 with no records. The line is 0 because no line had been
    // read yet.
    EXPECT_EQ(KaPresetReadList(folder, &list, error), 0);
    EXPECT_STREQ(error, "read error, line 0");
    EXPECT_EQ(list.head, nullptr);
    std::fclose(folder);
}
#endif
