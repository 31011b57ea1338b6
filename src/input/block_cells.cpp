#include "input/block_cells.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "input/decimal_syntax.h"
#include "input/decimal_value.h"
#include "simd/targets_built.h"

#ifdef RASTEX_X86_ROUTES
#define RASTEX_BLOCK_ROUTES 1
#include <immintrin.h>

#include "simd/target_region.h"
// Only the code in the target regions below uses the vector
// instructions; the rest of the program is compiled for any x86-64.
#endif
#ifdef RASTEX_NEON_ROUTES
#define RASTEX_BLOCK_ROUTES 1
#include <arm_neon.h>
#endif

namespace rastex {

namespace {

// The cell of what the scan found: the digits kept where they may be, else
// the double.
inline bool make_cell(const window_digits& d, bool negative, grid_cell& cell)
{
    if (d.mantissa != 0 && d.mantissa < kept_digits_end) {
        cell = {d.mantissa, -static_cast<std::int32_t>(d.fraction_digits), cell_form::decimal, negative};
        return true;
    }
    double value;
    if (!fast_decimal_value(d, 0, value)) {
        return false;
    }
    cell = binary_cell(negative ? -value : value);
    return true;
}

// A cell of `length` bytes at p that is a plain decimal (an optional
// minus, digits, an optional point and digits, at most 19 digits), with
// eight bytes readable after it: its cell, or false for any other text,
// which the scan of one number at a time takes.
bool convert_plain_cell(const char* p, std::size_t length, grid_cell& cell)
{
    const char* const stop = p + length;
    const bool negative = *p == '-';
    const char* q = p + (negative ? 1 : 0);
    window_digits d;
    std::uint32_t v;
    int n;
    while ((n = leading_digits(q, v)) != 0) {
        d.whole_digits(v, n);
        q += n;
        if (n < 8 || d.digit_count > 19) {
            break;
        }
    }
    if (*q == '.' && q != stop) {
        ++q;
        while ((n = leading_digits(q, v)) != 0) {
            d.fraction_digits_of(v, n);
            q += n;
            if (n < 8 || d.digit_count > 19) {
                break;
            }
        }
    }
    return q == stop && d.any() && d.digit_count <= 19 && make_cell(d, negative, cell);
}

// Where the cells of a chunk of text start and end, as offsets from the
// chunk's start, found block by block from the white space masks: the
// k-th start and the k-th end are those of the k-th cell, the last start
// without an end that of a cell the chunk cuts.
struct cell_bounds {
    std::uint8_t start[cell_chunk + cell_block]; // room for a whole block's store past the last
    std::uint8_t end[cell_chunk + cell_block];
    int starts = 0;
    int ends = 0;
};
static_assert(cell_chunk <= 256, "offsets are bytes");

// The offsets of the set bits of `bits`, each plus `base`, stored from
// `to`; how many.
inline int bit_offsets_portable(std::uint64_t bits, int base, std::uint8_t* to)
{
    int n = 0;
    for (; bits != 0; bits &= bits - 1) {
        to[n++] = static_cast<std::uint8_t>(base + std::countr_zero(bits));
    }
    return n;
}

// The cells of a chunk by words, one at a time: the conversion of the
// routes without vector cells.
struct word_cells {
    static std::size_t convert(const char* at, const cell_bounds& b, std::size_t k, std::size_t cells, grid_cell* row)
    {
        while (k < cells &&
               convert_plain_cell(at + b.start[k], static_cast<std::size_t>(b.end[k] - b.start[k]), row[k])) {
            ++k;
        }
        return k;
    }
};

// Takes no cell: the Other of routes whose cells already go by words.
inline bool no_cell(const char*, std::size_t, grid_cell&)
{
    return false;
}

// The chunks' loop, the same for every route: Mask gives a block's white
// space, Offsets the places of a mask's bits, cells_of.convert the cells
// k to `cells` of a chunk up to the first it leaves (returning its index),
// and Other a cell that it leaves. Finding every cell of a chunk first,
// without a branch a cell, and then converting them one after another
// leaves one loop exit to mispredict a chunk. Inlined into each route's
// function, so that a route's instructions serve its whole loop.
template <std::uint64_t (*Mask)(const char*), int (*Offsets)(std::uint64_t, int, std::uint8_t*), class Cells,
          bool (*Other)(const char*, std::size_t, grid_cell&)>
[[gnu::always_inline]] inline std::size_t read_blocks(const char*& p, const char* end, grid_cell* row, std::size_t j,
                                                      std::size_t stop, const Cells& cells_of)
{
    const char* at = p;
    cell_bounds b;
    while (j < stop && end - at >= block_room) {
        // at is a cell's start or white space: before it, as if white space.
        std::uint64_t white_before = 1;
        b.starts = 0;
        b.ends = 0;
        for (int block = 0; block < cell_chunk; block += cell_block) {
            const std::uint64_t white = Mask(at + block);
            const std::uint64_t after_white = white << 1 | white_before;
            b.starts += Offsets(~white & after_white, block, b.start + b.starts);
            b.ends += Offsets(white & ~after_white, block, b.end + b.ends);
            white_before = white >> 63;
        }
        if (b.ends == 0 && b.starts != 0 && b.start[0] == 0) {
            break; // a cell as long as the chunk
        }
        const auto cells = static_cast<std::size_t>(b.ends) < stop - j ? static_cast<std::size_t>(b.ends) : stop - j;
        for (std::size_t k = 0;; ++k) {
            k = cells_of.convert(at, b, k, cells, row + j);
            if (k == cells) {
                break;
            }
            if (!Other(at + b.start[k], static_cast<std::size_t>(b.end[k] - b.start[k]), row[j + k])) {
                p = at + b.start[k];
                return j + k;
            }
        }
        j += cells;
        if (j == stop) {
            p = at + b.end[cells - 1];
            return j;
        }
        // The next chunk from the cell that this one cuts, if any.
        at += b.starts > b.ends ? b.start[b.ends] : cell_chunk;
    }
    p = at;
    return j;
}

// Bit i is set when p[i] is white space (text_chars.h), i < 64, from
// eight words.
std::uint64_t white_space_mask_portable(const char* p)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high = 0x8080808080808080;
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < cell_block / 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + 8 * k, sizeof w);
        // On the low seven bits of each byte, so that no sum carries into
        // the next byte; a byte with its high bit set is no white space.
        const std::uint64_t low = w & ~high;
        const std::uint64_t from_tab = (low + (0x80 - '\t') * ones) & ~(low + (0x80 - '\r' - 1) * ones);
        const std::uint64_t not_space = (low ^ (' ' * ones)) + 0x7F * ones;
        const std::uint64_t space = (from_tab | ~not_space) & ~w & high;
        // The high bits, one a byte, gathered into the top byte of the product.
        mask |= (((space >> 7) * 0x0102040810204080) >> 56) << (8 * k);
    }
    return mask;
}

