// The preset name dialogs (Save As, Rename) under the virtual display: how they open, how each
// way of closing ends them, and the name field's filter, which keeps a name to what the
// preset file stores unchanged.
#include "GuiTestEnvironment.h"
#include "KaPreset.h"
#include "KaProductInfo.h"
#include "RenameDialog.h"
#include "SaveAsDialog.h"

#include <optional>
#include <string>

namespace
{
// The helper here launches a dialog and waits for its answer, so a test can treat the asynchronous
// launch like a call that returns whether the name was accepted.
class PresetNameDialogTest : public GuiTest
{
protected:
    // Launches dialog through PresetNameDialog::launch and drives the run loop until its
    // result arrives; action runs while it is open.
    static bool runDialog(std::unique_ptr<PresetNameDialog> dialog, juce::String& name,
                          const std::function<void(PresetNameDialog&)>& action)
    {
        // The action runs once the dialog has settled (the field's initial text reaches its
        // value holder by a message, which would put it back over earlier typing); later the
        // timer ends a loop the action left running.
        struct ActionTimer : juce::Timer
        {
            // Set once the timer exists and called on its first tick.
            std::function<void()> run;
            int ticks = 0;
            void timerCallback() override
            {
                // The count goes up before the action runs, so the action cannot run a second
                // time. Tick 101, after about 3 seconds, is the first to end a dialog still open,
                // well inside the 6 seconds waited for the result.
                if (++ticks == 1)
                    run();
                else if (ticks > 100)
                {
                    stopTimer();
                    if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0))
                        modal->exitModalState(-99);
                }
            }
        };
        // Taken before the dialog is moved into launch, since the unique_ptr is empty afterwards.
        // It is used on the first tick only; later ticks ask the modal manager, so an action may
        // delete the dialog.
        PresetNameDialog* raw = dialog.get();
        bool ran = false;
        ActionTimer timer;
        // Capturing by reference works because runDialog does not return before the timer is
        // stopped.
        timer.run = [raw, &action, &ran] {
            ran = true;
            action(*raw);
        };
        timer.startTimer(30);
        // Empty until the handler has run, which keeps "no answer yet" apart from an answer of
        // false.
        std::optional<bool> result;
        PresetNameDialog::launch(std::move(dialog), [&result, &name](bool ok, const juce::String& entered) {
            result = ok;
            // The caller's name is written on acceptance only, so a test can tell an untouched
            // name from one that came back.
            if (ok)
                name = entered;
        });
        // launch returned with the dialog still open.
        EXPECT_FALSE(result.has_value());
        runMessagesUntil([&] { return result.has_value(); }, 6000);
        // The result is one thing, the dialog's end as a modal component another. Waiting for both
        // lets the callers check that no modal is left.
        runMessagesUntilNoModals(2000);
        timer.stopTimer();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }

    // Gives the key straight to the name field, so it does not depend on which component has the
    // keyboard focus.
    static void returnKey(PresetNameDialog& d)
    {
        d.getNameComponent()->getNameField()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }
};

// Counts bytes without the terminating zero. A single u umlaut is one character but two bytes, and
// the name limit is in bytes.
int bytesOf(const juce::String& s)
{
    return static_cast<int>(s.getNumBytesAsUTF8());
}
} // namespace

