// The "Preferences" dialog under a real (virtual) X display: layout, how each way of closing
// ends the modal loop, choices made in the rows, and who owns the panel and its rows.
#include "GuiTestEnvironment.h"
#include "KaPrefsDialog.h"

#include <functional>
#include <memory>

namespace
{
// A choice row bound to value, with ids 10, 20, 30 named "a", "b", "c".
juce::ChoicePropertyComponent* makeRow(juce::Value& value, const juce::String& label)
{
    // The caller gets a bare pointer; makePanel passes it on to the panel. Names and ids pair up
    // by index, so both lists need the same length: id 20 is item 1, "b".
    return new juce::ChoicePropertyComponent(value, label, juce::StringArray{"a", "b", "c"},
                                             juce::Array<juce::var>{10, 20, 30});
}

class KaPrefsDialogTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so this one has to look
        // for it before going on.
        if (IsSkipped())
            return;
        // makePanel indexes this vector without a check, so four is the largest panel a test may
        // ask for.
        values.resize(4);
        // Starting at 20, the middle choice "b", a row can move to either side and the move shows
        // in its value.
        for (auto& v : values)
            v = juce::var(20);
    }

    // A panel with rows rows in one untitled section; the panel owns the rows.
    std::unique_ptr<juce::PropertyPanel> makePanel(int rows)
    {
        auto panel = std::make_unique<juce::PropertyPanel>();
        juce::Array<juce::PropertyComponent*> comps;
        // Row i is tied to values[i], not to a copy, so two panels built in one test share the
        // values of their common rows.
        for (int i = 0; i < rows; ++i)
            comps.add(makeRow(values[(size_t) i], "Row " + juce::String(i) + ":"));
        panel->addSection({}, comps);
        return panel;
    }

    // As a fixture member this outlives the panels, which are locals of the test bodies.
    std::vector<juce::Value> values;
};

TEST_F(KaPrefsDialogTest, LaysOutPanelAboveButtonsAndGrowsWithARow)
{
    // The panels are declared before the dialogs and so destroyed after them; each dialog works on
    // a panel it does not own.
    auto panel3 = makePanel(3);
    auto panel4 = makePanel(4);
    const int h3 = panel3->getTotalContentHeight();
    const int h4 = panel4->getTotalContentHeight();
    // These are fatal because equal or zero heights would make the comparisons below say nothing
    // about the layout.
    ASSERT_GT(h3, 0);
    ASSERT_GT(h4, h3);

    auto dialog3 = std::make_unique<KaPrefsDialog>(panel3.get());
    auto dialog4 = std::make_unique<KaPrefsDialog>(panel4.get());
    for (auto [dialog, h] : {std::pair{dialog3.get(), h3}, std::pair{dialog4.get(), h4}})
    {
        SCOPED_TRACE(h);
        KaPrefsComponent* content = dialog->getPrefsComponent();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(dialog->getContentComponent(), content);
        EXPECT_EQ(content->getWidth(), 400);
        // The 48 below the panel height is 12 of gap, 24 of button and 12 of margin. With h = 75
        // the content is 123 high and the buttons run from 87 to 111.
        EXPECT_EQ(content->getHeight(), h + 48);

        auto* ok = content->getOkButton();
        auto* cancel = content->getCancelButton();
        EXPECT_EQ(ok->getName(), "okButton");
        EXPECT_EQ(ok->getButtonText(), "OK");
        // OK keeps 24 from the right edge, 400 - 24 - 80 = 296, mirroring the 24 that Cancel keeps
        // from the left.
        EXPECT_EQ(ok->getBounds(), juce::Rectangle<int>(296, h + 12, 80, 24));
        EXPECT_EQ(cancel->getName(), "cancelButton");
        EXPECT_EQ(cancel->getButtonText(), "Cancel");
        EXPECT_EQ(cancel->getBounds(), juce::Rectangle<int>(24, h + 12, 80, 24));
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(cancel->isVisible());
    }
    // The panel starts one pixel down yet keeps its full content height, so it ends at h3 + 1, 11
    // pixels above the buttons.
    EXPECT_EQ(panel3->getBounds(), juce::Rectangle<int>(0, 1, 400, h3));
    EXPECT_EQ(panel3->getParentComponent(), dialog3->getPrefsComponent());

    // The window takes the content's size: one more row makes it taller by that row only.
    EXPECT_EQ(dialog4->getHeight() - dialog3->getHeight(), h4 - h3);
    EXPECT_EQ(dialog4->getWidth(), dialog3->getWidth());
}

