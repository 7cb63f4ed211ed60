// The preset list of one section: index space, name check, recall, Save.
#include "KaPresetMgr.h"

#include "PresetMgrWindow.h"

#include "FxUIParam.h"
#include "KaEditor.h"
#include "KaLog.h"
#include "KaMem.h"
#include "KaParameter.h"
#include "KaPluginPresetMgr.h"
#include "KaPreset.h"
#include "KaProcessor.h"
#include "KaProductInfo.h"
#include "KaUtil.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const char* const kTag = "KaPresetMgr";
// Size of the text a modified mark is formatted into.
constexpr size_t kMarkedNameSize = 256;
// Largest difference of two normalised values that still counts as a match.
constexpr double kMatchTolerance = 0.001;

// Null and empty text count as unmarked, so the last-byte test never reads before the start of the
// string.
bool endsWithMark(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    return length > 0 && text[length - 1] == '*';
}

// "%s*" into a buffer of kMarkedNameSize bytes: a longer name is cut so the mark fits,
// at a character boundary when the name is UTF-8.
void formatMarkedName(char* out, const char* base)
{
    size_t length = std::strlen(base);
    const size_t room = kMarkedNameSize - 2;
    if (length > room)
    {
        const bool utf8 = KaUtil::isStrictUtf8(base, static_cast<int>(length));
        length = room;
        while (utf8 && length > 0 && (static_cast<unsigned char>(base[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, base, length);
    out[length] = '*';
    out[length + 1] = '\0';
}
} // namespace

KaPresetMgr::KaPresetMgr()
{
    // The name is a heap string from the start, because setPresetName and the destructor release
    // it with KaMemFree; a literal must never be stored here.
    presetName = KaPresetStrDup("");
}

KaPresetMgr::KaPresetMgr(const char* sectionName, int version, const KaFactoryPreset* factoryTable,
                         int numFactory, int sectionParams)
    : name(sectionName != nullptr ? sectionName : ""), numParams(sectionParams > 0 ? sectionParams : 0)
{
    // The records are created with name and numParams, so both have to be set before this loop;
    // the initialiser list does that. A null table or a count of zero leaves the section without
    // factory presets.
    for (int i = 0; factoryTable != nullptr && i < numFactory; ++i)
        appendFactoryPreset(factoryTable[i], version);
    presetName = KaPresetStrDup("");
}

KaPresetMgr::~KaPresetMgr()
{
    // The manager window's loop must not return into this list.
    *aliveFlag = false;
    if (managerWindow != nullptr)
        managerWindow->exitModalState(0);
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "~KaPresetMgr");
    clearFactoryPresets();
    clearUserPresets();
    clearEditBase();
    KaMemFree(presetName);
    presetName = nullptr;
}

// A row whose record cannot be created is skipped, which moves the following rows down by one
// index. A row without values keeps those KaPresetCreate gave the record.
void KaPresetMgr::appendFactoryPreset(const KaFactoryPreset& row, int version)
{
    KaPreset* preset = KaPresetCreate(row.name, name, version, numParams);
    if (preset == nullptr)
        return;
    if (row.values != nullptr)
        KaPresetSetValues(row.values, preset);
    factoryPresets.add(preset);
}

void KaPresetMgr::initFromProductInfo(const KaProductInfo& info)
{
    clearFactoryPresets();
    clearUserPresets();
    // Name and parameter count are replaced before the rows are appended, since each new record is
    // built from them. As in the constructor, the name is kept as a pointer, so the product's
    // string must outlive this section.
    name = info.productName != nullptr ? info.productName : "";
    firstParam = 0;
    numParams = info.numParams > 0 ? info.numParams : 0;
    curPreset = 0;
    for (int i = 0; info.factoryPresets != nullptr && i < info.numFactoryPresets; ++i)
        appendFactoryPreset(info.factoryPresets[i], info.version);
    setPresetName("");
    nameCheckPending = false;
    modified = false;
}

// ---- Queries ----

juce::Array<KaPreset*>& KaPresetMgr::userPresetsInUse() const
{
    const KaPresetMgr* section = this;
    // Follow owners that share in turn; a ring of sharing sections ends where it began.
    for (int hops = 0; section->sharesUserPresets && section->userPresetOwner != nullptr && hops < 64; ++hops)
        section = section->userPresetOwner;
    return section->userPresets;
}

juce::Array<KaPreset*>& KaPresetMgr::getUserPresets()
{
    return userPresetsInUse();
}

const juce::Array<KaPreset*>& KaPresetMgr::getUserPresets() const
{
    return userPresetsInUse();
}

int KaPresetMgr::getNumUserPresets() const
{
    return userPresetsInUse().size();
}

int KaPresetMgr::clampPresetIndex(int index) const
{
    // With 3 factory and 2 user presets last is 4, so 9 becomes 4 and -2 becomes 0. With no
    // presets last is -1, and every index ends as -1.
    const int last = getNumFactoryPresets() + getNumUserPresets() - 1;
    if (index > last)
        index = last;
    if (index < 0)
        index = last < 0 ? -1 : 0;
    return index;
}

void KaPresetMgr::setCurPreset(int index)
{
    curPreset = clampPresetIndex(index);
}

// An index past the end yields the last record rather than null, so a null result means an empty
// list and cannot serve as a range test.
KaPreset* KaPresetMgr::getPreset(int index) const
{
    const int clamped = clampPresetIndex(index);
    if (clamped < 0)
        return nullptr;
    const int numFactory = getNumFactoryPresets();
    if (clamped < numFactory)
        return factoryPresets.getUnchecked(clamped);
    // User records follow the factory ones: with 3 factory presets, index 4 is user record 1.
    return userPresetsInUse()[clamped - numFactory];
}

const float* KaPresetMgr::getPresetValues(int index) const
{
    const KaPreset* preset = getPreset(index);
    return preset != nullptr ? preset->params : nullptr;
}

float KaPresetMgr::getPresetValue(const KaPreset* preset, int i) const
{
    if (preset != nullptr && preset->params != nullptr && i >= 0 && i < preset->numparam)
        return preset->params[i];
    // The array's operator[] gives null when there is no factory preset, so an empty section falls
    // through to 0. The test against preset avoids looking a second time into the record that just
    // failed.
    const KaPreset* fallback = factoryPresets[0];
    if (fallback != nullptr && fallback != preset && fallback->params != nullptr && i >= 0 &&
        i < fallback->numparam)
        return fallback->params[i];
    return 0.0f;
}

juce::String KaPresetMgr::nameToText(const char* bytes)
{
    return KaUtil::textFromBytes(bytes, INT_MAX);
}

juce::StringArray KaPresetMgr::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const KaPreset* preset : factoryPresets)
        names.add(nameToText(preset->name));
    return names;
}

