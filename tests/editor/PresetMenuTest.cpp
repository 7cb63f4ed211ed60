// The preset and tools menus: their items as built, their results, the file choosers (behind
// the seam), Save As, the manual opener and the dialogs reached from the tools menu.
#include "MenuBarTestSupport.h"

#include "AboutDialog.h"
#include "KaPrefsDialog.h"
#include "KaPreset.h"
#include "KaProductInfo.h"
#include "KaUtil.h"
#include "PresetMgrWindow.h"
#include "SaveAsDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace
{
// The result points into the vector passed in, so it goes stale as soon as that vector is rebuilt;
// the tests look rows up again after each new menu. Sub-menu headings are skipped, so an id finds
// an item that can be chosen. An id that is not in the menu gives nullptr.
const MenuRow* findRow(const std::vector<MenuRow>& rows, int id)
{
    for (const MenuRow& row : rows)
        if (!row.isSubMenu && row.id == id)
            return &row;
    return nullptr;
}

// Starts from the values of factory preset 0 and replaces the one at index 2, so someValues(-3.0f)
// and someValues(-4.0f) are two banks that differ in a single parameter.
std::vector<float> someValues(float first)
{
    std::vector<float> values = factoryValues(0);
    values[2] = first;
    return values;
}

// Types text into the focused field of the top dialog and presses OK.
void typeAndPressOk(const juce::String& text)
{
    // Index 0 is the topmost modal component. A failed ASSERT in here returns from this helper
    // only; the calling test goes on, and notices through its own checks that nothing was stored.
    auto* dialog = dynamic_cast<PresetNameDialog*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    ASSERT_NE(dialog, nullptr);
    // The text goes in at the caret, so it becomes the whole name only if the field was empty
    // before. An empty text leaves the field as it is.
    dialog->getNameComponent()->getNameField()->insertTextAtCaret(text);
    // triggerClick posts the click instead of running it here: the dialog acts on OK once messages
    // are dispatched again, after this function has returned.
    dialog->getNameComponent()->getOkButton()->triggerClick();
}
} // namespace

// Pins the numbering of the menu: factory presets from 1, user presets straight after them,
// commands from 1000. It then follows the tick and the Save item through three states: a factory
// preset, an unchanged user preset and an edited one.
TEST_F(MenuBarTest, PresetMenuFollowsTheIdTable)
{
    // The file has to be there before the editor opens, because the two user presets checked below
    // are loaded from it during opening.
    writeUserFile(record("Mine", someValues(-3.0f)) + record("Yours", someValues(-4.0f)));
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    ASSERT_EQ(editor.section.getNumUserPresets(), 2);
    // A preset's id is its index plus one: id 3 picks index 2, which is why the loop below expects
    // the tick at i == 2.
    bar.presetMenuCallback(3); // factory preset 2
    // The bar follows preset changes from its timer. Calling the callback by hand brings it up to
    // date without waiting for a real tick.
    bar.timerCallback();

    std::vector<MenuRow> rows = menuRows(bar.buildPresetMenu());
    // Order of the main menu: two sub-menus, then the five commands.
    std::vector<std::string> mainTexts;
    // An empty subMenu marks a row of the main level. The headings "Factory" and "User" are such
    // rows themselves, so they appear in this list, while the presets below them do not.
    for (const MenuRow& row : rows)
        if (row.subMenu.empty())
            mainTexts.push_back(row.text);
    EXPECT_EQ(mainTexts, (std::vector<std::string>{"Factory", "User", "Save As...", "Save", "Import...", "Export...",
                                                   "User Preset Manager"}));
    for (int i = 0; i < 6; ++i)
    {
        const MenuRow* row = findRow(rows, i + 1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->subMenu, "Factory");
        EXPECT_EQ(row->text, KaPresetMgr::nameToText(kKaProductInfo.factoryPresets[i].name).toStdString());
        EXPECT_TRUE(row->enabled);
        EXPECT_EQ(row->ticked, i == 2) << i;
    }
    // User ids continue after the six factory ones: the first user preset is 6 + 1 = 7, the second
    // 8.
    ASSERT_NE(findRow(rows, 7), nullptr);
    EXPECT_EQ(findRow(rows, 7)->text, "Mine");
    EXPECT_EQ(findRow(rows, 7)->subMenu, "User");
    EXPECT_EQ(findRow(rows, 8)->text, "Yours");
    EXPECT_FALSE(findRow(rows, 8)->ticked);
    struct Command
    {
        int id;
        bool enabled;
    };
    // Save is off because a factory preset is current. The manager item is on because there are
    // user presets; with an empty list it is off, as the next test checks.
    for (const Command& command : {Command{1000, true}, Command{1001, false}, Command{1002, true},
                                   Command{1003, true}, Command{1004, true}})
    {
        const MenuRow* row = findRow(rows, command.id);
        ASSERT_NE(row, nullptr) << command.id;
        EXPECT_EQ(row->enabled, command.enabled) << command.id;
        EXPECT_FALSE(row->ticked);
    }

    // A user preset, unchanged: ticked, Save disabled.
    bar.presetMenuCallback(8);
    // Id 8 is the second user preset, so the tick has to move there from the factory row. Save
    // stays off because nothing has been changed since the preset was chosen.
    bar.timerCallback();
    rows = menuRows(bar.buildPresetMenu());
    EXPECT_TRUE(findRow(rows, 8)->ticked);
    EXPECT_FALSE(findRow(rows, 1001)->enabled);
    // Edited: no tick anywhere once the tick has seen it, Save enabled.
    editor.manager->paramChanged(2, -7.5f, false);
    // Without this call the menu could still be built from the state before the edit, with the old
    // tick in place.
    bar.timerCallback();
    rows = menuRows(bar.buildPresetMenu());
    for (const MenuRow& row : rows)
        EXPECT_FALSE(row.ticked) << row.id;
    EXPECT_TRUE(findRow(rows, 1001)->enabled);
}

