// The plug-in preset manager: banks with undo, edit reports, the user preset file.
#include "KaPluginPresetMgr.h"

#include "FxUIParam.h"
#include "KaEditor.h"
#include "KaLog.h"
#include "KaPreset.h"
#include "KaPresetChangeMgr.h"
#include "KaPresetMgr.h"
#include "KaProcessor.h"
#include "KaProductInfo.h"
#include "KaSafeFileWriter.h"
#include "KaUtil.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace
{
const char* const kTag = "KaPresetMgr";

// Holds an inter-process lock for a scope, when it could be taken.
class ScopedFileLock
{
public:
    // Waits up to timeoutMs for the lock and keeps the result, so construction succeeds even when
    // another program still holds it. Code that must not run without the lock has to ask isHeld()
    // first.
    ScopedFileLock(juce::InterProcessLock& lockToHold, int timeoutMs)
        : lock(lockToHold), held(lock.enter(timeoutMs))
    {
    }
    ~ScopedFileLock()
    {
        // Leaves only a lock that was entered; an exit without its enter would upset the lock's
        // own count.
        if (held)
            lock.exit();
    }
    // A copy would leave the lock a second time for a single enter.
    ScopedFileLock(const ScopedFileLock&) = delete;
    ScopedFileLock& operator=(const ScopedFileLock&) = delete;
    bool isHeld() const { return held; }

private:
    // Must stay declared before held: members are initialised in declaration order, and held gets
    // its value by calling enter() through this reference.
    juce::InterProcessLock& lock;
    const bool held;
};

const char* pathText(const juce::File& file)
{
    // The pointer leads into the File's own path string, so it is good only while file lives and
    // keeps its path. Use it within the log call and don't store it.
    return file.getFullPathName().toRawUTF8();
}
} // namespace

// Both banks start from the first factory preset, or with an empty name when the product has none.
// The undo sets are cloned only after the values are in, so an Undo before any edit gives back the
// same starting state. Registration comes last, when the four sets that the callbacks work on
// exist.
KaPluginPresetMgr::KaPluginPresetMgr(KaEditor* owner)
    : editor(owner), userPresetFile(KaUtil::getUserPresetFile(kKaProductInfo.productName)),
      productInfo(&kKaProductInfo), userFileLock(KaUtil::getUserPresetLockName(userPresetFile))
{
    const KaProductInfo& info = *productInfo;
    const KaFactoryPreset* first = info.numFactoryPresets > 0 ? info.factoryPresets : nullptr;
    bankA = KaPresetCreate(first != nullptr ? first->name : "", info.productName, info.version, info.numParams);
    bankB = KaPresetCreate(first != nullptr ? first->name : "", info.productName, info.version, info.numParams);
    if (first != nullptr && first->values != nullptr)
    {
        KaPresetSetValues(first->values, bankA);
        KaPresetSetValues(first->values, bankB);
    }
    KaPresetCloneInto(bankA, &undoA);
    KaPresetCloneInto(bankB, &undoB);

    if (KaPresetChangeMgr* changeMgr = getChangeMgr())
    {
        changeMgr->addChangeListener(this);
        // Starts from the present count, so changeListenerCallback reloads only once the count has
        // moved on from here.
        knownFileWrites = changeMgr->getUserFileWrites();
    }
    if (KaProcessor* processor = getProcessor())
        processor->setParamEditIFace(this);
}

// The change manager and the processor are both reached through editor, so the editor must still
// be alive when this runs.
KaPluginPresetMgr::~KaPluginPresetMgr()
{
    KaPresetFree(bankA);
    KaPresetFree(bankB);
    KaPresetFree(undoA);
    KaPresetFree(undoB);
    bankA = bankB = undoA = undoB = nullptr;
    if (KaPresetChangeMgr* changeMgr = getChangeMgr())
        changeMgr->removeChangeListener(this);
    // Another manager may have registered itself with the processor since; clearing the pointer
    // without this check would cut that one off from its edit reports.
    if (KaProcessor* processor = getProcessor())
        if (processor->getParamEditIFace() == this)
            processor->setParamEditIFace(nullptr);
    presetMgrs.clear();
}

