// The preset manager of one plug-in window: banks A and B with one undo set each, applying
// a bank or a preset to the processor through the editor, the receiver of the processor's
// edit reports (ParamEditIFace), and the user preset file: read, written, imported,
// exported, and reloaded in every window of the process after a save (through the shared
// Ov6PresetChangeMgr). Every rewrite of the user preset file is one read-modify-write under
// an inter-process lock, replaces the file only once the new one is complete, and never
// drops records that could not be read. Message thread only.
#pragma once

#include "ParamEditIFace.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct KaPreset;
struct KaProductInfo;
class KaEditor;
class KaPresetMgr;
class KaProcessor;
class KaPresetChangeMgr;

class KaPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    // Banks and undo sets start as the first factory preset ("Default"). Listens to the
    // processor's preset-change broadcaster and attaches itself as its edit interface.
    explicit KaPluginPresetMgr(KaEditor* editor);
    ~KaPluginPresetMgr() override;

    KaPluginPresetMgr(const KaPluginPresetMgr&) = delete;
    KaPluginPresetMgr& operator=(const KaPluginPresetMgr&) = delete;

    // juce::ChangeListener: another window (or this one) rewrote the user preset file.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // ParamEditIFace
    void beginEdit() override;
    void paramChanged(int index, float plainValue, bool fromProcessor) override;
    void endEdit() override;
    bool isEditing() override;

    // ---- Sections ----
    void addPresetMgr(KaPresetMgr* section);
    KaEditor* getEditor() const { return editor; }
    KaProcessor* getProcessor() const;
    int getNumPresetMgrs() const { return presetMgrs.size(); }
    bool hasSeveralPresetMgrs() const { return presetMgrs.size() > 1; }
    KaPresetMgr* getPresetMgr(int index) const { return presetMgrs[index]; }
    KaPresetMgr* getMainPresetMgr() const { return presetMgrs[0]; }
    bool isMainPresetMgr(const KaPresetMgr* section) const;
    int getProductVersion() const;

    // Forwarded to the main section.
    bool isModified() const;
    bool canSave() const;
    bool saveCurPreset();
    void selectPreset(int index);
    void nextPreset();
    void prevPreset();
    juce::StringArray getUserPresetNames() const;
    juce::StringArray getFactoryPresetNames() const;

    void refreshPresetNames();
    void clearSecondaryPresetNames();
    void updatePresetNames();

    // ---- Banks ----
    // Sets the processor's parameter through the editor; the bank is not touched.
    void setParamValue(int index, float plainValue);
    void applyActiveBank();
    void selectBankA();
    void selectBankB();
    void toggleBank();
    void copyBank();
    void Undo();
    void snapshotBanks();
    void setBypassed(bool bypassed);
    int getActiveBank() const { return activeBank; }
    KaPreset* getActiveBankSet() const;
    KaPreset* getActiveUndoSet() const;
    KaPreset* getBankSet(int bank) const { return bank == 1 ? bankB : bankA; }
    KaPreset* getUndoSet(int bank) const { return bank == 1 ? undoB : undoA; }
    const char* getActiveBankName() const;
    void setActiveBankName(const char* text);
    // The active bank's name ends with the modified mark that the name check added (a "*"
    // of the preset's own name is not one). Each bank and undo set keeps its own.
    bool isActiveBankNameMarked() const { return bankMarked[activeBank]; }
    void setActiveBankNameMarked(bool marked) { bankMarked[activeBank] = marked; }

    // The main section's stored preset indices (the current one, the other bank's and both
    // undo sets'), in the order remapUserPresetIndices takes them.
    static constexpr int kNumPresetSlots = 4;
    void getPresetSlots(int (&indices)[kNumPresetSlots]) const;
    // After the user list changed: every stored index that stood, in before, on the user
    // preset oldNames[u] (u = index - F) moves to F + newIndexOf(u). When newIndexOf gives
    // -1 the preset is gone, and the set that named it keeps its values but no longer its
    // name; a set that named a renamed preset takes the new name (and keeps its mark).
    void remapUserPresetIndices(const int (&before)[kNumPresetSlots], const std::vector<std::string>& oldNames,
                                const std::function<int(int)>& newIndexOf);

    // ---- Presets and files ----
    // A new user preset from the active bank, selected, then the user preset file rewritten
    // (after reloading it first when another writer changed it). True when written.
    bool saveCurPresetAs(const char* name);
    // Appends the file's presets (converted where the import table says) to the sections.
    // True when the file was read to its end (a missing file reads as empty).
    bool readPresetFile(const juce::File& file);
    // Writes every section's own user presets to file (Export), replacing it only when the
    // whole new file is written. True on success; nothing is announced, unless file is the
    // user preset file itself: that is a rewrite of it like any other (lock, backup of
    // unread records, the other windows told).
    bool writePresetFile(const juce::File& file);
    // Import: readPresetFile of file appended to the current user list, then the user preset
    // file rewritten and announced, as one read-modify-write.
    bool importPresetFile(const juce::File& file);
    // Reads the user preset file again in place of every section's user presets; the
    // current presets follow their records by name.
    void reloadUserPresets();
    // Rewrites the user preset file from the presets in memory and tells the other windows.
    bool saveUserPresetsAndNotify();
    // Runs change (which edits the user lists) as one read-modify-write of the user preset
    // file: under the file's inter-process lock, after reloading the file when it changed on
    // disk since this manager last read or wrote it; then rewrites and announces the file.
    // Nothing is written when change returns false; when the lock cannot be had, change
    // runs on the lists in memory only. True when the file was written.
    bool updateUserPresetFile(const std::function<bool()>& change);

    const juce::File& getUserPresetFile() const { return userPresetFile; }
    // True while the user preset file held records this manager could not read.
    bool userPresetFileIncomplete() const { return userFileIncomplete; }

    // How long a rewrite waits for another process's hold of the file's lock.
    static constexpr int kLockTimeoutMs = 5000;

