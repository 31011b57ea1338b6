#include "output/value_text_vector.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>

#include "output/decimal_rounding.h"
#include "output/kept_decimal_rounding.h"

#include "simd/targets_built.h"

#ifdef RASTEX_X86_ROUTES
#define RASTEX_AVX2_ROUTE 1
#include <immintrin.h>
#endif

namespace rastex {

#ifdef RASTEX_AVX2_ROUTE

namespace {

// Only these functions use AVX2; everything shared with the rest of the
// program is compiled for any x86-64.
#define RASTEX_AVX2 __attribute__((target("avx2")))

// A text of up to 16 bytes in two 64-bit lanes of two registers, four
// texts at a time. Shifts by 64 bits or more give zero in AVX2, which the
// byte moves below rely on to leave out what is not there.
struct texts {
    __m256i low;
    __m256i high;
};

RASTEX_AVX2 inline __m256i splat(long long v)
{
    return _mm256_set1_epi64x(v);
}

// The first k bytes (0 <= k <= 16) of each text.
RASTEX_AVX2 inline texts first_bytes(texts t, __m256i k)
{
    const __m256i bits = _mm256_slli_epi64(k, 3);
    return {_mm256_andnot_si256(_mm256_sllv_epi64(splat(-1), bits), t.low),
            _mm256_and_si256(_mm256_srlv_epi64(splat(-1), _mm256_sub_epi64(splat(128), bits)), t.high)};
}

// Each text moved k bytes on (0 <= k <= 8), the last ones dropped.
RASTEX_AVX2 inline texts moved(texts t, __m256i k)
{
    const __m256i bits = _mm256_slli_epi64(k, 3);
    const __m256i carried = _mm256_srlv_epi64(t.low, _mm256_sub_epi64(splat(64), bits));
    return {_mm256_sllv_epi64(t.low, bits), _mm256_or_si256(_mm256_sllv_epi64(t.high, bits), carried)};
}

// A short text (up to 8 bytes) put at byte k (0 <= k <= 15) of each text.
RASTEX_AVX2 inline texts placed(__m256i word, __m256i k)
{
    const __m256i bits = _mm256_slli_epi64(k, 3);
    return {_mm256_sllv_epi64(word, bits), _mm256_or_si256(_mm256_srlv_epi64(word, _mm256_sub_epi64(splat(64), bits)),
                                                           _mm256_sllv_epi64(word, _mm256_sub_epi64(bits, splat(64))))};
}

RASTEX_AVX2 inline texts either(texts a, texts b, __m256i take_b)
{
    return {_mm256_blendv_epi8(a.low, b.low, take_b), _mm256_blendv_epi8(a.high, b.high, take_b)};
}

RASTEX_AVX2 inline texts joined(texts a, texts b)
{
    return {_mm256_or_si256(a.low, b.low), _mm256_or_si256(a.high, b.high)};
}

// The eight digits of t < 10^8 as byte values, the first in the lowest
// byte: two halves of four, each two pairs, each pair two digits, in
// 16-bit lanes in the order they are read.
RASTEX_AVX2 inline __m256i eight_digits(__m256i t)
{
    const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(t, splat(0xD1B71759LL)), 45); // t / 10^4
    const __m256i low = _mm256_sub_epi64(t, _mm256_mul_epu32(high, splat(10000)));
    const __m256i halves = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
    // u / 100 = u * 5243 >> 19 for u < 10^4; u / 10 = u * 6554 >> 16 for u < 100
    // One multiply each by 100 and by 10: GCC would make each a chain of
    // shifts and adds, longer on every processor with AVX2.
    __m256i hundred = _mm256_set1_epi16(100);
    __m256i ten = _mm256_set1_epi16(10);
    asm("" : "+x"(hundred), "+x"(ten));
    const __m256i pair_high = _mm256_srli_epi16(_mm256_mulhi_epu16(halves, _mm256_set1_epi16(5243)), 3);
    const __m256i pair_low = _mm256_sub_epi16(halves, _mm256_mullo_epi16(pair_high, hundred));
    const __m256i pairs = _mm256_or_si256(pair_high, _mm256_slli_epi64(pair_low, 16));
    const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(6554));
    const __m256i units = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, ten));
    return _mm256_or_si256(tens, _mm256_slli_epi16(units, 8));
}

