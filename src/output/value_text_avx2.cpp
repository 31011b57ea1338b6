#include "output/value_text_vector.h"

#include <cstddef>

#include "output/decimal_rounding.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define RASTEX_AVX2_ROUTE 1
#include <immintrin.h>
#endif

namespace rastex {

#ifdef RASTEX_AVX2_ROUTE

namespace {

// Only these functions use AVX2; everything shared with the rest of the
// program is compiled for any x86-64.
#define RASTEX_AVX2 __attribute__((target("avx2")))

template <int P>
RASTEX_AVX2 void prepare_avx2(const double* values, std::size_t count, prepared_texts& out)
{
    // The rounding, one value at a time from the table: gathering table
    // entries into vectors costs more than these loads.
    // Each result in one word: t, x + 64 from bit 40, and the top bit set
    // when the value has no table row.
    alignas(32) std::uint64_t rounded[prepared_texts::capacity];
    for (std::size_t i = 0; i < count; ++i) {
        decimal_digits d{0, 0};
        const bool found = detail::round_widened_single<P>(std::bit_cast<std::uint64_t>(values[i]) & ~sign_bit, d);
        rounded[i] = found ? d.digits | static_cast<std::uint64_t>(d.exponent + 64) << 40 : sign_bit;
    }

    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi64x(-1);
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i five = _mm256_set1_epi64x(5);
    const __m256i eight = _mm256_set1_epi64x(8);
    const __m256i sixty_four = _mm256_set1_epi64x(64);
    const __m256i one_twenty_eight = _mm256_set1_epi64x(128);
    const __m256i div_10000 = _mm256_set1_epi64x(0xD1B71759LL); // t / 10000 = t * this >> 45 for t < 2^32
    const __m256i ten_thousand = _mm256_set1_epi64x(10000);
    const __m256i div_100 = _mm256_set1_epi16(5243); // u / 100 = u * this >> 19 for u < 10000
    const __m256i hundred = _mm256_set1_epi16(100);
    const __m256i div_10 = _mm256_set1_epi16(6554); // u / 10 = u * this >> 16 for u < 100
    const __m256i ten = _mm256_set1_epi16(10);
    const __m256i ten_64 = _mm256_set1_epi64x(10);
    const __m256i div_10_64 = _mm256_set1_epi64x(205); // u / 10 = u * this >> 11 for u < 1000
    const __m256i ascii_zero = _mm256_set1_epi8('0');
    const __m256i positions = _mm256_set1_epi64x(0x0807060504030201LL); // k + 1 in byte k
    const __m256i low_byte = _mm256_set1_epi64x(0xFF);
    const __m256i point = _mm256_set1_epi64x('.');
    const __m256i point_second = _mm256_set1_epi64x('.' << 8);
    const __m256i small_prefix = _mm256_set1_epi64x(0x3030303030302E30LL); // "0.000000"
    const __m256i exponent_text = _mm256_set1_epi64x(0x3030302B65LL);      // "e+000"
    const __m256i minus_five = _mm256_set1_epi64x(-5);
    const __m256i precision = _mm256_set1_epi64x(P);
    const __m256i digits_field = _mm256_set1_epi64x((1LL << 40) - 1);

    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i result = _mm256_load_si256(reinterpret_cast<const __m256i*>(rounded + i));
        const unsigned group_ready = 0xF & ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(result)));
        out.ready[i / 4] = static_cast<std::uint8_t>(group_ready);
        if (group_ready == 0) {
            continue; // no widened 4-byte value here, as in a grid of 8-byte values
        }
        const __m256i t = _mm256_and_si256(result, digits_field);
        const __m256i x = _mm256_sub_epi64(_mm256_and_si256(_mm256_srli_epi64(result, 40), low_byte), sixty_four);