// Null when there is no editor, and getChangeMgr passes that on as null. Callers test the result
// each time instead of storing it.
KaProcessor* KaPluginPresetMgr::getProcessor() const
{
    return editor != nullptr ? editor->getProcessor() : nullptr;
}

KaPresetChangeMgr* KaPluginPresetMgr::getChangeMgr() const
{
    KaProcessor* processor = getProcessor();
    return processor != nullptr ? processor->getPresetChangeMgr() : nullptr;
}

int KaPluginPresetMgr::getProductVersion() const
{
    return productInfo->version;
}

// ---- ParamEditIFace ----

void KaPluginPresetMgr::beginEdit()
{
    // A flag and not a count: one endEdit ends the edit however many times beginEdit was called,
    // and each beginEdit overwrites the undo snapshot.
    editing = true;
    // The snapshot holds values, preset index and mark of the active bank, and has to be taken
    // before the first paramChanged of the edit writes into that bank. The other bank's undo set
    // stays as it was.
    KaPresetCloneInto(getActiveBankSet(), activeBank == 1 ? &undoB : &undoA);
    undoPreset[activeBank] = currentPresetIndex();
    undoMarked[activeBank] = bankMarked[activeBank];
}

// Stores the value in the active bank, tells the sections, and sends it on to the editor unless
// the processor was the one that reported it. Indices out of range and NaN or infinite values are
// dropped before they touch anything.
void KaPluginPresetMgr::paramChanged(int index, float plainValue, bool fromProcessor)
{
    if (index < 0 || index >= productInfo->numParams)
        return;
    if (!std::isfinite(plainValue))
        return;
    // The bank holds what the processor's record takes (a preset's switch at 0.3 is Off).
    if (KaProcessor* processor = getProcessor())
        if (const FxUIParam* record = processor->getParamRecord(index))
            plainValue = record->constrainPlain(plainValue);
    KaPreset* bank = getActiveBankSet();
    // Sections hear only of real changes: a report that repeats the stored value, after
    // constraining, does not reach them. The value still goes to the editor below when it did not
    // come from the processor.
    if (bank != nullptr && bank->params != nullptr && index < bank->numparam && bank->params[index] != plainValue)
    {
        bank->params[index] = plainValue;
        for (KaPresetMgr* section : presetMgrs)
            section->noteParamChanged(index);
    }
    if (!fromProcessor)
        setParamValue(index, plainValue);
}

void KaPluginPresetMgr::endEdit()
{
    editing = false;
}

bool KaPluginPresetMgr::isEditing()
{
    return editing;
}

// ---- Sections ----

void KaPluginPresetMgr::addPresetMgr(KaPresetMgr* section)
{
    // A section listed twice would have its presets written to the file twice by writeSections.
    if (section == nullptr || presetMgrs.contains(section))
        return;
    // Order matters: the section added first is the main one, whose preset index and name lists
    // stand for the whole plug-in. readInto also tries sections in this order and gives a record
    // to the first whose name matches.
    presetMgrs.add(section);
    section->setPluginPresetMgr(this);
}

bool KaPluginPresetMgr::isMainPresetMgr(const KaPresetMgr* section) const
{
    return section != nullptr && presetMgrs.getFirst() == section;
}

// This method and the ones after it, down to getFactoryPresetNames, pass the call to the main
// section. With no section added they answer false or an empty list, or do nothing.
bool KaPluginPresetMgr::isModified() const
{
    const KaPresetMgr* main = getMainPresetMgr();
    return main != nullptr && main->isModified();
}

bool KaPluginPresetMgr::canSave() const
{
    const KaPresetMgr* main = getMainPresetMgr();
    return main != nullptr && main->canSave();
}

bool KaPluginPresetMgr::saveCurPreset()
{
    KaPresetMgr* main = getMainPresetMgr();
    return main != nullptr && main->saveCurPreset();
}

void KaPluginPresetMgr::selectPreset(int index)
{
    if (KaPresetMgr* main = getMainPresetMgr())
        main->selectPreset(index);
}

void KaPluginPresetMgr::nextPreset()
{
    if (KaPresetMgr* main = getMainPresetMgr())
        main->nextPreset();
}

