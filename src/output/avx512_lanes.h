// The exact arithmetic of the AVX-512 route in its lanes, eight values at
// a time: the rounding of widened 4-byte values from the table rows of
// decimal_rounding.h, that of 8-byte values by its direct route, and
// digits as byte values. The route's texts are value_text_avx512.cpp's,
// the one file that includes this.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/binary64.h"
#include "output/decimal_rounding.h"
#include "output/kept_decimal_rounding.h"

#include "simd/targets_built.h"

#ifdef RASTEX_X86_ROUTES
#define RASTEX_AVX512_ROUTE 1
#include <immintrin.h>

#include "simd/target_region.h" // for the warnings GCC's AVX-512 intrinsics give
#endif

#ifdef RASTEX_AVX512_ROUTE

// Only these functions use AVX-512; everything shared with the rest of
// the program is compiled for any x86-64.
#define RASTEX_AVX512                                                                                                  \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512cd,avx512vbmi,avx512vbmi2,popcnt")))

namespace rastex::avx512 {

// The table rows of decimal_rounding.h for widened 4-byte values, one
// array a field, so that eight consecutive rows are one load: each lane
// then takes its row from such a window by a lane permute. The arrays
// run eight rows past the table, so that a window from any row reads
// inside them.
inline constexpr int window_rows = 8;
inline constexpr int padded_rows = detail::single_digits_rows + window_rows;

template <int P>
struct single_digit_lanes {
    std::uint64_t threshold[padded_rows];
    std::uint64_t factor[2][padded_rows];
    std::uint64_t addend[2][padded_rows];
    std::uint64_t shape[2][padded_rows]; // the shift, and from bit 32 the decimal exponent
    std::uint64_t tie[2][padded_rows];   // at 17 digits
};

template <int P>
constexpr single_digit_lanes<P> make_single_digit_lanes()
{
    single_digit_lanes<P> t{};
    const auto& rows = detail::single_digits<P>;
    for (int r = 0; r < detail::single_digits_rows; ++r) {
        t.threshold[r] = rows.threshold[r];
        for (int upper = 0; upper < 2; ++upper) {
            const detail::single_step& step = rows.step[r][upper];
            t.factor[upper][r] = step.factor;
            t.addend[upper][r] = step.addend;
            t.shape[upper][r] = std::uint64_t{static_cast<std::uint32_t>(step.exponent)} << 32 | step.shift;
            t.tie[upper][r] = step.tie;
        }
    }
    return t;
}

template <int P>
inline constexpr single_digit_lanes<P> single_lanes = make_single_digit_lanes<P>();

RASTEX_AVX512 inline __m512i splat(long long v)
{
    return _mm512_set1_epi64(v);
}

// The digits of groups g < 10^4 in the 32-bit halves of each lane, as
// byte values, the first digit of each group in its lowest byte.
RASTEX_AVX512 inline __m512i four_digit_groups(__m512i halves, __m512i hundred, __m512i ten)
{
    // u / 100 = u * 5243 >> 19 for u < 10^4; u / 10 = u * 6554 >> 16 for u < 100
    const __m512i pair_high = _mm512_srli_epi16(_mm512_mulhi_epu16(halves, _mm512_set1_epi16(5243)), 3);
    const __m512i pair_low = _mm512_sub_epi16(halves, _mm512_mullo_epi16(pair_high, hundred));
    const __m512i pairs = _mm512_or_si512(pair_high, _mm512_slli_epi64(pair_low, 16));
    const __m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(6554));
    const __m512i units = _mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, ten));
    return _mm512_or_si512(tens, _mm512_slli_epi16(units, 8));
}

// The eight digits of t < 10^8 as byte values, the first in the lowest
// byte, as in the AVX2 route.
RASTEX_AVX512 inline __m512i eight_digits(__m512i t)
{
    // The compilers would turn the multiplications by 100 and 10 into
    // chains of shifts and additions, which take longer here: the
    // constants are hidden from them.
    __m512i hundred = _mm512_set1_epi16(100);
    __m512i ten = _mm512_set1_epi16(10);
    asm("" : "+v"(hundred), "+v"(ten));
    const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(t, splat(0xD1B71759LL)), 45); // t / 10^4
    const __m512i low = _mm512_sub_epi64(t, _mm512_mul_epu32(high, splat(10000)));
    return four_digit_groups(_mm512_or_si512(high, _mm512_slli_epi64(low, 32)), hundred, ten);
}

