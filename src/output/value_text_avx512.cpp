#include "output/value_text_vector.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "output/avx512_lanes.h"
#include "output/decimal_rounding.h"

namespace rastex {

#ifdef RASTEX_AVX512_ROUTE

// Never defined, nor constexpr: a call stops a table's evaluation at
// compile time.
void pattern_longer_than_its_slot();

namespace {

using namespace avx512;

// Every text is laid out from 16 source bytes of its value: the digits,
// then the characters a text may need beside them. A byte shuffle picks
// them in the order of the value's form, from a pattern chosen by its
// decimal exponent, and a mask of the bytes that the value keeps (its
// sign, its digits up to the last nonzero one, the point where digits
// follow it) leaves the rest out when the texts are packed.
//
// The source bytes: digits 0 to 7, then for P <= 8 "-.0", the tab, "e",
// the exponent's sign, tens and units; for P = 9 the ninth digit, "-.0"
// and the tab. A text of the exponent form at 9 digits takes 17 bytes with
// its sign and tab, more than its 16, so those values go the scalar way.
template <int P>
struct source_place {
    static constexpr int minus = P <= 8 ? 8 : 9;
    static constexpr int point = minus + 1;
    static constexpr int zero = minus + 2;
    static constexpr int tab = minus + 3;
    static constexpr int e = 12;
    static constexpr int exponent_sign = 13;
    static constexpr int tens = 14;
    static constexpr int units = 15;
};

// The patterns, by pattern index: x + 4 for -4 <= x < P (below 1: "0.",
// -x - 1 zeros and the digits; from 1: x + 1 digits, the point and the
// others), P + 4 for the exponent form. Each begins with the minus sign
// and ends with the tab.
inline constexpr int pattern_count = 16;
inline constexpr std::size_t pattern_words = 2 * std::size_t{pattern_count};
inline constexpr int first_fixed_pattern = 4;

template <int P>
constexpr std::array<std::uint64_t, pattern_words> make_patterns()
{
    static_assert(P + first_fixed_pattern + 1 <= pattern_count);
    using place = source_place<P>;
    std::array<std::uint8_t, 8 * pattern_words> bytes{};
    for (auto& b : bytes) {
        b = 0x80; // a zero byte, left out by every mask
    }
    for (int index = 0; index <= P + first_fixed_pattern; ++index) {
        std::uint8_t* pattern = bytes.data() + std::ptrdiff_t{16} * index;
        int at = 0;
        pattern[at++] = place::minus;
        const int x = index - first_fixed_pattern;
        if (index == P + first_fixed_pattern) {
            if (P == 9) {
                continue; // not laid out here
            }
            pattern[at++] = 0;
            pattern[at++] = place::point;
            for (int k = 1; k < P; ++k) {
                pattern[at++] = static_cast<std::uint8_t>(k);
            }
            for (int c : {place::e, place::exponent_sign, place::zero, place::tens, place::units}) {
                pattern[at++] = static_cast<std::uint8_t>(c);
            }
        } else if (x < 0) {
            pattern[at++] = place::zero;
            pattern[at++] = place::point;
            for (int k = 0; k < -x - 1; ++k) {
                pattern[at++] = place::zero;
            }
            for (int k = 0; k < P; ++k) {
                pattern[at++] = static_cast<std::uint8_t>(k);
            }
        } else {
            for (int k = 0; k < P; ++k) {
                pattern[at++] = static_cast<std::uint8_t>(k);
                if (k == x) {
                    pattern[at++] = place::point;
                }
            }
        }
        pattern[at++] = place::tab;
        if (at > 16) {
            pattern_longer_than_its_slot();
        }
    }
    std::array<std::uint64_t, pattern_words> words{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        words[i / 8] |= std::uint64_t{bytes[i]} << (8 * (i % 8));
    }
    return words;
}

template <int P>
inline constexpr std::array<std::uint64_t, pattern_words> patterns = make_patterns<P>();

// A little-endian word of the characters of s.
constexpr std::uint64_t word_of(const char* s, int length)
{
    std::uint64_t w = 0;
    for (int i = 0; i < length; ++i) {
        w |= std::uint64_t{static_cast<std::uint8_t>(s[i])} << (8 * i);
    }
    return w;
}

// The source bytes of eight texts, low and high word a lane, and the mask
// of the bytes each text keeps, its tab included; bits are the values'
// own, for their signs. Lanes of the exponent form at 9 digits are taken
// out of r.ready.
struct laid_out {
    __m512i low;
    __m512i high;
    __m512i pattern; // the pattern index
    __m512i keep;
};

template <int P>
RASTEX_AVX512 inline laid_out lay_out_eight(rounded& r, __m512i bits)
{
    const __m512i one = splat(1);
    const __m512i x = r.x;
    laid_out l;

    // The P digits, the first in byte 0 of the low word; for P = 9 the
    // last one in byte 0 of the high word.
    __m512i n;
    if constexpr (P == 9) {
        const __m512i first = _mm512_srli_epi64(_mm512_mul_epu32(r.t, splat(1441151881)), 57); // t / 10^8
        const __m512i rest = eight_digits(_mm512_sub_epi64(r.t, _mm512_mul_epu32(first, splat(100000000))));
        const __m512i digits = _mm512_or_si512(first, _mm512_slli_epi64(rest, 8));
        const __m512i ninth = _mm512_srli_epi64(rest, 56);
        n = _mm512_mask_mov_epi64(significant(digits), _mm512_test_epi64_mask(ninth, ninth), splat(9));
        l.low = _mm512_add_epi8(digits, _mm512_set1_epi8('0'));
        l.high = _mm512_add_epi64(ninth, splat(static_cast<long long>(word_of("0-.0\t", 5))));
    } else {
        // The fewer the digits, the less work: one digit is t itself.
        __m512i digits = r.t;
        if constexpr (P >= 2 && P <= 4) {
            digits = _mm512_srli_epi64(four_digits(r.t), 8 * (4 - P));
        } else if constexpr (P >= 5) {
            digits = _mm512_srli_epi64(eight_digits(r.t), 8 * (8 - P));
        }
        n = significant(digits);
        l.low = _mm512_add_epi8(digits, _mm512_set1_epi8('0'));
        l.high = splat(static_cast<long long>(word_of("-.0\te+00", 8)));
    }

    const __mmask8 fixed = _mm512_cmpgt_epi64_mask(x, splat(-1)) & _mm512_cmpgt_epi64_mask(splat(P), x);
    const __mmask8 small = _mm512_cmpgt_epi64_mask(splat(0), x) & _mm512_cmpgt_epi64_mask(x, splat(-5));
    const auto exponential = static_cast<__mmask8>(~(fixed | small));
    // The whole digits before the point (none below 1), and the bytes
    // before the first digit beyond the sign's.
    __m512i whole = _mm512_add_epi64(x, one);
    __m512i lead = _mm512_setzero_si512();
    __m512i tail = one; // the tab, or the exponent's characters and the tab
    if ((exponential & r.ready) != 0) {
        if constexpr (P == 9) {
            r.ready &= static_cast<__mmask8>(~exponential);
        } else {
            const __m512i magnitude = _mm512_abs_epi64(x);
            // The exponent's hundreds digit is the pattern's 0: the lanes
            // round 4-byte values (decades -46 to 38), kept decimals (-22
            // to 41) and 8-byte values of decades P - 14 to P alone.
            assert(_mm512_mask_cmpgt_epu64_mask(exponential & r.ready, magnitude, splat(99)) == 0);
            const __m512i tens = _mm512_srli_epi64(_mm512_mul_epu32(magnitude, splat(205)), 11); // u / 10 for u < 1000
            const __m512i units = _mm512_sub_epi64(magnitude, _mm512_mul_epu32(tens, splat(10)));
            const __m512i sign = _mm512_maskz_mov_epi64(_mm512_cmpgt_epi64_mask(splat(0), x), splat(2LL << 40));
            l.high = _mm512_add_epi64(_mm512_add_epi64(l.high, sign),
                                      _mm512_add_epi64(_mm512_slli_epi64(tens, 48), _mm512_slli_epi64(units, 56)));
            whole = _mm512_mask_mov_epi64(whole, exponential, one);
            tail = _mm512_mask_mov_epi64(tail, exponential, splat(0x3F));
        }
    }
    if ((small & r.ready) != 0) {
        whole = _mm512_mask_mov_epi64(whole, small, _mm512_setzero_si512());
        lead = _mm512_maskz_sub_epi64(small, lead, x);
    }
    l.pattern = _mm512_mask_mov_epi64(_mm512_add_epi64(x, splat(first_fixed_pattern)), exponential,
                                      splat(P + first_fixed_pattern));
    // The digits and the point end at byte n + 1 + lead where a digit
    // follows the point, else the whole digits end at byte `whole`.
    const __m512i end = _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(n, whole), _mm512_add_epi64(whole, one),
                                                _mm512_add_epi64(n, _mm512_add_epi64(lead, splat(2))));
    const __m512i body = _mm512_sub_epi64(_mm512_sllv_epi64(one, end), splat(2));
    const __m512i tail_at = _mm512_add_epi64(lead, splat(P + 2));
    l.keep = _mm512_or_si512(_mm512_or_si512(body, _mm512_sllv_epi64(tail, tail_at)), _mm512_srli_epi64(bits, 63));
    return l;
}

// The patterns of four texts' lanes, from their pattern indexes in
// `index` as the lanes' words are arranged (2i and 2i + 1 for text i).
template <int P>
RASTEX_AVX512 inline __m512i pattern_lanes(__m512i index)
{
    const auto& table = patterns<P>;
    const __m512i from_first =
        _mm512_permutex2var_epi64(_mm512_loadu_si512(table.data()), index, _mm512_loadu_si512(table.data() + 8));
    if constexpr (P + first_fixed_pattern < 8) {
        return from_first;
    } else {
        const __m512i from_second = _mm512_permutex2var_epi64(_mm512_loadu_si512(table.data() + 16), index,
                                                              _mm512_loadu_si512(table.data() + 24));
        return _mm512_mask_blend_epi64(_mm512_test_epi64_mask(index, splat(16)), from_first, from_second);
    }
}

// Writes the texts of a group of eight (or the last `in_group` values),
// each followed by a tab, from their rounding. Where all eight have their
// texts, as in most rows, the texts with their tabs are packed into the
// output by a byte compress; otherwise the group goes value by value,
// other(out, k) writing value k, and its tab, where r leaves it.
template <int P, class Other>
RASTEX_AVX512 inline char* write_eight(char* out, rounded r, __m512i bits, std::size_t in_group, Other other)
{
    const __m512i first_four = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i last_four = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    const laid_out l = lay_out_eight<P>(r, bits);
    // Each text's source bytes side by side, and its pattern.
    const __m512i pattern_index = _mm512_slli_epi64(l.pattern, 1);
    const __m512i pattern_words = _mm512_add_epi64(pattern_index, splat(1));
    const __m512i texts_0_3 =
        _mm512_shuffle_epi8(_mm512_permutex2var_epi64(l.low, first_four, l.high),
                            pattern_lanes<P>(_mm512_permutex2var_epi64(pattern_index, first_four, pattern_words)));
    const __m512i texts_4_7 =
        _mm512_shuffle_epi8(_mm512_permutex2var_epi64(l.low, last_four, l.high),
                            pattern_lanes<P>(_mm512_permutex2var_epi64(pattern_index, last_four, pattern_words)));
    const __m128i masks = _mm512_cvtepi64_epi16(l.keep);
    if (r.ready == 0xFF) {
        const auto keep_0_3 = static_cast<__mmask64>(_mm_cvtsi128_si64(masks));
        const auto keep_4_7 = static_cast<__mmask64>(_mm_extract_epi64(masks, 1));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep_0_3, texts_0_3));
        out += std::popcount(keep_0_3);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep_4_7, texts_4_7));
        out += std::popcount(keep_4_7);
        return out;
    }
    alignas(64) char slots[128];
    alignas(16) std::uint16_t keep[8];
    _mm512_store_si512(slots, texts_0_3);
    _mm512_store_si512(slots + 64, texts_4_7);
    _mm_store_si128(reinterpret_cast<__m128i*>(keep), masks);
    for (std::size_t k = 0; k < 8 && k < in_group; ++k) {
        if ((r.ready >> k) & 1) {
            const __m128i slot = _mm_load_si128(reinterpret_cast<const __m128i*>(slots + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_maskz_compress_epi8(keep[k], slot));
            out += std::popcount(keep[k]);
        } else {
            out = other(out, k);
        }
    }
    return out;
}

