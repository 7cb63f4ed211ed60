// Process-wide log writer. Settings are relaxed atomics; the sink and its context are
// published together through a sequence counter, so a writer never pairs a new sink with
// an old context. Writing a line takes no lock and allocates nothing.
#include "KaLog.h"

#include "KaNumText.h"
#include "platform/KaPlatform.h"

#include <atomic>
#include <cstring>

namespace
{
// Builds each log line in a stack buffer and hands it to a replaceable sink, to the debugger, or
// to both. The level writers forward to KaLogWriteV, which adds the decorations and message and
// passes the line to KaLogOutput for delivery and flushing. The level kept here is not tested on
// that path: callers compare KaLogGetLevel before they log. For file output, KaLogSetFile stores
// the stream and KaLogAttachFile then makes it the sink; KaLogClose undoes both.
std::atomic<int> logLevel{kKaLogInfo};
std::atomic<uint32_t> logDecor{kKaLogDecorTime | kKaLogDecorTag | kKaLogDecorNewline};
std::atomic<int> flushLevel{kKaLogError};
// Storing a stream here sends nothing to it; lines reach it only once it is also the sink's
// context.
std::atomic<FILE*> logFile{nullptr};
std::atomic<bool> debuggerOutput{false};
// One value is shared by all threads, so it tells who logged the last line overall, not the last
// line of a given thread.
std::atomic<uint32_t> previousThread{0};

// Sink and context: even sequence = stable, odd = a setter is writing the pair.
std::atomic<uint32_t> sinkSequence{0};
std::atomic<KaLogSinkFn> sinkFn{nullptr};
std::atomic<void*> sinkContext{nullptr};

// The text carries its own newline, since the branch that uses it skips the newline decoration.
const char kTooLarge[] = "*log message too large*\n";

struct SinkPair
{
    KaLogSinkFn sink;
    void* context;
};

// Returns a pair that was stored together. It retries while a setter is active or when the
// sequence moved during the reads: if it was 4 before and is 6 after, the two pointers may come
// from different setters and are read again.
SinkPair readSink()
{
    for (;;)
    {
        const uint32_t before = sinkSequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue; // a setter is between its two stores; it holds no lock and is quick
        SinkPair pair{sinkFn.load(std::memory_order_relaxed), sinkContext.load(std::memory_order_relaxed)};
        // The fence keeps the two relaxed loads ahead of the second sequence read; without it the
        // check could pass for values loaded later.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sinkSequence.load(std::memory_order_relaxed) == before)
            return pair;
    }
}

int clampLevel(int level)
{
    return level < kKaLogNone ? kKaLogNone : (level > kKaLogDetailed ? kKaLogDetailed : level);
}

// Copies as much of text as the room allows; position and room move by what was copied.
void append(char* line, int& position, int& room, const char* text, int length)
{
    // Decorations are cut to what fits, so position + room stays equal to kKaLogMaxLine
    // throughout.
    if (length > room)
        length = room;
    if (length <= 0)
        return;
    std::memcpy(line + position, text, static_cast<size_t>(length));
    position += length;
    room -= length;
}

void appendFormatted(char* line, int& position, int& room, const char* text, int length)
{
    // Our decoration texts are short and fixed; a failed format adds nothing.
    if (length > 0)
        append(line, position, room, text, length);
}
} // namespace

