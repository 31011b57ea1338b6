#include "output/value_text_vector.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "output/decimal_rounding.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(RASTEX_PORTABLE_ONLY)
#define RASTEX_AVX512_ROUTE 1
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined registers that its own AVX-512
// intrinsics start from for uninitialised values (its bug 105593).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace rastex {

#ifdef RASTEX_AVX512_ROUTE

namespace {

// Only these functions use AVX-512; everything shared with the rest of
// the program is compiled for any x86-64.
#define RASTEX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512cd,avx512vbmi2,popcnt")))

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
        }
    }
    return t;
}

template <int P>
inline constexpr single_digit_lanes<P> single_lanes = make_single_digit_lanes<P>();

// A text of up to 16 bytes in two 64-bit lanes of two registers, eight
// texts at a time. Shifts by 64 bits or more give zero, which the byte
// moves below rely on to leave out what is not there.
struct texts {
    __m512i low;
    __m512i high;
};

RASTEX_AVX512 inline __m512i splat(long long v)
{
    return _mm512_set1_epi64(v);
}

// The first k bytes (0 <= k <= 16) of each text.
RASTEX_AVX512 inline texts first_bytes(texts t, __m512i k)
{
    const __m512i bits = _mm512_slli_epi64(k, 3);
    return {_mm512_andnot_si512(_mm512_sllv_epi64(splat(-1), bits), t.low),
            _mm512_and_si512(_mm512_srlv_epi64(splat(-1), _mm512_sub_epi64(splat(128), bits)), t.high)};
}

// Each text moved k bytes on (0 <= k <= 8), the last ones dropped.
RASTEX_AVX512 inline texts moved(texts t, __m512i k)
{
    const __m512i bits = _mm512_slli_epi64(k, 3);
    const __m512i carried = _mm512_srlv_epi64(t.low, _mm512_sub_epi64(splat(64), bits));
    return {_mm512_sllv_epi64(t.low, bits), _mm512_or_si512(_mm512_sllv_epi64(t.high, bits), carried)};
}

// A short text (up to 8 bytes) put at byte k (0 <= k <= 15) of each text.
RASTEX_AVX512 inline texts placed(__m512i word, __m512i k)
{
    const __m512i bits = _mm512_slli_epi64(k, 3);
    return {_mm512_sllv_epi64(word, bits), _mm512_or_si512(_mm512_srlv_epi64(word, _mm512_sub_epi64(splat(64), bits)),
                                                           _mm512_sllv_epi64(word, _mm512_sub_epi64(bits, splat(64))))};
}

RASTEX_AVX512 inline texts either(texts a, texts b, __mmask8 take_b)
{
    return {_mm512_mask_blend_epi64(take_b, a.low, b.low), _mm512_mask_blend_epi64(take_b, a.high, b.high)};
}

RASTEX_AVX512 inline texts joined(texts a, texts b)
{
    return {_mm512_or_si512(a.low, b.low), _mm512_or_si512(a.high, b.high)};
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
    const __m512i halves = _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
    // u / 100 = u * 5243 >> 19 for u < 10^4; u / 10 = u * 6554 >> 16 for u < 100
    const __m512i pair_high = _mm512_srli_epi16(_mm512_mulhi_epu16(halves, _mm512_set1_epi16(5243)), 3);
    const __m512i pair_low = _mm512_sub_epi16(halves, _mm512_mullo_epi16(pair_high, hundred));
    const __m512i pairs = _mm512_or_si512(pair_high, _mm512_slli_epi64(pair_low, 16));
    const __m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(6554));
    const __m512i units = _mm512_sub_epi16(pairs, _mm512_mullo_epi16(tens, ten));
    return _mm512_or_si512(tens, _mm512_slli_epi16(units, 8));
}

// The bytes up to the last nonzero one of each lane, from its leading
// zero bits.
RASTEX_AVX512 inline __m512i significant(__m512i digits)
{
    return _mm512_srli_epi64(_mm512_sub_epi64(splat(71), _mm512_lzcnt_epi64(digits)), 3);
}