// The nine digits of t < 10^9 as byte values: the first eight in the
// first word, the first digit in its lowest byte, the ninth in the
// lowest byte of the second.
RASTEX_AVX2 inline texts nine_digits(__m256i t)
{
    const __m256i first = _mm256_srli_epi64(_mm256_mul_epu32(t, splat(1441151881)), 57); // t / 10^8
    const __m256i rest = eight_digits(_mm256_sub_epi64(t, _mm256_mul_epu32(first, splat(100000000))));
    return {_mm256_or_si256(first, _mm256_slli_epi64(rest, 8)), _mm256_srli_epi64(rest, 56)};
}

// The largest k + 1 over the nonzero bytes k of each lane: the digits up
// to the last nonzero one.
RASTEX_AVX2 inline __m256i significant(__m256i digits)
{
    __m256i n = _mm256_andnot_si256(_mm256_cmpeq_epi8(digits, _mm256_setzero_si256()), splat(0x0807060504030201LL));
    n = _mm256_max_epu8(n, _mm256_srli_epi64(n, 32));
    n = _mm256_max_epu8(n, _mm256_srli_epi64(n, 16));
    n = _mm256_max_epu8(n, _mm256_srli_epi64(n, 8));
    return _mm256_and_si256(n, splat(0xFF));
}

// "e", the sign and three digits of x, |x| < 100.
RASTEX_AVX2 inline __m256i exponent_text(__m256i x, __m256i negative)
{
    const __m256i magnitude = _mm256_sub_epi64(_mm256_xor_si256(x, negative), negative);
    const __m256i tens = _mm256_srli_epi64(_mm256_mul_epu32(magnitude, splat(205)), 11); // u / 10 for u < 1000
    const __m256i units = _mm256_sub_epi64(magnitude, _mm256_mul_epu32(tens, splat(10)));
    const __m256i sign = _mm256_slli_epi64(_mm256_and_si256(negative, splat(2)), 8); // '+' to '-'
    return _mm256_add_epi64(_mm256_add_epi64(splat(0x3030302B65LL), sign),           // "e+000"
                            _mm256_add_epi64(_mm256_slli_epi64(tens, 24), _mm256_slli_epi64(units, 32)));
}

// The rounding, one value at a time from the table (gathering table
// entries into vectors costs more than these loads), in one word: t,
// x + 64 from bit 40, and the top bit set when the value has no row.
template <int P>
RASTEX_AVX2 inline long long round_one(const double* values, std::size_t i)
{
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    decimal_digits d{0, 0};
    const bool found = detail::round_widened_single<P>(bits & ~sign_bit, d);
    return static_cast<long long>(found ? d.digits | static_cast<std::uint64_t>(d.exponent + 64) << 40 : sign_bit);
}

template <int P>
RASTEX_AVX2 inline __m256i round_four(const double* values, std::size_t i)
{
    return _mm256_set_epi64x(round_one<P>(values, i + 3), round_one<P>(values, i + 2), round_one<P>(values, i + 1),
                             round_one<P>(values, i));
}

// 1 where the value is negative.
RASTEX_AVX2 inline __m256i minus_four(const double* values, std::size_t i, __m256i)
{
    return _mm256_srli_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), 63);
}

// The same for cells, whose sign round_four puts at bit 48.
RASTEX_AVX2 inline __m256i minus_four(const grid_cell*, std::size_t, __m256i rounded)
{
    return _mm256_and_si256(_mm256_srli_epi64(rounded, 48), splat(1));
}

