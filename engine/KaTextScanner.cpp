// Number-token scanner.
#include "KaTextScanner.h"

#include <cstring>

namespace
{
// Cuts tokens out of text by moving the caller's cursor and copying what matched into a buffer the
// scanner owns. scanSet collects one run, while scanNumber walks the whole number first and copies
// it afterwards. Both clear the buffer at the start, so a returned token lasts only until the next
// scan. The terminator is tested separately here because strchr also finds the end of the set.
bool isIn(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Consumes a run of characters in set; returns how many.
size_t skipRun(const char*& cursor, const char* set)
{
    size_t count = 0;
    while (isIn(*cursor, set))
    {
        ++cursor;
        ++count;
    }
    return count;
}

const char kDigits[] = "0123456789";
} // namespace

KaTextScanner::KaTextScanner(size_t capacity)
    : capacity(capacity), tokenBuffer(new char[capacity + 1]), writePos(tokenBuffer)
{
    tokenBuffer[0] = '\0';
}

KaTextScanner::~KaTextScanner()
{
    delete[] tokenBuffer;
}

void KaTextScanner::resetToken()
{
    writePos = tokenBuffer;
    *writePos = '\0';
}

void KaTextScanner::appendToken(char c)
{
    // Characters past the limit are dropped. With capacity 128, writePos stops at index 127, which
    // leaves room for the terminator.
    if (static_cast<size_t>(writePos - tokenBuffer) < maxTokenLength())
        *writePos++ = c;
}

const char* KaTextScanner::scanSet(const char*& cursor, const char* set)
{
    resetToken();
    if (cursor == nullptr || set == nullptr)
        return tokenBuffer;
    while (isIn(*cursor, set))
        appendToken(*cursor++);
    *writePos = '\0';
    return tokenBuffer;
}

bool KaTextScanner::scanNumber(const char*& cursor, const char** out)
{
    resetToken();
    if (cursor == nullptr)
        return false;

    skipRun(cursor, " \t\n\r");
    const char* start = cursor;
    skipRun(cursor, "-");
    const size_t integerDigits = skipRun(cursor, kDigits);
    skipRun(cursor, ".");
    const size_t fractionDigits = skipRun(cursor, kDigits);
    if (integerDigits == 0 && fractionDigits == 0)
        return false;

    if (*cursor == 'e' || *cursor == 'E')
    {
        ++cursor;
        if (*cursor == '+' || *cursor == '-')
            ++cursor;
        // An exponent mark without digits fails the whole number: "2em" leaves the cursor at m and
        // the token empty, since copying happens only below.
        if (skipRun(cursor, kDigits) == 0)
            return false;
    }

    for (const char* c = start; c != cursor; ++c)
        appendToken(*c);
    *writePos = '\0';
    if (out != nullptr)
        *out = tokenBuffer;
    return true;
}
