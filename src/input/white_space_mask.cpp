#include "input/white_space_mask.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(RASTEX_PORTABLE_ONLY)
#define RASTEX_AVX2_MASK 1
#include <immintrin.h>
#endif

namespace rastex {

std::uint64_t white_space_mask_portable(const char* p)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high = 0x8080808080808080;
    std::uint64_t mask = 0;
    for (int k = 0; k < mask_block / 8; ++k) {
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

#ifdef RASTEX_AVX2_MASK

bool white_space_mask_avx2_runs()
{
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs;
}

// Tab to carriage return are 9 to 13: below 5 after taking 9 away, as
// unsigned bytes, which min tells.
__attribute__((target("avx2"))) inline std::uint32_t white_space_half(const char* q)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i from_tab = _mm256_sub_epi8(v, _mm256_set1_epi8('\t'));
    const __m256i in_range = _mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, _mm256_set1_epi8('\r' - '\t')), from_tab);
    const __m256i white = _mm256_or_si256(in_range, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(white));
}

__attribute__((target("avx2"))) std::uint64_t white_space_mask_avx2(const char* p)
{
    return white_space_half(p) | std::uint64_t{white_space_half(p + 32)} << 32;
}

#else

bool white_space_mask_avx2_runs()
{
    return false;
}

std::uint64_t white_space_mask_avx2(const char* p)
{
    return white_space_mask_portable(p);
}

#endif

white_space_masker chosen_white_space_mask()
{
    return white_space_mask_avx2_runs() ? white_space_mask_avx2 : white_space_mask_portable;
}

} // namespace rastex
