/*
 * Moves one choice between three forms: an offset from the parameter's minimum, a menu ID one
 * higher, and a normalised or plain value. Control enters through mouseDown, which builds a menu
 * and leaves its later result to applyMenuResult, or through step, which looks for the next
 * enabled offset. Once a choice is made, both paths store it, call refresh to update the text and
 * then send a change message. With a negative parameter index the same paths work on itemTexts and
 * currentItem instead of the processor.
 */
#include "KaStaticTextPopupCtl.h"

#include "KaParameter.h"
#include "KaProcessor.h"

#include <algorithm>

KaStaticTextPopupCtl::KaStaticTextPopupCtl(KaBitmapFont* textFont, KaProcessor* owner, int parameterIndex)
    : KaStaticText(textFont), processor(owner), paramIndex(parameterIndex)
{
    Span span;
    // A virtual call made in a constructor reaches this class's own getSpan, not an override. It
    // fails in item-list mode, which leaves enabledFlags empty; a span of 5 to 8 has range 3 and
    // gets four flags, all on.
    if (getSpan(span))
        enabledFlags.assign((size_t) std::max(0, span.range()) + 1, true);
    centreHorizontally();
    centreVertically();
    // A click opens the menu and leaves the keyboard focus where it is: the control shows
    // no focus, so it must not take keys.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
}

KaStaticTextPopupCtl::~KaStaticTextPopupCtl() = default;

bool KaStaticTextPopupCtl::getSpan(Span& span) const
{
    if (processor == nullptr || paramIndex < 0)
        return false;
    const KaParameter* param = processor->getParam(paramIndex);
    if (param == nullptr)
        return false;
    span.min = static_cast<int>(param->getMinPlain());
    span.max = static_cast<int>(param->getMaxPlain());
    span.value = static_cast<int>(param->getPlainValue());
    return true;
}

juce::String KaStaticTextPopupCtl::getValueText(float normalised) const
{
    // Without a parameter the text is empty, which buildMenu takes as the end of its list.
    const KaParameter* param = processor != nullptr ? processor->getParam(paramIndex) : nullptr;
    return param != nullptr ? param->getDisplayText(normalised, kMaxDisplayText) : juce::String();
}

bool KaStaticTextPopupCtl::isOffsetEnabled(int offset) const
{
    // An offset without a flag counts as disabled, so item-list mode needs its flags filled along
    // with itemTexts before an item can be chosen.
    return offset >= 0 && offset < (int) enabledFlags.size() && enabledFlags[(size_t) offset];
}

float KaStaticTextPopupCtl::offsetToNormalised(int offset, const Span& span) const
{
    // A parameter with a single value has range 0: its one item is the normalised 0.
    const int range = span.range();
    // For a span of 2 to 6, offset 1 gives 1 / 4 = 0.25 and offset 4 gives 1.
    return range > 0 ? static_cast<float>(offset) / static_cast<float>(range) : 0.0f;
}

void KaStaticTextPopupCtl::refresh()
{
    if (paramIndex < 0)
    {
        if (currentItem >= 0 && currentItem < itemTexts.size())
            setText(itemTexts[currentItem]);
        return;
    }
    if (processor == nullptr)
        return;
    if (const KaParameter* param = processor->getParam(paramIndex))
        setText(getValueText(param->getValue()));
}

int KaStaticTextPopupCtl::itemToValue(int item) const
{
    if (!remapOn)
        return item;
    // With remapping on, an item outside the table gives 0; with it off, the item came back above
    // without a range check.
    return item >= 0 && item < (int) remapTable.size() ? remapTable[(size_t) item] : 0;
}

int KaStaticTextPopupCtl::valueToItem(int value) const
{
    if (!remapOn)
        return value;
    // The first match wins: in a table of 4, 7, 7 the value 7 gives item 1, and 5 gives -1.
    for (size_t i = 0; i < remapTable.size(); ++i)
        if (remapTable[i] == value)
            return (int) i;
    return -1;
}

