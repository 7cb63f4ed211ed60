// Shared set-up of the tool bar tests: an editor that owns a tool bar as the product editor
// does (deleting the editor deletes the tool bar), the generated skin, the file chooser and
// manual seams, and helpers to drive modal loops under the virtual display. Message
// thread.
#pragma once

#include "GuiTestEnvironment.h"
#include "KaPluginMenuBar.h"
#include "PresetTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A TestEditor holding its tool bar: the bar goes first when the editor is deleted, then the
// preset manager and the section, as in the product's editor.
class BarEditor : public TestEditor
{
public:
    explicit BarEditor(KaProcessor& processor);
    ~BarEditor() override;

    std::unique_ptr<KaBitmapFont> nameFont;
    std::unique_ptr<KaPluginMenuBar> bar;
};

// One item of a menu, sub-menus flattened in order (a sub-menu's own row has id 0).
struct MenuRow
{
    int id;
    std::string text;
    bool enabled;
    bool ticked;
    std::string subMenu; // the sub-menu the item sits in; empty on the main menu
    bool isSubMenu;
};
std::vector<MenuRow> menuRows(const juce::PopupMenu& menu, const std::string& parent = {});

class MenuBarTest : public PresetTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    BarEditor& openBarEditor();
    // Clicks button as a user does (the framework flips the toggle, then the handler runs).
    static void click(juce::Button& button);
    // The component on top of the modal stack, or null.
    static juce::Component* topModal();
    // Runs handler (which opens a menu or dialog and returns), posts action, then dispatches
    // messages until no menu or dialog is open; a watchdog ends any still open after a few
    // seconds, and the test fails for it.
    void runWithAction(const std::function<void()>& handler, std::function<void()> action);

    std::unique_ptr<BarEditor> barEditor;
    juce::File chosenFile;
    std::vector<std::pair<juce::String, bool>> chooserCalls;
    std::vector<juce::File> chooserStartFolders;
    std::vector<juce::File> launched;
    // The message boxes shown, title and text, in order.
    std::vector<std::pair<juce::String, juce::String>> messages;
    bool watchdogFired = false;
};