std::size_t read_blocks_words(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    // The masks take byte k of a word as bit k: on other processors every
    // cell is left to the scan of one number at a time.
    if constexpr (std::endian::native != std::endian::little) {
        return j;
    }
    return read_blocks<white_space_mask_portable, bit_offsets_portable, word_cells, no_cell>(p, end, row, j, stop,
                                                                                             word_cells{});
}

#ifdef RASTEX_BLOCK_ROUTES

// For each length n up to 16, the byte shuffle that puts the first n
// bytes of a register in reverse order, and clears the others.
struct reversals {
    alignas(16) std::uint8_t index[17][16];
};

constexpr reversals make_reversals()
{
    reversals r{};
    for (int n = 0; n <= 16; ++n) {
        for (int i = 0; i < 16; ++i) {
            r.index[n][i] = static_cast<std::uint8_t>(i < n ? n - 1 - i : 0x80);
        }
    }
    return r;
}

inline constexpr reversals reversal_of = make_reversals();

#endif

#ifdef RASTEX_X86_ROUTES

// Each target's code: its primitives, the generic lane cells over them,
// and what the target does in its own way.
RASTEX_TARGET_REGION("avx2")
namespace avx2 {

#include "simd/byte_lanes_avx2.h"

#include "input/lane_cells_generic.h"

// Tab to carriage return are 9 to 13: below 5 after taking 9 away, as
// unsigned bytes, which min tells.
inline std::uint32_t white_space_half(const char* q)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i from_tab = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
    const __m256i in_range = _mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, _mm256_set1_epi8('\r' - '\t')), from_tab);
    const __m256i white = _mm256_or_si256(in_range, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(white));
}

inline std::uint64_t white_space_mask(const char* p)
{
    return white_space_half(p) | std::uint64_t{white_space_half(p + 32)} << 32;
}