TEST_F(MenuBarTest, EmptyUserListGivesAnEmptyUserMenuAndNoManager)
{
    BarEditor& editor = openBarEditor();
    const std::vector<MenuRow> rows = menuRows(editor.bar->buildPresetMenu());
    // The "User" heading stays in the main menu even with no user presets; only its items are
    // gone. Both halves are checked, since a missing heading would also give a count of 0.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const MenuRow& r) { return r.subMenu == "User"; }), 0);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const MenuRow& r) { return r.isSubMenu && r.text == "User"; }));
    EXPECT_FALSE(findRow(rows, 1004)->enabled);
}

TEST_F(MenuBarTest, ToolsMenuHasAboutManualAndPreferences)
{
    const std::vector<MenuRow> rows = menuRows(KaPluginMenuBar::buildToolsMenu());
    // An ASSERT, because the loop below indexes three rows and would read past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 3u);
    // The ids are not consecutive: after About comes 4. They are what toolsMenuCallback switches
    // on, so they must not be renumbered by position.
    const std::pair<int, std::string> expected[] = {{1, "About"}, {4, "Open User Manual"}, {5, "Preferences"}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rows[i].id, expected[i].first);
        EXPECT_EQ(rows[i].text, expected[i].second);
        EXPECT_TRUE(rows[i].enabled);
        EXPECT_FALSE(rows[i].ticked);
    }
}

TEST_F(MenuBarTest, ZeroAndUnknownIdsDoNothingAndTheButtonEndsOff)
{
    writeUserFile(record("Mine", someValues(-3.0f)));
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    const std::string before = readUserFile();
    // With one user preset the valid ids are 1 to 7 and 1000 to 1004. The list takes 0, which JUCE
    // reports for a dismissed menu, a negative id, the first id after the commands, two large
    // ones, and one in the range for extra presets that has no preset behind it.
    for (int id : {0, -1, 1005, 5000, 99999, KaPluginMenuBar::kExtraPresetIdBase + 5})
    {
        SCOPED_TRACE(id);
        editor.clearRecords();
        // The button is put on as if its menu were open; otherwise the check that the callback
        // turns it off would pass without the callback doing anything.
        bar.getPresetButton()->setToggleState(true, juce::dontSendNotification);
        bar.presetMenuCallback(id);
        EXPECT_TRUE(editor.applied.empty());
        EXPECT_EQ(editor.section.getCurPreset(), 0);
        EXPECT_FALSE(bar.getPresetButton()->getToggleState());
        bar.getToolsButton()->setToggleState(true, juce::dontSendNotification);
        // The shift keeps the tools callback away from its real ids. 0 stays 0, since 0 + 1 would
        // be About; -1 becomes 0 and 1005 becomes 1006, so 1, 4 and 5 are not hit.
        bar.toolsMenuCallback(id == 0 ? 0 : id + 1);
        EXPECT_FALSE(bar.getToolsButton()->getToggleState());
    }
    // Checked once after the loop: none of the ids opened a chooser, and none rewrote the user
    // preset file.
    EXPECT_TRUE(chooserCalls.empty());
    EXPECT_EQ(readUserFile(), before);
}

TEST_F(MenuBarTest, ChoosingAPresetAppliesItEvenWhenCurrent)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // Opening the editor may already have applied values. They are dropped here, so whatever is
    // recorded next comes from the choice itself.
    editor.clearRecords();
    // Id 1 is factory preset 0, which is current after opening. Choosing it again still has to
    // send its values, so there must be no shortcut for an unchanged index.
    bar.presetMenuCallback(1);
    EXPECT_FALSE(editor.applied.empty());
    // Id 6 is index 5, the last factory preset. The active bank is compared as well as the index,
    // as the index alone would not show that the values arrived.
    bar.presetMenuCallback(6);
    EXPECT_EQ(editor.section.getCurPreset(), 5);
    EXPECT_TRUE(valuesNear(bankValues(editor.manager->getActiveBankSet()), factoryValues(5)));
}