// Writes values[0, count) at P digits, each followed by a tab: widened
// 4-byte values from their table rows, or 8-byte values by the direct
// route, `other` writing what the lanes do not round.
template <int P, bool widened>
RASTEX_AVX512 char* format_avx512(char* out, const double* values, std::size_t count, std::int32_t p,
                                  value_writer other)
{
    static_assert(P >= 1 && P <= 9);
    for (std::size_t i = 0; i < count; i += 8) {
        const auto present = static_cast<__mmask8>(count - i >= 8 ? 0xFF : (1U << (count - i)) - 1);
        const __m512i bits = _mm512_maskz_loadu_epi64(present, values + i);
        const __m512i magnitude = _mm512_and_si512(bits, splat(~static_cast<long long>(sign_bit)));
        const rounded r = widened ? round_eight<P>(magnitude, present, window_guess(values + i))
                                  : round_eight_doubles<P>(magnitude, present);
        if (r.ready == 0) {
            // Nothing the lanes round, as in a row of the no-data marker.
            for (std::size_t k = i; k < i + 8 && k < count; ++k) {
                out = other(out, values[k], p);
                *out++ = '\t';
            }
            continue;
        }
        out = write_eight<P>(out, r, bits, count - i, [&](char* o, std::size_t k) {
            o = other(o, values[i + k], p);
            *o = '\t';
            return o + 1;
        });
    }
    return out;
}

