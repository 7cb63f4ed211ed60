// The editable value field, headless: keys as a table of key sequences (caret, selection,
// what is inserted, what is consumed), the mouse, painting, the commit into a real
// processor's parameter, and typing while the parameter changes under it.
#include "ControlsTestSupport.h"
#include "KaEditText.h"
#include "KaParameter.h"

#include <functional>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;

// The key code and the text character are both c, as for a plain character key. With Ctrl or Alt
// in mods the character is still there, so the field has to look at the modifiers to know that it
// must not insert it.
KeyPress ch(juce::juce_wchar c, int mods = 0)
{
    return KeyPress((int) c, ModifierKeys(mods), c);
}
// The text character is 0, so the field can recognise such a key by its code alone and has nothing
// to insert.
KeyPress key(int code, int mods = 0)
{
    return KeyPress(code, ModifierKeys(mods), 0);
}

// One row of the key table: the starting state, the keys, and the state wanted after the last of
// them. States in between are not checked, so a step that matters on its own needs its own row.
struct KeyCase
{
    const char* name;
    const char* text;
    // A caret of -1 stands for the end of the text, so 0, -1 selects everything. The anchor may
    // lie after the caret, as in the row that starts with 4, 1.
    int anchor, caret; // initial selection (setSelection)
    std::vector<KeyPress> keys;
    const char* wantText;
    // wantStart and wantEnd are the ordered ends of the selection, whichever side the caret is on.
    // Both equal wantCaret when nothing is selected.
    int wantCaret, wantStart, wantEnd;
};

class EditTextKeyTest : public ::testing::TestWithParam<KeyCase>
{
protected:
    void SetUp() override
    {
        font = makeTestFont(images, "font.png", &glyphColour, true);
    }
    // Declared before the font that is made from its PNG file, so the folder is destroyed after
    // the font.
    TempFolder images;
    std::unique_ptr<KaBitmapFont> font;
};

// Runs one row on a fresh field that has neither processor nor focus. Text comes before selection,
// because setSelection limits its arguments to the text already there.
TEST_P(EditTextKeyTest, KeySequence)
{
    const KeyCase& c = GetParam();
    KaEditText field(font.get(), font.get());
    field.setBounds(0, 0, 70, 15);
    field.setText(c.text);
    field.setSelection(c.anchor, c.caret);
    // True is wanted even from keys that change nothing, such as F1, Ctrl+A or Backspace at the
    // start. A key that returned false would be offered to the parent components.
    for (const KeyPress& k : c.keys)
        EXPECT_TRUE(field.keyPressed(k)) << "every key is consumed";
    EXPECT_EQ(field.getText(), juce::String(c.wantText));
    EXPECT_EQ(field.getCaret(), c.wantCaret);
    EXPECT_EQ(field.getSelectionStart(), c.wantStart);
    EXPECT_EQ(field.getSelectionEnd(), c.wantEnd);
}

const int kShift = ModifierKeys::shiftModifier;
const int kCtrl = ModifierKeys::ctrlModifier;
const int kAlt = ModifierKeys::altModifier;