void KaPluginPresetMgr::prevPreset()
{
    if (KaPresetMgr* main = getMainPresetMgr())
        main->prevPreset();
}

juce::StringArray KaPluginPresetMgr::getUserPresetNames() const
{
    const KaPresetMgr* main = getMainPresetMgr();
    return main != nullptr ? main->getUserPresetNames() : juce::StringArray();
}

juce::StringArray KaPluginPresetMgr::getFactoryPresetNames() const
{
    const KaPresetMgr* main = getMainPresetMgr();
    return main != nullptr ? main->getFactoryPresetNames() : juce::StringArray();
}

void KaPluginPresetMgr::clearSecondaryPresetNames()
{
    // Starts at 1 because entry 0 is the main section, which keeps its name.
    for (int i = 1; i < presetMgrs.size(); ++i)
        presetMgrs.getUnchecked(i)->clearPresetName();
}

void KaPluginPresetMgr::updatePresetNames()
{
    for (KaPresetMgr* section : presetMgrs)
        section->updatePresetName();
}

void KaPluginPresetMgr::refreshPresetNames()
{
    clearSecondaryPresetNames();
    for (KaPresetMgr* section : presetMgrs)
        section->refreshPresetName();
}

// ---- Banks ----

KaPreset* KaPluginPresetMgr::getActiveBankSet() const
{
    return activeBank == 1 ? bankB : bankA;
}

KaPreset* KaPluginPresetMgr::getActiveUndoSet() const
{
    return activeBank == 1 ? undoB : undoA;
}

// The text belongs to the bank, so copy it before calling anything that can rename or replace that
// bank. Gives an empty string, not null, when there is no bank or name.
const char* KaPluginPresetMgr::getActiveBankName() const
{
    const KaPreset* bank = getActiveBankSet();
    return bank != nullptr && bank->name != nullptr ? bank->name : "";
}

void KaPluginPresetMgr::setActiveBankName(const char* text)
{
    KaPresetSetName(getActiveBankSet(), text != nullptr ? text : "");
}

// While a main section exists it holds the live index, and bankPreset[activeBank] may be out of
// date; that entry is brought up to date when the bank is left. Read the active index through here
// and use bankPreset directly only for the other bank.
int KaPluginPresetMgr::currentPresetIndex() const
{
    const KaPresetMgr* main = getMainPresetMgr();
    return main != nullptr ? main->getCurPreset() : bankPreset[activeBank];
}

void KaPluginPresetMgr::setCurrentPresetIndex(int index)
{
    if (KaPresetMgr* main = getMainPresetMgr())
        main->setCurPreset(index);
}

// Hands the value to the editor only; the bank is not written here. paramChanged does that before
// it calls this.
void KaPluginPresetMgr::setParamValue(int index, float plainValue)
{
    if (editor != nullptr)
        editor->applyParamValue(index, plainValue);
}

void KaPluginPresetMgr::applyActiveBank()
{
    const KaPreset* bank = getActiveBankSet();
    // Bounded by both counts, since a bank may hold fewer parameters than the product has;
    // parameters beyond its end keep their present value. The editor gets one presetApplied after
    // all values and names are in place.
    if (bank != nullptr && bank->params != nullptr)
        for (int i = 0; i < productInfo->numParams && i < bank->numparam; ++i)
            setParamValue(i, bank->params[i]);
    refreshPresetNames();
    if (editor != nullptr)
        editor->presetApplied(true);
}

void KaPluginPresetMgr::selectBankA()
{
    if (activeBank == 0)
        return;
    // The index of the bank being left must be read before activeBank changes: without a main
    // section currentPresetIndex looks it up by activeBank and would return bank A's entry.
    // selectBankB keeps the same order.
    bankPreset[1] = currentPresetIndex();
    activeBank = 0;
    setCurrentPresetIndex(bankPreset[0]);
    applyActiveBank();
}

void KaPluginPresetMgr::selectBankB()
{
    if (activeBank == 1)
        return;
    bankPreset[0] = currentPresetIndex();
    activeBank = 1;
    setCurrentPresetIndex(bankPreset[1]);
    applyActiveBank();
}

