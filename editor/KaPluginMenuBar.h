// The tool bar along the top of the plug-in window: bypass, undo, copy, banks A and B,
// previous and next preset, the current preset's name, and the preset and tools menus with
// the file choosers and dialogs they lead to (Save As, Import, Export, the user preset
// manager, About, the manual, the preferences). A 100 ms timer runs the preset lists' name
// check and shows the active bank's name. Every menu, chooser and dialog is asynchronous: it
// opens, the handler returns to the host's run loop (a loop nested in it would freeze the
// host), and the result handler runs when the user has chosen. The host may delete the
// window meanwhile, so each result handler checks that the tool bar still exists before it
// touches anything. Message thread only.
#pragma once

#include "KaBitmapFont.h"
#include "KaFilmstripImage.h"
#include "KaImageButton.h"
#include "KaPresetMenuButton.h"
#include "KaStaticText.h"
#include "PresetNameDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class KaEditor;
class KaPluginPresetMgr;
class KaPresetMgr;
class KaProcessor;

class KaPluginMenuBar : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    // One element of the tool bar: its skin image, rectangle and frame count.
    struct LayoutRow
    {
        const char* imageName;
        int x, y, width, height;
        int frames;
    };
    static constexpr int kNumLayoutRows = 10;
    static const LayoutRow kLayout[kNumLayoutRows];
    static constexpr int kTimerPeriodMs = 100;

    // Preset menu ids: presets 1 .. 999 are index + 1; the commands follow. A user list too
    // long for that range continues in a range of its own, so no preset meets a command.
    static constexpr int kMaxPresetId = 999;
    static constexpr int kSaveAsId = 1000;
    static constexpr int kSaveId = 1001;
    static constexpr int kImportId = 1002;
    static constexpr int kExportId = 1003;
    static constexpr int kManagerId = 1004;
    static constexpr int kExtraPresetIdBase = 100000;
    // Tools menu ids.
    static constexpr int kAboutId = 1;
    static constexpr int kManualId = 4;
    static constexpr int kPrefsId = 5;

    // editor and nameFont are not owned and outlive the tool bar.
    KaPluginMenuBar(KaPluginPresetMgr* presetMgr, KaEditor* editor, KaBitmapFont* nameFont);
    ~KaPluginMenuBar() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

    // Sets the bypass button without running its handler (the editor follows "Enable").
    void setBypassButtonState(bool on);
    void centreNameVertically();
    void centreNameHorizontally();

    // Button handlers.
    void doBypassButton();
    void doUndoButton();
    void doCopyButton();
    void doBankAButton();
    void doBankBButton();
    void doLeftArrowButton();
    void doRightArrowButton();
    void doPresetButton();
    void doToolsButton();

    // The name as the name text shows it in width pixels of font: a name too wide is cut
    // and ends in "...", before its modified mark "*" when it has one, so the mark always
    // shows.
    static juce::String fitName(const juce::String& name, const KaBitmapFont* font, int width);

    // The menus, built afresh from the main preset list on every press.
    juce::PopupMenu buildPresetMenu() const;
    static juce::PopupMenu buildToolsMenu();
    // The menu id of preset index (factory presets first), and back; -1 when id is no preset.
    static int presetMenuId(int presetIndex);
    static int presetIndexForMenuId(int id);

    // The result handlers of the two menus. A command that opens a dialog or a chooser
    // leaves the button on until it closes.
    void presetMenuCallback(int id);
    void doSavePresetAs();
    void doSavePreset();
    void doImportPresets();
    void doExportPresets();
    // Opens the Save As dialog and returns; onResult runs when it closes (OK and the entered
    // text, or false), unless the tool bar is gone by then.
    void runSaveAsDialog(PresetNameDialog::ResultFunction onResult);
    void toolsMenuCallback(int id);
    void doAbout();
    void doOpenManual();
    void doPrefs();

    // The manual is opened only when it is a regular file whose name ends in ".pdf" (any
    // case); anything else is logged and left alone. True when it was handed to the viewer.
    static bool isOpenableManual(const juce::File& file);
    static bool openManual(const juce::File& file);
    // The argument list that opens the manual on Linux (no shell between).
    static juce::StringArray manualOpenCommand(const juce::File& file);
    // The small message "Open User Manual" shows when it opened nothing: no manual found, or
    // the viewer could not be started.
    static constexpr const char* kManualMessageTitle = "User Manual";
    static juce::String noManualMessage(const juce::File& manual);
    static juce::String manualNotOpenedMessage(const juce::File& manual);

    // The folder Import and Export start in: the one used last (the preferences'
    // "PresetFileFolder"), else the user preset file's folder.
    juce::File getChooserStartFolder() const;

    // Test seams. The chooser gets the title, whether it saves and the folder it starts in,
    // and returns at once; it calls done later with the chosen file, or with an empty File
    // when cancelled. The launcher gets a manual that passed the checks. An empty function
    // restores the real one.
    using ChooserDoneFunction = std::function<void(const juce::File& chosen)>;
    using FileChooserFunction = std::function<void(const juce::String& title, bool forSave,
                                                   const juce::File& startFolder, ChooserDoneFunction done)>;
    using ManualLauncherFunction = std::function<bool(const juce::File& manual)>;
    static void setFileChooserForTesting(FileChooserFunction chooser);
    static void setManualLauncherForTesting(ManualLauncherFunction launcher);
    // The message seam gets the title and text of a message box in place of the box.
    using MessageFunction = std::function<void(const juce::String& title, const juce::String& text)>;
    static void setMessageForTesting(MessageFunction message);

    KaImageButton* getBypassButton() const { return bypassButton.get(); }
    KaImageButton* getUndoButton() const { return undoButton.get(); }
    KaImageButton* getCopyButton() const { return copyButton.get(); }
    KaImageButton* getBankAButton() const { return bankAButton.get(); }
    KaImageButton* getBankBButton() const { return bankBButton.get(); }
    KaImageButton* getPreviousButton() const { return previousButton.get(); }
    KaImageButton* getNextButton() const { return nextButton.get(); }
    KaPresetMenuButton* getPresetButton() const { return presetButton.get(); }
    KaImageButton* getToolsButton() const { return toolsButton.get(); }
    KaStaticText* getNameText() const { return nameText.get(); }
    const KaFilmstripImage& getStrip(int index) const { return *strips[(size_t) index]; }