// In the number pad and non-ASCII rows the key code and the character differ, which shows that the
// character decides what is inserted: code 'e' with character 0xe9 adds nothing.
// ShiftLeftBackOverTheAnchor starts at 2: Shift+Right selects 2 to 3, the first Shift+Left empties
// the selection, and the second puts the caret at 1 with 1 to 2 selected, the anchor staying at 2
// throughout. Each row's name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditTextKeyTest,
    ::testing::Values(
        KeyCase{"TypeReplacesTheSelection", "-6.0 dB", 0, -1,
                {ch('-'), ch('1'), ch('2'), ch('.'), ch('5')}, "-12.5", 5, 5, 5},
        KeyCase{"InsertAtTheCaret", "10", 1, 1, {ch('5')}, "150", 2, 2, 2},
        KeyCase{"NumberPadDigitsInsertTheirCharacter", "", 0, 0,
                {KeyPress(KeyPress::numberPad1, {}, '1'), KeyPress(KeyPress::numberPadDecimalPoint, {}, '.')}, "1.",
                2, 2, 2},
        KeyCase{"ShiftedCharactersInsert", "", 0, 0, {ch('A', kShift), ch('+', kShift)}, "A+", 2, 2, 2},
        KeyCase{"CtrlAltAndCmdInsertNothing", "12", 0, -1, {ch('a', kCtrl), ch('v', kCtrl), ch('x', kAlt)}, "12",
                2, 0, 2},
        KeyCase{"NonAsciiInsertsNothing", "12", 2, 2, {KeyPress('e', {}, 0xe9), KeyPress(0xb0, {}, 0xb0)}, "12", 2,
                2, 2},
        KeyCase{"BackspaceAtTheStartChangesNothing", "12", 0, 0, {key(KeyPress::backspaceKey)}, "12", 0, 0, 0},
        KeyCase{"BackspaceDeletesBeforeTheCaret", "123", 2, 2, {key(KeyPress::backspaceKey)}, "13", 1, 1, 1},
        KeyCase{"BackspaceDeletesTheSelection", "12345", 1, 4, {key(KeyPress::backspaceKey)}, "15", 1, 1, 1},
        KeyCase{"DeleteAtTheEndChangesNothing", "12", 2, 2, {key(KeyPress::deleteKey)}, "12", 2, 2, 2},
        KeyCase{"DeleteDeletesAfterTheCaret", "123", 1, 1, {key(KeyPress::deleteKey)}, "13", 1, 1, 1},
        KeyCase{"DeleteDeletesTheSelection", "12345", 4, 1, {key(KeyPress::deleteKey)}, "15", 1, 1, 1},
        KeyCase{"ShiftLeftSelectsFromTheCaret", "12345", 3, 3, {key(KeyPress::leftKey, kShift)}, "12345", 2, 2, 3},
        KeyCase{"LeftClearsTheSelectionToItsStart", "12345", 3, 3,
                {key(KeyPress::leftKey, kShift), key(KeyPress::leftKey)}, "12345", 2, 2, 2},
        KeyCase{"RightClearsTheSelectionToItsEnd", "12345", 1, 3, {key(KeyPress::rightKey)}, "12345", 3, 3, 3},
        KeyCase{"ShiftRightGrowsTheSelection", "12345", 1, 1,
                {key(KeyPress::rightKey, kShift), key(KeyPress::rightKey, kShift)}, "12345", 3, 1, 3},
        KeyCase{"ShiftLeftBackOverTheAnchor", "12345", 2, 2,
                {key(KeyPress::rightKey, kShift), key(KeyPress::leftKey, kShift), key(KeyPress::leftKey, kShift)},
                "12345", 1, 1, 2},
        KeyCase{"ArrowsStopAtTheEnds", "12", 0, 0, {key(KeyPress::leftKey), key(KeyPress::rightKey),
                key(KeyPress::rightKey), key(KeyPress::rightKey)}, "12", 2, 2, 2},
        KeyCase{"WindowsKeyNumbersAreNotTheKeys", "123", 1, 1, {key(65582), key(65573), key(65575)}, "123", 1, 1, 1},
        KeyCase{"OtherKeysDoNothing", "12", 1, 1, {key(KeyPress::F1Key), key(KeyPress::homeKey),
                key(KeyPress::upKey)}, "12", 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The two fonts have the same glyph shapes but different colours, so one pixel of a snapshot tells
// both which glyph was drawn and by which font.
class EditTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font = makeTestFont(images, "font.png", &glyphColour, true);
        selected = makeTestFont(images, "sel.png", &selectedGlyphColour, true);
    }
    TempFolder images;
    std::unique_ptr<KaBitmapFont> font, selected;
};

// Ten more keys than fit are pressed, and the surplus must be dropped without disturbing the text.
TEST_F(EditTextTest, TypedTextIsCapped)
{
    KaEditText field(font.get(), selected.get());
    for (int i = 0; i < KaEditText::kMaxTextLength + 10; ++i)
        field.keyPressed(ch('7'));
    EXPECT_EQ(field.getText().length(), KaEditText::kMaxTextLength);
    // With a selection the cap counts after the selection is gone.
    field.setSelection(0, 3);
    // The text is full here. Three characters go and one comes, which leaves the cap minus 2.
    // Counting before the selection is removed would refuse the key.
    field.keyPressed(ch('1'));
    EXPECT_EQ(field.getText().length(), KaEditText::kMaxTextLength - 2);
    EXPECT_TRUE(field.getText().startsWith("1777"));
}

