// The user preset manager window under the virtual display: its layout, the row operations
// as a table, and the window run by the preset list: Cancel keeps the list and the file byte
// for byte, OK takes the new order and names and the current preset follows its record;
// Rename stacks above the window with the focus, and Escape is Cancel.
// Also the preset names with bytes from 128 on, through file, reload, menu and Rename.
#include "GuiTestEnvironment.h"
#include "KaPluginMenuBar.h"
#include "KaPreset.h"
#include "PresetMgrWindow.h"
#include "PresetNameDialog.h"
#include "PresetTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Index 0 is the frontmost modal component, so with Rename stacked over the manager window this
// gives the dialog. With nothing modal it gives null, which the two casting helpers below pass on.
juce::Component* topModal()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent(0);
}

// Copies the text in list order, so a result taken before an edit can still be compared after the
// presets have been renamed, moved or freed.
std::vector<std::string> namesOf(const juce::Array<KaPreset*>& presets)
{
    std::vector<std::string> names;
    for (const KaPreset* preset : presets)
        names.push_back(preset->name);
    return names;
}

// Runs steps one after another while the test drives the run loop, 30 ms apart (the first
// waits until the dialog has settled: the field's initial text reaches its value holder by a
// message, which would put the initial text back over typing done before). After the last
// step a watchdog ends whatever window or dialog is still open. Stops when destroyed.
class StepRunner : public juce::Timer
{
public:
    // The timer starts here, but a tick needs a running message loop. Steps posted before a window
    // is opened therefore still find it open when the first of them runs.
    explicit StepRunner(std::vector<std::function<void()>> toRun) : steps(std::move(toRun)) { startTimer(30); }
    ~StepRunner() override { stopTimer(); }

    void timerCallback() override
    {
        if (next < steps.size())
        {
            // The index moves on before the step is called, so a step that returns early on a
            // failed ASSERT still counts as run and the next tick goes on with the following one.
            steps[next++]();
            return;
        }
        // The 200th tick after the last step gets past this line, at 30 ms a tick about 6 seconds
        // later. That is inside the 8 seconds runSteps waits for the modals to close, so the
        // watchdog acts before that wait gives up.
        if (++idleTicks < 200)
            return;
        // Stopping first makes the failure below a single report instead of one for each further
        // tick.
        stopTimer();
        if (auto* modal = topModal())
        {
            ADD_FAILURE() << "a window or dialog was left open";
            modal->exitModalState(-99);
        }
    }

    // Turns true once the last step has been taken from the vector. What that step set going, such
    // as a posted click, may still be waiting in the message queue, which is why runSteps waits a
    // second time for the modals.
    bool finished() const { return next >= steps.size(); }

private:
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    int idleTicks = 0;
};

// The caller has to keep the returned pointer until runSteps is done: destroying the runner stops
// its timer and drops the steps not yet run.
std::unique_ptr<StepRunner> post(std::vector<std::function<void()>> steps)
{
    return std::make_unique<StepRunner>(std::move(steps));
}

// Drives the run loop, as a host does, until every step has run and every window and dialog
// has closed and its result handler has run.
void runSteps(const std::unique_ptr<StepRunner>& steps)
{
    // The steps come first, because a moment without a modal component can also occur before the
    // work is over. EXPECT rather than ASSERT lets the second wait run even when steps are
    // missing, so open windows still get time to close before the test's locals go.
    EXPECT_TRUE(runMessagesUntil([&] { return steps->finished(); }, 10000)) << "the steps did not all run";
    EXPECT_TRUE(runMessagesUntilNoModals(8000));
}

// Null both when nothing is modal and when a name dialog lies on top. Steps that use the window
// must therefore run after the dialog has closed.
PresetMgrWindow* managerWindow()
{
    return dynamic_cast<PresetMgrWindow*>(topModal());
}

// Null while the manager window itself is on top, so it also tells whether Rename has opened or
// has gone again.
PresetNameDialog* nameDialog()
{
    return dynamic_cast<PresetNameDialog*>(topModal());
}