TEST_F(MenuBarTest, DismissedMenusLeaveTheirButtonsOff)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    auto* peerHolder = new juce::DocumentWindow("host", juce::Colours::black, 0, true);
    std::unique_ptr<juce::DocumentWindow> window(peerHolder);
    editor.setSize(561, 295);
    // Non-owned content: the window must not delete the editor, which belongs to the fixture. For
    // the same reason it is taken out again before the window goes.
    window->setContentNonOwned(&editor, true);
    window->setVisible(true);
    for (juce::Button* button : {static_cast<juce::Button*>(bar.getPresetButton()),
                                 static_cast<juce::Button*>(bar.getToolsButton())})
    {
        // The handlers are called directly below, not through a click, so the state that a click
        // would have left is set by hand.
        button->setToggleState(true, juce::dontSendNotification);
        runWithAction([&] { button == bar.getPresetButton() ? bar.doPresetButton() : bar.doToolsButton(); },
                      [] {
                          // The menu is open: dismiss it without a choice.
                          juce::Timer::callAfterDelay(100, [] { juce::PopupMenu::dismissAllActiveMenus(); });
                      });
        EXPECT_FALSE(button->getToggleState());
    }
    // Detaches the editor while both objects are alive; the window is destroyed at the end of this
    // scope and the editor lives on.
    window->clearContentComponent();
}

TEST_F(MenuBarTest, ALongUserListKeepsItsIdsApartFromTheCommands)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // Large enough to run into the command ids. Numbered straight on from 7, user preset j would
    // get id 7 + j, so j = 993 would land on 1000 (Save As) and j = 997 on 1004 (the manager).
    const int numUser = 1500;
    for (int j = 0; j < numUser; ++j)
    {
        KaPreset* preset = KaPresetCreate(("User " + std::to_string(j)).c_str(), "Orvanto 6", 615, 10);
        for (int i = 0; i < 10; ++i)
            preset->params[i] = factoryValues(0)[(size_t) i];
        // Gives every preset a value of its own at index 2, from -1.0 for j = 0 down to about
        // -1.15 for j = 1499, so no two presets hold the same values.
        preset->params[2] = -1.0f - static_cast<float>(j) / 10000.0f;
        editor.section.addUserPreset(preset, false);
    }
    const std::vector<MenuRow> rows = menuRows(bar.buildPresetMenu());
    std::set<int> ids;
    int userItems = 0;
    for (const MenuRow& row : rows)
    {
        if (row.isSubMenu)
            continue;
        // insert reports false in its second member when the id was already in the set, which
        // would mean that two items lead to the same action.
        EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
        if (row.subMenu == "User")
        {
            ++userItems;
            EXPECT_TRUE(row.id < 1000 || row.id > 1004) << row.id;
        }
    }
    EXPECT_EQ(userItems, numUser);
    // The samples sit around the point where plain numbering would meet the commands: j = 992
    // would be id 999, 993 would be 1000 and 994 would be 1001. The first, the last and one well
    // beyond the gap complete them.
    for (int j : {0, 992, 993, 994, 1100, numUser - 1})
    {
        SCOPED_TRACE(j);
        const std::string name = "User " + std::to_string(j);
        // The id is taken from the built menu instead of being computed, so the test holds for any
        // numbering as long as building the menu and handling its result agree.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const MenuRow& r) { return r.text == name; });
        ASSERT_NE(it, rows.end());
        bar.presetMenuCallback(it->id);
        // The preset index stays 6 + j however the id was formed: j = 1100 has to give 1106.
        EXPECT_EQ(editor.section.getCurPreset(), 6 + j);
        bar.timerCallback();
        EXPECT_EQ(bar.getNameText()->getText().toStdString(), name);
    }
    // The commands still reach their actions.
    chosenFile = juce::File();
    // The empty chosenFile set above stands for a cancelled chooser. The call is recorded at once,
    // so it can be checked without running messages.
    bar.presetMenuCallback(1003);
    ASSERT_EQ(chooserCalls.size(), 1u);
    // Each record is the chooser's title and whether it is for saving: true for export, false for
    // import.
    EXPECT_EQ(chooserCalls[0], std::make_pair(juce::String("Save file as"), true));
    bar.presetMenuCallback(1002);
    ASSERT_EQ(chooserCalls.size(), 2u);
    EXPECT_EQ(chooserCalls[1], std::make_pair(juce::String("Select file to open"), false));
}