// The same for four cells of a text grid, with the sign at bit 48: each
// kept decimal of digits D < 2^52 rounded from its own digits, four at a
// time in doubles, where every step is exact. D and the powers of ten up
// to 10^15 are exact doubles, and so are q * 10^k <= D and D - q * 10^k;
// the quotient D / 10^k, correctly rounded, lies below the next whole
// number by more than its rounding moves it (1 / 10^k > (D / 10^k + 1) *
// 2^-53, as D + 10^k < 2^53), so its whole part is q. Other cells, and
// exact ties, are left.
template <int P>
RASTEX_AVX2 inline __m256i round_four(const grid_cell* cells, std::size_t i)
{
    static_assert(sizeof(grid_cell) == 16 && offsetof(grid_cell, form) == 12 && offsetof(grid_cell, negative) == 13);
    const __m256i two_cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i));
    const __m256i other_two = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i + 2));
    const __m256i meta = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(two_cells, other_two), 0xD8);
    __m256i digits = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(two_cells, other_two), 0xD8);
    const __m256i taken = _mm256_and_si256(_mm256_cmpeq_epi64(_mm256_and_si256(meta, splat(0xFF00000000LL)),
                                                              splat(static_cast<long long>(cell_form::decimal) << 32)),
                                           _mm256_cmpeq_epi64(_mm256_srli_epi64(digits, 52), _mm256_setzero_si256()));
    // 1 for the cells left, which keeps the table lookups below in range.
    digits = _mm256_blendv_epi8(splat(1), digits, taken);
    const __m256i two52 = splat(0x4330000000000000LL);
    const __m256d d = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(digits, two52)), _mm256_castsi256_pd(two52));
    // floor(log10(D)) from its bit width, as floor_log10 takes it.
    const __m256i width = _mm256_sub_epi64(_mm256_srli_epi64(_mm256_castpd_si256(d), 52), splat(1022));
    const __m256i guess = _mm256_srli_epi64(_mm256_mul_epu32(width, splat(1233)), 12);
    const __m256d power = _mm256_i64gather_pd(exact_powers_of_ten, guess, 8);
    const __m256i x0 = _mm256_add_epi64(guess, _mm256_castpd_si256(_mm256_cmp_pd(d, power, _CMP_LT_OQ)));
    // dropped = x0 + 1 - P digits, rounded off below, or made up above.
    const __m256i dropped = _mm256_sub_epi64(x0, splat(P - 1));
    const __m256i drops = _mm256_cmpgt_epi64(dropped, _mm256_setzero_si256());
    const __m256i k = _mm256_blendv_epi8(_mm256_sub_epi64(_mm256_setzero_si256(), dropped), dropped, drops);
    const __m256d unit = _mm256_i64gather_pd(exact_powers_of_ten, k, 8);
    const __m256d drop = _mm256_castsi256_pd(drops);
    const __m256d quotient = _mm256_round_pd(_mm256_div_pd(d, unit), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d q = _mm256_blendv_pd(_mm256_mul_pd(d, unit), quotient, drop);
    const __m256d rest = _mm256_and_pd(_mm256_sub_pd(d, _mm256_mul_pd(quotient, unit)), drop);
    const __m256d half = _mm256_and_pd(_mm256_mul_pd(unit, _mm256_set1_pd(0.5)), drop);
    // Below 2^52 a decimal's double, and the double's 17 digits, lie
    // within 0.55 units of its last digit (D * 2^-53 + 0.05), so that only
    // an exact tie needs the double to decide.
    const __m256d tie = _mm256_and_pd(_mm256_cmp_pd(rest, half, _CMP_EQ_OQ), drop);
    q = _mm256_add_pd(q, _mm256_and_pd(_mm256_cmp_pd(rest, half, _CMP_GT_OQ), _mm256_set1_pd(1)));
    // Rounded up to 10^P: one digit fewer and one more decade.
    const __m256d carried = _mm256_cmp_pd(q, _mm256_set1_pd(static_cast<double>(pow10_table[P])), _CMP_EQ_OQ);
    q = _mm256_blendv_pd(q, _mm256_set1_pd(static_cast<double>(pow10_table[P - 1])), carried);
    const __m256i t = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(q));
    // x + 64 = scale + x0 (+ 1 where carried) + 64 in the scale's 32 bits.
    const __m256i x =
        _mm256_sub_epi64(_mm256_add_epi32(meta, _mm256_add_epi64(x0, splat(64))), _mm256_castpd_si256(carried));
    const __m256i ready = _mm256_andnot_si256(_mm256_castpd_si256(tie), taken);
    const __m256i word =
        _mm256_or_si256(_mm256_or_si256(t, _mm256_slli_epi64(_mm256_and_si256(x, splat(0xFF)), 40)),
                        _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(meta, 40), splat(1)), 48));
    return _mm256_or_si256(word, _mm256_andnot_si256(ready, splat(INT64_MIN)));
}