// Works on a bare PresetListEditor without the window, so row operations can be called directly
// and checked at once, with no click messages in between. The fixture creates the presets and
// frees those still in the list.
class PresetListTableTest : public GuiTest
{
protected:
    // The presets are freed first and the list emptied after, so the editor keeps no pointer to
    // freed memory. RowOperations also calls this between its cases; on an empty list the loop
    // does nothing.
    void TearDown() override
    {
        for (KaPreset* preset : list.getPresets())
            KaPresetFree(preset);
        list.setPresets({});
    }

    void fill(const std::vector<std::string>& names)
    {
        juce::Array<KaPreset*> presets;
        for (const std::string& name : names)
            presets.add(KaPresetCreate(name.c_str(), "Orvanto 6", 615, 10));
        list.setPresets(presets);
        // The same 320 by 288 size the editor has inside the window, as the layout test expects.
        list.setBounds(0, 0, 320, 288);
    }

    PresetListEditor list;
};
} // namespace

TEST(PresetMgrWindowLayout, WindowHasACloseButtonOnlyAndItsContentAsAMember)
{
    // This test has no fixture that could skip it, so it asks for the display itself before
    // creating any window.
    if (!guiAvailable())
        GTEST_SKIP() << guiUnavailableReason();
    auto window = std::make_unique<PresetMgrWindow>();
    EXPECT_EQ(window->getName(), "Preset Manager");
    EXPECT_EQ(window->getBackgroundColour(), juce::Colour(0xffffffff));
    EXPECT_NE(window->getCloseButton(), nullptr);
    // Minimising would hide the modal window and end its loop with every edit lost.
    EXPECT_EQ(window->getMinimiseButton(), nullptr);
    EXPECT_EQ(window->getMaximiseButton(), nullptr);
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isAlwaysOnTop());
    PresetMgrComponent& content = window->getContent();
    EXPECT_EQ(window->getContentComponent(), &content);
    EXPECT_EQ(content.getWidth(), 352);
    EXPECT_EQ(content.getHeight(), 408);
    const juce::Rectangle<int> monitor = window->getParentMonitorArea();
    // A quarter of the monitor's size, cut to a whole pixel: a width of 1366 gives 341.5 and so x
    // = 341. The monitor's own origin is not added.
    EXPECT_EQ(window->getX(), static_cast<int>(static_cast<float>(monitor.getWidth()) * 0.25f));
    EXPECT_EQ(window->getY(), static_cast<int>(static_cast<float>(monitor.getHeight()) * 0.25f));

    EXPECT_EQ(content.getListEditor().getBounds(), juce::Rectangle<int>(16, 16, 320, 288));
    EXPECT_EQ(content.getListEditor().getName(), "PresetListEditor");
    // Relative to the editor: 4 pixels of edge on each side leave 320 - 8 = 312 by 288 - 8 = 280.
    EXPECT_EQ(content.getListEditor().getListBox().getBounds(), juce::Rectangle<int>(4, 4, 312, 280));
    struct Row
    {
        juce::TextButton& button;
        const char* name;
        const char* text;
        juce::Rectangle<int> bounds;
    };
    // The columns are 72 wide with gaps of 8: 16, 96, 176, 256. The upper row starts 16 below the
    // list, at 16 + 288 + 16 = 320; Cancel and OK share the first and last column.
    const Row rows[] = {{content.getRenameButton(), "renameButton", "Rename", {16, 320, 72, 24}},
                        {content.getDeleteButton(), "deleteButton", "Delete", {96, 320, 72, 24}},
                        {content.getUpButton(), "upButton", "Move Up", {176, 320, 72, 24}},
                        {content.getDownButton(), "downButton", "Move Dn", {256, 320, 72, 24}},
                        {content.getCancelButton(), "cancelButton", "Cancel", {16, 368, 72, 24}},
                        {content.getOkButton(), "okButton", "OK", {256, 368, 72, 24}}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.button.getName(), row.name);
        EXPECT_EQ(row.button.getButtonText(), row.text);
        EXPECT_EQ(row.button.getBounds(), row.bounds);
    }
    // The window lets go of its member content: deleting it deletes nothing twice.
    window.reset();
}

