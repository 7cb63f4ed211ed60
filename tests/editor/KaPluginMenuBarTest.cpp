// The tool bar on a real processor under the virtual display: layout and skin, the buttons'
// handlers and toggle states, and the name text's tick.
#include "MenuBarTestSupport.h"

#include "KaProductInfo.h"
#include "KaUtil.h"

#include <cstdlib>

namespace
{
// Gives the text on show, which can lag behind the preset manager until the next timer tick.
std::string nameOf(const KaPluginMenuBar& bar)
{
    return bar.getNameText()->getText().toStdString();
}
} // namespace

TEST_F(MenuBarTest, LaysOutTheButtonsAndNameFromTheTableWithTheSkinStrips)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    struct Expected
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    // Bounds are relative to the bar, as x, y, width and height. Some neighbours overlap: undo
    // ends at 47 + 41 = 88 while copy starts at 87, and next ends at 318 while the preset button
    // starts at 316. The order in which children are added therefore decides which one shows in
    // the shared columns.
    const Expected table[] = {
        {bar.getBypassButton(), {0, 0, 47, 30}},     {bar.getUndoButton(), {47, 0, 41, 30}},
        {bar.getCopyButton(), {87, 0, 41, 30}},      {bar.getBankAButton(), {127, 0, 21, 30}},
        {bar.getBankBButton(), {147, 0, 21, 30}},    {bar.getPreviousButton(), {167, 0, 21, 30}},
        {bar.getNameText(), {187, 6, 110, 18}},      {bar.getNextButton(), {297, 0, 21, 30}},
        {bar.getPresetButton(), {316, 0, 41, 30}},   {bar.getToolsButton(), {356, 0, 41, 30}},
    };
    for (const Expected& row : table)
    {
        EXPECT_EQ(row.child->getBounds(), row.bounds);
        EXPECT_TRUE(row.child->isVisible());
    }
    // Children added later lie on top: the name text above previous, next above it.
    EXPECT_LT(bar.getIndexOfChildComponent(bar.getPreviousButton()), bar.getIndexOfChildComponent(bar.getNameText()));
    EXPECT_LT(bar.getIndexOfChildComponent(bar.getNameText()), bar.getIndexOfChildComponent(bar.getNextButton()));

    // Every strip is the generated skin image, one column of its row's frames, 30 high.
    const int frames[9] = {4, 2, 2, 4, 4, 2, 2, 2, 2};
    // There are nine strips for ten children because the name text has none. Going by the widths
    // and frame counts, the rows follow the buttons from left to right, with previous and next
    // side by side.
    const int widths[9] = {47, 41, 41, 21, 21, 21, 21, 41, 41};
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        const KaFilmstripImage& strip = bar.getStrip(i);
        ASSERT_TRUE(strip.getImage().isValid());
        EXPECT_EQ(strip.getNumFrames(), frames[i]);
        EXPECT_EQ(strip.getFrameWidth(), widths[i]);
        EXPECT_EQ(strip.getFrameHeight(), 30);
    }
    // The cast gives the braced list a single element type, which the loop needs.
    for (auto* button : {bar.getBypassButton(), bar.getUndoButton(), bar.getCopyButton(), bar.getBankAButton(),
                         bar.getBankBButton(), bar.getPreviousButton(), bar.getNextButton(),
                         static_cast<KaImageButton*>(bar.getPresetButton()), bar.getToolsButton()})
        EXPECT_TRUE(button->getClickingTogglesState());
    // The two menu buttons act on the press, while next waits for the release.
    EXPECT_TRUE(bar.getPresetButton()->getTriggeredOnMouseDown());
    EXPECT_TRUE(bar.getToolsButton()->getTriggeredOnMouseDown());
    EXPECT_FALSE(bar.getNextButton()->getTriggeredOnMouseDown());
    EXPECT_TRUE(bar.getBankAButton()->getToggleState());
    EXPECT_FALSE(bar.getBankBButton()->getToggleState());
    // The name stays empty after construction; the 100 ms timer fills it in at its first tick.
    EXPECT_EQ(bar.getNameText()->getText(), juce::String());
    EXPECT_TRUE(bar.isTimerRunning());
    EXPECT_EQ(bar.getTimerInterval(), 100);
}