// "e", the sign and three digits of x, |x| < 100.
RASTEX_AVX512 inline __m512i exponent_text(__m512i x, __mmask8 negative)
{
    const __m512i magnitude = _mm512_abs_epi64(x);
    const __m512i tens = _mm512_srli_epi64(_mm512_mul_epu32(magnitude, splat(205)), 11); // u / 10 for u < 1000
    const __m512i units = _mm512_sub_epi64(magnitude, _mm512_mul_epu32(tens, splat(10)));
    const __m512i sign = _mm512_maskz_mov_epi64(negative, splat(2 << 8));  // '+' to '-'
    return _mm512_add_epi64(_mm512_add_epi64(splat(0x3030302B65LL), sign), // "e+000"
                            _mm512_add_epi64(_mm512_slli_epi64(tens, 24), _mm512_slli_epi64(units, 32)));
}

// The rounding of eight values from their table rows: t and x of each
// lane, and the lanes that have them. A lane has no row when it holds no
// widened 4-byte value in the table's range, when its row lies outside
// the window of the least row of the eight (a group spread over more
// binades than grids hold side by side), or when its decade has no step.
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
RASTEX_AVX512 inline rounded round_eight(__m512i magnitude, __mmask8 present)
{
    const __m512i row =
        _mm512_sub_epi64(_mm512_srli_epi64(magnitude, fraction_bits), splat(detail::single_digits_first_biased));
    const __mmask8 in_table = _mm512_mask_testn_epi64_mask(present, magnitude, splat(widened_zero_mask)) &
                              _mm512_cmplt_epu64_mask(row, splat(detail::single_digits_rows));
    if (in_table == 0) {
        return {magnitude, magnitude, 0};
    }
    const auto first = static_cast<std::size_t>(_mm512_mask_reduce_min_epu64(in_table, row));
    const __m512i index = _mm512_sub_epi64(row, splat(static_cast<long long>(first)));
    const __mmask8 in_window = in_table & _mm512_cmplt_epu64_mask(index, splat(window_rows));
    const auto& lanes = single_lanes<P>;
    // m as the table takes it: the 34 bits above the 29 zero bits.
    const __m512i m = _mm512_srli_epi64(magnitude, widened_zero_bits);
    const __mmask8 upper =
        _mm512_cmpge_epu64_mask(m, _mm512_permutexvar_epi64(index, _mm512_loadu_si512(lanes.threshold + first)));
    // Index 8 and up take the row of the upper decade.
    const __m512i step = _mm512_mask_or_epi64(index, upper, index, splat(window_rows));
    const __m512i shape = lane_rows(lanes.shape, first, step);
    __m512i t = _mm512_srlv_epi64(_mm512_add_epi64(_mm512_mullo_epi64(m, lane_rows(lanes.factor, first, step)),
                                                   lane_rows(lanes.addend, first, step)),
                                  _mm512_and_si512(shape, splat(0xFFFFFFFF)));
    __m512i x = _mm512_srai_epi64(shape, 32);
    constexpr auto lowest = static_cast<long long>(pow10_table[P - 1]);
    constexpr auto beyond = static_cast<long long>(pow10_table[P]);
    const __mmask8 in_range = _mm512_cmplt_epu64_mask(_mm512_sub_epi64(t, splat(lowest)), splat(beyond - lowest));
    const __mmask8 carry = _mm512_cmpeq_epi64_mask(t, splat(beyond));
    t = _mm512_mask_mov_epi64(t, carry, splat(lowest));
    x = _mm512_mask_add_epi64(x, carry, x, splat(1));
    return {t, x, static_cast<__mmask8>(in_window & (in_range | carry))};
}

