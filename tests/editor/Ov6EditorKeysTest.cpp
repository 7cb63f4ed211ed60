// The product window on a virtual display, driven as a user drives it inside a host, where
// every click may move the window's focus to the host's window and back: clicks on the
// skinned buttons take no keys, the value field being typed in keeps them, Tab never lands
// on a button, and a click on the panel commits the field.
#include "ControlsTestSupport.h"
#include "GuiTestEnvironment.h"
#include "KaEditText.h"
#include "KaParameter.h"
#include "KaUtil.h"
#include "Ov6Editor.h"
#include "Ov6EditorTestAccess.h"

namespace
{
using juce::KeyPress;

constexpr int kEnable = 0;
constexpr int kThreshold = 2;
constexpr int kDitherButtonRow = 1; // "Dither ON"

class Ov6EditorKeysTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        home = std::make_unique<TempHome>();
        KaUtil::setSkinFoldersForTesting(juce::File(ORVANTO_SKIN_DIR), juce::File());
        processor = makeTestProcessor();
        editor = std::make_unique<Ov6Editor>(*processor);
        editor->setTopLeftPosition(100, 100);
        editor->addToDesktop(0);
        editor->setVisible(true);
        editor->toFront(true);
        runMessagesFor(50);
    }
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        KaUtil::setSkinFoldersForTesting(juce::File(), juce::File());
        home.reset();
    }

    juce::ComponentPeer* peer() { return editor->getPeer(); }
    void bounceWindowFocus()
    {
        peer()->handleFocusLoss();
        peer()->handleFocusGain();
    }
    // A click as the host delivers it: the focus goes away and comes back, then the press.
    void click(juce::Component& target, juce::Point<int> at, int64_t gapMs = 1000)
    {
        bounceWindowFocus();
        const auto pos = editor->getLocalPoint(&target, at).toFloat();
        time += gapMs;
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos,
                                 juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, 0.0f, time + 5);
        bounceWindowFocus();
        runMessagesFor(20);
    }
    void doubleClick(juce::Component& target, juce::Point<int> at)
    {
        click(target, at);
        click(target, at, 40);
    }
    void type(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            peer()->handleKeyPress(KeyPress((int) *p, {}, (juce::juce_wchar) *p));
    }
    void press(int key) { peer()->handleKeyPress(KeyPress(key)); }
    float plain(int index) const { return processor->getParam(index)->getPlainValue(); }
    KaEditText& thresholdField() { return *Ov6EditorTestAccess::editTexts(*editor)[0]; }
    KaImageButton& ditherButton() { return *Ov6EditorTestAccess::toggleButtons(*editor)[kDitherButtonRow]; }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<Ov6Processor> processor;
    std::unique_ptr<Ov6Editor> editor;
    int64_t time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F(Ov6EditorKeysTest, TypingIntoTheThresholdAfterClickingDitherReachesTheField)
{
    const float ditherBefore = plain(5);
    const float enableBefore = plain(kEnable);
    // Dither ON twice, then a double click on the Threshold field; "-9" and Return.
    click(ditherButton(), {20, 10});
    click(ditherButton(), {20, 10});
    EXPECT_EQ(plain(5), ditherBefore);
    doubleClick(thresholdField(), {35, 7});
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &thresholdField());
    type("-9");
    EXPECT_EQ(thresholdField().getText(), "-9");
    press(KeyPress::returnKey);
    runMessagesFor(100);
    EXPECT_FLOAT_EQ(plain(kThreshold), -9.0f);
    // Return pressed no button and opened no menu.
    EXPECT_EQ(plain(5), ditherBefore);
    EXPECT_EQ(plain(kEnable), enableBefore);
    EXPECT_EQ(numOpenModals(), 0);
}

TEST_F(Ov6EditorKeysTest, TabFromAFieldNeverLandsOnBypass)
{
    const float enableBefore = plain(kEnable);
    doubleClick(thresholdField(), {35, 7});
    type("-7");
    press(KeyPress::tabKey);
    EXPECT_FLOAT_EQ(plain(kThreshold), -7.0f);
    // The focus stays where it shows: in the field, or nowhere.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE(focused == nullptr || focused == &thresholdField()) << "an invisible focus went elsewhere";
    press(KeyPress::returnKey);
    press(KeyPress::returnKey);
    press(KeyPress::spaceKey);
    runMessagesFor(100);
    EXPECT_EQ(plain(kEnable), enableBefore) << "a key bypassed the plug-in";
    EXPECT_EQ(numOpenModals(), 0);
}

TEST_F(Ov6EditorKeysTest, AClickOnThePanelCommitsTheTypedValue)
{
    doubleClick(thresholdField(), {35, 7});
    type("-11");
    click(Ov6EditorTestAccess::background(*editor), {291, 275});
    EXPECT_FLOAT_EQ(plain(kThreshold), -11.0f);
    EXPECT_EQ(thresholdField().getText(), processor->getParam(kThreshold)->getDisplayText(
                                              processor->getParam(kThreshold)->getValue(), 128));
    EXPECT_FALSE(thresholdField().isEditing());
}