TEST_F(EditTextTest, SetSelectionLimitsToTheText)
{
    KaEditText field(font.get(), selected.get());
    field.setText("12345");
    field.setSelection(0, -1);
    EXPECT_EQ(field.getCaret(), 5);
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 5);
    // Anchor 9 is cut to the text's length, 5, while caret 2 stays. The selection is then 2 to 5
    // with its caret at the left end.
    field.setSelection(9, 2);
    EXPECT_EQ(field.getAnchor(), 5);
    EXPECT_EQ(field.getSelectionStart(), 2);
    EXPECT_EQ(field.getSelectionEnd(), 5);
    field.setSelection(0, 0);
    EXPECT_FALSE(field.hasSelection());
    EXPECT_EQ(field.getCaret(), 0);
    // A shorter text pulls caret and selection in.
    field.setSelection(1, 5);
    // Caret 5 lies beyond the new text and must come back to 2, or later edits would index past
    // the end.
    field.setText("12");
    EXPECT_EQ(field.getCaret(), 2);
    EXPECT_EQ(field.getSelectionEnd(), 2);
}

TEST_F(EditTextTest, MousePlacesTheCaretAndSelects)
{
    KaEditText field(font.get(), selected.get());
    field.setBounds(0, 0, 70, 15);
    // The text is centred: (70 - 22) / 2 = 24. The glyph edges are therefore at 24, 29, 34, 39, 41
    // and 46, and the x values below are chosen around them.
    field.setText("-12.5"); // 5 + 5 + 5 + 2 + 5 = 22 wide; origin 24
    ASSERT_EQ(field.getTextOrigin().x, 24);
    struct Case
    {
        int x, index;
    };
    // The index moves on near a glyph's middle, not at its edge: the first glyph covers 24 to 28,
    // and 25 still gives 0 while 26 gives 1. Points left of the text give 0, points right of it
    // give its length.
    for (const Case& c : {Case{0, 0}, Case{25, 0}, Case{26, 1}, Case{31, 2}, Case{39, 3}, Case{41, 4}, Case{46, 5},
                          Case{69, 5}})
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(field.indexAtX(c.x), c.index);
    }
    // A plain press sets anchor and caret to the same index, here 2, and so clears any selection.
    // The drag that follows moves only the caret.
    field.mouseDown(mouseEventAt(field, {31.0f, 5.0f}));
    EXPECT_EQ(field.getCaret(), 2);
    EXPECT_FALSE(field.hasSelection());
    field.mouseDrag(mouseEventAt(field, {46.0f, 5.0f}));
    EXPECT_EQ(field.getSelectionStart(), 2);
    EXPECT_EQ(field.getSelectionEnd(), 5);
    // Shift keeps the anchor of the first press, 2, and moves the caret to 1, so the selection
    // flips to the anchor's other side.
    field.mouseDown(mouseEventAt(field, {26.0f, 5.0f}, ModifierKeys(ModifierKeys::shiftModifier)));
    EXPECT_EQ(field.getSelectionStart(), 1);
    EXPECT_EQ(field.getSelectionEnd(), 2);
    // The last argument is the click count: a double click selects the whole text and leaves the
    // caret at its end, wherever it lands.
    field.mouseDown(mouseEventAt(field, {26.0f, 5.0f}, {}, 2));
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 5);
    EXPECT_EQ(field.getCaret(), 5);
    EXPECT_EQ(field.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::IBeamCursor));
}

// Keys are still reported as consumed while disabled, although they change nothing. The double
// click would select all in an enabled field, so an unchanged caret and no selection show that the
// mouse was ignored.
TEST_F(EditTextTest, DisabledFieldConsumesKeysAndIgnoresTheMouse)
{
    KaEditText field(font.get(), selected.get());
    field.setBounds(0, 0, 70, 15);
    field.setText("12");
    field.setSelection(1, 1);
    field.setEnabled(false);
    EXPECT_TRUE(field.keyPressed(ch('5')));
    EXPECT_TRUE(field.keyPressed(key(KeyPress::backspaceKey)));
    field.mouseDown(mouseEventAt(field, {0.0f, 5.0f}, {}, 2));
    EXPECT_EQ(field.getText(), "12");
    EXPECT_EQ(field.getCaret(), 1);
    EXPECT_FALSE(field.hasSelection());
}

