// The value of a scanned decimal, correctly rounded: the fast exact
// conversion where the digits and the power of ten are both exact
// doubles, exact integer arithmetic for other decimals of up to 19
// digits and powers of ten up to 10^27 either way, the library's exact
// conversion otherwise.
#pragma once

#include <cstdint>

#include "common/integer_decimal.h"

namespace rastex {

// The digits of a decimal in a window, as the fast conversion needs them:
// the first 19 exactly as an integer, and how many there were. The
// digits' side of scan_decimal (decimal_syntax.h); not the rounded digits
// of value text (output/decimal_rounding.h).
struct window_digits {
    std::uint64_t mantissa = 0;    // exact up to 19 digits
    long long digit_count = 0;     // before and after the point
    long long fraction_digits = 0; // after the point
    const char* exponent_at = nullptr;

    void whole_digit(unsigned d)
    {
        mantissa = mantissa * 10 + d;
        ++digit_count;
    }
    void fraction_digit(unsigned d)
    {
        whole_digit(d);
        ++fraction_digits;
    }
    // n digits (1 <= n <= 8) of value v: past 19 digits the mantissa no
    // longer counts.
    void whole_digits(std::uint32_t v, int n)
    {
        static constexpr std::uint32_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        mantissa = mantissa * powers[n] + v;
        digit_count += n;
    }
    void fraction_digits_of(std::uint32_t v, int n)
    {
        whole_digits(v, n);
        fraction_digits += n;
    }
    bool any() const { return digit_count != 0; }
    void exponent_mark(const char* at) { exponent_at = at; }
};

// An integer of at most 53 bits times or divided by an exact power of ten
// is one correctly rounded operation; other decimals of up to 19 digits
// near 1 take integer_decimal_value. False when the decimal is of neither
// kind.
inline bool fast_decimal_value(const window_digits& d, long long exponent, double& value)
{
    const long long scale = exponent - d.fraction_digits;
    if (d.digit_count > 19 || scale < -max_integer_scale || scale > max_integer_scale) {
        return false;
    }
    if (d.mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) [[unlikely]] {
        if constexpr (max_integer_scale == 22) {
            return false;
        } else {
            value = integer_decimal_value(d.mantissa, static_cast<int>(scale));
            return true;
        }
    }
    value = static_cast<double>(d.mantissa);
    value = scale < 0 ? value / exact_powers_of_ten[-scale] : value * exact_powers_of_ten[scale];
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
