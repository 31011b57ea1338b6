// NEON's primitives over four 64-bit words, for the value text written
// once over words (output/value_text_words_generic.h): a pair of
// registers of two words each, masks as words of all ones or zeros, four
// doubles in a pair too. Included inside a namespace of its own, with
// <arm_neon.h>, <cstdint> and <cstring> included before. Where x86 has
// one instruction that NEON lacks (a shift by a count of 64 or more, the
// top bits of the words, a gather), the steps give the same words for
// every input.
struct word_lanes {
    static constexpr int count = 4;
    struct words {
        uint64x2_t v[2];
    };
    struct doubles {
        float64x2_t v[2];
    };

    template <class Step>
    static words each(words a, Step step)
    {
        return {{step(a.v[0]), step(a.v[1])}};
    }
    template <class Step>
    static words each(words a, words b, Step step)
    {
        return {{step(a.v[0], b.v[0]), step(a.v[1], b.v[1])}};
    }
    template <class Step>
    static doubles each_d(doubles a, doubles b, Step step)
    {
        return {{step(a.v[0], b.v[0]), step(a.v[1], b.v[1])}};
    }
    // Bytes or 16-bit parts of each word pair.
    template <class Step>
    static words each8(words a, words b, Step step)
    {
        return each(a, b, [&](uint64x2_t x, uint64x2_t y) {
            return vreinterpretq_u64_u8(step(vreinterpretq_u8_u64(x), vreinterpretq_u8_u64(y)));
        });
    }
    template <class Step>
    static words each16(words a, words b, Step step)
    {
        return each(a, b, [&](uint64x2_t x, uint64x2_t y) {
            return vreinterpretq_u64_u16(step(vreinterpretq_u16_u64(x), vreinterpretq_u16_u64(y)));
        });
    }

    static words splat(long long v)
    {
        const uint64x2_t w = vdupq_n_u64(static_cast<std::uint64_t>(v));
        return {{w, w}};
    }
    static words zero() { return splat(0); }
    static words make(long long w0, long long w1, long long w2, long long w3)
    {
        const std::uint64_t w[4] = {static_cast<std::uint64_t>(w0), static_cast<std::uint64_t>(w1),
                                    static_cast<std::uint64_t>(w2), static_cast<std::uint64_t>(w3)};
        return {{vld1q_u64(w), vld1q_u64(w + 2)}};
    }
    // From doubles or cells as well as words: copied, as NEON's loads of
    // words may not read other types.
    static words load(const void* p)
    {
        std::uint64_t w[4];
        std::memcpy(w, p, sizeof w);
        return {{vld1q_u64(w), vld1q_u64(w + 2)}};
    }
    static void store(void* p, words v)
    {
        auto* w = static_cast<std::uint64_t*>(p);
        vst1q_u64(w, v.v[0]);
        vst1q_u64(w + 2, v.v[1]);
    }
    // Words 0, 2, 4, 6 of p into even, 1, 3, 5, 7 into odd.
    static void load_pairs(const void* p, words& even, words& odd)
    {
        std::uint64_t w[8];
        std::memcpy(w, p, sizeof w);
        const uint64x2x2_t first = vld2q_u64(w);
        const uint64x2x2_t second = vld2q_u64(w + 4);
        even = {{first.val[0], second.val[0]}};
        odd = {{first.val[1], second.val[1]}};
    }
    // Word k of low, then of high, at p + 2k.
    static void store_pairs(std::uint64_t* p, words low, words high)
    {
        vst2q_u64(p, uint64x2x2_t{{low.v[0], high.v[0]}});
        vst2q_u64(p + 4, uint64x2x2_t{{low.v[1], high.v[1]}});
    }
    // Words k of a, b and c, then a zero, at p + 4k.
    static void store_triples(std::uint64_t* p, words a, words b, words c)
    {
        const uint64x2_t none = vdupq_n_u64(0);
        vst4q_u64(p, uint64x2x4_t{{a.v[0], b.v[0], c.v[0], none}});
        vst4q_u64(p + 8, uint64x2x4_t{{a.v[1], b.v[1], c.v[1], none}});
    }

