#include "LogCapture.h"

namespace TestSupport
{
namespace
{
// The innermost capture alive, which an enclosing one hands its sink back to.
LogCapture* active = nullptr;
} // namespace

LogCapture::LogCapture()
    : restoresLevel(false), savedLevel(KaLogGetLevel()), savedDecor(KaLogGetDecor()), savedSink(KaLogGetSink()),
      outer(active)
{
    KaLogSetSink(&LogCapture::sink, this);
    active = this;
}

LogCapture::LogCapture(int level, Decoration decoration) : LogCapture()
{
    restoresLevel = true;
    if (decoration == kPlain)
        KaLogSetDecor(0);
    KaLogSetLevel(level);
}

LogCapture::~LogCapture()
{
    // An enclosing capture gets its lines back. Otherwise a capture that set the level puts
    // back the sink from before; a plain one leaves no sink, unless another replaced it.
    if (outer != nullptr)
        KaLogSetSink(&LogCapture::sink, outer);
    else if (restoresLevel)
        KaLogSetSink(savedSink, nullptr);
    else if (KaLogGetSink() == &LogCapture::sink)
        KaLogSetSink(nullptr, nullptr);
    if (restoresLevel)
    {
        KaLogSetLevel(savedLevel);
        KaLogSetDecor(savedDecor);
    }
    active = outer;
}

void LogCapture::sink(void* context, int, const char* line)
{
    auto* self = static_cast<LogCapture*>(context);
    const std::lock_guard<std::mutex> lock(self->mutex);
    self->collected.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return collected;
}

int LogCapture::count(const std::string& text) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const std::string& line : collected)
        if (line.find(text) != std::string::npos)
            ++n;
    return n;
}
} // namespace TestSupport
