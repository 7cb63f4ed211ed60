// The value field and the pop-up in a shown window under a virtual display: the field takes
// the focus only from its own click, Tab, Return, Escape and a click on the panel commit, a
// click elsewhere shows the parameter again, typing survives parameter updates and the
// window's focus going away and back, buttons and lists take no focus, and the pop-ups'
// menus really open (without a loop of their own), are dismissed and choose.
#include "ControlsTestSupport.h"
#include "GuiTestEnvironment.h"
#include "KaBackgroundImageComponent.h"
#include "KaEditText.h"
#include "KaImageButton.h"
#include "KaParameter.h"
#include "KaStaticTextPopupCtl.h"

namespace
{
using juce::KeyPress;

// Gives no child the focus when the window receives it, as the editor's traverser does.
class NoDefaultTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }
};

// The editor's arrangement of these controls: the panel at the back, two value fields with
// explicit focus orders, a button, a pop-up; a panel click commits the focused field.
class EditorStandIn : public juce::Component
{
public:
    EditorStandIn(KaProcessor* processor, KaBitmapFont* font)
        : background([this] { commitTextEdit(); }), popup(font, processor, 7), bits(font, processor, 6)
    {
        setWantsKeyboardFocus(false);
        setFocusContainerType(FocusContainerType::keyboardFocusContainer);
        addAndMakeVisible(background);
        for (int i = 0; i < 2; ++i)
        {
            fields[i] = std::make_unique<KaEditText>(font, font);
            fields[i]->setExplicitFocusOrder(i + 1);
            addAndMakeVisible(*fields[i]);
            fields[i]->attachToParameter(processor, i == 0 ? 2 : 4);
            fields[i]->setBounds(10 + 80 * i, 10, 70, 15);
        }
        addAndMakeVisible(button);
        addAndMakeVisible(popup);
        addAndMakeVisible(bits);
        popup.refresh();
        bits.refresh();
        setSize(300, 100);
        background.setBounds(getLocalBounds());
        button.setBounds(200, 10, 40, 20);
        popup.setBounds(10, 50, 112, 24);
        bits.setBounds(130, 50, 64, 24);
    }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return std::make_unique<NoDefaultTraverser>();
    }

    void commitTextEdit()
    {
        if (auto* field = dynamic_cast<KaEditText*>(getCurrentlyFocusedComponent()))
        {
            field->commit();
            field->giveAwayKeyboardFocus();
            return;
        }
        for (auto& field : fields)
            if (field->isSuspended())
            {
                field->commit();
                field->endSuspension();
            }
    }

    KaBackgroundImageComponent background;
    std::unique_ptr<KaEditText> fields[2];
    KaImageButton button{""};
    KaStaticTextPopupCtl popup;
    KaStaticTextPopupCtl bits;
};

// A timer of the test's own: it ticks only while the run loop the test drives dispatches.
struct TickCounter : juce::Timer
{
    int ticks = 0;
    void timerCallback() override { ++ticks; }
};

class ControlsFocusTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        home = std::make_unique<TempHome>();
        font = makeTestFont(images, "font.png", &glyphColour, true);
        processor = makeTestProcessor();
        window = std::make_unique<EditorStandIn>(processor.get(), font.get());
        window->setTopLeftPosition(200, 200);
        window->addToDesktop(0);
        window->setVisible(true);
        window->toFront(true);
        settle();
    }
    void TearDown() override
    {
        window.reset();
        processor.reset();
        home.reset();
    }

    void settle(int ms = 30) { runMessagesFor(ms); }
    juce::ComponentPeer* peer() { return window->getPeer(); }

    // A press and release at a point of target, through the window as the mouse delivers them.
    void click(juce::Component& target, juce::Point<int> at, int extraMods = 0, int64_t gapMs = 1000)
    {
        const auto pos = window->getLocalPoint(&target, at).toFloat();
        time += gapMs;
        const juce::ModifierKeys down(juce::ModifierKeys::leftButtonModifier | extraMods);
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, down,
                                 juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(extraMods),
                                 juce::MouseInputSource::defaultPressure, 0.0f, time + 5);
    }
    void doubleClick(juce::Component& target, juce::Point<int> at)
    {
        click(target, at);
        click(target, at, 0, 40);
    }
    void press(const KeyPress& key) { peer()->handleKeyPress(key); }
    // The window's focus goes to the host's window and comes back, as it does in a host
    // around a click.
    void loseWindowFocus() { peer()->handleFocusLoss(); }
    void regainWindowFocus() { peer()->handleFocusGain(); }
    void bounceWindowFocus()
    {
        loseWindowFocus();
        regainWindowFocus();
    }
    void type(const char* text)
    {
        for (const char* p = text; *p != '\0'; ++p)
            press(KeyPress((int) *p, {}, (juce::juce_wchar) *p));
    }
    juce::Component* focused() const { return juce::Component::getCurrentlyFocusedComponent(); }
    KaParameter* param(int index) const { return processor->getParam(index); }
    juce::String shown(int index, float plain) const
    {
        return param(index)->getDisplayText(param(index)->toNormalised(plain), 128);
    }
    KaEditText& field(int i) { return *window->fields[i]; }

    std::unique_ptr<TempHome> home;
    TempFolder images;
    std::unique_ptr<KaBitmapFont> font;
    std::unique_ptr<Ov6Processor> processor;
    std::unique_ptr<EditorStandIn> window;
    int64_t time = juce::Time::currentTimeMillis();
};

