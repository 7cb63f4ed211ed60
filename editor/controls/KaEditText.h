// The editable value field: shows one processor parameter as bitmap-font text and lets the
// user type a new value, with its own caret, selection and keys. Tab, Return, Escape or a
// click on the panel commit; a committed value is set on the parameter alone (the editor's
// poll reports it). While the user is editing, the parameter's own updates don't overwrite
// the typed text; when the focus moves to another component without a commit the field shows
// the parameter again. When the window itself loses the focus (in a host every click may
// move it to the host's window and back) the field keeps its edit and the keys: it gets
// them back with the window's focus, and a click on the panel meanwhile still commits.
// Message thread only.
#pragma once

#include "KaStaticText.h"

class KaProcessor;

class KaEditText : public KaStaticText, public juce::Timer
{
public:
    // Longest text the user can type.
    static constexpr int kMaxTextLength = 64;
    // Longest display text asked of the parameter.
    static constexpr int kMaxDisplayText = 128;

    // Neither font is owned; selected characters are drawn with selectionFont.
    KaEditText(KaBitmapFont* font, KaBitmapFont* selectionFont);
    ~KaEditText() override;

    void attachToParameter(KaProcessor* processor, int parameterIndex);
    void setParamIndex(int parameterIndex);
    int getParamIndex() const { return paramIndex; }
    KaProcessor* getProcessor() const { return processor; }

    // Shows the parameter's display text of its current value (unattached: nothing).
    void refresh();
    // Parses the text into the parameter (no host notification) and shows the parameter's
    // formatting of the accepted value.
    void commit();
    // Replaces the text and limits caret and selection to it. Ignored while the user is
    // editing the focused field, so a parameter update cannot overwrite what is being typed.
    virtual void setText(const juce::String& newText);

    // Anchor and caret below 0 or beyond the text mean its end; repaints on a change.
    void setSelection(int anchor, int caret);

    void moveCaretLeft();
    void moveCaretRight();
    void deleteBackward();
    void deleteForward();
    void deleteSelection();
    void insertCharacter(juce::juce_wchar c);

    bool hasSelection() const { return selectionEnd != selectionStart; }
    bool isInSelection(int index) const { return selectionStart <= index && index < selectionEnd; }
    // The character index a click at x (component coordinates) puts the caret before.
    int indexAtX(int x) const;
    // The keys of the first row of the key table: key codes 32 to 126, and text characters
    // that are digits, "-" or ".".
    static bool isTextKey(const juce::KeyPress& key);
    // Whether such a key inserts its character: printable ASCII without Ctrl, Alt or Cmd.
    static bool insertsCharacter(const juce::KeyPress& key);
    static juce::String describeKey(const juce::KeyPress& key);
    void setFocusFlag(bool on);
    void resetCaretBlink() { caretPhase = true; }

    int getCaret() const { return caret; }
    int getSelectionStart() const { return selectionStart; }
    int getSelectionEnd() const { return selectionEnd; }
    int getAnchor() const { return anchor; }
    bool isFocused() const { return focused; }
    bool getCaretPhase() const { return caretPhase; }
    // The focused field's text was changed by the user since it gained the focus or was
    // last committed (also while the window is away from the focus).
    bool isEditing() const { return (focused || suspended) && edited; }
    // The window lost the focus while this field had it: the field waits to get it back.
    bool isSuspended() const { return suspended; }
    // Ends a suspended field's wait (after a commit by a click on the panel).
    void endSuspension();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void timerCallback() override;

private:
    void limitToText();

    KaProcessor* processor = nullptr;
    int paramIndex = 0;
    bool disabledTextSet = false;
    juce::String disabledText;
    int selectionStart = 0;
    int selectionEnd = 0;
    int caret = 0;
    int blinkPeriod = 500;
    bool caretPhase = true;
    bool focused = false;
    int anchor = 0;
    KaBitmapFont* selectionFont;
    bool edited = false;
    bool suspended = false;
};