TEST_F(MenuBarTest, ExportWritesOnlyTheUserPresetsAndImportAppendsThem)
{
    // The expected file text is simply the records one after another, so export can be compared
    // byte for byte with what was loaded.
    const std::string userText = record("Mine", someValues(-3.0f)) + record("Yours", someValues(-4.0f));
    writeUserFile(userText);
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;

    // The seam answers with whatever chosenFile holds, so it has to be set before the menu command
    // is run.
    chosenFile = home.getChildFile("export.txt");
    bar.presetMenuCallback(1003);
    // The chooser is open: nothing is written until the user has picked.
    EXPECT_FALSE(chosenFile.existsAsFile());
    // The answer arrives through the message loop. Only after this has run can the exported file
    // exist.
    runMessagesFor(30);
    EXPECT_EQ(fileText(chosenFile), userText);
    EXPECT_EQ(readUserFile(), userText);

    // Cancelled choosers change nothing.
    chosenFile = juce::File();
    // Import and export are both cancelled, each with its own stretch of messages so that the
    // first answer is in before the second chooser is opened.
    bar.presetMenuCallback(1002);
    runMessagesFor(30);
    bar.presetMenuCallback(1003);
    runMessagesFor(30);
    EXPECT_EQ(readUserFile(), userText);
    EXPECT_EQ(editor.section.getNumUserPresets(), 2);

    chosenFile = home.getChildFile("import.txt");
    const std::string imported = record("New A", someValues(-5.0f)) + record("New B", someValues(-6.0f));
    ASSERT_TRUE(chosenFile.replaceWithText(imported));
    bar.presetMenuCallback(1002);
    // Straight after the call the count is still 2: the import happens in the result handler, not
    // in the menu callback.
    EXPECT_EQ(editor.section.getNumUserPresets(), 2);
    runMessagesFor(30);
    EXPECT_EQ(editor.section.getUserPresetNames(), (juce::StringArray{"Mine", "Yours", "New A", "New B"}));
    // The import is written to the user preset file as well, with the new records after the old
    // ones; a reload would give the same four presets in the same order.
    EXPECT_EQ(readUserFile(), userText + imported);
    const std::vector<MenuRow> rows = menuRows(bar.buildPresetMenu());
    // Six factory and two older user presets come first, so the first imported one gets id 6 + 2 +
    // 1 = 9.
    EXPECT_EQ(findRow(rows, 9)->text, "New A");
    EXPECT_EQ(findRow(rows, 10)->text, "New B");
    EXPECT_FALSE(bar.getPresetButton()->getToggleState());

    // With no user presets the export is an empty file.
    editor.section.clearUserPresets();
    // A name not used before, so that the file's existence can only come from this export and not
    // from the earlier one.
    chosenFile = home.getChildFile("empty export.txt");
    bar.presetMenuCallback(1003);
    runMessagesFor(30);
    EXPECT_TRUE(chosenFile.existsAsFile());
    EXPECT_EQ(fileText(chosenFile), "");
}

TEST_F(MenuBarTest, SaveAsStoresTheTypedNameAndCancelStoresNothing)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // The literal is split after \xbc because the following "c" is a hex digit and would otherwise
    // be read as part of the escape.
    const juce::String name = juce::String::fromUTF8("Br\xc3\xbc" "cke");
    runWithAction([&] { bar.presetMenuCallback(1000); }, [&] { typeAndPressOk(name); });
    ASSERT_EQ(editor.section.getNumUserPresets(), 1);
    EXPECT_STREQ(editor.section.getUserPresets()[0]->name, "Br\xc3\xbc" "cke");
    // The stored preset also becomes the current one: index 6 is the first place after the six
    // factory presets.
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    // The name has to reach the file as the same UTF-8 bytes, not escaped or converted.
    EXPECT_NE(readUserFile().find("preset name = \"Br\xc3\xbc" "cke\""), std::string::npos);
    EXPECT_FALSE(bar.getPresetButton()->getToggleState());

    const std::string before = readUserFile();
    runWithAction([&] { bar.presetMenuCallback(1000); }, [] {
        auto* dialog = dynamic_cast<PresetNameDialog*>(topModal());
        ASSERT_NE(dialog, nullptr);
        // Save As always opens empty.
        EXPECT_EQ(dialog->getNameComponent()->getPresetName(), juce::String());
        EXPECT_EQ(dialog->getName(), "Save As");
        // Text is typed before Cancel, so the checks below show that a name already entered is
        // dropped, not merely that an empty dialog stores nothing.
        dialog->getNameComponent()->getNameField()->insertTextAtCaret("Dropped");
        dialog->getNameComponent()->getCancelButton()->triggerClick();
    });
    EXPECT_EQ(editor.section.getNumUserPresets(), 1);
    EXPECT_EQ(readUserFile(), before);

    // An empty name is stored as it is.
    runWithAction([&] { bar.presetMenuCallback(1000); }, [] { typeAndPressOk({}); });
    ASSERT_EQ(editor.section.getNumUserPresets(), 2);
    // Two presets now exist: the cancelled one took no place, and the nameless one follows
    // directly after the first.
    EXPECT_STREQ(editor.section.getUserPresets()[1]->name, "");
}

