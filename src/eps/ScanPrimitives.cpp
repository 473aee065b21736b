// SPDX-License-Identifier: MIT
#include "eps/ScanPrimitives.h"

#include "framework/CException.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

// The searches run over whole image files, so they lean on the C library's vectorised
// memchr/memmem/memrchr and never copy.
const unsigned char* Forward(const unsigned char* data, const char* pattern, std::ptrdiff_t count)
{
    const std::size_t n = std::strlen(pattern);
    if (count < 0 || static_cast<std::size_t>(count) < n)
        return nullptr;
    if (n == 0)
        return data;
    return static_cast<const unsigned char*>(::memmem(data, static_cast<std::size_t>(count), pattern, n));
}

// The lowest p in [low, high) such that every byte of [p, high) equals byte, eight at a time.
const unsigned char* RunStart(const unsigned char* low, const unsigned char* high, unsigned char byte)
{
    const std::uint64_t same = 0x0101010101010101ull * byte;
    while (high - low >= 8) {
        std::uint64_t word;
        std::memcpy(&word, high - 8, sizeof word);
        if (word != same)
            break;
        high -= 8;
    }
    while (high > low && high[-1] == byte)
        --high;
    return high;
}

// memrchr for the pattern's last byte, then a compare of the rest at each candidate: on image
// data this costs one backward pass plus a compare per chance hit of that byte. The pass goes
// in bounded steps, so that dense candidates never cost a long call each. A run of the last
// byte (a flat tint whose grey level is that byte) is crossed at once: only its lowest byte can
// end a match, unless the pattern itself ends in two of that byte.
const unsigned char* Backward(const unsigned char* data, const char* pattern, std::ptrdiff_t count)
{
    constexpr std::ptrdiff_t kStep = 4096;
    const std::size_t n = std::strlen(pattern);
    if (count < 0 || static_cast<std::size_t>(count) < n)
        return nullptr;
    if (n == 0)
        return data + count;
    const unsigned char last = static_cast<unsigned char>(pattern[n - 1]);
    const bool runsCanMatch = n < 2 || static_cast<unsigned char>(pattern[n - 2]) == last;
    auto matchesAt = [&](const unsigned char* lastByte) {
        return std::memcmp(lastByte - (n - 1), pattern, n - 1) == 0;
    };
    // The pattern's last byte can lie anywhere in [low, high).
    const unsigned char* const low = data + (n - 1);
    const unsigned char* high = data + count;
    while (high > low) {
        if (high[-1] == last) {
            high = runsCanMatch ? high - 1 : RunStart(low, high, last);
            if (matchesAt(high))
                return high - (n - 1);
            continue;
        }
        const unsigned char* from = high - low > kStep ? high - kStep : low;
        const auto* hit =
            static_cast<const unsigned char*>(::memrchr(from, last, static_cast<std::size_t>(high - from)));
        if (hit == nullptr) {
            high = from;
            continue;
        }
        if (matchesAt(hit))
            return hit - (n - 1);
        high = hit;
    }
    return nullptr;
}

[[noreturn]] void ParseFailure(const char* what)
{
    throw CException(std::string("EPS header: ") + what);
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool IsFloatByte(unsigned char c)
{
    return IsDigit(c) || c == '.';
}
bool IsPrintable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Length of the run of allowed bytes at the cursor, stopping at the end of the file; a run
// that goes on past the token limit fails without being read further.
template <typename Allowed>
std::size_t TokenLength(const unsigned char* cursor, const unsigned char* end, Allowed allowed)
{
    if (cursor == nullptr)
        ParseFailure("a value is missing (no blank before it)");
    std::size_t length = 0;
    while (cursor + length < end && allowed(cursor[length])) {
        if (length == kMaxTokenBytes)
            ParseFailure("a token is longer than 255 bytes");
        ++length;
    }
    return length;
}

// "%f" reads with the C locale's decimal point, whatever locale the application runs in.
locale_t CLocale()
{
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

const unsigned char* FindBytes(const unsigned char* data, const char* pattern, std::ptrdiff_t count)
{
    return Forward(data, pattern, count);
}

unsigned char* FindBytes(unsigned char* data, const char* pattern, std::ptrdiff_t count)
{
    return const_cast<unsigned char*>(Forward(data, pattern, count));
}

const unsigned char* FindBytesReverse(const unsigned char* data, const char* pattern, std::ptrdiff_t count)
{
    return Backward(data, pattern, count);
}

unsigned char* FindBytesReverse(unsigned char* data, const char* pattern, std::ptrdiff_t count)
{
    return const_cast<unsigned char*>(Backward(data, pattern, count));
}

const unsigned char* SkipPastBlank(const unsigned char* p, std::ptrdiff_t count)
{
    if (count <= 0)
        return nullptr;
    const auto* blank = static_cast<const unsigned char*>(std::memchr(p, ' ', static_cast<std::size_t>(count)));
    return blank == nullptr ? nullptr : blank + 1;
}

std::int32_t ParseIntToken(const unsigned char* const& cursor, const unsigned char* end)
{
    const std::size_t length = TokenLength(cursor, end, IsDigit);
    // Saturates at INT32_MAX rather than wrapping, so an absurd number of digits never turns
    // into a negative value, which the record reads as "undetermined".
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        value = value * 10 + (cursor[i] - '0');
        if (value > kMax)
            return static_cast<std::int32_t>(kMax);
    }
    return static_cast<std::int32_t>(value);
}

float ParseFloatToken(const unsigned char* const& cursor, const unsigned char* end)
{
    const std::size_t length = TokenLength(cursor, end, IsFloatByte);
    char buffer[kTokenBufferBytes];
    std::memcpy(buffer, cursor, length);
    buffer[length] = '\0';
    char* stop = nullptr;
    const locale_t locale = CLocale();
    const float value =
        locale != static_cast<locale_t>(nullptr) ? ::strtof_l(buffer, &stop, locale) : std::strtof(buffer, &stop);
    return stop == buffer ? 0.0f : value;
}

void CopyPrintableToken(char* const& destination, const unsigned char* const& cursor, const unsigned char* end)
{
    if (cursor == nullptr)
        ParseFailure("a value is missing (no blank before it)");
    if (destination == nullptr)
        ParseFailure("no buffer for a token");
    const std::size_t length = TokenLength(cursor, end, IsPrintable);
    std::memcpy(destination, cursor, length);
    destination[length] = '\0';
}