// The four digits of t < 10^4 as byte values, the first in the lowest byte
// (the constants hidden as in eight_digits).
RASTEX_AVX512 inline __m512i four_digits(__m512i t)
{
    __m512i hundred = _mm512_set1_epi16(100);
    __m512i ten = _mm512_set1_epi16(10);
    asm("" : "+v"(hundred), "+v"(ten));
    return four_digit_groups(t, hundred, ten);
}

// The bytes up to the last nonzero one of each lane, from its leading
// zero bits.
RASTEX_AVX512 inline __m512i significant(__m512i digits)
{
    return _mm512_srli_epi64(_mm512_sub_epi64(splat(71), _mm512_lzcnt_epi64(digits)), 3);
}

// The rounding of eight values from their table rows: t and x of each
// lane, and the lanes that have them; zeros have t = 0 and x = 0. A lane
// has no row when it holds no widened 4-byte value in the table's range,
// when its row lies outside the window (the guess, or where that leaves
// out a lane, the window of the least row of the eight: a group spread
// over more binades than grids hold side by side), or when its decade has
// no step.
struct rounded {
    __m512i t;
    __m512i x;
    __mmask8 ready;
};

// The field of each lane's step: from the window of rows from `first`,
// of the lower decade for indexes below 8, of the upper one above.
RASTEX_AVX512 inline __m512i lane_rows(const std::uint64_t (&field)[2][padded_rows], std::size_t first, __m512i step)
{
    return _mm512_permutex2var_epi64(_mm512_loadu_si512(field[0] + first), step, _mm512_loadu_si512(field[1] + first));
}

template <int P>
RASTEX_AVX512 inline rounded round_eight(__m512i magnitude, __mmask8 present, std::size_t guess)
{
    const __m512i row =
        _mm512_sub_epi64(_mm512_srli_epi64(magnitude, fraction_bits), splat(detail::single_digits_first_biased));
    const __mmask8 in_table = _mm512_mask_testn_epi64_mask(present, magnitude, splat(widened_zero_mask)) &
                              _mm512_cmplt_epu64_mask(row, splat(detail::single_digits_rows));
    // Zeros are the digits 0 at exponent 0, which lay out as "0".
    const __mmask8 zero = _mm512_mask_testn_epi64_mask(present, magnitude, magnitude);
    if (in_table == 0) {
        return {_mm512_setzero_si512(), _mm512_setzero_si512(), zero};
    }
    std::size_t first = guess;
    __m512i index = _mm512_sub_epi64(row, splat(static_cast<long long>(first)));
    __mmask8 in_window = in_table & _mm512_cmplt_epu64_mask(index, splat(window_rows));
    if (in_window != in_table) {
        first = static_cast<std::size_t>(_mm512_mask_reduce_min_epu64(in_table, row));
        index = _mm512_sub_epi64(row, splat(static_cast<long long>(first)));
        in_window = in_table & _mm512_cmplt_epu64_mask(index, splat(window_rows));
    }
    const auto& lanes = single_lanes<P>;
    // m as the table takes it: the 34 bits above the 29 zero bits.
    const __m512i m = _mm512_srli_epi64(magnitude, widened_zero_bits);
    const __mmask8 upper =
        _mm512_cmpge_epu64_mask(m, _mm512_permutexvar_epi64(index, _mm512_loadu_si512(lanes.threshold + first)));
    // Index 8 and up take the row of the upper decade.
    const __m512i step = _mm512_mask_or_epi64(index, upper, index, splat(window_rows));
    const __m512i shape = lane_rows(lanes.shape, first, step);
    const __m512i sum = _mm512_add_epi64(_mm512_mullo_epi64(m, lane_rows(lanes.factor, first, step)),
                                         lane_rows(lanes.addend, first, step));
    __m512i t = _mm512_srlv_epi64(sum, _mm512_and_si512(shape, splat(0xFFFFFFFF)));
    if constexpr (P == 17) {
        // A tie, all ones in the tie mask's bits, takes an odd t up to even.
        const __m512i tie = lane_rows(lanes.tie, first, step);
        const __mmask8 at_tie = _mm512_cmpeq_epi64_mask(_mm512_and_si512(sum, tie), tie);
        t = _mm512_mask_add_epi64(t, at_tie, t, _mm512_and_si512(t, splat(1)));
    }
    __m512i x = _mm512_srai_epi64(shape, 32);
    constexpr auto lowest = static_cast<long long>(pow10_table[P - 1]);
    constexpr auto beyond = static_cast<long long>(pow10_table[P]);
    const __mmask8 in_range = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(t, splat(lowest)), splat(beyond - lowest));
    const __mmask8 carry = _mm512_cmpeq_epi64_mask(t, splat(beyond));
    t = _mm512_mask_mov_epi64(t, carry | zero, _mm512_maskz_mov_epi64(carry, splat(lowest)));
    x = _mm512_mask_mov_epi64(x, carry | zero, _mm512_maskz_add_epi64(carry, x, splat(1)));
    return {t, x, static_cast<__mmask8>((in_window & (in_range | carry)) | zero)};
}

