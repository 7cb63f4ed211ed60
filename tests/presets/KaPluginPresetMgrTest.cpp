// The plug-in preset manager: banks A and B with undo, edit snapshots, the user preset file
// (Save As, Import, Export, reload in every window), and the faults a file can meet: a full
// disk, a file that cannot be read, two writers at once and a stale current index.
#include "PresetTestSupport.h"

#include "KaProductInfo.h"
#include "KaUtil.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Each list holds one plain value per parameter, eleven in all, in parameter order. Index 2
// differs in all three (-3, -9, -15), so values that end up under the wrong preset name show in a
// comparison of the file text.
const std::vector<float> kUserA = {1, 1, -3, 200, -0.3f, 1, 16, 2, 0, 0, 0};
const std::vector<float> kUserB = {1, 0, -9, 50, -1, 0, 20, 4, 0, 1, 1};
const std::vector<float> kUserC = {1, 1, -15, 75, -2, 1, 8, 1, 1, 0, 0};

// This fixture and the next add nothing to PresetTest. They only give the two groups of tests
// their own suite names, so that each can be selected alone.
class BankTest : public PresetTest
{
};
class PresetFileTest : public PresetTest
{
};

// Lowers the largest file this process may write, with SIGXFSZ ignored so that a write
// past it fails with an error instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // The signal is ignored before the limit is lowered, so there is no moment at which a
        // large write could end the process. The destructor keeps the same rule by undoing the two
        // steps in reverse order.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit goes down. A process without privileges cannot raise its hard limit
        // again, so lowering that one too would keep the destructor from restoring the old state.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

// Returns the names in list order with duplicates kept, so a comparison with the result checks
// order and count as well as the names.
std::vector<std::string> names(const KaPresetMgr& section)
{
    std::vector<std::string> result;
    for (const KaPreset* preset : section.getUserPresets())
        result.emplace_back(preset->name);
    return result;
}

// Looks only at files directly in the folder, not below it. Zero after a write, successful or
// failed, means that no intermediate file was left beside the target.
int countTemporaryFiles(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFiles, "*.tmp");
}
} // namespace

// ---- Banks ----

TEST_F(BankTest, BankAStartsAtTheProcessorValuesAndUndoAtDefault)
{
    writePrefs({});
    processors.push_back(createProcessor());
    // The value is set before any editor exists, so the manager meets a processor that is no
    // longer at its defaults. Bank A must take over the -12, while bank B and the undo set start
    // from factory preset 0.
    processors[0]->setParamPlain(2, -12.0f);
    editors.push_back(std::make_unique<TestEditor>(*processors[0]));
    TestEditor& editor = *editors[0];

    std::vector<float> opened = factoryValues(0);
    opened[2] = -12.0f;
    EXPECT_EQ(bankValues(editor.manager->getBankSet(0)), opened);
    EXPECT_EQ(bankValues(editor.manager->getBankSet(1)), factoryValues(0));
    EXPECT_EQ(bankValues(editor.manager->getUndoSet(0)), factoryValues(0));

    // Undo exchanges the bank with its undo set. The first call therefore shows the defaults, and
    // the second brings back the opening values with -12 at index 2.
    editor.manager->Undo();
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), factoryValues(0)));
    editor.manager->Undo();
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), opened));
}

TEST_F(BankTest, UndoRestoresTheValuesBeforeADragAndASecondUndoRedoes)
{
    TestEditor& editor = openEditor();
    KaProcessor& processor = *processors[0];
    processor.addParamToGesture(2);
    processor.beginParamGesture();
    // Three notifying changes inside one gesture make a single undo step. Undo must go back to the
    // value before 0.7 and not to 0.6, the last value but one.
    for (float value : {0.7f, 0.6f, 0.5f})
        processor.setParamNormalisedNotifying(2, value);
    processor.endParamGesture();
    const std::vector<float> moved = plainValues(processor);
    ASSERT_NE(moved, factoryValues(0));
    // After the drag the name is refreshed by hand before the star is checked. After each Undo
    // below there is no such call, so Undo has to bring the name up to date itself.
    editor.manager->updatePresetNames();
    EXPECT_STREQ(editor.manager->getActiveBankName(), "Default*");

    editor.manager->Undo();
    EXPECT_TRUE(valuesNear(plainValues(processor), factoryValues(0)));
    EXPECT_STREQ(editor.manager->getActiveBankName(), "Default");
    editor.manager->Undo();
    EXPECT_TRUE(valuesNear(plainValues(processor), moved));
    EXPECT_STREQ(editor.manager->getActiveBankName(), "Default*");
}

