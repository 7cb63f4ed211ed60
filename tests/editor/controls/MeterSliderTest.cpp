// The meter slider: handle geometry, drags (fine with Shift, Ctrl or the right button, no
// jump when that changes mid-drag), presses beside the handle, double-click reset, listener
// order, and a slider without travel.
#include "ControlsTestSupport.h"
#include "KaMeterSlider.h"

namespace
{
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kLeftShift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

class Recorder : public KaMeterSlider::Listener
{
public:
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void meterSliderValueChanged(KaMeterSlider* s) override
    {
        log.push_back(name + ":changed");
        values.push_back(s->getValue());
    }
    void meterSliderDragStarted(KaMeterSlider*) override { log.push_back(name + ":started"); }
    void meterSliderDragEnded(KaMeterSlider*) override { log.push_back(name + ":ended"); }
    std::vector<std::string>& log;
    std::string name;
    std::vector<float> values;
};

class MeterSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle.load(images.writePng("handle.png", makeStrip(15, 15, 1)), 1, 1);
        slider.setHandleImage(&handle);
        slider.setBounds(0, 0, 15, 159);
        slider.addListener(&recorder);
    }

    void press(float y, juce::ModifierKeys mods = kLeft) { slider.mouseDown(mouseEventAt(slider, {7.0f, y}, mods)); }
    void drag(float y, juce::ModifierKeys mods = kLeft) { slider.mouseDrag(mouseEventAt(slider, {7.0f, y}, mods)); }
    void release(float y) { slider.mouseUp(mouseEventAt(slider, {7.0f, y}, kLeft)); }

    TempFolder images;
    KaFilmstripImage handle;
    KaMeterSlider slider{nullptr, 2};
    std::vector<std::string> log;
    Recorder recorder{log, "a"};
};

TEST_F(MeterSliderTest, ValueSetsTheHandleAlongTheTravel)
{
    EXPECT_EQ(slider.getTravel(), 144);
    struct Case
    {
        float value;
        int y;
    };
    for (const Case& c : {Case{1.0f, 0}, Case{0.0f, 144}, Case{0.5f, 72}, Case{2.0f, 0}, Case{-1.0f, 144},
                          Case{0.75f, 36}, Case{0.9f, 14}})
    {
        SCOPED_TRACE(c.value);
        slider.setValue(c.value);
        EXPECT_EQ(slider.getHandleBounds(), juce::Rectangle<int>(0, c.y, 15, 15));
    }
    EXPECT_TRUE(log.empty()); // setValue tells no one

    // The handle is drawn at its own size where it stands, and only there.
    slider.setValue(0.5f);
    const juce::Image shot = snapshot(slider);
    EXPECT_EQ(shot.getPixelAt(7, 71).getAlpha(), 0);
    EXPECT_EQ(shot.getPixelAt(7, 72), frameColour(0));
    EXPECT_EQ(shot.getPixelAt(14, 86), frameColour(0));
    EXPECT_EQ(shot.getPixelAt(7, 87).getAlpha(), 0);
    slider.setAlpha(0.5f);
    EXPECT_NEAR(snapshot(slider).getPixelAt(7, 80).getAlpha(), 128, 1);

    // A new size keeps the value.
    slider.setBounds(0, 0, 15, 115);
    EXPECT_EQ(slider.getHandleBounds().getY(), 50);
    EXPECT_FLOAT_EQ(slider.getValue(), 0.5f);
}

TEST_F(MeterSliderTest, DragMovesByTravelAndFineDragByATenth)
{
    slider.setValue(1.0f);
    press(5.0f);
    drag(41.0f); // 36 pixels down: -0.25
    EXPECT_FLOAT_EQ(slider.getValue(), 0.75f);
    drag(41.0f, kLeftShift); // Shift pressed: the anchor moves here, no jump
    EXPECT_FLOAT_EQ(slider.getValue(), 0.75f);
    drag(77.0f, kLeftShift); // a further 36 pixels at a tenth of the speed
    EXPECT_NEAR(slider.getValue(), 0.725f, 1e-6);
    drag(77.0f); // Shift released: full speed again from here
    EXPECT_NEAR(slider.getValue(), 0.725f, 1e-6);
    drag(113.0f);
    EXPECT_NEAR(slider.getValue(), 0.475f, 1e-6);
    release(113.0f);
    EXPECT_EQ(log.front(), "a:started");
    EXPECT_EQ(log.back(), "a:ended");
    EXPECT_EQ(std::count(log.begin(), log.end(), "a:changed"), 5);
}

