// AVX2's primitives over four 64-bit words, for the value text written
// once over words (output/value_text_words_generic.h): one register of
// words, masks as words of all ones or zeros, four doubles in one
// register. Included inside an AVX2 target region and a namespace of its
// own, with <immintrin.h> and <cstdint> included before.
struct word_lanes {
    static constexpr int count = 4;
    using words = __m256i;
    using doubles = __m256d;

    static words splat(long long v) { return _mm256_set1_epi64x(v); }
    static words zero() { return _mm256_setzero_si256(); }
    static words make(long long w0, long long w1, long long w2, long long w3)
    {
        return _mm256_set_epi64x(w3, w2, w1, w0);
    }
    static words load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void store(void* p, words v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // Words 0, 2, 4, 6 of p into even, 1, 3, 5, 7 into odd.
    static void load_pairs(const void* p, words& even, words& odd)
    {
        const __m256i a = _mm256_loadu_si256(static_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(static_cast<const __m256i*>(p) + 1);
        odd = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
        even = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
    }
    // Word k of low, then of high, at p + 2k.
    static void store_pairs(std::uint64_t* p, words low, words high)
    {
        const __m256i first_and_third = _mm256_unpacklo_epi64(low, high);
        const __m256i second_and_fourth = _mm256_unpackhi_epi64(low, high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                            _mm256_permute2x128_si256(first_and_third, second_and_fourth, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4),
                            _mm256_permute2x128_si256(first_and_third, second_and_fourth, 0x31));
    }
    // Words k of a, b and c, then a zero, at p + 4k.
    static void store_triples(std::uint64_t* p, words a, words b, words c)
    {
        const __m256i first_and_third = _mm256_unpacklo_epi64(a, b);
        const __m256i second_and_fourth = _mm256_unpackhi_epi64(a, b);
        const __m256i ends_first_and_third = _mm256_unpacklo_epi64(c, _mm256_setzero_si256());
        const __m256i ends_second_and_fourth = _mm256_unpackhi_epi64(c, _mm256_setzero_si256());
        auto* to = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(first_and_third, ends_first_and_third, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(second_and_fourth, ends_second_and_fourth, 0x20));
        _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(first_and_third, ends_first_and_third, 0x31));
        _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(second_and_fourth, ends_second_and_fourth, 0x31));
    }

    static words and_(words a, words b) { return _mm256_and_si256(a, b); }
    static words or_(words a, words b) { return _mm256_or_si256(a, b); }
    static words xor_(words a, words b) { return _mm256_xor_si256(a, b); }
    static words and_not(words a, words b) { return _mm256_andnot_si256(b, a); } // a and not b
    template <int n>
    static words shl(words v)
    {
        return _mm256_slli_epi64(v, n);
    }
    template <int n>
    static words shr(words v)
    {
        return _mm256_srli_epi64(v, n);
    }
    // Shifts by each word's count; a count of 64 or more, as unsigned,
    // gives zero.
    static words shlv(words v, words k) { return _mm256_sllv_epi64(v, k); }
    static words shrv(words v, words k) { return _mm256_srlv_epi64(v, k); }
    static words add(words a, words b) { return _mm256_add_epi64(a, b); }
    static words sub(words a, words b) { return _mm256_sub_epi64(a, b); }
    static words add32(words a, words b) { return _mm256_add_epi32(a, b); }
    static words mul_u32(words a, words b) { return _mm256_mul_epu32(a, b); } // the low halves
    static words gt(words a, words b) { return _mm256_cmpgt_epi64(a, b); }    // signed
    static words eq(words a, words b) { return _mm256_cmpeq_epi64(a, b); }
    static words select(words m, words if_set, words if_clear) { return _mm256_blendv_epi8(if_clear, if_set, m); }
    static unsigned sign_bits(words v) // bit k: the top bit of word k
    {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(v)));
    }

    // Bytes and 16-bit parts of the words.
    static words splat8(char c) { return _mm256_set1_epi8(c); }
    static words add8(words a, words b) { return _mm256_add_epi8(a, b); }
    static words zero_bytes(words a) { return _mm256_cmpeq_epi8(a, _mm256_setzero_si256()); }
    static words max_u8(words a, words b) { return _mm256_max_epu8(a, b); }
    static words splat16(short v) { return _mm256_set1_epi16(v); }
    static words mulhi_u16(words a, words b) { return _mm256_mulhi_epu16(a, b); }
    static words mullo16(words a, words b) { return _mm256_mullo_epi16(a, b); }
    static words sub16(words a, words b) { return _mm256_sub_epi16(a, b); }
    template <int n>
    static words shr16(words v)
    {
        return _mm256_srli_epi16(v, n);
    }
    template <int n>
    static words shl16(words v)
    {
        return _mm256_slli_epi16(v, n);
    }
    // A constant held in a register: a multiply by 100 or 10 stays one
    // multiply, where GCC would make it a chain of shifts and adds,
    // longer on every processor with AVX2.
    static words kept(words v)
    {
        asm("" : "+x"(v));
        return v;
    }

    // Doubles.
    static doubles as_doubles(words v) { return _mm256_castsi256_pd(v); }
    static words as_words(doubles v) { return _mm256_castpd_si256(v); }
    static doubles splat_double(double v) { return _mm256_set1_pd(v); }
    static doubles sub_d(doubles a, doubles b) { return _mm256_sub_pd(a, b); }
    static doubles add_d(doubles a, doubles b) { return _mm256_add_pd(a, b); }
    static doubles mul_d(doubles a, doubles b) { return _mm256_mul_pd(a, b); }
    static doubles div_d(doubles a, doubles b) { return _mm256_div_pd(a, b); }
    static doubles trunc_d(doubles v) { return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static doubles nearest_d(doubles v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static doubles abs_d(doubles v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
    static doubles lt_d(doubles a, doubles b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static doubles gt_d(doubles a, doubles b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static doubles ge_d(doubles a, doubles b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static doubles eq_d(doubles a, doubles b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static doubles and_d(doubles a, doubles b) { return _mm256_and_pd(a, b); }
    static doubles select_d(doubles m, doubles if_set, doubles if_clear)
    {
        return _mm256_blendv_pd(if_clear, if_set, m);
    }
    static doubles gather(const double* table, words index) { return _mm256_i64gather_pd(table, index, 8); }
    // The whole numbers below 2^31 as words.
    static words whole_words(doubles v) { return _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(v)); }
};
