// The preset list as a hostile user, a foreign preset file and a second process meet it:
// names that end in "*" themselves, deletions and renames in the manager window while the
// other bank and the undo sets stand on user presets, repeated names across a reload, an
// export onto the user preset file, values that are not numbers, invalid UTF-8 names and
// switch values between the steps.
#include "PresetTestSupport.h"

#include "KaParameter.h"
#include "KaProductInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kFactory = 6; // factory presets before the user presets
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Four user presets that differ in the threshold only.
std::vector<float> userValues(int n)
{
    std::vector<float> values = {1, 1, -3, 200, -0.3f, 1, 16, 2, 0, 0};
    values[2] = -3.0f - 2.0f * static_cast<float>(n);
    return values;
}

const char* shownName(const TestEditor& editor)
{
    return editor.section.getPresetName();
}

const KaPreset* userPreset(const TestEditor& editor, const std::string& name)
{
    for (const KaPreset* preset : editor.section.getUserPresets())
        if (preset->name != nullptr && name == preset->name)
            return preset;
    return nullptr;
}
} // namespace

class PresetFollowTest : public PresetTest
{
protected:
    // U1 to U4.
    static std::string fourUserPresets()
    {
        std::string text;
        for (int n = 1; n <= 4; ++n)
            text += record("U" + std::to_string(n), userValues(n));
        return text;
    }

    // The manager window's OK after deleting the user presets at the given indices.
    static bool deleteInManager(TestEditor& editor, const std::vector<int>& deleted)
    {
        juce::Array<KaPreset*> copies = editor.section.beginUserPresetEdits();
        juce::Array<KaPreset*> edited;
        for (int i = 0; i < copies.size(); ++i)
        {
            if (std::find(deleted.begin(), deleted.end(), i) != deleted.end())
                KaPresetFree(copies[i]); // the window frees what it deletes
            else
                edited.add(copies[i]);
        }
        return editor.section.applyUserPresetEdits(edited, copies);
    }

    void edit(int index, float plain)
    {
        processors[0]->setParamPlainNotifying(index, plain);
        editors[0]->manager->updatePresetNames();
    }
};

// ---- A name that ends in "*" ----

TEST_F(PresetFollowTest, APresetWhoseNameEndsInAMarkCanBeSaved)
{
    TestEditor& editor = openEditor();
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mix*"));
    edit(2, -17.0f);
    EXPECT_STREQ(shownName(editor), "Mix**");
    EXPECT_TRUE(editor.section.canSave());
    ASSERT_TRUE(editor.section.saveCurPreset());
    EXPECT_STREQ(shownName(editor), "Mix*");
    EXPECT_FALSE(editor.section.isModified());
    EXPECT_EQ(userPreset(editor, "Mix*")->params[2], -17.0f);

    // The mark the window added travels with its bank: switching away and back adds none.
    edit(2, -18.0f);
    editor.manager->selectBankB();
    editor.manager->selectBankA();
    EXPECT_STREQ(shownName(editor), "Mix**");
    ASSERT_TRUE(editor.section.saveCurPreset());
    EXPECT_EQ(userPreset(editor, "Mix*")->params[2], -18.0f);
    // Undo brings back the values before the last edit, which the preset no longer holds:
    // one mark, after the name's own "*".
    editor.manager->Undo();
    EXPECT_STREQ(shownName(editor), "Mix**");
    EXPECT_TRUE(editor.section.canSave());
}

// ---- Deletions in the manager window ----

TEST_F(PresetFollowTest, ADeletionRemapsTheOtherBankAndItsPresetStaysSavable)
{
    writeUserFile(fourUserPresets());
    TestEditor& editor = openEditor();
    editor.manager->selectBankB();
    editor.section.selectPreset(kFactory + 2); // U3
    edit(2, -30.0f);
    ASSERT_STREQ(shownName(editor), "U3*");
    editor.manager->selectBankA();
    editor.section.selectPreset(kFactory + 1); // U2

    ASSERT_TRUE(deleteInManager(editor, {0})); // U1
    EXPECT_STREQ(shownName(editor), "U2");
    EXPECT_EQ(editor.section.getCurPreset(), kFactory + 0);

    editor.manager->selectBankB();
    EXPECT_STREQ(shownName(editor), "U3*");
    EXPECT_EQ(editor.section.getCurPreset(), kFactory + 1);
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), bankValues(editor.manager->getBankSet(1))));
    ASSERT_TRUE(editor.section.canSave());
    ASSERT_TRUE(editor.section.saveCurPreset());
    EXPECT_EQ(userPreset(editor, "U3")->params[2], -30.0f);
    EXPECT_EQ(userPreset(editor, "U4")->params[2], userValues(4)[2]);
}