private:
    KaPresetChangeMgr* getChangeMgr() const;
    // Reads file into the sections; complete is false when the file exists and was not read
    // to its end.
    void readInto(const juce::File& file, bool& complete);
    void writeSections(FILE* file) const;
    // The user preset file as this manager last read or wrote it differs from the disk.
    bool userFileChangedOnDisk() const;
    void rememberUserFile();
    void reloadUserPresetsLocked();
    // Writes file from the presets in memory, replacing it only once the whole new file is
    // written. No backup, no lock, nothing announced.
    bool writeFileWhole(const juce::File& file);
    // Backs up an incompletely read file, writes, and announces. Lock held by the caller.
    bool writeUserFileAndNotify();
    bool backUpIncompleteUserFile();
    // The main section's current index lives in the active bank while it is active.
    int currentPresetIndex() const;
    void setCurrentPresetIndex(int index);

    KaEditor* editor = nullptr; // not owned; owns this manager
    juce::Array<KaPresetMgr*> presetMgrs; // not owned; the first is the main section
    juce::File userPresetFile;
    const KaProductInfo* productInfo = nullptr;
    int activeBank = 0;
    KaPreset* bankA = nullptr;
    KaPreset* bankB = nullptr;
    KaPreset* undoA = nullptr;
    KaPreset* undoB = nullptr;
    // The main section's preset index that belongs with each set (the active bank's is the
    // section's current index while the bank is active).
    int bankPreset[2] = {0, 0};
    int undoPreset[2] = {0, 0};
    // Whether each bank's and undo set's name carries the name check's mark.
    bool bankMarked[2] = {false, false};
    bool undoMarked[2] = {false, false};
    bool editing = false;

    // The broadcaster's write count after this manager's last read or write of the user file.
    juce::uint64 knownFileWrites = 0;
    // The user file as this manager last read or wrote it.
    bool knownFileExists = false;
    juce::MemoryBlock knownFileBytes;
    // The user file exists but was not read completely: back it up before replacing it.
    bool userFileIncomplete = false;
    juce::InterProcessLock userFileLock;

    JUCE_LEAK_DETECTOR(KaPluginPresetMgr)
};
