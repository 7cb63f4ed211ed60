/*
 * Holds a line of text with a caret and a selection, edits it from keys and mouse, and exchanges
 * it with one parameter. refresh() and commit() show the parameter through setText(), which
 * refuses while isEditing() holds, whereas the key helpers change the text directly. commit() and
 * focusLost() therefore clear the edited flag before they show the parameter's text. When the
 * window itself loses the focus the field is only suspended, until focusGained() resumes the edit
 * or endSuspension() drops it.
 */
#include "KaEditText.h"

#include "KaLog.h"
#include "KaParameter.h"
#include "KaProcessor.h"

#include <algorithm>

namespace
{
const char* const kTag = "KaComponents";
}

KaEditText::KaEditText(KaBitmapFont* textFont, KaBitmapFont* selectedFont)
    : KaStaticText(textFont), selectionFont(selectedFont)
{
    centreHorizontally();
    centreVertically();
    setMouseCursor(juce::MouseCursor::IBeamCursor);
    // Only a click on the field itself makes it want the focus.
    setWantsKeyboardFocus(false);
    // Runs for the whole life of the field, with or without focus; timerCallback() repaints only
    // while focused.
    startTimer(blinkPeriod);
}

KaEditText::~KaEditText()
{
    stopTimer();
}

void KaEditText::attachToParameter(KaProcessor* owner, int parameterIndex)
{
    processor = owner;
    paramIndex = parameterIndex;
    refresh();
}

void KaEditText::setParamIndex(int parameterIndex)
{
    paramIndex = parameterIndex;
    refresh();
}

void KaEditText::refresh()
{
    if (!isEnabled() && disabledTextSet)
    {
        setText(disabledText);
        return;
    }
    if (processor == nullptr)
        return;
    // An index without a parameter leaves the old text in place.
    if (KaParameter* param = processor->getParam(paramIndex))
        setText(param->getDisplayText(param->getValue(), kMaxDisplayText));
}

void KaEditText::commit()
{
    if (processor == nullptr)
        return;
    KaParameter* param = processor->getParam(paramIndex);
    if (param == nullptr)
        return;
    const float value = param->getValueForText(text);
    param->setValue(value);
    // Has to come before setText(), which would otherwise ignore the formatted value while the
    // field has the focus.
    edited = false;
    setText(param->getDisplayText(value, kMaxDisplayText));
}

void KaEditText::setText(const juce::String& newText)
{
    if (isEditing())
        return;
    KaStaticText::setText(newText);
    limitToText();
}

// Pulls each index back to the new length: with the caret at 5, a new text "0.5" moves it to 3.
// Indices that still fit stay where they are.
void KaEditText::limitToText()
{
    const int length = text.length();
    caret = std::min(caret, length);
    selectionStart = std::min(selectionStart, length);
    selectionEnd = std::min(selectionEnd, length);
    anchor = std::min(anchor, length);
}

void KaEditText::setSelection(int newAnchor, int newCaret)
{
    const int length = text.length();
    // On "12.5", setSelection(0, -1) selects 0 to 4 and puts the caret at 4.
    if (newAnchor < 0 || newAnchor > length)
        newAnchor = length;
    if (newCaret < 0 || newCaret > length)
        newCaret = length;
    // Stored before the early return: typing moves the caret and selection but not the anchor, so
    // a click right at the caret may have only the anchor to change.
    anchor = newAnchor;
    const int start = std::min(newAnchor, newCaret);
    const int end = std::max(newAnchor, newCaret);
    if (start == selectionStart && end == selectionEnd && newCaret == caret)
        return;
    selectionStart = start;
    selectionEnd = end;
    caret = newCaret;
    caretPhase = true;
    repaint();
}

// Moves the caret alone; keyPressed() brings the selection into line afterwards.
void KaEditText::moveCaretLeft()
{
    if (caret > 0)
        --caret;
    caretPhase = true;
}

void KaEditText::moveCaretRight()
{
    if (caret < text.length())
        ++caret;
    caretPhase = true;
}

void KaEditText::deleteBackward()
{
    if (caret <= 0)
        return;
    // With the caret at 2, "123" becomes "13" and the caret goes to 1. The selection is collapsed
    // onto the caret so that no index refers to the old text.
    text = text.substring(0, caret - 1) + text.substring(caret);
    --caret;
    selectionStart = selectionEnd = caret;
}

void KaEditText::deleteForward()
{
    if (caret >= text.length())
        return;
    // The character after the caret goes, so the caret itself keeps its index.
    text = text.substring(0, caret) + text.substring(caret + 1);
    selectionStart = selectionEnd = caret;
}