TEST_F(EditTextTest, PaintsTheSelectionInItsFontAndTheCaret)
{
    KaEditText field(font.get(), selected.get());
    field.setBounds(0, 0, 70, 15);
    field.setText("-12.5"); // origin (24, 2); glyph starts 24, 29, 34, 39, 41
    // Start 1 and end 3 cover the glyphs at x 29 and 34. The samples below take one pixel inside
    // each glyph, on row 7, and expect the second font for these two only.
    field.setSelection(1, 3); // "12"
    juce::Image shot = snapshot(field);
    EXPECT_EQ(glyphOf(shot.getPixelAt(26, 7)), '-' - 32);
    EXPECT_EQ(selectedGlyphOf(shot.getPixelAt(30, 7)), '1' - 32);
    EXPECT_EQ(selectedGlyphOf(shot.getPixelAt(36, 7)), '2' - 32);
    EXPECT_EQ(glyphOf(shot.getPixelAt(40, 7)), '.' - 32);
    EXPECT_EQ(glyphOf(shot.getPixelAt(43, 7)), '5' - 32);
    EXPECT_EQ(shot.getPixelAt(20, 7).getAlpha(), 0); // no caret while unfocused

    // Focused: a 2-pixel caret, font-high from the top, before the caret's character (3,
    // at x 24 + 15), light, then dark after a blink.
    field.setFocusFlag(true);
    shot = snapshot(field);
    // The caret covers x 39 and 40 and rows 0 to 10, one glyph height. It starts above the text,
    // whose top is row 2, so row 0 shows the caret without any glyph behind it.
    EXPECT_EQ(shot.getPixelAt(39, 0), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(shot.getPixelAt(40, 10), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(shot.getPixelAt(41, 0).getAlpha(), 0);
    EXPECT_EQ(shot.getPixelAt(38, 0).getAlpha(), 0);
    EXPECT_EQ(glyphOf(shot.getPixelAt(39, 11)), '.' - 32);
    // Called directly in place of the timer, so the blink needs no waiting.
    field.timerCallback();
    EXPECT_EQ(snapshot(field).getPixelAt(39, 5), juce::Colour(0xff555555));
    // With 1 to 3 selected, Left goes to index 1 rather than one step back from 3. The caret is
    // then at 24 + 5 = 29, and its old place at 39 must be empty again.
    field.keyPressed(key(KeyPress::leftKey)); // a caret move (to the selection's start) shows it light again
    shot = snapshot(field);
    EXPECT_EQ(shot.getPixelAt(29, 0), juce::Colour(0xffd3d3d3));
    EXPECT_EQ(shot.getPixelAt(39, 0).getAlpha(), 0);
}

TEST_F(EditTextTest, LogsKeysWithTheirNames)
{
    // The home is set up before anything is logged and, being declared first, is destroyed after
    // the capture and the field.
    TempHome home;
    LogCapture capture;
    KaLogSetLevel(kKaLogInfo);
    KaEditText field(font.get(), selected.get());
    field.keyPressed(key(KeyPress::leftKey));
    field.keyPressed(key(KeyPress::deleteKey));
    field.keyPressed(ch('7'));
    ASSERT_EQ(capture.lines().size(), 3u);
    EXPECT_NE(capture.lines()[0].find("keyPressed: " + std::to_string(KeyPress::leftKey) + " (left)"), std::string::npos)
        << capture.lines()[0];
    EXPECT_NE(capture.lines()[1].find("(delete)"), std::string::npos) << capture.lines()[1];
    EXPECT_NE(capture.lines()[2].find("keyPressed: 55 (7)"), std::string::npos) << capture.lines()[2];
    // At error level the key line must no longer be written, so the count stays at 3 although the
    // key is still handled.
    KaLogSetLevel(kKaLogError);
    field.keyPressed(ch('7'));
    EXPECT_EQ(capture.lines().size(), 3u);
}

// A field on a real processor's "Threshold" (parameter 2).
class EditTextCommitTest : public EditTextTest
{
protected:
    // The base fixture runs first because the field is built from its fonts. A missing parameter
    // fails fatally here, which makes GoogleTest skip the test body, so the tests can use param
    // unchecked.
    void SetUp() override
    {
        EditTextTest::SetUp();
        processor = makeTestProcessor();
        param = processor->getParam(2);
        ASSERT_NE(param, nullptr);
        field = std::make_unique<KaEditText>(font.get(), selected.get());
        field->setBounds(0, 0, 70, 15);
        field->attachToParameter(processor.get(), 2);
    }
    // The field was attached through a plain pointer to the processor, so it goes first.
    void TearDown() override
    {
        field.reset();
        processor.reset();
    }
    // Replaces the whole text as a user would: everything is selected, the first character
    // overwrites it, and the rest follow through keyPressed. It doesn't commit, so the parameter
    // keeps its value until the test ends the edit.
    void type(const char* text)
    {
        field->setSelection(0, -1);
        for (const char* p = text; *p != '\0'; ++p)
            field->keyPressed(ch(*p));
    }
    // The text the field should show for a plain value, made by the parameter's own formatting so
    // that the tests don't depend on its decimals or unit.
    juce::String shown(float plain) const { return param->getDisplayText(param->toNormalised(plain), 128); }

    TempHome home;
    std::unique_ptr<Ov6Processor> processor;
    KaParameter* param = nullptr;
    std::unique_ptr<KaEditText> field;
};

// Counts what the host and the parameter's listeners would hear.
class HostEars : public juce::AudioProcessorListener, public juce::AudioProcessorParameter::Listener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++heard; }
    // Not counted: only value changes and gestures matter to these tests.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++heard; }
    void parameterValueChanged(int, float) override { ++heard; }
    void parameterGestureChanged(int, bool) override { ++heard; }
    int heard = 0;
};