        // Eight digits of t < 10^8: two halves of four, each two pairs,
        // each pair two digits, in 16-bit lanes in the order they are read.
        const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(t, div_10000), 45);
        const __m256i low = _mm256_sub_epi64(t, _mm256_mul_epu32(high, ten_thousand));
        const __m256i halves = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
        const __m256i pair_high = _mm256_srli_epi16(_mm256_mulhi_epu16(halves, div_100), 3);
        const __m256i pair_low = _mm256_sub_epi16(halves, _mm256_mullo_epi16(pair_high, hundred));
        const __m256i pairs = _mm256_or_si256(pair_high, _mm256_slli_epi64(pair_low, 16));
        const __m256i tens = _mm256_mulhi_epu16(pairs, div_10);
        const __m256i units = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, ten));
        __m256i digits = _mm256_or_si256(tens, _mm256_slli_epi16(units, 8));
        if constexpr (P < 8) {
            digits = _mm256_srli_epi64(digits, 8 * (8 - P)); // the leading zeros of eight digits
        }
        const __m256i ascii = _mm256_add_epi8(digits, ascii_zero);

        // n, the digits up to the last nonzero one: the largest k + 1 over
        // the nonzero digits k, a maximum across the bytes of each lane.
        __m256i n = _mm256_andnot_si256(_mm256_cmpeq_epi8(digits, zero), positions);
        n = _mm256_max_epu8(n, _mm256_srli_epi64(n, 32));
        n = _mm256_max_epu8(n, _mm256_srli_epi64(n, 16));
        n = _mm256_max_epu8(n, _mm256_srli_epi64(n, 8));
        n = _mm256_and_si256(n, low_byte);

        // Each text is 16 bytes in two lanes, low and high. Shifts by 64
        // bits or more give zero, which leaves out what is not there.

        // Fixed form, 0 <= x < P: x + 1 digits, the point, the rest.
        const __m256i whole = _mm256_add_epi64(x, one);
        const __m256i at = _mm256_mul_epu32(whole, eight);
        __m256i low_text = _mm256_or_si256(
            _mm256_or_si256(_mm256_andnot_si256(_mm256_sllv_epi64(ones, at), ascii), _mm256_sllv_epi64(point, at)),
            _mm256_sllv_epi64(_mm256_srlv_epi64(ascii, at), _mm256_add_epi64(at, eight)));
        __m256i high_text = _mm256_srli_epi64(ascii, 56); // the eighth digit after the point
        __m256i length = _mm256_blendv_epi8(whole, _mm256_add_epi64(n, one), _mm256_cmpgt_epi64(n, whole));

        const __m256i fixed = _mm256_and_si256(_mm256_cmpgt_epi64(x, ones), _mm256_cmpgt_epi64(precision, x));
        if (_mm256_movemask_pd(_mm256_castsi256_pd(fixed)) != 0xF) {
            // Exponent form: the first digit, the point and the others up to
            // the last nonzero one, then "e", the sign and three digits.
            const __m256i negative = _mm256_cmpgt_epi64(zero, x);
            const __m256i magnitude = _mm256_sub_epi64(_mm256_xor_si256(x, negative), negative);
            const __m256i exponent_tens = _mm256_srli_epi64(_mm256_mul_epu32(magnitude, div_10_64), 11);
            const __m256i exponent_units = _mm256_sub_epi64(magnitude, _mm256_mul_epu32(exponent_tens, ten_64));
            const __m256i sign_step = _mm256_slli_epi64(_mm256_and_si256(negative, _mm256_set1_epi64x(2)), 8); // '+' to '-'
            const __m256i e = _mm256_add_epi64(
                _mm256_add_epi64(exponent_text, sign_step),
                _mm256_add_epi64(_mm256_slli_epi64(exponent_tens, 24), _mm256_slli_epi64(exponent_units, 32)));
            const __m256i mantissa = _mm256_blendv_epi8(one, _mm256_add_epi64(n, one), _mm256_cmpgt_epi64(n, one));
            const __m256i e_at = _mm256_mul_epu32(mantissa, eight);
            const __m256i low_mantissa = _mm256_or_si256(
                _mm256_or_si256(_mm256_and_si256(ascii, low_byte), point_second),
                _mm256_slli_epi64(_mm256_srli_epi64(ascii, 8), 16));
            const __m256i exponent_low = _mm256_or_si256(
                _mm256_andnot_si256(_mm256_sllv_epi64(ones, e_at), low_mantissa), _mm256_sllv_epi64(e, e_at));
            const __m256i exponent_high = _mm256_or_si256(
                _mm256_and_si256(_mm256_srli_epi64(ascii, 56), _mm256_srlv_epi64(ones, _mm256_sub_epi64(one_twenty_eight, e_at))),
                _mm256_or_si256(_mm256_srlv_epi64(e, _mm256_sub_epi64(sixty_four, e_at)),
                                _mm256_sllv_epi64(e, _mm256_sub_epi64(e_at, sixty_four))));
            const __m256i exponent_length = _mm256_add_epi64(mantissa, five);

            // Below 1, -4 <= x < 0: "0." and -x - 1 zeros, then the digits.
            const __m256i zeros_at = _mm256_mul_epu32(_mm256_sub_epi64(one, x), eight);
            const __m256i small_low = _mm256_or_si256(_mm256_andnot_si256(_mm256_sllv_epi64(ones, zeros_at), small_prefix),
                                                      _mm256_sllv_epi64(ascii, zeros_at));
            const __m256i small_high = _mm256_srlv_epi64(ascii, _mm256_sub_epi64(sixty_four, zeros_at));
            const __m256i small_length = _mm256_add_epi64(_mm256_sub_epi64(one, x), n);

            const __m256i small = _mm256_and_si256(negative, _mm256_cmpgt_epi64(x, minus_five));
            const __m256i exponential = _mm256_andnot_si256(_mm256_or_si256(fixed, small), ones);
            low_text = _mm256_blendv_epi8(low_text, exponent_low, exponential);
            high_text = _mm256_blendv_epi8(high_text, exponent_high, exponential);
            length = _mm256_blendv_epi8(length, exponent_length, exponential);
            low_text = _mm256_blendv_epi8(low_text, small_low, small);
            high_text = _mm256_blendv_epi8(high_text, small_high, small);
            length = _mm256_blendv_epi8(length, small_length, small);
        }

        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.low + i), low_text);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.high + i), high_text);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.length + i), length);
    }
    if (i < count) {
        out.ready[i / 4] = 0; // a last group of fewer than four goes the general way
    }
}

} // namespace

bool vector_route_available()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

void prepare_texts(int precision, const double* values, std::size_t count, prepared_texts& prepared)
{
    switch (precision) {
    case 1: return prepare_avx2<1>(values, count, prepared);
    case 2: return prepare_avx2<2>(values, count, prepared);
    case 3: return prepare_avx2<3>(values, count, prepared);
    case 4: return prepare_avx2<4>(values, count, prepared);
    case 5: return prepare_avx2<5>(values, count, prepared);
    case 6: return prepare_avx2<6>(values, count, prepared);
    case 7: return prepare_avx2<7>(values, count, prepared);
    default: return prepare_avx2<8>(values, count, prepared);
    }
}

#else

bool vector_route_available()
{
    return false;
}

void prepare_texts(int, const double*, std::size_t count, prepared_texts& prepared)
{
    for (std::size_t g = 0; g * 4 < count; ++g) {
        prepared.ready[g] = 0;
    }
}

#endif

} // namespace rastex