void KaPluginPresetMgr::toggleBank()
{
    if (activeBank == 1)
        selectBankA();
    else
        selectBankB();
}

void KaPluginPresetMgr::copyBank()
{
    const int other = activeBank == 1 ? 0 : 1;
    // The other bank receives its own copy of the values, so later edits in one do not show in the
    // other. Index and mark go with them, so that bank also shows the same preset in the same
    // state.
    KaPresetCloneInto(getActiveBankSet(), other == 1 ? &bankB : &bankA);
    bankPreset[other] = currentPresetIndex();
    bankMarked[other] = bankMarked[activeBank];
}

// Swaps the active bank with its undo set instead of copying back, so a second Undo restores what
// the first one undid. The preset index and the mark are exchanged in the same way.
void KaPluginPresetMgr::Undo()
{
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "Undo");
    if (activeBank == 1)
        std::swap(bankB, undoB);
    else
        std::swap(bankA, undoA);
    std::swap(bankMarked[activeBank], undoMarked[activeBank]);
    // The index is exchanged by hand because the live one sits in the main section. With
    // undoPreset at 3 and the current index at 5, the section ends on 3 and undoPreset on 5;
    // setting the section first would lose the 5.
    const int undone = undoPreset[activeBank];
    undoPreset[activeBank] = currentPresetIndex();
    setCurrentPresetIndex(undone);
    applyActiveBank();
}

// Makes the present state of both banks the one Undo returns to. The active bank's index comes
// from the main section and the other's from bankPreset, since only the latter is current for a
// bank that is not shown.
void KaPluginPresetMgr::snapshotBanks()
{
    KaPresetCloneInto(bankA, &undoA);
    KaPresetCloneInto(bankB, &undoB);
    undoMarked[0] = bankMarked[0];
    undoMarked[1] = bankMarked[1];
    const int other = activeBank == 1 ? 0 : 1;
    undoPreset[activeBank] = currentPresetIndex();
    undoPreset[other] = bankPreset[other];
}

void KaPluginPresetMgr::setBypassed(bool bypassed)
{
    // The parameter is inverted: 0 means bypassed and 1 means the effect is running.
    setParamValue(productInfo->bypassIndex, bypassed ? 0.0f : 1.0f);
}

// ---- Presets and files ----

bool KaPluginPresetMgr::saveCurPresetAs(const char* name)
{
    KaPresetMgr* main = getMainPresetMgr();
    if (main == nullptr)
        return false;
    // Copied before the update starts, because name may point at the active bank's own name, and a
    // reload inside updateUserPresetFile can rename that bank before the preset is created.
    const std::string presetName = name != nullptr ? name : "";
    return updateUserPresetFile([this, main, &presetName]() -> bool {
        KaPreset* preset = KaPresetCreate(presetName.c_str(), productInfo->productName, productInfo->version,
                                          productInfo->numParams);
        if (preset == nullptr)
        {
            if (KaLogGetLevel() >= kKaLogError)
                KaLogError(kTag, "Save As: out of memory");
            return false;
        }
        // Runs after any reload, so the new record joins the list as the file now has it. The
        // section owns the record from addUserPreset on; it must not be freed here.
        KaPresetCopyValues(getActiveBankSet(), preset);
        main->addUserPreset(preset, true);
        return true;
    });
}