void KaLogWriteV(const char* tag, int level, const char* format, va_list args)
{
    // With nowhere to send the line, the work of formatting it is skipped. KaLogOutput reads the
    // sink again later and copes with a change in between.
    if (readSink().sink == nullptr && !debuggerOutput.load(std::memory_order_relaxed))
        return;

    const uint32_t thread = KaPlatformThreadId();
    const uint32_t decor = logDecor.load(std::memory_order_relaxed);

    // The extra byte lies outside room, so the terminator has a place even when the line is full.
    char line[kKaLogMaxLine + 1];
    int position = 0;
    int room = kKaLogMaxLine;

    if ((decor & kKaLogDecorLeadingNewline) != 0)
        append(line, position, room, "\n", 1);
    if ((decor & kKaLogDecorLeadingSpace) != 0)
        append(line, position, room, " ", 1);

    if ((decor & (kKaLogDecorDate | kKaLogDecorTime)) != 0)
    {
        KaPlatformLocalTime now{};
        // The clock is read once for both parts, so date and time cannot fall on different sides
        // of midnight.
        KaPlatformGetLocalTime(&now);
        char text[64];
        if ((decor & kKaLogDecorDate) != 0)
            appendFormatted(
                line, position, room, text,
                std::snprintf(text, sizeof(text), "%02d-%02d-%04d ", now.month, now.day, now.year));
        if ((decor & kKaLogDecorTime) != 0)
            appendFormatted(line, position, room, text,
                            std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d ", now.hour, now.minute,
                                          now.second, now.millisecond));
    }

    if ((decor & kKaLogDecorThreadId) != 0)
    {
        char text[16];
        appendFormatted(line, position, room, text,
                        std::snprintf(text, sizeof(text), "%08x ", static_cast<unsigned int>(thread)));
    }

    if ((decor & kKaLogDecorThreadMark) != 0 && room > 0)
    {
        // '!' marks a line from another thread than the line before it; a space keeps the columns
        // aligned otherwise.
        const bool changed = thread != previousThread.load(std::memory_order_relaxed);
        append(line, position, room, changed ? "!" : " ", 1);
    }

    if ((decor & kKaLogDecorTag) != 0)
    {
        const char* text = tag != nullptr ? tag : "";
        const size_t length = std::strlen(text);
        // The length is compared as size_t before it is narrowed, so a very long tag cannot turn
        // into a negative int.
        append(line, position, room, text,
               length > static_cast<size_t>(room) ? room : static_cast<int>(length));
        if (room > 0)
            append(line, position, room, " ", 1);
    }

    // Updated whether or not the mark is enabled, so the mark is right from the first line after
    // it is switched on.
    previousThread.store(thread, std::memory_order_relaxed);

    // The room reserves the terminator and, for a message that fits, the final newline.
    const char* messageFormat = format != nullptr ? format : "";
    // Formatting into room bytes yields at most room - 1 characters. With room = 10, a message of
    // 9 characters fits, the newline takes the tenth place and the terminator goes into the extra
    // byte.
    const int length = KaVsnprintf(line + position, static_cast<size_t>(room), messageFormat, args);
    if (length < 0 || length >= room)
    {
        const int tooLarge = static_cast<int>(sizeof(kTooLarge)) - 1;
        // The notice replaces the cut message. If even the notice does not fit, position stays put
        // and the terminator below removes the partial text, leaving only the decorations.
        if (tooLarge <= room)
        {
            std::memcpy(line + position, kTooLarge, static_cast<size_t>(tooLarge));
            position += tooLarge;
        }
    }
    else
    {
        position += length;
        // The test looks at the end of the format, not of the finished text, so a newline that
        // arrives through an argument does not count.
        const size_t formatLength = std::strlen(messageFormat);
        if ((decor & kKaLogDecorNewline) != 0 &&
            (formatLength == 0 || messageFormat[formatLength - 1] != '\n'))
            line[position++] = '\n';
    }
    line[position] = '\0';

    if ((decor & kKaLogDecorStripCR) != 0)
    {
        // The line is compacted in place; this works because the write pointer never gets ahead of
        // the read pointer.
        char* to = line;
        for (const char* from = line; *from != '\0'; ++from)
            if (*from != '\r')
                *to++ = *from;
        *to = '\0';
    }

    KaLogOutput(level, line);
}

void KaLogOutput(int level, const char* line)
{
    if (line == nullptr)
        return;
    // The pair is read once and used for both the call and the flush test, so the stream flushed
    // is the one just written to.
    const SinkPair pair = readSink();
    if (pair.sink != nullptr)
        pair.sink(pair.context, level, line);
    if (debuggerOutput.load(std::memory_order_relaxed))
        KaLogDebuggerSink(line);
    // Lower numbers are more urgent, so lines at or below the flush level reach the disk at once
    // while others may stay in the stream's buffer. Custom sinks are never flushed from here.
    if (level <= flushLevel.load(std::memory_order_relaxed) && pair.sink == &KaLogFileSink &&
        pair.context != nullptr && logFile.load(std::memory_order_relaxed) != nullptr)
        KaPlatformFlushFile(static_cast<FILE*>(pair.context));
}

// Defines one variadic writer per level. Each starts and ends its own va_list around KaLogWriteV,
// as a va_list must be ended in the function that started it.
#define KA_LOG_WRITER(name, level)                                                                           \
    void name(const char* tag, const char* format, ...)                                                      \
    {                                                                                                        \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        KaLogWriteV(tag, level, format, args);                                                               \
        va_end(args);                                                                                        \
    }

// Uses the lowest level, which no flush setting can fall below, so these lines are always flushed
// when the file sink is active.
KA_LOG_WRITER(KaLogAlways, kKaLogNone)
KA_LOG_WRITER(KaLogCritical, kKaLogCritical)
KA_LOG_WRITER(KaLogError, kKaLogError)
KA_LOG_WRITER(KaLogInfo, kKaLogInfo)
KA_LOG_WRITER(KaLogDebug, kKaLogDebug)
KA_LOG_WRITER(KaLogDetailed, kKaLogDetailed)

