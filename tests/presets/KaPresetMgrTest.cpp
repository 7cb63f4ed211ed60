// The preset list: recall, next and previous with wrap, the index clamp, the name check
// with its tolerance and its single "*", Save, and records of other lengths.
#include "PresetTestSupport.h"

#include "KaParameter.h"
#include "KaProductInfo.h"

#include "KaMem.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Values stand in parameter order, so index 2 is the threshold the tests keep editing. The two
// sets differ in several places, so recalling one can't pass for the other.
const std::vector<float> kUserA = {1, 1, -3, 200, -0.3f, 1, 16, 2, 0, 0, 0};
const std::vector<float> kUserB = {1, 0, -9, 50, -1, 0, 20, 4, 0, 1, 1};

// Allocations through the preset records' allocation hooks end right at an inaccessible
// page, so reading one value past a record's array faults at once, in every build.
class GuardPageAllocator
{
public:
    // The hooks see only allocations made while this object lives. Create it before the processor
    // and editor whose records it should watch, and let it outlive them, so that their blocks come
    // back through release().
    GuardPageAllocator()
    {
        KaMemSetAllocHook(&GuardPageAllocator::allocate);
        KaMemSetFreeHook(&GuardPageAllocator::release);
    }
    ~GuardPageAllocator()
    {
        KaMemSetAllocHook(nullptr);
        KaMemSetFreeHook(nullptr);
    }
    // A copy's destructor would take the hooks out while the original still relies on them.
    GuardPageAllocator(const GuardPageAllocator&) = delete;
    GuardPageAllocator& operator=(const GuardPageAllocator&) = delete;
    // Counts blocks handed out and not yet released. A test can expect 0 once its editor and
    // processor are gone, which also makes this a leak check.
    static size_t live() { return blocks().size(); }

private:
    struct Mapping
    {
        void* base;
        size_t length;
    };
    // Static because the hooks are plain functions without an instance. The key is the pointer the
    // caller got; the mapping's base has to be kept beside it, since munmap needs the page-aligned
    // start and full length, not the address inside.
    static std::map<void*, Mapping>& blocks()
    {
        static std::map<void*, Mapping> map;
        return map;
    }
    // Puts the block at the end of its data pages, right before the guard page. For 11 floats, 44
    // bytes, and 4096-byte pages: dataPages is 2, length is 3 pages, the guard starts at offset
    // 8192 and the block at 8148, so a twelfth float would lie in the guard. Size 0 gives the
    // guard's own address, which is not null but can't be read.
    static void* allocate(size_t size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t dataPages = (size + page - 1) / page + 1;
        const size_t length = (dataPages + 1) * page;
        void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return nullptr;
        char* guard = static_cast<char*>(base) + dataPages * page;
        mprotect(guard, page, PROT_NONE);
        // Aligned as much as the size allows, so arrays of floats end exactly at the guard.
        const size_t align = size % 16 == 0 ? 16 : size % 8 == 0 ? 8 : size % 4 == 0 ? 4 : 1;
        char* memory = guard - size;
        // The chosen alignment divides the size, and the guard is page aligned, so this subtracts
        // 0 and leaves no gap before the guard. A fixed alignment of 16 would move a 44-byte block
        // down by 4 bytes and let a read of one float too many go unnoticed.
        memory -= reinterpret_cast<uintptr_t>(memory) % align;
        blocks()[memory] = {base, length};
        return memory;
    }
    static void release(void* memory)
    {
        auto found = blocks().find(memory);
        if (found == blocks().end())
        {
            std::free(memory); // allocated before the hooks were installed
            return;
        }
        // Unmap before erasing, because base and length are read from the map entry.
        munmap(found->second.base, found->second.length);
        blocks().erase(found);
    }
};

// The six factory presets take indices 0 to 5, so the user presets of this fixture are "User A" at
// 6 and "User B" at 7.
class PresetListTest : public PresetTest
{
protected:
    // Two user presets "User A" and "User B" in the user file before the editor opens.
    TestEditor& openWithTwoUserPresets()
    {
        writeUserFile(record("User A", kUserA) + record("User B", kUserB));
        return openEditor();
    }
};
} // namespace