// Appends the file's records to the sections without clearing them first, so a caller that wants
// to replace the lists clears them itself. complete turns false when the file exists but could not
// be opened or read to its end; backUpIncompleteUserFile relies on that before the file is
// replaced.
void KaPluginPresetMgr::readInto(const juce::File& file, bool& complete)
{
    complete = true;
    if (!file.exists())
        return; // no file yet: nothing to read, and nothing lost
    // A directory at this path counts as a file that cannot be opened, so complete becomes false
    // rather than passing as a missing file.
    FILE* stream = file.isDirectory() ? nullptr : KaOpenFile(file, "r");
    if (stream == nullptr)
    {
        complete = false;
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "cannot open preset file %s", pathText(file));
        return;
    }
    KaPresetList list{nullptr, nullptr};
    char errorText[kKaPresetErrorSize] = {0};
    // A failed read does not end the method: records parsed before the error are still in
    // list.head and are handed out below.
    if (KaPresetReadList(stream, &list, errorText) == 0)
    {
        complete = false;
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "error reading preset file %s:\n%s", pathText(file), errorText);
    }
    std::fclose(stream);

    const KaProductInfo& info = *productInfo;
    KaPreset* preset = list.head;
    while (preset != nullptr)
    {
        // next is saved and the record unlinked first, because the record may be freed, replaced
        // by a converted one or handed to a section, and must not drag the rest of the list along.
        KaPreset* next = preset->next;
        preset->next = nullptr;
        // Records of an older product are converted by the first import row for its name.
        for (int i = 0; i < info.numImporters && info.importers != nullptr; ++i)
        {
            const KaPresetImporter& row = info.importers[i];
            if (row.plugName == nullptr || preset->plug == nullptr || std::strcmp(row.plugName, preset->plug) != 0)
                continue;
            if (row.convert != nullptr)
            {
                // A successful conversion yields a new record, and the old one is freed here. When
                // convert returns null the old record goes on unchanged under its old product
                // name. Either way the break below stops the search, so a converted record is not
                // run through a second row.
                if (KaPreset* converted = row.convert(preset))
                {
                    KaPresetFree(preset);
                    preset = converted;
                }
            }
            break;
        }
        // A record goes to the section whose name equals its product name, which then owns it. A
        // record that matches no section is freed, so each one leaves this loop with one owner or
        // none.
        KaPresetMgr* receiver = nullptr;
        for (KaPresetMgr* section : presetMgrs)
        {
            if (preset->plug != nullptr && std::strcmp(section->getName(), preset->plug) == 0)
            {
                receiver = section;
                break;
            }
        }
        if (receiver != nullptr)
            receiver->addUserPreset(preset, false);
        else
            KaPresetFree(preset);
        preset = next;
    }
}

bool KaPluginPresetMgr::readPresetFile(const juce::File& file)
{
    bool complete = true;
    readInto(file, complete);
    refreshPresetNames();
    return complete;
}

void KaPluginPresetMgr::writeSections(FILE* file) const
{
    for (const KaPresetMgr* section : presetMgrs)
        section->writeUserPresets(file);
}

// The target is also compared after links are followed, so an export through a symbolic link to
// the user file takes the locked path too. Any other target is written directly, without lock,
// backup or message.
bool KaPluginPresetMgr::writePresetFile(const juce::File& file)
{
    // Export onto the user preset file is a rewrite of it: records it could not read are
    // backed up first, and the other windows reload.
    if (file == userPresetFile || (file.exists() && userPresetFile.exists() &&
                                   file.getLinkedTarget() == userPresetFile.getLinkedTarget()))
        return saveUserPresetsAndNotify();
    return writeFileWhole(file);
}

bool KaPluginPresetMgr::writeFileWhole(const juce::File& file)
{
    KaSafeFileWriter writer(file);
    FILE* stream = writer.open();
    if (stream != nullptr)
        writeSections(stream);
    // Success depends on commit(): a stream that never opened and a commit that failed both end as
    // false, with the writer's own error text in the log.
    if (stream == nullptr || !writer.commit())
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "error writing preset file %s: %s", pathText(file), writer.getError().toRawUTF8());
        return false;
    }
    return true;
}

// Imported records are added to the ones already held, and updateUserPresetFile reloads a changed
// user file beforehand, so the rewritten file holds both.
bool KaPluginPresetMgr::importPresetFile(const juce::File& file)
{
    return updateUserPresetFile([this, &file]() -> bool {
        // The presets read before an error are kept, and the user file is still rewritten.
        readPresetFile(file);
        return true;
    });
}

// Records the state that userFileChangedOnDisk compares against: existence, content and the write
// count. Call it right after reading or writing the file and under the same lock, or the bytes
// could belong to another program's later write.
void KaPluginPresetMgr::rememberUserFile()
{
    knownFileExists = userPresetFile.exists();
    knownFileBytes.reset();
    if (userPresetFile.existsAsFile())
        userPresetFile.loadFileAsData(knownFileBytes);
    if (KaPresetChangeMgr* changeMgr = getChangeMgr())
        knownFileWrites = changeMgr->getUserFileWrites();
}

