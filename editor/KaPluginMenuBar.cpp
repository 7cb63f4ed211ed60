/*
 * Builds the plug-in's tool bar and turns its clicks into calls on the preset manager, the
 * processor and the editor. A click reaches buttonClicked after JUCE has flipped the button, so
 * the handlers correct the lit state themselves. The two menu buttons open an asynchronous menu,
 * whose result may start an asynchronous dialog; the result handlers test a SafePointer first,
 * because the tool bar can be deleted meanwhile. A timer copies the active preset name from the
 * manager to the text. Three process-wide functions let tests replace the file chooser, the
 * manual's launcher and the message box.
 */
#include "KaPluginMenuBar.h"

#include "AboutComponent.h"
#include "AboutDialog.h"
#include "KaEditor.h"
#include "KaLog.h"
#include "KaPluginPresetMgr.h"
#include "KaPreset.h"
#include "KaPresetMgr.h"
#include "KaProcessor.h"
#include "KaProcessorConfig.h"
#include "KaProductInfo.h"
#include "KaUtil.h"
#include "SaveAsDialog.h"

#if JUCE_LINUX || JUCE_MAC
#include <sys/stat.h>
#endif

namespace
{
const char* const kTag = "KaPluginMenuBar";

void logHandler(const char* name)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "%s", name);
}

// The layout rows of the nine buttons, in the order of the strips and buttons.
constexpr int kButtonRows[9] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
constexpr int kNameRow = 6;

// While this function is empty, chooseFile opens the JUCE chooser. As a function-local static it
// is built at first use, whatever the order of static initialisation.
KaPluginMenuBar::FileChooserFunction& fileChooserSeam()
{
    static KaPluginMenuBar::FileChooserFunction chooser;
    return chooser;
}

// When set, it runs in openManual instead of launchManual, and its result counts as the result of
// the opening.
KaPluginMenuBar::ManualLauncherFunction& manualLauncherSeam()
{
    static KaPluginMenuBar::ManualLauncherFunction launcher;
    return launcher;
}

// When set, it receives the title and text in showMessage, and no box is created.
KaPluginMenuBar::MessageFunction& messageSeam()
{
    static KaPluginMenuBar::MessageFunction message;
    return message;
}

bool launchManual(const juce::File& manual)
{
#if JUCE_WINDOWS
    // The shell's open verb: the registered viewer of PDF files.
    return manual.startAsProcess();
#else
    // No shell: the path is one argument of the desktop's opener. The opener is kept, so that
    // the next opening reaps the one before when it has ended (isRunning waits for it).
    static juce::ChildProcess opener;
    opener.isRunning();
    // Stream flags 0 capture no output, so there is no pipe to be read. True says that the opener
    // was started, not that a viewer showed the document.
    return opener.start(KaPluginMenuBar::manualOpenCommand(manual), 0);
#endif
}
} // namespace

// Each row holds image name, x, y, width, height and frame count. The order is shared with
// kButtonRows and with the child list in resized, so a moved row must be moved there too. Bypass
// and the two banks, which stay lit, have four frames; the buttons that spring back have two. Some
// neighbours overlap: Undo ends at 47 + 41 = 88 while Copy starts at 87. The name row has no image
// and gets no strip.
const KaPluginMenuBar::LayoutRow KaPluginMenuBar::kLayout[KaPluginMenuBar::kNumLayoutRows] = {
    {"KestrineAudio_STANDARDS_TB_BYPASS.png", 0, 0, 47, 30, 4},
    {"KestrineAudio_STANDARDS_TB_UNDO.png", 47, 0, 41, 30, 2},
    {"KestrineAudio_STANDARDS_TB_COPY.png", 87, 0, 41, 30, 2},
    {"KestrineAudio_STANDARDS_TB_CACHE_A.png", 127, 0, 21, 30, 4},
    {"KestrineAudio_STANDARDS_TB_CACHE_B.png", 147, 0, 21, 30, 4},
    {"KestrineAudio_STANDARDS_TB_PREVIOUS.png", 167, 0, 21, 30, 2},
    {"", 187, 6, 110, 18, 0},
    {"KestrineAudio_STANDARDS_TB_NEXT.png", 297, 0, 21, 30, 2},
    {"KestrineAudio_STANDARDS_TB_PRESET_2st.png", 316, 0, 41, 30, 2},
    {"KestrineAudio_STANDARDS_TB_TOOLS_2st.png", 356, 0, 41, 30, 2},
};

