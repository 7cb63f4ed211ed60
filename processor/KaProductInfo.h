// The product's constant description: name, factory presets, parameter count, bypass index,
// version and the importers of older products' presets. Read-only data; any thread.
#pragma once

#include <cstdint>

struct KaPreset;

// One factory preset: its name and one plain value per effect parameter, in parameter order.
struct KaFactoryPreset
{
    char name[80];
    const float* values;
};

// Converts a preset read from a file of an older product into a new record of this product
// (the caller owns it), or null to keep the record as it is. The old record is not changed.
typedef KaPreset* (*KaPresetConvertFn)(const KaPreset* oldPreset);

struct KaPresetImporter
{
    const char* plugName; // the plug name the older product wrote
    KaPresetConvertFn convert;
};

struct KaProductInfo
{
    const char* productName;
    const KaFactoryPreset* factoryPresets;
    int32_t numFactoryPresets;
    int32_t numParams;
    int32_t bypassIndex; // -1: no bypass parameter
    int32_t version;     // 615 reads as 6.15
    const KaPresetImporter* importers;
    int32_t numImporters;
};

// This product's description.
extern const KaProductInfo kKaProductInfo;

// The importers of the two older products.
KaPreset* ConvertPresetFromOrvanto(const KaPreset* oldPreset);
KaPreset* ConvertPresetFromOrvanto5(const KaPreset* oldPreset);
