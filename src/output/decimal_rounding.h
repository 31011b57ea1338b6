// Exact decimal rounding of binary64 values: every digit rastex writes
// comes from here. The rule is one: take the decimal of 17 significant
// digits nearest to the value (an exact tie goes to the even digit), then
// round that digit string half up to the digits wanted. The routes below
// reach those digits by exact integer arithmetic on the binary value, each
// where its products fit; the text around the digits is value_text's.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <iterator>

#include "common/binary64.h"
#include "common/integer_decimal.h"

namespace rastex {

// floor(e * log10(2)), the decimal exponent of 2^e, by one multiplication:
// 78913 / 2^18 lies within 2^-20 of log10(2), and over the range below no
// e * log10(2) comes nearer an integer than that error can reach (the
// arithmetic shift rounds negative products down too). The binary
// exponents of doubles, -1074 to 1023, lie well inside.
inline constexpr int floor_log10_pow2_min = -1650;
inline constexpr int floor_log10_pow2_max = 1650;

constexpr int floor_log10_pow2(int e)
{
    return (e * 78913) >> 18;
}

// The decade of the first value of the binade with this biased exponent;
// every value of the binade is in it or the next.
constexpr int binade_decade(int biased)
{
    return floor_log10_pow2(biased - exponent_bias);
}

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
    // The rounding depends on the data, so no branch; the carry is rare.
    r.digits += d.digits - r.digits * unit >= unit / 2;
    if (r.digits == pow10_table[P]) {
        r.digits = pow10_table[P - 1];
        ++r.exponent;
    }
    return r;
}

constexpr int max_scale_64 = 27; // 5^27 < 2^63

struct pow5_64_table {
    std::uint64_t values[max_scale_64 + 1];
    std::uint64_t max_factor[max_scale_64 + 1]; // largest m with m * 5^s < 2^64
    std::uint64_t max_width[max_scale_64 + 1];  // every m of this many bits or fewer has m * 5^s < 2^64
};

