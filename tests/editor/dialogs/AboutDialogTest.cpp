// The About dialog under the virtual display: its content, and how each way of closing ends
// its modal loop (Return with any modifiers 1; close button, Escape and the logo 0; a label
// nothing).
#include "AboutComponent.h"
#include "AboutDialog.h"
#include "GuiTestEnvironment.h"
#include "PresetTestSupport.h"

namespace
{
class AboutDialogTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        if (!guiAvailable())
            GTEST_SKIP() << guiUnavailableReason();
        processors.push_back(createProcessor());
        dialog = std::make_unique<AboutDialog>();
        content = new AboutComponent(*processors.back());
        dialog->showContent(content);
    }

    void TearDown() override
    {
        dialog.reset();
        PresetTest::TearDown();
    }

    // A press at (x, y) of the content, as the display delivers it to the window.
    void pressAt(int x, int y)
    {
        const juce::Point<float> at = content->localPointToGlobal(juce::Point<int>(x, y)).toFloat();
        juce::ComponentPeer* peer = dialog->getPeer();
        ASSERT_NE(peer, nullptr);
        const juce::Point<float> local = peer->globalToLocal(at);
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::int64 now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(mouse, local, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                               now);
        peer->handleMouseEvent(mouse, local, juce::ModifierKeys(), 1.0f, 0.0f, now + 10);
    }

    void pressKey(const juce::KeyPress& key)
    {
        juce::ComponentPeer* peer = dialog->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleKeyPress(key);
    }

    std::unique_ptr<AboutDialog> dialog;
    AboutComponent* content = nullptr; // owned by the dialog
};
} // namespace

TEST_F(AboutDialogTest, ShowsTheLogoProductAndBuildDate)
{
    EXPECT_EQ(dialog->getName(), "About");
    EXPECT_EQ(dialog->getBackgroundColour(), juce::Colour(0xfff0ffff));
    EXPECT_TRUE(dialog->isOnDesktop());
    EXPECT_TRUE(dialog->isAlwaysOnTop());
    EXPECT_EQ(dialog->getCloseButton() != nullptr, true);
    EXPECT_EQ(dialog->getMinimiseButton(), nullptr);
    EXPECT_EQ(dialog->getMaximiseButton(), nullptr);
    EXPECT_EQ(dialog->getContentComponent(), content);
    EXPECT_EQ(content->getWidth(), 348);
    EXPECT_EQ(content->getHeight(), 272);

    // The product line of this test program (no plug-in format) and the build date.
    const juce::String product = content->getProductLabel()->getText();
    EXPECT_EQ(product, juce::String("Orvanto 6 v6.15 unknown ") + (sizeof(void*) == 8 ? "64-bit" : "32-bit") + " x86");
    const juce::String date = content->getBuildDateLabel()->getText();
    EXPECT_TRUE(date.startsWith("Build date: ")) << date;
    EXPECT_TRUE(date.contains(juce::String(__DATE__).substring(7))) << date; // the year
    EXPECT_EQ(content->getProductLabel()->getName(), "product");
    EXPECT_EQ(content->getProductLabel()->getBounds(), juce::Rectangle<int>(32, 146, 300, 24));
    EXPECT_EQ(content->getBuildDateLabel()->getName(), "new label");
    EXPECT_EQ(content->getBuildDateLabel()->getBounds(), juce::Rectangle<int>(32, 168, 300, 24));
    EXPECT_EQ(content->getOkButton()->getBounds(), juce::Rectangle<int>(137, 232, 79, 24));
    EXPECT_EQ(content->getOkButton()->getButtonText(), "OK");
    for (auto* label : {content->getProductLabel(), content->getBuildDateLabel()})
    {
        EXPECT_FALSE(label->isEditableOnSingleClick());
        EXPECT_FALSE(label->isEditableOnDoubleClick());
        EXPECT_EQ(label->getJustificationType(), juce::Justification(juce::Justification::topLeft));
    }

    ASSERT_EQ(content->getLogo().getWidth(), 254);
    ASSERT_EQ(content->getLogo().getHeight(), 114);
    // The logo lands unscaled at (44, 13) on the content colour.
    const juce::Image shot = content->createComponentSnapshot(content->getLocalBounds());
    EXPECT_EQ(shot.getPixelAt(2, 2), juce::Colour(0xff323e44));
    EXPECT_EQ(shot.getPixelAt(44, 8), juce::Colour(0xff323e44));
    for (auto [x, y] : {std::pair{127, 57}, std::pair{20, 30}, std::pair{200, 90}})
    {
        const juce::Colour expected = juce::Colour(0xff323e44).overlaidWith(content->getLogo().getPixelAt(x, y));
        const juce::Colour drawn = shot.getPixelAt(44 + x, 13 + y);
        EXPECT_NEAR(drawn.getRed(), expected.getRed(), 2) << x << "," << y;
        EXPECT_NEAR(drawn.getGreen(), expected.getGreen(), 2) << x << "," << y;
        EXPECT_NEAR(drawn.getBlue(), expected.getBlue(), 2) << x << "," << y;
    }
}

TEST_F(AboutDialogTest, ReturnWithAnyModifiersClosesWithOne)
{
    for (auto mods : {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::shiftModifier),
                      juce::ModifierKeys(juce::ModifierKeys::ctrlModifier),
                      juce::ModifierKeys(juce::ModifierKeys::altModifier)})
    {
        SCOPED_TRACE(mods.getRawFlags());
        EXPECT_EQ(runModalWith(*dialog, [&] { pressKey(juce::KeyPress(juce::KeyPress::returnKey, mods, 0)); }), 1);
    }
    // Other keys are not taken.
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress('a')));
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
}

TEST_F(AboutDialogTest, CloseEscapeAndTheLogoCloseWithZeroAndOkWithOne)
{
    EXPECT_EQ(runModalWith(*dialog, [&] { dialog->getCloseButton()->triggerClick(); }), 0);
    EXPECT_EQ(runModalWith(*dialog, [&] { pressKey(juce::KeyPress(juce::KeyPress::escapeKey)); }), 0);
    // Escape ended the loop: the window is not left hidden and blocking.
    EXPECT_FALSE(dialog->isCurrentlyModal());
    EXPECT_EQ(runModalWith(*dialog, [&] { pressAt(44 + 127, 13 + 57); }), 0);
    EXPECT_EQ(runModalWith(*dialog, [&] { content->getOkButton()->triggerClick(); }), 1);
}

TEST_F(AboutDialogTest, APressOnALabelDoesNothing)
{
    // The press lands on the label; the watchdog then ends the loop (-99), so nothing else
    // ended it.
    EXPECT_EQ(runModalWith(
                  *dialog, [&] { pressAt(40, 150); }, 500),
              -99);
    EXPECT_EQ(runModalWith(
                  *dialog, [&] { pressAt(40, 172); }, 500),
              -99);
}
