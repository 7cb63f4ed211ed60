// Locale-independent number text: formatting and parsing that always use '.' as the
// decimal point, whatever LC_NUMERIC the host has set. Any thread; no allocation.
#pragma once

#include <cstdarg>
#include <cstddef>

#if defined(__GNUC__)
#define KA_NUM_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define KA_NUM_PRINTF(fmtIndex, firstArg)
#endif

// snprintf/vsnprintf with C99 rules, in the "C" locale.
int KaSnprintf(char* buffer, size_t size, const char* format, ...) KA_NUM_PRINTF(3, 4);
int KaVsnprintf(char* buffer, size_t size, const char* format, va_list args) KA_NUM_PRINTF(3, 0);

// atof in the "C" locale: the longest valid prefix, 0 when there is none.
double KaAtof(const char* text);
