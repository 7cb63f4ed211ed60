// A discrete parameter's value as bitmap-font text, with a pop-up menu of every value on a
// click and a step to the next or previous value (with wrap-around) for the arrow button
// beside it. Choices go through the processor's notifying setters, so the host and the
// preset manager hear of them. Message thread only; the menu is asynchronous: a click opens it
// and returns, and the choice is applied when the user makes it.
#pragma once

#include "KaStaticText.h"

#include <functional>
#include <vector>

class KaProcessor;

class KaStaticTextPopupCtl : public KaStaticText, public juce::ChangeBroadcaster
{
public:
    static constexpr int kMaxDisplayText = 128;

    // A negative parameter index selects item-list mode.
    KaStaticTextPopupCtl(KaBitmapFont* font, KaProcessor* processor, int parameterIndex);
    ~KaStaticTextPopupCtl() override;

    // Shows the parameter's display text of its current value.
    void refresh();
    // The next (up) or previous value, wrapping at the ends, through
    // KaProcessor::setParamPlainNotifying.
    virtual void step(bool up);
    int getParamIndex() const { return paramIndex; }

    int itemToValue(int item) const;
    int valueToItem(int value) const;

    // The menu a click opens: one item per value (ID offset + 1), the current one ticked.
    juce::PopupMenu buildMenu() const;
    // What a click does with the menu's result: 0 or less (dismissed) changes nothing.
    void applyMenuResult(int result);

    void mouseDown(const juce::MouseEvent& e) override;

protected:
    // The integer range of the parameter's record: min, max and the current value, each
    // truncated toward zero. False when the index names no parameter.
    struct Span
    {
        int min = 0;
        int max = 0;
        int value = 0;
        int range() const { return max - min; }
        int offset() const { return value - min; }
    };
    virtual bool getSpan(Span& span) const;
    // The parameter's display text of a normalised value (at most kMaxDisplayText characters).
    virtual juce::String getValueText(float normalised) const;
    bool isOffsetEnabled(int offset) const;
    float offsetToNormalised(int offset, const Span& span) const;
    // Shows the menu attached to the control and returns; onResult gets the chosen ID (0
    // when dismissed), unless the control was deleted meanwhile.
    virtual void showMenu(const juce::PopupMenu& menu, int itemThatMustBeVisible, std::function<void(int)> onResult);

    KaProcessor* processor;
    int paramIndex;
    bool remapOn = false;
    std::vector<int> remapTable;
    std::vector<bool> enabledFlags; // one per value offset 0 .. range
    juce::StringArray itemTexts;
    int currentItem = -1;
};
