// Log set-up from the preferences and the log file's life.
#include "KaSharedLog.h"

#include "KaLog.h"
#include "KaUtil.h"

#include <cstdio>

namespace
{
FILE* openForAppending(const juce::File& file)
{
#if defined(_WIN32)
    return _wfopen(file.getFullPathName().toWideCharPointer(), L"a");
#else
    return std::fopen(file.getFullPathName().toRawUTF8(), "a");
#endif
}
} // namespace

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
    FILE* stream = openForAppending(logFile);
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