constexpr pow5_64_table make_pow5_64_table()
{
    pow5_64_table t{};
    std::uint64_t v = 1;
    for (int i = 0; i <= max_scale_64; ++i) {
        t.values[i] = v;
        t.max_factor[i] = ~std::uint64_t{0} / v;
        t.max_width[i] = 64 - std::bit_width(v);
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

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;

// The same bounds as round_down_table for the fractions of a product of
// up to 128 bits.
template <int P>
struct round_down_table_128 {
    static constexpr int max_dropped = 120;
    u128 limit[max_dropped + 1];
    u128 limit_tenths[max_dropped + 1];
};

template <int P>
constexpr round_down_table_128<P> make_round_down_table_128()
{
    constexpr u128 unit = pow10_table[17 - P];
    auto limit = [](u128 half) { return half - (half + unit - 1) / unit; };
    round_down_table_128<P> t{};
    for (int d = 1; d <= t.max_dropped; ++d) {
        t.limit[d] = limit(u128{1} << (d - 1));
    }
    for (int d = 0; d <= t.max_dropped; ++d) {
        t.limit_tenths[d] = limit(u128{5} << d);
    }
    return t;
}

template <int P>
inline constexpr round_down_table_128<P> round_down_128 = make_round_down_table_128<P>();

// m * 5^scale for m < 2^53 and scale <= 27 stays below 2^116, so its
// fraction bits never reach the table's end.
static_assert(53 + 63 <= round_down_table_128<1>::max_dropped);
#endif

// A nonzero finite magnitude v = m * 2^q made ready for its D digits:
// w = v * 10^scale = m * 5^scale * 2^shift with scale = D - 1 - x, x the
// decade estimate, and m without its trailing zero bits. False where v
// is subnormal or scale falls outside 0 to max_scale_64, so that 5^scale
// fits 64 bits.
struct scaled_value {
    std::uint64_t m;
    int x;
    int scale;
    int shift;
};

template <int D>
[[gnu::always_inline]] inline bool scale_for_digits(std::uint64_t bits, scaled_value& v)
{
    const int biased = static_cast<int>(bits >> fraction_bits);
    if (biased == 0) {
        return false;
    }
    v.x = binade_decade(biased); // or one more
    v.scale = D - 1 - v.x;
    if (v.scale < 0 || v.scale > max_scale_64) {
        return false;
    }
    v.m = (bits & fraction_mask) | hidden_bit;
    const int zeros = std::countr_zero(v.m);
    v.m >>= zeros;
    v.shift = biased - mantissa_bias + zeros + v.scale;
    return true;
}

// w = product * 2^shift as whole and fraction bits, rounded by the bound
// on its fraction; U is the type of the product.
template <int P, class U, class Limits>
[[gnu::always_inline]] inline decimal_digits round_product(U product, int shift, int x, const Limits& limits)
{
    const int dropped = shift < 0 ? -shift : 0;
    assert(dropped < static_cast<int>(std::size(limits.limit_tenths)));
    const int raised = shift > 0 ? shift : 0;
    std::uint64_t whole = static_cast<std::uint64_t>(product >> dropped) << raised;
    U fraction = product & ((U{1} << dropped) - 1);
    // The branch on the exponent is well predicted and lets the processor
    // run ahead; the rounding itself depends on the data, so no branch.
    U limit = limits.limit[dropped];
    if (whole >= pow10_table[P]) {
        // x was one too small: w is ten times too large. The digit moved
        // into the fraction fits above it: w >= 10^P leaves the product
        // room for those four bits.
        assert(dropped + 4 <= static_cast<int>(8 * sizeof(U)));
        fraction |= U{whole % 10} << dropped;
        whole /= 10;
        ++x;
        limit = limits.limit_tenths[dropped];
    }
    whole += fraction > limit;
    if (whole == pow10_table[P]) {
        whole = pow10_table[P - 1];
        ++x;
    }
    return {whole, x};
}

#ifdef __SIZEOF_INT128__
// The 128-bit product apart, so that the 64-bit route stays as short as
// it is where it serves.
template <int P>
[[gnu::noinline]] decimal_digits round_wide_product(std::uint64_t m, int scale, int shift, int x)
{
    return round_product<P>(u128{m} * pow5_64.values[scale], shift, x, round_down_128<P>);
}
#endif

// Rounds a nonzero finite magnitude to P significant digits straight from
// its binary value, giving what rounding first to 17 digits (ties to even)
// and then half up to P digits gives. With U = 10^(17 - P) and
// w = v * 10^(P - 1 - x), the 17-digit value is w * U rounded to an
// integer, so P digits round up exactly when the fraction of w exceeds
// (U - 1) / (2U). An exact tie there would need a fraction of the form
// f / 2^d (or f / (10 * 2^d)) equal to (U - 1) / (2U), which only happens
// for P = 16, where the 17-digit tie goes to the even, lower, side: so
// "exceeds" is right in every case. The product m * 5^s is exact in 64
// bits where it fits (the 24-bit m of widened 4-byte values) and in 128
// bits otherwise. Returns false for values of 10^P and more, below about
// 10^(P - 28), and without 128-bit integers where 64 bits do not hold the
// product.
template <int P>
[[gnu::always_inline]] inline bool round_direct(std::uint64_t bits, decimal_digits& result)
{
    scaled_value v;
    if (!scale_for_digits<P>(bits, v)) {
        return false;
    }
    // w = product * 2^shift exactly, and w < 10^(P + 1). The 64-bit
    // product is taken by the width of m, not its value: 8-byte values of
    // full width would go either way from value to value, a branch the
    // processor could not predict.
    if (std::bit_width(v.m) <= pow5_64.max_width[v.scale]) {
        if (v.shift < -59) {
            return false;
        }
        result = round_product<P>(v.m * pow5_64.values[v.scale], v.shift, v.x, round_down<P>);
        return true;
    }
#ifdef __SIZEOF_INT128__
    result = round_wide_product<P>(v.m, v.scale, v.shift, v.x);
    return true;
#else
    return false;
#endif
}

// The 17 digits of w = product * 2^shift (w < 10^18): its nearest
// integer, ties to even; an 18th digit joins the fraction. Without
// branches on the digits, which would go either way half the time.
template <class U>
[[gnu::always_inline]] inline decimal17 round_product_17(U product, int shift, int x)
{
    assert(shift > -static_cast<int>(8 * sizeof(U)));
    const int dropped = shift < 0 ? -shift : 0;
    const int raised = shift > 0 ? shift : 0;
    std::uint64_t whole = static_cast<std::uint64_t>(product >> dropped) << raised;
    U fraction = product & ((U{1} << dropped) - 1);
    U half = (U{1} << dropped) >> 1; // none for a whole w
    if (whole >= pow10_table[17]) {
        // As in round_product, the product has room above the fraction.
        assert(dropped + 4 <= static_cast<int>(8 * sizeof(U)));
        fraction |= U{whole % 10} << dropped;
        half = U{5} << dropped;
        whole /= 10;
        ++x;
    }
    // A tie needs a nonzero fraction: a whole w stays as it is.
    const bool tie = (fraction == half) & (fraction != 0);
    whole += (fraction > half) | (tie & ((whole & 1) != 0));
    if (whole == pow10_table[17]) {
        whole = pow10_table[16];
        ++x;
    }
    return {whole, x};
}

// The 17 digits of a nonzero finite magnitude by one exact product, as
// round_direct: w = v * 10^(16 - x) = m * 5^s * 2^shift. For s from 0 to
// 27, that is about 10^-11 <= v < 10^17; false elsewhere (and without
// 128-bit integers where 64 bits do not hold the product), where
// to_decimal17 has the other routes.
[[gnu::always_inline]] inline bool round_direct_17(std::uint64_t bits, decimal17& result)
{
    scaled_value v;
    if (!scale_for_digits<17>(bits, v)) {
        return false;
    }
    if (v.m <= pow5_64.max_factor[v.scale]) {
        if (v.shift < -63) {
            return false;
        }
        result = round_product_17(v.m * pow5_64.values[v.scale], v.shift, v.x);
        return true;
    }
#ifdef __SIZEOF_INT128__
    result = round_product_17(u128{v.m} * pow5_64.values[v.scale], v.shift, v.x);
    return true;
#else
    return false;
#endif
}

// Whether m * 2^q >= 10^power, exactly, for m < 2^24 and |power| < 20.
constexpr bool reaches_power_of_ten(std::uint64_t m, int q, int power)
{
    if (power < 0) {
        // m * 10^-power >= 2^-q, with the product in two 64-bit halves.
        if (q >= 0) {
            return true;
        }
        const std::uint64_t ten = pow10_table[-power];
        const std::uint64_t low_part = m * (ten & 0xFFFFFFFF);
        const std::uint64_t high_part = m * (ten >> 32) + (low_part >> 32);
        const std::uint64_t high = high_part >> 32;
        const std::uint64_t low = (high_part << 32) | (low_part & 0xFFFFFFFF);
        if (-q >= 128) {
            return false;
        }
        if (-q >= 64) {
            return high >= (std::uint64_t{1} << (-q - 64));
        }
        return high > 0 || low >= (std::uint64_t{1} << -q);
    }
    const std::uint64_t ten = pow10_table[power];
    if (q >= 0) {
        return q >= 40 || (m << q) >= ten;
    }
    return -q < 64 && ten <= (~std::uint64_t{0} >> -q) && m >= (ten << -q);
}

// The first m of the binade whose value reaches the next decade,
// 10^(x + 1); 2^24 when none does.
constexpr std::uint64_t first_of_upper_decade(int biased)
{
    const int q = biased - single_mantissa_bias;
    const int power = binade_decade(biased) + 1;
    std::uint64_t low = std::uint64_t{1} << single_fraction_bits;
    std::uint64_t high = low << 1;
    while (low < high) {
        const std::uint64_t mid = (low + high) / 2;
        if (reaches_power_of_ten(mid, q, power)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

// Widened 4-byte values, which most grids hold, have 24 significant bits:
// v = m * 2^q with m < 2^24 read straight from the bits. Everything but m
// follows from the binary exponent, so one table row per exponent holds
// it: where the decade x changes within the binade (at m >= threshold),
// and for each of the two decades a step that gives the P-digit result
// t = (m * factor + addend) >> shift, one multiplication and one shift,
// for every m of the decade.
// - Decades below P (s = P - 1 - x >= 0): w = v * 10^s = m * 5^s shifted
//   is exact, and round_direct's bound on the fraction of w becomes the
//   addend that carries a fraction above it into the integer part.
// - Decades from P up: w = v / 10^n is m * c / d for integers c and d
//   below 2^64. Its denominator is smaller than U = 10^(17 - P), so no
//   fraction lies between round_direct's bound and one half, and t is w
//   rounded half up: floor((2 m c + d) / 2d), the division done exactly
//   by a multiplication with a rounded-up reciprocal.
// The rows are laid out for speed: m is taken as the 34 bits above the 29
// zero bits, exponent field included, which only adds a constant to m; the
// threshold and the addend take that constant off again (the sums wrap
// around 2^64 on the way, and the true result fits). A decade without a
// step gives t = 0, which the caller's range check of t catches together
// with the carry to 10^P.
struct single_step {
    std::uint64_t factor;
    std::uint64_t addend;
    std::int32_t exponent; // x
    std::uint32_t shift;
    // At 17 digits: the low bits of the sum that are all ones exactly at a
    // tie (see make_single_step).
    std::uint64_t tie;
};

inline constexpr int single_digits_first_biased = exponent_bias - 60; // the binade of 2^-60, decade -19
inline constexpr int single_digits_last_biased = exponent_bias + 56;  // the binade of 2^56, which holds 1e17
inline constexpr int single_digits_rows = single_digits_last_biased - single_digits_first_biased + 1;

template <int P>
struct single_digits_table {
    single_step step[single_digits_rows][2];
    std::uint64_t threshold[single_digits_rows];
};

// Whether a * b + c stays below 2^64.
constexpr bool fits_64(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    if (a != 0 && b > ~std::uint64_t{0} / a) {
        return false;
    }
    return a * b <= ~std::uint64_t{0} - c;
}

template <int P>
constexpr single_step make_single_step(int biased, int x)
{
    constexpr std::uint64_t largest_m = (std::uint64_t{1} << 24) - 1;
    const single_step none{0, 0, x, 0, 0};
    const int q = biased - single_mantissa_bias;
    const int s = P - 1 - x;
    if (s >= 0) {
        if (s > max_scale_64) {
            return none;
        }
        const int up = q + s;
        std::uint64_t factor = pow5_64.values[s];
        if (up > 0) {
            if (up >= 64 || factor > (~std::uint64_t{0} >> up)) {
                return none;
            }
            factor <<= up;
        }
        if (up < -63) {
            return none;
        }
        const int dropped = up < 0 ? -up : 0;
        if constexpr (P == 17) {
            // The nearest integer to w, ties to even: the addend rounds
            // half down, and the caller takes a tie (a fraction of exactly
            // one half, seen in the low bits of the sum) up to an even
            // digit. A whole w has no tie: its mask is bit 63, which no
            // whole w below 2^63 has.
            const std::uint64_t half = dropped == 0 ? 0 : std::uint64_t{1} << (dropped - 1);
            const std::uint64_t addend = dropped == 0 ? 0 : half - 1;
            if (!fits_64(largest_m, factor, addend) || (dropped == 0 && largest_m * factor >= std::uint64_t{1} << 63)) {
                return none;
            }
            const std::uint64_t tie = dropped == 0 ? std::uint64_t{1} << 63 : (std::uint64_t{1} << dropped) - 1;
            return {factor, addend, x, static_cast<std::uint32_t>(dropped), tie};
        } else {
            const std::uint64_t addend =
                dropped == 0 ? 0 : (std::uint64_t{1} << dropped) - 1 - round_down<P>.limit[dropped];
            if (!fits_64(largest_m, factor, addend)) {
                return none;
            }
            return {factor, addend, x, static_cast<std::uint32_t>(dropped), 0};
        }
    }
    if constexpr (P == 17) {
        return none; // values of 10^17 and more take the general route
    }
    // w = m * 2^q / (2^n * 5^n) = m * c / d
    const int n = -s;
    const int a = q - n;
    if (n > max_scale_64 || a >= 62 || a < -62) {
        return none;
    }
    std::uint64_t c = 1;
    std::uint64_t d = pow5_64.values[n];
    if (a >= 0) {
        c <<= a;
    } else if (d > (~std::uint64_t{0} >> (1 - a))) {
        return none;
    } else {
        d <<= -a;
    }
    if (d >= pow10_table[17 - P] || !fits_64(largest_m, 2 * c, d)) {
        return none;
    }
    // floor(y / 2d) for y = 2 m c + d below 2^bits: y * r >> k with
    // r = ceil(2^k / 2d) is exact once 2^k >= 2^bits * 2d.
    const int k = static_cast<int>(std::bit_width(largest_m * 2 * c + d) + std::bit_width(2 * d));
    if (k > 63) {
        return none;
    }
    const std::uint64_t z = 2 * d;
    const std::uint64_t r = (std::uint64_t{1} << k) / z + ((std::uint64_t{1} << k) % z != 0);
    if (2 * c > ~std::uint64_t{0} / r || d > ~std::uint64_t{0} / r || !fits_64(largest_m, 2 * c * r, d * r)) {
        return none;
    }
    return {2 * c * r, d * r, x, static_cast<std::uint32_t>(k), 0};
}

template <int P>
constexpr single_digits_table<P> make_single_digits_table()
{
    single_digits_table<P> t{};
    for (int i = 0; i < single_digits_rows; ++i) {
        const int biased = single_digits_first_biased + i;
        const int x = binade_decade(biased);
        // m as read with its exponent field: m + offset.
        const std::uint64_t offset = static_cast<std::uint64_t>(biased - 1) << 23;
        t.threshold[i] = first_of_upper_decade(biased) + offset;
        for (int upper = 0; upper < 2; ++upper) {
            single_step step = make_single_step<P>(biased, x + upper);
            step.addend -= step.factor * offset;
            t.step[i][upper] = step;
        }
    }
    return t;
}

template <int P>
inline constexpr single_digits_table<P> single_digits = make_single_digits_table<P>();

// P digits of a widened 4-byte magnitude from its table row; false for
// other values and outside the table.
template <int P>
[[gnu::always_inline]] inline bool round_widened_single(std::uint64_t bits, decimal_digits& result)
{
    const std::uint64_t row = (bits >> fraction_bits) - single_digits_first_biased;
    if ((bits & widened_zero_mask) != 0 || row >= single_digits_rows) {
        return false;
    }
    const std::uint64_t m = bits >> widened_zero_bits;
    const single_step& c = single_digits<P>.step[row][m >= single_digits<P>.threshold[row]];
    const std::uint64_t sum = m * c.factor + c.addend;
    std::uint64_t digits = sum >> c.shift;
    assert(c.shift < 64);
    if constexpr (P == 17) {
        digits += (sum & c.tie) == c.tie ? digits & 1 : 0;
    }
    int x = c.exponent;
    if (digits - pow10_table[P - 1] >= pow10_table[P] - pow10_table[P - 1]) [[unlikely]] {
        if (digits != pow10_table[P]) {
            return false; // no step for this decade
        }
        digits = pow10_table[P - 1];
        ++x;
    }
    result = {digits, x};
    return true;
}

} // namespace detail

template <int P>
[[gnu::always_inline]] inline decimal_digits round_to_digits(std::uint64_t magnitude_bits)
{
    static_assert(P >= 1 && P <= 16);
    decimal_digits r;
    if (detail::round_direct<P>(magnitude_bits, r)) {
        return r;
    }
    return detail::round_half_up<P>(to_decimal17(std::bit_cast<double>(magnitude_bits)));
}

} // namespace rastex
