// The process-wide log set-up: configures the log writer from the preferences and owns the
// log file. One object per process, created and destroyed under the configuration's lock
// on the thread that creates and deletes processors.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

class KaSharedLog
{
public:
    // Reads "LogLevel" (and, when it is above 0, "LogDecor" and "LogFlushLevel"), then trims
    // and opens the log file and writes the start banner.
    explicit KaSharedLog(juce::PropertiesFile& prefs);
    // Closes the log file; later lines go nowhere.
    ~KaSharedLog();

    KaSharedLog(const KaSharedLog&) = delete;
    KaSharedLog& operator=(const KaSharedLog&) = delete;

    // Longest log file kept from a previous run, in bytes.
    static constexpr juce::int64 kMaxLogFileSize = 1048576;
};
