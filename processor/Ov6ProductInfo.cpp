// This product's description: factory presets and the importers of older products' presets.
#include "KaMaxiC.h"
#include "KaPreset.h"
#include "KaProductInfo.h"
#include "OrvantoVersion.h"

#include <algorithm>

namespace
{
constexpr int kNumParams = 11;
// Values of an Orvanto 5 preset: the parameters before "True Peak".
constexpr int kOrvanto5Params = 10;

// Enable, Limiter Enable, Threshold, Release, Output Level, Dither Enable, Bits, Noise Shape,
// Mute Dither, Auto Release, True Peak.
static_assert(kNumParams == kKaMaxiNumParams, "the product's parameters are the shell's records");
const float* const kDefault = kKaMaxiDefaultValues;
const float kCdMastering[kNumParams] = {1, 1, -6, 100, -0.1f, 1, 16, 3, 0, 1, 0};
const float kDvdMastering[kNumParams] = {1, 1, -6, 100, -0.1f, 1, 24, 10, 0, 1, 0};
const float kTrackSoft[kNumParams] = {1, 1, -6, 100, -0.1f, 0, 16, 1, 0, 1, 0};
const float kTrackMed[kNumParams] = {1, 1, -12, 100, -0.1f, 0, 16, 1, 0, 1, 0};
const float kTrackHard[kNumParams] = {1, 1, -24, 100, -0.1f, 0, 16, 1, 0, 1, 0};

const KaFactoryPreset kFactoryPresets[] = {
    {"Default", kDefault},
    {"CD Mastering", kCdMastering},
    {"DVD Mastering", kDvdMastering},
    {"Track Peak Limit Soft", kTrackSoft},
    {"Track Peak Limit Med", kTrackMed},
    {"Track Peak Limit Hard", kTrackHard},
};

const KaPresetImporter kImporters[] = {
    {"Orvanto", ConvertPresetFromOrvanto},
    {"Orvanto 5", ConvertPresetFromOrvanto5},
};

// A new record of this product with the old record's name and its first maxValues values.
KaPreset* convertCopying(const KaPreset* oldPreset, int maxValues)
{
    if (oldPreset == nullptr)
        return nullptr;
    KaPreset* preset =
        KaPresetCreate(oldPreset->name != nullptr ? oldPreset->name : "", kKaProductInfo.productName,
                       kKaProductInfo.version, kKaProductInfo.numParams);
    if (preset == nullptr || preset->params == nullptr || oldPreset->params == nullptr)
        return preset;
    const int count = std::min(std::max(oldPreset->numparam, 0), maxValues);
    for (int i = 0; i < count; ++i)
        preset->params[i] = oldPreset->params[i];
    return preset;
}
} // namespace

// The plug-in's version, which hosts see, and the product description's number say the same.
static_assert(((JucePlugin_VersionCode >> 16) & 0xff) == ORVANTO_VERSION_MAJOR &&
                  ((JucePlugin_VersionCode >> 8) & 0xff) == ORVANTO_VERSION_MINOR,
              "the plug-in's VERSION and the product description's version differ");

const KaProductInfo kKaProductInfo = {
    "Orvanto 6",
    kFactoryPresets,
    static_cast<int32_t>(sizeof(kFactoryPresets) / sizeof(kFactoryPresets[0])),
    kNumParams,
    0,
    ORVANTO_VERSION_NUMBER,
    kImporters,
    static_cast<int32_t>(sizeof(kImporters) / sizeof(kImporters[0])),
};

KaPreset* ConvertPresetFromOrvanto5(const KaPreset* oldPreset)
{
    // "True Peak" did not exist: it stays 0 (off).
    return convertCopying(oldPreset, kOrvanto5Params);
}

KaPreset* ConvertPresetFromOrvanto(const KaPreset* oldPreset)
{
    // The older product had no "Auto Release" and no "True Peak": they stay 0 (off).
    KaPreset* preset = convertCopying(oldPreset, kOrvanto5Params - 1);
    if (preset != nullptr && preset->params != nullptr)
        for (int i = kOrvanto5Params - 1; i < kNumParams; ++i)
            preset->params[i] = 0.0f;
    return preset;
}
