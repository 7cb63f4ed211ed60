// A log sink for tests: collects the lines the log writer hands it while alive, from any
// thread (processor tests log from the audio thread too).
#pragma once

#include "KaLog.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport
{
class LogCapture
{
public:
    enum Decoration
    {
        kPlain,          // lines carry the message only
        kKeepDecoration  // lines carry the decoration in force (tag and so on)
    };

    // Collects at the log level and decoration in force.
    LogCapture();
    // Sets the level (and, for plain lines, decoration 0) while alive; both come back after.
    explicit LogCapture(int level, Decoration decoration = kPlain);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines that contain text.
    int count(const std::string& text) const;
    int countOf(const std::string& text) const { return count(text); }
    bool has(const std::string& text) const { return count(text) > 0; }

private:
    static void sink(void* context, int level, const char* line);

    bool restoresLevel;
    int savedLevel;
    uint32_t savedDecor;
    KaLogSinkFn savedSink;
    LogCapture* outer;
    mutable std::mutex mutex;
    std::vector<std::string> collected;
};
} // namespace TestSupport