TEST_F(MenuBarTest, RendersTheToolBarFromTheSkin)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // No messages are dispatched in this test, so the tick is called by hand to fill in the name
    // before the snapshot.
    bar.timerCallback();
    ASSERT_EQ(nameOf(bar), "Default");
    const juce::Image shot = bar.createComponentSnapshot(bar.getLocalBounds());
    // Where a button lies, its strip is drawn; beyond the last button nothing is.
    EXPECT_GT(shot.getPixelAt(20, 15).getAlpha(), 0);
    // x = 375 lies in the tools button, which covers 356 to 396, and x = 20 lies in bypass. x =
    // 500 is past the last button but still inside the 561 wide bar.
    EXPECT_GT(shot.getPixelAt(375, 15).getAlpha(), 0);
    EXPECT_EQ(shot.getPixelAt(500, 15).getAlpha(), 0);
    if (const char* folder = std::getenv("ORVANTO_SNAPSHOT_DIR"))
    {
        juce::File file = juce::File(folder).getChildFile("toolbar.png");
        // A JUCE file stream appends to an existing file, so an old picture is deleted first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(shot, out);
    }
}

TEST_F(MenuBarTest, BankButtonsAreExclusiveAndTheActiveBankDoesNothing)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // Drops what was recorded so far, so that applied shows only what the next clicks cause.
    editor.clearRecords();

    // Bank A is already active. The button toggles on a click, yet it must end up on, and no
    // parameter may be applied again.
    click(*bar.getBankAButton());
    EXPECT_EQ(editor.manager->getActiveBank(), 0);
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_TRUE(bar.getBankAButton()->getToggleState());
    EXPECT_FALSE(bar.getBankBButton()->getToggleState());

    click(*bar.getBankBButton());
    EXPECT_EQ(editor.manager->getActiveBank(), 1);
    EXPECT_FALSE(editor.applied.empty());
    EXPECT_FALSE(bar.getBankAButton()->getToggleState());
    EXPECT_TRUE(bar.getBankBButton()->getToggleState());

    // The same check from the other side: a repeated click on B must neither switch back to A nor
    // reapply its values.
    editor.clearRecords();
    click(*bar.getBankBButton());
    EXPECT_EQ(editor.manager->getActiveBank(), 1);
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_TRUE(bar.getBankBButton()->getToggleState());
    EXPECT_FALSE(bar.getBankAButton()->getToggleState());

    click(*bar.getBankAButton());
    EXPECT_EQ(editor.manager->getActiveBank(), 0);
    EXPECT_FALSE(editor.applied.empty());
    EXPECT_TRUE(bar.getBankAButton()->getToggleState());
    EXPECT_FALSE(bar.getBankBButton()->getToggleState());
}

TEST_F(MenuBarTest, PreviousAndNextWrapAndEndOff)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    ASSERT_EQ(editor.section.getNumFactoryPresets(), 6);
    ASSERT_EQ(editor.section.getNumUserPresets(), 0);
    ASSERT_EQ(editor.section.getCurPreset(), 0);

    // With six factory presets and no user presets the valid indices are 0 to 5, so previous from
    // 0 wraps to 5 and next from 5 wraps to 0.
    click(*bar.getPreviousButton());
    EXPECT_EQ(editor.section.getCurPreset(), 5);
    EXPECT_TRUE(valuesNear(bankValues(editor.manager->getActiveBankSet()), factoryValues(5)));
    // These buttons toggle when clicked, so the handler has to switch them off again or they would
    // stay drawn as pressed.
    EXPECT_FALSE(bar.getPreviousButton()->getToggleState());
    click(*bar.getNextButton());
    EXPECT_EQ(editor.section.getCurPreset(), 0);
    EXPECT_FALSE(bar.getNextButton()->getToggleState());
    // A second click finds the button off again, so it runs the handler again.
    click(*bar.getNextButton());
    EXPECT_EQ(editor.section.getCurPreset(), 1);
    EXPECT_FALSE(bar.getNextButton()->getToggleState());
}

