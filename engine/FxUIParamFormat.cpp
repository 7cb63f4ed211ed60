// Display formats: getText, the product's formats, the stock formats and their callbacks.
// Every text goes through bounded buffers, and every number through the locale-independent
// KaSnprintf/KaAtof, so a host's comma locale never changes a text or a parse.
#include "FxUIParamFormat.h"

#include "KaNumText.h"
#include "KaTextScanner.h"
#include "NoiseShape.h"

#include <cfloat>
#include <cmath>

namespace
{
// Copies at most size - 1 characters of src and terminates dest (nothing when size is 0).
void copyText(char* dest, size_t size, const char* src)
{
    if (dest == nullptr || size == 0)
        return;
    size_t i = 0;
    if (src != nullptr)
    {
        // The test on i + 1 keeps one byte for the terminator: with size 4, "stereo" becomes
        // "ste".
        while (i + 1 < size && src[i] != '\0')
        {
            dest[i] = src[i];
            ++i;
        }
    }
    dest[i] = '\0';
}

// Only A to Z change, whatever the host's locale; other bytes pass through as they are.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A null text equals nothing, not even another null. Spaces count, so "On " does not match "On".
bool equalsIgnoringCase(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    while (*a != '\0' && *b != '\0')
    {
        if (lowerAscii(*a) != lowerAscii(*b))
            return false;
        ++a;
        ++b;
    }
    // Both texts must end together, otherwise "On" would match "Only".
    return *a == '\0' && *b == '\0';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A parsed double as a float; out-of-range magnitudes become infinities rather than an
// undefined conversion, so the caller's finiteness check sees them.
float toFloat(double d)
{
    // NaN fails both range tests and stays NaN through the cast.
    if (d > FLT_MAX)
        return HUGE_VALF;
    if (d < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(d);
}

// Scans one number at the cursor; false (and *out = 0) when there is none.
bool scanNumber(const char*& cursor, double* out)
{
    *out = 0.0;
    if (cursor == nullptr)
        return false;
    KaTextScanner scanner(128);
    const char* token = nullptr;
    if (!scanner.scanNumber(cursor, &token) || token == nullptr)
        return false;
    *out = KaAtof(token);
    return true;
}

// Text without a number reads as 0. The cursor is a local copy, so callers of this function never
// look at a unit after the number; those that need one call scanNumber themselves.
double parseNumber(const char* text)
{
    double number = 0.0;
    const char* cursor = text;
    scanNumber(cursor, &number);
    return number;
}

// Prints value with one of the engine's own constant value formats (never a user's or a
// units text). A null format prints nothing.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
// The value is the one argument passed, as a double, so valueFormat must hold a single
// floating-point conversion such as "%.1f". A failed print leaves an empty text.
void printValue(char* buffer, size_t size, const char* valueFormat, double value)
{
    if (buffer == nullptr || size == 0)
        return;
    if (valueFormat == nullptr)
    {
        buffer[0] = '\0';
        return;
    }
    if (KaSnprintf(buffer, size, valueFormat, value) < 0)
        buffer[0] = '\0';
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The fallback covers a null format as well as a null valueFormat, which lets the text callbacks
// be called without a table. An empty valueFormat is not null and is returned as it stands.
const char* valueFormatOf(const FxUIParamFormat* format, const char* fallback)
{
    return format != nullptr && format->valueFormat != nullptr ? format->valueFormat : fallback;
}

// Integer part of value as an index into [0, count); -1 outside it (NaN included).
int indexOf(float value, int count)
{
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. Truncation goes toward zero, so with count = 3, -0.5 gives 0, 2.9 gives 2 and 3.0
    // gives -1.
    if (!(value > -1.0f) || !(value < static_cast<float>(count)))
        return -1;
    return static_cast<int>(value);
}

// Integer part of value clamped to [lo, hi]; NaN goes to lo.
int clampedIndexOf(float value, int lo, int hi)
{
    // The negated comparison is what sends NaN to lo. With lo = 0 and hi = 4, 2.7 gives 2 and 9
    // gives 4, so the result can index a table directly.
    if (!(value >= static_cast<float>(lo)))
        return lo;
    if (value >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(value);
}

// The position of a name is the parameter value it stands for, in both the text and the parse
// callback. Reordering the list would change what stored values show.
const char* const kFilterTypeNames[] = {"P-metric", "Lo Shelf", "Hi Shelf", "Vint LS", "Vint HS", "Lopass",
                                        "Hipass",   "Notch",    "Bandp",    "Res LS",  "Res HS"};
// The count follows the array, so an added name is picked up by the clamp and by the search
// without another edit.
constexpr int kNumFilterTypeNames = static_cast<int>(sizeof(kFilterTypeNames) / sizeof(kFilterTypeNames[0]));

// MaxiDitherBitsText clamps to the literal last index 4, so a change in the number of entries
// needs a matching change there.
const int kDitherBitsChoices[] = {4, 8, 16, 20, 24};
} // namespace

// Builds a text by one of two routes. A fullText callback writes everything and ends the work.
// Otherwise the value comes from valueText or valueFormat, the units from unitsText or the units
// field, and the two are joined with a space.
void FxUIParamFormat::getText(const FxUIParamFormat* format, float value, char* dest, size_t destSize)
{
    if (dest == nullptr || destSize == 0)
        return;
    // The cap also limits the size handed to fullText, so a callback never sees more than
    // kFxUIParamTextSize even when the caller's buffer is larger.
    if (destSize > kFxUIParamTextSize)
        destSize = kFxUIParamTextSize;
    if (format == nullptr)
    {
        dest[0] = '\0';
        return;
    }

    if (format->fullText != nullptr)
    {
        format->fullText(format, value, dest, destSize);
        // The last byte is set here too, so the text ends inside the buffer even if a callback
        // fills it completely.
        dest[destSize - 1] = '\0';
        return;
    }

    // Value and units are built in separate full-size buffers and cut only when joined, so a small
    // dest shortens the final text and not its parts.
    char valueText[kFxUIParamTextSize];
    valueText[0] = '\0';
    if (format->valueText != nullptr)
        format->valueText(format, value, valueText, sizeof(valueText));
    else
        printValue(valueText, sizeof(valueText), format->valueFormat, static_cast<double>(value));
    valueText[sizeof(valueText) - 1] = '\0';

    char unitsText[kFxUIParamTextSize];
    unitsText[0] = '\0';
    if (format->unitsText != nullptr)
        format->unitsText(format, value, unitsText, sizeof(unitsText));
    else
        copyText(unitsText, sizeof(unitsText), format->units);
    unitsText[sizeof(unitsText) - 1] = '\0';

    // Without units the space is left out as well, so the bits format shows "16" with nothing
    // after it.
    if (unitsText[0] == '\0')
    {
        copyText(dest, destSize, valueText);
        return;
    }
    // Value, one space, units: assembled piece by piece so nothing is ever read as a format.
    size_t pos = 0;
    // Each append keeps a byte free for the terminator. With destSize = 6, "-6.0" and "dB" give
    // "-6.0 ": the space takes the last free place and the units are dropped.
    for (const char* p = valueText; *p != '\0' && pos + 1 < destSize; ++p)
        dest[pos++] = *p;
    if (pos + 1 < destSize)
        dest[pos++] = ' ';
    for (const char* p = unitsText; *p != '\0' && pos + 1 < destSize; ++p)
        dest[pos++] = *p;
    dest[pos] = '\0';
}

// ---- The product's callbacks ----

void FxFmtOnOffText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    // The switch point is 0.5, so a value between the two states still gets a definite text. NaN
    // fails the comparison and shows "Off".
    copyText(buffer, size, value >= 0.5f ? "On" : "Off");
}

float FxFmtOnOffParse(const FxUIParamFormat*, const char* text)
{
    // Any text other than "on" in some mix of cases gives 0, including "1" and a null text.
    return equalsIgnoringCase(text, "ON") ? 1.0f : 0.0f;
}

float FxFmtMsecParse(const FxUIParamFormat*, const char* text)
{
    const char* cursor = text;
    double number = 0.0;
    if (!scanNumber(cursor, &number))
        return 0.0f;
    // The cursor cannot be null here, because scanNumber has already returned false for a null
    // text.
    while (isSpace(*cursor))
        ++cursor;
    // Only the first letter of the unit is tested. "0.5 s" becomes 500, while "50 ms" starts with
    // 'm' and stays 50, as does a bare "50".
    if (*cursor == 's' || *cursor == 'S')
        number *= 1000.0;
    return toFloat(number);
}

const char* NoiseShapeName(int index)
{
    if (index < 0 || index >= kNoiseShapeCount)
        return "unknown";
    // An entry inside the table may have a null name, so the result is checked again; callers
    // always get a printable text.
    const char* name = kNoiseShapeTable[index].name;
    return name != nullptr ? name : "unknown";
}

void NoiseShapeText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    // Values outside the table, NaN included, become index -1 and so show "unknown" rather than
    // the nearest name.
    copyText(buffer, size, NoiseShapeName(indexOf(value, kNoiseShapeCount)));
}

void MaxiDitherBitsText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // Values beyond either end show the nearest choice: -1 shows 4 and 7 shows 24. Inside, the
    // fraction is dropped, so 2.6 shows 16.
    KaSnprintf(buffer, size, "%d", kDitherBitsChoices[clampedIndexOf(value, 0, 4)]);
}

// ---- The stock callbacks ----

void FxFmtMsecText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const double v = value;
    // Precision drops as the value grows: 0.5 shows "0.50 ms", 5 shows "5.0 ms" and 50 shows "50
    // ms". The unit is part of the text because this runs as a fullText callback, where getText
    // adds nothing.
    if (value < 1.0f)
        KaSnprintf(buffer, size, "%.2f ms", v);
    else if (value < 10.0f)
        KaSnprintf(buffer, size, "%.1f ms", v);
    else
        KaSnprintf(buffer, size, "%.0f ms", v);
}

