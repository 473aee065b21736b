// SPDX-License-Identifier: MIT
#include "framework/CLocaleNumbers.h"

#include "framework/Format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <new>

namespace {

locale_t CLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // Without it every number would silently follow the process's locale.
    if (locale == static_cast<locale_t>(nullptr))
        throw std::bad_alloc();
    return locale;
}

// Switches this thread alone to the C locale for the scope; other threads keep theirs.
class ThreadInCLocale {
public:
    ThreadInCLocale() : m_previous(::uselocale(CLocale())) {}
    ~ThreadInCLocale() { ::uselocale(m_previous); }
    ThreadInCLocale(const ThreadInCLocale&) = delete;
    ThreadInCLocale& operator=(const ThreadInCLocale&) = delete;

private:
    locale_t m_previous;
};

} // namespace

std::string CLocalePrintf(const char* format, ...)
{
    const ThreadInCLocale inC;
    va_list args;
    va_start(args, format);
    std::string result = StringPrintfV(format, args);
    va_end(args);
    return result;
}

bool CLocaleScanFloat(const char* text, float& value)
{
    const ThreadInCLocale inC;
    float read = 0.0f;
    // NOLINTNEXTLINE(cert-err34-c): a text that is not a number keeps the field, as it always has.
    if (std::sscanf(text, "%f", &read) != 1)
        return false;
    value = read;
    return true;
}

double CLocaleStrtod(const char* text, char** end)
{
    return ::strtod_l(text, end, CLocale());
}