TEST_F(PresetFollowTest, ADeletionRemapsTheUndoSet)
{
    writeUserFile(fourUserPresets());
    TestEditor& editor = openEditor();
    editor.section.selectPreset(kFactory + 2); // U3
    edit(2, -30.0f);
    edit(2, -31.0f);                           // the undo set holds "U3*" at -30
    ASSERT_TRUE(deleteInManager(editor, {0})); // U1
    EXPECT_STREQ(shownName(editor), "U3*");

    editor.manager->Undo();
    EXPECT_STREQ(shownName(editor), "U3*");
    EXPECT_EQ(processors[0]->getParamPlain(2), -30.0f);
    EXPECT_EQ(editor.section.getCurPreset(), kFactory + 1);
    ASSERT_TRUE(editor.section.canSave());
    ASSERT_TRUE(editor.section.saveCurPreset());
    EXPECT_EQ(userPreset(editor, "U3")->params[2], -30.0f);
    EXPECT_EQ(userPreset(editor, "U4")->params[2], userValues(4)[2]);
}

TEST_F(PresetFollowTest, DeletingTheShownPresetLeavesNoGhost)
{
    struct Case
    {
        const char* name;
        bool editedFirst;
    };
    for (const Case& c : {Case{"as recalled", false}, Case{"edited", true}})
    {
        SCOPED_TRACE(c.name);
        writeUserFile(fourUserPresets());
        TestEditor& editor = openEditor();
        editor.section.selectPreset(kFactory + 1); // U2
        if (c.editedFirst)
            processors.back()->setParamPlainNotifying(2, -31.0f);
        editor.manager->updatePresetNames();
        ASSERT_TRUE(deleteInManager(editor, {1}));
        // The name follows what is applied: no preset holds these values any more.
        EXPECT_STREQ(shownName(editor), "");
        EXPECT_TRUE(editor.section.isModified());
        EXPECT_FALSE(editor.section.canSave());
        const std::string before = readUserFile();
        EXPECT_FALSE(editor.section.saveCurPreset());
        EXPECT_EQ(readUserFile(), before);
        editors.clear();
        processors.clear();
    }
}

TEST_F(PresetFollowTest, DeletingTheShownPresetShowsAnotherThatHoldsItsValues)
{
    writeUserFile(fourUserPresets() + record("Twin", userValues(2)));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(kFactory + 1); // U2
    ASSERT_TRUE(deleteInManager(editor, {1}));
    EXPECT_STREQ(shownName(editor), "Twin");
    EXPECT_FALSE(editor.section.isModified());
    EXPECT_TRUE(editor.section.canSave());
}

TEST_F(PresetFollowTest, ARenameInTheManagerIsFollowedByTheEditedBank)
{
    writeUserFile(fourUserPresets());
    TestEditor& editor = openEditor();
    editor.section.selectPreset(kFactory + 2); // U3
    edit(2, -30.0f);
    juce::Array<KaPreset*> copies = editor.section.beginUserPresetEdits();
    juce::Array<KaPreset*> edited = copies;
    KaPresetSetName(copies[2], "Third");
    ASSERT_TRUE(editor.section.applyUserPresetEdits(edited, copies));
    EXPECT_STREQ(shownName(editor), "Third*");
    ASSERT_TRUE(editor.section.saveCurPreset());
    EXPECT_EQ(userPreset(editor, "Third")->params[2], -30.0f);
}

// ---- Repeated names across a reload ----

TEST_F(PresetFollowTest, SaveFollowsTheRecordAmongRepeatedNamesAcrossAReload)
{
    const std::vector<float> first = userValues(1), other = userValues(2), second = userValues(3);
    writeUserFile(record("X", first) + record("Y", other) +
                  record("X", second));
    TestEditor& windowA = openEditor();
    TestEditor& windowB = openEditor();
    windowA.section.selectPreset(kFactory + 2); // the second X
    edit(2, -33.0f);

    // Another process removes Y; window B saves, so window A reloads.
    writeUserFile(record("X", first) + record("X", second));
    ASSERT_TRUE(windowB.manager->saveCurPresetAs("B's"));
    dispatchPresetChanges();
    EXPECT_EQ(windowA.section.getCurPreset(), kFactory + 1);
    EXPECT_STREQ(shownName(windowA), "X*");

    ASSERT_TRUE(windowA.section.saveCurPreset());
    const auto& list = windowA.section.getUserPresets();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->params[2], first[2]);
    EXPECT_EQ(list[1]->params[2], -33.0f);
    EXPECT_EQ(readUserFile(), record("X", first) +
                                  record("X", bankValues(windowA.manager->getBankSet(0))) +
                                  record("B's", bankValues(windowB.manager->getBankSet(0))));
}

TEST_F(PresetFollowTest, SaveFollowsTheRecordWhenTheReloadHappensInsideTheSave)
{
    const std::vector<float> first = userValues(1), other = userValues(2), second = userValues(3);
    writeUserFile(record("X", first) + record("Y", other) +
                  record("X", second));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(kFactory + 2);
    edit(2, -33.0f);
    // Another process removes Y; nobody tells this window, its Save finds the file changed.
    writeUserFile(record("X", first) + record("X", second));
    ASSERT_TRUE(editor.section.saveCurPreset());
    const auto& list = editor.section.getUserPresets();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->params[2], first[2]);
    EXPECT_EQ(list[1]->params[2], -33.0f);
}

