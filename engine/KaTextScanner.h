// Number-token scanner shared by the parameter formats, the host's text-to-value
// conversion, the editor's value fields and the preset file reader. A scanner belongs to
// the code that made it and is used by one thread; it is never used on the audio thread.
#pragma once

#include <cstddef>

class KaTextScanner
{
public:
    // Tokens hold at most capacity - 1 characters (128 in every use).
    explicit KaTextScanner(size_t capacity = 128);
    ~KaTextScanner();

    KaTextScanner(const KaTextScanner&) = delete;
    KaTextScanner& operator=(const KaTextScanner&) = delete;

    // Consumes the run of characters at the cursor that are in set and returns them as the
    // token (cut at the capacity; the cursor still moves past the whole run). An empty
    // token means nothing matched.
    const char* scanSet(const char*& cursor, const char* set);

    // Reads one number: white space, then [-]*digits*[.]*digits* with at least one digit,
    // then an optional exponent (e or E, one optional sign, at least one digit). The cursor
    // stays where the scan stopped, also on failure. On success the token (cut at the
    // capacity) is stored in out when out is given.
    bool scanNumber(const char*& cursor, const char** out);

    const char* token() const { return tokenBuffer; }
    size_t getCapacity() const { return capacity; }

private:
    size_t maxTokenLength() const { return capacity > 0 ? capacity - 1 : 0; }
    void resetToken();
    void appendToken(char c);

    size_t capacity;
    char* tokenBuffer;
    char* writePos;
};