// A null owner also leaves the processor null; About, the manual and Preferences then do nothing.
// The font is kept as a plain pointer and read again at each timer tick, so it must outlive the
// tool bar.
KaPluginMenuBar::KaPluginMenuBar(KaPluginPresetMgr* manager, KaEditor* owner, KaBitmapFont* font)
    : presetMgr(manager), editor(owner), processor(owner != nullptr ? owner->getProcessor() : nullptr)
{
    for (size_t i = 0; i < 9; ++i)
    {
        // Strip and row numbers part after the name row: strip 5 takes row 5, but strip 6 takes
        // row 7.
        const LayoutRow& row = layout[kButtonRows[i]];
        strips[i] = std::make_unique<KaFilmstripImage>(KaUtil::getSkinImageFile(row.imageName), row.frames,
                                                       KaUtil::getSkinTwinFile(row.imageName));
    }

    nameFont = font;
    nameText = std::make_unique<KaStaticText>(nameFont);
    nameText->setJustification(KaStaticText::kCentre, KaStaticText::kCentre);

    bypassButton = std::make_unique<KaImageButton>(juce::String());
    undoButton = std::make_unique<KaImageButton>(juce::String());
    copyButton = std::make_unique<KaImageButton>(juce::String());
    bankAButton = std::make_unique<KaImageButton>(juce::String());
    bankBButton = std::make_unique<KaImageButton>(juce::String());
    previousButton = std::make_unique<KaImageButton>(juce::String());
    nextButton = std::make_unique<KaImageButton>(juce::String());
    presetButton = std::make_unique<KaPresetMenuButton>(juce::String());
    toolsButton = std::make_unique<KaImageButton>(juce::String());

    addButton(*bypassButton, *strips[0]);
    addButton(*undoButton, *strips[1]);
    addButton(*copyButton, *strips[2]);
    addButton(*bankAButton, *strips[3]);
    addButton(*bankBButton, *strips[4]);
    addButton(*previousButton, *strips[5]);
    addAndMakeVisible(nameText.get());
    addButton(*nextButton, *strips[6]);
    addButton(*presetButton, *strips[7]);
    addButton(*toolsButton, *strips[8]);
    // The two menu buttons act on the press, so the menu opens without waiting for the mouse to be
    // released.
    presetButton->setTriggeredOnMouseDown(true);
    toolsButton->setTriggeredOnMouseDown(true);

    // dontSendNotification, here and in the handlers, keeps a state set by code from coming back
    // through buttonClicked as if it were a click.
    bankAButton->setToggleState(true, juce::dontSendNotification);
    // Started last, because a tick reads the name text and its font.
    startTimer(kTimerPeriodMs);
}

KaPluginMenuBar::~KaPluginMenuBar()
{
    // No tick may run on a half-destroyed tool bar, and a dialog it runs must not outlive it:
    // it ends, and its result handler finds the tool bar gone.
    stopTimer();
    if (auto* dialog = activeDialog.getComponent())
        dialog->exitModalState(0);
    // A menu is not ended by its target's deletion: it is the one menu open (it is modal), so
    // closing every open menu closes just it, and its deletion check makes it return 0.
    if (menuShowing)
        juce::PopupMenu::dismissAllActiveMenus();
    // The members are destroyed after this body, so the buttons still exist here and can drop
    // their pointer to the tool bar.
    for (KaImageButton* button : std::initializer_list<KaImageButton*>{toolsButton.get(), presetButton.get(), nextButton.get(), previousButton.get(),
                         bankBButton.get(), bankAButton.get(), copyButton.get(), undoButton.get(),
                         bypassButton.get()})
        button->removeListener(this);
}