TEST_F(MenuBarTest, ManualOpensOnlyARegularPdfFile)
{
    const juce::File folder = home.getChildFile("manuals");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File pdf = folder.getChildFile("Manual.pdf");
    const juce::File upper = folder.getChildFile("MANUAL.PDF");
    const juce::File text = folder.getChildFile("Manual.txt");
    // This file's whole name is "pdf", without a dot. It ends in the right letters but has no
    // extension, so it has to be refused.
    const juce::File named = folder.getChildFile("pdf");
    const juce::File dir = folder.getChildFile("folder.pdf");
    // A FIFO with the right extension. It exists and is not a directory, so a check for those two
    // alone would let it through; opening one to read can also block until something writes to it.
    const juce::File fifo = folder.getChildFile("fifo.pdf");
    const juce::File script = folder.getChildFile("run $(touch x).pdf");
    // All five get the same PDF header, so "Manual.txt" and "pdf" are refused because of their
    // names and not because of what is in them.
    for (const juce::File& f : {pdf, upper, text, named, script})
        ASSERT_TRUE(f.replaceWithText("%PDF-1.4\n"));
    ASSERT_TRUE(script.setExecutePermission(true));
    ASSERT_TRUE(dir.createDirectory());
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        bool opened;
    };
    // The extension is compared without regard to case, and characters with a meaning to a shell
    // are no reason to refuse a file. Wrong extension, directory, FIFO, missing file and empty
    // path all have to return false without launching anything.
    const Case cases[] = {{pdf, true},   {upper, true},  {script, true}, {text, false}, {named, false},
                          {dir, false},  {fifo, false},  {folder.getChildFile("missing.pdf"), false},
                          {juce::File(), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file.getFullPathName().toStdString());
        // Launches add up in this list, so it is emptied for each case; the expected size is then
        // 1 or 0.
        launched.clear();
        EXPECT_EQ(KaPluginMenuBar::openManual(c.file), c.opened);
        EXPECT_EQ(launched.size(), c.opened ? 1u : 0u);
        if (c.opened)
        {
            EXPECT_EQ(launched[0], c.file);
        }
    }
    // Refusals are logged in two ways: one message for something that exists but is of the wrong
    // kind, another for a path with nothing there.
    EXPECT_TRUE(capture->has("is not a regular .pdf file"));
    EXPECT_TRUE(capture->has("no manual at"));
    // The path is one argument of the opener: nothing in it is read by a shell.
    EXPECT_EQ(KaPluginMenuBar::manualOpenCommand(script), (juce::StringArray{"xdg-open", script.getFullPathName()}));
    EXPECT_FALSE(folder.getChildFile("x").exists());
}

TEST_F(MenuBarTest, MissingManualOpensNothingAndLeavesTheToolsButtonOff)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    bar.getToolsButton()->setToggleState(true, juce::dontSendNotification);
    // Id 4 is "Open User Manual". The button has to go off on this path too, although nothing is
    // opened and no dialog closes later to do it.
    bar.toolsMenuCallback(4);
    EXPECT_TRUE(launched.empty());
    EXPECT_FALSE(bar.getToolsButton()->getToggleState());
    EXPECT_TRUE(capture->has("doOpenManual"));
}

TEST_F(MenuBarTest, AboutAndPreferencesRunFromTheToolsMenu)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    bar.getToolsButton()->setToggleState(true, juce::dontSendNotification);
    // A failed ASSERT inside the lambda leaves only the lambda, and a lambda that never ran would
    // fail nothing. The flag makes both cases show up in the test itself.
    bool sawAbout = false;
    runWithAction([&] { bar.toolsMenuCallback(1); }, [&] {
        auto* dialog = dynamic_cast<AboutDialog*>(topModal());
        ASSERT_NE(dialog, nullptr);
        sawAbout = true;
        dialog->closeButtonPressed();
    });
    EXPECT_TRUE(sawAbout);
    EXPECT_FALSE(bar.getToolsButton()->getToggleState());

    // With Alt held while choosing, the preferences offer the "Logging:" row.
    for (bool alt : {false, true})
    {
        SCOPED_TRACE(alt);
        // JUCE keeps the current modifier keys in a static, so setting it has the effect of
        // holding Alt while the item is chosen.
        juce::ModifierKeys::currentModifiers = alt ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys();
        bool sawLogging = false;
        bool sawPrefs = false;
        runWithAction([&] { bar.toolsMenuCallback(5); }, [&] {
            // Alt is let go as soon as the dialog is up. The logging row must therefore depend on
            // the key at the moment of choosing, and the static does not stay set for later code.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            auto* dialog = dynamic_cast<KaPrefsDialog*>(topModal());
            ASSERT_NE(dialog, nullptr);
            sawPrefs = true;
            // The row is looked for by its name among all property rows of the dialog, and the
            // result must equal alt: present with the key, absent without it.
            for (auto* row : componentsOfType<juce::PropertyComponent>(dialog))
                sawLogging = sawLogging || row->getName() == "Logging:";
            dialog->closeButtonPressed();
        });
        EXPECT_TRUE(sawPrefs);
        EXPECT_EQ(sawLogging, alt);
        EXPECT_FALSE(bar.getToolsButton()->getToggleState());
    }
    EXPECT_TRUE(editor.knobDragModes.empty()); // closed without OK: nothing re-read
}