TEST_F(BankTest, EveryBeginEditTakesANewSnapshot)
{
    TestEditor& editor = openEditor();
    KaProcessor& processor = *processors[0];
    processor.setParamPlainNotifying(2, -10.0f); // its own undo step
    processor.setParamPlainNotifying(2, -20.0f);
    // Undo goes back one step only: the second change took its snapshot at -10, so that is the
    // value restored, not the default.
    editor.manager->Undo();
    EXPECT_FLOAT_EQ(processor.getParamPlain(2), -10.0f);

    // Edits do not nest: the snapshot is taken at every begin.
    editor.manager->beginEdit();
    editor.manager->paramChanged(3, 300.0f, false);
    // This second begin replaces the snapshot while parameter 3 stands at 300. Undo then gives
    // 300. Had the first begin's snapshot been kept, it would give the factory value.
    editor.manager->beginEdit();
    editor.manager->paramChanged(3, 400.0f, false);
    // One endEdit closes both begins, since no depth is counted. A caller must not expect an outer
    // edit to be still open after an inner one ends.
    editor.manager->endEdit();
    EXPECT_FALSE(editor.manager->isEditing());
    editor.manager->Undo();
    EXPECT_FLOAT_EQ(processor.getParamPlain(3), 300.0f);
}

TEST_F(BankTest, CopyThenSelectShowsTheOtherBankAndSelectingTheActiveBankAppliesNothing)
{
    TestEditor& editor = openEditor();
    editor.section.selectPreset(3);
    // The copy puts preset 3 into bank B. Selecting preset 1 afterwards changes bank A alone, so
    // the two banks now differ and a switch between them can be seen.
    editor.manager->copyBank();
    editor.section.selectPreset(1);
    editor.clearRecords();

    editor.manager->selectBankB();
    EXPECT_EQ(editor.manager->getActiveBank(), 1);
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), factoryValues(3)));
    EXPECT_STREQ(editor.manager->getActiveBankName(), "Track Peak Limit Soft");
    // A switch sends as many values as there are parameters, followed by one preset-applied call
    // with true. The records were cleared just before, so the earlier selections are not counted.
    EXPECT_EQ(editor.applied.size(), static_cast<size_t>(kKaProductInfo.numParams));
    EXPECT_EQ(editor.presetAppliedCalls, std::vector<bool>{true});

    editor.clearRecords();
    editor.manager->selectBankB();
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_TRUE(editor.presetAppliedCalls.empty());

    editor.manager->selectBankA();
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), factoryValues(1)));
    EXPECT_STREQ(editor.manager->getActiveBankName(), "CD Mastering");
    editor.manager->toggleBank();
    EXPECT_EQ(editor.manager->getActiveBank(), 1);
}

TEST_F(BankTest, UndoAfterAPresetSelectionRestoresValuesAndName)
{
    TestEditor& editor = openEditor();
    editor.section.selectPreset(4);
    editor.section.selectPreset(5);
    // The undo snapshot holds more than values: the name and the current index return to preset 4
    // along with them.
    editor.manager->Undo();
    EXPECT_TRUE(valuesNear(plainValues(*processors[0]), factoryValues(4)));
    EXPECT_STREQ(editor.manager->getActiveBankName(), "Track Peak Limit Med");
    EXPECT_EQ(editor.section.getCurPreset(), 4);
}

TEST_F(BankTest, ReportsOutsideTheParametersChangeNothing)
{
    TestEditor& editor = openEditor();
    editor.clearRecords();
    // Valid indexes run from 0 to numParams - 1, so numParams itself is the first one past the
    // end. The other two lie below the range and far above it.
    for (int index : {kKaProductInfo.numParams, -1, 1000})
        editor.manager->paramChanged(index, 1.0f, false);
    EXPECT_TRUE(editor.applied.empty());
    EXPECT_EQ(bankValues(editor.manager->getActiveBankSet()), factoryValues(0));
}

TEST_F(BankTest, BypassSetsEnableThroughTheEditor)
{
    TestEditor& editor = openEditor();
    // Bypass is the inverse of parameter 0: bypassing sets that parameter to 0 while the bypass
    // parameter reads 1, and both must move together.
    editor.manager->setBypassed(true);
    EXPECT_FLOAT_EQ(processors[0]->getParamPlain(0), 0.0f);
    EXPECT_FLOAT_EQ(processors[0]->getBypassParameter()->getValue(), 1.0f);
    editor.manager->setBypassed(false);
    EXPECT_FLOAT_EQ(processors[0]->getParamPlain(0), 1.0f);
}

