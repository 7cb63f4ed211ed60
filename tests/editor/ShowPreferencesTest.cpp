// The processor's "Preferences" dialog on a virtual display: what its rows show for stored
// values, what OK writes, that Cancel, the close button and Escape write nothing, and a
// processor deleted while the dialog runs.
#include "../processor/ProcessorTestFiles.h"
#include "GuiTestEnvironment.h"
#include "KaPrefsDialog.h"
#include "Ov6Processor.h"

#include <cstdlib>
#include <functional>
#include <optional>

namespace
{
// Ends whatever modal loop still runs after the test's action, so a fault cannot hang.
class ModalWatchdog : public juce::Timer
{
public:
    // The 5 seconds must stay below the 8000 and 6000 ms waits of the tests: a stuck dialog is
    // then ended and reported through fired while the test is still pumping messages.
    ModalWatchdog() { startTimer(5000); }
    void timerCallback() override
    {
        // One shot only: the flag stays set once the time is up, whether or not a modal component
        // was there to end.
        stopTimer();
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState(0);
        fired = true;
    }
    bool fired = false;
};

// Null when nothing is modal, or when the modal component on top is of another type, so callers
// check it before use.
KaPrefsDialog* openDialog()
{
    return dynamic_cast<KaPrefsDialog*>(juce::Component::getCurrentlyModalComponent());
}

// The tests index this list by row: 0 is the scale, 1 the knob mode, 2 the meter time and 3 the
// logging, which is there only when that row is shown.
juce::Array<juce::ComboBox*> combosOf(juce::Component* c)
{
    return componentsOfType<juce::ComboBox>(c);
}

juce::StringArray labelsOf(juce::Component* c)
{
    juce::StringArray labels;
    for (auto* row : componentsOfType<juce::PropertyComponent>(c))
        labels.add(row->getName());
    return labels;
}

// What the dialog showed when it opened.
struct Seen
{
    bool open = false;
    juce::StringArray labels;
    juce::StringArray texts;
    int height = 0;
};

// Points HOME at a fresh temporary folder for each test, so that the processors made here read and
// write their preferences there and not in the user's own home.
class ShowPreferencesTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for
        // here. The member home then stays empty, which tells TearDown that HOME was not changed.
        if (IsSkipped())
            return;
        // mkdtemp replaces the X characters in place, so this must be a writable array. The
        // returned pointer refers to this local array; juce::File and setenv each take their own
        // copy of the text.
        char pattern[] = "/tmp/ov6-prefs-dialog-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        home = juce::File(made);
        // Copied into a string before setenv runs, because the pointer from getenv may no longer
        // be valid after the variable changes.
        if (const char* old = std::getenv("HOME"))
            savedHome = old;
        setenv("HOME", made, 1);
    }
    void TearDown() override
    {
        if (home == juce::File())
            return;
        // An empty optional means HOME was not set at all, which differs from set but empty, so it
        // is removed again in that case.
        if (savedHome)
            setenv("HOME", savedHome->c_str(), 1);
        else
            unsetenv("HOME");
        home.deleteRecursively();
    }

    juce::File prefsFile() const { return prefsFileIn(home); }

    void writePrefs(const std::vector<std::pair<std::string, std::string>>& keys) const
    {
        writePrefsFile(home, keys);
    }

    static std::unique_ptr<Ov6Processor> makeProcessor() { return makeStartedProcessor(); }

    // Runs showPreferences; action sees the open dialog first, then closes it somehow.
    bool runDialog(KaProcessor& processor, bool showLogging, Seen& seen,
                   std::function<void(KaPrefsDialog&)> action)
    {
        ModalWatchdog watchdog;
        // Queued before showPreferences is called, but run only when messages are pumped below,
        // and by then the dialog is open. The action is captured by value; seen is a reference and
        // must outlive the pumping.
        juce::MessageManager::callAsync(
            [&seen, action]
            {
                KaPrefsDialog* dialog = openDialog();
                // With no dialog, seen.open stays false and the action is not run, so the wait
                // below ends through the result or the watchdog.
                if (dialog == nullptr)
                    return;
                seen.open = true;
                seen.labels = labelsOf(dialog);
                for (auto* combo : combosOf(dialog))
                    seen.texts.add(combo->getText());
                seen.height = dialog->getHeight();
                action(*dialog);
            });
        // Optional, so that a handler that never ran can be told from one that reported false;
        // both make runDialog return false.
        std::optional<bool> result;
        processor.showPreferences(showLogging, [&result](bool accepted) { result = accepted; });
        // The dialog is open and the call has returned: the test's run loop drives it.
        EXPECT_FALSE(result.has_value()) << "the result came before the dialog closed";
        runMessagesUntil([&] { return result.has_value() || watchdog.fired; }, 8000);
        // The result can arrive while the dialog is still on its way out, so the remaining modal
        // components are given time to end before the next step.
        runMessagesUntilNoModals(2000);
        EXPECT_FALSE(watchdog.fired) << "the dialog did not close";
        EXPECT_TRUE(result.has_value()) << "the result handler did not run";
        return result.value_or(false);
    }

    // triggerClick posts the click as a message, so the dialog handles it after the action has
    // returned, not inside it.
    static void clickOk(KaPrefsDialog& dialog) { dialog.getPrefsComponent()->getOkButton()->triggerClick(); }

    // Reads the file anew, so a check against it sees what was saved and not the values the
    // processor holds in memory.
    std::unique_ptr<juce::PropertiesFile> onDisk() const
    {
        juce::PropertiesFile::Options options;
        return std::make_unique<juce::PropertiesFile>(prefsFile(), options);
    }

    juce::File home;
    std::optional<std::string> savedHome;
};
} // namespace