// The rules the table holds: without a selection nothing changes, a move past either end changes
// nothing, and a moved row stays selected at its new place. After a delete the row that slid into
// the gap is selected, or the new last row, or none if the list is empty.
TEST_F(PresetListTableTest, RowOperations)
{
    enum Op
    {
        kDelete,
        kUp,
        kDown,
        kRenameNoSelection
    };
    struct Case
    {
        std::vector<std::string> start;
        int selected; // -1: none
        Op op;
        std::vector<std::string> names;
        // -1 means no row is selected afterwards; the checks below then also ask for a selected
        // count of 0.
        int selectedAfter;
    };
    // Two deletes from A, B, C show the selection rule. Deleting row 1 brings C into row 1, which
    // stays selected; deleting row 2 leaves only rows 0 and 1, so the selection falls back to 1.
    const Case cases[] = {
        {{"A", "B", "C"}, -1, kDelete, {"A", "B", "C"}, -1},
        {{"A", "B", "C"}, -1, kUp, {"A", "B", "C"}, -1},
        {{"A", "B", "C"}, -1, kDown, {"A", "B", "C"}, -1},
        {{"A", "B", "C"}, -1, kRenameNoSelection, {"A", "B", "C"}, -1},
        {{"A", "B", "C"}, 0, kUp, {"A", "B", "C"}, 0},
        {{"A", "B", "C"}, 2, kDown, {"A", "B", "C"}, 2},
        {{"A", "B", "C"}, 1, kUp, {"B", "A", "C"}, 0},
        {{"A", "B", "C"}, 1, kDown, {"A", "C", "B"}, 2},
        {{"A", "B", "C"}, 2, kUp, {"A", "C", "B"}, 1},
        {{"A", "B", "C"}, 2, kDelete, {"A", "B"}, 1},
        {{"A", "B", "C"}, 1, kDelete, {"A", "C"}, 1},
        {{"A", "B", "C"}, 0, kDelete, {"B", "C"}, 0},
        {{"A"}, 0, kDelete, {}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "op " << c.op << " on row " << c.selected << " of " << c.start.size());
        TearDown();
        fill(c.start);
        // Clears any selection left by the previous case; otherwise a case with -1 could act on a
        // row.
        list.getListBox().deselectAllRows();
        if (c.selected >= 0)
            list.getListBox().selectRow(c.selected);
        switch (c.op)
        {
            case kDelete: list.deleteSelected(); break;
            case kUp: list.moveSelectedUp(); break;
            case kDown: list.moveSelectedDown(); break;
            case kRenameNoSelection: list.renameSelected(); break;
        }
        EXPECT_EQ(namesOf(list.getPresets()), c.names);
        EXPECT_EQ(list.getListBox().getSelectedRow(), c.selectedAfter);
        // getSelectedRow reports just the first selected row, so the count is needed to show that
        // no second row is selected as well.
        EXPECT_EQ(list.getListBox().getNumSelectedRows(), c.selectedAfter >= 0 ? 1 : 0);
    }
}

// The second half builds on the first: after B is deleted, C has moved into row 1 and is selected,
// so the double click on row 1 must open Rename with "C".
TEST_F(PresetListTableTest, DeleteKeyDeletesAndDoubleClickRenamesTheSelectedRow)
{
    fill({"A", "B", "C"});
    list.getListBox().selectRow(1);
    juce::ListBoxModel* model = list.getListBox().getModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getNumRows(), 3);
    // Calls the model as the list box would on the key, with the last selected row as argument.
    model->deleteKeyPressed(1);
    EXPECT_EQ(namesOf(list.getPresets()), (std::vector<std::string>{"A", "C"}));

    auto steps = post({[] {
        ASSERT_NE(nameDialog(), nullptr);
        EXPECT_EQ(nameDialog()->getName(), "Rename");
        EXPECT_EQ(nameDialog()->getNameComponent()->getPresetName(), "C");
        nameDialog()->getNameComponent()->getNameField()->setText({});
        nameDialog()->getNameComponent()->getOkButton()->triggerClick();
    }});
    // A hand-made event with a click count of 2, given straight to the model, so no real pointer
    // position is involved. The steps are posted before this, and start once runSteps dispatches
    // messages.
    model->listBoxItemDoubleClicked(1, juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {},
                                                        {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &list, &list,
                                                        juce::Time(), {}, juce::Time(), 2, false));
    runSteps(steps);
    // Renamed to an empty text: an empty name.
    EXPECT_EQ(namesOf(list.getPresets()), (std::vector<std::string>{"A", ""}));
}

