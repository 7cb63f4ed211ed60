// Image buttons (the frame of every state for 2-, 4- and 8-frame strips, a strip that failed
// to load), the background panel (a press asks for the commit and takes no focus) and the
// film-strip look-and-feel of rotary sliders.
#include "ControlsTestSupport.h"
#include "KaBackgroundImageComponent.h"
#include "KaFilmstripSlider.h"
#include "KaImageButton.h"
#include "KaLookAndFeel.h"

namespace
{
// The entry for a state is toggled * 4 + state. Toggled on and pressed is 1 * 4 + 2 = 6, which for
// the 4-frame strip holds frame 3.
struct ButtonCase
{
    int frames;
    // Expected frame for toggle off then on, each: normal, over, pressed, disabled.
    int expected[8];
};

class ImageButtonTest : public ::testing::TestWithParam<ButtonCase>
{
protected:
    TempFolder images;
};

// The frame shown, from the centre pixel of the unscaled button.
int shownFrame(KaImageButton& button, int frames)
{
    const juce::Colour c = snapshot(button).getPixelAt(button.getWidth() / 2, button.getHeight() / 2);
    for (int i = 0; i < frames; ++i)
        if (c == frameColour(i))
            return i;
    // -1 means nothing was drawn, -2 a colour that belongs to no frame. Neither equals an expected
    // frame, so both fail the comparison and the number tells which it was.
    return c.getAlpha() == 0 ? -1 : -2;
}

TEST_P(ImageButtonTest, ShowsTheFrameOfItsState)
{
    const ButtonCase& c = GetParam();
    KaFilmstripImage strip(images.writePng("button.png", makeStrip(58, 32, c.frames)), c.frames);
    // Stops here if the strip did not load, since the frame checks below would then say nothing
    // about the button's states.
    ASSERT_EQ(strip.getNumFrames(), c.frames);
    juce::Component parent;
    parent.setBounds(0, 0, 100, 100);
    KaImageButton button("");
    button.setImage(&strip);
    button.setBounds(0, 0, 58, 32);
    parent.addAndMakeVisible(button);
    const juce::Button::ButtonState states[] = {juce::Button::buttonNormal, juce::Button::buttonOver,
                                                juce::Button::buttonDown};
    for (int toggled = 0; toggled < 2; ++toggled)
    {
        button.setToggleState(toggled != 0, juce::dontSendNotification);
        for (int s = 0; s < 3; ++s)
        {
            SCOPED_TRACE(testing::Message() << "toggled " << toggled << " state " << s);
            button.setEnabled(true);
            button.setState(states[s]);
            EXPECT_EQ(shownFrame(button, c.frames), c.expected[toggled * 4 + s]);
        }
        SCOPED_TRACE(testing::Message() << "toggled " << toggled << " disabled");
        // The loop above leaves the button pressed; it goes back to normal so that the disabled
        // entry is checked from a known state.
        button.setState(juce::Button::buttonNormal);
        button.setEnabled(false);
        EXPECT_EQ(shownFrame(button, c.frames), c.expected[toggled * 4 + 3]);
        // Disabled through its parent.
        button.setEnabled(true);
        // A JUCE component counts as disabled when its parent is, though its own flag is still
        // set, so the same frame is expected. The parent is enabled again for the next round.
        parent.setEnabled(false);
        EXPECT_EQ(shownFrame(button, c.frames), c.expected[toggled * 4 + 3]);
        parent.setEnabled(true);
    }
}

// With 2 frames, pressed and toggled on share frame 1. With 4, hover and disabled reuse the normal
// frame of their toggle state. With 8, each state has a frame of its own.
INSTANTIATE_TEST_SUITE_P(Strips, ImageButtonTest,
                         ::testing::Values(ButtonCase{2, {0, 0, 1, 0, 1, 1, 1, 1}},
                                           ButtonCase{4, {0, 0, 1, 0, 2, 2, 3, 2}},
                                           ButtonCase{8, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           // Any other count keeps the map it had: all 0.
                                           ButtonCase{3, {0, 0, 0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) { return std::to_string(info.param.frames) + "Frames"; });

TEST(ImageButtonFramesTest, ScalesTheFrameIntoTheButtonAndClicksWithoutAnImage)
{
    TempFolder images;
    KaFilmstripImage strip(images.writePng("button.png", makeStrip(10, 10, 4)), 4);
    KaImageButton button("");
    button.setImage(&strip);
    button.setBounds(0, 0, 40, 20);
    button.setToggleState(true, juce::dontSendNotification);
    const juce::Image shot = snapshot(button);
    EXPECT_EQ(shot.getPixelAt(20, 10), frameColour(2));
    // The 10 by 10 frame is stretched to fill 40 by 20. Kept square and centred it would cover
    // only x from 10 to 30, and this pixel would be empty.
    EXPECT_EQ(shot.getPixelAt(3, 3), frameColour(2));

    // A strip without image draws nothing; the button still toggles.
    KaFilmstripImage missing(images.file("missing.png"), 4);
    KaImageButton blank("");
    blank.setImage(&missing);
    blank.setBounds(0, 0, 40, 20);
    blank.setClickingTogglesState(true);
    EXPECT_EQ(snapshot(blank).getPixelAt(20, 10).getAlpha(), 0);
    blank.triggerClick();
    // The click is posted as a message, so the toggle state changes only once messages have run.
    runMessagesFor(50);
    EXPECT_TRUE(blank.getToggleState());
}

TEST(ImageButtonFramesTest, FrameMapHelpers)
{
    TempFolder images;
    KaFilmstripImage strip(images.writePng("button.png", makeStrip(10, 10, 4)), 4);
    KaImageButton button("");
    button.setImage(&strip);
    // Reversing four frames sends entry 0 to frame 3, the last one; entry 6, beyond those four,
    // reads 0.
    button.reverseFrames(4);
    EXPECT_EQ(button.getMappedFrame(0), 3);
    EXPECT_EQ(button.getMappedFrame(6), 0);
    // Entries 4 to 7 are the toggled-on half, in the same order as ButtonCase::expected.
    button.setOnFrames(1);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(button.getMappedFrame(i), 1);
    button.clearFrames();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(button.getMappedFrame(i), 0);
}

TEST(BackgroundPanelTest, PressAsksForTheCommitAndTakesNoFocus)
{
    int commits = 0;
    KaBackgroundImageComponent panel([&] { ++commits; });
    EXPECT_FALSE(panel.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE(panel.getWantsKeyboardFocus());
    panel.setBounds(0, 0, 561, 295);
    // The handler is called directly, so no window is needed; each press must ask for exactly one
    // commit, wherever it lands.
    panel.mouseDown(mouseEventAt(panel, {200.0f, 100.0f}));
    panel.mouseDown(mouseEventAt(panel, {10.0f, 10.0f}));
    EXPECT_EQ(commits, 2);

    // It shows the panel image.
    juce::Image image(juce::Image::ARGB, 561, 295, true);
    image.clear(image.getBounds(), juce::Colour(0xff203040));
    panel.setImage(image);
    EXPECT_EQ(snapshot(panel).getPixelAt(300, 200), juce::Colour(0xff203040));

    KaBackgroundImageComponent noOwner(nullptr);
    noOwner.mouseDown(mouseEventAt(noOwner, {1.0f, 1.0f})); // nothing to call, no crash
}

TEST(FilmstripLookAndFeelTest, RotarySliderShowsTheFrameOfItsPosition)
{
    TempFolder images;
    KaFilmstripImage strip(images.writePng("knob.png", makeStrip(20, 20, 32)), 32);
    ASSERT_EQ(strip.getNumFrames(), 32);
    KaLookAndFeel lookAndFeel;
    juce::Component parent;
    parent.setBounds(0, 0, 40, 40);
    KaFilmstripSlider knob(&strip);
    knob.setLookAndFeel(&lookAndFeel);
    knob.setRange(0.0, 1.0);
    knob.setBounds(0, 0, 20, 20);
    parent.addAndMakeVisible(knob);
    struct Case
    {
        double value;
        int frame;
    };
    // The top value must give the last frame, 31, and not one past it. Cutting off value * 31
    // would give 30 for 0.999 and 15 for 0.5, so these two cases catch such a change.
    for (const Case& c : {Case{1.0, 31}, Case{0.999, 31}, Case{0.5, 16}, Case{0.0, 0}, Case{0.1, 3}})
    {
        SCOPED_TRACE(c.value);
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(snapshot(knob).getPixelAt(10, 10), frameColour(c.frame));
    }
    // Disabled, itself or through its parent, or without a strip: nothing.
    knob.setEnabled(false);
    EXPECT_EQ(snapshot(knob).getPixelAt(10, 10).getAlpha(), 0);
    knob.setEnabled(true);
    parent.setEnabled(false);
    EXPECT_EQ(snapshot(knob).getPixelAt(10, 10).getAlpha(), 0);
    parent.setEnabled(true);
    // The knob and its parent are enabled again and the value is still 0.1, so only the missing
    // strip can leave the pixel empty.
    knob.setStrip(nullptr);
    EXPECT_EQ(snapshot(knob).getPixelAt(10, 10).getAlpha(), 0);
    // JUCE expects no component to refer to a look-and-feel that is being destroyed, so the knob
    // lets go of it before the locals end.
    knob.setLookAndFeel(nullptr);
}
} // namespace