// Compares content rather than time stamps, so a rewrite with identical bytes is no change. A file
// that was missing and still is counts as unchanged; one that exists but cannot be loaded counts
// as changed, which leads to a reload.
bool KaPluginPresetMgr::userFileChangedOnDisk() const
{
    const bool exists = userPresetFile.exists();
    if (exists != knownFileExists)
        return true;
    if (!exists)
        return false;
    juce::MemoryBlock bytes;
    if (!userPresetFile.existsAsFile() || !userPresetFile.loadFileAsData(bytes))
        return true;
    return bytes != knownFileBytes;
}

void KaPluginPresetMgr::reloadUserPresets()
{
    // Writers replace the file whole under this lock; reading under it keeps the bytes
    // remembered and the records read from one and the same file.
    const ScopedFileLock lock(userFileLock, kLockTimeoutMs);
    reloadUserPresetsLocked();
}

namespace
{
// How many records before index in list carry the same name as the record at index.
int occurrenceOf(const std::vector<std::string>& names, int index)
{
    // For Pad, Bass, Pad the record at index 2 gives 1, and those at 0 and 1 give 0.
    int count = 0;
    for (int i = 0; i < index; ++i)
        if (names[static_cast<size_t>(i)] == names[static_cast<size_t>(index)])
            ++count;
    return count;
}
} // namespace

// Slot order is shared with remapUserPresetIndices: active bank, other bank, undo of A, undo of B.
// Change both together.
void KaPluginPresetMgr::getPresetSlots(int (&indices)[kNumPresetSlots]) const
{
    const int other = activeBank == 1 ? 0 : 1;
    indices[0] = currentPresetIndex();
    indices[1] = bankPreset[other];
    indices[2] = undoPreset[0];
    indices[3] = undoPreset[1];
}

// Moves the four stored indices, and the names of the sets behind them, to a changed user preset
// list. before and oldNames must describe the list as it was before the change; newIndexOf maps an
// old user position to a new one, negative when the preset is gone.
void KaPluginPresetMgr::remapUserPresetIndices(const int (&before)[kNumPresetSlots],
                                               const std::vector<std::string>& oldNames,
                                               const std::function<int(int)>& newIndexOf)
{
    KaPresetMgr* main = getMainPresetMgr();
    if (main == nullptr)
        return;
    const int numFactory = main->getNumFactoryPresets();
    const int other = activeBank == 1 ? 0 : 1;
    int current = before[0];
    struct Slot
    {
        int* index;
        int was;
        KaPreset* set;
        bool* marked;
    };
    Slot slots[kNumPresetSlots] = {{&current, before[0], getActiveBankSet(), &bankMarked[activeBank]},
                                   {&bankPreset[other], before[1], getBankSet(other), &bankMarked[other]},
                                   {&undoPreset[0], before[2], undoA, &undoMarked[0]},
                                   {&undoPreset[1], before[3], undoB, &undoMarked[1]}};
    for (Slot& slot : slots)
    {
        // Indices count factory presets first. With 10 factory presets, index 12 is user preset 2;
        // if newIndexOf maps that to 0, the slot becomes 10. Factory indices and ones past the old
        // list are not mapped, only clamped.
        const int user = slot.was - numFactory;
        if (user < 0 || user >= static_cast<int>(oldNames.size()))
        {
            *slot.index = main->clampPresetIndex(slot.was);
            continue;
        }
        const std::string& oldName = oldNames[static_cast<size_t>(user)];
        // Only a set that shows this preset's name (with or without the mark) follows it by
        // name; one that shows another name keeps that.
        std::string shown = slot.set != nullptr && slot.set->name != nullptr ? slot.set->name : "";
        // The mark decides whether a final star is decoration: a marked set showing Lead* matches
        // the preset Lead, while in an unmarked set the star is part of the name.
        if (*slot.marked && !shown.empty() && shown.back() == '*')
            shown.pop_back();
        const bool named = slot.set != nullptr && shown == oldName;
        const int mapped = newIndexOf(user);
        const KaPreset* now = mapped >= 0 ? main->getUserPresets()[mapped] : nullptr;
        if (now != nullptr)
        {
            *slot.index = numFactory + mapped;
            // Has an effect only when newIndexOf leads to a record of another name, as after a
            // rename. The mapping used by reloadUserPresetsLocked finds records of equal name, so
            // nothing is renamed there.
            if (named && now->name != nullptr && oldName != now->name)
            {
                const std::string renamed = std::string(now->name) + (*slot.marked ? "*" : "");
                KaPresetSetName(slot.set, renamed.c_str());
            }
        }
        else
        {
            *slot.index = main->clampPresetIndex(slot.was);
            if (named)
            {
                // The preset is gone: the set keeps its values, but no name of a preset
                // that no longer exists (nor a Save into whatever took its index).
                KaPresetSetName(slot.set, "");
                *slot.marked = false;
            }
        }
    }
    // The active index was collected in a local because the main section owns it; it is handed
    // over once, after all slots are settled.
    main->setCurPreset(current);
    if (slots[0].set != nullptr && slots[0].set->name != nullptr)
    {
        // The section's own copy of the shown name follows the active bank's.
        const std::string shownName = slots[0].set->name;
        // Saved and put back around setPresetName, so the bank's mark comes out as the loop left
        // it whatever that call does to it.
        const bool marked = bankMarked[activeBank];
        main->setPresetName(shownName.c_str());
        bankMarked[activeBank] = marked;
    }
}