void KaEditText::deleteSelection()
{
    // Relies on selectionStart not exceeding selectionEnd, which setSelection() ensures by sorting
    // the two. "1234" with 1 to 3 selected becomes "14" with the caret at 1.
    text = text.substring(0, selectionStart) + text.substring(selectionEnd);
    caret = selectionStart;
    selectionEnd = selectionStart;
}

void KaEditText::insertCharacter(juce::juce_wchar c)
{
    // The length limit is not checked here; keyPressed() tests it before the call.
    text = text.substring(0, caret) + juce::String::charToString(c) + text.substring(caret);
    ++caret;
    selectionStart = selectionEnd = caret;
}

int KaEditText::indexAtX(int x) const
{
    if (font == nullptr)
        return 0;
    const int x0 = getTextOrigin().x;
    int sum = 0;
    int j = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++j)
    {
        const int advance = font->getCharAdvance(p.getAndAdvance());
        // Each glyph is split at its middle: a click on the left half puts the caret before it,
        // one on the right half after it. With x0 = 10 and advances of 8, x = 13 gives 0 and x =
        // 14 gives 1. Beyond the last middle the result is the text length.
        if (x < x0 + sum + advance / 2)
            return j;
        sum += advance;
    }
    return text.length();
}

bool KaEditText::isTextKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const juce::juce_wchar c = key.getTextCharacter();
    // Only picks the branch in keyPressed(); insertsCharacter() then decides whether anything is
    // typed. A Ctrl shortcut on a letter thus lands in the text branch but leaves text and
    // selection alone.
    return (code >= 32 && code <= 126) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool KaEditText::insertsCharacter(const juce::KeyPress& key)
{
    const juce::juce_wchar c = key.getTextCharacter();
    const juce::ModifierKeys mods = key.getModifiers();
    return c >= 32 && c <= 126 && !mods.isCtrlDown() && !mods.isAltDown() && !mods.isCommandDown();
}

juce::String KaEditText::describeKey(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey)
        return "backspace";
    if (code == juce::KeyPress::tabKey)
        return "tab";
    if (code == juce::KeyPress::returnKey)
        return "return";
    if (code == juce::KeyPress::escapeKey)
        return "escape";
    if (code == juce::KeyPress::leftKey)
        return "left";
    if (code == juce::KeyPress::rightKey)
        return "right";
    if (code == juce::KeyPress::deleteKey)
        return "delete";
    const juce::juce_wchar c = key.getTextCharacter();
    return c != 0 ? juce::String::charToString(c) : juce::String();
}

void KaEditText::setFocusFlag(bool on)
{
    if (focused == on)
        return;
    focused = on;
    repaint();
}

void KaEditText::mouseDown(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    if (!hasKeyboardFocus(false))
    {
        // The wish comes first, as grabKeyboardFocus() would not give this field the focus without
        // it. focusLost() withdraws it again.
        setWantsKeyboardFocus(true);
        grabKeyboardFocus();
    }
    if (e.getNumberOfClicks() == 2)
    {
        setSelection(0, -1);
        return;
    }
    const int index = indexAtX(juce::roundToInt(e.position.x));
    // Shift keeps the anchor and moves the other end. A plain click sets both, which empties the
    // selection and gives mouseDrag() its starting point.
    if (e.mods.isShiftDown())
        setSelection(anchor, index);
    else
        setSelection(index, index);
}

void KaEditText::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    setSelection(anchor, indexAtX(juce::roundToInt(e.position.x)));
}

void KaEditText::mouseUp(const juce::MouseEvent&)
{
}

void KaEditText::paint(juce::Graphics& g)
{
    if (font == nullptr)
        return;
    const juce::Point<int> origin = getTextOrigin();
    if (!hasSelection())
    {
        KaStaticText::paint(g);
    }
    else
    {
        int x = origin.x;
        int j = 0;
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++j)
        {
            const juce::juce_wchar c = p.getAndAdvance();
            const KaBitmapFont* glyphs = isInSelection(j) && selectionFont != nullptr ? selectionFont : font;
            glyphs->drawChar(g, x, origin.y, c);
            // The advance comes from the normal font even for a selected glyph, so characters do
            // not shift when selected and stay in step with indexAtX() and the caret.
            x += font->getCharAdvance(c);
        }
    }
    if (focused)
    {
        const int caretX = origin.x + font->getStringWidth(text.substring(0, caret));
        g.setColour(juce::Colour(caretPhase ? 0xffd3d3d3u : 0xff555555u));
        g.fillRect(caretX, 0, 2, font->getHeight());
    }
}