#undef KA_LOG_WRITER

int KaLogGetLevel()
{
    return logLevel.load(std::memory_order_relaxed);
}
void KaLogSetLevel(int level)
{
    // Out-of-range input is pulled to the nearest level, so comparisons elsewhere work on a known
    // range.
    logLevel.store(clampLevel(level), std::memory_order_relaxed);
}
int KaLogGetFlushLevel()
{
    return flushLevel.load(std::memory_order_relaxed);
}
void KaLogSetFlushLevel(int level)
{
    flushLevel.store(clampLevel(level), std::memory_order_relaxed);
}
uint32_t KaLogGetDecor()
{
    return logDecor.load(std::memory_order_relaxed);
}
void KaLogSetDecor(uint32_t mask)
{
    logDecor.store(mask, std::memory_order_relaxed);
}

void KaLogSetSink(KaLogSinkFn sink, void* context)
{
    // Setters take the odd sequence in turn; they run at set-up and close, never per line.
    uint32_t sequence = sinkSequence.load(std::memory_order_relaxed);
    for (;;)
    {
        // Moving from even to odd claims the pair. A failed exchange means another setter came
        // first or the weak form failed without cause; both reload and try again.
        if ((sequence & 1u) == 0 &&
            sinkSequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed))
            break;
        sequence = sinkSequence.load(std::memory_order_relaxed);
    }
    // Makes the odd sequence visible before the new pointers, so a reader that sees a new pointer
    // also notices that the sequence has changed.
    std::atomic_thread_fence(std::memory_order_release);
    sinkFn.store(sink, std::memory_order_relaxed);
    sinkContext.store(context, std::memory_order_relaxed);
    // The local sequence still holds the old even number, so adding 2 gives the next even one: 4
    // became 5 while writing and is now 6. The release order publishes both pointers with it.
    sinkSequence.store(sequence + 2, std::memory_order_release);
}

KaLogSinkFn KaLogGetSink()
{
    return readSink().sink;
}

// Does not touch the sink or the stream stored before; the caller stays in charge of a stream it
// replaces.
void KaLogSetFile(FILE* file)
{
    logFile.store(file, std::memory_order_relaxed);
}
FILE* KaLogGetFile()
{
    return logFile.load(std::memory_order_relaxed);
}

void KaLogFileSink(void* context, int level, const char* line)
{
    (void) level;
    if (context == nullptr || line == nullptr)
        return;
    // fputs adds no newline, so the line must already end with one if it should.
    fputs(line, static_cast<FILE*>(context));
}

void KaLogDebuggerSink(const char* line)
{
    KaPlatformDebugOutput(line);
}

void KaLogSetDebuggerOutput(bool on)
{
    debuggerOutput.store(on, std::memory_order_relaxed);
}

FILE* KaLogAttachFile()
{
    FILE* file = KaLogGetFile();
    if (file == nullptr)
        return nullptr;
    // The stream itself is the sink's context, which is how KaLogFileSink and the flush in
    // KaLogOutput find it. This replaces whatever sink was set.
    KaLogSetSink(&KaLogFileSink, file);
    return file;
}

int KaLogEnableFileSink()
{
    return KaLogAttachFile() != nullptr ? 1 : 0;
}

// Writes the opening banner with its own decorations and then restores the previous mask. A sink
// or debugger output must be active before the call, or the banner is dropped.
void KaLogStarted()
{
    const uint32_t saved = KaLogGetDecor();
    KaLogSetDecor(kKaLogDecorLeadingNewline | kKaLogDecorDate | kKaLogDecorTime | kKaLogDecorTag |
                  kKaLogDecorNewline);
    KaLogAlways("KaLog", "============================== Log started at level %d", KaLogGetLevel());
    KaLogSetDecor(saved);
}

void KaLogClose()
{
    // The sink goes first, so no writer picks up the stream once it is being closed.
    KaLogSetSink(nullptr, nullptr);
    // The exchange hands the stream to one caller only, so a second close finds null and returns
    // without closing it twice.
    FILE* file = logFile.exchange(nullptr, std::memory_order_relaxed);
    if (file == nullptr)
        return;
    KaPlatformFlushFile(file);
    // stdout belongs to the process and may be in use elsewhere, so it is flushed but left open.
    if (file != stdout)
        fclose(file);
}

uint32_t KaLogThreadId()
{
    return KaPlatformThreadId();
}