juce::StringArray KaPresetMgr::getUserPresetNames() const
{
    juce::StringArray names;
    for (const KaPreset* preset : userPresetsInUse())
        names.add(nameToText(preset->name));
    return names;
}

// The result counts from the start of the user list; callers add the number of factory presets to
// get a preset index. Names are compared byte by byte, so case matters. Trying preferred first
// keeps the right record when several share a name.
int KaPresetMgr::findUserPresetByName(const char* wanted, int preferred) const
{
    if (wanted == nullptr)
        return -1;
    const auto& list = userPresetsInUse();
    // The array's operator[] returns null for an index outside the list, so preferred may be stale
    // or negative.
    const KaPreset* atPreferred = list[preferred];
    if (atPreferred != nullptr && atPreferred->name != nullptr && std::strcmp(atPreferred->name, wanted) == 0)
        return preferred;
    for (int i = 0; i < list.size(); ++i)
        if (list.getUnchecked(i)->name != nullptr && std::strcmp(list.getUnchecked(i)->name, wanted) == 0)
            return i;
    return -1;
}

bool KaPresetMgr::isMainPresetMgr() const
{
    return pluginPresetMgr != nullptr && pluginPresetMgr->isMainPresetMgr(this);
}

// The pointer stays valid only until the name is next set; copy the text if it has to last longer.
const char* KaPresetMgr::getPresetName() const
{
    if (isMainPresetMgr())
    {
        const char* bankName = pluginPresetMgr->getActiveBankName();
        return bankName != nullptr ? bankName : "";
    }
    return presetName != nullptr ? presetName : "";
}