juce::PopupMenu KaStaticTextPopupCtl::buildMenu() const
{
    juce::PopupMenu menu;
    if (paramIndex < 0)
    {
        // IDs start at 1 because JUCE reports 0 for a dismissed menu.
        for (int i = 0; i < itemTexts.size(); ++i)
            menu.addItem(i + 1, itemTexts[i], isOffsetEnabled(i), i == currentItem);
        return menu;
    }
    Span span;
    if (!getSpan(span))
        return menu;
    const int range = std::max(0, span.range());
    for (int i = 0; i <= range; ++i)
    {
        const juce::String itemText = getValueText(offsetToNormalised(i, span));
        // An empty text ends the list.
        if (itemText.isEmpty())
            break;
        menu.addItem(i + 1, itemText, isOffsetEnabled(i), i == span.offset());
    }
    return menu;
}

void KaStaticTextPopupCtl::showMenu(const juce::PopupMenu& menu, int itemThatMustBeVisible,
                                    std::function<void(int)> onResult)
{
    juce::Component::SafePointer<KaStaticTextPopupCtl> self(this);
    // showMenuAsync is not const, so it needs a copy of the const menu.
    juce::PopupMenu shown(menu);
    shown.showMenuAsync(juce::PopupMenu::Options()
                            .withTargetComponent(this)
                            .withItemThatMustBeVisible(itemThatMustBeVisible)
                            .withDeletionCheck(*this),
                        [self, onResult = std::move(onResult)](int result) {
                            if (self != nullptr && onResult)
                                onResult(result);
                        });
}

void KaStaticTextPopupCtl::applyMenuResult(int result)
{
    if (result <= 0)
        return;
    if (paramIndex < 0)
    {
        currentItem = itemToValue(result - 1);
        refresh();
        sendChangeMessage();
        return;
    }
    // The span is read again here, since the parameter can change while the menu is open.
    Span span;
    if (!getSpan(span))
        return;
    processor->setParamNormalisedNotifying(paramIndex, offsetToNormalised(result - 1, span));
    refresh();
    sendChangeMessage();
}

void KaStaticTextPopupCtl::mouseDown(const juce::MouseEvent&)
{
    int mustBeVisible = 0;
    if (paramIndex < 0)
    {
        // With no current item the click opens nothing.
        if (currentItem < 0)
            return;
        mustBeVisible = currentItem + 1;
    }
    else
    {
        Span span;
        if (!getSpan(span))
            return;
        mustBeVisible = span.offset() + 1;
    }
    // The lambda holds a bare this, so an override of showMenu must also drop the result once the
    // control is deleted.
    showMenu(buildMenu(), mustBeVisible, [this](int result) { applyMenuResult(result); });
}

void KaStaticTextPopupCtl::step(bool up)
{
    const int d = up ? 1 : -1;
    if (paramIndex < 0)
    {
        const int count = itemTexts.size();
        if (currentItem < 0 || count <= 0)
            return;
        int position = currentItem;
        // The last of the count tries lands on the starting item again, so if that is the only
        // enabled one it is chosen anew and a change message still goes out.
        for (int tries = 0; tries < count; ++tries)
        {
            position += d;
            if (position >= count)
                position = 0;
            else if (position < 0)
                position = count - 1;
            if (isOffsetEnabled(position))
            {
                currentItem = position;
                refresh();
                sendChangeMessage();
                return;
            }
        }
        return;
    }
    Span span;
    if (!getSpan(span))
        return;
    const int range = std::max(0, span.range());
    int position = span.offset();
    // At most one try per value: with no value enabled the step does nothing.
    for (int tries = 0; tries <= range; ++tries)
    {
        // For a span of 5 to 8 at value 8, stepping up takes position 3 to 4, past the range, so
        // it wraps to 0 and sets the plain value 5.
        position += d;
        if (position > range)
            position = 0;
        else if (position < 0)
            position = range;
        if (isOffsetEnabled(position))
        {
            processor->setParamPlainNotifying(paramIndex, static_cast<float>(span.min + position));
            refresh();
            sendChangeMessage();
            return;
        }
    }
}
