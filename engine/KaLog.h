// Process-wide, printf-style log writer. Any thread may log, the audio thread included:
// a line is built in storage private to the call and handed to the sink in one call.
// Call sites test KaLogGetLevel() against the line's level before calling a writer.
// Every value that crosses threads is listed once, in the README's "Threads" section.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define KA_LOG_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define KA_LOG_PRINTF(fmtIndex, firstArg)
#endif

enum
{
    kKaLogNone = 0,
    kKaLogCritical = 1,
    kKaLogError = 2,
    kKaLogInfo = 3,
    kKaLogDebug = 4,
    kKaLogDetailed = 5
};

// Decoration bits, in the order their pieces appear in a line.
enum
{
    kKaLogDecorDate = 0x01,
    kKaLogDecorTime = 0x02,
    kKaLogDecorTag = 0x04,
    kKaLogDecorNewline = 0x08,
    kKaLogDecorLeadingNewline = 0x10,
    kKaLogDecorLeadingSpace = 0x20,
    kKaLogDecorThreadId = 0x40,
    kKaLogDecorThreadMark = 0x80,
    kKaLogDecorStripCR = 0x100
};

// Longest line in characters, terminator excluded.
constexpr int kKaLogMaxLine = 1024;

typedef void (*KaLogSinkFn)(void* context, int level, const char* line);

void KaLogAlways(const char* tag, const char* format, ...) KA_LOG_PRINTF(2, 3);
void KaLogCritical(const char* tag, const char* format, ...) KA_LOG_PRINTF(2, 3);
void KaLogError(const char* tag, const char* format, ...) KA_LOG_PRINTF(2, 3);
void KaLogInfo(const char* tag, const char* format, ...) KA_LOG_PRINTF(2, 3);
void KaLogDebug(const char* tag, const char* format, ...) KA_LOG_PRINTF(2, 3);
void KaLogDetailed(const char* tag, const char* format, ...) KA_LOG_PRINTF(2, 3);

void KaLogWriteV(const char* tag, int level, const char* format, va_list args) KA_LOG_PRINTF(3, 0);
void KaLogOutput(int level, const char* line);

int KaLogGetLevel();
void KaLogSetLevel(int level); // clamped to 0..5
int KaLogGetFlushLevel();
void KaLogSetFlushLevel(int level); // clamped to 0..5
uint32_t KaLogGetDecor();
void KaLogSetDecor(uint32_t mask);

// Sink and its context are published together.
void KaLogSetSink(KaLogSinkFn sink, void* context);
KaLogSinkFn KaLogGetSink();

// The open log file (set by the log set-up) and the file sink.
void KaLogSetFile(FILE* file);
FILE* KaLogGetFile();
void KaLogFileSink(void* context, int level, const char* line);
void KaLogDebuggerSink(const char* line);
void KaLogSetDebuggerOutput(bool on);

// Makes the file sink current with the log file as its context. Returns 1, or 0 (and
// leaves the sink unset) when no log file is open.
int KaLogEnableFileSink();
// The same, returning the log file (null when none is open).
FILE* KaLogAttachFile();
// Writes the start banner at level 0 with decor 31.
void KaLogStarted();
// Clears the sink, then flushes and closes the log file (unless it is stdout).
void KaLogClose();
uint32_t KaLogThreadId();