TEST_F(ControlsFocusTest, FieldTakesTheFocusOnlyFromItsOwnClick)
{
    ASSERT_TRUE(window->isShowing());
    EXPECT_FALSE(field(0).getWantsKeyboardFocus());
    EXPECT_FALSE(field(1).getWantsKeyboardFocus());
    // The window itself gets the focus: no child is given it.
    window->grabKeyboardFocus();
    EXPECT_EQ(dynamic_cast<KaEditText*>(focused()), nullptr);
    // A click on the button takes no focus, and Tab then enters no field.
    click(window->button, {5, 5});
    EXPECT_EQ(focused(), nullptr);
    EXPECT_FALSE(window->button.getWantsKeyboardFocus());
    for (int i = 0; i < 3; ++i)
    {
        press(KeyPress(KeyPress::tabKey));
        EXPECT_EQ(dynamic_cast<KaEditText*>(focused()), nullptr);
    }
    // Its own click: focus, and the caret where the click was ("-12" style text, origin centred).
    click(field(0), {2, 7});
    EXPECT_EQ(focused(), &field(0));
    EXPECT_TRUE(field(0).isFocused());
    EXPECT_TRUE(field(0).getWantsKeyboardFocus());
    EXPECT_FALSE(field(0).hasSelection());
    EXPECT_EQ(field(0).getCaret(), 0);
    click(field(0), {69, 7});
    EXPECT_EQ(field(0).getCaret(), field(0).getText().length());
}

TEST_F(ControlsFocusTest, DoubleClickSelectsEverythingAndTabCommitsAndNeverLandsOnAButton)
{
    doubleClick(field(0), {30, 7});
    ASSERT_EQ(focused(), &field(0));
    EXPECT_EQ(field(0).getSelectionStart(), 0);
    EXPECT_EQ(field(0).getSelectionEnd(), field(0).getText().length());
    type("-12.5");
    EXPECT_EQ(field(0).getText(), "-12.5");
    press(KeyPress(KeyPress::tabKey));
    EXPECT_FLOAT_EQ(param(2)->getPlainValue(), -12.5f);
    EXPECT_EQ(field(0).getText(), shown(2, -12.5f));
    // No other component wants the focus (the other field has not been clicked, and the
    // button shows no focus): the field keeps it.
    EXPECT_EQ(focused(), &field(0));
    EXPECT_TRUE(field(0).isFocused());
    // The next Return commits the field again; it presses no button.
    const bool buttonBefore = window->button.getToggleState();
    int buttonClicks = 0;
    window->button.onClick = [&buttonClicks] { ++buttonClicks; };
    press(KeyPress(KeyPress::tabKey, juce::ModifierKeys(juce::ModifierKeys::shiftModifier), 0));
    EXPECT_EQ(dynamic_cast<KaEditText*>(focused()), &field(0));
    press(KeyPress(KeyPress::returnKey));
    EXPECT_EQ(buttonClicks, 0);
    EXPECT_EQ(window->button.getToggleState(), buttonBefore);
    EXPECT_EQ(focused(), nullptr);
    window->button.onClick = nullptr;
}