TEST_F(MenuBarTest, TheDesktopOpenerGetsThePathAsItsOneArgument)
{
    // A stand-in for the desktop's opener, first on PATH, records what it was given.
    const juce::File bin = home.getChildFile("bin");
    ASSERT_TRUE(bin.createDirectory());
    // This local hides the record() helper used by other tests, which can't be called from here
    // on.
    const juce::File record = home.getChildFile("opener-args.txt");
    const juce::File opener = bin.getChildFile("xdg-open");
    // The script writes its argument count and first argument to a .tmp file and then renames it.
    // The loop below waits for the final name, so it can't see a half-written file.
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName().toStdString() +
                               ".tmp'\nmv '" + record.getFullPathName().toStdString() + ".tmp' '" +
                               record.getFullPathName().toStdString() + "'\n";
    ASSERT_TRUE(opener.replaceWithData(script.data(), script.size()));
    ASSERT_TRUE(opener.setExecutePermission(true));
    const juce::File manual = home.getChildFile("run $(touch pwned) `touch pwned2`.pdf");
    ASSERT_TRUE(manual.replaceWithText("%PDF-1.4\n"));

    const char* oldPath = std::getenv("PATH");
    // Copied into a string first, because setenv may invalidate the pointer that getenv returned.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", (bin.getFullPathName().toStdString() + ":" + savedPath).c_str(), 1);
    KaPluginMenuBar::setManualLauncherForTesting({});
    const bool opened = KaPluginMenuBar::openManual(manual);
    // The opener runs as a process of its own and may finish after openManual has returned. The
    // wait is at most 200 times 10 ms, about two seconds, and PATH is put back only afterwards.
    for (int i = 0; i < 200 && !record.existsAsFile(); ++i)
        juce::Thread::sleep(10);
    ::setenv("PATH", savedPath.c_str(), 1);

    EXPECT_TRUE(opened);
    // The first line is the argument count. A path split at its spaces would give a number above 1
    // and a shorter second line.
    EXPECT_EQ(fileText(record), "1\n" + manual.getFullPathName().toStdString() + "\n");
    EXPECT_FALSE(home.getChildFile("pwned").exists());
    EXPECT_FALSE(home.getChildFile("pwned2").exists());
}

TEST_F(MenuBarTest, APressOnThePresetButtonOpensTheMenuAtOnceAndItEndsOff)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    auto window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0, true);
    editor.setSize(561, 295);
    window->setContentNonOwned(&editor, true);
    window->setVisible(true);
    juce::ComponentPeer* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    // The peer expects positions relative to itself, so the point (20, 15) inside the button is
    // taken to screen coordinates and from there into the peer's.
    const juce::Point<float> at =
        peer->globalToLocal(bar.getPresetButton()->localPointToGlobal(juce::Point<int>(20, 15)).toFloat());

    bool menuWasOpen = false;
    bool buttonWasOn = false;
    runWithAction(
        [&] {
            // The press alone opens the menu: the button fires on mouse-down.
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                                   juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                   juce::Time::currentTimeMillis());
        },
        [&] {
            // dismissAllActiveMenus returns whether a menu was open, so this one call both answers
            // the question and closes the menu.
            menuWasOpen = juce::PopupMenu::dismissAllActiveMenus();
            // Read before the menu's result handler has run, which is what turns the button off.
            buttonWasOn = bar.getPresetButton()->getToggleState();
        });
    // Should the press not have opened the menu, the action runs here, not after the test.
    runMessagesFor(50);
    // The same position with no button held is the release. It ends the press begun above, so the
    // mouse source is not left dragging, and its time lies later than that of the press.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 1.0f, 0.0f,
                           juce::Time::currentTimeMillis() + 10);
    EXPECT_TRUE(menuWasOpen);
    EXPECT_TRUE(buttonWasOn);
    EXPECT_FALSE(bar.getPresetButton()->getToggleState());
    // Dismissing the menu still runs the result handler, with 0 as its result; that is the path
    // that puts the button off.
    EXPECT_TRUE(capture->has("presetMenuCallback 0"));
    window->clearContentComponent();
}

namespace
{
// A timer of the test's own: it ticks only while the run loop the test drives dispatches.
struct TickCounter : juce::Timer
{
    int ticks = 0;
    void timerCallback() override { ++ticks; }
};

// Keys to the top menu's own window, as the user presses them.
void pressInMenu(std::initializer_list<int> keys)
{
    // An open popup menu is a modal component too, so it is found the same way as a dialog. The
    // ASSERTs stop the helper before it uses a menu or peer that is not there.
    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->getPeer(), nullptr);
    for (int key : keys)
        menu->getPeer()->handleKeyPress(juce::KeyPress(key));
}
} // namespace