void FxFmtOffBypassOnText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    const int index = indexOf(value, 3);
    // Index 0 and every value outside the three states, NaN included, share the text "Off".
    copyText(buffer, size, index == 1 ? "Bypass" : index == 2 ? "On" : "Off");
}

float FxFmtOffBypassOnParse(const FxUIParamFormat*, const char* text)
{
    // These results must match the indices in FxFmtOffBypassOnText: 1 for "Bypass", 2 for "On" and
    // 0 for anything else.
    if (equalsIgnoringCase(text, "Bypass"))
        return 1.0f;
    if (equalsIgnoringCase(text, "On"))
        return 2.0f;
    return 0.0f;
}

void FxFmtFreqText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // The branch uses the frequency in Hz before rounding: 440 shows "440 Hz", 1500 shows "1.50
    // kHz" and 12000 shows "12.0 kHz".
    if (value < 1000.0f)
        KaSnprintf(buffer, size, "%.0f Hz", static_cast<double>(value));
    else if (value < 10000.0f)
        KaSnprintf(buffer, size, "%.2f kHz", static_cast<double>(value) / 1000.0);
    else
        KaSnprintf(buffer, size, "%.1f kHz", static_cast<double>(value) / 1000.0);
}

float FxFmtFreqParse(const FxUIParamFormat*, const char* text)
{
    const char* cursor = text;
    double number = 0.0;
    if (!scanNumber(cursor, &number))
        return 0.0f;
    while (isSpace(*cursor))
        ++cursor;
    bool kilo = false;
    // Any run of k is consumed but scales only once, so "1.5k" and "1.5 kk" both give 1500.
    while (*cursor == 'k' || *cursor == 'K')
    {
        kilo = true;
        ++cursor;
    }
    // A bare number below 20 can only mean kHz.
    if (kilo || number < 20.0)
        number *= 1000.0;
    return toFloat(number);
}