// A cell of 17 to 24 bytes in a 32-byte register, in its own order: the
// minus and the point taken out as zeros, the digits before the point
// moved on one place over it, so that the digits stand in bytes 0 to 23
// with leading zeros and 24 - length zeros after them. Three groups of
// eight make the number times 10^(24 - length), which the last group
// gives back.
bool convert_long(const char* p, std::size_t length, grid_cell& cell)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                           22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i in_cell = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(length)), place);
    const __m256i values = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __m256i digit_bytes =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(values, _mm256_set1_epi8(9)), _mm256_set1_epi8(9)), in_cell);
    const auto digits = static_cast<std::uint32_t>(_mm256_movemask_epi8(digit_bytes));
    const auto point = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'))));
    const auto cell_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(in_cell));
    const std::uint32_t minus = *p == '-' ? 1 : 0;
    const int n = std::popcount(digits);
    const std::uint32_t cell_point = point & cell_bits;
    if ((digits | cell_point | minus) != cell_bits || (cell_point & (cell_point - 1)) != 0 || n == 0 || n > 19) {
        return false;
    }
    // Bytes up to the point take the byte before them (a zero at byte 0).
    const __m256i kept = _mm256_and_si256(values, digit_bytes);
    const __m256i moved = _mm256_alignr_epi8(kept, _mm256_permute2x128_si256(kept, kept, 0x08), 15);
    const int point_at = cell_point != 0 ? std::countr_zero(cell_point) : -1;
    const __m256i up_to_point = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(point_at + 1)), place);
    const __m256i packed = _mm256_blendv_epi8(kept, moved, up_to_point);
    const __m256i pairs = _mm256_maddubs_epi16(packed, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    const auto first = static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 0));
    const auto second = static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 1));
    const auto third = static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 4));
    const auto zeros = static_cast<int>(24 - length);
    window_digits d;
    d.mantissa = first * pow10_table[16 - zeros] + second * pow10_table[8 - zeros] +
                 third / static_cast<std::uint32_t>(pow10_table[zeros]);
    d.digit_count = n;
    d.fraction_digits = point_at < 0 ? 0 : std::popcount(digits >> point_at);
    return make_cell(d, minus != 0, cell);
}

// A cell that the lanes leave: of 17 to 24 bytes by the register above,
// others by words.
bool one_cell(const char* p, std::size_t length, grid_cell& cell)
{
    if (length > 16 && length <= 24) {
        return convert_long(p, length, cell);
    }
    return convert_plain_cell(p, length, cell);
}

std::size_t read_blocks_avx2(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return read_blocks<white_space_mask, bit_offsets_portable, lane_cell_reader<one_cell>, no_cell>(
        p, end, row, j, stop, lane_cell_reader<one_cell>{});
}

} // namespace avx2
RASTEX_TARGET_REGION_END

RASTEX_TARGET_REGION("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")
namespace avx512 {

#include "simd/byte_lanes_avx512.h"

#include "input/lane_cells_generic.h"

inline std::uint64_t white_space_mask(const char* p)
{
    const __m512i v = _mm512_loadu_si512(p);
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('\t')), _mm512_set1_epi8('\r' - '\t' + 1)) |
           _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
}

// A cell of 17 to 32 bytes in a 32-byte register, in its own order:
// the digits packed by a byte compress and moved to end at byte 24,
// three groups of eight.
bool convert_long(const char* p, std::size_t length, grid_cell& cell)
{
    const auto in_cell = static_cast<__mmask32>((std::uint64_t{1} << length) - 1);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i values = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
    const __mmask32 digits = _mm256_mask_cmplt_epu8_mask(in_cell, values, _mm256_set1_epi8(10));
    const __mmask32 point = _mm256_mask_cmpeq_epi8_mask(in_cell, v, _mm256_set1_epi8('.'));
    const __mmask32 minus = _mm256_mask_cmpeq_epi8_mask(1, v, _mm256_set1_epi8('-'));
    const int n = std::popcount(digits);
    if ((digits | point | minus) != in_cell || (point & (point - 1)) != 0 || n == 0 || n > 19) {
        return false;
    }
    const __m256i packed = _mm256_maskz_compress_epi8(digits, values);
    const auto at_end = static_cast<__mmask32>(((1U << n) - 1) << (24 - n));
    const __m256i aligned = _mm256_maskz_expand_epi8(at_end, packed);
    const __m256i pairs = _mm256_maddubs_epi16(aligned, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    // Within each 16-byte half: groups 0 and 1, then 2 (and 3, zero).
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    const auto first = static_cast<std::uint64_t>(_mm256_extract_epi64(eights, 0));
    const auto last = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_extract_epi32(eights, 4)));
    window_digits d;
    d.mantissa = ((first & 0xFFFFFFFF) * 100000000 + (first >> 32)) * 100000000 + last;
    d.digit_count = n;
    d.fraction_digits = std::popcount(digits & ~((point << 1) - 1));
    return make_cell(d, minus != 0, cell);
}