// The first guess at the window of a group: three rows below the row of
// its first value, which holds groups of values up to eight times apart
// around the first.
inline std::size_t window_guess(const double* values)
{
    std::uint64_t bits;
    std::memcpy(&bits, values, sizeof bits);
    const std::uint64_t row = ((bits & ~sign_bit) >> fraction_bits) - detail::single_digits_first_biased;
    return row < detail::single_digits_rows && row >= 3 ? row - 3 : 0;
}

// t / 10^8 and t mod 10^8 for t < 2^57: the quotient from a product in
// doubles, within one of the true one, then corrected by its remainder.
RASTEX_AVX512 inline __m512i divide_by_1e8(__m512i t, __m512i& rest)
{
    const __m512i e8 = splat(100000000);
    __m512i q = _mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(t), _mm512_set1_pd(1e-8)));
    __m512i r = _mm512_sub_epi64(t, _mm512_mullo_epi64(q, e8));
    const __mmask8 below = _mm512_cmpgt_epi64_mask(_mm512_setzero_si512(), r);
    q = _mm512_mask_sub_epi64(q, below, q, splat(1));
    r = _mm512_mask_add_epi64(r, below, r, e8);
    const __mmask8 above = _mm512_cmpge_epi64_mask(r, e8);
    q = _mm512_mask_add_epi64(q, above, q, splat(1));
    rest = _mm512_mask_sub_epi64(r, above, r, e8);
    return q;
}

// 8-byte values by the direct route of decimal_rounding.h, eight at a
// time: w = v * 10^(P - 1 - x) = m * 5^s * 2^-d rounds up exactly when
// its fraction exceeds the table's bound for d fraction bits. With 5^s
// below 2^32 (s <= 13) the product of the 53-bit m is below 2^85, taken
// in two 64-bit lanes from two 32-bit products. Where the decade estimate
// x is one short (w >= 10^P) the product is taken again with s - 1 and d
// + 1, which is w / 10 exactly, so no division is needed. A lane outside
// these ranges (s outside 0 to 13, d outside 1 to 62, subnormals,
// specials) has no rounding here.
inline constexpr int lane_max_scale = 13;
static_assert(detail::pow5_64.values[lane_max_scale] < (std::uint64_t{1} << 32));

// The product m * c (m < 2^53, c < 2^32) at d fraction bits (1 <= d <= 63):
// its whole part and its fraction.
RASTEX_AVX512 inline __m512i whole_of_product(__m512i m, __m512i c, __m512i d, __m512i& fraction)
{
    const __m512i low_part = _mm512_mul_epu32(m, c);                         // (m mod 2^32) * c
    const __m512i high_part = _mm512_mul_epu32(_mm512_srli_epi64(m, 32), c); // (m / 2^32) * c, below 2^53
    const __m512i low = _mm512_add_epi64(low_part, _mm512_slli_epi64(high_part, 32));
    const __mmask8 carry = _mm512_cmplt_epu64_mask(low, low_part);
    const __m512i high =
        _mm512_mask_add_epi64(_mm512_srli_epi64(high_part, 32), carry, _mm512_srli_epi64(high_part, 32), splat(1));
    fraction = _mm512_andnot_si512(_mm512_sllv_epi64(splat(-1), d), low);
    return _mm512_or_si512(_mm512_srlv_epi64(low, d), _mm512_sllv_epi64(high, _mm512_sub_epi64(splat(64), d)));
}