TEST_F(BankTest, TheManagerAttachesAndDetaches)
{
    TestEditor& editor = openEditor();
    EXPECT_EQ(processors[0]->getParamEditIFace(), editor.manager.get());
    // Destroying the editor destroys its manager while the processor lives on. The processor's
    // pointer must be null by then, because the notifying change below would otherwise call into a
    // deleted manager.
    editors.clear();
    EXPECT_EQ(processors[0]->getParamEditIFace(), nullptr);
    // A save message with no window left reaches nobody.
    processors[0]->setParamPlainNotifying(2, -10.0f);
}

// ---- The user preset file ----

TEST_F(PresetFileTest, SaveAsWritesTheRecordAsTheFormatSays)
{
    TestEditor& editor = openEditor();
    userPresetFile().getParentDirectory().deleteRecursively(); // a missing folder is created
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mine"));
    // The eleven values are written six to a line, so the second line holds the remaining five.
    // The comparison is byte for byte, which also fixes the number format: -0.1 and not -0.100000.
    EXPECT_EQ(readUserFile(),
              "preset name = \"Mine\", plug = Orvanto 6, version = 615, numparam = 11\n"
              "1 1 -6 100 -0.1 0\n"
              "16 3 0 1 0\n");
    // Factory presets take indexes 0 to 5 and user presets follow in file order, so the first user
    // preset is 6, the second 7 and so on. The tests below count on this offset.
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    EXPECT_STREQ(editor.section.getPresetName(), "Mine");
    EXPECT_FALSE(editor.section.isModified());
    EXPECT_EQ(countTemporaryFiles(userPresetFile().getParentDirectory()), 0);

    // An empty or repeated name is not refused.
    ASSERT_TRUE(editor.manager->saveCurPresetAs(""));
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mine"));
    EXPECT_EQ(names(editor.section), (std::vector<std::string>{"Mine", "", "Mine"}));
}

TEST_F(PresetFileTest, ExportImportRoundTripThroughTheWritersBytes)
{
    // The second name holds a comma, which also separates the header's fields, and a two-byte
    // UTF-8 character. Both must come through reading and writing unchanged.
    writeUserFile(record("User A", kUserA) + record("User, B \xC3\xA9", kUserB));
    TestEditor& editor = openEditor();
    ChangeCounter counter(changeMgr());
    const juce::File exported = home.getChildFile("exports/presets.txt");

    ASSERT_TRUE(editor.manager->writePresetFile(exported));
    dispatchPresetChanges();
    // An export leaves the preset list as it was, so no window is told to reload. Messages arrive
    // only when dispatched, which is why the count is read after the dispatch.
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(fileText(exported), readUserFile());
    EXPECT_EQ(fileText(exported), record("User A", kUserA) + record("User, B \xC3\xA9", kUserB));

    // Import appends after the existing presets and rewrites the user file.
    ASSERT_TRUE(editor.manager->importPresetFile(exported));
    EXPECT_EQ(names(editor.section),
              (std::vector<std::string>{"User A", "User, B \xC3\xA9", "User A", "User, B \xC3\xA9"}));
    // Import does not merge by name: two presets already present and two imported ones give four
    // records, in that order. The whole import sends one message, not one per preset.
    EXPECT_EQ(readUserFile(), fileText(exported) + fileText(exported));
    dispatchPresetChanges();
    EXPECT_EQ(counter.count, 1);
}

TEST_F(PresetFileTest, ExportWithNoUserPresetsWritesAnEmptyFile)
{
    TestEditor& editor = openEditor();
    const juce::File exported = home.getChildFile("empty.txt");
    // The old content shows that an export replaces its target even when there is nothing to
    // write. Exporting must not create the user preset file either.
    ASSERT_TRUE(exported.replaceWithText("old"));
    ASSERT_TRUE(editor.manager->writePresetFile(exported));
    EXPECT_EQ(fileText(exported), "");
    EXPECT_FALSE(userPresetFile().exists());
}

