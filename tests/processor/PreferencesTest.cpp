// The preferences keys as the processor reads them (defaults and clamps of stored, missing
// and corrupt values), the setters, the choice lists and saving when the processor goes.
#include "ProcessorTestSupport.h"

#include "KaLog.h"

#include <functional>
#include <optional>

namespace
{
// Puts a preferences file on disk, starts a processor on it and compares what the getters return
// with what the file holds. A processor works on the copy it read at its start and saves pending
// changes when it is destroyed, so several tests reset it before looking at the disk. reread()
// opens the file independently, which keeps the processor's memory out of those checks. The log
// settings are process-wide instead, so the table test has to put them back before each case.
struct StoredCase
{
    const char* key;
    std::optional<std::string> stored; // nullopt: the key is absent
    int expected;
};

using Reader = std::function<int(KaProcessor&)>;

// Maps a key to the getter that shows its effect, with booleans turned into 1 or 0. An unknown key
// gives an empty function, and calling that throws std::bad_function_call, so a new key in the
// table needs a branch here as well.
Reader readerFor(const std::string& key)
{
    if (key == "InterfaceScale")
        return [](KaProcessor& p) { return p.getInterfaceScale(); };
    if (key == "MeterUpdateMsec")
        return [](KaProcessor& p) { return p.getMeterUpdateMsec(); };
    if (key == "KnobDragMode")
        return [](KaProcessor& p) { return p.getKnobDragMode(); };
    if (key == "LogLevel")
        return [](KaProcessor& p) { return p.getLogLevel(); };
    if (key == "ShowValuePopups")
        return [](KaProcessor& p) { return p.getShowValuePopups() ? 1 : 0; };
    // Read only by the shared log set-up of the first instance (with "LogLevel" above 0).
    if (key == "LogDecor")
        return [](KaProcessor&) { return static_cast<int>(KaLogGetDecor()); };
    if (key == "LogFlushLevel")
        return [](KaProcessor&) { return KaLogGetFlushLevel(); };
    return {};
}

// JUCE reads text without a leading number as 0, and each key then treats that 0 in its own way.
// InterfaceScale takes 0 or less as its default 100 and clamps the rest to 50..400, so "big" gives
// 100 but "1" gives 50. MeterUpdateMsec only clamps to 20..500, so "soon" gives 20, while an
// absent key gives 50. "150.9" stops at the point and gives 150.
const StoredCase kStoredCases[] = {
    {"InterfaceScale", std::nullopt, 100},
    {"InterfaceScale", "125", 125},
    {"InterfaceScale", "175", 175}, // not a choice, but in range
    {"InterfaceScale", "0", 100},
    {"InterfaceScale", "-5", 100},
    {"InterfaceScale", "1", 50},
    {"InterfaceScale", "49", 50},
    {"InterfaceScale", "400", 400},
    {"InterfaceScale", "100000", 400},
    {"InterfaceScale", "150.9", 150},
    {"InterfaceScale", "big", 100},
    {"InterfaceScale", "", 100},
    {"MeterUpdateMsec", std::nullopt, 50},
    {"MeterUpdateMsec", "250", 250},
    {"MeterUpdateMsec", "20", 20},
    {"MeterUpdateMsec", "19", 20},
    {"MeterUpdateMsec", "1000", 500},
    {"MeterUpdateMsec", "-7", 20},
    {"MeterUpdateMsec", "soon", 20},
    {"KnobDragMode", std::nullopt, 2},
    {"KnobDragMode", "0", 0},
    {"KnobDragMode", "3", 3},
    {"KnobDragMode", "4", 3},
    {"KnobDragMode", "-1", 0},
    {"KnobDragMode", "x", 0},
    {"LogLevel", std::nullopt, 0},
    {"LogLevel", "5", 5},
    {"LogLevel", "9", 5},
    {"LogLevel", "-2", 0},
    {"LogLevel", "loud", 0},
    {"ShowValuePopups", std::nullopt, 1},
    {"ShowValuePopups", "0", 0},
    {"ShowValuePopups", "1", 1},
    {"ShowValuePopups", "7", 1},
    {"ShowValuePopups", "no", 0},
    {"LogDecor", std::nullopt, 14},
    {"LogDecor", "255", 255},
    {"LogDecor", "6", 6},
    {"LogFlushLevel", std::nullopt, 2},
    {"LogFlushLevel", "4", 4},
    {"LogFlushLevel", "9", 5},
    {"LogFlushLevel", "-1", 0},
};

class PreferencesTest : public ProcessorTest
{
protected:
    // The prefs file as a fresh reader sees it on disk.
    std::unique_ptr<juce::PropertiesFile> reread() const
    {
        // Nothing is changed through this object, so destroying it writes nothing back.
        juce::PropertiesFile::Options options;
        return std::make_unique<juce::PropertiesFile>(prefsFile(), options);
    }
};
} // namespace