// Three renames of the same row: OK without typing, Cancel after typing, OK after typing. The
// order matters, since the first two must leave "Same" in place for the next one.
TEST_F(PresetListTableTest, RenameStoresOnlyAChangedName)
{
    fill({"Same", "Other"});
    list.getListBox().selectRow(0);
    // Keeps the address, not a copy of the text: EXPECT_EQ on two char pointers compares where
    // they point. Storing an equal name anew could not be told from the text alone.
    const char* before = list.getPresets()[0]->name;
    auto steps = post({[] { nameDialog()->getNameComponent()->getOkButton()->triggerClick(); }});
    list.renameSelected();
    runSteps(steps);
    EXPECT_EQ(list.getPresets()[0]->name, before); // the same storage: nothing was stored

    // The assignment also destroys the finished runner. Its watchdog would otherwise keep counting
    // and could end a later dialog.
    steps = post({[] {
        nameDialog()->getNameComponent()->getNameField()->insertTextAtCaret("Changed");
        nameDialog()->getNameComponent()->getCancelButton()->triggerClick();
    }});
    list.renameSelected();
    runSteps(steps);
    EXPECT_STREQ(list.getPresets()[0]->name, "Same");

    // Rename opens with the whole name selected, so the inserted text replaces it: the result is
    // "Changed", not "Same" with something added.
    steps = post({[] {
        ASSERT_NE(nameDialog(), nullptr);
        nameDialog()->getNameComponent()->getNameField()->insertTextAtCaret("Changed");
        nameDialog()->getNameComponent()->getOkButton()->triggerClick();
    }});
    list.renameSelected();
    runSteps(steps);
    EXPECT_STREQ(list.getPresets()[0]->name, "Changed");
}

// Runs the manager from the preset section of a real editor, with the user preset file on disk.
// User presets follow the factory ones in the index, so with three records Alpha is 6, Beta 7 and
// Gamma 8.
class PresetMgrRunTest : public PresetTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes before the skip, because GoogleTest still runs TearDown for a test
        // skipped in SetUp.
        PresetTest::SetUp();
        if (!guiAvailable())
            GTEST_SKIP() << guiUnavailableReason();
    }

    // Factory preset 0 with its third value replaced. That one number marks a record, so the tests
    // can see that values travel with their preset when it is moved or renamed.
    std::vector<float> values(float third) const
    {
        std::vector<float> v = factoryValues(0);
        v[2] = third;
        return v;
    }

    // The expected files are plain records joined in list order, which allows comparing the whole
    // file as one string.
    std::string threePresets() const
    {
        return record("Alpha", values(-3.0f)) + record("Beta", values(-4.0f)) + record("Gamma", values(-5.0f));
    }

    // Goes through managerWindow without a null check, so it may be used only while the manager
    // window is the top modal component.
    static PresetListEditor& list() { return managerWindow()->getContent().getListEditor(); }
    static void select(int row) { list().getListBox().selectRow(row); }
    // triggerClick posts the click as a message, so its effect is not there when this returns.
    // That is why the steps press in one step and look at the result in a later one.
    static void press(juce::TextButton& button) { button.triggerClick(); }
};

