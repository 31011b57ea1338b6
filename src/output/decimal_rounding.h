// Exact decimal rounding of binary64 values: every digit rastex writes
// comes from here. The rule is one: take the decimal of 17 significant
// digits nearest to the value (an exact tie goes to the even digit), then
// round that digit string half up to the digits wanted. The routes below
// reach those digits by exact integer arithmetic on the binary value, each
// where its products fit; the text around the digits is value_text's.
#pragma once

#include <bit>
#include <cstdint>

namespace rastex {

// The fields of a binary64 value.
inline constexpr std::uint64_t sign_bit = 1ULL << 63;
inline constexpr std::uint64_t exponent_mask = 0x7FFULL << 52;
inline constexpr std::uint64_t fraction_mask = (1ULL << 52) - 1;
inline constexpr std::uint64_t quiet_bit = 1ULL << 51;

inline constexpr std::uint64_t pow10_table[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};


// A nonzero finite magnitude as 17 significant digits: digits lies in
// [1e16, 1e17) and the value is digits * 10^(exponent - 16).
struct decimal17 {
    std::uint64_t digits;
    int exponent;
};

decimal17 to_decimal17(double magnitude);

// P significant digits: digits lies in [10^(P-1), 10^P) and the value is
// about digits * 10^(exponent - P + 1).
struct decimal_digits {
    std::uint64_t digits;
    int exponent;
};

// A nonzero finite magnitude, given by its bits, rounded to P significant
// digits (1 <= P <= 16) by the rule above.
template <int P>
decimal_digits round_to_digits(std::uint64_t magnitude_bits);

// A nonzero finite magnitude rounded half up, on its 17-digit string, to a
// whole number of millionths; for magnitudes whose millionths have fewer
// than 17 digits (d.exponent + 7 < 17).
std::uint64_t round_to_millionths(const decimal17& d);

namespace detail {

// P digits from the 17-digit string: half up exactly when the dropped
// digits reach half a unit.
template <int P>
decimal_digits round_half_up(const decimal17& d)
{
    constexpr std::uint64_t unit = pow10_table[17 - P];
    decimal_digits r{d.digits / unit, d.exponent};
    if (d.digits - r.digits * unit >= unit / 2 && ++r.digits == pow10_table[P]) {
        r.digits = pow10_table[P - 1];
        ++r.exponent;
    }
    return r;
}

constexpr int max_scale_64 = 27; // 5^27 < 2^63

struct pow5_64_table {
    std::uint64_t values[max_scale_64 + 1];
    std::uint64_t max_factor[max_scale_64 + 1]; // largest m with m * 5^s < 2^64
};

constexpr pow5_64_table make_pow5_64_table()
{
    pow5_64_table t{};
    std::uint64_t v = 1;
    for (int i = 0; i <= max_scale_64; ++i) {
        t.values[i] = v;
        t.max_factor[i] = ~std::uint64_t{0} / v;
        v *= 5;
    }
    return t;
}

inline constexpr pow5_64_table pow5_64 = make_pow5_64_table();

// With U = 10^(17 - P), for each count d of fraction bits: the largest
// fraction f / 2^d, and the largest f / (10 * 2^d), that rounds down.
// See round_direct.
template <int P>
struct round_down_table {
    std::uint64_t limit[64];
    std::uint64_t limit_tenths[60];
};

// floor((U - 1) * k / (2U)) for k = 2^d and k = 10 * 2^d, that is
// k/2 - ceil((k/2) / U), in 64 bits.
template <int P>
constexpr round_down_table<P> make_round_down_table()
{
    constexpr std::uint64_t unit = pow10_table[17 - P];
    auto limit = [](std::uint64_t half) { return half - (half + unit - 1) / unit; };
    round_down_table<P> t{};
    for (int d = 1; d < 64; ++d) {
        t.limit[d] = limit(std::uint64_t{1} << (d - 1));
    }
    for (int d = 0; d < 60; ++d) {
        t.limit_tenths[d] = limit(std::uint64_t{5} << d);
    }
    return t;
}

template <int P>
inline constexpr round_down_table<P> round_down = make_round_down_table<P>();

// Rounds a nonzero finite magnitude to P significant digits straight from
// its binary value, giving what rounding first to 17 digits (ties to even)
// and then half up to P digits gives. With U = 10^(17 - P) and
// w = v * 10^(P - 1 - x), the 17-digit value is w * U rounded to an
// integer, so P digits round up exactly when the fraction of w exceeds
// (U - 1) / (2U). An exact tie there would need a fraction of the form
// f / 2^d (or f / (10 * 2^d)) equal to (U - 1) / (2U), which only happens
// for P = 16, where the 17-digit tie goes to the even, lower, side: so
// "exceeds" is right in every case. Returns false where the exact product
// does not fit 64 bits.
template <int P>
bool round_direct(std::uint64_t bits, decimal_digits& result)
{
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0) {
        return false;
    }
    // floor(log10(2^(biased - 1023))); the true exponent is this or one more.
    int x = ((biased - 1023) * 78913) >> 18;
    const int scale = P - 1 - x;
    if (scale < 0 || scale > max_scale_64) {
        return false;
    }
    std::uint64_t m = (bits & fraction_mask) | (1ULL << 52);
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    if (m > pow5_64.max_factor[scale]) {
        return false;
    }
    // w = product * 2^shift exactly, and w < 10^(P + 1).
    const std::uint64_t product = m * pow5_64.values[scale];
    const int shift = biased - 1075 + zeros + scale;
    if (shift < -59) {
        return false;
    }
    const int dropped = shift < 0 ? -shift : 0;
    const int raised = shift > 0 ? shift : 0;
    std::uint64_t whole = (product >> dropped) << raised;
    std::uint64_t fraction = product & ((1ULL << dropped) - 1);
    // The branch on the exponent is well predicted and lets the processor
    // run ahead; the rounding itself depends on the data, so no branch.
    std::uint64_t limit = round_down<P>.limit[dropped];
    if (whole >= pow10_table[P]) {
        // x was one too small: w is ten times too large.
        fraction |= (whole % 10) << dropped;
        whole /= 10;
        ++x;
        limit = round_down<P>.limit_tenths[dropped];
    }
    whole += fraction > limit;
    if (whole == pow10_table[P]) {
        whole = pow10_table[P - 1];
        ++x;
    }
    result = {whole, x};
    return true;
}

} // namespace detail

template <int P>
decimal_digits round_to_digits(std::uint64_t magnitude_bits)
{
    static_assert(P >= 1 && P <= 16);
    decimal_digits r;
    if (detail::round_direct<P>(magnitude_bits, r)) {
        return r;
    }
    return detail::round_half_up<P>(to_decimal17(std::bit_cast<double>(magnitude_bits)));
}

} // namespace rastex