TEST_F(MeterSliderTest, CtrlAndTheRightButtonAlsoDragFine)
{
    EXPECT_TRUE(KaMeterSlider::isFineDrag(juce::ModifierKeys(juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE(KaMeterSlider::isFineDrag(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier)));
    EXPECT_TRUE(KaMeterSlider::isFineDrag(juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE(KaMeterSlider::isFineDrag(juce::ModifierKeys(juce::ModifierKeys::altModifier)));
    EXPECT_FALSE(KaMeterSlider::isFineDrag(kLeft));
}

TEST_F(MeterSliderTest, DragPastTheEndWaitsForTheMouseToComeBack)
{
    slider.setValue(0.5f); // handle at 72
    press(80.0f);
    drag(8.0f); // 72 up: the top
    EXPECT_FLOAT_EQ(slider.getValue(), 1.0f);
    drag(-20.0f); // beyond: stays
    EXPECT_FLOAT_EQ(slider.getValue(), 1.0f);
    drag(44.0f); // 36 below the press: from the anchor, not from where the end was reached
    EXPECT_FLOAT_EQ(slider.getValue(), 0.75f);
}

TEST_F(MeterSliderTest, PressBesideTheHandleStartsNothing)
{
    slider.setValue(0.5f); // handle rows 72..86
    press(71.0f);
    drag(100.0f);
    release(100.0f);
    press(87.0f);
    release(87.0f);
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(slider.getValue(), 0.5f);
    press(86.0f); // the handle's last row
    EXPECT_EQ(log, (std::vector<std::string>{"a:started"}));
}

TEST_F(MeterSliderTest, NonInteractiveIgnoresPressesButFinishesADrag)
{
    slider.setValue(0.5f);
    slider.setDoubleClickReturnValue(0.25f);
    slider.setInteractive(false);
    press(80.0f);
    slider.mouseDoubleClick(mouseEventAt(slider, {7.0f, 80.0f}, kLeft, 2));
    EXPECT_TRUE(log.empty());
    EXPECT_FLOAT_EQ(slider.getValue(), 0.5f);

    slider.setInteractive(true);
    press(80.0f);
    slider.setInteractive(false);
    drag(116.0f);
    release(116.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a:started", "a:changed", "a:ended"}));
    EXPECT_FLOAT_EQ(slider.getValue(), 0.25f);
}

TEST_F(MeterSliderTest, DoubleClickReturnsToTheResetValueAfterTheDragEnds)
{
    slider.setValue(0.9f);
    slider.mouseDoubleClick(mouseEventAt(slider, {7.0f, 5.0f}, kLeft, 2));
    EXPECT_TRUE(log.empty()); // no reset value yet
    slider.setDoubleClickReturnValue(0.6f);
    // JUCE's order for a double click on the handle: down, up, down, up, double click.
    press(20.0f);
    release(20.0f);
    press(20.0f);
    release(20.0f);
    slider.mouseDoubleClick(mouseEventAt(slider, {7.0f, 20.0f}, kLeft, 2));
    EXPECT_EQ(log, (std::vector<std::string>{"a:started", "a:ended", "a:started", "a:ended", "a:changed"}));
    EXPECT_FLOAT_EQ(slider.getValue(), 0.6f);
    // Also on the track, away from the handle.
    slider.mouseDoubleClick(mouseEventAt(slider, {7.0f, 150.0f}, kLeft, 2));
    EXPECT_EQ(log.back(), "a:changed");
}

TEST_F(MeterSliderTest, ListenersHearInReverseOrderOfAdding)
{
    Recorder b(log, "b");
    Recorder c(log, "c");
    slider.addListener(&b);
    slider.addListener(&c);
    slider.addListener(&b); // already there
    slider.addListener(nullptr);
    slider.setValue(1.0f);
    press(5.0f);
    drag(10.0f);
    release(10.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"c:started", "b:started", "a:started", "c:changed", "b:changed",
                                             "a:changed", "c:ended", "b:ended", "a:ended"}));
}

TEST_F(MeterSliderTest, NoTravelPinsTheHandleAndIgnoresDrags)
{
    for (int height : {15, 10})
    {
        SCOPED_TRACE(height);
        log.clear();
        slider.setBounds(0, 0, 15, height);
        EXPECT_LE(slider.getTravel(), 0);
        slider.setValue(0.0f);
        EXPECT_EQ(slider.getHandleBounds().getY(), 0);
        press(3.0f);
        drag(9.0f);
        drag(-5.0f);
        release(9.0f);
        EXPECT_EQ(slider.getHandleBounds().getY(), 0);
        EXPECT_FLOAT_EQ(slider.getValue(), 0.0f);
        EXPECT_EQ(std::count(log.begin(), log.end(), "a:changed"), 0);
    }
}

TEST_F(MeterSliderTest, HorizontalSliderRunsAlongX)
{
    KaMeterSlider horizontal(nullptr, 3);
    horizontal.setHandleImage(&handle);
    horizontal.setHorizontal(true);
    horizontal.setBounds(0, 0, 115, 15);
    horizontal.setValue(0.25f); // position 0.75 of a 100-pixel travel
    EXPECT_EQ(horizontal.getHandleBounds(), juce::Rectangle<int>(75, 0, 15, 15));
}
} // namespace