TEST_F(PresetListTest, FactoryPresetRecallSetsEveryParameter)
{
    TestEditor& editor = openEditor();
    // Opening the editor may already have applied values; clearing here makes the counts below
    // belong to selectPreset alone.
    editor.clearRecords();
    editor.section.selectPreset(2);

    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), factoryValues(2)));
    // A recall applies each parameter exactly once and in index order, and reports the finished
    // preset with a single call, not one per parameter.
    ASSERT_EQ(editor.applied.size(), static_cast<size_t>(kKaProductInfo.numParams));
    for (int i = 0; i < kKaProductInfo.numParams; ++i)
    {
        EXPECT_EQ(editor.applied[static_cast<size_t>(i)].first, i);
        EXPECT_FLOAT_EQ(editor.applied[static_cast<size_t>(i)].second, factoryValues(2)[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(editor.presetAppliedCalls, std::vector<bool>{true});
    EXPECT_STREQ(editor.section.getPresetName(), "DVD Mastering");
    EXPECT_STREQ(editor.manager->getActiveBankName(), "DVD Mastering");
    EXPECT_EQ(bankValues(editor.manager->getActiveBankSet()), factoryValues(2));
    EXPECT_FALSE(editor.section.isModified());
}

TEST_F(PresetListTest, UserPresetRecall)
{
    TestEditor& editor = openWithTwoUserPresets();
    ASSERT_EQ(editor.section.getNumUserPresets(), 2);
    editor.section.selectPreset(7);
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), kUserB));
    EXPECT_STREQ(editor.section.getPresetName(), "User B");
    EXPECT_EQ(editor.section.getCurPreset(), 7);
}

// With eight presets, next from 7 goes to 0, and previous from 0 goes back to 7. The last step, 7
// to 6, shows that previous still moves by one after a wrap and applies the values too.
TEST_F(PresetListTest, NextAndPreviousWrap)
{
    TestEditor& editor = openWithTwoUserPresets();
    editor.section.selectPreset(7);
    editor.section.nextPreset();
    EXPECT_EQ(editor.section.getCurPreset(), 0);
    EXPECT_STREQ(editor.section.getPresetName(), "Default");
    editor.section.prevPreset();
    EXPECT_EQ(editor.section.getCurPreset(), 7);
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), kUserB));
    editor.section.prevPreset();
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), kUserA));
}

TEST_F(PresetListTest, TheIndexClamps)
{
    struct Case
    {
        bool userPresets;
        int requested;
        int expected;
    };
    // With two user presets the last index is 7, without them it is 5. So 100 becomes 7 or 5,
    // negative requests become 0, and 7 itself passes unchanged.
    const Case cases[] = {{true, -5, 0}, {true, 100, 7}, {true, 7, 7}, {false, 100, 5}, {false, -1, 0}};
    for (const Case& c : cases)
    {
        // Editors go before the processors they refer to. The user file is deleted as well, or a
        // factory-only case would find the presets of the case before it and clamp to 7 instead of
        // 5.
        editors.clear();
        processors.clear();
        userPresetFile().deleteFile();
        TestEditor& editor = c.userPresets ? openWithTwoUserPresets() : openEditor();
        editor.section.selectPreset(c.requested);
        EXPECT_EQ(editor.section.getCurPreset(), c.expected) << "requested " << c.requested;
        // Takes the requested index, not the clamped one: getPreset must cope with out-of-range
        // input itself.
        EXPECT_NE(editor.section.getPreset(c.requested), nullptr);
    }
}

TEST_F(PresetListTest, WithoutAnyPresetTheClampGivesMinusOneAndNothingBreaks)
{
    TestEditor& editor = openEditor();
    KaPresetMgr empty("Empty", 615, nullptr, 0, 10);
    // An empty list has no valid index, not even 0, so callers have to handle -1 and a null preset
    // before they use either.
    EXPECT_EQ(empty.clampPresetIndex(0), -1);
    EXPECT_EQ(empty.getPreset(0), nullptr);
    EXPECT_EQ(empty.getPresetValues(3), nullptr);
    editor.manager->addPresetMgr(&empty);
    editor.clearRecords();
    empty.selectPreset(0);
    empty.nextPreset();
    empty.prevPreset();
    empty.refreshPresetName();
    EXPECT_FALSE(empty.saveCurPreset());
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_EQ(empty.getCurPreset(), -1);
}