// ---- Export onto the user preset file ----

TEST_F(PresetFollowTest, ExportOntoTheUserPresetFileBacksUpItsUnreadRecords)
{
    const std::string original = record("A", userValues(1)) + "this line is no record\n" +
                                 record("B", userValues(2));
    writeUserFile(original);
    TestEditor& editor = openEditor();
    TestEditor& other = openEditor();
    ASSERT_TRUE(editor.manager->userPresetFileIncomplete());
    ASSERT_TRUE(editor.manager->writePresetFile(userPresetFile()));
    const juce::File backup = userPresetFile().getSiblingFile("Orvanto 6 Presets backup.txt");
    EXPECT_EQ(fileText(backup), original);
    EXPECT_EQ(readUserFile(), record("A", userValues(1)));
    // A rewrite like any other: the other windows reload it.
    ASSERT_TRUE(editor.manager->saveCurPresetAs("New"));
    dispatchPresetChanges();
    EXPECT_EQ(other.section.getNumUserPresets(), 2);
    EXPECT_FALSE(userPresetFile().getSiblingFile("Orvanto 6 Presets backup 2.txt").exists());
}

// ---- Values that are not numbers ----

TEST_F(PresetFollowTest, AValueThatIsNotANumberMatchesNothing)
{
    TestEditor& editor = openEditor();
    edit(2, -36.0f); // the threshold at its minimum, where a clamped NaN would land
    ASSERT_STREQ(shownName(editor), "Default*");

    // In a preset.
    std::vector<float> values = plainValues(*processors[0]);
    KaPreset* preset = KaPresetCreate("Odd", "Orvanto 6", 615, static_cast<int>(values.size()));
    ASSERT_NE(preset, nullptr);
    KaPresetSetValues(values.data(), preset);
    preset->params[2] = kNaN;
    editor.section.addUserPreset(preset, false);
    editor.manager->refreshPresetNames();
    EXPECT_STREQ(shownName(editor), "Default*");
    EXPECT_TRUE(editor.section.isModified());

    // In the active bank.
    preset->params[2] = -36.0f;
    editor.manager->getActiveBankSet()->params[2] = kNaN;
    editor.manager->refreshPresetNames();
    EXPECT_TRUE(editor.section.isModified());
    EXPECT_STRNE(shownName(editor), "Odd");
}

// ---- Invalid UTF-8 ----

TEST_F(PresetFollowTest, InvalidUtf8IsShownOneCharacterPerByte)
{
    struct Case
    {
        const char* bytes;
        juce::String shown;
    };
    const juce::juce_wchar overlong[] = {0xC0, 0xAF, 0};
    const juce::juce_wchar surrogate[] = {0xED, 0xA0, 0x80, 0};
    const juce::juce_wchar beyond[] = {0xF4, 0x90, 0x80, 0x80, 0};
    const juce::juce_wchar cut[] = {'a', 0xC3, 0};
    const Case cases[] = {
        {"\xc0\xaf", juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(overlong)))},
        {"\xed\xa0\x80", juce::String(juce::CharPointer_UTF32(surrogate))},
        {"\xf4\x90\x80\x80", juce::String(juce::CharPointer_UTF32(beyond))},
        {"a\xc3", juce::String(juce::CharPointer_UTF32(cut))},
        {"Caf\xc3\xa9", juce::String::fromUTF8("Caf\xc3\xa9")},
        {"\xf0\x9f\x8e\xb5 Mix", juce::String::fromUTF8("\xf0\x9f\x8e\xb5 Mix")},
        {"\xed\x9f\xbf", juce::String::fromUTF8("\xed\x9f\xbf")}, // U+D7FF, just below the surrogates
    };
    for (const Case& c : cases)
        EXPECT_EQ(KaPresetMgr::nameToText(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(KaPresetMgr::nameToText("\xc0\xaf").length(), 2);
    EXPECT_NE(KaPresetMgr::nameToText("\xc0\xaf"), "/");
}

// ---- Switch values between the steps ----

TEST_F(PresetFollowTest, APresetsSwitchBetweenStepsIsRecalledAsTheStepAndStillMatches)
{
    std::vector<float> values = userValues(1);
    values[0] = 0.7f; // Enable: On
    values[1] = 0.3f; // Limiter Enable: Off
    writeUserFile(record("Hand edited", values));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(kFactory);
    editor.poll();
    editor.manager->updatePresetNames();
    EXPECT_EQ(processors[0]->getParamPlain(0), 1.0f);
    EXPECT_EQ(processors[0]->getParamPlain(1), 0.0f);
    EXPECT_EQ(editor.manager->getActiveBankSet()->params[1], 0.0f);
    EXPECT_STREQ(shownName(editor), "Hand edited");
    EXPECT_FALSE(editor.section.isModified());
}
