// Replacing a file so that a failure never leaves it damaged: the new content goes into a
// temporary file in the target's folder; every write, the flush and the close are checked,
// and only then is the temporary file renamed over the target. On any failure the target
// stays byte for byte as it was and the temporary file is removed. Also opening a file with
// C stdio by its full path (the wide path on Windows). Called on the thread that owns the
// target file (the message thread for the preset files).
#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// fopen on the file's full path; on Windows the wide path, so any name opens.
FILE* KaOpenFile(const juce::File& file, const char* mode);

class KaSafeFileWriter
{
public:
    explicit KaSafeFileWriter(const juce::File& target);
    // Removes the temporary file unless commit succeeded.
    ~KaSafeFileWriter();

    KaSafeFileWriter(const KaSafeFileWriter&) = delete;
    KaSafeFileWriter& operator=(const KaSafeFileWriter&) = delete;

    // Creates the target's folder when missing and opens a new temporary file beside the
    // target in text mode. Null on failure (getError says why).
    FILE* open();
    // Checks the stream for write errors, flushes it to disk and closes it, then renames it
    // over the target. False on any failure; the target is then unchanged.
    bool commit();

    const juce::File& getTarget() const { return target; }
    const juce::String& getError() const { return error; }

private:
    bool fail(const juce::String& why);

    juce::File target;
    juce::File temporary;
    FILE* stream = nullptr;
    bool committed = false;
    juce::String error;
};
