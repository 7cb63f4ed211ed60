// The preset record and its text file format.
#include "KaPreset.h"

#include "KaMem.h"
#include "KaNumText.h"
#include "KaTextScanner.h"

#include <cfloat>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// fgets takes a line in pieces of at most this many characters.
constexpr int kLineChars = 127;
// Values a file line holds when written.
constexpr int kValuesPerLine = 6;
// The reader's value array starts at this size and doubles as values arrive, so a huge
// count in a header allocates no more than the file holds values for.
constexpr int kFirstValueCapacity = 64;

const char kHeaderFormat[] = "preset name = \"%s\", plug = %s, version = %d, numparam = %d\n";

int valueCount(int numparam)
{
    return numparam > 0 ? numparam : 0;
}

float* allocValues(int count)
{
    if (count <= 0)
        return nullptr;
    if (static_cast<size_t>(count) > SIZE_MAX / sizeof(float))
        return nullptr;
    return static_cast<float*>(KaMemCalloc(static_cast<size_t>(count) * sizeof(float)));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies the run [begin, end) into token, cut at kLineChars characters.
void copyToken(char* token, const char* begin, const char* end)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length > static_cast<size_t>(kLineChars))
        length = kLineChars;
    std::memcpy(token, begin, length);
    token[length] = '\0';
}

// A run of characters up to the next blank, tab, LF, CR or the end of the text.
const char* scanWord(const char*& cursor, char* token)
{
    const char* begin = cursor;
    while (*cursor != '\0' && !isSpace(*cursor))
        ++cursor;
    copyToken(token, begin, cursor);
    return token;
}

// atoi's reading (leading blanks, an optional sign, digits), held to the int range.
int intFromText(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A number text as a 32-bit value. Beyond the float range it clamps by its sign, as the
// record later clamps any value outside its own range; NaN, no number at all, reads as 0.
float valueFromText(const char* text)
{
    const double value = KaAtof(text);
    if (std::isnan(value))
        return 0.0f;
    if (value > static_cast<double>(FLT_MAX))
        return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX))
        return -FLT_MAX;
    return static_cast<float>(value);
}

// The reader's working storage, freed on every way out.
struct ReadState
{
    char line[kLineChars + 1];
    char* token = nullptr;
    char* key = nullptr;
    char* name = nullptr;
    char* plug = nullptr;

    ReadState()
    {
        char* block = static_cast<char*>(KaMemAlloc(4 * (kLineChars + 1)));
        if (block != nullptr)
        {
            token = block;
            key = block + (kLineChars + 1);
            name = block + 2 * (kLineChars + 1);
            plug = block + 3 * (kLineChars + 1);
        }
    }
    ~ReadState() { KaMemFree(token); }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
};

int fail(char* errorText, const char* format, ...) KA_NUM_PRINTF(2, 3);

int fail(char* errorText, const char* format, ...)
{
    if (errorText != nullptr)
    {
        va_list args;
        va_start(args, format);
        KaVsnprintf(errorText, kKaPresetErrorSize, format, args);
        va_end(args);
    }
    return 0;
}

// Grows preset's value array so it holds at least one more than stored values, up to its
// full count. Returns false when the allocation fails.
bool growValues(KaPreset* preset, int& capacity, int stored, int count)
{
    if (stored < capacity)
        return true;
    const int base = capacity < 1 ? 1 : capacity;
    const int grown = base > count / 2 ? count : base * 2;
    float* values = allocValues(grown);
    if (values == nullptr)
        return false;
    if (preset->params != nullptr)
        std::memcpy(values, preset->params, static_cast<size_t>(stored) * sizeof(float));
    KaMemFree(preset->params);
    preset->params = values;
    capacity = grown;
    return true;
}

void appendToList(KaPresetList* list, KaPreset* preset)
{
    preset->next = nullptr;
    if (list->tail != nullptr)
        list->tail->next = preset;
    else
        list->head = preset;
    list->tail = preset;
}

// The name as the header can hold it: '"' (which ends a quoted value) and line ends become
// '\'', and the name is cut so the header line fits one piece the reader takes, at a UTF-8
// character boundary.
void headerName(char* out, const char* name, int maxBytes)
{
    size_t length = std::strlen(name);
    if (maxBytes < 0)
        maxBytes = 0;
    if (length > static_cast<size_t>(maxBytes))
    {
        length = static_cast<size_t>(maxBytes);
        // Back over at most three continuation bytes, the tail of one UTF-8 character.
        for (int back = 0; back < 3 && length > 0; ++back)
        {
            if ((static_cast<unsigned char>(name[length]) & 0xC0) != 0x80)
                break;
            --length;
        }
    }
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        out[i] = (c == '"' || c == '\r' || c == '\n') ? '\'' : c;
    }
    out[length] = '\0';
}
} // namespace

