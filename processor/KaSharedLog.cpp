// Log set-up from the preferences and the log file's life.
#include "KaSharedLog.h"

#include "KaLog.h"
#include "KaSafeFileWriter.h"
#include "KaUtil.h"

#include <cstdio>

// Sets up the process's log from the preferences and closes it at the end. A "LogLevel" of 0 or
// less stops the set-up before any file is opened, and 9 is taken as 5. The old log is trimmed
// before it is opened for appending, so the trimming never works on the open stream.
KaSharedLog::KaSharedLog(juce::PropertiesFile& prefs)
{
    const int level = prefs.getIntValue("LogLevel", 0);
    KaLogSetLevel(juce::jlimit(0, 5, level));
    if (level <= 0)
        return;
    KaLogSetDecor(static_cast<uint32_t>(prefs.getIntValue("LogDecor", static_cast<int>(KaLogGetDecor()))));
    KaLogSetFlushLevel(juce::jlimit(0, 5, prefs.getIntValue("LogFlushLevel", KaLogGetFlushLevel())));

    const juce::File logFile = KaUtil::getLogFile();
    juce::FileLogger::trimFileSize(logFile, kMaxLogFileSize);
    FILE* stream = KaOpenFile(logFile, "a");
    if (stream == nullptr)
        return;
    KaLogSetFile(stream);
    KaLogAttachFile();
    KaLogStarted();
}

KaSharedLog::~KaSharedLog()
{
    KaLogClose();
}
