#include "MenuBarTestSupport.h"

#include "KaUtil.h"
#include "MenuBarTestPaths.h"

BarEditor::BarEditor(KaProcessor& owner) : TestEditor(owner)
{
    // The image is found through the skin folders, so these must be set before an editor is built.
    nameFont = std::make_unique<KaBitmapFont>(KaUtil::getSkinImageFile("KestrineAudio_STANDARDS_displayfont_blue.png"));
    bar = std::make_unique<KaPluginMenuBar>(manager.get(), this, nameFont.get());
    addAndMakeVisible(bar.get());
    bar->setBounds(0, 0, 561, 30);
}

BarEditor::~BarEditor()
{
    // The bar was given plain pointers to the manager and the font, so it goes while both still
    // exist.
    bar.reset();
}

std::vector<MenuRow> menuRows(const juce::PopupMenu& menu, const std::string& parent)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        const bool isSub = item.subMenu != nullptr;
        rows.push_back({item.itemID, item.text.toStdString(), item.isEnabled, item.isTicked, parent, isSub});
        // Rows come depth first: a submenu's own row, then its contents with that row's text as
        // parent.
        if (isSub)
            for (const MenuRow& row : menuRows(*item.subMenu, item.text.toStdString()))
                rows.push_back(row);
    }
    return rows;
}

namespace
{
class ModalWatchdog : public juce::Timer
{
public:
    explicit ModalWatchdog(bool& fired) : fired(fired) {}
    void timerCallback() override
    {
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0))
        {
            fired = true;
            modal->exitModalState(-99);
        }
        // The timer keeps running, so nested modal loops are ended one per tick.
        juce::PopupMenu::dismissAllActiveMenus();
    }

private:
    bool& fired;
};
} // namespace

void MenuBarTest::SetUp()
{
    PresetTest::SetUp();
    if (!guiAvailable())
        GTEST_SKIP() << guiUnavailableReason();
    KaUtil::setSkinFoldersForTesting(juce::File(ORVANTO_SKIN_DIR), {});
    KaPluginMenuBar::setFileChooserForTesting([this](const juce::String& title, bool forSave,
                                                     const juce::File& startFolder,
                                                     KaPluginMenuBar::ChooserDoneFunction done) {
        chooserCalls.emplace_back(title, forSave);
        chooserStartFolders.push_back(startFolder);
        // The user picks later, as a real chooser's does: the handler has returned by then.
        juce::MessageManager::callAsync([done, file = chosenFile] { done(file); });
    });
    KaPluginMenuBar::setManualLauncherForTesting([this](const juce::File& manual) {
        launched.push_back(manual);
        return true;
    });
    KaPluginMenuBar::setMessageForTesting([this](const juce::String& title, const juce::String& text) {
        messages.emplace_back(title, text);
    });
    // No manual unless a test puts one: the folders are the test's own, both empty.
    KaUtil::setManualFoldersForTesting(home.getChildFile("manual-common"), home.getChildFile("manual-bundle"));
}

void MenuBarTest::TearDown()
{
    barEditor.reset();
    KaPluginMenuBar::setFileChooserForTesting({});
    KaPluginMenuBar::setManualLauncherForTesting({});
    KaPluginMenuBar::setMessageForTesting({});
    KaUtil::setManualFoldersForTesting({}, {});
    KaUtil::setSkinFoldersForTesting({}, {});
    PresetTest::TearDown();
}

BarEditor& MenuBarTest::openBarEditor()
{
    processors.push_back(createProcessor());
    barEditor = std::make_unique<BarEditor>(*processors.back());
    return *barEditor;
}

void MenuBarTest::click(juce::Button& button)
{
    // triggerClick posts the click; it runs as a real one does: toggle flip, then listeners.
    button.triggerClick();
    runMessagesFor(20);
}

juce::Component* MenuBarTest::topModal()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent(0);
}

void MenuBarTest::runWithAction(const std::function<void()>& handler, std::function<void()> action)
{
    ModalWatchdog watchdog(watchdogFired);
    watchdog.startTimer(4000);
    handler();
    juce::MessageManager::callAsync(std::move(action));
    runMessagesUntilNoModals(6000);
    watchdog.stopTimer();
    EXPECT_FALSE(watchdogFired) << "a menu or dialog had to be ended by the watchdog";
}