// The dialogs are built here without launch, so no result handler or run loop is involved; the
// constructor alone must put the window on the desktop.
TEST_F(PresetNameDialogTest, SaveAsOpensEmptyAndRenameWithTheNameSelected)
{
    SaveAsDialog saveAs;
    SaveAsPresetComponent* content = saveAs.getNameComponent();
    EXPECT_EQ(saveAs.getName(), "Save As");
    EXPECT_EQ(saveAs.getBackgroundColour(), juce::Colour(0xfff0ffff));
    EXPECT_NE(saveAs.getCloseButton(), nullptr);
    EXPECT_EQ(saveAs.getMinimiseButton(), nullptr);
    EXPECT_TRUE(saveAs.isOnDesktop());
    EXPECT_TRUE(saveAs.isAlwaysOnTop());
    EXPECT_FALSE(saveAs.getWantsKeyboardFocus());
    EXPECT_EQ(saveAs.getContentComponent(), content);
    EXPECT_EQ(content->getWidth(), 408);
    EXPECT_EQ(content->getHeight(), 104);
    EXPECT_EQ(content->getPresetName(), juce::String());
    EXPECT_EQ(content->getNameLabel()->getText(), "Preset Name:");
    EXPECT_EQ(content->getNameField()->getName(), "presetName");
    EXPECT_EQ(content->getNameField()->getBounds(), juce::Rectangle<int>(120, 16, 272, 24));
    EXPECT_EQ(content->getCancelButton()->getButtonText(), "Cancel");
    EXPECT_EQ(content->getCancelButton()->getBounds(), juce::Rectangle<int>(24, 64, 104, 24));
    EXPECT_EQ(content->getOkButton()->getName(), "OK");
    EXPECT_EQ(content->getOkButton()->getButtonText(), "OK");
    // The button ends at 288 + 104 = 392, level with the name field at 120 + 272, which leaves 16
    // pixels to the content's right edge at 408.
    EXPECT_EQ(content->getOkButton()->getBounds(), juce::Rectangle<int>(288, 64, 104, 24));

    RenameDialog rename(juce::String::fromUTF8("Caf\xc3\xa9"));
    EXPECT_EQ(rename.getName(), "Rename");
    juce::TextEditor* field = rename.getNameComponent()->getNameField();
    EXPECT_EQ(field->getText(), juce::String::fromUTF8("Caf\xc3\xa9"));
    // Ranges count characters: the name has 4, though its UTF-8 form has 5 bytes.
    EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 4));
    // Typing replaces the whole name.
    field->insertTextAtCaret("New");
    EXPECT_EQ(rename.getNameComponent()->getPresetName(), "New");
}

// Every way of closing is tried on both dialogs after typing, so a cancelled dialog has text to
// discard. In Rename the typed text replaces the selected "Old", so one expected string serves
// both.
TEST_F(PresetNameDialogTest, ReturnAndOkGiveTheTextCancelCloseAndEscapeChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(PresetNameDialog&)> close;
        // Whether this way of closing accepts the text, and so whether the caller's name is
        // replaced.
        bool ok;
    };
    const Case cases[] = {
        {"Return", [](PresetNameDialog& d) { returnKey(d); }, true},
        {"OK", [](PresetNameDialog& d) { d.getNameComponent()->getOkButton()->triggerClick(); }, true},
        {"Cancel", [](PresetNameDialog& d) { d.getNameComponent()->getCancelButton()->triggerClick(); }, false},
        {"close button", [](PresetNameDialog& d) { d.getCloseButton()->triggerClick(); }, false},
        {"Escape in the field",
         [](PresetNameDialog& d) {
             // Handed to the field itself; the case after it sends the key through the window's
             // peer instead. Both have to cancel.
             d.getNameComponent()->getNameField()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
         },
         false},
        {"Escape in the window",
         [](PresetNameDialog& d) { d.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)); }, false},
    };
    for (const Case& c : cases)
    {
        for (bool isRename : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (isRename ? " (Rename)" : " (Save As)"));
            // A text that no dialog shows, so finding it afterwards proves the handler did not
            // write a name.
            juce::String name = "caller's";
            std::unique_ptr<PresetNameDialog> dialog;
            if (isRename)
                dialog = std::make_unique<RenameDialog>("Old");
            else
                dialog = std::make_unique<SaveAsDialog>();
            const bool ok = runDialog(std::move(dialog), name, [&](PresetNameDialog& d) {
                d.getNameComponent()->getNameField()->insertTextAtCaret(" Typed ");
                c.close(d);
            });
            EXPECT_EQ(ok, c.ok);
            // The blanks around the word must survive: the name is not trimmed.
            EXPECT_EQ(name, c.ok ? juce::String(" Typed ") : juce::String("caller's"));
            EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        }
    }
}