TEST_F(KaPrefsDialogTest, IsAnAlwaysOnTopAzureWindowWithOnlyACloseButton)
{
    auto panel = makePanel(3);
    KaPrefsDialog dialog(panel.get());
    EXPECT_EQ(dialog.getName(), "Preferences");
    // The leading FF is the alpha: the colour must be fully opaque as well as azure.
    EXPECT_EQ(dialog.getBackgroundColour(), juce::Colour(0xFFF0FFFF));
    EXPECT_TRUE(dialog.isOnDesktop());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isAlwaysOnTop());
    EXPECT_NE(dialog.getCloseButton(), nullptr);
    EXPECT_EQ(dialog.getMinimiseButton(), nullptr);
    EXPECT_EQ(dialog.getMaximiseButton(), nullptr);
    // Calling through Component uses its public declaration; the function is virtual, so an
    // override in the dialog would still be the one that runs.
    EXPECT_FLOAT_EQ(static_cast<juce::Component&>(dialog).getDesktopScaleFactor(), 1.0f);

    // Centred on the main display's user area.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel of slack covers integer halving: a window 401 wide has its centre at 200, not
    // 200.5.
    EXPECT_NEAR(dialog.getBounds().getCentreX(), area.getCentreX(), 1);
    EXPECT_NEAR(dialog.getBounds().getCentreY(), area.getCentreY(), 1);

    // The content fills itself dark: look between the panel and the buttons, and between
    // the two buttons.
    const int h = panel->getTotalContentHeight();
    // The region is in the content's own coordinates. Row h + 6 lies between the panel's end at h
    // + 1 and the buttons at h + 12; on row h + 24, x = 200 lies between Cancel's right edge at
    // 104 and OK's left edge at 296.
    const auto snapshot = dialog.getPrefsComponent()->createComponentSnapshot({0, 0, 400, h + 48});
    EXPECT_EQ(snapshot.getPixelAt(200, h + 6), juce::Colour(0xFF323E44));
    EXPECT_EQ(snapshot.getPixelAt(200, h + 24), juce::Colour(0xFF323E44));
}

// One way of closing: close acts on the dialog while its modal loop runs, and expected is what the
// loop must then return.
struct CloseCase
{
    const char* name;
    std::function<void(KaPrefsDialog&)> close;
    int expected;
};