// The same for four 8-byte values, rounded in doubles: w = v * 10^s
// with s = P - 1 - x for the decade x, by one correctly rounded product
// (or quotient) by an exact power of ten, |s| <= 22, and a product by 0.1
// where the decade estimate was one too small. w, below 10^P <= 2^30 but
// for the last rounding, then lies within 2^-21 of v * 10^s (s one less
// with the 0.1), so its nearest whole number is the P digits wherever its
// fraction lies farther than 2^-16 from one half: there the exact rule
// (up where the fraction exceeds (U - 1) / (2U), U = 10^(17 - P) >= 10^8,
// as round_direct states it) goes the same way. Values nearer the half,
// subnormals, and values whose s lies out of range are left.
template <int P>
RASTEX_AVX2 inline __m256i round_four_direct(const double* values, std::size_t i)
{
    const __m256i magnitude =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), splat(INT64_MAX));
    const __m256i biased = _mm256_srli_epi64(magnitude, 52);
    // binade_decade's floor((biased - 1023) * 78913 / 2^18), with 400 * 2^18
    // added inside so that a shift of an unsigned number takes the floor.
    const __m256i x0 = _mm256_sub_epi64(
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(biased, splat(78913)), splat(400 * 262144 - 1023 * 78913)),
                          18),
        splat(400));
    const __m256i s = _mm256_sub_epi64(splat(P - 1), x0);
    const __m256i up = _mm256_cmpgt_epi64(s, splat(-1));
    __m256i k = _mm256_blendv_epi8(_mm256_sub_epi64(_mm256_setzero_si256(), s), s, up);
    // Zeros, subnormals, infinities and NaNs lie out of range, with |s|
    // above 300.
    const __m256i in_range = _mm256_cmpgt_epi64(splat(23), k);
    k = _mm256_and_si256(k, in_range);
    const __m256d power = _mm256_i64gather_pd(exact_powers_of_ten, k, 8);
    const __m256d v = _mm256_castsi256_pd(magnitude);
    __m256d w = _mm256_mul_pd(v, power);
    if (_mm256_movemask_pd(_mm256_castsi256_pd(up)) != 0xF) {
        w = _mm256_blendv_pd(_mm256_div_pd(v, power), w, _mm256_castsi256_pd(up));
    }
    const __m256d limit = _mm256_set1_pd(static_cast<double>(pow10_table[P]));
    const __m256d big = _mm256_cmp_pd(w, limit, _CMP_GE_OQ);
    w = _mm256_mul_pd(w, _mm256_blendv_pd(_mm256_set1_pd(1), _mm256_set1_pd(0.1), big));
    __m256d r = _mm256_round_pd(w, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(w, r));
    const __m256d sure = _mm256_cmp_pd(off, _mm256_set1_pd(0.5 - 0x1p-16), _CMP_LT_OQ);
    // Rounded up to 10^P: one digit fewer and one more decade.
    const __m256d carried = _mm256_cmp_pd(r, limit, _CMP_EQ_OQ);
    r = _mm256_blendv_pd(r, _mm256_set1_pd(static_cast<double>(pow10_table[P - 1])), carried);
    const __m256i t = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(r));
    const __m256i x = _mm256_sub_epi64(_mm256_sub_epi64(x0, _mm256_castpd_si256(big)), _mm256_castpd_si256(carried));
    const __m256i ready = _mm256_and_si256(in_range, _mm256_castpd_si256(sure));
    const __m256i word =
        _mm256_or_si256(t, _mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(x, splat(64)), splat(0xFF)), 40));
    return _mm256_or_si256(word, _mm256_andnot_si256(ready, splat(INT64_MIN)));
}