TEST_F(PresetFileTest, ImportConvertsOlderProductsAndDropsUnknownOnes)
{
    TestEditor& editor = openEditor();
    const juce::File foreign = home.getChildFile("foreign.txt");
    // The older product's record has eight values, and import fills the last three with 0 to reach
    // eleven. The unknown product's record is skipped without stopping the reader, so the record
    // after it is still kept.
    const std::string text = record("Old Five", {1, 1, -4, 90, -0.2f, 1, 16, 2}, "Orvanto 5") +
                             record("Stranger", {1, 2, 3}, "Other Plug") + record("Kept", kUserC);
    ASSERT_TRUE(foreign.replaceWithData(text.data(), text.size()));
    ASSERT_TRUE(editor.manager->importPresetFile(foreign));
    ASSERT_EQ(names(editor.section), (std::vector<std::string>{"Old Five", "Kept"}));
    EXPECT_EQ(bankValues(editor.section.getUserPresets()[0]),
              (std::vector<float>{1, 1, -4, 90, -0.2f, 1, 16, 2, 0, 0, 0}));
}

TEST_F(PresetFileTest, ImportReachesTheOtherWindowAndTheImporterDoesNotReadAgain)
{
    TestEditor& importer = openEditor();
    TestEditor& other = openEditor();
    const juce::File source = home.getChildFile("source.txt");
    const std::string text = record("Imported", kUserA);
    ASSERT_TRUE(source.replaceWithData(text.data(), text.size()));
    ASSERT_TRUE(importer.manager->importPresetFile(source));
    EXPECT_EQ(readUserFile(), text);
    // Whoever reads the file again now sees a change made behind everyone's back.
    writeUserFile(text + record("Behind", kUserB));
    // The file changed after the import but before this delivery, so a window that reads it now
    // lists "Behind" too. The other window does; the importer, whose list is already right, lists
    // only its own import.
    dispatchPresetChanges();
    EXPECT_EQ(names(other.section), (std::vector<std::string>{"Imported", "Behind"}));
    EXPECT_EQ(names(importer.section), std::vector<std::string>{"Imported"});
    // Both windows receive the message, the importer included. It is the reading that the importer
    // skips, not the callback.
    EXPECT_EQ(capture->count("changeListenerCallback"), 2);
}

TEST_F(PresetFileTest, TwoWindowsSavingBeforeTheMessageArrivesBothKeepBothPresets)
{
    TestEditor& first = openEditor();
    TestEditor& second = openEditor();
    ASSERT_TRUE(first.manager->saveCurPresetAs("One"));
    processors[1]->setParamPlainNotifying(2, -20.0f);
    // The message about "One" has not been delivered, so this window's own list is out of date.
    // The save must read the file first and then append, or "One" would be lost.
    ASSERT_TRUE(second.manager->saveCurPresetAs("Two"));
    dispatchPresetChanges();

    const std::vector<std::string> both = {"One", "Two"};
    EXPECT_EQ(names(first.section), both);
    EXPECT_EQ(names(second.section), both);
    std::vector<float> two = factoryValues(0);
    two[2] = -20.0f;
    EXPECT_EQ(readUserFile(), record("One", factoryValues(0)) + record("Two", two));
    // Each window still shows what it saved.
    EXPECT_STREQ(first.section.getPresetName(), "One");
    EXPECT_STREQ(second.section.getPresetName(), "Two");
    // "One" is at 6 and "Two" at 7 in both lists, so the second window's index has to count the
    // preset the other window saved.
    EXPECT_EQ(second.section.getCurPreset(), 7);
}

TEST_F(PresetFileTest, AFileChangedByAnotherProgramIsReadBeforeItIsRewritten)
{
    TestEditor& editor = openEditor();
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mine"));
    // Another host (or the other build) saves into the same file, with no message here.
    writeUserFile(readUserFile() + record("Theirs", kUserB));

    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mine Too"));
    EXPECT_EQ(names(editor.section), (std::vector<std::string>{"Mine", "Theirs", "Mine Too"}));
    EXPECT_EQ(readUserFile(),
              record("Mine", factoryValues(0)) + record("Theirs", kUserB) + record("Mine Too", factoryValues(0)));
    // "Mine" is 6 and "Theirs", picked up from the file, is 7, so the new preset lands on 8. An
    // index worked out before the file was read would have been 7.
    EXPECT_EQ(editor.section.getCurPreset(), 8);
}

TEST_F(PresetFileTest, SaveAfterAnotherProgramReorderedTheFileWritesThePresetByName)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(7);
    processors[0]->setParamPlainNotifying(2, -30.0f);
    editor.manager->updatePresetNames();
    writeUserFile(record("User B", kUserB) + record("New", kUserC) + record("User A", kUserA));

    // The index still says 7, where "User B" stood, but in the file that place now belongs to
    // "New". Saving by position would overwrite it. Saving by name writes the first record, and
    // the index moves to 6.
    ASSERT_TRUE(editor.section.saveCurPreset());
    std::vector<float> savedB = kUserB;
    savedB[2] = -30.0f;
    EXPECT_EQ(readUserFile(), record("User B", savedB) + record("New", kUserC) + record("User A", kUserA));
    EXPECT_EQ(editor.section.getCurPreset(), 6);
}