// Covers typing and pasting, with and without a selection. What does not fit is dropped from the
// input, and the text already in the field stays.
TEST_F(PresetNameDialogTest, FilterKeepsWhatThePresetFileStoresUnchanged)
{
    const int maxBytes = SaveAsPresetComponent::maxNameBytes();
    // The header "preset name = "...", plug = Orvanto 6, version = 615, numparam = 10" has
    // room for this many bytes of name.
    EXPECT_EQ(maxBytes, KaPresetMaxNameBytes("Orvanto 6", 615, 10));
    // The short inputs need up to 11 bytes, so above 20 they pass the limit and show just the
    // character filter. It also keeps maxBytes - 3 from going below zero.
    ASSERT_GT(maxBytes, 20);
    // ASCII only, so its characters and bytes are equal in number and maxBytes serves as a
    // character position in the selections below.
    const juce::String full = juce::String::repeatedString("x", maxBytes);
    const juce::String umlaut = juce::String::fromUTF8("\xc3\xbc");

    struct Case
    {
        const char* what;
        juce::String start;
        // An empty range is just the caret position; otherwise these characters are replaced.
        juce::Range<int> selection;
        juce::String input;
        bool paste;
        juce::String expected;
    };
    // Around the limit: with one byte free the two-byte umlaut is left out whole, never split;
    // with two free it goes in. Selecting the last 3 characters of a full name frees 3 bytes,
    // exactly enough for the umlaut and "y".
    const Case cases[] = {
        {"quote dropped", "", {0, 0}, "a\"b\"", false, "ab"},
        {"line breaks dropped", "", {0, 0}, "one\ntwo\r\nthree", false, "onetwothree"},
        {"paste filtered", "", {0, 0}, "\"quoted\"\nname", true, "quotedname"},
        {"cut at the byte limit", "", {0, 0}, full + "yyy", false, full},
        {"a full name takes nothing", full, {maxBytes, maxBytes}, "z", false, full},
        {"a wide character that does not fit", full.dropLastCharacters(1), {maxBytes - 1, maxBytes - 1}, umlaut,
         false, full.dropLastCharacters(1)},
        {"a wide character that fits", full.dropLastCharacters(2), {maxBytes - 2, maxBytes - 2}, umlaut, false,
         full.dropLastCharacters(2) + umlaut},
        {"a selection makes room", full, {maxBytes - 3, maxBytes}, umlaut + "y", false,
         full.dropLastCharacters(3) + umlaut + "y"},
        {"a pasted selection replacement", full, {0, maxBytes}, "new \"one\"", true, "new one"},
        {"non-ASCII kept", "", {0, 0}, juce::String::fromUTF8("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac"), false,
         juce::String::fromUTF8("Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SaveAsDialog dialog;
        juce::TextEditor* field = dialog.getNameComponent()->getNameField();
        field->setText(c.start, false);
        // Has to follow setText, because a range beyond the current text would be cut to its
        // length.
        field->setHighlightedRegion(c.selection);
        if (c.paste)
        {
            // Pasting reads the system clipboard, so the input has to be placed there first.
            juce::SystemClipboard::copyTextToClipboard(c.input);
            field->paste();
        }
        else
            field->insertTextAtCaret(c.input);
        EXPECT_EQ(field->getText(), c.expected);
        EXPECT_LE(bytesOf(field->getText()), maxBytes);
    }
}

// The limit applies to what is entered, not to the name a dialog is opened with, so ten bytes too
// many must still come back in full.
TEST_F(PresetNameDialogTest, AStoredNameLongerThanTheLimitComesBackUnchanged)
{
    // A name from an older file may be longer than a header now holds: an unchanged Rename
    // gives it back whole.
    const juce::String longName = juce::String::repeatedString("L", SaveAsPresetComponent::maxNameBytes() + 10);
    juce::String name;
    EXPECT_TRUE(runDialog(std::make_unique<RenameDialog>(longName), name, [](PresetNameDialog& d) { returnKey(d); }));
    EXPECT_EQ(name, longName);
}

// Deleting the dialog while it is open must still deliver a result. It counts as a cancel: the
// handler gets false and the typed "gone" is lost.
TEST_F(PresetNameDialogTest, ADialogDeletedDuringItsLoopReturnsFalse)
{
    juce::String name = "kept";
    EXPECT_FALSE(runDialog(std::make_unique<SaveAsDialog>(), name, [](PresetNameDialog& d) {
        d.getNameComponent()->getNameField()->insertTextAtCaret("gone");
        delete &d;
    }));
    EXPECT_EQ(name, "kept");
}