TEST_F(ControlsFocusTest, ReturnAndEscapeCommitAndGiveTheFocusAway)
{
    struct Case
    {
        int key;
        const char* typed;
        float plain;
    };
    for (const Case& c : {Case{KeyPress::returnKey, "-7", -7.0f}, Case{KeyPress::escapeKey, "-9", -9.0f}})
    {
        SCOPED_TRACE(c.typed);
        doubleClick(field(0), {30, 7});
        type(c.typed);
        press(KeyPress(c.key));
        EXPECT_FLOAT_EQ(param(2)->getPlainValue(), c.plain);
        EXPECT_EQ(field(0).getText(), shown(2, c.plain));
        EXPECT_NE(focused(), &field(0));
        EXPECT_FALSE(field(0).isFocused());
    }
}

TEST_F(ControlsFocusTest, PanelClickCommitsTheFocusedField)
{
    doubleClick(field(1), {30, 7});
    ASSERT_EQ(focused(), &field(1));
    type("-4");
    click(window->background, {150, 90});
    EXPECT_FLOAT_EQ(param(4)->getPlainValue(), -4.0f);
    EXPECT_EQ(field(1).getText(), shown(4, -4.0f));
    EXPECT_EQ(dynamic_cast<KaEditText*>(focused()), nullptr);
    // With no field focused a panel click commits nothing.
    const float threshold = param(2)->getPlainValue();
    click(window->background, {150, 90});
    EXPECT_FLOAT_EQ(param(2)->getPlainValue(), threshold);
}

TEST_F(ControlsFocusTest, FocusLeavingWithoutCommitShowsTheParameterAgain)
{
    const float before = param(2)->getPlainValue();
    doubleClick(field(0), {30, 7});
    type("-3");
    click(field(1), {30, 7});
    EXPECT_EQ(focused(), &field(1));
    EXPECT_FLOAT_EQ(param(2)->getPlainValue(), before);
    EXPECT_EQ(field(0).getText(), shown(2, before));
    EXPECT_FALSE(field(0).getWantsKeyboardFocus());
}

TEST_F(ControlsFocusTest, TypingSurvivesParameterUpdatesUntilCommitted)
{
    doubleClick(field(0), {30, 7});
    type("-2");
    // Automation, then the editor's parameter-changed step.
    param(2)->setValue(param(2)->toNormalised(-30.0f));
    field(0).setText(shown(2, -30.0f));
    EXPECT_EQ(field(0).getText(), "-2");
    type("5");
    EXPECT_EQ(field(0).getText(), "-25");
    press(KeyPress(KeyPress::returnKey));
    EXPECT_FLOAT_EQ(param(2)->getPlainValue(), -25.0f);
    // After the commit the step shows updates again.
    field(0).setText(shown(2, -31.0f));
    EXPECT_EQ(field(0).getText(), shown(2, -31.0f));
}

TEST_F(ControlsFocusTest, TabArrivalSelectsEverything)
{
    field(1).setWantsKeyboardFocus(true); // as after a click on it
    click(field(0), {2, 7});
    ASSERT_EQ(focused(), &field(0));
    press(KeyPress(KeyPress::tabKey));
    ASSERT_EQ(focused(), &field(1));
    EXPECT_EQ(field(1).getSelectionStart(), 0);
    EXPECT_EQ(field(1).getSelectionEnd(), field(1).getText().length());
    EXPECT_GT(field(1).getText().length(), 0);
}

TEST_F(ControlsFocusTest, PopupMenuOpensAndIsDismissed)
{
    const float before = param(7)->getPlainValue();
    bool wasOpen = false;
    juce::MessageManager::callAsync([&] { wasOpen = juce::PopupMenu::dismissAllActiveMenus(); });
    click(window->popup, {20, 10});
    // The click has returned with the menu open.
    EXPECT_EQ(numOpenModals(), 1);
    settle();
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(numOpenModals(), 0);
    EXPECT_EQ(param(7)->getPlainValue(), before);
    EXPECT_EQ(window->popup.getText(), shown(7, before));
}

TEST_F(ControlsFocusTest, PopupMenuChoosesWithTheKeyboard)
{
    processor->setParamPlainNotifying(7, 3.0f);
    window->popup.refresh();
    juce::MessageManager::callAsync([this] {
        // The menu's own window: the peer that is not the test's.
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        {
            auto* menuPeer = juce::ComponentPeer::getPeer(i);
            if (menuPeer != peer())
            {
                menuPeer->handleKeyPress(KeyPress(KeyPress::downKey));
                menuPeer->handleKeyPress(KeyPress(KeyPress::returnKey));
                return;
            }
        }
        juce::PopupMenu::dismissAllActiveMenus();
    });
    click(window->popup, {20, 10});
    settle();
    // Down from no highlighted item selects the first, "Flat".
    EXPECT_EQ(param(7)->getPlainValue(), 0.0f);
    EXPECT_EQ(window->popup.getText(), shown(7, 0.0f));
}