// The two small offsets bracket the tolerance: 0.0324 / 36 = 0.0009 still matches, 0.0432 / 36 =
// 0.0012 does not. Getting back within tolerance clears the mark without a save.
TEST_F(PresetListTest, NameCheckMarksAnEditAndClearsTheMarkWithinTolerance)
{
    TestEditor& editor = openEditor();
    EXPECT_STREQ(editor.section.getPresetName(), "Default");

    processors[0]->setParamPlainNotifying(2, -12.0f);
    editor.manager->updatePresetNames();
    EXPECT_STREQ(editor.section.getPresetName(), "Default*");
    EXPECT_TRUE(editor.section.isModified());

    // Threshold spans 36 dB: 0.0009 normalised is 0.0324 dB.
    processors[0]->setParamPlainNotifying(2, -6.0f + 0.0324f);
    editor.manager->updatePresetNames();
    EXPECT_STREQ(editor.section.getPresetName(), "Default");
    EXPECT_FALSE(editor.section.isModified());

    // 0.0012 normalised away is a change.
    processors[0]->setParamPlainNotifying(2, -6.0f + 0.0432f);
    editor.manager->updatePresetNames();
    EXPECT_STREQ(editor.section.getPresetName(), "Default*");
}

TEST_F(PresetListTest, NeverASecondMark)
{
    writeUserFile(record("Starred*", kUserA));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(0);
    // The later passes are the point: the shown name already carries the mark when the next edit
    // is checked.
    for (float threshold : {-12.0f, -13.0f, -14.0f})
    {
        processors[0]->setParamPlainNotifying(2, threshold);
        editor.manager->updatePresetNames();
        EXPECT_STREQ(editor.section.getPresetName(), "Default*");
    }
    // A '*' of the preset's own name is not the mark: the mark goes on after it, once.
    editor.section.selectPreset(6);
    for (float threshold : {-20.0f, -21.0f})
    {
        processors[0]->setParamPlainNotifying(2, threshold);
        editor.manager->updatePresetNames();
        EXPECT_STREQ(editor.section.getPresetName(), "Starred**");
        EXPECT_TRUE(editor.section.isModified());
    }
}

TEST_F(PresetListTest, MatchPriority)
{
    // User preset 7 holds the values of factory preset 2.
    writeUserFile(record("User A", kUserA) + record("Same As DVD", factoryValues(2)));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(2);
    struct Case
    {
        int current;
        int expected;
    };
    // The results are those of a search upwards from the current index. From 1 it meets preset 2
    // first; from 3 it is past 2 and reaches 7; 2 and 7 match at once and stay. A current preset
    // that matches is therefore never swapped for its twin.
    const Case cases[] = {{7, 7}, {6, 7}, {5, 7}, {4, 7}, {3, 7}, {2, 2}, {1, 2}, {0, 2}};
    for (const Case& c : cases)
    {
        // Moves the index without applying the preset's values. If it applied them, current 6
        // would match itself instead of giving 7.
        editor.section.setCurPreset(c.current);
        editor.section.refreshPresetName();
        EXPECT_EQ(editor.section.getCurPreset(), c.expected) << "current " << c.current;
        EXPECT_STREQ(editor.section.getPresetName(), c.expected == 7 ? "Same As DVD" : "DVD Mastering");
        EXPECT_FALSE(editor.section.isModified());
    }
}

TEST_F(PresetListTest, NonFiniteValuesAreIgnoredAndNeverMatch)
{
    TestEditor& editor = openEditor();
    editor.clearRecords();
    editor.manager->paramChanged(2, std::nanf(""), false);
    editor.manager->paramChanged(3, std::numeric_limits<float>::infinity(), false);
    EXPECT_EQ(bankValues(editor.manager->getActiveBankSet()), factoryValues(0));
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), factoryValues(0)));

    // A difference that is not a number is a mismatch.
    KaPreset* odd = KaPresetCreate("Odd", "Orvanto 6", 615, 10);
    KaPresetSetValues(factoryValues(0).data(), odd);
    // Every ordered comparison with NaN is false, so a check written as "difference greater than
    // tolerance means mismatch" would accept this preset.
    odd->params[2] = std::nanf("");
    EXPECT_FALSE(editor.section.presetMatchesCurrentValues(odd));
    odd->params[2] = -6.0f;
    EXPECT_TRUE(editor.section.presetMatchesCurrentValues(odd));
    // The preset was never added to a list, so the test still owns it.
    KaPresetFree(odd);
}