TEST_F(PreferencesTest, EveryKeyReadsItsDefaultOrItsClampedStoredValue)
{
    for (const StoredCase& c : kStoredCases)
    {
        SCOPED_TRACE(std::string(c.key) + " = " + (c.stored ? "\"" + *c.stored + "\"" : "absent"));
        // Fresh start of the log writer's process-wide values, so the set-up reads the keys.
        KaLogClose();
        // Without this reset a value set by the previous case would still be in force and could
        // hide a key that was not read.
        KaLogSetLevel(kKaLogInfo);
        KaLogSetDecor(kKaLogDecorTime | kKaLogDecorTag | kKaLogDecorNewline);
        KaLogSetFlushLevel(kKaLogError);
        std::vector<std::pair<std::string, std::string>> keys;
        const std::string key = c.key;
        // LogLevel goes in as a second key to make the set-up read the one under test; the disk
        // checks below look only at the latter.
        if (key == "LogDecor" || key == "LogFlushLevel")
            keys.emplace_back("LogLevel", "1");
        if (c.stored)
            keys.emplace_back(key, *c.stored);
        // The file has to be complete before makeProcessor, as the processor reads it while
        // starting.
        writePrefs(keys);
        auto processor = makeProcessor();
        EXPECT_EQ(readerFor(key)(*processor), c.expected);
        // Destruction saves pending changes, so a reader that had written its clamped value would
        // be caught on disk below.
        processor.reset();
        // Readers never write the clamped value back.
        auto onDisk = reread();
        // A key that was absent must stay absent: using a default does not store it.
        EXPECT_EQ(onDisk->containsKey(key), c.stored.has_value());
        if (c.stored)
        {
            EXPECT_EQ(onDisk->getValue(key).toStdString(), *c.stored);
        }
    }
}

TEST_F(PreferencesTest, CorruptOrEmptyFileGivesEveryDefaultAndIsRewrittenWhole)
{
    // In turn: XML cut off inside an element, bytes that are no XML, and an empty file.
    for (const char* text :
         {"<PROPERTIES><VALUE name=\"MeterUpdateMsec\" val=\"100\"", "\x01\x02 not xml", ""})
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(prefsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(prefsFile().replaceWithText(text));
        auto processor = makeProcessor();
        EXPECT_EQ(processor->getInterfaceScale(), 100);
        EXPECT_EQ(processor->getMeterUpdateMsec(), 50);
        EXPECT_EQ(processor->getKnobDragMode(), 2);
        EXPECT_EQ(processor->getLogLevel(), 0);
        EXPECT_TRUE(processor->getShowValuePopups());
        // The value has to differ from the default 2, since only a change marks the file for
        // saving on destruction.
        processor->setKnobDragMode(1);
        processor.reset();
        auto onDisk = reread();
        EXPECT_EQ(onDisk->getValue("KnobDragMode"), "1");
        // Parsing the whole file shows that the broken text was replaced, not added to.
        EXPECT_TRUE(juce::parseXML(prefsFile()) != nullptr);
    }
}

TEST_F(PreferencesTest, SettersWriteTheTextAndOnlyAChangeMarksTheFile)
{
    auto processor = makeProcessor();
    // This is the processor's own object, so the reference is good only while the processor lives.
    juce::PropertiesFile& prefs = *processor->getPrefs();
    processor->setInterfaceScale(150);
    processor->setKnobDragMode(3);
    processor->setMeterUpdateMsec(250);
    processor->setLogLevel(4);
    EXPECT_EQ(prefs.getValue("InterfaceScale"), "150");
    EXPECT_EQ(prefs.getValue("KnobDragMode"), "3");
    EXPECT_EQ(prefs.getValue("MeterUpdateMsec"), "250");
    EXPECT_EQ(prefs.getValue("LogLevel"), "4");
    EXPECT_TRUE(prefs.needsToBeSaved());
    // Saving clears the changed mark, so the next two setter calls can be told apart: 250 again
    // leaves it clear, 100 sets it.
    ASSERT_TRUE(prefs.saveIfNeeded());
    EXPECT_FALSE(prefs.needsToBeSaved());
    processor->setMeterUpdateMsec(250);
    EXPECT_FALSE(prefs.needsToBeSaved());
    processor->setMeterUpdateMsec(100);
    EXPECT_TRUE(prefs.needsToBeSaved());
    // The setter stores what it is given; the readers clamp.
    processor->setMeterUpdateMsec(5000);
    // The raw 5000 stays in the store and the getter returns 500, so stored text and effective
    // value may differ.
    EXPECT_EQ(prefs.getValue("MeterUpdateMsec"), "5000");
    EXPECT_EQ(processor->getMeterUpdateMsec(), 500);
}