TEST_F(PresetFileTest, TheLockOfAnotherProcessIsWaitedFor)
{
    TestEditor& editor = openEditor();
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mine"));
    juce::File lockFolder("/var/tmp");
    if (!lockFolder.isDirectory())
        lockFolder = juce::File("/tmp");
    // The child must lock the same file as the manager, so the name comes from the manager's own
    // helper and the folder follows JUCE's choice. The file is created here because the child
    // opens it without O_CREAT.
    const juce::File lockFile = lockFolder.getChildFile(KaUtil::getUserPresetLockName(userPresetFile()));
    ASSERT_TRUE(lockFile.create().wasOk());
    // All strings are built before the fork. The child then needs only plain system calls and no
    // allocation, which could hang if another thread held the heap lock at the moment of the fork.
    const std::string lockPath = lockFile.getFullPathName().toStdString();
    const std::string presetPath = userPresetFile().getFullPathName().toStdString();
    const std::string theirs = readUserFile() + record("Theirs", kUserB);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A real second process is needed: fcntl record locks belong to a process, so a lock taken
    // within this one would never conflict with the manager's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The other process: takes the lock as JUCE does, rewrites the file, holds on a while.
        const int fd = open(lockPath.c_str(), O_RDWR);
        struct flock fl = {};
        fl.l_whence = SEEK_SET;
        fl.l_type = F_WRLCK;
        if (fd < 0 || fcntl(fd, F_SETLKW, &fl) != 0)
            _exit(1);
        const int out = open(presetPath.c_str(), O_WRONLY | O_TRUNC);
        if (out < 0 || write(out, theirs.data(), theirs.size()) != static_cast<ssize_t>(theirs.size()))
            _exit(2);
        // Closing this descriptor does not give up the lock. A process loses its record lock on a
        // file when it closes any descriptor of that same file, and this one belongs to the preset
        // file.
        close(out);
        const char signal = 1;
        if (write(ready[1], &signal, 1) != 1)
            _exit(3);
        // The parent has been told to go on, so its save runs into a lock that is still held. The
        // lock is released when the process ends. _exit skips the exit handlers and buffered
        // output copied from the test program.
        usleep(300 * 1000);
        _exit(0);
    }
    char signal = 0;
    // Waits until the child holds the lock and has rewritten the file. Without this the save could
    // come first, and the test would pass or fail by timing.
    ASSERT_EQ(read(ready[0], &signal, 1), 1);
    // The save has to read the file after it gets the lock, not before. Only then does "Theirs"
    // appear in the list and survive the rewrite.
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Mine Too"));
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(names(editor.section), (std::vector<std::string>{"Mine", "Theirs", "Mine Too"}));
    EXPECT_EQ(readUserFile(), theirs + record("Mine Too", factoryValues(0)));
}

TEST_F(PresetFileTest, TheLockIsNamedLikeThePreferencesLock)
{
    const juce::File file = userPresetFile();
    const juce::String name = KaUtil::getUserPresetLockName(file);
    EXPECT_TRUE(name.startsWith("Kestrine Audio Orvanto 6 Presets "));
    // The folder path must not appear in the name as plain text, yet the name still depends on it:
    // another path gives another lock. The preferences lock for the same path differs too, so the
    // two never block each other.
    EXPECT_FALSE(name.contains(home.getFileName()));
    EXPECT_NE(name, KaUtil::getPrefsLockName(file));
    EXPECT_NE(name, KaUtil::getUserPresetLockName(home.getChildFile("other.txt")));
    EXPECT_EQ(KaUtil::getPrefsLockName(file), KaUtil::getFileLockName(file, "Prefs"));
}