bool KaPresetMgr::isNameMarked() const
{
    if (isMainPresetMgr())
        return pluginPresetMgr->isActiveBankNameMarked();
    return nameMarked;
}

void KaPresetMgr::setNameMarked(bool marked)
{
    nameMarked = marked;
    if (isMainPresetMgr())
        pluginPresetMgr->setActiveBankNameMarked(marked);
}

bool KaPresetMgr::canSave() const
{
    // Offered only when it writes: never for a name that no longer stands on the index
    // (after a deletion, a reload, an undo or a bank switch).
    if (curPreset < getNumFactoryPresets() || presetName == nullptr || presetName[0] == '\0')
        return false;
    const KaPreset* shown = getPreset(curPreset);
    return shown != nullptr && shown->name != nullptr && shownNameIs(shown->name);
}

bool KaPresetMgr::shownNameIs(const char* target) const
{
    if (target == nullptr)
        return false;
    std::string shown = getPresetName();
    // Only the mark the window added goes: a "*" of the preset's own name stays.
    if (isNameMarked() && endsWithMark(shown.c_str()))
        shown.pop_back();
    return shown == target;
}

// ---- Names ----

void KaPresetMgr::setPresetName(const char* text)
{
    // Copy first: text may be the old name itself.
    char* copy = KaPresetStrDup(text != nullptr ? text : "");
    if (copy == nullptr)
        return;
    KaMemFree(presetName);
    presetName = copy;
    if (isMainPresetMgr())
        pluginPresetMgr->setActiveBankName(presetName);
    setNameMarked(false);
}

void KaPresetMgr::clearPresetName()
{
    setPresetName("");
}

// This only raises the flag. The comparison waits for updatePresetName, so a burst of changes
// costs one check. With firstParam 10 and numParams 4, indices 10 to 13 count and 14 is ignored.
void KaPresetMgr::noteParamChanged(int paramIndex)
{
    if (paramIndex >= firstParam && paramIndex < firstParam + numParams)
        nameCheckPending = true;
}

bool KaPresetMgr::presetMatchesCurrentValues(const KaPreset* preset) const
{
    if (preset == nullptr || pluginPresetMgr == nullptr)
        return false;
    if (numParams <= 0)
        return true;
    const KaPreset* bank = pluginPresetMgr->getActiveBankSet();
    KaProcessor* processor = pluginPresetMgr->getProcessor();
    if (bank == nullptr || bank->params == nullptr || processor == nullptr)
        return false;
    for (int i = 0; i < numParams; ++i)
    {
        const int p = firstParam + i;
        const KaParameter* param = processor->getParam(p);
        if (param == nullptr || param->getRecord() == nullptr || p >= bank->numparam)
            return false;
        // Values the record lacks are those a recall of it sets, and a recall sets the value
        // the parameter's record takes (a switch at 0.3 is Off). A value that is not finite
        // matches nothing: normalising would clamp it onto the minimum.
        const float presetValue = getPresetValue(preset, i);
        const float bankValue = bank->params[p];
        if (!std::isfinite(presetValue) || !std::isfinite(bankValue))
            return false;
        const FxUIParam* record = param->getRecord();
        const float a = param->toNormalised(record->constrainPlain(presetValue));
        const float b = param->toNormalised(record->constrainPlain(bankValue));
        const float diff = a - b;
        // Written so that a difference that is not a number is a mismatch.
        if (!(std::fabs(static_cast<double>(diff)) <= kMatchTolerance))
            return false;
    }
    return true;
}