// Eight cells (or the last `in_group`) in lanes. A cell is two words,
// its digits (or bits) and the rest of it, which two permutes take apart.
struct cell_lanes {
    __m512i digits; // or a double's bits
    __m512i scale;
    __m512i sign; // a kept decimal's, at bit 63: its byte `negative`, 0 or 1
    __mmask8 present;
    __mmask8 kept;
};

RASTEX_AVX512 inline cell_lanes load_cells(const grid_cell* group, std::size_t in_group)
{
    static_assert(sizeof(grid_cell) == 16 && offsetof(grid_cell, scale) == 8 && offsetof(grid_cell, form) == 12 &&
                  offsetof(grid_cell, negative) == 13);
    const auto* words = reinterpret_cast<const char*>(group);
    const auto first_words = static_cast<__mmask8>(in_group >= 4 ? 0xFF : (1U << (2 * in_group)) - 1);
    const auto last_words = static_cast<__mmask8>(in_group <= 4 ? 0 : (1U << (2 * (in_group - 4))) - 1);
    const __m512i first = _mm512_maskz_loadu_epi64(first_words, words);
    const __m512i last = _mm512_maskz_loadu_epi64(last_words, words + 64);
    const __m512i rest = _mm512_permutex2var_epi64(first, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), last);
    cell_lanes c;
    c.digits = _mm512_permutex2var_epi64(first, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), last);
    c.scale = _mm512_srai_epi64(_mm512_slli_epi64(rest, 32), 32);
    c.sign = _mm512_slli_epi64(rest, 63 - 40);
    c.present = static_cast<__mmask8>((1U << in_group) - 1);
    c.kept = _mm512_mask_cmpeq_epi64_mask(c.present, _mm512_and_si512(_mm512_srli_epi64(rest, 32), splat(0xFF)),
                                          splat(static_cast<long long>(cell_form::decimal)));
    return c;
}