// The caller takes userFileLock first. The steps depend on their order: note indices and names,
// clear the lists, read, remember the bytes, then remap. Clearing first would lose what the remap
// needs, and reading without clearing would list each preset twice.
void KaPluginPresetMgr::reloadUserPresetsLocked()
{
    KaPresetMgr* main = getMainPresetMgr();

    // The stored indices that stand on user presets follow their records: by name, and
    // among records of one name by their position among them.
    int before[kNumPresetSlots];
    getPresetSlots(before);
    // Holds copies of the names, since the records they come from are cleared before the remap
    // uses them.
    std::vector<std::string> oldNames;
    if (main != nullptr)
        for (const KaPreset* preset : main->getUserPresets())
            oldNames.emplace_back(preset->name != nullptr ? preset->name : "");

    for (KaPresetMgr* section : presetMgrs)
        section->clearUserPresets();
    bool complete = true;
    readInto(userPresetFile, complete);
    userFileIncomplete = !complete;
    rememberUserFile();

    if (main != nullptr)
    {
        std::vector<std::string> newNames;
        for (const KaPreset* preset : main->getUserPresets())
            newNames.emplace_back(preset->name != nullptr ? preset->name : "");
        remapUserPresetIndices(before, oldNames, [&](int old) -> int {
            const std::string& wanted = oldNames[static_cast<size_t>(old)];
            // Old list Pad, Bass, Pad and new list Pad, Pad, Lead: old index 2 has skip 1, so it
            // passes new index 0 and returns 1. Old index 1 finds no Bass and returns -1.
            int skip = occurrenceOf(oldNames, old);
            int first = -1;
            for (int i = 0; i < static_cast<int>(newNames.size()); ++i)
            {
                if (newNames[static_cast<size_t>(i)] != wanted)
                    continue;
                if (first < 0)
                    first = i;
                if (skip-- == 0)
                    return i;
            }
            // Fewer records of the name than before: the first of them.
            return first;
        });
    }
    refreshPresetNames();
}

