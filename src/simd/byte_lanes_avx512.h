// AVX-512's primitives over 128-bit lanes of bytes: four lanes a
// register, masks in mask registers, a bit a byte (or a 64-bit word).
// Included inside an AVX-512 target region and a namespace of its own,
// with <immintrin.h> and <cstdint> included before.
struct byte_lanes {
    static constexpr int lanes = 4;
    // What word_bits gives when the low word of all four lanes is set.
    static constexpr unsigned all_lanes = 0xF;
    using bytes = __m512i;
    using mask = __mmask64;     // a bit a byte
    using word_mask = __mmask8; // a bit a 64-bit word

    template <class Offset>
    static bytes load(const char* base, const Offset* offset)
    {
        // The cast leaves the upper three lanes undefined, and the inserts below fill each of
        // them. All 16 bytes at each offset must be readable; no alignment is needed.
        bytes v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset[0])));
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset[1])), 1);
        v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset[2])), 2);
        return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + offset[3])), 3);
    }
    static bytes load_rows(const std::uint8_t (*row)[16], const std::size_t* index)
    {
        // An aligned load, which faults off a 16-byte boundary: the table of rows must be aligned
        // to 16, though the AVX2 primitive takes any address.
        bytes v = _mm512_castsi128_si512(_mm_load_si128(reinterpret_cast<const __m128i*>(row[index[0]])));
        v = _mm512_inserti32x4(v, _mm_load_si128(reinterpret_cast<const __m128i*>(row[index[1]])), 1);
        v = _mm512_inserti32x4(v, _mm_load_si128(reinterpret_cast<const __m128i*>(row[index[2]])), 2);
        return _mm512_inserti32x4(v, _mm_load_si128(reinterpret_cast<const __m128i*>(row[index[3]])), 3);
    }
    static bytes lane_bytes(const std::uint8_t* row)
    {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    }
    static bytes splat8(std::uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
    static bytes splat64(std::uint64_t w) { return _mm512_set1_epi64(static_cast<long long>(w)); }
    static bytes zero() { return _mm512_setzero_si512(); }

    // An index picks from its own lane by its low four bits; an index byte with its top bit set
    // gives 0.
    static bytes shuffle(bytes v, bytes index) { return _mm512_shuffle_epi8(v, index); }
    static bytes sub8(bytes a, bytes b) { return _mm512_sub_epi8(a, b); }
    static bytes and_bytes(bytes a, bytes b) { return _mm512_and_si512(a, b); }
    static bytes or_bytes(bytes a, bytes b) { return _mm512_or_si512(a, b); }
    template <int n>
    static bytes shift_lanes_down(bytes v)
    {
        // Each lane shifts by itself: zeros come in at its top and no byte crosses into the next
        // lane. The count has to be a compile-time constant, hence the template.
        return _mm512_bsrli_epi128(v, n);
    }
    template <int n>
    static bytes shift_lanes_up(bytes v)
    {
        return _mm512_bslli_epi128(v, n);
    }

    static mask eq8(bytes a, bytes b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static mask at_most_u8(bytes a, bytes b) { return _mm512_cmple_epu8_mask(a, b); }
    // The mask collects the top bit of each byte, so its complement marks the bytes below 0x80.
    static mask sign_clear(bytes a) { return ~_mm512_movepi8_mask(a); }
    static mask mask_and(mask a, mask b) { return a & b; }
    static mask mask_or(mask a, mask b) { return a | b; }
    static mask mask_and_not(mask a, mask b) { return a & ~b; }
    static bool none(mask m) { return m == 0; }
    // Lane i has bits 16 * i to 16 * i + 15, so all 64 bits are in use, where two lanes fill only
    // the low 32.
    static std::uint64_t mask_bits(mask m) { return m; }
    static bytes select(mask m, bytes v) { return _mm512_maskz_mov_epi8(m, v); }
    // The intrinsic takes the operand for clear bits first, so the two are passed in swapped
    // order.
    static bytes blend(mask m, bytes if_set, bytes if_clear) { return _mm512_mask_blend_epi8(m, if_clear, if_set); }

    // Against zero, the sum of absolute differences is the plain sum of a word's eight bytes, at
    // most 8 * 255 = 2040.
    static bytes sum_bytes(bytes v) { return _mm512_sad_epu8(v, _mm512_setzero_si512()); }
    static bytes add64(bytes a, bytes b) { return _mm512_add_epi64(a, b); }
    static bytes sub64(bytes a, bytes b) { return _mm512_sub_epi64(a, b); }
    template <int n>
    static bytes shl64(bytes v)
    {
        return _mm512_slli_epi64(v, n);
    }
    template <int n>
    static bytes shr64(bytes v)
    {
        return _mm512_srli_epi64(v, n);
    }
    // Only the low 32 bits of each word are multiplied, giving a full 64-bit product; the high
    // halves are ignored.
    static bytes mul_u32(bytes a, bytes b) { return _mm512_mul_epu32(a, b); }
    static word_mask word_eq(bytes a, bytes b) { return _mm512_cmpeq_epi64_mask(a, b); }
    // Unsigned over the full range, while the AVX2 comparison is signed: code shared by both must
    // keep its words below 2^63.
    static word_mask word_above(bytes a, bytes b) { return _mm512_cmpgt_epu64_mask(a, b); }
    static bytes word_blend(word_mask m, bytes if_set, bytes if_clear)
    {
        return _mm512_mask_blend_epi64(m, if_clear, if_set);
    }
    static unsigned word_bits(word_mask m)
    {
        const unsigned w = m;
        // The low words of the lanes are at bits 0, 2, 4 and 6, and move to bits 0 to 3. For w =
        // 0x45 (bits 0, 2 and 6) the terms are 1, 2, 0 and 8, so lanes 0, 1 and 3 are set.
        return (w & 1) | (w >> 1 & 2) | (w >> 2 & 4) | (w >> 3 & 8);
    }
    static bytes low_words(bytes a, bytes b) { return _mm512_unpacklo_epi64(a, b); }

    // Takes v as unsigned and the weights as signed bytes, and saturates each sum: digits 1 and 2
    // with weights 10 and 1 give 12.
    static bytes madd_bytes(bytes v, bytes weights) { return _mm512_maddubs_epi16(v, weights); }
    static bytes madd_halves(bytes v, bytes weights) { return _mm512_madd_epi16(v, weights); }
    // Both halves of a lane receive the same four results; a value above 65535 becomes 65535 and a
    // negative one 0.
    static bytes pack_words(bytes v) { return _mm512_packus_epi32(v, v); }

    template <class T>
    static void store(T* out, bytes v)
    {
        // Writes 64 bytes whatever T is, so out needs room for them all, eight 64-bit words for
        // instance; it need not be aligned.
        _mm512_storeu_si512(out, v);
    }
};