// A cell of up to 16 bytes in one register, its bytes reversed so that
// the cell ends at byte 16 - length with its units digit: packed by a
// byte compress, each digit stands at its own place, byte i at 10^i,
// with zeros above.
bool one_cell(const char* p, std::size_t length, grid_cell& cell)
{
    if (length > 16) {
        return length <= 32 && convert_long(p, length, cell);
    }
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
    const auto in_cell = static_cast<__mmask16>(0xFFFF0000U >> length);
    const __m128i values = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __mmask16 digits = _mm_mask_cmplt_epu8_mask(in_cell, values, _mm_set1_epi8(10));
    const __mmask16 point = _mm_mask_cmpeq_epi8_mask(in_cell, v, _mm_set1_epi8('.'));
    const __mmask16 minus = _mm_mask_cmpeq_epi8_mask(0x8000, v, _mm_set1_epi8('-'));
    if ((digits | point | minus) != in_cell || (point & (point - 1)) != 0 || digits == 0) {
        return false;
    }
    const __m128i packed = _mm_maskz_compress_epi8(digits, values);
    const __m128i pairs = _mm_maddubs_epi16(packed, _mm_set1_epi16(0x0A01));                           // 1, 10
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00640001));                           // 1, 100
    const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x27100001)); // 1, 10^4
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    // The digits after the point are those below it here.
    const auto below_point = static_cast<unsigned>(point) - (point != 0 ? 1U : 0U);
    window_digits d;
    d.mantissa = (both >> 32) * 100000000 + (both & 0xFFFFFFFF);
    d.digit_count = std::popcount(static_cast<unsigned>(digits));
    d.fraction_digits = std::popcount(static_cast<unsigned>(digits) & below_point);
    return make_cell(d, minus != 0, cell);
}

// The offsets by a byte compress of the bytes 0 to 63, and one store.
inline int bit_offsets(std::uint64_t bits, int base, std::uint8_t* to)
{
    const __m512i offsets = _mm512_add_epi8(
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                        39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                        15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
        _mm512_set1_epi8(static_cast<char>(base)));
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(bits, offsets));
    return static_cast<int>(std::popcount(bits));
}

std::size_t read_blocks_avx512(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return read_blocks<white_space_mask, bit_offsets, lane_cell_reader<one_cell>, convert_plain_cell>(
        p, end, row, j, stop, lane_cell_reader<one_cell>{});
}

} // namespace avx512
RASTEX_TARGET_REGION_END

#endif

#ifdef RASTEX_NEON_ROUTES

// NEON by the generic stages alone: the block's mask from the lanes, and
// the cells that the lanes leave by words.
namespace neon {

#include "simd/byte_lanes_neon.h"

#include "input/lane_cells_generic.h"

std::size_t read_blocks_neon(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return read_blocks<white_space_mask_lanes, bit_offsets_portable, lane_cell_reader<convert_plain_cell>, no_cell>(
        p, end, row, j, stop, lane_cell_reader<convert_plain_cell>{});
}

} // namespace neon

#endif

} // namespace

std::size_t read_blocks_portable(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return read_blocks_words(p, end, row, j, stop);
}

#ifdef RASTEX_X86_ROUTES
std::size_t read_blocks_avx2(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return avx2::read_blocks_avx2(p, end, row, j, stop);
}

std::size_t read_blocks_avx512(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return avx512::read_blocks_avx512(p, end, row, j, stop);
}
#endif

#ifdef RASTEX_NEON_ROUTES
std::size_t read_blocks_neon(const char*& p, const char* end, grid_cell* row, std::size_t j, std::size_t stop)
{
    return neon::read_blocks_neon(p, end, row, j, stop);
}
#endif

} // namespace rastex
