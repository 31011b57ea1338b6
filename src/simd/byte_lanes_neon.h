// NEON's primitives over 128-bit lanes of bytes: two lanes a pair of
// registers, so that two cells go through every step at once as in the
// AVX2 target; masks as registers of 0 and 0xFF bytes (or of 64-bit
// words). Included inside a namespace of its own, with <arm_neon.h> and
// <cstdint> included before. Where x86 has one instruction that NEON
// lacks (a byte mask's bits, the multiply-adds), the steps give the same
// result for what the generic stages pass: masks of 0 and 0xFF bytes,
// byte weights below 128, sums of digits that do not saturate.
struct byte_lanes {
    static constexpr int lanes = 2;
    static constexpr unsigned all_lanes = 0x3; // a bit a lane, in word_bits
    struct bytes {
        uint8x16_t lane[2];
    };
    using mask = bytes;      // 0 or 0xFF a byte
    using word_mask = bytes; // 0 or all ones a 64-bit word

    template <class Step>
    static bytes each(bytes a, Step step)
    {
        return {{step(a.lane[0]), step(a.lane[1])}};
    }
    template <class Step>
    static bytes each(bytes a, bytes b, Step step)
    {
        return {{step(a.lane[0], b.lane[0]), step(a.lane[1], b.lane[1])}};
    }
    template <class Step>
    static bytes each64(bytes a, bytes b, Step step)
    {
        return each(a, b, [&](uint8x16_t x, uint8x16_t y) {
            return vreinterpretq_u8_u64(step(vreinterpretq_u64_u8(x), vreinterpretq_u64_u8(y)));
        });
    }

    template <class Offset>
    static bytes load(const char* base, const Offset* offset)
    {
        return {{vld1q_u8(reinterpret_cast<const std::uint8_t*>(base + offset[0])),
                 vld1q_u8(reinterpret_cast<const std::uint8_t*>(base + offset[1]))}};
    }
    static bytes load_rows(const std::uint8_t (*row)[16], const std::size_t* index)
    {
        return {{vld1q_u8(row[index[0]]), vld1q_u8(row[index[1]])}};
    }
    static bytes lane_bytes(const std::uint8_t* row)
    {
        const uint8x16_t v = vld1q_u8(row);
        return {{v, v}};
    }
    static bytes splat8(std::uint8_t b) { return {{vdupq_n_u8(b), vdupq_n_u8(b)}}; }
    static bytes splat64(std::uint64_t w)
    {
        const uint8x16_t v = vreinterpretq_u8_u64(vdupq_n_u64(w));
        return {{v, v}};
    }
    static bytes zero() { return splat8(0); }

    // An index with its high bit set gives 0, others take their low four
    // bits, as x86's byte shuffle does; the table lookup gives 0 for any
    // index past 15.
    static bytes shuffle(bytes v, bytes index)
    {
        return each(v, index, [](uint8x16_t x, uint8x16_t i) { return vqtbl1q_u8(x, vandq_u8(i, vdupq_n_u8(0x8F))); });
    }
    static bytes sub8(bytes a, bytes b)
    {
        return each(a, b, [](uint8x16_t x, uint8x16_t y) { return vsubq_u8(x, y); });
    }
    static bytes and_bytes(bytes a, bytes b)
    {
        return each(a, b, [](uint8x16_t x, uint8x16_t y) { return vandq_u8(x, y); });
    }
    static bytes or_bytes(bytes a, bytes b)
    {
        return each(a, b, [](uint8x16_t x, uint8x16_t y) { return vorrq_u8(x, y); });
    }
    template <int n>
    static bytes shift_lanes_down(bytes v)
    {
        return each(v, [](uint8x16_t x) { return vextq_u8(x, vdupq_n_u8(0), n); });
    }
    template <int n>
    static bytes shift_lanes_up(bytes v)
    {
        static_assert(n > 0 && n < 16);
        return each(v, [](uint8x16_t x) { return vextq_u8(vdupq_n_u8(0), x, 16 - n); });
    }

