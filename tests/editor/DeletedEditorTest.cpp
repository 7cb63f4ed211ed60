// A host may delete the plug-in window while one of its menus or dialogs is open. Each kind
// the tool bar opens is opened here and the deletion posted while it is up: its result
// handler must find the window gone and touch nothing, and nothing may be saved.
#include "MenuBarTestSupport.h"

#include "KaPreset.h"
#include "KaPrefsDialog.h"
#include "PresetMgrWindow.h"
#include "PresetNameDialog.h"

class DeletedEditorTest : public MenuBarTest
{
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        if (IsSkipped())
            return;
        writeUserFile(record("Mine", factoryValues(1)) + record("Yours", factoryValues(2)));
        openBarEditor();
        before = readUserFile();
        host = std::make_unique<juce::DocumentWindow>("host", juce::Colours::black, 0, true);
        barEditor->setSize(561, 295);
        host->setContentNonOwned(barEditor.get(), true);
        host->setVisible(true);
    }

    void TearDown() override
    {
        host.reset();
        MenuBarTest::TearDown();
    }

    // The host's deletion of the window, posted into the running loop.
    std::function<void()> deleteEditor(std::function<void()> then = {})
    {
        return [this, then] {
            ASSERT_NE(topModal(), nullptr) << "no menu or dialog is open";
            host->clearContentComponent();
            barEditor.reset();
            if (then)
                juce::MessageManager::callAsync(then);
        };
    }

    void expectNothingSaved()
    {
        EXPECT_EQ(barEditor, nullptr);
        EXPECT_EQ(readUserFile(), before);
        EXPECT_EQ(topModal(), nullptr);
    }

    std::unique_ptr<juce::DocumentWindow> host;
    std::string before;
};

TEST_F(DeletedEditorTest, PresetMenu)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    runWithAction([bar] { bar->doPresetButton(); }, [this] {
        juce::Timer::callAfterDelay(100, deleteEditor());
    });
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, ToolsMenu)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    runWithAction([bar] { bar->doToolsButton(); }, [this] {
        juce::Timer::callAfterDelay(100, deleteEditor());
    });
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, SaveAsDialog)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    runWithAction([bar] { bar->presetMenuCallback(KaPluginMenuBar::kSaveAsId); }, [this] {
        auto* dialog = dynamic_cast<PresetNameDialog*>(topModal());
        ASSERT_NE(dialog, nullptr);
        dialog->getNameComponent()->getNameField()->insertTextAtCaret("Never saved");
        deleteEditor()();
    });
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, AboutDialog)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    runWithAction([bar] { bar->toolsMenuCallback(KaPluginMenuBar::kAboutId); }, deleteEditor());
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, PreferencesDialog)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    // The dialog belongs to the processor, which lives on: the user closes it with OK after the
    // window went, and the tool bar must not re-read preferences into the deleted window.
    runWithAction([bar] { bar->toolsMenuCallback(KaPluginMenuBar::kPrefsId); }, deleteEditor([] {
        auto* dialog = dynamic_cast<KaPrefsDialog*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
        ASSERT_NE(dialog, nullptr);
        dialog->getPrefsComponent()->getOkButton()->triggerClick();
    }));
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, UserPresetManagerWindow)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    runWithAction([bar] { bar->presetMenuCallback(KaPluginMenuBar::kManagerId); }, [this] {
        auto* window = dynamic_cast<PresetMgrWindow*>(topModal());
        ASSERT_NE(window, nullptr);
        // Edits made, then the window goes: the copies are freed, the file stays.
        PresetListEditor& list = window->getContent().getListEditor();
        list.getListBox().selectRow(0);
        list.deleteSelected();
        deleteEditor()();
    });
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, RenameInsideTheUserPresetManager)
{
    KaPluginMenuBar* bar = barEditor->bar.get();
    runWithAction([bar] { bar->presetMenuCallback(KaPluginMenuBar::kManagerId); }, [this] {
        auto* window = dynamic_cast<PresetMgrWindow*>(topModal());
        ASSERT_NE(window, nullptr);
        window->getContent().getListEditor().getListBox().selectRow(1);
        // The click is posted first; the step below then runs inside the rename dialog's loop.
        window->getContent().getRenameButton().triggerClick();
        juce::MessageManager::callAsync([this] {
            auto* dialog = dynamic_cast<PresetNameDialog*>(topModal());
            ASSERT_NE(dialog, nullptr);
            dialog->getNameComponent()->getNameField()->setText("Renamed");
            deleteEditor([] {
                // The rename dialog is still up; its OK renames a copy nobody keeps.
                auto* rename = dynamic_cast<PresetNameDialog*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
                ASSERT_NE(rename, nullptr);
                rename->getNameComponent()->getOkButton()->triggerClick();
            })();
        });
    });
    expectNothingSaved();
}

TEST_F(DeletedEditorTest, FileChoosers)
{
    for (int id : {KaPluginMenuBar::kImportId, KaPluginMenuBar::kExportId})
    {
        SCOPED_TRACE(id);
        if (barEditor == nullptr)
        {
            openBarEditor();
            host->setContentNonOwned(barEditor.get(), true);
        }
        const juce::File picked = home.getChildFile("picked.txt");
        const std::string imported = record("Imported", factoryValues(3));
        ASSERT_TRUE(picked.replaceWithData(imported.data(), imported.size()));
        // The host deletes the window while the chooser is open, and the user then picks a
        // file.
        KaPluginMenuBar::setFileChooserForTesting(
            [this, picked](const juce::String&, bool, const juce::File&, KaPluginMenuBar::ChooserDoneFunction done) {
                juce::MessageManager::callAsync([this, picked, done] {
                    host->clearContentComponent();
                    barEditor.reset();
                    juce::MessageManager::callAsync([done, picked] { done(picked); });
                });
            });
        KaPluginMenuBar* bar = barEditor->bar.get();
        bar->presetMenuCallback(id);
        runMessagesFor(100);
        expectNothingSaved();
        EXPECT_EQ(fileText(picked), imported);
    }
}