private:
    KaPresetMgr* mainPresetMgr() const;
    // Shows menu at button and returns; onResult gets the id (0 when dismissed), unless the
    // tool bar was deleted meanwhile.
    void showMenuAt(juce::PopupMenu menu, juce::Button& button, std::function<void(int)> onResult);
    // Opens the chooser and returns; onChosen gets the file (empty when cancelled), unless
    // the tool bar was deleted meanwhile. A chosen file's folder is remembered.
    void chooseFile(const juce::String& title, bool forSave, ChooserDoneFunction onChosen);
    void releaseButton(juce::Button& button);
    // An asynchronous message box with an OK button, placed over the tool bar; the host's
    // loop keeps running while it is up, and it goes when the tool bar goes.
    void showMessage(const juce::String& title, const juce::String& text);
    void addButton(KaImageButton& button, KaFilmstripImage& strip);

    const LayoutRow* layout = kLayout;
    KaPluginPresetMgr* presetMgr = nullptr; // not owned
    KaEditor* editor = nullptr;             // not owned; owns this tool bar
    KaProcessor* processor = nullptr;       // not owned
    std::unique_ptr<KaFilmstripImage> strips[9];
    KaBitmapFont* nameFont = nullptr; // not owned
    std::unique_ptr<KaStaticText> nameText;
    std::unique_ptr<KaImageButton> bypassButton;
    std::unique_ptr<KaImageButton> undoButton;
    std::unique_ptr<KaImageButton> copyButton;
    std::unique_ptr<KaImageButton> bankAButton;
    std::unique_ptr<KaImageButton> bankBButton;
    std::unique_ptr<KaImageButton> previousButton;
    std::unique_ptr<KaImageButton> nextButton;
    std::unique_ptr<KaPresetMenuButton> presetButton;
    std::unique_ptr<KaImageButton> toolsButton;
    // The dialog a handler of this tool bar opened and that is still up; the destructor ends
    // it (its result handler then finds the tool bar gone).
    juce::Component::SafePointer<juce::Component> activeDialog;
    // The open file chooser; deleting it ends its dialog.
    std::unique_ptr<juce::FileChooser> fileChooser;
    // A menu of this tool bar is open.
    bool menuShowing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KaPluginMenuBar)
};