TEST_F(MenuBarTest, BypassSetsEnableAndSetBypassButtonStateRunsNoHandler)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    KaProcessor& processor = *processors.back();
    const int enable = kKaProductInfo.bypassIndex;
    ASSERT_EQ(enable, 0);
    ASSERT_EQ(processor.getParamPlain(enable), 1.0f);

    click(*bar.getBypassButton());
    EXPECT_TRUE(bar.getBypassButton()->getToggleState());
    EXPECT_EQ(processor.getParamPlain(enable), 0.0f);
    click(*bar.getBypassButton());
    EXPECT_FALSE(bar.getBypassButton()->getToggleState());
    EXPECT_EQ(processor.getParamPlain(enable), 1.0f);

    const int handlerLines = capture->count("doBypassButton");
    editor.clearRecords();
    bar.setBypassButtonState(true);
    runMessagesFor(20);
    EXPECT_TRUE(bar.getBypassButton()->getToggleState());
    EXPECT_EQ(processor.getParamPlain(enable), 1.0f);
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_EQ(capture->count("doBypassButton"), handlerLines);
}

TEST_F(MenuBarTest, UndoSwapsBackAndCopyFillsTheOtherBank)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // Loads factory preset 2 over preset 0, which gives undo two distinct states to swap.
    bar.presetMenuCallback(KaPluginMenuBar::presetMenuId(2));
    ASSERT_TRUE(valuesNear(bankValues(editor.manager->getActiveBankSet()), factoryValues(2)));

    click(*bar.getUndoButton());
    EXPECT_TRUE(valuesNear(bankValues(editor.manager->getActiveBankSet()), factoryValues(0)));
    EXPECT_FALSE(bar.getUndoButton()->getToggleState());
    // Undo is its own inverse: the first click brings back preset 0 and the second returns to
    // preset 2.
    click(*bar.getUndoButton());
    EXPECT_TRUE(valuesNear(bankValues(editor.manager->getActiveBankSet()), factoryValues(2)));
    EXPECT_FALSE(bar.getUndoButton()->getToggleState());

    click(*bar.getCopyButton());
    // Bank 1 is read while bank 0 is still active, so the values can only have come from the copy.
    EXPECT_TRUE(valuesNear(bankValues(editor.manager->getBankSet(1)), factoryValues(2)));
    EXPECT_FALSE(bar.getCopyButton()->getToggleState());
    click(*bar.getBankBButton());
    bar.timerCallback();
    // After the switch to B the name must be that of preset 2, without the modified mark, so the
    // copy carries the name along with the values.
    EXPECT_EQ(nameOf(bar), KaPresetMgr::nameToText(kKaProductInfo.factoryPresets[2].name).toStdString());
}

TEST_F(MenuBarTest, NameShowsTheModifiedMarkWithinOneTickOfAnEdit)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    bar.timerCallback();
    ASSERT_EQ(nameOf(bar), "Default");

    // An edit from the window: a value no preset has.
    const std::vector<float> values = factoryValues(0);
    // Uses -1 unless the preset already holds -1, and then -2, so the edit always differs from the
    // preset's value.
    editor.manager->paramChanged(2, values[2] == -1.0f ? -2.0f : -1.0f, false);
    // The edit alone leaves the text as it was; the comparison with the preset reaches the screen
    // at the tick.
    EXPECT_EQ(nameOf(bar), "Default");
    bar.timerCallback();
    EXPECT_EQ(nameOf(bar), "Default*");
    EXPECT_TRUE(capture->has("preset name changing from Default to Default*"));

    // Back at the preset's values, the mark goes at the next tick.
    editor.manager->paramChanged(2, values[2], false);
    bar.timerCallback();
    EXPECT_EQ(nameOf(bar), "Default");
}