// Returns true when the user file may be replaced. If its last read was incomplete, the sections
// lack some of its records and writing them out would destroy those, so a copy has to succeed
// first.
bool KaPluginPresetMgr::backUpIncompleteUserFile()
{
    if (!userFileIncomplete)
        return true;
    // The file has gone since the incomplete read, so there is nothing left to copy.
    if (!userPresetFile.exists())
    {
        userFileIncomplete = false;
        return true;
    }
    // "<name> backup.txt", else "<name> backup 2.txt" and so on: never an existing file.
    const juce::String stem = userPresetFile.getFileNameWithoutExtension() + " backup";
    const juce::String extension = userPresetFile.getFileExtension();
    juce::File backup = userPresetFile.getSiblingFile(stem + extension);
    for (int number = 2; backup.exists() && number < 10000; ++number)
        backup = userPresetFile.getSiblingFile(stem + " " + juce::String(number) + extension);
    // The copy is tried last, after the directory and name checks. If all numbers up to 9999 are
    // taken, backup still names an existing file and the save is refused.
    if (userPresetFile.isDirectory() || backup.exists() || !userPresetFile.copyFileTo(backup))
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "preset file %s could not be read completely and not be backed up: not replaced",
                       pathText(userPresetFile));
        return false;
    }
    if (KaLogGetLevel() >= kKaLogError)
        KaLogError(kTag, "preset file %s could not be read completely: copied to %s before it is replaced",
                   pathText(userPresetFile), pathText(backup));
    // Cleared so that later saves don't each make another backup; the next incomplete read sets it
    // again.
    userFileIncomplete = false;
    return true;
}

// Both callers hold userFileLock. A failed backup or write returns before anything is remembered
// or announced, so other managers are not told to reload a file that was not replaced.
bool KaPluginPresetMgr::writeUserFileAndNotify()
{
    if (!backUpIncompleteUserFile())
        return false;
    if (!writeFileWhole(userPresetFile))
        return false;
    // The bytes are read back from disk while the lock is still held, so the next
    // userFileChangedOnDisk does not take this manager's own write for a foreign one.
    rememberUserFile();
    if (KaPresetChangeMgr* changeMgr = getChangeMgr())
    {
        // This manager is the last writer, and knows it when the message arrives.
        knownFileWrites = changeMgr->noteUserFileWritten();
        changeMgr->sendChangeMessage();
    }
    return true;
}

// Unlike updateUserPresetFile, this does not compare or reload first: what the sections hold now
// replaces the file's content.
bool KaPluginPresetMgr::saveUserPresetsAndNotify()
{
    const ScopedFileLock lock(userFileLock, kLockTimeoutMs);
    if (!lock.isHeld())
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "preset file %s is locked by another program: not written", pathText(userPresetFile));
        return false;
    }
    return writeUserFileAndNotify();
}

// One lock spans the comparison, the reload, the change and the write. If another program added a
// preset since the last read, the reload picks it up and the rewrite keeps it; with the lock
// released in between, a write could slip in and be overwritten.
bool KaPluginPresetMgr::updateUserPresetFile(const std::function<bool()>& change)
{
    const ScopedFileLock lock(userFileLock, kLockTimeoutMs);
    if (!lock.isHeld())
    {
        if (KaLogGetLevel() >= kKaLogError)
            KaLogError(kTag, "preset file %s is locked by another program: not written", pathText(userPresetFile));
        // Nothing changes: a change kept only in this window would be dropped by its next
        // reload of the file, which the other program is writing.
        return false;
    }
    if (userFileChangedOnDisk())
    {
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo(kTag, "preset file %s changed on disk: reloading it first", pathText(userPresetFile));
        // The variant without locking, as this scope already has the lock. It may free and
        // re-create user presets, so change must not rely on record pointers or user indices taken
        // before this call.
        reloadUserPresetsLocked();
    }
    // A change that returns false stops here: no write and no message to the other managers.
    if (!change())
        return false;
    return writeUserFileAndNotify();
}

// Runs for this manager's own saves too. If its save left knownFileWrites at 5 and the count is
// still 5 on delivery, it skips the reload; if another manager wrote in between, the count differs
// and it reloads. Without a change manager it reloads as well.
void KaPluginPresetMgr::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (KaLogGetLevel() >= kKaLogDebug)
        KaLogDebug(kTag, "changeListenerCallback");
    const KaPresetChangeMgr* changeMgr = getChangeMgr();
    // Sends are joined into one delivery: reload unless nobody wrote since this manager's
    // own last read or write.
    if (changeMgr != nullptr && changeMgr->getUserFileWrites() == knownFileWrites)
        return;
    reloadUserPresets();
}