// start is an index over both lists, and the search does not wrap. found is written only on
// success.
bool KaPresetMgr::findMatchingPreset(int start, int& found) const
{
    if (pluginPresetMgr == nullptr)
        return false;
    const int numFactory = getNumFactoryPresets();
    const auto& users = userPresetsInUse();
    for (int i = juce::jmax(0, start); i < numFactory; ++i)
    {
        if (presetMatchesCurrentValues(factoryPresets.getUnchecked(i)))
        {
            found = i;
            return true;
        }
    }
    // With 3 factory presets and start 4, the factory loop does not run and this one begins at
    // user record 1. With start 1 the difference is negative and the user list is searched from 0.
    for (int i = juce::jmax(0, start - numFactory); i < users.size(); ++i)
    {
        if (presetMatchesCurrentValues(users.getUnchecked(i)))
        {
            found = numFactory + i;
            return true;
        }
    }
    return false;
}

bool KaPresetMgr::findMatchingPresetAnywhere(int& found) const
{
    // Starting at the current preset keeps the selection where it is when several presets hold
    // equal values. The second pass starts at 0 to reach those before it.
    return findMatchingPreset(curPreset, found) || findMatchingPreset(0, found);
}

void KaPresetMgr::updatePresetName()
{
    if (!nameCheckPending)
        return;
    int found = -1;
    if (findMatchingPresetAnywhere(found))
    {
        modified = false;
        const KaPreset* preset = getPreset(found);
        // The name is copied before the old one goes: it may be the same text.
        setPresetName(preset != nullptr ? preset->name : "");
        curPreset = found;
    }
    else
    {
        modified = true;
        const char* base = getPresetName();
        // The mark goes on once; a name of its own that ends in '*' gets one too.
        if (base[0] != '\0' && !isNameMarked())
        {
            char marked[kMarkedNameSize];
            formatMarkedName(marked, base);
            setPresetName(marked);
            setNameMarked(true);
        }
    }
    nameCheckPending = false;
}

void KaPresetMgr::refreshPresetName()
{
    curPreset = clampPresetIndex(curPreset);
    // The flag is forced because updatePresetName returns at once without it, and the list or bank
    // may have changed with no parameter change being noted.
    nameCheckPending = true;
    updatePresetName();
}

// ---- Selection ----

void KaPresetMgr::PutCurPreset()
{
    applyPreset(curPreset);
}

void KaPresetMgr::applyPreset(int index)
{
    const int target = clampPresetIndex(index);
    const KaPreset* preset = getPreset(target);
    if (KaLogGetLevel() >= kKaLogInfo)
        KaLogInfo(kTag, "PutCurPreset %d (%s)", target,
                  preset != nullptr && preset->name != nullptr ? preset->name : "");
    // An empty list leads here with target -1. No edit is opened, so no undo step arises and the
    // shown name stays.
    if (preset == nullptr)
    {
        curPreset = target;
        return;
    }
    // The undo snapshot keeps the preset shown before the recall, index included.
    if (pluginPresetMgr != nullptr)
        pluginPresetMgr->beginEdit();
    curPreset = target;
    if (pluginPresetMgr != nullptr)
    {
        // The values go out inside one beginEdit/endEdit pair, so the whole recall is a single
        // edit. The last argument is false because the processor does not hold these values yet.
        for (int i = 0; i < numParams; ++i)
            pluginPresetMgr->paramChanged(firstParam + i, getPresetValue(preset, i), false);
        pluginPresetMgr->endEdit();
    }
    setPresetName(preset->name);
    // The name comes straight from the recalled record, so a check still pending from earlier
    // changes is dropped.
    nameCheckPending = false;
    if (pluginPresetMgr != nullptr)
    {
        const bool main = isMainPresetMgr();
        if (main && pluginPresetMgr->hasSeveralPresetMgrs())
            pluginPresetMgr->refreshPresetNames();
        if (KaEditor* editor = pluginPresetMgr->getEditor())
            editor->presetApplied(main);
    }
}

void KaPresetMgr::selectPreset(int index)
{
    applyPreset(index);
}