// The texts of the lanes of r, each with its length; bits are the
// values' own, for their signs.
template <int P>
RASTEX_AVX512 inline texts lay_out_eight(const rounded& r, __m512i bits, __m512i& length)
{
    const __m512i one = splat(1);
    const __m512i t = r.t;
    const __m512i x = r.x;

    // The P digits, the first in byte 0 of the low lane; for P = 9 the
    // last one in byte 0 of the high lane.
    texts digits;
    __m512i n;
    if constexpr (P == 9) {
        const __m512i first = _mm512_srli_epi64(_mm512_mul_epu32(t, splat(1441151881)), 57); // t / 10^8
        const __m512i rest = eight_digits(_mm512_sub_epi64(t, _mm512_mul_epu32(first, splat(100000000))));
        digits = {_mm512_or_si512(first, _mm512_slli_epi64(rest, 8)), _mm512_srli_epi64(rest, 56)};
        const __mmask8 last_nonzero = _mm512_test_epi64_mask(digits.high, digits.high);
        n = _mm512_mask_mov_epi64(significant(digits.low), last_nonzero, splat(9));
    } else {
        digits = {_mm512_srli_epi64(eight_digits(t), 8 * (8 - P)), _mm512_setzero_si512()};
        n = significant(digits.low);
    }
    const texts ascii = {_mm512_add_epi8(digits.low, _mm512_set1_epi8('0')),
                         P == 9 ? _mm512_add_epi64(digits.high, splat('0')) : digits.high};

    // Fixed form, 0 <= x < P: x + 1 digits, the point, the rest.
    const __m512i whole = _mm512_add_epi64(x, one);
    const __m512i at = _mm512_slli_epi64(whole, 3);
    const __m512i from_point = _mm512_sllv_epi64(splat(-1), at);
    texts text;
    text.low =
        _mm512_or_si512(_mm512_or_si512(_mm512_andnot_si512(from_point, ascii.low), _mm512_sllv_epi64(splat('.'), at)),
                        _mm512_sllv_epi64(_mm512_srlv_epi64(ascii.low, at), _mm512_add_epi64(at, splat(8))));
    // Bytes 8 on: the eighth digit, moved on by the point; for P = 9 the
    // ninth too, or the point itself when it falls there.
    text.high = _mm512_srli_epi64(_mm512_and_si512(ascii.low, from_point), 56);
    if constexpr (P == 9) {
        const __m512i ninth_before = _mm512_srlv_epi64(splat(-1), _mm512_sub_epi64(splat(128), at));
        text.high =
            _mm512_or_si512(_mm512_or_si512(text.high, _mm512_sllv_epi64(splat('.'), _mm512_sub_epi64(at, splat(64)))),
                            _mm512_or_si512(_mm512_and_si512(ascii.high, ninth_before),
                                            _mm512_slli_epi64(_mm512_andnot_si512(ninth_before, ascii.high), 8)));
    }
    length = _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(n, whole), whole, _mm512_add_epi64(n, one));

    const __mmask8 fixed = _mm512_cmpgt_epi64_mask(x, splat(-1)) & _mm512_cmpgt_epi64_mask(splat(P), x);
    if ((fixed & r.ready) != r.ready) {
        // Exponent form: the first digit, the point and the others up to
        // the last nonzero one, then "e", the sign and three digits.
        const __mmask8 negative = _mm512_cmpgt_epi64_mask(_mm512_setzero_si512(), x);
        const __m512i mantissa =
            _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(n, one), one, _mm512_add_epi64(n, one));
        const texts first = first_bytes(ascii, one);
        const texts others = {_mm512_xor_si512(ascii.low, first.low), _mm512_xor_si512(ascii.high, first.high)};
        const texts point_and_others = joined(placed(splat('.'), one), moved(others, one));
        const texts exponential = joined(first_bytes(joined(first, point_and_others), mantissa),
                                         placed(exponent_text(x, negative), mantissa));

        // Below 1, -4 <= x < 0: "0." and -x - 1 zeros, then the digits.
        const __m512i lead = _mm512_sub_epi64(one, x);
        const texts small =
            joined(first_bytes({splat(0x3030303030302E30LL), _mm512_setzero_si512()}, lead), moved(ascii, lead));

        const __mmask8 is_small = negative & _mm512_cmpgt_epi64_mask(x, splat(-5));
        const auto is_exponential = static_cast<__mmask8>(~(fixed | is_small));
        text = either(either(text, exponential, is_exponential), small, is_small);
        length = _mm512_mask_add_epi64(length, is_exponential, mantissa, splat(5));
        length = _mm512_mask_add_epi64(length, is_small, lead, n);
    }
    // The sign in front of the negative ones.
    const __m512i minus = _mm512_srli_epi64(bits, 63);
    text = joined(moved(text, minus), {_mm512_mul_epu32(minus, splat('-')), _mm512_setzero_si512()});
    length = _mm512_add_epi64(length, minus);
    return text;
}