TEST_F(ControlsFocusTest, TheValueListsOpenWithoutALoopAndTheChoiceComesAfter)
{
    for (KaStaticTextPopupCtl* list : {&window->bits, &window->popup})
    {
        const int index = list->getParamIndex();
        SCOPED_TRACE(index);
        const float lowest = param(index)->getMinPlain();
        processor->setParamPlainNotifying(index, lowest + 1.0f);
        list->refresh();
        TickCounter counter;
        counter.startTimer(10);
        click(*list, {20, 10});
        ASSERT_EQ(numOpenModals(), 1) << "the click did not come back with the list open";
        runMessagesFor(250);
        EXPECT_GE(counter.ticks, 8) << "the run loop stopped while the list was open";
        EXPECT_EQ(param(index)->getPlainValue(), lowest + 1.0f);
        // Down from no highlighted item, then Return: the first value.
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
        ASSERT_NE(menu, nullptr);
        menu->getPeer()->handleKeyPress(KeyPress(KeyPress::downKey));
        menu->getPeer()->handleKeyPress(KeyPress(KeyPress::returnKey));
        EXPECT_TRUE(runMessagesUntil([&] { return param(index)->getPlainValue() == lowest; }, 2000));
        EXPECT_EQ(list->getText(), shown(index, lowest));
        EXPECT_TRUE(runMessagesUntilNoModals());
        counter.stopTimer();
    }
}

TEST_F(ControlsFocusTest, AFieldKeepsItsEditAndTheKeysWhenTheWindowsFocusComesBack)
{
    doubleClick(field(0), {30, 7});
    bounceWindowFocus();
    type("-1");
    bounceWindowFocus();
    EXPECT_EQ(field(0).getText(), "-1");
    EXPECT_EQ(focused(), &field(0));
    type("5");
    EXPECT_EQ(field(0).getText(), "-15");
    press(KeyPress(KeyPress::returnKey));
    EXPECT_FLOAT_EQ(param(2)->getPlainValue(), -15.0f);
    EXPECT_EQ(field(0).getText(), shown(2, -15.0f));
}

TEST_F(ControlsFocusTest, APanelClickCommitsAlsoWhenTheWindowsFocusWentAway)
{
    struct Case
    {
        const char* typed;
        float plain;
        bool comesBackFirst; // the focus returns before the click reaches the panel
    };
    for (const Case& c : {Case{"-4", -4.0f, true}, Case{"-6", -6.0f, false}})
    {
        SCOPED_TRACE(c.typed);
        doubleClick(field(1), {30, 7});
        type(c.typed);
        loseWindowFocus();
        if (c.comesBackFirst)
            regainWindowFocus();
        click(window->background, {150, 90});
        if (!c.comesBackFirst)
            regainWindowFocus();
        EXPECT_FLOAT_EQ(param(4)->getPlainValue(), c.plain);
        EXPECT_EQ(field(1).getText(), shown(4, c.plain));
        EXPECT_EQ(dynamic_cast<KaEditText*>(focused()), nullptr);
        EXPECT_FALSE(field(1).isEditing());
    }
}

TEST_F(ControlsFocusTest, ButtonsAndListsLeaveTheKeysWithTheFieldBeingEdited)
{
    doubleClick(field(0), {30, 7});
    type("-2");
    int buttonClicks = 0;
    window->button.onClick = [&buttonClicks] { ++buttonClicks; };
    click(window->button, {5, 5});
    bounceWindowFocus();
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(focused(), &field(0));
    juce::MessageManager::callAsync([] { juce::PopupMenu::dismissAllActiveMenus(); });
    click(window->bits, {20, 10});
    settle();
    bounceWindowFocus();
    EXPECT_EQ(focused(), &field(0));
    type("2");
    press(KeyPress(KeyPress::returnKey));
    EXPECT_FLOAT_EQ(param(2)->getPlainValue(), -22.0f);
    EXPECT_EQ(buttonClicks, 1) << "Return pressed the button";
    window->button.onClick = nullptr;
}
} // namespace