void KaPresetMgr::nextPreset()
{
    const int last = getNumFactoryPresets() + getNumUserPresets() - 1;
    // With 5 presets, index 4 gives 5, which is past last, so the first preset follows. In an
    // empty list applyPreset clamps the 0 back to -1.
    applyPreset(curPreset + 1 > last ? 0 : curPreset + 1);
}

void KaPresetMgr::prevPreset()
{
    const int last = getNumFactoryPresets() + getNumUserPresets() - 1;
    // Going back from index 0 wraps to last, for example 4 of 5 presets.
    applyPreset(curPreset - 1 < 0 ? last : curPreset - 1);
}

// ---- User list ----

void KaPresetMgr::addUserPreset(KaPreset* preset, bool select)
{
    if (preset == nullptr)
        return;
    auto& list = userPresetsInUse();
    list.add(preset);
    if (select)
    {
        // The new record is the last one: with 3 factory presets and 3 user presets after the add,
        // its index is 5. Only the index and name change; no values are sent to the bank.
        curPreset = getNumFactoryPresets() + list.size() - 1;
        setPresetName(preset->name);
        modified = false;
    }
}

// A record that cannot be cloned is left out, so the result can be shorter than the list.
juce::Array<KaPreset*> KaPresetMgr::copyUserPresets() const
{
    juce::Array<KaPreset*> copies;
    for (const KaPreset* preset : userPresetsInUse())
    {
        KaPreset* copy = nullptr;
        KaPresetCloneInto(preset, &copy);
        if (copy != nullptr)
            copies.add(copy);
    }
    return copies;
}

void KaPresetMgr::setUserPresets(juce::Array<KaPreset*>& presets)
{
    // The old records are freed before the new ones are taken, so presets must not contain
    // pointers from the list in use. Pointers obtained earlier from getPreset are invalid after
    // this.
    clearUserPresets();
    auto& list = userPresetsInUse();
    for (KaPreset* preset : presets)
        if (preset != nullptr)
            list.add(preset);
    presets.clearQuick();
    presets.minimiseStorageOverheads();
    const int last = getNumFactoryPresets() + list.size() - 1;
    // The index is only lowered to fit, and it becomes -1 when no presets remain. It may now stand
    // on a different record, so callers that care must set it or run the name check.
    if (curPreset > last)
        curPreset = last;
}

void KaPresetMgr::clearUserPresets()
{
    auto& list = userPresetsInUse();
    for (KaPreset* preset : list)
        KaPresetFree(preset);
    list.clearQuick();
    list.minimiseStorageOverheads();
}

void KaPresetMgr::clearFactoryPresets()
{
    for (KaPreset* preset : factoryPresets)
        KaPresetFree(preset);
    factoryPresets.clearQuick();
    factoryPresets.minimiseStorageOverheads();
}

void KaPresetMgr::writeUserPresets(FILE* file) const
{
    // A sharing section's records belong to its owner, which writes them itself; writing them here
    // too would store them twice.
    if (sharesUserPresets)
        return;
    for (const KaPreset* preset : userPresets)
        KaPresetWrite(file, preset);
}

// ---- Save ----