// Writes values[0, count) at P digits, each followed by a tab. Where all
// eight of a group have their texts of up to 15 characters, as in most
// rows, the texts with their tabs are packed into the output by a byte
// compress; the other groups go value by value, `other` writing what the
// table leaves.
template <int P>
RASTEX_AVX512 char* format_avx512(char* out, const double* values, std::size_t count, std::int32_t p,
                                  value_writer other)
{
    static_assert(P >= 1 && P <= 9);
    const __m512i first_four = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i last_four = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    for (std::size_t i = 0; i < count; i += 8) {
        const auto present = static_cast<__mmask8>(count - i >= 8 ? 0xFF : (1U << (count - i)) - 1);
        const __m512i bits = _mm512_maskz_loadu_epi64(present, values + i);
        const __m512i magnitude = _mm512_and_si512(bits, splat(~static_cast<long long>(sign_bit)));
        const rounded r = round_eight<P>(magnitude, present);
        if (r.ready == 0) {
            // No widened 4-byte value here, as in a grid of 8-byte values.
            for (std::size_t k = i; k < i + 8 && k < count; ++k) {
                out = other(out, values[k], p);
                *out++ = '\t';
            }
            continue;
        }
        __m512i length;
        texts text = lay_out_eight<P>(r, bits, length);
        // The tab after each text, in place of what follows it.
        text = joined(first_bytes(text, length), placed(splat('\t'), length));
        const auto ready = static_cast<__mmask8>(r.ready & _mm512_cmplt_epu64_mask(length, splat(16)));
        // Each text's 16 bytes side by side.
        const __m512i texts_0_3 = _mm512_permutex2var_epi64(text.low, first_four, text.high);
        const __m512i texts_4_7 = _mm512_permutex2var_epi64(text.low, last_four, text.high);
        if (ready == 0xFF) {
            // The bytes of each text and its tab, as 16 bits a text.
            const __m512i used =
                _mm512_sub_epi64(_mm512_sllv_epi64(splat(1), _mm512_add_epi64(length, splat(1))), splat(1));
            const __m128i masks = _mm512_cvtepi64_epi16(used);
            const auto used_0_3 = static_cast<__mmask64>(_mm_cvtsi128_si64(masks));
            const auto used_4_7 = static_cast<__mmask64>(_mm_extract_epi64(masks, 1));
            _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(used_0_3, texts_0_3));
            out += std::popcount(used_0_3);
            _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(used_4_7, texts_4_7));
            out += std::popcount(used_4_7);
            continue;
        }
        alignas(64) char slots[128];
        alignas(64) std::uint64_t lengths[8];
        _mm512_store_si512(slots, texts_0_3);
        _mm512_store_si512(slots + 64, texts_4_7);
        _mm512_store_si512(lengths, length);
        for (std::size_t k = 0; k < 8 && i + k < count; ++k) {
            if ((ready >> k) & 1) {
                std::memcpy(out, slots + 16 * k, 16);
                out += lengths[k] + 1;
            } else {
                out = other(out, values[i + k], p);
                *out++ = '\t';
            }
        }
    }
    return out;
}

} // namespace

bool avx512_route_runs()
{
    // The compilers' feature checks also ask the system whether it saves
    // the AVX-512 registers (XCR0), as a processor's bits alone do not say.
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi2");
    }();
    return runs;
}

char* format_values_avx512(char* out, const double* values, std::size_t count, int precision, std::int32_t p,
                           value_writer other)
{
    switch (precision) {
    case 1: return format_avx512<1>(out, values, count, p, other);
    case 2: return format_avx512<2>(out, values, count, p, other);
    case 3: return format_avx512<3>(out, values, count, p, other);
    case 4: return format_avx512<4>(out, values, count, p, other);
    case 5: return format_avx512<5>(out, values, count, p, other);
    case 6: return format_avx512<6>(out, values, count, p, other);
    case 7: return format_avx512<7>(out, values, count, p, other);
    case 8: return format_avx512<8>(out, values, count, p, other);
    default: return format_avx512<9>(out, values, count, p, other);
    }
}

#else

bool avx512_route_runs()
{
    return false;
}

char* format_values_avx512(char* out, const double* values, std::size_t count, int, std::int32_t p, value_writer other)
{
    for (std::size_t k = 0; k < count; ++k) {
        out = other(out, values[k], p);
        *out++ = '\t';
    }
    return out;
}

#endif

} // namespace rastex
