// Locale-independent number text. The "C" locale object is made once and used per call
// on the calling thread only, so a host's LC_NUMERIC never reaches our numbers.
#include "KaNumText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)

#include <locale.h>

namespace
{
_locale_t numericCLocale()
{
    // Made once, thread-safely; never freed, lives until the process ends.
    static const _locale_t locale = _create_locale(LC_NUMERIC, "C");
    return locale;
}
} // namespace

int KaVsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    _locale_t locale = numericCLocale();
    if (locale == nullptr)
        return std::vsnprintf(buffer, size, format, args);

    // The MSVC runtime neither terminates a cut text nor returns the full length, so
    // measure first and terminate ourselves to keep the C99 contract.
    va_list measure;
    va_copy(measure, args);
    const int length = _vscprintf_l(format, locale, measure);
    va_end(measure);
    if (length < 0)
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return -1;
    }
    if (buffer != nullptr && size > 0)
    {
        _vsnprintf_l(buffer, size - 1, format, locale, args);
        const size_t end = static_cast<size_t>(length) < size - 1 ? static_cast<size_t>(length) : size - 1;
        buffer[end] = '\0';
    }
    return length;
}

double KaAtof(const char* text)
{
    if (text == nullptr)
        return 0.0;
    _locale_t locale = numericCLocale();
    if (locale == nullptr)
        return std::strtod(text, nullptr);
    return _strtod_l(text, nullptr, locale);
}

#else

#include <locale.h>

namespace
{
locale_t numericCLocale()
{
    // Made once, thread-safely; never freed, lives until the process ends.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}
} // namespace

int KaVsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    locale_t locale = numericCLocale();
    if (locale == static_cast<locale_t>(0))
        return std::vsnprintf(buffer, size, format, args);
    // Switches the calling thread only; other threads keep their locale.
    const locale_t previous = uselocale(locale);
    const int length = std::vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return length;
}

double KaAtof(const char* text)
{
    if (text == nullptr)
        return 0.0;
    locale_t locale = numericCLocale();
    if (locale == static_cast<locale_t>(0))
        return std::strtod(text, nullptr);
    return strtod_l(text, nullptr, locale);
}

#endif

int KaSnprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = KaVsnprintf(buffer, size, format, args);
    va_end(args);
    return length;
}
