// The value pop-up on a real processor's "Noise Shape" and "Bits": the menu's items and tick,
// choosing and dismissing (through the click), the wrap-around step, a parameter with a single
// value, and a step with no value enabled.
#include "ControlsTestSupport.h"
#include "KaParameter.h"
#include "KaStaticTextPopupCtl.h"

namespace
{
// Drives the pop-up control against parameters 6 and 7 of a processor, with the menu's answer
// supplied by the test. TestPopup replaces showMenu, so one mouseDown runs from building the menu
// to setting the parameter before it returns. Parameter values and host notifications can be
// checked at once, while change messages arrive only after flush has run the message loop. The
// helper textOf takes the expected texts from the parameter itself, so the tests compare the
// control with its source.
constexpr int kBits = 6;
constexpr int kNoiseShape = 7;

struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

// Copies the entries out, so they can be checked after the menu is gone. The iterator starts
// before the first entry, hence next() ahead of each getItem().
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back({item.itemID, item.text, item.isEnabled, item.isTicked});
    }
    return items;
}

// The control with the menu's answer given by the test, and the parts the test reaches.
class TestPopup : public KaStaticTextPopupCtl
{
public:
    using KaStaticTextPopupCtl::KaStaticTextPopupCtl;
    // The test's answer comes at once (the real, asynchronous menu is driven in the GUI
    // tests).
    void showMenu(const juce::PopupMenu& menu, int itemThatMustBeVisible, std::function<void(int)> onResult) override
    {
        // Copied before the answer is delivered, because the answer may change the value and with
        // it the tick.
        shownItems = itemsOf(menu);
        mustBeVisible = itemThatMustBeVisible;
        onResult(answer);
    }
    // A false from the base is passed on untouched. With singleValue set, max falls onto min,
    // which leaves a span of one value.
    bool getSpan(Span& span) const override
    {
        if (!KaStaticTextPopupCtl::getSpan(span))
            return false;
        if (singleValue)
            span.max = span.min;
        return true;
    }
    juce::String getValueText(float normalised) const override
    {
        // Turns the normalised value back into an offset, for a parameter of 12 values: offset 5
        // is 5/11, times 11 about 5. The 0.01 absorbs rounding, so 4.9999 counts as 5 while 4
        // stays below the limit of 4.99.
        if (emptyFromOffset >= 0 && normalised * 11.0f >= (float) emptyFromOffset - 0.01f)
            return {};
        return KaStaticTextPopupCtl::getValueText(normalised);
    }
    // Replaces the whole set, so an empty list disables every value. Offsets count from the lowest
    // value, and each must lie inside enabledFlags, which is not resized here.
    void setEnabledOffsets(std::initializer_list<int> offsets)
    {
        std::fill(enabledFlags.begin(), enabledFlags.end(), false);
        for (int i : offsets)
            enabledFlags[(size_t) i] = true;
    }

    int answer = 0;
    // Stays -1 until showMenu runs. Item ids start at 1, so -1 can't be mistaken for a real one.
    int mustBeVisible = -1;
    bool singleValue = false;
    int emptyFromOffset = -1;
    std::vector<Item> shownItems;
};

// Counts change messages. They are delivered by the message loop, so the count is only meaningful
// after flush.
class Changes : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// What the host hears.
class HostEars : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { indices.push_back(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<int> indices;
};

class PopupCtlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing is written to this path first; the tests look at texts and values, not at drawn
        // glyphs.
        font = std::make_unique<KaBitmapFont>(images.file("no font.png"));
        processor = makeTestProcessor();
        processor->addListener(&ears);
    }
    void TearDown() override
    {
        // The listener goes before the processor does. As ears is declared last, it would
        // otherwise be destroyed while the processor still held a pointer to it.
        processor->removeListener(&ears);
        processor.reset();
    }
    void flush() { runMessagesFor(30); }
    float plain(int index) const { return processor->getParam(index)->getPlainValue(); }
    juce::String textOf(int index, float plainValue) const
    {
        KaParameter* p = processor->getParam(index);
        return p->getDisplayText(p->toNormalised(plainValue), 128);
    }

    TempHome home;
    TempFolder images;
    std::unique_ptr<KaBitmapFont> font;
    std::unique_ptr<Ov6Processor> processor;
    HostEars ears;
};