// Values or cells (Item) with texts at P digits where round_four rounds
// them.
template <int P, bool Direct = false, class Item>
RASTEX_AVX2 void prepare_avx2(const Item* items, std::size_t count, prepared_texts& out)
{
    static_assert(P >= 1 && P <= 9);
    const __m256i one = splat(1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256i result;
        if constexpr (Direct) {
            result = round_four_direct<P>(items, i);
        } else {
            result = round_four<P>(items, i);
        }
        const unsigned ready = 0xF & ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(result)));
        out.ready[i / 4] = static_cast<std::uint8_t>(ready);
        if (ready == 0) {
            continue; // no widened 4-byte value here, as in a grid of 8-byte values
        }
        const __m256i t = _mm256_and_si256(result, splat((1LL << 40) - 1));
        const __m256i x = _mm256_sub_epi64(_mm256_and_si256(_mm256_srli_epi64(result, 40), splat(0xFF)), splat(64));

        // The P digits, the first in byte 0 of the low lane; for P = 9 the
        // last one in byte 0 of the high lane.
        texts digits;
        __m256i n;
        if constexpr (P == 9) {
            digits = nine_digits(t);
            const __m256i last_nonzero = _mm256_cmpgt_epi64(digits.high, _mm256_setzero_si256());
            n = _mm256_blendv_epi8(significant(digits.low), splat(9), last_nonzero);
        } else {
            digits = {_mm256_srli_epi64(eight_digits(t), 8 * (8 - P)), _mm256_setzero_si256()};
            n = significant(digits.low);
        }
        const texts ascii = {_mm256_add_epi8(digits.low, _mm256_set1_epi8('0')),
                             P == 9 ? _mm256_add_epi64(digits.high, splat('0')) : digits.high};

        // Fixed form, 0 <= x < P: x + 1 digits, the point, the rest.
        const __m256i whole = _mm256_add_epi64(x, one);
        const __m256i at = _mm256_slli_epi64(whole, 3);
        const __m256i from_point = _mm256_sllv_epi64(splat(-1), at);
        texts text;
        text.low = _mm256_or_si256(
            _mm256_or_si256(_mm256_andnot_si256(from_point, ascii.low), _mm256_sllv_epi64(splat('.'), at)),
            _mm256_sllv_epi64(_mm256_srlv_epi64(ascii.low, at), _mm256_add_epi64(at, splat(8))));
        // Bytes 8 on: the eighth digit, moved on by the point; for P = 9
        // the ninth too, or the point itself when it falls there.
        text.high = _mm256_srli_epi64(_mm256_and_si256(ascii.low, from_point), 56);
        if constexpr (P == 9) {
            const __m256i ninth_before = _mm256_srlv_epi64(splat(-1), _mm256_sub_epi64(splat(128), at));
            text.high = _mm256_or_si256(
                _mm256_or_si256(text.high, _mm256_sllv_epi64(splat('.'), _mm256_sub_epi64(at, splat(64)))),
                _mm256_or_si256(_mm256_and_si256(ascii.high, ninth_before),
                                _mm256_slli_epi64(_mm256_andnot_si256(ninth_before, ascii.high), 8)));
        }
        __m256i length = _mm256_blendv_epi8(whole, _mm256_add_epi64(n, one), _mm256_cmpgt_epi64(n, whole));

        const __m256i fixed = _mm256_and_si256(_mm256_cmpgt_epi64(x, splat(-1)), _mm256_cmpgt_epi64(splat(P), x));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(fixed)) != 0xF) {
            // Exponent form: the first digit, the point and the others up
            // to the last nonzero one, then "e", the sign and three digits.
            const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), x);
            // The exponent's hundreds digit is written 0: widened 4-byte
            // values lie within 10^-46 to 10^39, and the 8-byte values
            // taken here within 10^-23 to 10^31.
            assert((ready & static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(
                                _mm256_sub_epi64(_mm256_xor_si256(x, negative), negative), splat(99)))))) == 0);
            const __m256i mantissa = _mm256_blendv_epi8(one, _mm256_add_epi64(n, one), _mm256_cmpgt_epi64(n, one));
            const texts first = first_bytes(ascii, one);
            const texts others = {_mm256_xor_si256(ascii.low, first.low), _mm256_xor_si256(ascii.high, first.high)};
            const texts point_and_others = joined(placed(splat('.'), one), moved(others, one));
            const texts exponential = joined(first_bytes(joined(first, point_and_others), mantissa),
                                             placed(exponent_text(x, negative), mantissa));

            // Below 1, -4 <= x < 0: "0." and -x - 1 zeros, then the digits.
            const __m256i lead = _mm256_sub_epi64(one, x);
            const texts small =
                joined(first_bytes({splat(0x3030303030302E30LL), _mm256_setzero_si256()}, lead), moved(ascii, lead));

            const __m256i is_small = _mm256_and_si256(negative, _mm256_cmpgt_epi64(x, splat(-5)));
            const __m256i is_exponential = _mm256_andnot_si256(_mm256_or_si256(fixed, is_small), splat(-1));
            text = either(either(text, exponential, is_exponential), small, is_small);
            length = _mm256_blendv_epi8(length, _mm256_add_epi64(mantissa, splat(5)), is_exponential);
            length = _mm256_blendv_epi8(length, _mm256_add_epi64(lead, n), is_small);
        }
        // The sign in front of the negative ones.
        const __m256i minus = minus_four(items, i, result);
        text = joined(moved(text, minus), {_mm256_mul_epu32(minus, splat('-')), _mm256_setzero_si256()});
        length = _mm256_add_epi64(length, minus);
        // Each text's 16 bytes side by side, for one store each.
        const __m256i first_and_third = _mm256_unpacklo_epi64(text.low, text.high);
        const __m256i second_and_fourth = _mm256_unpackhi_epi64(text.low, text.high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.text + 2 * i),
                            _mm256_permute2x128_si256(first_and_third, second_and_fourth, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.text + 2 * i + 4),
                            _mm256_permute2x128_si256(first_and_third, second_and_fourth, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.length + i), length);
    }
    if (i < count) {
        out.ready[i / 4] = 0; // a last group of fewer than four goes the general way
    }
}

