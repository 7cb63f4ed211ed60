// Display formats of the parameter records: constant tables of callbacks, units and a value
// format that turn a plain value into display text and typed text back into a value.
// Formats keep no state; any thread may call them. All texts are built in bounded buffers and
// all number text is locale-independent.
#pragma once

#include <cstddef>

struct FxUIParamFormat;

// Writes at most size - 1 characters into buffer and terminates it (nothing when size is 0).
typedef void (*FxUIParamTextFn)(const FxUIParamFormat* format, float value, char* buffer, size_t size);
// Parses typed text into a plain value.
typedef float (*FxUIParamParseFn)(const FxUIParamFormat* format, const char* text);

// Size of every display-text buffer the callers use.
constexpr size_t kFxUIParamTextSize = 128;

struct FxUIParamFormat
{
    FxUIParamTextFn unitsText; // units text for a value, or null
    FxUIParamTextFn valueText; // value without units, or null
    FxUIParamTextFn fullText;  // value and units together; replaces the other two
    FxUIParamParseFn parse;    // text to plain value, or null
    const void* reserved;      // always null
    const char* units;         // shown after the value; never used as a printf format
    const char* valueFormat;   // printf format applied to the value as a double

    // Display text of value into dest (at most destSize - 1 characters, and never more than
    // 127). A null format gives an empty text.
    static void getText(const FxUIParamFormat* format, float value, char* dest, size_t destSize);
};

// The five formats this product binds to its parameters.
extern const FxUIParamFormat kFxFmtSwitch;     // "On" / "Off"
extern const FxUIParamFormat kFxFmtDb;         // "-6.0 dB"
extern const FxUIParamFormat kFxFmtRelease;    // "50 ms", parses "0.5 s"
extern const FxUIParamFormat kFxFmtBits;       // "16"
extern const FxUIParamFormat kFxFmtNoiseShape; // name of the noise shape

// The bits-choice format (index 0..4 to 4, 8, 16, 20, 24 bits).
extern const FxUIParamFormat kFxFmtDitherBitsChoice;

// The framework's stock formats.
constexpr int kFxNumStockFormats = 20;
extern const FxUIParamFormat kFxStockFormats[kFxNumStockFormats];

// Callbacks of the product's formats.
void FxFmtOnOffText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtOnOffParse(const FxUIParamFormat* format, const char* text);
float FxFmtMsecParse(const FxUIParamFormat* format, const char* text);
void NoiseShapeText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
// Name of the noise shape at index, or "unknown" outside 0..11.
const char* NoiseShapeName(int index);
void MaxiDitherBitsText(const FxUIParamFormat* format, float value, char* buffer, size_t size);

// Callbacks of the stock formats.
void FxFmtMsecText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
void FxFmtOffBypassOnText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtOffBypassOnParse(const FxUIParamFormat* format, const char* text);
void FxFmtFreqText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtFreqParse(const FxUIParamFormat* format, const char* text);
void FxFmtPercentText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtPercentParse(const FxUIParamFormat* format, const char* text);
void FxFmtAutoText2(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtAttenParse(const FxUIParamFormat* format, const char* text);
void FxFmtPrefixText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtRatioParse(const FxUIParamFormat* format, const char* text);
void FxFmtFilterTypeText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtFilterTypeParse(const FxUIParamFormat* format, const char* text);
void FxFmtMilliText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtMilliParse(const FxUIParamFormat* format, const char* text);
void FxFmtWidthText(const FxUIParamFormat* format, float value, char* buffer, size_t size);
float FxFmtWidthParse(const FxUIParamFormat* format, const char* text);
void FxFmtAutoText4(const FxUIParamFormat* format, float value, char* buffer, size_t size);