template <int P>
RASTEX_AVX512 inline rounded round_eight_doubles(__m512i magnitude, __mmask8 present)
{
    const auto& powers = detail::pow5_64.values;
    const __m512i powers_low = _mm512_loadu_si512(powers);
    const __m512i powers_high = _mm512_loadu_si512(powers + 8);
    const __m512i biased = _mm512_srli_epi64(magnitude, fraction_bits);
    // x = floor(log10(2^(biased - bias))), the decade of the binade's first value
    __m512i x = _mm512_srai_epi64(_mm512_mul_epi32(_mm512_sub_epi64(biased, splat(exponent_bias)), splat(78913)), 18);
    const __m512i scale = _mm512_sub_epi64(splat(P - 1), x);
    const __m512i d = _mm512_sub_epi64(_mm512_sub_epi64(splat(mantissa_bias), biased), scale);
    const __mmask8 zero = _mm512_mask_testn_epi64_mask(present, magnitude, magnitude);
    // Normal and finite, s in range, and d + 1 <= 63 for the retaken product.
    __mmask8 ready = _mm512_mask_cmplt_epu64_mask(present, _mm512_sub_epi64(biased, splat(1)), splat(2046 - 1)) &
                     _mm512_cmple_epu64_mask(scale, splat(lane_max_scale)) &
                     _mm512_cmplt_epu64_mask(_mm512_sub_epi64(d, splat(1)), splat(62));
    const __m512i m = _mm512_or_si512(_mm512_and_si512(magnitude, splat(fraction_mask)), splat(hidden_bit));

    __m512i fraction;
    const __m512i first = whole_of_product(m, _mm512_permutex2var_epi64(powers_low, scale, powers_high), d, fraction);
    // w >= 10^P: x one short.
    const __mmask8 upper = _mm512_cmpge_epu64_mask(first, splat(static_cast<long long>(pow10_table[P])));
    ready &= ~(upper & _mm512_cmpeq_epi64_mask(scale, _mm512_setzero_si512()));
    const __m512i one = splat(1);
    x = _mm512_mask_add_epi64(x, upper, x, one);
    const __m512i s = _mm512_mask_sub_epi64(scale, upper, scale, one);
    const __m512i dropped = _mm512_mask_add_epi64(d, upper, d, one);
    __m512i t = whole_of_product(m, _mm512_permutex2var_epi64(powers_low, s, powers_high), dropped, fraction);
    const __m512i limit =
        _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), ready, dropped, detail::round_down<P>.limit, 8);
    t = _mm512_mask_add_epi64(t, _mm512_cmpgt_epu64_mask(fraction, limit), t, one);
    const __mmask8 carry = _mm512_cmpeq_epi64_mask(t, splat(static_cast<long long>(pow10_table[P])));
    t = _mm512_mask_mov_epi64(t, carry, splat(static_cast<long long>(pow10_table[P - 1])));
    x = _mm512_mask_add_epi64(x, carry, x, one);
    t = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~zero), t);
    x = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~zero), x);
    return {t, x, static_cast<__mmask8>(ready | zero)};
}

// Entry i (0 <= i < 16 + n) of each lane from a table of 16 + n words
// (n <= 8), by permutes: gathers are slower on many processors.
template <int n>
RASTEX_AVX512 inline __m512i table_lanes(const void* table, __m512i i)
{
    static_assert(n >= 1 && n <= 8);
    const auto* t = static_cast<const long long*>(table);
    const __m512i low = _mm512_permutex2var_epi64(_mm512_loadu_si512(t), i, _mm512_loadu_si512(t + 8));
    const __m512i high =
        _mm512_permutexvar_epi64(i, _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1U << n) - 1), t + 16));
    return _mm512_mask_blend_epi64(_mm512_cmpge_epu64_mask(i, splat(16)), low, high);
}

// Entry i (0 <= i < 16) of each lane from a table of 16 or more words.
RASTEX_AVX512 inline __m512i first_table_lanes(const void* table, __m512i i)
{
    const auto* t = static_cast<const long long*>(table);
    return _mm512_permutex2var_epi64(_mm512_loadu_si512(t), i, _mm512_loadu_si512(t + 8));
}

// Entry i of a table of 20 words, i < 16 where `wide` is false.
template <bool wide>
RASTEX_AVX512 inline __m512i entries(const void* table, __m512i i)
{
    if constexpr (wide) {
        return table_lanes<4>(table, i);
    } else {
        return first_table_lanes(table, i);
    }
}