// The rounding of round_one for 10 to 17 digits in the fixed form, whose t
// outgrows 40 bits: t % 10^8 in bits 0 to 26, t / 10^8 in bits 27 to 56,
// x from bit 57, and the top bit set when the value has no row or
// another form.
template <int P>
RASTEX_AVX2 inline long long round_one_fixed(const double* values, std::size_t i)
{
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    decimal_digits d{0, 0};
    constexpr int last_whole = std::min(P, 16); // x + 1 digits before the point
    if (!detail::round_widened_single<P>(bits & ~sign_bit, d) ||
        static_cast<unsigned>(d.exponent) >= static_cast<unsigned>(last_whole)) {
        return static_cast<long long>(sign_bit);
    }
    const std::uint64_t high = d.digits / 100000000;
    const std::uint64_t low = d.digits - high * 100000000;
    return static_cast<long long>(low | high << 27 | static_cast<std::uint64_t>(d.exponent) << 57);
}

// Texts of up to 24 bytes in three 64-bit lanes, four at a time.
struct long_texts {
    __m256i word[3];
};

// Widened 4-byte values with texts at 10 to 17 digits (17 for every
// precision above 16) where they have the fixed form, 0 <= x < min(P, 16):
// up to 17 digits, the point and the sign, 19 bytes. Values of other
// forms, which few grids hold, are left.
template <int P>
RASTEX_AVX2 void prepare_long_avx2(const double* values, std::size_t count, prepared_long_texts& out)
{
    static_assert(P >= 10 && P <= 17);
    // Up to 14 digits, a text fits in two words with its point and sign.
    constexpr int words = P <= 14 ? 2 : 3;
    const __m256i one = splat(1);
    const __m256i none = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i result = _mm256_set_epi64x(round_one_fixed<P>(values, i + 3), round_one_fixed<P>(values, i + 2),
                                                 round_one_fixed<P>(values, i + 1), round_one_fixed<P>(values, i));
        const unsigned ready = 0xF & ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(result)));
        out.ready[i / 4] = static_cast<std::uint8_t>(ready);
        if (ready == 0) {
            continue;
        }
        const __m256i x = _mm256_srli_epi64(_mm256_andnot_si256(splat(INT64_MIN), result), 57);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi64(result, 27), splat((1LL << 30) - 1));
        const __m256i low = eight_digits(_mm256_and_si256(result, splat((1LL << 27) - 1)));

        // The P digits as byte values, the first in byte 0 of word 0.
        long_texts digits;
        if constexpr (P == 17) {
            // t / 10^8 has nine digits.
            const texts first_nine = nine_digits(high);
            digits = {{first_nine.low, _mm256_or_si256(first_nine.high, _mm256_slli_epi64(low, 8)),
                       _mm256_srli_epi64(low, 56)}};
        } else {
            // t / 10^8 has P - 8 digits, after 16 - P leading zeros.
            const __m256i middle = eight_digits(high);
            digits = {{_mm256_or_si256(_mm256_srli_epi64(middle, 8 * (16 - P)), _mm256_slli_epi64(low, 8 * (P - 8))),
                       _mm256_srli_epi64(low, 8 * (16 - P)), none}};
        }
        __m256i n = significant(digits.word[0]);
        n = _mm256_blendv_epi8(n, _mm256_add_epi64(significant(digits.word[1]), splat(8)),
                               _mm256_cmpgt_epi64(digits.word[1], none));
        if constexpr (P == 17) {
            n = _mm256_blendv_epi8(n, splat(17), _mm256_cmpgt_epi64(digits.word[2], none));
        }

        // x + 1 digits, the point, the rest: the bytes from the point on
        // move one on, the last of each word into the next.
        const __m256i whole = _mm256_add_epi64(x, one);
        const __m256i at = _mm256_slli_epi64(whole, 3);
        // The bytes before the point in each word; shifts by 64 bits or
        // more give zero.
        const __m256i before[3] = {_mm256_xor_si256(_mm256_sllv_epi64(splat(-1), at), splat(-1)),
                                   _mm256_srlv_epi64(splat(-1), _mm256_sub_epi64(splat(128), at)),
                                   _mm256_srlv_epi64(splat(-1), _mm256_sub_epi64(splat(192), at))};
        long_texts text = {{none, none, none}};
        __m256i carried = none;
        for (int w = 0; w < words; ++w) {
            const __m256i ascii = _mm256_add_epi8(digits.word[w], _mm256_set1_epi8('0'));
            const __m256i after = _mm256_andnot_si256(before[w], ascii);
            text.word[w] =
                _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(ascii, before[w]),
                                                _mm256_sllv_epi64(splat('.'), _mm256_sub_epi64(at, splat(64LL * w)))),
                                _mm256_or_si256(_mm256_slli_epi64(after, 8), carried));
            carried = _mm256_srli_epi64(after, 56);
        }
        __m256i length = _mm256_blendv_epi8(whole, _mm256_add_epi64(n, one), _mm256_cmpgt_epi64(n, whole));

        // The sign in front of the negative ones.
        const __m256i minus = _mm256_srli_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), 63);
        const __m256i bits = _mm256_slli_epi64(minus, 3);
        const __m256i back = _mm256_sub_epi64(splat(64), bits);
        if constexpr (words == 3) {
            text.word[2] =
                _mm256_or_si256(_mm256_sllv_epi64(text.word[2], bits), _mm256_srlv_epi64(text.word[1], back));
        }
        text.word[1] = _mm256_or_si256(_mm256_sllv_epi64(text.word[1], bits), _mm256_srlv_epi64(text.word[0], back));
        text.word[0] = _mm256_or_si256(_mm256_sllv_epi64(text.word[0], bits), _mm256_mul_epu32(minus, splat('-')));
        length = _mm256_add_epi64(length, minus);

        // Each text's three words side by side, for one store each.
        const __m256i first_and_third = _mm256_unpacklo_epi64(text.word[0], text.word[1]);
        const __m256i second_and_fourth = _mm256_unpackhi_epi64(text.word[0], text.word[1]);
        const __m256i ends_first_and_third = _mm256_unpacklo_epi64(text.word[2], none);
        const __m256i ends_second_and_fourth = _mm256_unpackhi_epi64(text.word[2], none);
        auto* to = reinterpret_cast<__m256i*>(out.text + 4 * i);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(first_and_third, ends_first_and_third, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(second_and_fourth, ends_second_and_fourth, 0x20));
        _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(first_and_third, ends_first_and_third, 0x31));
        _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(second_and_fourth, ends_second_and_fourth, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.length + i), length);
    }
    if (i < count) {
        out.ready[i / 4] = 0;
    }
}