TEST_F(EditTextCommitTest, ShowsTheParameterAndCommitsClampedWithoutTellingTheHost)
{
    EXPECT_EQ(field->getText(), param->getDisplayText(param->getValue(), 128));
    EXPECT_TRUE(field->getText().isNotEmpty());
    HostEars ears;
    processor->addListener(&ears);
    param->addListener(&ears);
    struct Case
    {
        const char* typed;
        float plain;
    };
    // The cases cover a value in range, one cut to each limit, a number with text after or before
    // it, and text without a number, which counts as 0 and is then limited to the range. After
    // each commit the field shows the formatted value instead of what was typed.
    for (const Case& c : {Case{"-12.5", -12.5f}, Case{"-50", param->getMinPlain()}, Case{"7 dB", param->getMaxPlain()},
                          Case{"dB -3", -3.0f}, Case{"abc", juce::jlimit(param->getMinPlain(), param->getMaxPlain(), 0.0f)}})
    {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        field->keyPressed(key(KeyPress::returnKey));
        EXPECT_FLOAT_EQ(param->getPlainValue(), c.plain);
        EXPECT_EQ(field->getText(), shown(c.plain));
    }
    // Escape commits like Return.
    type("-20");
    field->keyPressed(key(KeyPress::escapeKey));
    EXPECT_FLOAT_EQ(param->getPlainValue(), -20.0f);
    EXPECT_EQ(field->getText(), shown(-20.0f));
    // Lets the message loop run before counting, so a notification posted for later would be heard
    // too.
    runMessagesFor(50);
    EXPECT_EQ(ears.heard, 0);
    // ears is a local that dies before TearDown destroys the processor, so both registrations must
    // end here.
    param->removeListener(&ears);
    processor->removeListener(&ears);
}

// commit and refresh must do nothing without a parameter behind the field, leaving the text as it
// was set.
TEST_F(EditTextCommitTest, FieldWithoutProcessorIgnoresCommitAndRefresh)
{
    KaEditText loose(font.get(), selected.get());
    loose.setText("-5");
    loose.commit();
    loose.refresh();
    EXPECT_EQ(loose.getText(), "-5");
}

TEST_F(EditTextCommitTest, TypingIsNotOverwrittenAndFocusLossShowsTheParameterAgain)
{
    const float before = param->getPlainValue();
    // The field has the focus (as after its own click) and the user types.
    field->setFocusFlag(true);
    type("-1");
    // Typing, not focus alone, starts an edit, and the checks below depend on one being in
    // progress.
    ASSERT_TRUE(field->isEditing());
    // Automation moves the parameter; the editor's parameter-changed step sets the text.
    param->setValue(param->toNormalised(-30.0f));
    // During an edit setText is ignored, so the user's "-1" stays while the parameter itself has
    // already moved to -30.
    field->setText(shown(-30.0f));
    EXPECT_EQ(field->getText(), "-1");
    EXPECT_FLOAT_EQ(param->getPlainValue(), -30.0f);
    // The focus leaves without a commit: the field shows the parameter's value.
    field->focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(field->getText(), shown(-30.0f));
    EXPECT_FALSE(field->isEditing());
    // Not focused: the parameter-changed step replaces the text again.
    field->setText(shown(-31.0f));
    EXPECT_EQ(field->getText(), shown(-31.0f));
    // Focused but not yet edited: the text still follows the parameter.
    field->setFocusFlag(true);
    field->setText(shown(-32.0f));
    EXPECT_EQ(field->getText(), shown(-32.0f));
    // A commit ends the edit: the field follows the parameter again while still focused.
    type("-2");
    // Focus remains set, so it is the commit alone that must end the edit and let setText through
    // again.
    field->commit();
    EXPECT_FALSE(field->isEditing());
    field->setText(shown(-33.0f));
    EXPECT_EQ(field->getText(), shown(-33.0f));
    (void) before;
}
} // namespace