// Writes cells[0, count) at P digits, each followed by a tab: kept
// decimals rounded from their own digits, doubles by the direct route,
// `other` writing what neither rounds.
template <int P>
RASTEX_AVX512 char* format_cells_lanes(char* out, const grid_cell* cells, std::size_t count, cell_writer other)
{
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t in_group = count - i >= 8 ? 8 : count - i;
        const cell_lanes c = load_cells(cells + i, in_group);
        __m512i sign = c.sign;
        rounded r = round_eight_kept<P>(c.digits, c.scale, c.kept);
        const auto doubles = static_cast<__mmask8>(c.present & ~c.kept);
        if (doubles != 0) {
            // Doubles among them, as the no-data marker among 17-digit
            // cells: the direct route's lanes for those, a double's sign
            // its own.
            const __m512i magnitude = _mm512_and_si512(c.digits, splat(~static_cast<long long>(sign_bit)));
            const rounded d = round_eight_doubles<P>(magnitude, doubles);
            r = {_mm512_mask_blend_epi64(doubles, r.t, d.t), _mm512_mask_blend_epi64(doubles, r.x, d.x),
                 static_cast<__mmask8>(r.ready | d.ready)};
            sign = _mm512_mask_blend_epi64(doubles, sign, c.digits);
        }
        out = write_eight<P>(out, r, sign, in_group, [&](char* o, std::size_t k) { return other(o, cells[i + k]); });
    }
    return out;
}