// prepare_avx2 at the precision, 1 to 9, chosen at run time.
template <bool Direct, class Item>
void prepare_at(int precision, const Item* items, std::size_t count, prepared_texts& prepared)
{
    switch (precision) {
    case 1: return prepare_avx2<1, Direct>(items, count, prepared);
    case 2: return prepare_avx2<2, Direct>(items, count, prepared);
    case 3: return prepare_avx2<3, Direct>(items, count, prepared);
    case 4: return prepare_avx2<4, Direct>(items, count, prepared);
    case 5: return prepare_avx2<5, Direct>(items, count, prepared);
    case 6: return prepare_avx2<6, Direct>(items, count, prepared);
    case 7: return prepare_avx2<7, Direct>(items, count, prepared);
    case 8: return prepare_avx2<8, Direct>(items, count, prepared);
    default: return prepare_avx2<9, Direct>(items, count, prepared);
    }
}

} // namespace

void prepare_texts_avx2(int precision, const double* values, std::size_t count, prepared_texts& prepared)
{
    prepare_at<false>(precision, values, count, prepared);
}

void prepare_long_texts_avx2(int precision, const double* values, std::size_t count, prepared_long_texts& prepared)
{
    switch (precision) {
    case 10: return prepare_long_avx2<10>(values, count, prepared);
    case 11: return prepare_long_avx2<11>(values, count, prepared);
    case 12: return prepare_long_avx2<12>(values, count, prepared);
    case 13: return prepare_long_avx2<13>(values, count, prepared);
    case 14: return prepare_long_avx2<14>(values, count, prepared);
    case 15: return prepare_long_avx2<15>(values, count, prepared);
    case 16: return prepare_long_avx2<16>(values, count, prepared);
    default: return prepare_long_avx2<17>(values, count, prepared);
    }
}

void prepare_doubles_avx2(int precision, const double* values, std::size_t count, prepared_texts& prepared)
{
    prepare_at<true>(precision, values, count, prepared);
}

void prepare_cells_avx2(int precision, const grid_cell* cells, std::size_t count, prepared_texts& prepared)
{
    prepare_at<false>(precision, cells, count, prepared);
}

#endif

} // namespace rastex