TEST_F(PresetFileTest, AFailedWriteLeavesTheOldFileAndSendsNoMessage)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    const std::string before = readUserFile();
    TestEditor& editor = openEditor();
    ChangeCounter counter(changeMgr());
    {
        // The limit holds for the whole process, so it is confined to this block, and the three
        // failing writes are made inside it. The checks and the later successful save run with the
        // old limit back.
        const FileSizeLimit limit(40); // less than one record
        EXPECT_FALSE(editor.manager->saveCurPresetAs("Too Much"));
        editor.section.selectPreset(6);
        processors[0]->setParamPlainNotifying(2, -30.0f);
        EXPECT_FALSE(editor.section.saveCurPreset());
        EXPECT_FALSE(editor.manager->writePresetFile(home.getChildFile("export.txt")));
    }
    dispatchPresetChanges();
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(readUserFile(), before);
    EXPECT_FALSE(home.getChildFile("export.txt").exists());
    EXPECT_EQ(countTemporaryFiles(userPresetFile().getParentDirectory()), 0);
    EXPECT_EQ(countTemporaryFiles(home), 0);
    EXPECT_GE(capture->count("error writing preset file"), 3);

    // With room again the next save writes everything.
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Fits"));
    // "Too Much" is here although its save failed: the preset stayed in memory, and the next
    // successful write took it along.
    EXPECT_EQ(names(editor.section), (std::vector<std::string>{"User A", "User B", "Too Much", "Fits"}));
}

TEST_F(PresetFileTest, AnExportIntoAFolderThatCannotBeMadeFails)
{
    TestEditor& editor = openEditor();
    // A plain file stands where the path needs a folder, so "inner" cannot be created below it.
    // The export must report this and leave the file's content alone.
    const juce::File blocker = home.getChildFile("plain-file");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    EXPECT_FALSE(editor.manager->writePresetFile(blocker.getChildFile("inner/export.txt")));
    EXPECT_EQ(fileText(blocker), "x");
}

TEST_F(PresetFileTest, AFileReadOnlyInPartIsBackedUpOnceBeforeItIsReplaced)
{
    const std::string original = record("User A", kUserA) + "bogus line\n" + record("User B", kUserB);
    writeUserFile(original);
    TestEditor& editor = openEditor();
    EXPECT_EQ(names(editor.section), std::vector<std::string>{"User A"});
    EXPECT_TRUE(editor.manager->userPresetFileIncomplete());
    EXPECT_EQ(capture->count("unknown command 'bogus', line 4"), 1);

    // Rewriting from the list would lose "User B" for good, so the original bytes are copied to
    // the backup first, and the log names that file.
    ASSERT_TRUE(editor.manager->saveCurPresetAs("New"));
    const juce::File backup = userPresetFile().getSiblingFile("Orvanto 6 Presets backup.txt");
    EXPECT_EQ(fileText(backup), original);
    EXPECT_EQ(capture->count(backup.getFullPathName().toStdString()), 1);
    EXPECT_EQ(readUserFile(), record("User A", kUserA) + record("New", factoryValues(0)));

    // The file is now one the manager wrote in full, so this save makes no second backup and
    // leaves the first as it was.
    ASSERT_TRUE(editor.manager->saveCurPresetAs("Newer"));
    EXPECT_FALSE(userPresetFile().getSiblingFile("Orvanto 6 Presets backup 2.txt").exists());
    EXPECT_EQ(fileText(backup), original);
}

TEST_F(PresetFileTest, AnExistingBackupIsNeverOverwritten)
{
    // The second header promises ten values but only two follow, which also counts as a file read
    // only in part and so calls for a backup.
    const std::string original = record("User A", kUserA) + "preset name = \"Cut\", numparam = 10\n1 2\n";
    writeUserFile(original);
    const juce::File firstBackup = userPresetFile().getSiblingFile("Orvanto 6 Presets backup.txt");
    ASSERT_TRUE(firstBackup.replaceWithText("older backup"));
    TestEditor& editor = openEditor();
    ASSERT_TRUE(editor.manager->saveCurPresetAs("New"));
    // The first backup name is taken, so the next free one, with a 2, is used. A backup may be the
    // only copy of lost presets, so it must not be written over.
    EXPECT_EQ(fileText(firstBackup), "older backup");
    EXPECT_EQ(fileText(userPresetFile().getSiblingFile("Orvanto 6 Presets backup 2.txt")), original);
}

TEST_F(PresetFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder stands where the file should be: it cannot be read, copied or replaced.
    ASSERT_TRUE(userPresetFile().createDirectory().wasOk());
    TestEditor& editor = openEditor();
    ChangeCounter counter(changeMgr());
    EXPECT_TRUE(editor.manager->userPresetFileIncomplete());
    // With nothing written the save returns false and sends no message, so no other window reloads
    // on account of it.
    EXPECT_FALSE(editor.manager->saveCurPresetAs("New"));
    dispatchPresetChanges();
    EXPECT_EQ(counter.count, 0);
    EXPECT_TRUE(userPresetFile().isDirectory());
    EXPECT_GE(capture->count("not replaced"), 1);
}