TEST_F(PresetListTest, WithoutParametersNothingMatchesAndNothingIsApplied)
{
    std::unique_ptr<KaProcessor> bare = makeProcessor(new NoShellConfig());
    ASSERT_EQ(bare->getNumParams(), 0);
    TestEditor editor(*bare);
    // No parameter to compare with: no preset matches, and nothing breaks.
    EXPECT_TRUE(editor.section.isModified());
    EXPECT_STREQ(editor.section.getPresetName(), "Default*");
    editor.section.selectPreset(1);
    editor.manager->selectBankB();
    editor.manager->Undo();
    editor.manager->setBypassed(true);
    int found = -1;
    EXPECT_FALSE(editor.section.findMatchingPresetAnywhere(found));
    EXPECT_EQ(bare->getNumParams(), 0);
}

TEST_F(PresetListTest, SaveWritesTheUserPresetAndClearsTheMark)
{
    TestEditor& editor = openWithTwoUserPresets();
    editor.section.selectPreset(6);
    processors[0]->setParamPlainNotifying(2, -20.0f);
    editor.manager->updatePresetNames();
    ASSERT_STREQ(editor.section.getPresetName(), "User A*");

    EXPECT_TRUE(editor.section.saveCurPreset());
    std::vector<float> saved = kUserA;
    saved[2] = -20.0f;
    // Compares the whole file: only value 2 of "User A" may change, the mark must stay out of the
    // stored name, and the record of "User B" must come back byte for byte.
    EXPECT_EQ(readUserFile(), record("User A", saved) + record("User B", kUserB));
    EXPECT_STREQ(editor.section.getPresetName(), "User A");
    EXPECT_FALSE(editor.section.isModified());
}

TEST_F(PresetListTest, SaveOnAFactoryPresetDoesNothing)
{
    TestEditor& editor = openWithTwoUserPresets();
    const std::string before = readUserFile();
    editor.section.selectPreset(1);
    processors[0]->setParamPlainNotifying(2, -20.0f);
    editor.manager->updatePresetNames();
    EXPECT_FALSE(editor.section.canSave());
    EXPECT_FALSE(editor.section.saveCurPreset());
    EXPECT_EQ(readUserFile(), before);
    EXPECT_STREQ(editor.section.getPresetName(), "CD Mastering*");
}

TEST_F(PresetListTest, ShortAndLongRecordsApplyCompareAndSaveEveryValue)
{
    const std::vector<float> eight = {1, 1, -12, 300, -0.5f, 1, 20, 5};
    const std::vector<float> twelve = {1, 1, -18, 400, -0.2f, 1, 24, 7, 0, 0, 1, 43};
    writeUserFile(record("Eight", eight) + record("Twelve", twelve));
    // Installed before the processor and editor exist, so the arrays of both odd-length records
    // end at a guard page. Recall, compare and save then fault if they read past 8 or 12 values.
    const GuardPageAllocator guard;
    std::unique_ptr<KaProcessor> processor = createProcessor();
    auto owned = std::make_unique<TestEditor>(*processor);
    TestEditor& editor = *owned;
    ASSERT_EQ(editor.section.getNumUserPresets(), 2);

    // The values the short record lacks come from "Default".
    editor.section.selectPreset(6);
    std::vector<float> expected = eight;
    expected.push_back(factoryValues(0)[8]);
    expected.push_back(factoryValues(0)[9]);
    expected.push_back(factoryValues(0)[10]);
    EXPECT_TRUE(valuesNear(plainValues(*processor), expected));
    editor.section.refreshPresetName();
    EXPECT_STREQ(editor.section.getPresetName(), "Eight");
    EXPECT_FALSE(editor.section.isModified());
    // A missing value moved away from what the recall set is a change.
    processor->setParamPlainNotifying(9, 0.0f);
    editor.manager->updatePresetNames();
    EXPECT_STREQ(editor.section.getPresetName(), "Eight*");
    processor->setParamPlainNotifying(2, -13.0f);
    EXPECT_TRUE(editor.section.saveCurPreset());

    editor.section.selectPreset(7);
    // Only the first numParams values can reach parameters; the record's surplus value is checked
    // through the file at the end.
    EXPECT_TRUE(valuesNear(plainValues(*processor), std::vector<float>(twelve.begin(), twelve.begin() + kKaProductInfo.numParams)));
    editor.section.refreshPresetName();
    EXPECT_STREQ(editor.section.getPresetName(), "Twelve");
    processor->setParamPlainNotifying(2, -19.0f);
    EXPECT_TRUE(editor.section.saveCurPreset());

    // The short record grows to the product's values, so the edit of value 9 is stored; the
    // long one is written back whole.
    std::vector<float> savedEight = expected;
    savedEight[2] = -13.0f;
    savedEight[9] = 0.0f;
    std::vector<float> savedTwelve = twelve;
    savedTwelve[2] = -19.0f;
    EXPECT_EQ(readUserFile(), record("Eight", savedEight) + record("Twelve", savedTwelve));
    // The editor refers to the processor, so it goes first. Both must be gone before live() is
    // read, while the guard is still in place.
    owned.reset();
    processor.reset();
    EXPECT_EQ(GuardPageAllocator::live(), 0u);
}