TEST_F(MenuBarTest, ALongNameIsShortenedSoThatItsModifiedMarkShows)
{
    writeUserFile(record("A Really Long Mastering Preset Name", factoryValues(0)) + record("Short", factoryValues(0)));
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    KaStaticText& text = *bar.getNameText();
    const int width = text.getWidth();
    ASSERT_EQ(width, 110);

    editor.section.selectPreset(6); // the long one
    bar.timerCallback();
    const juce::String unmarked(nameOf(bar));
    EXPECT_TRUE(unmarked.endsWith("...")) << unmarked;
    EXPECT_TRUE(juce::String("A Really Long Mastering Preset Name").startsWith(unmarked.dropLastCharacters(3)));
    EXPECT_LE(text.getTextWidth(), width);
    EXPECT_EQ(text.getTooltip(), "A Really Long Mastering Preset Name");

    // An edit: the mark is there, inside the text's width, after the shortened name.
    const std::vector<float> values = factoryValues(0);
    editor.manager->paramChanged(2, values[2] == -1.0f ? -2.0f : -1.0f, false);
    bar.timerCallback();
    const juce::String marked(nameOf(bar));
    EXPECT_TRUE(marked.endsWith("...*")) << marked;
    EXPECT_LE(text.getTextWidth(), width);
    EXPECT_GE(text.getTextOrigin().x, 0) << "the text overflows the left edge";
    EXPECT_EQ(text.getTooltip(), "A Really Long Mastering Preset Name*");

    // A name that fits is shown whole, mark included, with no tooltip.
    editor.section.selectPreset(7);
    bar.timerCallback();
    EXPECT_EQ(nameOf(bar), "Short");
    EXPECT_EQ(text.getTooltip(), juce::String());
}

TEST_F(MenuBarTest, FitNameKeepsTheMarkAtEveryLength)
{
    BarEditor& editor = openBarEditor();
    const KaBitmapFont* font = editor.nameFont.get();
    ASSERT_GT(font->getStringWidth("W"), 0);
    juce::String name;
    for (int length = 1; length <= 40; ++length)
    {
        name += (juce::juce_wchar) ('A' + length % 26);
        for (const juce::String& candidate : {name, name + "*"})
        {
            SCOPED_TRACE(candidate);
            const juce::String shown = KaPluginMenuBar::fitName(candidate, font, 110);
            EXPECT_LE(font->getStringWidth(shown), 110);
            EXPECT_EQ(shown.endsWith("*"), candidate.endsWith("*"));
            if (font->getStringWidth(candidate) <= 110)
            {
                EXPECT_EQ(shown, candidate);
            }
        }
    }
}

TEST_F(MenuBarTest, CentringKeepsTheNameCentredBothWays)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    // Starts from start alignment on both axes, so each centring call has to change its own axis
    // for the checks to pass.
    bar.getNameText()->setJustification(KaStaticText::kStart, KaStaticText::kStart);
    bar.centreNameHorizontally();
    bar.centreNameVertically();
    bar.getNameText()->setText("Default");
    const juce::Point<int> origin = bar.getNameText()->getTextOrigin();
    const int width = bar.getNameText()->getTextWidth();
    // The name field is 110 wide and 18 high. Halving an odd remainder loses half a pixel: a text
    // 51 wide gives (110 - 51) / 2 = 29, hence the tolerance of 1.
    EXPECT_NEAR(origin.x, (110 - width) / 2, 1);
    EXPECT_EQ(origin.y, (18 - editor.nameFont->getHeight()) / 2);
}
