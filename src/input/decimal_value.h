// The value of a scanned decimal, correctly rounded: the fast exact
// conversion where the digits and the power of ten are both exact
// doubles, the library's exact conversion otherwise.
#pragma once

#include <cstdint>

#include "input/decimal_syntax.h"

namespace rastex {

// An integer of at most 53 bits times or divided by an exact power of ten
// is one correctly rounded operation. False when the decimal is not of
// that kind.
inline bool fast_decimal_value(const decimal_syntax& s, double& value)
{
    static constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const long long scale = s.exponent - s.fraction_digits;
    if (s.digit_count > 19 || s.mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) {
        return false;
    }
    value = static_cast<double>(s.mantissa);
    value = scale < 0 ? value / exact_powers[-scale] : value * exact_powers[scale];
    return true;
}

// The magnitude of the decimal from digits_begin to `last` (its digits and
// point or comma up to digits_end, then its exponent if one counts), by
// the library's correctly rounded conversion; an infinity or zero beyond
// the range of doubles. Given in parts, so that the scan's record stays
// in registers on the fast route.
double exact_decimal_value(const char* digits_begin, const char* digits_end, const char* last, bool comma,
                           long long exponent);

} // namespace rastex