    static mask eq8(bytes a, bytes b)
    {
        return each(a, b, [](uint8x16_t x, uint8x16_t y) { return vceqq_u8(x, y); });
    }
    static mask at_most_u8(bytes a, bytes b)
    {
        return each(a, b, [](uint8x16_t x, uint8x16_t y) { return vcleq_u8(x, y); });
    }
    static mask sign_clear(bytes a)
    {
        return each(a, [](uint8x16_t x) { return vcgezq_s8(vreinterpretq_s8_u8(x)); });
    }
    static mask mask_and(mask a, mask b) { return and_bytes(a, b); }
    static mask mask_or(mask a, mask b) { return or_bytes(a, b); }
    static mask mask_and_not(mask a, mask b) // a and not b
    {
        return each(a, b, [](uint8x16_t x, uint8x16_t y) { return vbicq_u8(x, y); });
    }
    static bool none(mask m) { return vmaxvq_u8(vorrq_u8(m.lane[0], m.lane[1])) == 0; }
    // Bit i for byte i: each byte keeps its own bit of eight, and three
    // pairwise sums gather each group of eight bytes into one.
    static std::uint64_t mask_bits(mask m)
    {
        static constexpr std::uint8_t bit_values[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t bit = vld1q_u8(bit_values);
        uint8x16_t sums = vpaddq_u8(vandq_u8(m.lane[0], bit), vandq_u8(m.lane[1], bit));
        sums = vpaddq_u8(sums, sums);
        sums = vpaddq_u8(sums, sums);
        return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
    }
    static bytes select(mask m, bytes v) { return and_bytes(m, v); }
    static bytes blend(mask m, bytes if_set, bytes if_clear)
    {
        return {{vbslq_u8(m.lane[0], if_set.lane[0], if_clear.lane[0]),
                 vbslq_u8(m.lane[1], if_set.lane[1], if_clear.lane[1])}};
    }

    // Per 64-bit word.
    static bytes sum_bytes(bytes v)
    {
        return each(v, [](uint8x16_t x) { return vreinterpretq_u8_u64(vpaddlq_u32(vpaddlq_u16(vpaddlq_u8(x)))); });
    }
    static bytes add64(bytes a, bytes b)
    {
        return each64(a, b, [](uint64x2_t x, uint64x2_t y) { return vaddq_u64(x, y); });
    }
    static bytes sub64(bytes a, bytes b)
    {
        return each64(a, b, [](uint64x2_t x, uint64x2_t y) { return vsubq_u64(x, y); });
    }
    template <int n>
    static bytes shl64(bytes v)
    {
        return each(v, [](uint8x16_t x) { return vreinterpretq_u8_u64(vshlq_n_u64(vreinterpretq_u64_u8(x), n)); });
    }
    template <int n>
    static bytes shr64(bytes v)
    {
        return each(v, [](uint8x16_t x) { return vreinterpretq_u8_u64(vshrq_n_u64(vreinterpretq_u64_u8(x), n)); });
    }
    static bytes mul_u32(bytes a, bytes b) // the low halves of the words
    {
        return each64(a, b, [](uint64x2_t x, uint64x2_t y) { return vmull_u32(vmovn_u64(x), vmovn_u64(y)); });
    }
    static word_mask word_eq(bytes a, bytes b)
    {
        return each64(a, b, [](uint64x2_t x, uint64x2_t y) { return vceqq_u64(x, y); });
    }
    static word_mask word_above(bytes a, bytes b) // below 2^63, as x86's signed compare
    {
        return each64(a, b, [](uint64x2_t x, uint64x2_t y) { return vcgtq_u64(x, y); });
    }
    static bytes word_blend(word_mask m, bytes if_set, bytes if_clear) { return blend(m, if_set, if_clear); }
    static unsigned word_bits(word_mask m) // bit i for the low word of lane i
    {
        return static_cast<unsigned>((vgetq_lane_u64(vreinterpretq_u64_u8(m.lane[0]), 0) & 1) |
                                     (vgetq_lane_u64(vreinterpretq_u64_u8(m.lane[1]), 0) & 2));
    }
    // Lane i: the low words of a and of b.
    static bytes low_words(bytes a, bytes b)
    {
        return each64(a, b, [](uint64x2_t x, uint64x2_t y) { return vzip1q_u64(x, y); });
    }

    // Multiply-adds of digits: pairs of bytes to 16 bits, pairs of those
    // to 32, 32-bit words packed to 16 bits within each lane. The weights
    // of bytes are below 128, where x86 takes them as signed, and the
    // sums of digits never saturate: the products are widened and added
    // pairwise.
    static bytes madd_bytes(bytes v, bytes weights)
    {
        return each(v, weights, [](uint8x16_t x, uint8x16_t w) {
            return vreinterpretq_u8_u16(vpaddq_u16(vmull_u8(vget_low_u8(x), vget_low_u8(w)), vmull_high_u8(x, w)));
        });
    }
    static bytes madd_halves(bytes v, bytes weights)
    {
        return each(v, weights, [](uint8x16_t x, uint8x16_t w) {
            const int16x8_t a = vreinterpretq_s16_u8(x);
            const int16x8_t b = vreinterpretq_s16_u8(w);
            return vreinterpretq_u8_s32(vpaddq_s32(vmull_s16(vget_low_s16(a), vget_low_s16(b)), vmull_high_s16(a, b)));
        });
    }
    static bytes pack_words(bytes v)
    {
        return each(v, [](uint8x16_t x) {
            const uint16x4_t packed = vqmovun_s32(vreinterpretq_s32_u8(x));
            return vreinterpretq_u8_u16(vcombine_u16(packed, packed));
        });
    }

    template <class T>
    static void store(T* out, bytes v)
    {
        auto* to = reinterpret_cast<std::uint8_t*>(out);
        vst1q_u8(to, v.lane[0]);
        vst1q_u8(to + 16, v.lane[1]);
    }
};