// Every menu, dialog and chooser the tool bar opens: the handler returns with it open, the
// run loop the test drives keeps dispatching (its own timer ticks) while it is up, and the
// result handler acts only after the choice.
TEST_F(MenuBarTest, EveryMenuDialogAndChooserOpensWithoutALoopAndActsAfterTheChoice)
{
    // One user preset to begin with. The cases below share this editor and build on each other's
    // changes to the count, so their order matters.
    writeUserFile(record("Mine", someValues(-3.0f)));
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    auto window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0, true);
    editor.setSize(561, 295);
    window->setContentNonOwned(&editor, true);
    window->setVisible(true);
    chosenFile = home.getChildFile("export.txt");

    // One row of the table: open runs the handler, choose acts as the user, and effect must be
    // false before the choice and true after it. isOpen may be left empty, as it is for the two
    // popup menus.
    struct Case
    {
        const char* name;
        juce::Button* button;
        std::function<void()> open;
        std::function<bool()> isOpen;
        std::function<void()> choose;
        std::function<bool()> effect;
    };
    // Takes the result of a dynamic_cast. With nothing modal, or something of another type on top,
    // the cast gives nullptr and the answer is false.
    auto topIs = [](auto* typed) { return typed != nullptr; };
    // In the preset menu the Down key passes "Factory" and "User" and reaches "Save As..." at the
    // third press; in the tools menu one press reaches "About". "Save As" takes the user presets
    // from 1 to 2, which the last case relies on when it deletes one and expects 1. About changes
    // no data, so its button going off serves as the effect.
    const Case cases[] = {
        {"preset menu: Save As...", bar.getPresetButton(), [&] { bar.doPresetButton(); },
         {},
         [] { pressInMenu({juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey,
                           juce::KeyPress::returnKey}); },
         [&] { return topIs(dynamic_cast<SaveAsDialog*>(topModal())); }},
        {"tools menu: About", bar.getToolsButton(), [&] { bar.doToolsButton(); }, {},
         [] { pressInMenu({juce::KeyPress::downKey, juce::KeyPress::returnKey}); },
         [&] { return topIs(dynamic_cast<AboutDialog*>(topModal())); }},
        {"Save As", bar.getPresetButton(), [&] { bar.presetMenuCallback(KaPluginMenuBar::kSaveAsId); },
         [&] { return topIs(dynamic_cast<SaveAsDialog*>(topModal())); }, [] { typeAndPressOk("Later"); },
         [&] { return editor.section.getNumUserPresets() == 2; }},
        {"About", bar.getToolsButton(), [&] { bar.toolsMenuCallback(KaPluginMenuBar::kAboutId); },
         [&] { return topIs(dynamic_cast<AboutDialog*>(topModal())); },
         [&] { topModal()->exitModalState(1); }, [&] { return !bar.getToolsButton()->getToggleState(); }},
        {"Preferences", bar.getToolsButton(), [&] { bar.toolsMenuCallback(KaPluginMenuBar::kPrefsId); },
         [&] { return topIs(dynamic_cast<KaPrefsDialog*>(topModal())); },
         [&] { dynamic_cast<KaPrefsDialog*>(topModal())->getPrefsComponent()->getOkButton()->triggerClick(); },
         [&] { return !editor.knobDragModes.empty(); }},
        {"User Preset Manager", bar.getPresetButton(), [&] { bar.presetMenuCallback(KaPluginMenuBar::kManagerId); },
         [&] { return topIs(dynamic_cast<PresetMgrWindow*>(topModal())); },
         [&] {
             // Deletes the first row and confirms with OK. Of "Mine" and the "Later" stored two
             // cases earlier, one preset is left.
             auto* manager = dynamic_cast<PresetMgrWindow*>(topModal());
             manager->getContent().getListEditor().getListBox().selectRow(0);
             manager->getContent().getDeleteButton().triggerClick();
             manager->getContent().getOkButton().triggerClick();
         },
         [&] { return editor.section.getNumUserPresets() == 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lets anything from the case before finish closing, as a leftover modal component would
        // be taken for the one opened here.
        runMessagesUntilNoModals();
        c.button->setToggleState(true, juce::dontSendNotification);
        // The timer is started before the handler is called. If the handler ran a message loop of
        // its own, the timer would tick inside it and the count would no longer be 0 on return.
        TickCounter counter;
        counter.startTimer(10);
        c.open();
        // Back from the handler with the menu or dialog still open, its button on.
        ASSERT_GT(numOpenModals(), 0) << "nothing is open after the handler returned";
        EXPECT_EQ(counter.ticks, 0);
        runMessagesFor(250);
        // 250 ms at a 10 ms interval leaves room for about 25 ticks. Asking for 8 allows for a
        // slow machine but still fails if dispatching stops.
        EXPECT_GE(counter.ticks, 8) << "the run loop stopped while it was open";
        ASSERT_GT(numOpenModals(), 0);
        if (c.isOpen)
        {
            EXPECT_TRUE(c.isOpen());
        }
        EXPECT_TRUE(c.button->getToggleState());
        EXPECT_FALSE(c.effect()) << "the effect came before the choice";
        c.choose();
        // The choice is handled through posted messages, so the effect is waited for, up to three
        // seconds, instead of being checked at once.
        EXPECT_TRUE(runMessagesUntil(c.effect, 3000)) << "the choice had no effect";
        counter.stopTimer();
        // Whatever the choice opened is closed again.
        for (int i = 0; i < 3 && topModal() != nullptr; ++i)
        {
            // Choosing an item from a menu leaves a dialog open. It is closed with result 0, and
            // the loop is bounded so that a component that will not close can't hang the test.
            topModal()->exitModalState(0);
            runMessagesUntilNoModals();
        }
        // Checked last, because the button may stay on for as long as a dialog reached from its
        // menu is open.
        EXPECT_FALSE(c.button->getToggleState());
    }
    window->clearContentComponent();
}

// The real chooser (no seam): it opens, the handler returns, the run loop keeps going, and a
// cancel changes nothing.
TEST_F(MenuBarTest, TheRealChoosersOpenWithoutALoop)
{
    writeUserFile(record("Mine", someValues(-3.0f)));
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // An empty function removes the seam that the other tests rely on, so the callbacks below open
    // a real chooser.
    KaPluginMenuBar::setFileChooserForTesting({});
    const std::string before = readUserFile();
    for (int id : {KaPluginMenuBar::kImportId, KaPluginMenuBar::kExportId})
    {
        SCOPED_TRACE(id);
        bar.getPresetButton()->setToggleState(true, juce::dontSendNotification);
        TickCounter counter;
        counter.startTimer(10);
        bar.presetMenuCallback(id);
        runMessagesFor(250);
        EXPECT_GE(counter.ticks, 8);
        // JUCE's own browser here (no desktop chooser installed): a modal box that starts in
        // the user preset file's folder.
        auto* box = dynamic_cast<juce::FileChooserDialogBox*>(topModal());
        // This can only be known once a chooser has been opened. A desktop chooser is not a JUCE
        // component, so the test could neither inspect nor cancel it.
        if (box == nullptr)
            GTEST_SKIP() << "the desktop's own chooser is in use; it cannot be driven here";
        const juce::File expectedRoot = juce::File(KaUtil::getUserPresetFile(kKaProductInfo.productName)).getParentDirectory();
        // getFirst on an empty array gives nullptr, which the next line catches.
        auto* browser = componentsOfType<juce::FileBrowserComponent>(box).getFirst();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getRoot(), expectedRoot);
        EXPECT_TRUE(bar.getPresetButton()->getToggleState());
        // A result of 0 is how the box reports a cancel. The button is on until then and must be
        // off once the result has been handled.
        box->exitModalState(0);
        runMessagesUntilNoModals();
        EXPECT_FALSE(bar.getPresetButton()->getToggleState());
        counter.stopTimer();
    }
    EXPECT_EQ(readUserFile(), before);
    EXPECT_EQ(editor.section.getNumUserPresets(), 1);
}