// The edits per pass: Alpha becomes Renamed and moves down, giving Beta, Renamed, Gamma; then row
// 2, Gamma, is deleted. The second pass expects the same interim list, which also shows that the
// window starts again from the unedited presets.
TEST_F(PresetMgrRunTest, CancelAndCloseAfterEditsLeaveTheListAndTheFileByteForByte)
{
    writeUserFile(threePresets());
    TestEditor& editor = openEditor();
    editor.section.selectPreset(7); // Beta
    // Read after the preset has been selected, so the comparison covers what the manager does and
    // nothing from before it.
    const std::string before = readUserFile();
    const std::vector<std::string> names = namesOf(editor.section.getUserPresets());
    for (bool viaClose : {false, true})
    {
        SCOPED_TRACE(viaClose);
        auto steps = post({[] { select(0); }, [] { press(managerWindow()->getContent().getRenameButton()); },
              [] {
                  nameDialog()->getNameComponent()->getNameField()->insertTextAtCaret("Renamed");
                  nameDialog()->getNameComponent()->getOkButton()->triggerClick();
              },
              [] { press(managerWindow()->getContent().getDownButton()); }, [] { select(2); },
              [] { press(managerWindow()->getContent().getDeleteButton()); },
              [] { EXPECT_EQ(namesOf(list().getPresets()), (std::vector<std::string>{"Beta", "Renamed"})); },
              [viaClose] {
                  if (viaClose)
                      managerWindow()->getCloseButton()->triggerClick();
                  else
                      press(managerWindow()->getContent().getCancelButton());
              }});
        editor.section.runUserPresetManager();
        runSteps(steps);
        EXPECT_EQ(topModal(), nullptr);
        EXPECT_EQ(namesOf(editor.section.getUserPresets()), names);
        EXPECT_EQ(readUserFile(), before);
        EXPECT_EQ(editor.section.getCurPreset(), 7);
    }
}

// Beta moves from row 1 to 0, then Gamma in row 2 becomes Omega. Beta was current at index 7 and
// must now be current at 6; an index left at 7 would point at Alpha.
TEST_F(PresetMgrRunTest, OkTakesTheNewOrderAndNamesAndTheCurrentPresetFollows)
{
    writeUserFile(threePresets());
    TestEditor& editor = openEditor();
    editor.section.selectPreset(7); // Beta
    auto steps = post({[] { select(1); }, [] { press(managerWindow()->getContent().getUpButton()); }, [] { select(2); },
          [] { press(managerWindow()->getContent().getRenameButton()); },
          [] {
              nameDialog()->getNameComponent()->getNameField()->insertTextAtCaret("Omega");
              nameDialog()->getNameComponent()->getOkButton()->triggerClick();
          },
          [] { press(managerWindow()->getContent().getOkButton()); }});
    editor.section.runUserPresetManager();
    runSteps(steps);
    EXPECT_EQ(namesOf(editor.section.getUserPresets()), (std::vector<std::string>{"Beta", "Alpha", "Omega"}));
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    editor.section.updatePresetName();
    // The name confirms that index 6 really is Beta after the reorder.
    EXPECT_STREQ(editor.section.getPresetName(), "Beta");
    // Omega keeps Gamma's -5 and Alpha its -3: order and names change, the values stay with their
    // records.
    EXPECT_EQ(readUserFile(), record("Beta", values(-4.0f)) + record("Alpha", values(-3.0f)) +
                                  record("Omega", values(-5.0f)));
}