    static words and_(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vandq_u64(x, y); });
    }
    static words or_(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vorrq_u64(x, y); });
    }
    static words xor_(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return veorq_u64(x, y); });
    }
    static words and_not(words a, words b) // a and not b
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vbicq_u64(x, y); });
    }
    // By 0 to 64 bits, as x86's shifts (64 gives zero); NEON's immediates
    // take 0 to 63 to the left and 1 to 64 to the right.
    template <int n>
    static words shl(words v)
    {
        static_assert(n >= 0 && n <= 64);
        if constexpr (n == 64) {
            return zero();
        } else {
            return each(v, [](uint64x2_t x) { return vshlq_n_u64(x, n); });
        }
    }
    template <int n>
    static words shr(words v)
    {
        static_assert(n >= 0 && n <= 64);
        if constexpr (n == 0) {
            return v;
        } else {
            return each(v, [](uint64x2_t x) { return vshrq_n_u64(x, n); });
        }
    }
    // Shifts by each word's count; a count of 64 or more, as unsigned,
    // gives zero. NEON shifts by the count's low byte, signed, so the
    // words whose count is that large are cleared apart.
    static words shlv(words v, words k)
    {
        return each(v, k, [](uint64x2_t x, uint64x2_t c) {
            return vbicq_u64(vshlq_u64(x, vreinterpretq_s64_u64(c)), vcgeq_u64(c, vdupq_n_u64(64)));
        });
    }
    static words shrv(words v, words k)
    {
        return each(v, k, [](uint64x2_t x, uint64x2_t c) {
            return vbicq_u64(vshlq_u64(x, vnegq_s64(vreinterpretq_s64_u64(c))), vcgeq_u64(c, vdupq_n_u64(64)));
        });
    }
    static words add(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vaddq_u64(x, y); });
    }
    static words sub(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vsubq_u64(x, y); });
    }
    static words add32(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) {
            return vreinterpretq_u64_u32(vaddq_u32(vreinterpretq_u32_u64(x), vreinterpretq_u32_u64(y)));
        });
    }
    static words mul_u32(words a, words b) // the low halves
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vmull_u32(vmovn_u64(x), vmovn_u64(y)); });
    }
    static words gt(words a, words b) // signed
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) {
            return vcgtq_s64(vreinterpretq_s64_u64(x), vreinterpretq_s64_u64(y));
        });
    }
    static words eq(words a, words b)
    {
        return each(a, b, [](uint64x2_t x, uint64x2_t y) { return vceqq_u64(x, y); });
    }
    static words select(words m, words if_set, words if_clear)
    {
        return {{vbslq_u64(m.v[0], if_set.v[0], if_clear.v[0]), vbslq_u64(m.v[1], if_set.v[1], if_clear.v[1])}};
    }
    static unsigned sign_bits(words v) // bit k: the top bit of word k
    {
        return static_cast<unsigned>(vgetq_lane_u64(v.v[0], 0) >> 63 | (vgetq_lane_u64(v.v[0], 1) >> 63) << 1 |
                                     (vgetq_lane_u64(v.v[1], 0) >> 63) << 2 | (vgetq_lane_u64(v.v[1], 1) >> 63) << 3);
    }

    // Bytes and 16-bit parts of the words.
    static words splat8(char c)
    {
        const uint64x2_t w = vreinterpretq_u64_u8(vdupq_n_u8(static_cast<std::uint8_t>(c)));
        return {{w, w}};
    }
    static words add8(words a, words b)
    {
        return each8(a, b, [](uint8x16_t x, uint8x16_t y) { return vaddq_u8(x, y); });
    }
    static words zero_bytes(words a)
    {
        return each(a, [](uint64x2_t x) { return vreinterpretq_u64_u8(vceqzq_u8(vreinterpretq_u8_u64(x))); });
    }
    static words max_u8(words a, words b)
    {
        return each8(a, b, [](uint8x16_t x, uint8x16_t y) { return vmaxq_u8(x, y); });
    }
    static words splat16(short v)
    {
        const uint64x2_t w = vreinterpretq_u64_u16(vdupq_n_u16(static_cast<std::uint16_t>(v)));
        return {{w, w}};
    }
    static words mulhi_u16(words a, words b)
    {
        return each16(a, b, [](uint16x8_t x, uint16x8_t y) {
            return vuzp2q_u16(vreinterpretq_u16_u32(vmull_u16(vget_low_u16(x), vget_low_u16(y))),
                              vreinterpretq_u16_u32(vmull_high_u16(x, y)));
        });
    }
    static words mullo16(words a, words b)
    {
        return each16(a, b, [](uint16x8_t x, uint16x8_t y) { return vmulq_u16(x, y); });
    }
    static words sub16(words a, words b)
    {
        return each16(a, b, [](uint16x8_t x, uint16x8_t y) { return vsubq_u16(x, y); });
    }
    template <int n>
    static words shr16(words v)
    {
        return each(v, [](uint64x2_t x) { return vreinterpretq_u64_u16(vshrq_n_u16(vreinterpretq_u16_u64(x), n)); });
    }
    template <int n>
    static words shl16(words v)
    {
        return each(v, [](uint64x2_t x) { return vreinterpretq_u64_u16(vshlq_n_u16(vreinterpretq_u16_u64(x), n)); });
    }
    // NEON multiplies by a register already.
    static words kept(words v) { return v; }

    // Doubles.
    static doubles as_doubles(words v) { return {{vreinterpretq_f64_u64(v.v[0]), vreinterpretq_f64_u64(v.v[1])}}; }
    static words as_words(doubles v) { return {{vreinterpretq_u64_f64(v.v[0]), vreinterpretq_u64_f64(v.v[1])}}; }
    static doubles splat_double(double v)
    {
        const float64x2_t d = vdupq_n_f64(v);
        return {{d, d}};
    }
    static doubles sub_d(doubles a, doubles b)
    {
        return each_d(a, b, [](float64x2_t x, float64x2_t y) { return vsubq_f64(x, y); });
    }
    static doubles add_d(doubles a, doubles b)
    {
        return each_d(a, b, [](float64x2_t x, float64x2_t y) { return vaddq_f64(x, y); });
    }
    static doubles mul_d(doubles a, doubles b)
    {
        return each_d(a, b, [](float64x2_t x, float64x2_t y) { return vmulq_f64(x, y); });
    }
    static doubles div_d(doubles a, doubles b)
    {
        return each_d(a, b, [](float64x2_t x, float64x2_t y) { return vdivq_f64(x, y); });
    }
    static doubles trunc_d(doubles v) { return {{vrndq_f64(v.v[0]), vrndq_f64(v.v[1])}}; }
    static doubles nearest_d(doubles v) { return {{vrndnq_f64(v.v[0]), vrndnq_f64(v.v[1])}}; }
    static doubles abs_d(doubles v) { return {{vabsq_f64(v.v[0]), vabsq_f64(v.v[1])}}; }
    template <class Compare>
    static doubles compare_d(doubles a, doubles b, Compare compare)
    {
        return {{vreinterpretq_f64_u64(compare(a.v[0], b.v[0])), vreinterpretq_f64_u64(compare(a.v[1], b.v[1]))}};
    }
    static doubles lt_d(doubles a, doubles b)
    {
        return compare_d(a, b, [](float64x2_t x, float64x2_t y) { return vcltq_f64(x, y); });
    }
    static doubles gt_d(doubles a, doubles b)
    {
        return compare_d(a, b, [](float64x2_t x, float64x2_t y) { return vcgtq_f64(x, y); });
    }
    static doubles ge_d(doubles a, doubles b)
    {
        return compare_d(a, b, [](float64x2_t x, float64x2_t y) { return vcgeq_f64(x, y); });
    }
    static doubles eq_d(doubles a, doubles b)
    {
        return compare_d(a, b, [](float64x2_t x, float64x2_t y) { return vceqq_f64(x, y); });
    }
    static doubles and_d(doubles a, doubles b) { return as_doubles(and_(as_words(a), as_words(b))); }
    static doubles select_d(doubles m, doubles if_set, doubles if_clear)
    {
        return as_doubles(select(as_words(m), as_words(if_set), as_words(if_clear)));
    }
    static doubles gather(const double* table, words index)
    {
        const double w[4] = {table[vgetq_lane_u64(index.v[0], 0)], table[vgetq_lane_u64(index.v[0], 1)],
                             table[vgetq_lane_u64(index.v[1], 0)], table[vgetq_lane_u64(index.v[1], 1)]};
        return {{vld1q_f64(w), vld1q_f64(w + 2)}};
    }
    // The whole numbers below 2^31 as words.
    static words whole_words(doubles v)
    {
        return {{vreinterpretq_u64_s64(vcvtq_s64_f64(v.v[0])), vreinterpretq_u64_s64(vcvtq_s64_f64(v.v[1]))}};
    }
};