bool KaEditText::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "keyPressed: %d (%s)", code, describeKey(key).toRawUTF8());
    // Every key is consumed, so none reaches the host or the editor while the field has focus.
    if (!isEnabled())
        return true;
    const bool shift = key.getModifiers().isShiftDown();
    // Compared at the end, so a key that changes nothing, such as Backspace at the start of the
    // text, does not mark the field as edited.
    const juce::String before = text;
    bool editingKey = false;
    if (isTextKey(key))
    {
        editingKey = true;
        if (insertsCharacter(key))
        {
            if (hasSelection())
                deleteSelection();
            // Tested after the selection is gone, so a full field of 64 characters still accepts
            // one that replaces a selection.
            if (text.length() < kMaxTextLength)
                insertCharacter(key.getTextCharacter());
        }
    }
    else if (code == juce::KeyPress::backspaceKey)
    {
        editingKey = true;
        if (hasSelection())
            deleteSelection();
        else
            deleteBackward();
    }
    else if (code == juce::KeyPress::deleteKey)
    {
        editingKey = true;
        if (hasSelection())
            deleteSelection();
        else
            deleteForward();
    }
    else if (code == juce::KeyPress::tabKey)
    {
        // Commits before the focus moves, since focusLost() puts the parameter's text back and
        // would discard what was typed.
        commit();
        moveKeyboardFocusToSibling(!shift);
    }
    else if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey)
    {
        // Escape commits just as Return does; it does not restore the old value.
        commit();
        giveAwayKeyboardFocus();
    }
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const bool left = code == juce::KeyPress::leftKey;
        if (shift)
        {
            // The first shifted step pins the anchor where the caret stands, before the caret
            // moves. From 3, two steps left give anchor 3, caret 1 and the selection 1 to 3.
            if (!hasSelection())
                anchor = caret;
            if (left)
                moveCaretLeft();
            else
                moveCaretRight();
            setSelection(anchor, caret);
        }
        else if (!hasSelection())
        {
            if (left)
                moveCaretLeft();
            else
                moveCaretRight();
            selectionStart = selectionEnd = caret;
        }
        else
        {
            // A plain arrow only collapses the selection to its own side, without a further step:
            // 1 to 3 goes to 1 on Left and to 3 on Right.
            const int to = left ? selectionStart : selectionEnd;
            setSelection(to, to);
        }
    }
    if (editingKey && text != before && focused)
        edited = true;
    repaint();
    return true;
}

void KaEditText::focusGained(FocusChangeType cause)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "focusGained cause %d this %p", (int) cause, (void*) this);
    if (suspended)
    {
        // The window has the focus back: the edit goes on where it was.
        suspended = false;
        focused = true;
        caretPhase = true;
        repaint();
        return;
    }
    // A new visit starts unedited, so parameter updates still reach the text until the first
    // change.
    edited = false;
    // Tabbing in selects everything, so the first typed character replaces the whole value.
    if (cause == focusChangedByTabKey)
        setSelection(0, -1);
    if (!focused)
        repaint();
    focused = true;
    caretPhase = true;
}

void KaEditText::focusLost(FocusChangeType cause)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "focusLost cause %d this %p", (int) cause, (void*) this);
    // The window lost the focus (no component of it has it now, and no component gave it
    // away): the field keeps its text, selection and wish for the focus, so the window
    // hands it back the keys with the focus.
    if (cause == focusChangedByMouseClick && juce::Component::getCurrentlyFocusedComponent() == nullptr)
    {
        // edited is left as it is, and isEditing() also counts a suspended field, so refresh()
        // cannot overwrite typed text in the meantime.
        suspended = true;
        focused = false;
        repaint();
        return;
    }
    suspended = false;
    setSelection(0, 0);
    focused = false;
    // Text typed but not committed gives way to the parameter's value again.
    edited = false;
    refresh();
    repaint();
    setWantsKeyboardFocus(false);
}

void KaEditText::endSuspension()
{
    if (!suspended)
        return;
    // Runs the ordinary focus loss with a cause that cannot lead back into the suspending branch.
    // Text not committed before this call is dropped.
    focusLost(focusChangedDirectly);
}

void KaEditText::timerCallback()
{
    // The phase also flips without focus; focusGained() sets it back, so the caret starts in its
    // bright phase.
    caretPhase = !caretPhase;
    if (focused)
        repaint();
}