TEST_F(PreferencesTest, PendingChangesAreSavedWhenTheProcessorIsDeleted)
{
    auto processor = makeProcessor();
    processor->setInterfaceScale(200);
    processor->setMeterUpdateMsec(25);
    ASSERT_TRUE(processor->getPrefs()->needsToBeSaved());
    // Up to this point the new values exist only in the processor's memory.
    EXPECT_FALSE(reread()->containsKey("InterfaceScale"));
    processor.reset();
    auto onDisk = reread();
    EXPECT_EQ(onDisk->getIntValue("InterfaceScale"), 200);
    EXPECT_EQ(onDisk->getIntValue("MeterUpdateMsec"), 25);
    // JUCE's XML properties format.
    auto xml = juce::parseXML(prefsFile());
    ASSERT_TRUE(xml != nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByAttribute("name", "InterfaceScale");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getTagName(), "VALUE");
    EXPECT_EQ(value->getStringAttribute("val"), "200");
}

TEST_F(PreferencesTest, EachInstanceKeepsTheCopyItReadAtItsStart)
{
    auto first = makeProcessor();
    // The second processor must start before the first one saves; it then keeps 50, while the
    // third, started after the save, reads 500.
    auto second = makeProcessor();
    first->setMeterUpdateMsec(500);
    first->getPrefs()->saveIfNeeded();
    EXPECT_EQ(second->getMeterUpdateMsec(), 50);
    auto third = makeProcessor();
    EXPECT_EQ(third->getMeterUpdateMsec(), 500);
}

TEST_F(PreferencesTest, ChoiceLists)
{
    auto processor = makeProcessor();
    // Unpacks the ids and checks that each var really holds an int, because the cast would quietly
    // convert a double or a string. It uses EXPECT since gtest's ASSERT macros cannot stand in a
    // function that returns a value.
    const auto ints = [](const juce::Array<juce::var>& ids)
    {
        std::vector<int> v;
        for (const auto& id : ids)
        {
            EXPECT_TRUE(id.isInt());
            v.push_back(static_cast<int>(id));
        }
        return v;
    };
    EXPECT_EQ(processor->getInterfaceScales(), (juce::Array<int>{100, 125, 150, 200}));
    // Ids and names are matched by position, so both lists need the same order and length.
    EXPECT_EQ(ints(processor->getInterfaceScaleChoiceIds()), (std::vector<int>{100, 125, 150, 200}));
    EXPECT_EQ(processor->getInterfaceScaleChoiceNames(), (juce::StringArray{"100%", "125%", "150%", "200%"}));
    EXPECT_EQ(ints(processor->getMeterUpdateChoiceIds()), (std::vector<int>{25, 50, 100, 250, 500}));
    EXPECT_EQ(processor->getMeterUpdateChoiceNames(),
              (juce::StringArray{"25 msec", "50 msec", "100 msec", "250 msec", "500 msec"}));
    // These ids are the stored numbers themselves and span the reader's whole clamp range of 0 to
    // 3.
    EXPECT_EQ(ints(processor->getKnobDragModeChoiceIds()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(processor->getKnobDragModeChoiceNames(),
              (juce::StringArray{"Circular", "Horizontal", "Vertical", "Horizontal & Vertical"}));
    EXPECT_EQ(ints(processor->getLogLevelChoiceIds()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(processor->getLogLevelChoiceNames(),
              (juce::StringArray{"None", "Critical", "Error", "Info", "Debug", "Detailed"}));
}

TEST_F(PreferencesTest, ScaleChoicesFollowAnOverriddenScaleList)
{
    // Neither 75 nor 300 is in the standard list, so they can reach the choices only if both
    // choice methods call the virtual getInterfaceScales().
    struct WideProcessor : Ov6Processor
    {
        using Ov6Processor::Ov6Processor;
        juce::Array<int> getInterfaceScales() override { return {75, 300}; }
    };
    WideProcessor processor(new Ov6ProcessorConfig());
    // The object is built directly and not through makeProcessor, so the test calls startup()
    // itself.
    processor.startup();
    EXPECT_EQ(processor.getInterfaceScaleChoiceNames(), (juce::StringArray{"75%", "300%"}));
    EXPECT_EQ(processor.getInterfaceScaleChoiceIds().size(), 2);
}