TEST_F(PopupCtlTest, MenuListsEveryValueWithTheCurrentOneTicked)
{
    processor->setParamPlainNotifying(kNoiseShape, 3.0f);
    TestPopup popup(font.get(), processor.get(), kNoiseShape);
    EXPECT_TRUE(popup.getText().isEmpty()); // until the first refresh
    popup.refresh();
    EXPECT_EQ(popup.getText(), textOf(kNoiseShape, 3.0f));
    const std::vector<Item> items = itemsOf(popup.buildMenu());
    ASSERT_EQ(items.size(), 12u);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        // The id is the offset plus one, since JUCE reports 0 for a menu closed without a choice.
        // Value 3 therefore has id 4.
        EXPECT_EQ(items[(size_t) i].id, i + 1);
        EXPECT_EQ(items[(size_t) i].text, textOf(kNoiseShape, (float) i));
        EXPECT_TRUE(items[(size_t) i].enabled);
        EXPECT_EQ(items[(size_t) i].ticked, i == 3);
    }
    EXPECT_EQ(items[0].text, "Flat");
}

TEST_F(PopupCtlTest, ChoosingSetsTheValueAndTellsTheHostDismissingChangesNothing)
{
    TestPopup popup(font.get(), processor.get(), kNoiseShape);
    Changes changes;
    popup.addChangeListener(&changes);
    popup.refresh();
    const juce::MouseEvent click = mouseEventAt(popup, {5.0f, 5.0f});

    const int before = (int) plain(kNoiseShape);
    // Id 12 is offset 11, the highest of the 12 values, so the normalised value must be exactly 1.
    popup.answer = 12;
    popup.mouseDown(click);
    EXPECT_EQ(popup.mustBeVisible, before + 1);
    EXPECT_EQ(processor->getParam(kNoiseShape)->getValue(), 1.0f);
    EXPECT_EQ(plain(kNoiseShape), 11.0f);
    EXPECT_EQ(popup.getText(), textOf(kNoiseShape, 11.0f));
    EXPECT_EQ(ears.indices, (std::vector<int>{kNoiseShape}));
    flush();
    EXPECT_EQ(changes.count, 1);

    popup.answer = 1;
    popup.mouseDown(click);
    EXPECT_EQ(popup.mustBeVisible, 12);
    EXPECT_EQ(processor->getParam(kNoiseShape)->getValue(), 0.0f);
    EXPECT_EQ(popup.getText(), textOf(kNoiseShape, 0.0f));
    // Delivers the change message of the second choice now. Left pending, it would be counted in
    // the loop below after count is set to 0.
    flush();

    for (int dismissed : {0, -1})
    {
        SCOPED_TRACE(dismissed);
        ears.indices.clear();
        changes.count = 0;
        popup.answer = dismissed;
        popup.mouseDown(click);
        flush();
        EXPECT_EQ(plain(kNoiseShape), 0.0f);
        EXPECT_EQ(popup.getText(), textOf(kNoiseShape, 0.0f));
        EXPECT_TRUE(ears.indices.empty());
        EXPECT_EQ(changes.count, 0);
    }
    // The popup is declared first and so outlives changes; it must not keep a pointer to it.
    popup.removeChangeListener(&changes);
}