TEST_F(ShowPreferencesTest, WithoutAFileTheRowsShowTheDefaultsAndOkWritesThem)
{
    auto processor = makeProcessor();
    Seen seen;
    EXPECT_TRUE(runDialog(*processor, true, seen, clickOk));
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.labels,
              (juce::StringArray{"Interface scale:", "Knob drag mode:", "Meter update time:", "Logging:"}));
    EXPECT_EQ(seen.texts, (juce::StringArray{"100%", "Vertical", "50 msec", "None"}));
    juce::PropertiesFile& prefs = *processor->getPrefs();
    EXPECT_EQ(prefs.getValue("InterfaceScale"), "100");
    EXPECT_EQ(prefs.getValue("KnobDragMode"), "2");
    EXPECT_EQ(prefs.getValue("MeterUpdateMsec"), "50");
    EXPECT_EQ(prefs.getValue("LogLevel"), "0");
    // Saved at the latest when the processor goes.
    processor.reset();
    EXPECT_EQ(onDisk()->getValue("KnobDragMode"), "2");
}

TEST_F(ShowPreferencesTest, ChoicesPickedInTheRowsAreWrittenOnOk)
{
    auto processor = makeProcessor();
    Seen seen;
    EXPECT_TRUE(runDialog(*processor, true, seen,
                          [](KaPrefsDialog& dialog)
                          {
                              auto combos = combosOf(&dialog);
                              // An index past the end of a juce::Array gives a null pointer here.
                              // With a row missing, the picks are left out, OK still closes the
                              // dialog, and the checks below fail instead of crashing.
                              if (combos.size() == 4)
                              {
                                  // The synchronous notification makes the row take the choice
                                  // before the next line, and so before OK is clicked.
                                  combos[0]->setSelectedItemIndex(3, juce::sendNotificationSync); // 200%
                                  combos[1]->setSelectedItemIndex(0, juce::sendNotificationSync); // Circular
                                  combos[2]->setSelectedItemIndex(4, juce::sendNotificationSync); // 500 msec
                                  combos[3]->setSelectedItemIndex(3, juce::sendNotificationSync); // Info
                              }
                              clickOk(dialog);
                          }));
    // The scale and the meter time come back as the number shown, 200 and 500, while the knob mode
    // and log level come back as small codes, here 0 for Circular and 3 for Info.
    EXPECT_EQ(processor->getInterfaceScale(), 200);
    EXPECT_EQ(processor->getKnobDragMode(), 0);
    EXPECT_EQ(processor->getMeterUpdateMsec(), 500);
    EXPECT_EQ(processor->getLogLevel(), 3);
}