bool KaPresetMgr::saveCurPreset()
{
    const int numFactory = getNumFactoryPresets();
    if (!canSave())
        return false;
    const KaPreset* shown = getPreset(curPreset);
    // The index can stand on another record than the one shown (after a reload, an edit
    // of the list, an undo or a bank switch): never write into a preset not shown.
    if (shown == nullptr || curPreset < numFactory || !shownNameIs(shown->name))
    {
        if (KaLogGetLevel() >= kKaLogInfo)
            KaLogInfo(kTag, "Save: preset %d is not the one shown, nothing saved", curPreset);
        return false;
    }
    const std::string targetName = shown->name;
    const int targetIndex = curPreset - numFactory;

    auto saveInto = [this, numFactory, &targetName, targetIndex]() -> bool {
        // After a reload (the file changed on disk) the current index has followed its record
        // (by name, and among records of one name by position); when it stands on another
        // name the preset is found again by name, and when another window removed it, the
        // save brings it back rather than lose it.
        const KaPreset* followed = userPresetsInUse()[curPreset - numFactory];
        int index = followed != nullptr && followed->name != nullptr && targetName == followed->name
                        ? curPreset - numFactory
                        : findUserPresetByName(targetName.c_str(), targetIndex);
        if (index < 0)
        {
            KaPreset* revived = KaPresetCreate(targetName.c_str(), name, 0, numParams);
            if (revived == nullptr)
                return false;
            if (pluginPresetMgr != nullptr)
                revived->version = pluginPresetMgr->getProductVersion();
            userPresetsInUse().add(revived);
            index = userPresetsInUse().size() - 1;
        }
        KaPreset* preset = userPresetsInUse()[index];
        // A record with fewer values than the section grows first, so that every value heard
        // is stored and a recall gives it back.
        if (preset->numparam < numParams)
        {
            KaPreset* grown = KaPresetConvert(preset, preset->plug, preset->version, numParams);
            if (grown == nullptr)
                return false;
            KaPresetFree(preset);
            userPresetsInUse().set(index, grown);
            preset = grown;
        }
        const KaPreset* bank = pluginPresetMgr != nullptr ? pluginPresetMgr->getActiveBankSet() : nullptr;
        if (bank != nullptr && bank->params != nullptr && preset->params != nullptr)
        {
            // As many values as the preset, the section and the bank all hold; values of a
            // longer record beyond the section stay as they are.
            const int count = juce::jmin(preset->numparam, numParams, bank->numparam - firstParam);
            for (int i = 0; i < count; ++i)
                preset->params[i] = bank->params[firstParam + i];
        }
        curPreset = numFactory + index;
        modified = false;
        setPresetName(preset->name);
        nameCheckPending = false;
        return true;
    };

    if (pluginPresetMgr == nullptr)
    {
        saveInto(); // no manager, no file
        return false;
    }
    return pluginPresetMgr->updateUserPresetFile(saveInto);
}

// ---- The user preset manager window's result ----

namespace
{
// Values are compared bit by bit, so 0.0 and -0.0 differ while identical NaN patterns are equal.
// The version is not compared. A null record equals nothing, not even another null.
bool samePreset(const KaPreset* a, const KaPreset* b)
{
    if (a == nullptr || b == nullptr || a->numparam != b->numparam)
        return false;
    if (std::strcmp(a->name != nullptr ? a->name : "", b->name != nullptr ? b->name : "") != 0 ||
        std::strcmp(a->plug != nullptr ? a->plug : "", b->plug != nullptr ? b->plug : "") != 0)
        return false;
    const int count = a->numparam > 0 ? a->numparam : 0;
    return count == 0 || (a->params != nullptr && b->params != nullptr &&
                          std::memcmp(a->params, b->params, static_cast<size_t>(count) * sizeof(float)) == 0);
}
} // namespace

void KaPresetMgr::clearEditBase()
{
    for (KaPreset* preset : editBase)
        KaPresetFree(preset);
    editBase.clear();
    editBegun = false;
}

juce::Array<KaPreset*> KaPresetMgr::beginUserPresetEdits()
{
    clearEditBase();
    // Two separate sets of copies are made: this one stays untouched as the record of the starting
    // state, while the returned one is handed out for editing.
    editBase = copyUserPresets();
    editBegun = true;
    return copyUserPresets();
}