TEST_F(KaPrefsDialogTest, OnlyOkEndsTheLoopWithOne)
{
    // triggerClick only posts the click, which the running loop delivers later; the Escape case
    // calls keyPressed directly and acts at once.
    const CloseCase cases[] = {
        {"OK", [](KaPrefsDialog& d) { d.getPrefsComponent()->getOkButton()->triggerClick(); }, 1},
        {"Cancel", [](KaPrefsDialog& d) { d.getPrefsComponent()->getCancelButton()->triggerClick(); }, 0},
        {"close button", [](KaPrefsDialog& d) { d.getCloseButton()->triggerClick(); }, 0},
        {"Escape key",
         [](KaPrefsDialog& d)
         { static_cast<juce::Component&>(d).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs its own panel and dialog, since the previous loop has ended for good by
        // then.
        auto panel = makePanel(3);
        KaPrefsDialog dialog(panel.get());
        // The SafePointer turns null when the dialog is deleted, so the action checks it before
        // touching the window.
        juce::Component::SafePointer<KaPrefsDialog> safe(&dialog);
        const int result = runModalWith(dialog,
                                        [safe, close = c.close]
                                        {
                                            if (safe != nullptr)
                                                close(*safe);
                                        });
        EXPECT_EQ(result, c.expected);
        EXPECT_FALSE(dialog.isCurrentlyModal());
    }
}

TEST_F(KaPrefsDialogTest, OtherButtonsDoNotEndTheLoop)
{
    auto panel = makePanel(3);
    KaPrefsDialog dialog(panel.get());
    juce::TextButton stranger("stranger");
    juce::Component::SafePointer<KaPrefsDialog> safe(&dialog);
    const int result = runModalWith(
        dialog,
        [safe, &stranger]
        {
            if (safe == nullptr)
                return;
            // stranger is never added to the dialog, so no click of its own could arrive there;
            // the handler is called directly with it instead.
            safe->getPrefsComponent()->buttonClicked(&stranger);
            // Still modal after the stray click; Cancel ends it.
            if (safe->isCurrentlyModal())
                safe->getPrefsComponent()->getCancelButton()->triggerClick();
        },
        5000);
    EXPECT_EQ(result, 0);
}

TEST_F(KaPrefsDialogTest, ChoicesPickedInTheRowsReachTheirValues)
{
    auto panel = makePanel(3);
    KaPrefsDialog dialog(panel.get());
    juce::Component::SafePointer<juce::PropertyPanel> safePanel(panel.get());
    juce::Component::SafePointer<KaPrefsDialog> safe(&dialog);

    // Row 0 picks "c" (id 30), row 2 picks "a" (id 10); row 1 is left alone.
    const int result = runModalWith(dialog,
                                    [safe, safePanel]
                                    {
                                        if (safe == nullptr || safePanel == nullptr)
                                            return;
                                        // The rows' combo boxes, in row order.
                                        auto combos = componentsOfType<juce::ComboBox>(safePanel.getComponent());
                                        // With any other count nothing is picked, and the value
                                        // checks after the loop fail instead of an index running
                                        // out of range. OK is clicked either way, so the loop
                                        // still ends.
                                        if (combos.size() == 3)
                                        {
                                            // Items are picked by index, from 0, which keeps the
                                            // test apart from the ids the combo box uses inside.
                                            // The synchronous notification is finished before OK
                                            // is clicked.
                                            combos[0]->setSelectedItemIndex(2, juce::sendNotificationSync);
                                            combos[2]->setSelectedItemIndex(0, juce::sendNotificationSync);
                                        }
                                        safe->getPrefsComponent()->getOkButton()->triggerClick();
                                    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(int(values[0].getValue()), 30);
    EXPECT_EQ(int(values[1].getValue()), 20);
    EXPECT_EQ(int(values[2].getValue()), 10);
}

TEST_F(KaPrefsDialogTest, RowShowsTheChoiceOfItsValueAndNoneForAnUnknownValue)
{
    // Set before makePanel, so the rows meet these values when they are built.
    values[0] = 30;
    values[1] = 25; // not among the ids
    auto panel = makePanel(2);
    KaPrefsDialog dialog(panel.get());
    auto combos = componentsOfType<juce::ComboBox>(panel.get());
    ASSERT_EQ(combos.size(), 2);
    EXPECT_EQ(combos[0]->getText(), "c");
    EXPECT_EQ(combos[1]->getSelectedItemIndex(), -1);
    EXPECT_EQ(combos[1]->getText(), "");
    // Showing no choice must not write back: the unknown 25 stays in the value.
    EXPECT_EQ(int(values[1].getValue()), 25);
}

TEST_F(KaPrefsDialogTest, DeletingTheWindowLeavesThePanelAndItsRowsToTheCaller)
{
    auto panel = makePanel(3);
    // Taken before the dialog exists, so the later comparison also shows that hosting the panel
    // left its rows in place.
    const int height = panel->getTotalContentHeight();
    {
        KaPrefsDialog dialog(panel.get());
        EXPECT_EQ(panel->getParentComponent(), dialog.getPrefsComponent());
    }
    // The panel survived, detached, with its rows; deleting it then deletes the rows once.
    EXPECT_EQ(panel->getParentComponent(), nullptr);
    EXPECT_EQ(panel->getTotalContentHeight(), height);
    // The SafePointer is made while the panel lives and turns null only when the panel is really
    // destroyed.
    juce::Component::SafePointer<juce::PropertyPanel> safe(panel.get());
    panel.reset();
    EXPECT_EQ(safe.getComponent(), nullptr);
}
} // namespace
