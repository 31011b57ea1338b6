// The digits of a kept decimal (common/grid_cell.h) at P <= 15 significant
// digits, from its own digits: the digits that rounding its double would
// give, without the double. Such a decimal D of n digits and its double,
// and that double's 17-digit decimal, lie within 1.16 * 10^(n - 16) units
// of D's last digit of each other (doc/arithmetic.md). Where D's dropped
// digits stand farther than that from half a unit of the last digit kept,
// all three round alike; a decimal nearer, and for n <= 15 that is an
// exact tie alone, needs its double to decide.
#pragma once

#include <bit>
#include <cstdint>

#include "common/grid_cell.h"
#include "output/decimal_rounding.h"

namespace rastex {

// 1 / 10^k as the nearest doubles.
inline constexpr double pow10_reciprocals[20] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
                                                 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19};

// How near half a unit, in units of its last digit, the dropped digits of
// a decimal of n digits may lie before its double must decide, by n - 1:
// 0 up to 15 digits (an exact tie is the one case then), else
// 2 * 10^(n - 16), above the 1.16 * 10^(n - 16) that the double and its 17
// digits may move.
inline constexpr std::uint64_t near_half_units[19] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 20, 200, 2000,
};

// floor(log10(n)) for 1 <= n < 10^19: the bit width gives it or one more.
inline int floor_log10(std::uint64_t n)
{
    const int guess = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;
    return guess - (n < pow10_table[guess] ? 1 : 0);
}

// The decimal digits * 10^scale (0 < digits < 10^19) rounded half up to P
// digits. False when the dropped digits lie within the margin above of
// half a unit of the last digit kept.
template <int P>
inline bool round_kept_decimal(std::uint64_t digits, int scale, decimal_digits& r)
{
    static_assert(P >= 1 && P <= max_decimal_precision);
    const int x0 = floor_log10(digits);
    int x = x0 + scale;
    if (x0 < P) {
        r = {digits * pow10_table[P - 1 - x0], x};
        return true;
    }
    // The quotient by 10^dropped from a product in doubles: it has P
    // digits, so the two roundings move it by less than 10^15 * 2^-51,
    // and its whole part is off by one at most, which the rest corrects.
    const int dropped = x0 + 1 - P;
    const std::uint64_t unit = pow10_table[dropped];
    auto q = static_cast<std::uint64_t>(static_cast<double>(digits) * pow10_reciprocals[dropped]);
    std::uint64_t rest = digits - q * unit; // wraps when q is one too many
    if (rest >> 63 != 0) {
        --q;
        rest += unit;
    } else if (rest >= unit) {
        ++q;
        rest -= unit;
    }
    const std::uint64_t margin = near_half_units[x0];
    const std::uint64_t half = unit / 2;
    if (rest - (half - margin) <= 2 * margin) [[unlikely]] {
        return false;
    }
    q += rest > half ? 1 : 0;
    if (q == pow10_table[P]) {
        q = pow10_table[P - 1];
        ++x;
    }
    r = {q, x};
    return true;
}

} // namespace rastex
