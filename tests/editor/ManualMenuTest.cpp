// The tools menu's "Open User Manual": the manual it finds (installed first, then the
// bundle's), and the small message it shows when it opens nothing, as a box that leaves
// the message loop running and goes with the window.
#include "KaUtil.h"
#include "MenuBarTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kManualItem = 4; // "Open User Manual"

juce::File putManual(const juce::File& folder)
{
    EXPECT_TRUE(folder.createDirectory());
    const juce::File file = folder.getChildFile("Vantor Suite 6 Manual.pdf");
    EXPECT_TRUE(file.replaceWithText("%PDF-1.7\n"));
    return file;
}

// Counts its own ticks: proof that the message loop keeps dispatching.
class TickCounter : public juce::Timer
{
public:
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};
} // namespace

TEST_F(MenuBarTest, TheManualIsOpenedFromTheCommonFolderFirstThenFromTheBundle)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    const juce::File common = home.getChildFile("manual-common");
    const juce::File bundle = home.getChildFile("manual-bundle");

    const juce::File bundled = putManual(bundle);
    bar.toolsMenuCallback(kManualItem);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], bundled);

    const juce::File installed = putManual(common);
    bar.toolsMenuCallback(kManualItem);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[1], installed);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MenuBarTest, NoManualSaysSoInAMessageNamingWhereItIsLookedFor)
{
    BarEditor& editor = openBarEditor();
    KaPluginMenuBar& bar = *editor.bar;
    bar.getToolsButton()->setToggleState(true, juce::dontSendNotification);
    bar.toolsMenuCallback(kManualItem);

    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "User Manual");
    const juce::String& text = messages[0].second;
    EXPECT_TRUE(text.startsWith("No user manual was found.")) << text;
    EXPECT_TRUE(text.contains("\"Vantor Suite 6 Manual.pdf\"")) << text;
    EXPECT_TRUE(text.contains(home.getChildFile("manual-common").getFullPathName())) << text;
    EXPECT_TRUE(text.contains("Contents/Resources")) << text;
    EXPECT_FALSE(bar.getToolsButton()->getToggleState());

    // A folder under the manual's name is no manual either.
    ASSERT_TRUE(home.getChildFile("manual-common/Vantor Suite 6 Manual.pdf").createDirectory());
    bar.toolsMenuCallback(kManualItem);
    EXPECT_TRUE(launched.empty());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].second.startsWith("No user manual was found.")) << messages[1].second;
}

TEST_F(MenuBarTest, AManualTheViewerCannotOpenSaysSo)
{
    BarEditor& editor = openBarEditor();
    const juce::File installed = putManual(home.getChildFile("manual-common"));
    KaPluginMenuBar::setManualLauncherForTesting([](const juce::File&) { return false; });
    editor.bar->toolsMenuCallback(kManualItem);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "User Manual");
    EXPECT_TRUE(messages[0].second.startsWith("The user manual could not be opened:")) << messages[0].second;
    EXPECT_TRUE(messages[0].second.contains(installed.getFullPathName())) << messages[0].second;
}

TEST_F(MenuBarTest, TheNoManualBoxLeavesTheLoopRunningAndGoesWithTheWindow)
{
    KaPluginMenuBar::setMessageForTesting({}); // the real box
    BarEditor& editor = openBarEditor();
    auto window = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0, true);
    window->setContentNonOwned(&editor, true);
    window->setVisible(true);

    // The handler returns at once: no loop of its own runs inside it.
    editor.bar->toolsMenuCallback(kManualItem);
    auto* box = dynamic_cast<juce::AlertWindow*>(topModal());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isShowing());
    EXPECT_EQ(box->getName(), "User Manual");
    juce::Component::SafePointer<juce::Component> boxAlive(box);

    // While it is up, the test's own timer keeps ticking.
    TickCounter counter;
    counter.startTimer(10);
    runMessagesFor(200);
    counter.stopTimer();
    EXPECT_GE(counter.ticks, 5);
    EXPECT_EQ(topModal(), box);

    // The host closes the window: the box goes with it.
    window->clearContentComponent();
    barEditor.reset();
    runMessagesFor(100);
    EXPECT_EQ(boxAlive.getComponent(), nullptr);
    EXPECT_EQ(topModal(), nullptr);
}

TEST_F(MenuBarTest, TheNoManualBoxClosesWithItsButton)
{
    KaPluginMenuBar::setMessageForTesting({});
    BarEditor& editor = openBarEditor();
    editor.bar->toolsMenuCallback(kManualItem);
    auto* box = dynamic_cast<juce::AlertWindow*>(topModal());
    ASSERT_NE(box, nullptr);
    juce::Component::SafePointer<juce::Component> boxAlive(box);
    juce::Button* ok = nullptr;
    for (auto* button : componentsOfType<juce::TextButton>(box))
        if (button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE(ok, nullptr);
    ok->triggerClick();
    runMessagesFor(100);
    EXPECT_EQ(boxAlive.getComponent(), nullptr);
    EXPECT_EQ(topModal(), nullptr);
}