// The doubles of cells[0, count), as cell_value gives them: a kept decimal
// of digits up to 2^53 by one IEEE division or product in the lanes, a
// longer one by cell_value.
RASTEX_AVX512 void cell_values_lanes(const grid_cell* cells, std::size_t count, double* values)
{
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t in_group = count - i >= 8 ? 8 : count - i;
        const cell_lanes c = load_cells(cells + i, in_group);
        const __mmask8 exact = c.kept & _mm512_cmple_epu64_mask(c.digits, splat(1LL << 53));
        const __m512d d = _mm512_cvtepu64_pd(c.digits);
        const __m512d power = _mm512_castsi512_pd(table_lanes<7>(exact_powers_of_ten, _mm512_abs_epi64(c.scale)));
        const __m512d magnitude = _mm512_mask_blend_pd(_mm512_cmplt_epi64_mask(c.scale, _mm512_setzero_si512()),
                                                       _mm512_mul_pd(d, power), _mm512_div_pd(d, power));
        const __m512i sign = _mm512_and_si512(c.sign, splat(static_cast<long long>(sign_bit)));
        const __m512i value = _mm512_or_si512(_mm512_castpd_si512(magnitude), sign);
        _mm512_mask_storeu_epi64(values + i, c.present, _mm512_mask_blend_epi64(exact, c.digits, value));
        for (auto longer = static_cast<unsigned>(c.kept & ~exact); longer != 0; longer &= longer - 1) {
            const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(longer));
            values[k] = cell_value(cells[k]);
        }
    }
}

// 10 to 17 digits. Texts of up to 17 digits take up to 32 bytes, two
// texts a register; only the fixed form (0 <= x < P, and zeros) is laid
// out here, the other forms go value by value.

// The source bytes of a text: digits 0 to 15 in two words, then digit
// 16, "-", "." and the tab in a third.
inline constexpr int long_minus = 17;
inline constexpr int long_point = 18;
inline constexpr int long_tab = 19;

struct long_digits {
    __m512i word[3];
    __m512i n; // the significant digits
};

template <int P>
RASTEX_AVX512 inline long_digits digits_of_long(__m512i t)
{
    __m512i low;
    __m512i high = divide_by_1e8(t, low);
    __m512i lead = _mm512_setzero_si512();
    if constexpr (P == 17) {
        lead = _mm512_srli_epi64(_mm512_mul_epu32(high, splat(1441151881)), 57); // high / 10^8, high < 10^9
        high = _mm512_sub_epi64(high, _mm512_mul_epu32(lead, splat(100000000)));
    }
    const __m512i h = eight_digits(high);
    const __m512i l = eight_digits(low);
    long_digits d;
    if constexpr (P == 17) {
        d.word[0] = _mm512_or_si512(lead, _mm512_slli_epi64(h, 8));
        d.word[1] = _mm512_or_si512(_mm512_srli_epi64(h, 56), _mm512_slli_epi64(l, 8));
        d.word[2] = _mm512_srli_epi64(l, 56);
    } else if constexpr (P == 16) {
        d.word[0] = h;
        d.word[1] = l;
        d.word[2] = _mm512_setzero_si512();
    } else {
        // t < 10^P: h begins with 16 - P zeros.
        constexpr unsigned dropped = 8 * (16 - P);
        d.word[0] = _mm512_or_si512(_mm512_srli_epi64(h, dropped), _mm512_slli_epi64(l, 64 - dropped));
        d.word[1] = _mm512_srli_epi64(l, dropped);
        d.word[2] = _mm512_setzero_si512();
    }
    d.n = significant(d.word[0]);
    d.n = _mm512_mask_add_epi64(d.n, _mm512_test_epi64_mask(d.word[1], d.word[1]), significant(d.word[1]), splat(8));
    d.n = _mm512_mask_mov_epi64(d.n, _mm512_test_epi64_mask(d.word[2], d.word[2]), splat(17));
    const __m512i zeros = _mm512_set1_epi8('0');
    d.word[0] = _mm512_add_epi8(d.word[0], zeros);
    d.word[1] = _mm512_add_epi8(d.word[1], zeros);
    d.word[2] = _mm512_add_epi64(d.word[2], splat(static_cast<long long>(word_of("0-.\t", 4))));
    return d;
}

