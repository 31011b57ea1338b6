#include "output/header_value.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "output/value_text.h"

namespace rastex {

namespace {

// True when text, read back in the width of T, gives v's very bits.
template <class T>
bool reads_back(const char* text, const char* end, T v)
{
    T back{};
    const auto result = std::from_chars(text, end, back);
    return result.ec == std::errc() && result.ptr == end &&
           std::bit_cast<std::uint64_t>(static_cast<double>(back)) ==
               std::bit_cast<std::uint64_t>(static_cast<double>(v));
}

// The shortest decimal of v in plain notation, padded to six decimals.
template <class T>
char* write_shortest(char* out, T v)
{
    const auto result = std::to_chars(out, out + max_header_value_text, v, std::chars_format::fixed);
    char* end = result.ptr;
    const char* point = static_cast<const char*>(std::memchr(out, '.', static_cast<std::size_t>(end - out)));
    std::ptrdiff_t decimals = 0;
    if (point == nullptr) {
        *end++ = '.';
    } else {
        decimals = end - point - 1;
    }
    for (; decimals < 6; ++decimals) {
        *end++ = '0';
    }
    return end;
}

template <class T>
char* format_exact(char* out, double v)
{
    char* end = format_fixed6(out, v);
    if (!std::isfinite(v) || reads_back(out, end, static_cast<T>(v))) {
        return end;
    }
    return write_shortest(out, static_cast<T>(v));
}

} // namespace

char* format_header_value(char* out, double v, bool four_byte)
{
    return four_byte ? format_exact<float>(out, v) : format_exact<double>(out, v);
}

} // namespace rastex