TEST_F(ShowPreferencesTest, StoredValuesOutsideTheChoices)
{
    struct Case
    {
        const char* key;
        const char* stored;
        int row;
        const char* shown;
        const char* written;
    };
    // A blank text means that no choice matches; OK then keeps the number, limited where needed.
    // So 20 and 175 are written unchanged, and 9000 becomes 400 with a blank row. Numbers limited
    // to an existing choice show it: 1000 becomes 500, and log level 8 becomes 5, "Detailed". The
    // negative scale falls back to 100.
    const Case cases[] = {
        {"MeterUpdateMsec", "1000", 2, "500 msec", "500"},
        {"MeterUpdateMsec", "20", 2, "", "20"},
        {"InterfaceScale", "-5", 0, "100%", "100"},
        {"InterfaceScale", "175", 0, "", "175"},
        {"InterfaceScale", "9000", 0, "", "400"},
        {"KnobDragMode", "12", 1, "Horizontal & Vertical", "3"},
        {"LogLevel", "8", 3, "Detailed", "5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
        writePrefs({{c.key, c.stored}});
        auto processor = makeProcessor();
        Seen seen;
        EXPECT_TRUE(runDialog(*processor, true, seen, clickOk));
        // A juce::StringArray gives an empty string for an index out of range, which would pass
        // for a blank row, so the count has to be right first.
        ASSERT_EQ(seen.texts.size(), 4);
        EXPECT_EQ(seen.texts[c.row], c.shown);
        EXPECT_EQ(processor->getPrefs()->getValue(c.key), c.written);
    }
}

TEST_F(ShowPreferencesTest, WithoutTheLoggingRowOkStillWritesTheLogLevel)
{
    for (const char* stored : {"", "4", "17"})
    {
        SCOPED_TRACE(stored);
        if (*stored != '\0')
            writePrefs({{"LogLevel", stored}});
        else
            writePrefs({});
        auto processor = makeProcessor();
        Seen seen;
        EXPECT_TRUE(runDialog(*processor, false, seen, clickOk));
        EXPECT_EQ(seen.labels,
                  (juce::StringArray{"Interface scale:", "Knob drag mode:", "Meter update time:"}));
        // Log level 4 stays 4, 17 is limited to 5, and a missing key is written as 0, although no
        // row shows any of them.
        const juce::String expected =
            *stored == '\0' ? "0" : juce::String(juce::jlimit(0, 5, std::atoi(stored)));
        EXPECT_EQ(processor->getPrefs()->getValue("LogLevel"), expected);
    }
}

TEST_F(ShowPreferencesTest, TheLoggingRowMakesTheWindowOneRowTaller)
{
    auto processor = makeProcessor();
    Seen without, with;
    runDialog(*processor, false, without, clickOk);
    runDialog(*processor, true, with, clickOk);
    ASSERT_TRUE(without.open && with.open);
    EXPECT_EQ(with.height - without.height, 25); // one choice row
}

TEST_F(ShowPreferencesTest, CancelCloseAndEscapeWriteNothing)
{
    // Escape is handed straight to the dialog through its base class, so this case does not depend
    // on which window has the keyboard focus.
    const std::pair<const char*, std::function<void(KaPrefsDialog&)>> ways[] = {
        {"Cancel", [](KaPrefsDialog& d) { d.getPrefsComponent()->getCancelButton()->triggerClick(); }},
        {"close button", [](KaPrefsDialog& d) { d.getCloseButton()->triggerClick(); }},
        {"Escape", [](KaPrefsDialog& d)
         { static_cast<juce::Component&>(d).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE(way.first);
        // 1000 lies above the highest choice, and OK would turn it into 500. Finding it unchanged
        // below therefore shows that nothing was written, not even a limited value.
        writePrefs({{"MeterUpdateMsec", "1000"}});
        auto processor = makeProcessor();
        Seen seen;
        EXPECT_FALSE(runDialog(*processor, true, seen,
                               [close = way.second](KaPrefsDialog& dialog)
                               {
                                   auto combos = combosOf(&dialog);
                                   for (auto* combo : combos)
                                       combo->setSelectedItemIndex(1, juce::sendNotificationSync);
                                   close(dialog);
                               }));
        EXPECT_TRUE(seen.open);
        juce::PropertiesFile& prefs = *processor->getPrefs();
        // Looks at the values in memory, where a write would show at once, even if the file had
        // not been saved yet.
        EXPECT_FALSE(prefs.needsToBeSaved());
        EXPECT_FALSE(prefs.containsKey("InterfaceScale"));
        EXPECT_FALSE(prefs.containsKey("LogLevel"));
        EXPECT_EQ(prefs.getValue("MeterUpdateMsec"), "1000");
    }
}

TEST_F(ShowPreferencesTest, AProcessorDeletedWhileTheDialogRunsIsNotTouchedAfterIt)
{
    auto processor = makeProcessor();
    // Used only to start the dialog: the queued lambda empties processor during the pumping below,
    // and raw dangles from then on.
    KaProcessor* raw = processor.get();
    ModalWatchdog watchdog;
    juce::MessageManager::callAsync(
        [&processor]
        {
            if (openDialog() != nullptr)
                processor.reset(); // as a host closing the plug-in
        });
    bool called = false;
    raw->showPreferences(true, [&called](bool) { called = true; });
    // If the dialog never opened, processor stays set, this wait runs out and the null check below
    // fails.
    runMessagesUntil([&] { return processor == nullptr; }, 6000);
    runMessagesUntilNoModals(2000);
    EXPECT_FALSE(called) << "the result handler ran for a deleted processor";
    EXPECT_EQ(processor, nullptr);
    EXPECT_FALSE(watchdog.fired) << "deleting the processor did not end the dialog";
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}