// The UTF-8 literal is written in two pieces because a hex escape takes in all hex digits that
// follow: the "e" after \x9f would otherwise become part of the escape.
TEST_F(PresetMgrRunTest, NamesWithHighBytesSurviveFileReloadMenuAndAnUnchangedRename)
{
    // One name typed as UTF-8, one from an older file in an 8-bit code page.
    const std::string utf8 = "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac";
    // Not valid UTF-8: 0xe9 announces a three-byte character, but the string ends there.
    const std::string latin = "Caf\xe9";
    writeUserFile(record(latin, values(-3.0f)));
    TestEditor& editor = openEditor();
    // The new record goes behind the existing one and carries the values of factory preset 0, as
    // the file comparison below expects.
    ASSERT_TRUE(editor.manager->saveCurPresetAs(juce::String::fromUTF8(utf8.c_str()).toRawUTF8()));
    EXPECT_EQ(readUserFile(), record(latin, values(-3.0f)) + record(utf8, factoryValues(0)));

    // Another window reads the file: the same bytes.
    TestEditor& other = openEditor();
    EXPECT_EQ(namesOf(other.section.getUserPresets()), (std::vector<std::string>{latin, utf8}));

    // The menu shows UTF-8 as its characters and other bytes one character each.
    KaPluginMenuBar bar(other.manager.get(), &other, nullptr);
    std::vector<juce::String> texts;
    const juce::PopupMenu menu = bar.buildPresetMenu();
    // The true makes the iterator go into submenus too. Item ids are the preset index plus one, so
    // the two user presets at 6 and 7 are items 7 and 8.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == 7 || it.getItem().itemID == 8)
            texts.push_back(it.getItem().text);
    // Stops the test here if an item is missing, before the texts are indexed.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], juce::String::charToString(juce::juce_wchar('C')) + "af" + juce::String::charToString(0xe9));
    EXPECT_EQ(texts[1], juce::String::fromUTF8(utf8.c_str()));

    // An unchanged Rename of both, then OK: the file stays byte for byte.
    const std::string before = readUserFile();
    // Rename works on text, the file on bytes. Writing the shown text back as UTF-8 would turn the
    // 4 bytes of the first name into 5 (0xc3 0xa9 for 0xe9), so an unchanged name must leave the
    // stored bytes alone.
    auto steps = post({[] { select(0); }, [] { press(managerWindow()->getContent().getRenameButton()); },
          [] {
              EXPECT_EQ(nameDialog()->getNameComponent()->getPresetName(), juce::String::fromUTF8("Caf\xc3\xa9"));
              nameDialog()->getNameComponent()->getOkButton()->triggerClick();
          },
          [] { select(1); }, [] { press(managerWindow()->getContent().getRenameButton()); },
          [] { nameDialog()->getNameComponent()->getOkButton()->triggerClick(); },
          [] { press(managerWindow()->getContent().getOkButton()); }});
    other.section.runUserPresetManager();
    runSteps(steps);
    EXPECT_EQ(namesOf(other.section.getUserPresets()), (std::vector<std::string>{latin, utf8}));
    EXPECT_EQ(readUserFile(), before);
}

namespace
{
// A timer of the test's own: it ticks only while the run loop the test drives dispatches.
struct TickCounter : juce::Timer
{
    int ticks = 0;
    void timerCallback() override { ++ticks; }
};

// The desktop lists its components from back to front, so the larger index is the window lying
// higher. Gives -1 for a component that is not on the desktop.
int desktopIndexOf(juce::Component* c)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent(i) == c)
            return i;
    return -1;
}
} // namespace

TEST_F(PresetMgrRunTest, TheWindowOpensWithoutALoopAndTheRunLoopKeepsDispatching)
{
    writeUserFile(threePresets());
    TestEditor& editor = openEditor();
    const std::string before = readUserFile();
    TickCounter counter;
    counter.startTimer(10);
    editor.section.runUserPresetManager();
    // The call has returned and the window is open: nothing waits inside it.
    ASSERT_NE(managerWindow(), nullptr);
    // The 10 ms timer has not ticked although it was started before the call. A message loop
    // inside the call would have let it tick.
    EXPECT_EQ(counter.ticks, 0);
    runMessagesFor(300);
    // 300 ms have room for about 30 ticks; asking for 10 leaves slack for a slow machine.
    EXPECT_GE(counter.ticks, 10) << "the run loop stopped while the window was open";
    ASSERT_NE(managerWindow(), nullptr);
    select(0);
    // Both clicks are queued here and handled in this order by the later run loop, so Alpha is
    // deleted before OK takes the list.
    press(managerWindow()->getContent().getDeleteButton());
    press(managerWindow()->getContent().getOkButton());
    // The edit is taken when the window has closed and its result handler has run.
    EXPECT_EQ(readUserFile(), before);
    EXPECT_TRUE(runMessagesUntilNoModals());
    EXPECT_EQ(namesOf(editor.section.getUserPresets()), (std::vector<std::string>{"Beta", "Gamma"}));
    EXPECT_EQ(readUserFile(), record("Beta", values(-4.0f)) + record("Gamma", values(-5.0f)));
    counter.stopTimer();
}