// The button is given the address of the strip, so the strip has to stay in place while the button
// can paint.
void KaPluginMenuBar::addButton(KaImageButton& button, KaFilmstripImage& strip)
{
    addAndMakeVisible(&button);
    button.addListener(this);
    button.setImage(&strip);
    // JUCE flips the state before it reports the click. The handlers therefore see the new state,
    // and those of the momentary buttons have to switch it off again.
    button.setClickingTogglesState(true);
}

void KaPluginMenuBar::paint(juce::Graphics&)
{
    // The editor's background shows through; the children draw themselves.
}

void KaPluginMenuBar::resized()
{
    // In the row order of the layout table, with the name text as the seventh entry; a swap here
    // would put a child into another one's place.
    juce::Component* children[kNumLayoutRows] = {bypassButton.get(), undoButton.get(), copyButton.get(),
                                                 bankAButton.get(), bankBButton.get(), previousButton.get(),
                                                 nameText.get(), nextButton.get(), presetButton.get(),
                                                 toolsButton.get()};
    for (int i = 0; i < kNumLayoutRows; ++i)
        children[i]->setBounds(layout[i].x, layout[i].y, layout[i].width, layout[i].height);
}

// Null when there is no manager or when it has no sections, so callers test the result before use.
KaPresetMgr* KaPluginMenuBar::mainPresetMgr() const
{
    return presetMgr != nullptr && presetMgr->getNumPresetMgrs() > 0 ? presetMgr->getMainPresetMgr() : nullptr;
}

void KaPluginMenuBar::buttonClicked(juce::Button* button)
{
    if (button == bypassButton.get())
        doBypassButton();
    else if (button == undoButton.get())
        doUndoButton();
    else if (button == copyButton.get())
        doCopyButton();
    else if (button == bankAButton.get())
        doBankAButton();
    else if (button == bankBButton.get())
        doBankBButton();
    else if (button == previousButton.get())
        doLeftArrowButton();
    else if (button == nextButton.get())
        doRightArrowButton();
    else if (button == presetButton.get())
        doPresetButton();
    else if (button == toolsButton.get())
        doToolsButton();
}

void KaPluginMenuBar::doBypassButton()
{
    logHandler("doBypassButton");
    // The parameter is the reverse of the button: lit means bypassed and writes 0, unlit writes 1.
    // A negative index marks a product without such a parameter; the click then changes just the
    // button.
    if (presetMgr != nullptr && kKaProductInfo.bypassIndex >= 0)
        presetMgr->setParamValue(kKaProductInfo.bypassIndex, bypassButton->getToggleState() ? 0.0f : 1.0f);
}