void FxFmtPercentText(const FxUIParamFormat* format, float value, char* buffer, size_t size)
{
    // The percent sign is not printed here; getText adds it from the units field, so 0.25 becomes
    // "25" and then "25 %".
    printValue(buffer, size, valueFormatOf(format, "%.0f"), static_cast<double>(value) * 100.0);
}

float FxFmtPercentParse(const FxUIParamFormat*, const char* text)
{
    // Undoes the factor of 100 in FxFmtPercentText: "25" gives 0.25. The division is done in
    // double before the conversion to float.
    return toFloat(parseNumber(text) / 100.0);
}

void FxFmtAutoText2(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const double v = value;
    // The limits sit half a final digit below 10 and 100, so rounding cannot add a digit: 9.996
    // goes to the next branch and shows "10.0" instead of "10.00".
    if (value < 9.995f)
        KaSnprintf(buffer, size, "%.2f", v);
    else if (value < 99.95f)
        KaSnprintf(buffer, size, "%.1f", v);
    else
        KaSnprintf(buffer, size, "%.0f", v);
}

float FxFmtAttenParse(const FxUIParamFormat*, const char* text)
{
    // Attenuation is stored as a value at or below zero, so the typed sign does not matter: "6"
    // and "-6" both give -6.
    return toFloat(-std::fabs(parseNumber(text)));
}

