// The digits of a kept decimal (common/grid_cell.h) at P <= 15 significant
// digits, from its own digits: the digits that rounding its double would
// give, without the double. A decimal D of at most 15 digits stands
// farther from every P-digit rounding boundary that it is not on than its
// double, and that double's 17-digit decimal, can lie from it
// (doc/arithmetic.md), so all three round alike; only a decimal on a
// boundary, an exact tie, needs its double to decide.
#pragma once

#include <bit>
#include <cstdint>

#include "common/grid_cell.h"
#include "output/decimal_rounding.h"

namespace rastex {

namespace detail {

// floor(n / 10^k) for n < 2^50 (above every kept decimal's digits) as
// (n * factor) >> shift: with 2^(L-1) <= 10^k < 2^L, shift = 50 + L and
// factor = ceil(2^shift / 10^k), the quotient is exact for every n below
// 2^50 (Granlund and Montgomery), and factor stays below 2^52.
struct pow10_divisor {
    std::uint64_t factor;
    int shift;
};

inline constexpr int kept_digit_bits = 50;
static_assert(kept_digits_end <= std::uint64_t{1} << kept_digit_bits);

#ifdef __SIZEOF_INT128__
constexpr pow10_divisor make_pow10_divisor(int k)
{
    const int width = std::bit_width(pow10_table[k]);
    const int shift = kept_digit_bits + width;
    const unsigned __int128 numerator = static_cast<unsigned __int128>(1) << shift;
    const auto divisor = static_cast<unsigned __int128>(pow10_table[k]);
    return {static_cast<std::uint64_t>((numerator + divisor - 1) / divisor), shift};
}

struct pow10_divisors {
    pow10_divisor by[max_kept_digits];
};

constexpr pow10_divisors make_pow10_divisors()
{
    pow10_divisors t{};
    for (int k = 0; k < max_kept_digits; ++k) {
        t.by[k] = make_pow10_divisor(k);
    }
    return t;
}

inline constexpr pow10_divisors kept_divisors = make_pow10_divisors();
#endif

// floor(n / 10^k), n < 2^50, 0 <= k < 15.
inline std::uint64_t divide_by_pow10(std::uint64_t n, int k)
{
#ifdef __SIZEOF_INT128__
    const pow10_divisor d = kept_divisors.by[k];
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * d.factor) >> d.shift);
#else
    return n / pow10_table[k];
#endif
}

} // namespace detail

// floor(log10(n)) for 1 <= n < 10^19: the bit width gives it or one more.
inline int floor_log10(std::uint64_t n)
{
    const int guess = (std::bit_width(n) * 1233) >> 12;
    return guess - (n < pow10_table[guess] ? 1 : 0);
}

// The decimal digits * 10^scale (0 < digits < 10^15) rounded half up to P
// digits. False when the dropped digits are exactly half a unit of the
// last digit kept.
template <int P>
inline bool round_kept_decimal(std::uint64_t digits, int scale, decimal_digits& r)
{
    static_assert(P >= 1 && P <= max_kept_digits);
    const int length = floor_log10(digits) + 1;
    int x = length - 1 + scale;
    if (length <= P) {
        r = {digits * pow10_table[P - length], x};
        return true;
    }
    const int dropped = length - P;
    const std::uint64_t half = pow10_table[dropped] / 2;
    std::uint64_t q = detail::divide_by_pow10(digits, dropped);
    const std::uint64_t rest = digits - q * pow10_table[dropped];
    if (rest == half) [[unlikely]] {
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
