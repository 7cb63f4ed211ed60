// The preset record and its text file format: factory and user presets, banks, undo sets and
// the records read from or written to preset files all use this one record. Plain C-style
// functions, no JUCE; called on the message thread (the audio thread never sees a record).
#pragma once

#include <cstdint>
#include <cstdio>

struct KaPreset
{
    KaPreset* next;   // following record while collected in a KaPresetList, else null
    char* name;       // owned, 8-bit, any characters
    char* plug;       // owned: the product whose parameter layout the values follow
    int32_t version;  // version of the product that made the record
    int32_t numparam; // number of values; a negative count means no values
    float* params;    // owned, numparam plain values (null when there are none)
};

struct KaPresetList
{
    KaPreset* head;
    KaPreset* tail;
};

// Size of the error text buffer KaPresetReadList writes into.
constexpr int kKaPresetErrorSize = 256;

// A new record with copies of name and plug and numparam values of 0.0 (none when numparam
// is 0 or less). Null when an allocation fails.
KaPreset* KaPresetCreate(const char* name, const char* plug, int version, int numparam);
// The same on storage the caller provides; what the storage held is overwritten, not freed.
// Returns 0 when an allocation fails (the record then holds nothing and needs no clearing).
int KaPresetInit(KaPreset* preset, const char* name, const char* plug, int version, int numparam);
// A copy of text through the allocation functions; null when that fails.
char* KaPresetStrDup(const char* text);

KaPreset* KaPresetClone(const KaPreset* preset);
// Copies preset into the slot, freeing the slot's old record after the copy is made (so the
// slot's own record may be the source). The slot keeps its record when the copy fails.
void KaPresetCloneInto(const KaPreset* preset, KaPreset** slot);
// Copies min(from.numparam, to.numparam) values.
void KaPresetCopyValues(const KaPreset* from, KaPreset* to);
// Copies preset.numparam values from values.
void KaPresetSetValues(const float* values, KaPreset* preset);
const char* KaPresetGetName(const KaPreset* preset);
void KaPresetSetName(KaPreset* preset, const char* name);
void KaPresetFree(KaPreset* preset);
// Frees name, plug and values but not the record itself.
void KaPresetClear(KaPreset* preset);
// A new record with preset's name, the given plug, version and numparam and the first
// min(preset.numparam, numparam) values; the rest stay 0.0.
KaPreset* KaPresetConvert(const KaPreset* preset, const char* plug, int version, int numparam);

// The most bytes of a name that a header of this plug, version and value count holds
// unchanged; the writer cuts longer names.
int KaPresetMaxNameBytes(const char* plug, int version, int numparam);
// Writes one record: a header line and its value lines, six values a line.
void KaPresetWrite(FILE* file, const KaPreset* preset);
// Reads records from the current position to the end of the file and appends them to list.
// Returns 1 at the end of the file, or 0 at the first error with its message in errorText
// (kKaPresetErrorSize bytes); records read before the error stay in the list.
int KaPresetReadList(FILE* file, KaPresetList* list, char* errorText);