// For each byte of a register of two texts, one a 32-byte half: the
// source byte it takes before the point is placed, the point's source
// byte, and the byte's place in its half.
template <int P>
struct long_pattern_constants {
    std::uint8_t base[64];  // the sign, then digit j - 1 at byte j up to P + 1, then the tab
    std::uint8_t point[64]; // the point's source byte
    std::uint8_t place[64]; // 0 to 31, twice
};

template <int P>
constexpr long_pattern_constants<P> make_long_pattern_constants()
{
    long_pattern_constants<P> c{};
    for (int i = 0; i < 64; ++i) {
        const int j = i % 32;
        const int half = i - j;
        const int source = j == 0 ? long_minus : j <= P + 1 ? j - 1 : long_tab;
        c.base[i] = static_cast<std::uint8_t>(half + source);
        c.point[i] = static_cast<std::uint8_t>(half + long_point);
        c.place[i] = static_cast<std::uint8_t>(j);
    }
    return c;
}

template <int P>
inline constexpr long_pattern_constants<P> long_patterns = make_long_pattern_constants<P>();

// The texts of two values in the fixed form, from their source bytes
// (`source`, a text's in each half) and x + 2 of each in every byte of its
// half: the sign, digits 0 to x, the point, the other digits and the tab.
template <int P>
RASTEX_AVX512 inline __m512i fixed_texts(__m512i source, __m512i point_at)
{
    const auto& c = long_patterns<P>;
    const __m512i place = _mm512_loadu_si512(c.place);
    // Bytes 1 to P + 1 hold digits; from x + 3 on, the digit one before.
    constexpr __mmask64 digit_places = ((std::uint64_t{1} << (P + 2)) - 2) * ((std::uint64_t{1} << 32) + 1);
    const __mmask64 after_point = _mm512_mask_cmpgt_epu8_mask(digit_places, place, point_at);
    __m512i index = _mm512_loadu_si512(c.base);
    index = _mm512_mask_sub_epi8(index, after_point, index, _mm512_set1_epi8(1));
    index = _mm512_mask_mov_epi8(index, _mm512_cmpeq_epi8_mask(place, point_at), _mm512_loadu_si512(c.point));
    return _mm512_permutexvar_epi8(index, source);
}

// 8-byte values by the direct route one at a time, their texts in lanes:
// the rounding takes 128-bit products at these precisions, which lanes do
// not have. Zeros are the digits 0 at exponent 0, as round_eight gives them.
template <int P>
RASTEX_AVX512 inline rounded round_eight_direct(const double* values, std::size_t in_group)
{
    static_assert(P >= 10 && P <= 17);
    alignas(64) std::uint64_t t[8] = {};
    alignas(64) std::int64_t x[8] = {};
    unsigned ready = 0;
    for (std::size_t k = 0; k < 8 && k < in_group; ++k) {
        const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(values[k]) & ~sign_bit;
        std::conditional_t<P == 17, decimal17, decimal_digits> d{};
        bool rounds = magnitude == 0;
        if (!rounds) {
            if constexpr (P == 17) {
                rounds = detail::round_direct_17(magnitude, d);
            } else {
                rounds = detail::round_direct<P>(magnitude, d);
            }
        }
        if (rounds) {
            t[k] = d.digits;
            x[k] = d.exponent;
        }
        ready |= static_cast<unsigned>(rounds) << k;
    }
    return {_mm512_load_si512(t), _mm512_load_si512(x), static_cast<__mmask8>(ready)};
}