TEST_F(MenuBarTest, ChoosersStartInTheFolderUsedLastElseInTheUserPresetFilesFolder)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    const juce::File userFolder = juce::File(KaUtil::getUserPresetFile(kKaProductInfo.productName)).getParentDirectory();
    const juce::File elsewhere = home.getChildFile("exports");
    ASSERT_TRUE(elsewhere.createDirectory());

    // The first time: the user preset file's folder. A cancel remembers nothing.
    chosenFile = juce::File();
    bar.presetMenuCallback(KaPluginMenuBar::kImportId);
    runMessagesFor(30);
    // The start folder is recorded for each chooser, cancelled or not, so the entries follow the
    // calls: import, export, import.
    ASSERT_EQ(chooserStartFolders.size(), 1u);
    EXPECT_EQ(chooserStartFolders[0], userFolder);

    // A pick remembers its folder, for both choosers.
    chosenFile = elsewhere.getChildFile("mine.txt");
    bar.presetMenuCallback(KaPluginMenuBar::kExportId);
    runMessagesFor(30);
    chosenFile = juce::File();
    bar.presetMenuCallback(KaPluginMenuBar::kImportId);
    runMessagesFor(30);
    ASSERT_EQ(chooserStartFolders.size(), 3u);
    // The export still starts in the default folder, as the cancel before it stored nothing. Its
    // own pick shows up only in entry 2, and there for the import chooser, so the two share one
    // remembered folder.
    EXPECT_EQ(chooserStartFolders[1], userFolder);
    EXPECT_EQ(chooserStartFolders[2], elsewhere);

    // It is kept in the preferences: a new window of a new instance starts there too.
    barEditor.reset();
    // The old instance has to be gone before the file is read, so that what is found is what it
    // left on disk and not something still in its memory.
    processors.clear();
    // A separate reader of the same file: it shows the stored value without going through the
    // plug-in's own preferences object.
    auto prefs = juce::PropertiesFile(KaUtil::getPrefsFile(), juce::PropertiesFile::Options());
    EXPECT_EQ(prefs.getValue("PresetFileFolder"), elsewhere.getFullPathName());
    KaPluginMenuBar& again = *openBarEditor().bar;
    EXPECT_EQ(again.getChooserStartFolder(), elsewhere);

    // A stored folder that is gone, or no absolute path, is logged and not used.
    for (const juce::String& stored : {elsewhere.getChildFile("gone").getFullPathName(), juce::String("relative/dir")})
    {
        SCOPED_TRACE(stored);
        // Set on the instance that belongs to the reopened editor. The same bar is asked both
        // times, so the folder has to be looked up and checked at each call, not once at
        // construction.
        processors.back()->getPrefs()->setValue("PresetFileFolder", stored);
        EXPECT_EQ(again.getChooserStartFolder(), userFolder);
    }
}