bool KaPresetMgr::applyUserPresetEdits(juce::Array<KaPreset*>& edited, const juce::Array<KaPreset*>& copies)
{
    const int numFactory = getNumFactoryPresets();
    // The copy that stood for the current preset, found again in the edited order.
    const KaPreset* currentCopy = curPreset >= numFactory ? copies[curPreset - numFactory] : nullptr;
    const int followed = currentCopy != nullptr ? edited.indexOf(const_cast<KaPreset*>(currentCopy)) : -1;
    // Every stored index (both banks' and the undo sets') follows its copy the same way; the
    // names as they were when the edit began tell which set showed which preset.
    int slots[KaPluginPresetMgr::kNumPresetSlots] = {};
    if (pluginPresetMgr != nullptr && isMainPresetMgr())
        pluginPresetMgr->getPresetSlots(slots);
    std::vector<std::string> oldNames;
    for (const KaPreset* preset : editBegun ? editBase : userPresetsInUse())
        oldNames.emplace_back(preset->name != nullptr ? preset->name : "");
    std::vector<int> moved;
    for (int i = 0; i < static_cast<int>(oldNames.size()); ++i)
        moved.push_back(copies[i] != nullptr ? edited.indexOf(copies[i]) : -1);

    bool taken = false;
    auto takeEdits = [this, &edited, &taken, numFactory, followed, &moved, &slots, &oldNames]() -> bool {
        taken = true;
        // Presets in the list now that it did not hold when the edit began were saved by
        // another window meanwhile (the list was reloaded): they stay, after the edited ones.
        juce::Array<KaPreset*> savedElsewhere;
        if (editBegun)
        {
            juce::Array<bool> matched;
            matched.insertMultiple(0, false, editBase.size());
            for (const KaPreset* preset : userPresetsInUse())
            {
                bool found = false;
                for (int j = 0; j < editBase.size() && !found; ++j)
                {
                    if (!matched[j] && samePreset(editBase.getUnchecked(j), preset))
                    {
                        matched.set(j, true);
                        found = true;
                    }
                }
                if (!found)
                    if (KaPreset* copy = KaPresetClone(preset))
                        savedElsewhere.add(copy);
            }
        }
        setUserPresets(edited);
        for (KaPreset* preset : savedElsewhere)
            userPresetsInUse().add(preset);
        if (pluginPresetMgr != nullptr && isMainPresetMgr())
        {
            pluginPresetMgr->remapUserPresetIndices(slots, oldNames,
                                                    [&moved](int old) { return moved[static_cast<size_t>(old)]; });
        }
        else if (followed >= 0)
        {
            curPreset = numFactory + followed;
        }
        return true;
    };

    bool written = false;
    if (pluginPresetMgr != nullptr)
        written = pluginPresetMgr->updateUserPresetFile(takeEdits);
    // The edits are the user's: they are kept even when the file could not be written.
    if (!taken)
        takeEdits();
    clearEditBase();
    curPreset = clampPresetIndex(curPreset);
    nameCheckPending = true;
    updatePresetName();
    return written;
}

void KaPresetMgr::discardUserPresetEdits(juce::Array<KaPreset*>& edited)
{
    for (KaPreset* preset : edited)
        KaPresetFree(preset);
    edited.clear();
    clearEditBase();
}

void KaPresetMgr::runUserPresetManager(std::function<void()> onClosed)
{
    if (managerWindow != nullptr)
    {
        managerWindow->toFront(true);
        return;
    }
    const juce::Array<KaPreset*> copies = beginUserPresetEdits();
    const std::shared_ptr<bool> alive = aliveFlag;
    auto* window = new PresetMgrWindow();
    window->getContent().setPresets(copies);
    managerWindow = window;
    juce::Component::SafePointer<PresetMgrWindow> safeWindow(window);
    // The window is deleted right after this callback, so its list can still be read.
    window->enterModalState(
        true,
        juce::ModalCallbackFunction::create([this, alive, safeWindow, copies, onClosed](int result) {
            juce::Array<KaPreset*> edited;
            if (safeWindow != nullptr)
                edited = safeWindow->getContent().getPresets();
            if (!*alive)
            {
                // The list went while the window was open: the copies are all that is left.
                for (KaPreset* preset : edited)
                    KaPresetFree(preset);
                return;
            }
            managerWindow = nullptr;
            if (result > 0)
                applyUserPresetEdits(edited, copies);
            else
                discardUserPresetEdits(edited);
            if (onClosed)
                onClosed();
        }),
        true);
    window->toFront(true);
}