TEST_F(PopupCtlTest, StepWrapsAroundBothEnds)
{
    TestPopup shape(font.get(), processor.get(), kNoiseShape);
    struct Case
    {
        float from;
        bool up;
        float to;
    };
    // Offsets run from 0 to 11, so down from 0 lands on 11 and up from 11 lands on 0. The other
    // two cases check a plain step inside the range.
    for (const Case& c : {Case{0.0f, false, 11.0f}, Case{11.0f, true, 0.0f}, Case{3.0f, true, 4.0f},
                          Case{3.0f, false, 2.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.from << (c.up ? " up" : " down"));
        processor->setParamPlainNotifying(kNoiseShape, c.from);
        // Setting the start value may reach the host too; clearing here leaves only what the step
        // itself reports.
        ears.indices.clear();
        shape.step(c.up);
        EXPECT_EQ(plain(kNoiseShape), c.to);
        EXPECT_EQ(shape.getText(), textOf(kNoiseShape, c.to));
        EXPECT_EQ(ears.indices, (std::vector<int>{kNoiseShape}));
    }
    // Bits: from the lowest value down to the highest.
    TestPopup bits(font.get(), processor.get(), kBits);
    KaParameter* p = processor->getParam(kBits);
    processor->setParamPlainNotifying(kBits, p->getMinPlain());
    bits.step(false);
    EXPECT_EQ(plain(kBits), p->getMaxPlain());
    bits.step(true);
    EXPECT_EQ(plain(kBits), p->getMinPlain());
}

TEST_F(PopupCtlTest, StepSkipsDisabledValuesAndStopsWhenNoneIsEnabled)
{
    TestPopup shape(font.get(), processor.get(), kNoiseShape);
    // The start value 0 is itself disabled. Up goes 0 to 2, then 5, then through 6..11, 0 and 1
    // round to 2; down from 2 passes 1, 0 and 11..6 to reach 5.
    shape.setEnabledOffsets({2, 5});
    processor->setParamPlainNotifying(kNoiseShape, 0.0f);
    shape.step(true);
    EXPECT_EQ(plain(kNoiseShape), 2.0f);
    shape.step(true);
    EXPECT_EQ(plain(kNoiseShape), 5.0f);
    shape.step(true);
    EXPECT_EQ(plain(kNoiseShape), 2.0f);
    shape.step(false);
    EXPECT_EQ(plain(kNoiseShape), 5.0f);
    // Disabled values stay in the menu, so ids keep matching offsets and the count is still 12.
    const std::vector<Item> items = itemsOf(shape.buildMenu());
    ASSERT_EQ(items.size(), 12u);
    EXPECT_FALSE(items[0].enabled);
    EXPECT_TRUE(items[2].enabled);
    EXPECT_TRUE(items[5].ticked);

    // No value enabled: the step ends after one round and changes nothing.
    shape.setEnabledOffsets({});
    ears.indices.clear();
    shape.step(true);
    shape.step(false);
    EXPECT_EQ(plain(kNoiseShape), 5.0f);
    EXPECT_TRUE(ears.indices.empty());
}

TEST_F(PopupCtlTest, ASingleValueOffersOneItem)
{
    TestPopup popup(font.get(), processor.get(), kNoiseShape);
    popup.singleValue = true;
    processor->setParamPlainNotifying(kNoiseShape, 0.0f);
    const std::vector<Item> items = itemsOf(popup.buildMenu());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].text, textOf(kNoiseShape, 0.0f));
    EXPECT_TRUE(items[0].ticked);
    popup.answer = 1;
    popup.mouseDown(mouseEventAt(popup, {1.0f, 1.0f}));
    EXPECT_EQ(processor->getParam(kNoiseShape)->getValue(), 0.0f);
    // Both steps stay on the one value, and end.
    popup.step(true);
    popup.step(false);
    EXPECT_EQ(plain(kNoiseShape), 0.0f);
}

TEST_F(PopupCtlTest, EmptyTextEndsTheMenuButStepsReachEveryValue)
{
    TestPopup popup(font.get(), processor.get(), kNoiseShape);
    // The menu stops at the first empty text, so offsets 0 to 4 give five items. Stepping ignores
    // the text: up from 4 reaches 5, and down from 0 reaches 11.
    popup.emptyFromOffset = 5;
    EXPECT_EQ(itemsOf(popup.buildMenu()).size(), 5u);
    processor->setParamPlainNotifying(kNoiseShape, 4.0f);
    popup.step(true);
    EXPECT_EQ(plain(kNoiseShape), 5.0f);
    processor->setParamPlainNotifying(kNoiseShape, 0.0f);
    popup.step(false);
    EXPECT_EQ(plain(kNoiseShape), 11.0f);
}

TEST_F(PopupCtlTest, IndexBeyondTheParametersDoesNothing)
{
    TestPopup popup(font.get(), processor.get(), 42);
    // An answer that would choose a value if a menu were shown, so the empty host list below
    // proves that none was.
    popup.answer = 3;
    popup.mouseDown(mouseEventAt(popup, {1.0f, 1.0f}));
    popup.step(true);
    EXPECT_EQ(popup.mustBeVisible, -1); // no menu was shown
    EXPECT_TRUE(itemsOf(popup.buildMenu()).empty());
    EXPECT_TRUE(ears.indices.empty());
}
} // namespace