TEST_F(PresetFileTest, AMissingFileIsNoError)
{
    TestEditor& editor = openEditor();
    // A file that does not exist is simply an empty list. It must not count as incomplete, or the
    // very first save would try to back up nothing.
    EXPECT_FALSE(editor.manager->userPresetFileIncomplete());
    EXPECT_EQ(capture->count("Error"), 0);
    ASSERT_TRUE(editor.manager->saveCurPresetAs("First"));
    EXPECT_FALSE(userPresetFile().getSiblingFile("Orvanto 6 Presets backup.txt").exists());
}

// ---- Save writes into the preset shown ----

TEST_F(PresetFileTest, TheCurrentPresetFollowsItsRecordThroughAReload)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& first = openEditor();
    TestEditor& second = openEditor();
    first.section.selectPreset(7);
    processors[0]->setParamPlainNotifying(2, -30.0f);
    first.manager->updatePresetNames();

    // The other window reorders the list in its manager window.
    juce::Array<KaPreset*> copies = second.section.copyUserPresets();
    juce::Array<KaPreset*> edited;
    edited.add(copies[1]);
    edited.add(copies[0]);
    // The first array is the wanted result in its new order, the second the full set of copies as
    // handed out. The section needs both to tell a moved preset from a deleted one.
    ASSERT_TRUE(second.section.applyUserPresetEdits(edited, copies));
    dispatchPresetChanges();

    EXPECT_EQ(names(first.section), (std::vector<std::string>{"User B", "User A"}));
    // The reload moves the index from 7 to 6 with "User B" and keeps the unsaved -30, so the save
    // that follows writes the edit into the right record.
    EXPECT_EQ(first.section.getCurPreset(), 6);
    ASSERT_TRUE(first.section.saveCurPreset());
    std::vector<float> savedB = kUserB;
    savedB[2] = -30.0f;
    EXPECT_EQ(readUserFile(), record("User B", savedB) + record("User A", kUserA));
}

TEST_F(PresetFileTest, SaveAfterABankSwitchWritesTheBanksOwnPreset)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(6);
    editor.manager->selectBankB();
    editor.section.selectPreset(7);
    // Each bank remembers its own preset: 6 for A and 7 for B. If the index stayed at 7 after this
    // switch, the save would write bank A's values over "User B".
    editor.manager->selectBankA();
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    EXPECT_STREQ(editor.section.getPresetName(), "User A");
    processors[0]->setParamPlainNotifying(2, -30.0f);

    ASSERT_TRUE(editor.section.saveCurPreset());
    std::vector<float> savedA = kUserA;
    savedA[2] = -30.0f;
    EXPECT_EQ(readUserFile(), record("User A", savedA) + record("User B", kUserB));
}

TEST_F(PresetFileTest, SaveAfterUndoWritesThePresetUndoneTo)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(6);
    editor.section.selectPreset(7);
    // Undo takes the index back to 6 with the values. Left at 7, it would send the edit below into
    // "User B".
    editor.manager->Undo();
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    EXPECT_STREQ(editor.section.getPresetName(), "User A");
    processors[0]->setParamPlainNotifying(2, -30.0f);
    ASSERT_TRUE(editor.section.saveCurPreset());
    std::vector<float> savedA = kUserA;
    savedA[2] = -30.0f;
    EXPECT_EQ(readUserFile(), record("User A", savedA) + record("User B", kUserB));
}

TEST_F(PresetFileTest, UndoOfARecallReturnsToTheEditedPresetAndSaveWritesIt)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(6);
    processors[0]->setParamPlainNotifying(2, -30.0f);
    editor.manager->updatePresetNames();
    ASSERT_STREQ(editor.section.getPresetName(), "User A*");
    // Moving on to the next preset without saving puts the edited "User A" into the undo set. Undo
    // must return the -30, the star and index 6 together, so that Save still reaches the right
    // record.
    editor.section.nextPreset();
    ASSERT_EQ(editor.section.getCurPreset(), 7);

    editor.manager->Undo();
    EXPECT_EQ(editor.section.getCurPreset(), 6);
    EXPECT_STREQ(editor.section.getPresetName(), "User A*");
    ASSERT_TRUE(editor.section.saveCurPreset());
    std::vector<float> savedA = kUserA;
    savedA[2] = -30.0f;
    EXPECT_EQ(readUserFile(), record("User A", savedA) + record("User B", kUserB));
}