// round_eight_kept with x, floor(log10(digits)) or one more, in hand. With
// `wide` false every lane has at most 15 digits, so that the tables'
// first 16 entries serve and only an exact tie is left undecided.
template <int P, bool wide>
RASTEX_AVX512 inline rounded round_kept_lanes(__m512i digits, __m512i scale, __mmask8 kept, __m512i x)
{
    static_assert(std::size(pow10_table) == 20 && std::size(pow10_reciprocals) == 20 &&
                  std::size(near_half_units) == 19);
    const __m512i one = splat(1);
    x = _mm512_mask_sub_epi64(x, _mm512_cmplt_epu64_mask(digits, entries<wide>(pow10_table, x)), x, one);
    // Up to P digits gain zeros; more lose k = length - P.
    const __m512i k = _mm512_sub_epi64(x, splat(P - 1));
    const __mmask8 longer = _mm512_cmpgt_epi64_mask(k, _mm512_setzero_si512());
    const __m512i dropped = _mm512_maskz_mov_epi64(longer, k);
    __m512i t;
    __mmask8 near;
    if constexpr (wide) {
        const __m512i unit = table_lanes<4>(pow10_table, dropped);
        const __m512d estimate =
            _mm512_mul_pd(_mm512_cvtepu64_pd(digits), _mm512_castsi512_pd(table_lanes<4>(pow10_reciprocals, dropped)));
        t = _mm512_cvttpd_epu64(estimate);
        __m512i rest = _mm512_sub_epi64(digits, _mm512_mullo_epi64(t, unit));
        const __mmask8 over = _mm512_cmpgt_epi64_mask(_mm512_setzero_si512(), rest);
        t = _mm512_mask_sub_epi64(t, over, t, one);
        rest = _mm512_mask_add_epi64(rest, over, rest, unit);
        const __mmask8 under = _mm512_cmpge_epu64_mask(rest, unit);
        t = _mm512_mask_add_epi64(t, under, t, one);
        rest = _mm512_mask_sub_epi64(rest, under, rest, unit);
        const __m512i half = _mm512_srli_epi64(unit, 1);
        const __m512i margin = table_lanes<3>(near_half_units, x);
        near = longer & _mm512_cmple_epu64_mask(_mm512_sub_epi64(rest, _mm512_sub_epi64(half, margin)),
                                                _mm512_add_epi64(margin, margin));
        t = _mm512_mask_add_epi64(t, _mm512_cmpgt_epu64_mask(rest, half), t, one);
    } else {
        // Up to 15 digits the digits are an exact double and the quotient
        // d / 10^k one correctly rounded division: it lies below 10^P, so
        // its rounding moves it by less than 10^P * 2^-53, less than the
        // 10^-k by which d / 10^k stands from any integer or half that it
        // is not (k + P = length <= 15). Its whole part is the quotient,
        // and its fraction says above, at or below half exactly.
        const __m512d quotient = _mm512_div_pd(_mm512_cvtepu64_pd(digits),
                                               _mm512_castsi512_pd(first_table_lanes(exact_powers_of_ten, dropped)));
        const __m512d whole = _mm512_roundscale_pd(quotient, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m512d fraction = _mm512_sub_pd(quotient, whole);
        near = longer & _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(0.5), _CMP_EQ_OQ);
        t = _mm512_cvttpd_epu64(whole);
        t = _mm512_mask_add_epi64(t, _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(0.5), _CMP_GT_OQ), t, one);
    }
    // Shorter ones: digits * 10^(P - length), both factors below 2^32.
    const __m512i widen = first_table_lanes(pow10_table, _mm512_sub_epi64(_mm512_setzero_si512(), k));
    t = _mm512_mask_blend_epi64(longer, _mm512_mul_epu32(digits, widen), t);
    x = _mm512_add_epi64(x, scale);
    const __mmask8 carry = _mm512_cmpeq_epi64_mask(t, splat(static_cast<long long>(pow10_table[P])));
    t = _mm512_mask_mov_epi64(t, carry, splat(static_cast<long long>(pow10_table[P - 1])));
    x = _mm512_mask_add_epi64(x, carry, x, one);
    return {t, x, static_cast<__mmask8>(kept & ~near)};
}

// Eight kept decimals (common/grid_cell.h), digits * 10^scale, rounded
// half up to P digits from their own digits, as round_kept_decimal does,
// and by its quotient in doubles: with P <= 9 digits the quotient moves by
// far less than one. Lanes outside `kept`, and those whose dropped digits
// lie near half a unit, are not ready. Groups of up to 15 digits, most of
// them, take the shorter tables.
template <int P>
RASTEX_AVX512 inline rounded round_eight_kept(__m512i digits, __m512i scale, __mmask8 kept)
{
    static_assert(P >= 1 && P <= 9);
    // floor(log10(digits)): the bit width gives it or one more.
    const __m512i width = _mm512_sub_epi64(splat(64), _mm512_lzcnt_epi64(digits));
    const __m512i x = _mm512_srli_epi64(_mm512_mul_epu32(width, splat(1233)), 12);
    if (_mm512_mask_cmpgt_epu64_mask(kept, x, splat(max_decimal_precision - 1)) == 0) {
        return round_kept_lanes<P, false>(digits, scale, kept, x);
    }
    return round_kept_lanes<P, true>(digits, scale, kept, x);
}

} // namespace rastex::avx512

#endif