void FxFmtPrefixText(const FxUIParamFormat* format, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // The units are copied as text, never handed to printf, so a '%' in them is shown as is.
    copyText(buffer, size, format != nullptr ? format->units : nullptr);
    // After the copy, used is at most size - 1, so printValue always has at least the terminator's
    // byte to write to. It starts on that terminator, joining the parts without a space: units "x"
    // and value 2 give "x2.00".
    size_t used = 0;
    while (buffer[used] != '\0')
        ++used;
    printValue(buffer + used, size - used, valueFormatOf(format, "%.2f"), static_cast<double>(value));
}

float FxFmtRatioParse(const FxUIParamFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    const char* start = text;
    // Only what follows the first colon is parsed, so "1:4" gives 4. Text without a colon is
    // parsed from its start.
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p == ':')
        {
            start = p + 1;
            break;
        }
    }
    double number = parseNumber(start);
    // A fraction is read as the inverse ratio: "0.25" gives 4. The test above zero also keeps the
    // division away from 0.
    if (number > 0.0 && number < 1.0)
        number = 1.0 / number;
    return toFloat(number);
}

void FxFmtFilterTypeText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    // The clamp keeps the index inside the table, so a value past the end shows the last name and
    // NaN shows the first.
    copyText(buffer, size, kFilterTypeNames[clampedIndexOf(value, 0, kNumFilterTypeNames - 1)]);
}

float FxFmtFilterTypeParse(const FxUIParamFormat*, const char* text)
{
    for (int i = 0; i < kNumFilterTypeNames; ++i)
    {
        // An unknown or null text ends the loop and gives 0, the same result as typing the first
        // name.
        if (equalsIgnoringCase(text, kFilterTypeNames[i]))
            return static_cast<float>(i);
    }
    return 0.0f;
}

void FxFmtMilliText(const FxUIParamFormat* format, float value, char* buffer, size_t size)
{
    // The stored value is a thousandth of the number shown: 0.05 prints "50", and getText adds the
    // "ms" of the table entry.
    printValue(buffer, size, valueFormatOf(format, "%.0f"), static_cast<double>(value) * 1000.0);
}

float FxFmtMilliParse(const FxUIParamFormat*, const char* text)
{
    // Reverses the factor of FxFmtMilliText, so "50" gives 0.05.
    return toFloat(parseNumber(text) / 1000.0);
}

void FxFmtWidthText(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // The three named positions are exact in binary, so plain equality works. A value merely close
    // to one shows a number: 0.501 gives "100%", not "stereo".
    if (value == 0.0f)
        copyText(buffer, size, "mono");
    else if (value == 0.5f)
        copyText(buffer, size, "stereo");
    else if (value == 1.0f)
        copyText(buffer, size, "max");
    else
        KaSnprintf(buffer, size, "%.0f%%", static_cast<double>(value) * 200.0);
}

float FxFmtWidthParse(const FxUIParamFormat*, const char* text)
{
    if (text == nullptr)
        return 0.0f;
    // An empty text does not count as a word; it goes to parseNumber, which gives 0.
    bool lettersOnly = text[0] != '\0';
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (!isLetter(*p))
        {
            lettersOnly = false;
            break;
        }
    }
    if (lettersOnly)
    {
        if (equalsIgnoringCase(text, "stereo"))
            return 0.5f;
        if (equalsIgnoringCase(text, "max"))
            return 1.0f;
        return 0.0f; // "mono" and any other word
    }
    double number = parseNumber(text);
    // The scale puts 100 at the centre: "100" gives 0.5 and "200" or more gives 1. The negated
    // test also turns NaN into 0. After this clamp the number always fits a float, so toFloat is
    // not needed.
    if (!(number > 0.0))
        number = 0.0;
    else if (number > 200.0)
        number = 200.0;
    return static_cast<float>(number / 200.0);
}