TEST_F(PresetListTest, NamesWithBytesAbove127SurviveWriteReloadAndDisplay)
{
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // and "e" is one.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93";
    TestEditor& first = openEditor();
    ASSERT_TRUE(first.manager->saveCurPresetAs(utf8.c_str()));
    // Not UTF-8: one character per byte.
    const std::string latin1 = "\xE9t\xE9";
    ASSERT_TRUE(first.manager->saveCurPresetAs(latin1.c_str()));
    EXPECT_NE(readUserFile().find("\"" + utf8 + "\""), std::string::npos);
    EXPECT_NE(readUserFile().find("\"" + latin1 + "\""), std::string::npos);

    TestEditor& second = openEditor();
    ASSERT_EQ(second.section.getNumUserPresets(), 2);
    EXPECT_EQ(std::string(second.section.getUserPresets()[0]->name), utf8);
    EXPECT_EQ(std::string(second.section.getUserPresets()[1]->name), latin1);
    const juce::StringArray names = second.section.getUserPresetNames();
    EXPECT_EQ(names[0], juce::String::fromUTF8(utf8.c_str()));
    // The stored name keeps its raw bytes; only the display text is converted, byte 0xE9 becoming
    // the character U+00E9.
    EXPECT_EQ(names[1], juce::String::charToString(0xE9) + "t" + juce::String::charToString(0xE9));

    second.section.selectPreset(6);
    processors[1]->setParamPlainNotifying(2, -30.0f);
    second.manager->updatePresetNames();
    EXPECT_EQ(std::string(second.section.getPresetName()), utf8 + "*");
    EXPECT_TRUE(second.section.saveCurPreset());
    EXPECT_EQ(std::string(second.section.getUserPresets()[0]->name), utf8);
}

TEST_F(PresetListTest, TheMarkedNameIsCutAtACharacterBoundary)
{
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "\xC3\xA9"; // 300 bytes
    TestEditor& editor = openEditor();
    editor.section.setPresetName(longName.c_str());
    processors[0]->setParamPlainNotifying(2, -30.0f);
    editor.manager->updatePresetNames();
    const std::string shown = editor.section.getPresetName();
    // With 255 bytes in all and one for the mark, 254 remain for the name: 127 whole two-byte
    // characters. Cutting at an odd byte count would split a character and fail the UTF-8 check
    // below.
    EXPECT_LE(shown.size(), 255u);
    EXPECT_EQ(shown.back(), '*');
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(shown.c_str(), static_cast<int>(shown.size())));
    EXPECT_EQ(shown.substr(0, shown.size() - 1), longName.substr(0, shown.size() - 1));
}

TEST_F(PresetListTest, ANameSetToItselfStaysIntact)
{
    TestEditor& editor = openEditor();
    editor.section.setPresetName("Self");
    // The argument points at the name being replaced, so a setter that clears or frees the old
    // text before copying would lose it. The bank name below is set from its own storage in the
    // same way.
    editor.section.setPresetName(editor.section.getPresetName());
    EXPECT_STREQ(editor.section.getPresetName(), "Self");
    KaPreset* bank = editor.manager->getActiveBankSet();
    editor.manager->setActiveBankName(bank->name);
    EXPECT_STREQ(editor.manager->getActiveBankName(), "Self");
}
