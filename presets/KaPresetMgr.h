// The preset list of a plug-in window (one section of parameters): the factory and user
// presets in one index space (factory first), the current preset, the shown name with its
// modified mark "*", next and previous with wrap, applying a preset through the plug-in
// preset manager, Save, and taking over the user preset manager window's edits. Preset
// names are 8-bit strings holding the bytes the user typed (UTF-8). Message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

struct KaFactoryPreset;
struct KaPreset;
struct KaProductInfo;
class KaPluginPresetMgr;
class PresetMgrWindow;

class KaPresetMgr
{
public:
    // An empty section with no name, presets or parameters; initFromProductInfo fills it.
    KaPresetMgr();
    // name is kept as a pointer, not copied; each factory row gives numParams values.
    KaPresetMgr(const char* name, int version, const KaFactoryPreset* factoryTable, int numFactory,
                int numParams);
    ~KaPresetMgr();

    KaPresetMgr(const KaPresetMgr&) = delete;
    KaPresetMgr& operator=(const KaPresetMgr&) = delete;

    // The product's own section: its name, version, factory presets and parameter count.
    void initFromProductInfo(const KaProductInfo& info);
    void setPluginPresetMgr(KaPluginPresetMgr* manager) { pluginPresetMgr = manager; }
    KaPluginPresetMgr* getPluginPresetMgr() const { return pluginPresetMgr; }

    const char* getName() const { return name; }
    int getFirstParam() const { return firstParam; }
    int getNumParams() const { return numParams; }
    int getCurPreset() const { return curPreset; }
    // Sets the current index (clamped) without applying anything: the banks keep theirs.
    void setCurPreset(int index);
    bool isModified() const { return modified; }
    bool isNameCheckPending() const { return nameCheckPending; }
    // The user presets in use: the section's own, or those of the section it shares.
    juce::Array<KaPreset*>& getUserPresets();
    const juce::Array<KaPreset*>& getUserPresets() const;
    int getNumUserPresets() const;
    int getNumFactoryPresets() const { return factoryPresets.size(); }
    // Maps any index into 0 .. F+U-1; -1 when there are no presets at all.
    int clampPresetIndex(int index) const;
    // The record at the clamped index; null when there are no presets.
    KaPreset* getPreset(int index) const;
    const float* getPresetValues(int index) const;
    // Value i of preset for parameter firstParam + i: a value the record lacks is taken from
    // the section's first factory preset ("Default"), else 0.
    float getPresetValue(const KaPreset* preset, int i) const;
    juce::StringArray getFactoryPresetNames() const;
    juce::StringArray getUserPresetNames() const;
    bool isMainPresetMgr() const;
    // The shown name: for the main section the active bank's name.
    const char* getPresetName() const;
    // The shown name ends with the modified mark that the name check added.
    bool isNameMarked() const;
    // Save would write: the current preset is a user preset, and it is the one shown.
    bool canSave() const;

    // Shown text of a name's bytes: UTF-8 when the bytes are valid UTF-8, else one character
    // per byte.
    static juce::String nameToText(const char* bytes);
    // The first user preset named name, trying preferred first; -1 when none has it.
    int findUserPresetByName(const char* presetName, int preferred) const;

    // A preset's own name, shown without a mark.
    void setPresetName(const char* text);
    void clearPresetName();
    void noteParamChanged(int paramIndex);
    // The name check: runs only while a check is pending.
    void updatePresetName();
    // Clamps the current index, marks the check pending and runs it.
    void refreshPresetName();
    bool findMatchingPreset(int start, int& found) const;
    bool findMatchingPresetAnywhere(int& found) const;
    bool presetMatchesCurrentValues(const KaPreset* preset) const;

    void PutCurPreset();
    void selectPreset(int index);
    void nextPreset();
    void prevPreset();

    // Ownership of preset passes to the list in use.
    void addUserPreset(KaPreset* preset, bool select);
    // Full copies of the user presets in order; the caller owns them.
    juce::Array<KaPreset*> copyUserPresets() const;
    // Replaces the user presets by the array's records (ownership passes; the array is emptied).
    void setUserPresets(juce::Array<KaPreset*>& presets);
    void clearUserPresets();
    void clearFactoryPresets();
    // Writes the own user presets (none while sharing another's) in list order.
    void writeUserPresets(FILE* file) const;

    // Copies the active bank's values into the current user preset and rewrites the user
    // preset file. Only when the current preset is a user preset whose name is the shown
    // name (without its "*"); after a reload the preset is found again by name. True when
    // the file was written.
    bool saveCurPreset();

    // The list the user preset manager window edits: copies of the user presets (the
    // caller owns them). The list as it stands is remembered, so that presets another window
    // saves while the window is open survive its OK.
    juce::Array<KaPreset*> beginUserPresetEdits();
    // The window's OK: edited (the window's list, made from copies, which
    // beginUserPresetEdits or copyUserPresets returned) becomes the user list (ownership
    // passes, edited is emptied), followed by the presets saved elsewhere since the edit
    // began; the current preset follows its record, and the file is rewritten. copies is
    // only compared by address, never read. True when the file was written.
    bool applyUserPresetEdits(juce::Array<KaPreset*>& edited, const juce::Array<KaPreset*>& copies);
    // The window's Cancel: frees the copies that remain in edited.
    void discardUserPresetEdits(juce::Array<KaPreset*>& edited);
    // Opens the modal user preset manager window on copies of the user presets and returns
    // at once. When the window closes, OK takes the edits (applyUserPresetEdits), Cancel,
    // Escape and the close button drop them, and then onClosed runs. When this list is
    // deleted while the window is open, its destructor ends the window, the copies are freed
    // and onClosed does not run. While a window is open, another call brings it forward.
    void runUserPresetManager(std::function<void()> onClosed = {});
    PresetMgrWindow* getManagerWindow() const { return managerWindow; }

private:
    juce::Array<KaPreset*>& userPresetsInUse() const;
    void clearEditBase();
    // Recalls the preset at index (clamped), which becomes the current one.
    void applyPreset(int index);
    // True when the shown name, without the mark the name check added, is target's bytes.
    bool shownNameIs(const char* target) const;
    void setNameMarked(bool marked);
    // Remembers the first factory preset's values for what shorter records lack.
    void appendFactoryPreset(const KaFactoryPreset& row, int version);

    const char* name = "";
    int firstParam = 0;
    int numParams = 0;
    int curPreset = 0;
    juce::Array<KaPreset*> factoryPresets;
    mutable juce::Array<KaPreset*> userPresets;
    bool sharesUserPresets = false;
    KaPresetMgr* userPresetOwner = nullptr;
    KaPluginPresetMgr* pluginPresetMgr = nullptr;
    char* presetName = nullptr;
    bool nameCheckPending = false;
    bool modified = false;
    // presetName ends with the name check's mark (the main section keeps this per bank).
    bool nameMarked = false;
    // The user list as it stood when the manager window's edit began (owned copies).
    juce::Array<KaPreset*> editBase;
    bool editBegun = false;
    // The manager window while it is open, and the flag that outlives this list.
    PresetMgrWindow* managerWindow = nullptr;
    std::shared_ptr<bool> aliveFlag = std::make_shared<bool>(true);

    JUCE_LEAK_DETECTOR(KaPresetMgr)
};