// Writes the texts of a group of eight (or the last `in_group` values) at
// 10 to 17 digits, each followed by a tab, from their rounding: those of
// the fixed form in lanes, other(out, k) writing value k, and its tab,
// where r leaves it or the form is another.
template <int P, class Other>
RASTEX_AVX512 inline char* write_eight_long(char* out, rounded r, __m512i bits, std::size_t in_group, Other other)
{
    static_assert(P >= 10 && P <= 17);
    // A fixed-form text ends in its tab at byte P + 2 of its half.
    static_assert(P + 2 < 32);
    r.ready &= _mm512_cmpgt_epi64_mask(r.x, splat(-1)) & _mm512_cmpgt_epi64_mask(splat(P), r.x);
    if (r.ready == 0) {
        for (std::size_t k = 0; k < 8 && k < in_group; ++k) {
            out = other(out, k);
        }
        return out;
    }
    const __m512i pairs_low = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i pairs_high = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    const __m512i spread[4] = {_mm512_setr_epi64(0, 1, 8, 0, 2, 3, 9, 0), _mm512_setr_epi64(4, 5, 10, 0, 6, 7, 11, 0),
                               _mm512_setr_epi64(0, 1, 12, 0, 2, 3, 13, 0),
                               _mm512_setr_epi64(4, 5, 14, 0, 6, 7, 15, 0)};
    const long_digits d = digits_of_long<P>(r.t);
    // The bytes each text keeps: its sign, its digits up to the last
    // significant one or the last whole one, the point where a digit
    // follows it, and the tab.
    const __m512i whole = _mm512_add_epi64(r.x, splat(1));
    const __m512i end = _mm512_mask_blend_epi64(_mm512_cmpgt_epi64_mask(d.n, whole), _mm512_add_epi64(whole, splat(1)),
                                                _mm512_add_epi64(d.n, splat(2)));
    const __m512i keep = _mm512_or_si512(
        _mm512_or_si512(_mm512_sub_epi64(_mm512_sllv_epi64(splat(1), end), splat(2)), splat(1LL << (P + 2))),
        _mm512_srli_epi64(bits, 63));
    alignas(32) std::uint64_t keep_pairs[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(keep_pairs), _mm512_cvtepi64_epi32(keep));

    const __m512i low_pairs = _mm512_permutex2var_epi64(d.word[0], pairs_low, d.word[1]);
    const __m512i high_pairs = _mm512_permutex2var_epi64(d.word[0], pairs_high, d.word[1]);
    const __m512i point_at = _mm512_add_epi64(r.x, splat(2));
    __m512i text[4];
    for (int k = 0; k < 4; ++k) {
        // Byte 0 of lane 2k in the first half of register k, of lane 2k + 1 in the second.
        const __m512i lane_byte = _mm512_mask_blend_epi64(0xF0, _mm512_set1_epi8(static_cast<char>(16 * k)),
                                                          _mm512_set1_epi8(static_cast<char>(16 * k + 8)));
        const __m512i source = _mm512_permutex2var_epi64(k < 2 ? low_pairs : high_pairs, spread[k], d.word[2]);
        text[k] = fixed_texts<P>(source, _mm512_permutexvar_epi8(lane_byte, point_at));
    }
    if (r.ready == 0xFF) {
        for (int k = 0; k < 4; ++k) {
            _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep_pairs[k], text[k]));
            out += std::popcount(keep_pairs[k]);
        }
        return out;
    }
    alignas(64) char slots[256];
    for (std::size_t k = 0; k < 4; ++k) {
        _mm512_store_si512(slots + 64 * k, text[k]);
    }
    for (std::size_t k = 0; k < 8 && k < in_group; ++k) {
        if ((r.ready >> k) & 1) {
            const auto kept = static_cast<__mmask32>(keep_pairs[k / 2] >> (32 * (k % 2)));
            const __m256i slot = _mm256_load_si256(reinterpret_cast<const __m256i*>(slots + 32 * k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_maskz_compress_epi8(kept, slot));
            out += std::popcount(kept);
        } else {
            out = other(out, k);
        }
    }
    return out;
}

// Writes values[0, count) at P digits (10 to 17), each followed by a tab:
// widened 4-byte values from their table rows, or 8-byte values by the
// direct route, `other` writing what neither rounds and the texts of
// other forms than the fixed one.
template <int P, bool widened>
RASTEX_AVX512 char* format_avx512_long(char* out, const double* values, std::size_t count, std::int32_t p,
                                       value_writer other)
{
    for (std::size_t i = 0; i < count; i += 8) {
        const std::size_t in_group = count - i >= 8 ? 8 : count - i;
        const auto present = static_cast<__mmask8>((1U << in_group) - 1);
        const __m512i bits = _mm512_maskz_loadu_epi64(present, values + i);
        const __m512i magnitude = _mm512_and_si512(bits, splat(~static_cast<long long>(sign_bit)));
        const rounded r = widened ? round_eight<P>(magnitude, present, window_guess(values + i))
                                  : round_eight_direct<P>(values + i, in_group);
        out = write_eight_long<P>(out, r, bits, in_group, [&](char* o, std::size_t k) {
            o = other(o, values[i + k], p);
            *o = '\t';
            return o + 1;
        });
    }
    return out;
}

} // namespace