// A row is deleted first so that Escape has an edit to throw away; without one, OK and Cancel
// would leave the same list.
TEST_F(PresetMgrRunTest, EscapeIsCancel)
{
    writeUserFile(threePresets());
    TestEditor& editor = openEditor();
    const std::string before = readUserFile();
    auto steps = post({[] { select(1); }, [] { press(managerWindow()->getContent().getDeleteButton()); },
                       [] {
                           ASSERT_NE(managerWindow(), nullptr);
                           EXPECT_EQ(namesOf(list().getPresets()), (std::vector<std::string>{"Alpha", "Gamma"}));
                           // Wherever the focus is inside the window, Escape reaches it.
                           list().getListBox().grabKeyboardFocus();
                           // Sent through the native window's peer, so the key takes the way of a
                           // real one: to the focused component first, then up through its
                           // parents. The next step looks for the closed window, since closing
                           // takes further messages.
                           managerWindow()->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
                       },
                       [] { EXPECT_EQ(managerWindow(), nullptr) << "Escape did not close the window"; }});
    editor.section.runUserPresetManager();
    runSteps(steps);
    EXPECT_EQ(namesOf(editor.section.getUserPresets()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(readUserFile(), before);
}

TEST_F(PresetMgrRunTest, RenameStacksAboveTheWindowWithTheFocus)
{
    writeUserFile(threePresets());
    TestEditor& editor = openEditor();
    // The steps share this pointer by reference. It is declared before them, so it outlives the
    // runner, and it lets a step reach the window while the dialog on top makes managerWindow
    // return null.
    PresetMgrWindow* window = nullptr;
    auto steps = post({[&window] {
                           window = managerWindow();
                           ASSERT_NE(window, nullptr);
                           EXPECT_TRUE(window->isAlwaysOnTop());
                           select(2);
                           press(window->getContent().getRenameButton());
                       },
                       [&window] {
                           PresetNameDialog* dialog = nameDialog();
                           ASSERT_NE(dialog, nullptr);
                           // Only the dialog keeps the on-top layer, and it lies above the window.
                           EXPECT_TRUE(dialog->isAlwaysOnTop());
                           EXPECT_FALSE(window->isAlwaysOnTop());
                           EXPECT_GT(desktopIndexOf(dialog), desktopIndexOf(window));
                           // The keys go to its name field.
                           EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(),
                                     dialog->getNameComponent()->getNameField());
                           EXPECT_TRUE(window->isCurrentlyBlockedByAnotherModalComponent());
                           // Sends the letters one by one as key presses. The name Gamma is
                           // selected when the dialog opens, so "Z" replaces it and the other
                           // letters are added behind.
                           for (const char* c = "Zeta"; *c != '\0'; ++c)
                               dialog->getPeer()->handleKeyPress(juce::KeyPress(*c, {}, (juce::juce_wchar) *c));
                           dialog->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
                       },
                       [&window] {
                           EXPECT_EQ(nameDialog(), nullptr);
                           // The same window object must be the top modal again, not a newly
                           // opened one, and it must have its on-top state back.
                           ASSERT_EQ(managerWindow(), window);
                           EXPECT_TRUE(window->isAlwaysOnTop());
                           EXPECT_EQ(namesOf(list().getPresets()), (std::vector<std::string>{"Alpha", "Beta", "Zeta"}));
                           press(window->getContent().getOkButton());
                       }});
    editor.section.runUserPresetManager();
    runSteps(steps);
    EXPECT_EQ(namesOf(editor.section.getUserPresets()), (std::vector<std::string>{"Alpha", "Beta", "Zeta"}));
}