void FxFmtAutoText4(const FxUIParamFormat*, float value, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    const double v = value;
    // The limits follow the rule of FxFmtAutoText2 with two more decimals, keeping about five
    // significant digits: 5 shows "5.0000", 440 shows "440.00" and 12000 shows "12000".
    if (value < 9.99995f)
        KaSnprintf(buffer, size, "%.4f", v);
    else if (value < 99.9995f)
        KaSnprintf(buffer, size, "%.3f", v);
    else if (value < 999.995f)
        KaSnprintf(buffer, size, "%.2f", v);
    else if (value < 9999.95f)
        KaSnprintf(buffer, size, "%.1f", v);
    else
        KaSnprintf(buffer, size, "%.0f", v);
}

// ---- The format tables ----

const FxUIParamFormat kFxFmtSwitch = {nullptr, FxFmtOnOffText, nullptr, FxFmtOnOffParse, nullptr, "", ""};
// With no callbacks set, getText prints valueFormat and appends the units, so -6 shows "-6.0 dB".
const FxUIParamFormat kFxFmtDb = {nullptr, nullptr, nullptr, nullptr, nullptr, "dB", "%.1f"};
// Only parsing needs a callback, because typed text may be in seconds while the display stays in
// milliseconds.
const FxUIParamFormat kFxFmtRelease = {nullptr, nullptr, nullptr, FxFmtMsecParse, nullptr, "ms", "%.0f"};
const FxUIParamFormat kFxFmtBits = {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.0f"};
const FxUIParamFormat kFxFmtNoiseShape = {nullptr, NoiseShapeText, nullptr, nullptr, nullptr, "", ""};

// The callback writes only the number; the units field supplies "bits", so index 3 shows "20
// bits".
const FxUIParamFormat kFxFmtDitherBitsChoice = {
    nullptr, MaxiDitherBitsText, nullptr, nullptr, nullptr, "bits", ""};

// Entries are found by position, so a new one belongs at the end, together with a larger
// kFxNumStockFormats. Where fullText is set, getText ignores units and valueFormat unless the
// callback reads them itself, as FxFmtPrefixText does.
const FxUIParamFormat kFxStockFormats[kFxNumStockFormats] = {
    {nullptr, nullptr, FxFmtMsecText, FxFmtMsecParse, nullptr, "ms", "%.0f"},
    {nullptr, FxFmtOffBypassOnText, nullptr, FxFmtOffBypassOnParse, nullptr, "", ""},
    {nullptr, nullptr, FxFmtFreqText, FxFmtFreqParse, nullptr, "Hz", "%.0f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "sec", "%.1f"},
    {nullptr, FxFmtPercentText, nullptr, FxFmtPercentParse, nullptr, "%", "%.0f"},
    {nullptr, FxFmtAutoText2, nullptr, nullptr, nullptr, "Hz", "%.3f"},
    {nullptr, nullptr, nullptr, FxFmtAttenParse, nullptr, "dB", "%.1f"},
    {nullptr, nullptr, FxFmtPrefixText, nullptr, nullptr, "x", "%.2f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "sec", "%.3f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.3f"},
    {nullptr, nullptr, nullptr, FxFmtRatioParse, nullptr, "", "1:%.1f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "oct", "%.3f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "cents", "%.1f"},
    {nullptr, FxFmtFilterTypeText, nullptr, FxFmtFilterTypeParse, nullptr, "", ""},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "", "%.1f:1"},
    {nullptr, FxFmtMilliText, nullptr, FxFmtMilliParse, nullptr, "ms", "%.0f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "%", "%.0f"},
    {nullptr, FxFmtWidthText, nullptr, FxFmtWidthParse, nullptr, "", "%.0f"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, "deg", "%.0f"},
    {nullptr, FxFmtAutoText4, nullptr, nullptr, nullptr, "Hz", "%.3f"},
};