char* KaPresetStrDup(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KaMemAlloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

int KaPresetInit(KaPreset* preset, const char* name, const char* plug, int version, int numparam)
{
    if (preset == nullptr)
        return 0;
    preset->next = nullptr;
    preset->name = KaPresetStrDup(name);
    preset->plug = KaPresetStrDup(plug);
    preset->version = version;
    preset->numparam = numparam;
    preset->params = allocValues(valueCount(numparam));
    if (preset->name == nullptr || preset->plug == nullptr || (numparam > 0 && preset->params == nullptr))
    {
        KaPresetClear(preset);
        preset->numparam = 0;
        return 0;
    }
    return 1;
}

KaPreset* KaPresetCreate(const char* name, const char* plug, int version, int numparam)
{
    KaPreset* preset = static_cast<KaPreset*>(KaMemCalloc(sizeof(KaPreset)));
    if (preset == nullptr)
        return nullptr;
    if (KaPresetInit(preset, name, plug, version, numparam) == 0)
    {
        KaMemFree(preset);
        return nullptr;
    }
    return preset;
}

KaPreset* KaPresetClone(const KaPreset* preset)
{
    if (preset == nullptr)
        return nullptr;
    KaPreset* copy = KaPresetCreate(preset->name, preset->plug, preset->version, preset->numparam);
    if (copy != nullptr && copy->params != nullptr && preset->params != nullptr)
        std::memcpy(copy->params, preset->params,
                    static_cast<size_t>(valueCount(preset->numparam)) * sizeof(float));
    return copy;
}

void KaPresetCloneInto(const KaPreset* preset, KaPreset** slot)
{
    if (slot == nullptr)
        return;
    KaPreset* copy = KaPresetClone(preset);
    if (copy == nullptr && preset != nullptr)
        return;
    KaPresetFree(*slot);
    *slot = copy;
}

void KaPresetCopyValues(const KaPreset* from, KaPreset* to)
{
    if (from == nullptr || to == nullptr || from->params == nullptr || to->params == nullptr)
        return;
    const int fromCount = valueCount(from->numparam);
    const int toCount = valueCount(to->numparam);
    const int count = fromCount < toCount ? fromCount : toCount;
    std::memmove(to->params, from->params, static_cast<size_t>(count) * sizeof(float));
}

void KaPresetSetValues(const float* values, KaPreset* preset)
{
    if (values == nullptr || preset == nullptr || preset->params == nullptr)
        return;
    std::memmove(preset->params, values, static_cast<size_t>(valueCount(preset->numparam)) * sizeof(float));
}

const char* KaPresetGetName(const KaPreset* preset)
{
    return preset != nullptr ? preset->name : nullptr;
}

void KaPresetSetName(KaPreset* preset, const char* name)
{
    if (preset == nullptr)
        return;
    // Copy first: name may be the record's own.
    char* copy = KaPresetStrDup(name);
    if (copy == nullptr)
        return;
    KaMemFree(preset->name);
    preset->name = copy;
}

void KaPresetClear(KaPreset* preset)
{
    if (preset == nullptr)
        return;
    KaMemFree(preset->name);
    KaMemFree(preset->plug);
    KaMemFree(preset->params);
    preset->name = nullptr;
    preset->plug = nullptr;
    preset->params = nullptr;
}

void KaPresetFree(KaPreset* preset)
{
    if (preset == nullptr)
        return;
    KaPresetClear(preset);
    KaMemFree(preset);
}

KaPreset* KaPresetConvert(const KaPreset* preset, const char* plug, int version, int numparam)
{
    if (preset == nullptr)
        return nullptr;
    KaPreset* converted = KaPresetCreate(preset->name, plug, version, numparam);
    if (converted != nullptr)
        KaPresetCopyValues(preset, converted);
    return converted;
}

int KaPresetMaxNameBytes(const char* plug, int version, int numparam)
{
    // What the header takes besides the name, without its line end.
    const int fixed = KaSnprintf(nullptr, 0, kHeaderFormat, "", plug != nullptr ? plug : "", version, numparam) - 1;
    return fixed < kLineChars ? kLineChars - fixed : 0;
}

void KaPresetWrite(FILE* file, const KaPreset* preset)
{
    if (file == nullptr || preset == nullptr)
        return;
    const char* plug = preset->plug != nullptr ? preset->plug : "";
    const char* name = preset->name != nullptr ? preset->name : "";

    char safeName[kLineChars + 1];
    headerName(safeName, name, KaPresetMaxNameBytes(plug, preset->version, preset->numparam));
    // Integers and strings only: no locale reaches this text.
    std::fprintf(file, kHeaderFormat, safeName, plug, preset->version, preset->numparam);

    const int count = preset->params != nullptr ? valueCount(preset->numparam) : 0;
    for (int i = 0; i < count; ++i)
    {
        float value = preset->params[i];
        if (!std::isfinite(value))
            value = 0.0f; // "nan" or "inf" would not read back as a number
        const bool lineEnd = (i + 1) % kValuesPerLine == 0 || i + 1 == count;
        char text[64];
        KaSnprintf(text, sizeof(text), "%g%s", static_cast<double>(value), lineEnd ? "\n" : " ");
        std::fputs(text, file);
    }
}

int KaPresetReadList(FILE* file, KaPresetList* list, char* errorText)
{
    if (file == nullptr || list == nullptr)
        return fail(errorText, "unexpected EOF, line %d", 0);
    ReadState state;
    if (state.token == nullptr)
        return fail(errorText, "out of memory, line %d", 0);
    KaTextScanner scanner(128);

    int lineNumber = 0;
    while (std::fgets(state.line, sizeof(state.line), file) != nullptr)
    {
        ++lineNumber;
        if (state.line[0] == ';')
            continue;
        const char* cursor = state.line;
        while (isBlank(*cursor))
            ++cursor;
        const char* command = scanWord(cursor, state.token);
        if (command[0] == '\0')
            continue;
        if (std::strcmp(command, "preset") != 0)
            return fail(errorText, "unknown command '%s', line %d", command, lineNumber);

        state.name[0] = '\0';
        state.plug[0] = '\0';
        int version = 0;
        int numparam = 0;
        for (;;)
        {
            while (isSpace(*cursor))
                ++cursor;
            if (*cursor == '\0')
                break;
            scanWord(cursor, state.key);
            while (isSpace(*cursor))
                ++cursor;
            if (*cursor != '=')
                return fail(errorText, "expected '=', line %d", lineNumber);
            ++cursor;
            while (isSpace(*cursor))
                ++cursor;
            if (*cursor == '"')
            {
                const char* begin = ++cursor;
                const char* end = std::strchr(begin, '"');
                if (end == nullptr)
                    return fail(errorText, "unterminated string, line %d", lineNumber);
                copyToken(state.token, begin, end);
                cursor = end + 1;
            }
            else
            {
                const char* begin = cursor;
                while (*cursor != '\0' && *cursor != ',' && *cursor != '\r' && *cursor != '\n')
                    ++cursor;
                copyToken(state.token, begin, cursor);
            }
            if (*cursor == ',')
                ++cursor;

            if (std::strcmp(state.key, "name") == 0)
                std::strcpy(state.name, state.token);
            else if (std::strcmp(state.key, "plug") == 0)
                std::strcpy(state.plug, state.token);
            else if (std::strcmp(state.key, "version") == 0)
                version = intFromText(state.token);
            else if (std::strcmp(state.key, "numparam") == 0)
                numparam = intFromText(state.token);
        }

        // The values' array starts small and grows as values arrive.
        int capacity = numparam < kFirstValueCapacity ? numparam : kFirstValueCapacity;
        KaPreset* preset = KaPresetCreate(state.name, state.plug, version, capacity);
        if (preset == nullptr)
            return fail(errorText, "out of memory, line %d", lineNumber);
        if (capacity < 0)
            capacity = 0;

        int stored = 0;
        while (stored < numparam)
        {
            if (std::fgets(state.line, sizeof(state.line), file) == nullptr)
            {
                KaPresetFree(preset);
                return fail(errorText, "unexpected EOF, line %d", lineNumber);
            }
            ++lineNumber;
            const char* values = state.line;
            const char* number = nullptr;
            while (stored < numparam && scanner.scanNumber(values, &number))
            {
                if (!growValues(preset, capacity, stored, numparam))
                {
                    KaPresetFree(preset);
                    return fail(errorText, "out of memory, line %d", lineNumber);
                }
                preset->params[stored++] = valueFromText(number);
            }
        }
        preset->numparam = numparam;
        appendToList(list, preset);
    }
    // A failing read is not the end of the file.
    if (std::ferror(file))
        return fail(errorText, "read error, line %d", lineNumber);
    return 1;
}