char* format_values_avx512(char* out, const double* values, std::size_t count, int precision, std::int32_t p,
                           value_writer other)
{
    switch (precision) {
    case 1: return format_avx512<1, true>(out, values, count, p, other);
    case 2: return format_avx512<2, true>(out, values, count, p, other);
    case 3: return format_avx512<3, true>(out, values, count, p, other);
    case 4: return format_avx512<4, true>(out, values, count, p, other);
    case 5: return format_avx512<5, true>(out, values, count, p, other);
    case 6: return format_avx512<6, true>(out, values, count, p, other);
    case 7: return format_avx512<7, true>(out, values, count, p, other);
    case 8: return format_avx512<8, true>(out, values, count, p, other);
    case 9: return format_avx512<9, true>(out, values, count, p, other);
    case 10: return format_avx512_long<10, true>(out, values, count, p, other);
    case 11: return format_avx512_long<11, true>(out, values, count, p, other);
    case 12: return format_avx512_long<12, true>(out, values, count, p, other);
    case 13: return format_avx512_long<13, true>(out, values, count, p, other);
    case 14: return format_avx512_long<14, true>(out, values, count, p, other);
    case 15: return format_avx512_long<15, true>(out, values, count, p, other);
    case 16: return format_avx512_long<16, true>(out, values, count, p, other);
    default: return format_avx512_long<17, true>(out, values, count, p, other);
    }
}

char* format_doubles_avx512(char* out, const double* values, std::size_t count, int precision, std::int32_t p,
                            value_writer other)
{
    switch (precision) {
    case 1: return format_avx512<1, false>(out, values, count, p, other);
    case 2: return format_avx512<2, false>(out, values, count, p, other);
    case 3: return format_avx512<3, false>(out, values, count, p, other);
    case 4: return format_avx512<4, false>(out, values, count, p, other);
    case 5: return format_avx512<5, false>(out, values, count, p, other);
    case 6: return format_avx512<6, false>(out, values, count, p, other);
    case 7: return format_avx512<7, false>(out, values, count, p, other);
    case 8: return format_avx512<8, false>(out, values, count, p, other);
    case 9: return format_avx512<9, false>(out, values, count, p, other);
    case 10: return format_avx512_long<10, false>(out, values, count, p, other);
    case 11: return format_avx512_long<11, false>(out, values, count, p, other);
    case 12: return format_avx512_long<12, false>(out, values, count, p, other);
    case 13: return format_avx512_long<13, false>(out, values, count, p, other);
    case 14: return format_avx512_long<14, false>(out, values, count, p, other);
    case 15: return format_avx512_long<15, false>(out, values, count, p, other);
    case 16: return format_avx512_long<16, false>(out, values, count, p, other);
    default: return format_avx512_long<17, false>(out, values, count, p, other);
    }
}

char* format_cells_avx512(char* out, const grid_cell* cells, std::size_t count, int precision, cell_writer other)
{
    switch (precision) {
    case 1: return format_cells_lanes<1>(out, cells, count, other);
    case 2: return format_cells_lanes<2>(out, cells, count, other);
    case 3: return format_cells_lanes<3>(out, cells, count, other);
    case 4: return format_cells_lanes<4>(out, cells, count, other);
    case 5: return format_cells_lanes<5>(out, cells, count, other);
    case 6: return format_cells_lanes<6>(out, cells, count, other);
    case 7: return format_cells_lanes<7>(out, cells, count, other);
    case 8: return format_cells_lanes<8>(out, cells, count, other);
    default: return format_cells_lanes<9>(out, cells, count, other);
    }
}

void cell_values_avx512(const grid_cell* cells, std::size_t count, double* values)
{
    cell_values_lanes(cells, count, values);
}

#endif

} // namespace rastex
