// AVX2's primitives over 128-bit lanes of bytes: two lanes a register,
// masks as registers of 0 and 0xFF bytes (or of 64-bit words). Included
// inside an AVX2 target region and a namespace of its own, with
// <immintrin.h> and <cstdint> included before.
struct byte_lanes {
    static constexpr int lanes = 2;
    static constexpr unsigned all_lanes = 0x3; // a bit a lane, in word_bits
    using bytes = __m256i;
    using mask = __m256i;      // 0 or 0xFF a byte
    using word_mask = __m256i; // 0 or all ones a 64-bit word

    // Lane i from the 16 bytes at base + offset[i].
    template <class Offset>
    static bytes load(const char* base, const Offset* offset)
    {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(base + offset[1]),
                                   reinterpret_cast<const __m128i*>(base + offset[0]));
    }
    // Lane i from row[index[i]], rows of 16 bytes.
    static bytes load_rows(const std::uint8_t (*row)[16], const std::size_t* index)
    {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row[index[1]]),
                                   reinterpret_cast<const __m128i*>(row[index[0]]));
    }
    // The 16 bytes at `row` in every lane.
    static bytes lane_bytes(const std::uint8_t* row)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    }
    static bytes splat8(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static bytes splat64(std::uint64_t w) { return _mm256_set1_epi64x(static_cast<long long>(w)); }
    static bytes zero() { return _mm256_setzero_si256(); }

    static bytes shuffle(bytes v, bytes index) { return _mm256_shuffle_epi8(v, index); }
    static bytes sub8(bytes a, bytes b) { return _mm256_sub_epi8(a, b); }
    static bytes and_bytes(bytes a, bytes b) { return _mm256_and_si256(a, b); }
    static bytes or_bytes(bytes a, bytes b) { return _mm256_or_si256(a, b); }
    template <int n>
    static bytes shift_lanes_down(bytes v)
    {
        return _mm256_bsrli_epi128(v, n);
    }
    template <int n>
    static bytes shift_lanes_up(bytes v)
    {
        return _mm256_bslli_epi128(v, n);
    }

    static mask eq8(bytes a, bytes b) { return _mm256_cmpeq_epi8(a, b); }
    static mask at_most_u8(bytes a, bytes b) { return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), b); } // a <= b
    static mask sign_clear(bytes a) { return _mm256_cmpgt_epi8(a, _mm256_set1_epi8(-1)); }
    static mask mask_and(mask a, mask b) { return _mm256_and_si256(a, b); }
    static mask mask_or(mask a, mask b) { return _mm256_or_si256(a, b); }
    static mask mask_and_not(mask a, mask b) { return _mm256_andnot_si256(b, a); } // a and not b
    static bool none(mask m) { return _mm256_testz_si256(m, m) != 0; }
    static std::uint64_t mask_bits(mask m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
    static bytes select(mask m, bytes v) { return _mm256_and_si256(m, v); }
    static bytes blend(mask m, bytes if_set, bytes if_clear) { return _mm256_blendv_epi8(if_clear, if_set, m); }

    // Per 64-bit word.
    static bytes sum_bytes(bytes v) { return _mm256_sad_epu8(v, _mm256_setzero_si256()); }
    static bytes add64(bytes a, bytes b) { return _mm256_add_epi64(a, b); }
    static bytes sub64(bytes a, bytes b) { return _mm256_sub_epi64(a, b); }
    template <int n>
    static bytes shl64(bytes v)
    {
        return _mm256_slli_epi64(v, n);
    }
    template <int n>
    static bytes shr64(bytes v)
    {
        return _mm256_srli_epi64(v, n);
    }
    static bytes mul_u32(bytes a, bytes b) { return _mm256_mul_epu32(a, b); }
    static word_mask word_eq(bytes a, bytes b) { return _mm256_cmpeq_epi64(a, b); }
    static word_mask word_above(bytes a, bytes b) { return _mm256_cmpgt_epi64(a, b); } // below 2^63
    static bytes word_blend(word_mask m, bytes if_set, bytes if_clear)
    {
        return _mm256_blendv_epi8(if_clear, if_set, m);
    }
    static unsigned word_bits(word_mask m) // bit i for the low word of lane i
    {
        const auto w = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(m)));
        return (w & 1) | (w >> 1 & 2);
    }
    // Lane i: the low words of a and of b.
    static bytes low_words(bytes a, bytes b) { return _mm256_unpacklo_epi64(a, b); }

    // Multiply-adds of digits: pairs of bytes to 16 bits, pairs of those to
    // 32, 32-bit words packed to 16 bits within each lane.
    static bytes madd_bytes(bytes v, bytes weights) { return _mm256_maddubs_epi16(v, weights); }
    static bytes madd_halves(bytes v, bytes weights) { return _mm256_madd_epi16(v, weights); }
    static bytes pack_words(bytes v) { return _mm256_packus_epi32(v, v); }

    template <class T>
    static void store(T* out, bytes v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
};