void KaPluginMenuBar::doUndoButton()
{
    logHandler("doUndoButton");
    if (presetMgr != nullptr)
        presetMgr->Undo();
    // Undo is a momentary action, so the state that the click switched on is taken back, even
    // without a manager.
    undoButton->setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::doCopyButton()
{
    logHandler("doCopyButton");
    if (presetMgr != nullptr)
        presetMgr->copyBank();
    copyButton->setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::doBankAButton()
{
    logHandler("doBankAButton");
    // Read before selectBankA, which would otherwise make the answer always false.
    const bool changed = presetMgr != nullptr && presetMgr->getActiveBank() != 0;
    if (changed)
        presetMgr->selectBankA();
    // A click on the bank that is already lit has just switched it off. Setting it on again makes
    // the pair act like radio buttons: with A active, clicking A changes nothing.
    bankAButton->setToggleState(true, juce::dontSendNotification);
    if (changed)
        bankBButton->setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::doBankBButton()
{
    logHandler("doBankBButton");
    // The mirror of doBankAButton: the bank is compared with 1 before the switch, and A goes off
    // just when B really takes over.
    const bool changed = presetMgr != nullptr && presetMgr->getActiveBank() != 1;
    if (changed)
        presetMgr->selectBankB();
    bankBButton->setToggleState(true, juce::dontSendNotification);
    if (changed)
        bankAButton->setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::doLeftArrowButton()
{
    logHandler("doLeftArrowButton");
    // Without a main section the arrow does nothing but spring back.
    if (auto* section = mainPresetMgr())
        section->prevPreset();
    previousButton->setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::doRightArrowButton()
{
    logHandler("doRightArrowButton");
    if (auto* section = mainPresetMgr())
        section->nextPreset();
    nextButton->setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::timerCallback()
{
    if (presetMgr == nullptr)
        return;
    // The sections refresh their names before the active bank's name is read below.
    for (int i = 0; i < presetMgr->getNumPresetMgrs(); ++i)
        presetMgr->getPresetMgr(i)->updatePresetName();
    const juce::String name = KaPresetMgr::nameToText(presetMgr->getActiveBankName());
    const juce::String shown = fitName(name, nameFont, nameText->getWidth());
    // Logged on a change alone, since this runs at each tick. The old name is the text as shown,
    // perhaps shortened; the new one is the full name.
    if (shown != nameText->getText() && KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "preset name changing from %s to %s", nameText->getText().toRawUTF8(), name.toRawUTF8());
    nameText->setText(shown);
    // A shortened name is still there in full, as the text's tooltip.
    nameText->setTooltip(shown != name ? name : juce::String());
}

// Shortens a name to the given pixel width but keeps a trailing '*' visible. With 10 pixels per
// character and a width of 90, "Long Name*" needs 100: the tail "...*" takes 40, which leaves 5
// characters, "Long ", and trimming the space gives "Long...*".
juce::String KaPluginMenuBar::fitName(const juce::String& name, const KaBitmapFont* font, int width)
{
    if (font == nullptr || font->getStringWidth(name) <= width)
        return name;
    const bool marked = name.endsWithChar('*');
    const juce::String mark = marked ? "*" : "";
    const juce::String base = marked ? name.dropLastCharacters(1) : name;
    const juce::String tail = "..." + mark;
    // The longest start of the name that fits before "..." and the mark.
    int keep = base.length();
    // Measures the whole candidate each time, because characters of a bitmap font can differ in
    // width. If the tail alone is too wide, the loop stops at 0 and the tail is returned although
    // it does not fit.
    while (keep > 0 && font->getStringWidth(base.substring(0, keep) + tail) > width)
        --keep;
    return base.substring(0, keep).trimEnd() + tail;
}

// Changes just the light and writes no parameter, so it can follow a value set elsewhere without
// writing it back. As in doBypassButton, on means bypassed.
void KaPluginMenuBar::setBypassButtonState(bool on)
{
    bypassButton->setToggleState(on, juce::dontSendNotification);
}

void KaPluginMenuBar::centreNameVertically()
{
    nameText->centreVertically();
    nameText->repaint();
}

void KaPluginMenuBar::centreNameHorizontally()
{
    nameText->centreHorizontally();
    nameText->repaint();
}

// ---- Menus ----

int KaPluginMenuBar::presetMenuId(int presetIndex)
{
    // A negative index has no item, and presetIndexForMenuId maps the -1 back to -1.
    if (presetIndex < 0)
        return -1;
    // Index 0 becomes id 1, because a menu reports 0 when it is dismissed. Index kMaxPresetId - 1
    // gets the last low id, kMaxPresetId; the next index jumps to kExtraPresetIdBase +
    // kMaxPresetId. The ids between stand for no preset, and the commands must lie there.
    return presetIndex < kMaxPresetId ? presetIndex + 1 : kExtraPresetIdBase + presetIndex;
}

// The exact inverse of presetMenuId; a change to one range has to be made in both methods.
int KaPluginMenuBar::presetIndexForMenuId(int id)
{
    if (id >= 1 && id <= kMaxPresetId)
        return id - 1;
    // The first high id is the base plus kMaxPresetId, not the base itself, since the index is
    // added whole. Subtracting the base gives it back.
    if (id >= kExtraPresetIdBase + kMaxPresetId)
        return id - kExtraPresetIdBase;
    // Covers 0 for a dismissed menu and the command ids, which presetMenuCallback then compares
    // one by one.
    return -1;
}

juce::PopupMenu KaPluginMenuBar::buildPresetMenu() const
{
    juce::PopupMenu menu;
    const KaPresetMgr* section = mainPresetMgr();
    if (section == nullptr)
        return menu;
    const int numFactory = section->getNumFactoryPresets();
    const int numUser = section->getNumUserPresets();
    // A modified preset no longer matches its stored form, so -1 is used, which equals no index
    // and leaves all items unticked.
    const int tick = section->isModified() ? -1 : section->getCurPreset();

    juce::PopupMenu factory;
    for (int i = 0; i < numFactory; ++i)
    {
        // A null preset still gets an item with an empty name. Leaving it out would not shift the
        // ids, which come from the index, but the entry would vanish.
        const KaPreset* preset = section->getPreset(i);
        factory.addItem(presetMenuId(i), KaPresetMgr::nameToText(preset != nullptr ? preset->name : ""), true,
                        i == tick);
    }
    // User presets continue the numbering after the factory ones: with 10 factory presets, user
    // preset 2 has index 12 and so, within the low range, id 13.
    juce::PopupMenu user;
    const juce::Array<KaPreset*>& userPresets = section->getUserPresets();
    for (int j = 0; j < numUser; ++j)
    {
        const KaPreset* preset = userPresets[j];
        user.addItem(presetMenuId(numFactory + j), KaPresetMgr::nameToText(preset != nullptr ? preset->name : ""),
                     true, numFactory + j == tick);
    }

    const char* shown = section->getPresetName();
    // Save overwrites the current preset, so it needs a user preset with a name and a change to
    // store. With 10 factory presets, index 9 cannot be saved this way, while index 10 can once it
    // is modified.
    const bool canSave =
        section->getCurPreset() >= numFactory && shown != nullptr && *shown != '\0' && section->isModified();
    menu.addSubMenu("Factory", factory, true);
    menu.addSubMenu("User", user, true);
    menu.addItem(kSaveAsId, "Save As...", true, false);
    menu.addItem(kSaveId, "Save", canSave, false);
    menu.addItem(kImportId, "Import...", true, false);
    menu.addItem(kExportId, "Export...", true, false);
    menu.addItem(kManagerId, "User Preset Manager", numUser > 0, false);
    return menu;
}

juce::PopupMenu KaPluginMenuBar::buildToolsMenu()
{
    juce::PopupMenu menu;
    menu.addItem(kAboutId, "About", true, false);
    menu.addItem(kManualId, "Open User Manual", true, false);
    menu.addItem(kPrefsId, "Preferences", true, false);
    return menu;
}

// Returns at once, and onResult runs later with the chosen id, or 0 for none. Callers may capture
// a plain this in onResult, because it is called only after the tool bar has been found alive.
void KaPluginMenuBar::showMenuAt(juce::PopupMenu menu, juce::Button& button, std::function<void(int)> onResult)
{
    juce::Component::SafePointer<KaPluginMenuBar> self(this);
    // The menu ends with 0 when the tool bar goes while it is open.
    menuShowing = true;
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&button).withDeletionCheck(*this),
                       [self, onResult = std::move(onResult)](int id) {
                           // Must come before any member is touched: the tool bar may have been
                           // deleted while the menu was open.
                           if (self == nullptr)
                               return;
                           // Cleared before onResult, so that the destructor does not dismiss
                           // menus for one that has already ended.
                           self->menuShowing = false;
                           if (onResult)
                               onResult(id);
                       });
}

// Ends the lit state that the click began. A menu command calls it at once when its work is done,
// or from the result handler of its dialog.
void KaPluginMenuBar::releaseButton(juce::Button& button)
{
    button.setToggleState(false, juce::dontSendNotification);
}

void KaPluginMenuBar::doPresetButton()
{
    logHandler("doPresetButton");
    showMenuAt(buildPresetMenu(), *presetButton, [this](int id) { presetMenuCallback(id); });
}

void KaPluginMenuBar::presetMenuCallback(int id)
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "presetMenuCallback %d", id);
    // Presets are decoded first, so a command id that fell into a preset range would select a
    // preset instead of running its command.
    const int presetIndex = presetIndexForMenuId(id);
    if (presetIndex >= 0)
    {
        if (auto* section = mainPresetMgr())
            section->selectPreset(presetIndex);
    }
    else if (id == kSaveAsId)
        return doSavePresetAs(); // the button goes off when the dialog closes
    else if (id == kSaveId)
        doSavePreset();
    else if (id == kImportId)
        return doImportPresets();
    else if (id == kExportId)
        return doExportPresets();
    else if (id == kManagerId)
    {
        // The manager window reports its end through the callback, so this path returns without
        // releasing the button. With no section there is no window, and control falls through to
        // the release below.
        if (auto* section = mainPresetMgr())
        {
            juce::Component::SafePointer<KaPluginMenuBar> self(this);
            section->runUserPresetManager([self] {
                if (self != nullptr)
                    self->releaseButton(*self->presetButton);
            });
            return;
        }
    }
    releaseButton(*presetButton);
}

void KaPluginMenuBar::doSavePresetAs()
{
    // A cancelled dialog arrives with ok false: nothing is stored, but the button is released all
    // the same. The plain this relies on the test made in runSaveAsDialog.
    runSaveAsDialog([this](bool ok, const juce::String& name) {
        // Stored as the bytes of the name's UTF-8 form.
        if (ok && presetMgr != nullptr)
            presetMgr->saveCurPresetAs(name.toRawUTF8());
        releaseButton(*presetButton);
    });
}

void KaPluginMenuBar::doSavePreset()
{
    if (presetMgr != nullptr)
        presetMgr->saveCurPreset();
}

void KaPluginMenuBar::runSaveAsDialog(PresetNameDialog::ResultFunction onResult)
{
    juce::Component::SafePointer<KaPluginMenuBar> self(this);
    // The dialog is remembered so that the destructor can end it if the tool bar goes first.
    activeDialog = PresetNameDialog::launch(std::make_unique<SaveAsDialog>(),
                                            [self, onResult = std::move(onResult)](bool ok, const juce::String& name) {
                                                if (self == nullptr)
                                                    return;
                                                // Forgotten before onResult runs, so that a dialog
                                                // opened from there would not have its entry wiped.
                                                self->activeDialog = nullptr;
                                                if (onResult)
                                                    onResult(ok, name);
                                            });
}

// Prefers the folder of the last choice; an empty File means none is remembered, and the folder of
// the user preset file is used.
juce::File KaPluginMenuBar::getChooserStartFolder() const
{
    if (processor != nullptr)
    {
        const juce::File last = processor->getPresetFileFolder();
        if (last != juce::File())
            return last;
    }
    return juce::File(KaUtil::getUserPresetFile(kKaProductInfo.productName)).getParentDirectory();
}

// onChosen is also called for a cancelled choice, with an empty File, so that callers can release
// their button. They have to test for it before using the file.
void KaPluginMenuBar::chooseFile(const juce::String& title, bool forSave, ChooserDoneFunction onChosen)
{
    juce::Component::SafePointer<KaPluginMenuBar> self(this);
    // Shared by the JUCE chooser and the test function, so both remember the folder and pass on
    // the result alike.
    auto finish = [self, onChosen = std::move(onChosen)](const juce::File& chosen) {
        if (self == nullptr)
            return;
        // A cancelled choice leaves the remembered folder as it was.
        if (chosen != juce::File() && self->processor != nullptr)
            self->processor->setPresetFileFolder(chosen.getParentDirectory());
        if (onChosen)
            onChosen(chosen);
    };
    const juce::File start = getChooserStartFolder();
    if (auto& seam = fileChooserSeam())
    {
        seam(title, forSave, start, std::move(finish));
        return;
    }
    // Kept in a member because launchAsync returns at once, and a local chooser would be destroyed
    // before the user could answer.
    fileChooser = std::make_unique<juce::FileChooser>(title, start, "*");
    const int flags = forSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                    juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // getResult gives an empty File when the dialog is cancelled, which is the case finish tests
    // for.
    fileChooser->launchAsync(flags, [finish](const juce::FileChooser& chooser) { finish(chooser.getResult()); });
}

void KaPluginMenuBar::doImportPresets()
{
    chooseFile("Select file to open", false, [this](const juce::File& file) {
        // One read-modify-write of the user preset file: presets another window saved
        // meanwhile are kept.
        if (file != juce::File() && presetMgr != nullptr)
            presetMgr->importPresetFile(file);
        releaseButton(*presetButton);
    });
}

void KaPluginMenuBar::doExportPresets()
{
    // The chooser has already asked about overwriting an existing file, so the write follows
    // without another question.
    chooseFile("Save file as", true, [this](const juce::File& file) {
        if (file != juce::File() && presetMgr != nullptr)
            presetMgr->writePresetFile(file);
        releaseButton(*presetButton);
    });
}

void KaPluginMenuBar::doToolsButton()
{
    logHandler("doToolsButton");
    showMenuAt(buildToolsMenu(), *toolsButton, [this](int id) { toolsMenuCallback(id); });
}

// About and Preferences return early, since their dialogs release the button when they close. The
// manual opens without a result handler, so it falls through to the release, as does 0 for a
// dismissed menu.
void KaPluginMenuBar::toolsMenuCallback(int id)
{
    if (id == kAboutId)
        return doAbout(); // the button goes off when the dialog closes
    if (id == kManualId)
        doOpenManual();
    else if (id == kPrefsId)
        return doPrefs();
    releaseButton(*toolsButton);
}

void KaPluginMenuBar::doAbout()
{
    logHandler("doAbout");
    // No dialog will open to release the button later, so it is released here.
    if (processor == nullptr)
        return releaseButton(*toolsButton);
    juce::Component::SafePointer<KaPluginMenuBar> self(this);
    auto* dialog = new AboutDialog();
    dialog->showContent(new AboutComponent(*processor));
    // Set before launch, so that the handler's reset to null comes after it and no ended dialog
    // stays recorded.
    activeDialog = dialog;
    dialog->launch([self](int) {
        if (self == nullptr)
            return;
        self->activeDialog = nullptr;
        self->releaseButton(*self->toolsButton);
    });
}

void KaPluginMenuBar::doOpenManual()
{
    logHandler("doOpenManual");
    if (processor == nullptr || processor->getConfig() == nullptr)
        return;
    const juce::File manual = processor->getConfig()->getManualFile();
    // A bare false does not say what went wrong, so the file is examined again for the message: an
    // openable one means that the launch failed. A folder named "Guide.pdf" gets the text for a
    // missing manual.
    if (openManual(manual))
        return;
    // Say why nothing opened rather than doing nothing.
    showMessage(kManualMessageTitle,
                isOpenableManual(manual) ? manualNotOpenedMessage(manual) : noManualMessage(manual));
}

// The name and folder come from the file that was tried: for /docs/Guide.pdf the text names
// "Guide.pdf" and "/docs".
juce::String KaPluginMenuBar::noManualMessage(const juce::File& manual)
{
    return "No user manual was found.\n\nIt is looked for as \"" + manual.getFileName() + "\" in\n" +
           manual.getParentDirectory().getFullPathName() +
           "\nand then in the plug-in's bundle, in the folder Contents/Resources.";
}

juce::String KaPluginMenuBar::manualNotOpenedMessage(const juce::File& manual)
{
    return "The user manual could not be opened:\n" + manual.getFullPathName() +
           "\n\nA program that shows PDF files is needed.";
}

void KaPluginMenuBar::showMessage(const juce::String& title, const juce::String& text)
{
    if (messageSeam())
    {
        messageSeam()(title, text);
        return;
    }
    // Entered modally with no loop of its own: this returns at once, and the box deletes
    // itself when dismissed. The destructor dismisses it with the tool bar (activeDialog).
    auto* box = new juce::AlertWindow(title, text, juce::MessageBoxIconType::InfoIcon, this);
    // Return and Escape both press the single button, so the box can be dismissed from the
    // keyboard.
    box->addButton(TRANS("OK"), 0, juce::KeyPress(juce::KeyPress::returnKey),
                   juce::KeyPress(juce::KeyPress::escapeKey));
    activeDialog = box;
    // The last argument makes the box delete itself. No callback has to clear activeDialog,
    // because a SafePointer turns null when its component is deleted.
    box->enterModalState(true, nullptr, true);
}

bool KaPluginMenuBar::isOpenableManual(const juce::File& file)
{
    // The extension is compared without case and must come last: "Guide.PDF" passes,
    // "guide.pdf.sh" does not.
    if (file == juce::File() || !file.getFileName().endsWithIgnoreCase(".pdf"))
        return false;
#if JUCE_LINUX || JUCE_MAC
    struct stat info;
    // stat follows links, so a link to a regular file passes, while a folder, a device or a pipe
    // with a .pdf name fails. JUCE's existsAsFile rules out just folders here.
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
#else
    return file.existsAsFile();
#endif
}

juce::StringArray KaPluginMenuBar::manualOpenCommand(const juce::File& file)
{
    // Separate array elements need no quoting: a path such as "/docs/My Guide.pdf" stays one
    // argument despite its space.
    return {"xdg-open", file.getFullPathName()};
}

// Tests existence, then the kind of file, and only then launches. Each failure is logged and gives
// false; a missing manual counts as information, a refused or failed one as an error.
bool KaPluginMenuBar::openManual(const juce::File& file)
{
    if (file == juce::File() || !file.exists())
    {
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo(kTag, "doOpenManual: no manual at %s", file.getFullPathName().toRawUTF8());
        return false;
    }
    if (!isOpenableManual(file))
    {
        // Only a document goes to the viewer: never a folder, a device or a program.
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "doOpenManual: %s is not a regular .pdf file, not opened",
                       file.getFullPathName().toRawUTF8());
        return false;
    }
    const bool opened = manualLauncherSeam() ? manualLauncherSeam()(file) : launchManual(file);
    if (!opened && KaLogGetLevel() >= kKaLogError)
        KaLogError(kTag, "doOpenManual: could not open %s", file.getFullPathName().toRawUTF8());
    return opened;
}

void KaPluginMenuBar::doPrefs()
{
    logHandler("doPrefs");
    if (processor == nullptr)
        return releaseButton(*toolsButton);
    // The Alt key is read now, while the menu choice is being handled; by the time the dialog
    // answers it would tell nothing about that choice.
    const bool showLogging = juce::ModifierKeys::currentModifiers.isAltDown();
    juce::Component::SafePointer<KaPluginMenuBar> self(this);
    processor->showPreferences(showLogging, [self](bool accepted) {
        if (self == nullptr)
            return;
        // After a cancel the window keeps its settings. The editor is tested separately, since the
        // tool bar can be built without one.
        if (accepted && self->editor != nullptr)
            self->editor->readPreferences();
        self->releaseButton(*self->toolsButton);
    });
}

// The function is static and stays set for all later tool bars; passing an empty one brings the
// real chooser back.
void KaPluginMenuBar::setFileChooserForTesting(FileChooserFunction chooser)
{
    fileChooserSeam() = std::move(chooser);
}

// An empty launcher restores launchManual. The tests in openManual still come first, so a
// replacement sees just files that passed them.
void KaPluginMenuBar::setManualLauncherForTesting(ManualLauncherFunction launcher)
{
    manualLauncherSeam() = std::move(launcher);
}

// An empty function restores the real message box.
void KaPluginMenuBar::setMessageForTesting(MessageFunction message)
{
    messageSeam() = std::move(message);
}