TEST_F(PresetFileTest, SaveRefusesWhenTheIndexStandsOnAnotherPreset)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB) + record("User C", kUserC));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(7);
    processors[0]->setParamPlainNotifying(2, -30.0f);

    // The manager window deletes the current preset: the index now stands on "User C".
    juce::Array<KaPreset*> copies = editor.section.beginUserPresetEdits();
    juce::Array<KaPreset*> edited;
    edited.add(copies[0]);
    edited.add(copies[2]);
    KaPresetFree(copies[1]); // the window frees what it deletes
    // The second array still holds the pointer freed above. applyUserPresetEdits may compare it to
    // find out what was deleted, but must not read through it.
    ASSERT_TRUE(editor.section.applyUserPresetEdits(edited, copies));
    // The name no longer claims the deleted preset, and Save is not offered.
    EXPECT_STREQ(editor.section.getPresetName(), "");
    EXPECT_FALSE(editor.section.canSave());
    const std::string before = readUserFile();
    // Index 7 is valid but now belongs to "User C", while the values shown come from the deleted
    // "User B". Saving would overwrite a preset the user never touched.
    EXPECT_FALSE(editor.section.saveCurPreset());
    EXPECT_EQ(readUserFile(), before);
    EXPECT_EQ(before, record("User A", kUserA) + record("User C", kUserC));
}

TEST_F(PresetFileTest, PresetsSavedElsewhereWhileTheManagerWindowIsOpenSurviveItsOk)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& editing = openEditor();
    TestEditor& other = openEditor();
    editing.section.selectPreset(7);
    juce::Array<KaPreset*> copies = editing.section.beginUserPresetEdits();

    // While the window runs, another window saves and this one reloads underneath it.
    ASSERT_TRUE(other.manager->saveCurPresetAs("Theirs"));
    dispatchPresetChanges();
    ASSERT_EQ(names(editing.section), (std::vector<std::string>{"User A", "User B", "Theirs"}));

    // The edit: "User A" deleted, "User B" renamed.
    juce::Array<KaPreset*> edited;
    edited.add(copies[1]);
    KaPresetSetName(copies[1], "Renamed B");
    KaPresetFree(copies[0]);
    // "User A" is among the copies but not in the edit, so it was deleted. "Theirs" is in neither,
    // so it arrived after the copies were made and must be kept.
    ASSERT_TRUE(editing.section.applyUserPresetEdits(edited, copies));
    EXPECT_EQ(names(editing.section), (std::vector<std::string>{"Renamed B", "Theirs"}));
    EXPECT_EQ(readUserFile(), record("Renamed B", kUserB) + record("Theirs", factoryValues(0)));
    // The current preset was "User B" at 7. It is followed through both the rename and the
    // deletion before it, so the index becomes 6 and the new name is shown.
    EXPECT_EQ(editing.section.getCurPreset(), 6);
    EXPECT_STREQ(editing.section.getPresetName(), "Renamed B");
    dispatchPresetChanges();
    EXPECT_EQ(names(other.section), (std::vector<std::string>{"Renamed B", "Theirs"}));
}

TEST_F(PresetFileTest, CancelInTheManagerWindowChangesNothing)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    const std::string before = readUserFile();
    TestEditor& editor = openEditor();
    juce::Array<KaPreset*> edited = editor.section.beginUserPresetEdits();
    // The window works on copies, so this rename does not reach the section's list. Discarding
    // also empties the array, which leaves the caller no pointers to use by mistake.
    KaPresetSetName(edited[0], "Renamed");
    editor.section.discardUserPresetEdits(edited);
    EXPECT_TRUE(edited.isEmpty());
    EXPECT_EQ(names(editor.section), (std::vector<std::string>{"User A", "User B"}));
    EXPECT_EQ(readUserFile(), before);
}

TEST_F(PresetFileTest, OkAfterDeletingEveryPresetLeavesAnEmptyList)
{
    writeUserFile(record("User A", kUserA) + record("User B", kUserB));
    TestEditor& editor = openEditor();
    editor.section.selectPreset(7);
    juce::Array<KaPreset*> copies = editor.section.beginUserPresetEdits();
    juce::Array<KaPreset*> edited;
    for (KaPreset* copy : copies)
        KaPresetFree(copy);
    ASSERT_TRUE(editor.section.applyUserPresetEdits(edited, copies));
    EXPECT_EQ(editor.section.getNumUserPresets(), 0);
    // With no user presets left the highest valid index is 5, the last factory preset, so the old
    // index 7 must not remain.
    EXPECT_LE(editor.section.getCurPreset(), 5);
    EXPECT_EQ(readUserFile(), "");
}
