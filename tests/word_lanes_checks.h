// The checks of one target's word_lanes against the same steps word by
// word, written once: included by byte_lanes_test.cpp inside each target's
// region and namespace, after its word_lanes. Words drawn near the edges
// the primitives must keep apart (shift counts of 0, 63, 64, 65, 127,
// 128, 192 and "negative" ones, signs, 16-bit and byte carries), with
// random ones between.

inline std::string check_word_lanes(int rounds, std::uint64_t seed)
{
    using W = word_lanes;
    static_assert(W::count == 4);
    constexpr std::uint64_t edges[] = {0,
                                       1,
                                       7,
                                       8,
                                       56,
                                       63,
                                       64,
                                       65,
                                       120,
                                       127,
                                       128,
                                       136,
                                       192,
                                       0xFFFFFFFFFFFFFFF8,
                                       0xFFFFFFFFFFFFFFC0,
                                       0x8000000000000000,
                                       0x7FFFFFFFFFFFFFFF,
                                       0xFFFFFFFF,
                                       0x100000000,
                                       0x3030303030302E30,
                                       0xFFFF00FF00010009};
    std::mt19937_64 rng(seed);
    const auto draw = [&](std::uint64_t(&w)[4]) {
        for (std::uint64_t& x : w) {
            const std::uint64_t r = rng();
            x = r % 3 == 0 ? rng() : edges[(r >> 8) % std::size(edges)];
        }
    };
    const auto words_of = [](W::words v, std::uint64_t(&w)[4]) { W::store(w, v); };
    std::ostringstream fault;
    const auto expect = [&](bool ok, const char* what, int at) {
        if (!ok && fault.tellp() == 0) {
            fault << what << " at word " << at;
        }
    };
    const auto lanes16 = [](std::uint64_t x, int k) { return static_cast<std::uint16_t>(x >> (16 * k)); };
    for (int round = 0; round < rounds && fault.tellp() == 0; ++round) {
        std::uint64_t a[4];
        std::uint64_t b[4];
        draw(a);
        draw(b);
        const W::words va = W::load(a);
        const W::words vb = W::load(b);
        std::uint64_t r[4];
        const auto check = [&](W::words v, const char* what, auto expected) {
            words_of(v, r);
            for (int k = 0; k < 4; ++k) {
                expect(r[k] == expected(a[k], b[k]), what, k);
            }
        };
        check(W::shlv(va, vb), "shlv", [](std::uint64_t x, std::uint64_t k) { return k < 64 ? x << k : 0; });
        check(W::shrv(va, vb), "shrv", [](std::uint64_t x, std::uint64_t k) { return k < 64 ? x >> k : 0; });
        check(W::and_not(va, vb), "and_not", [](std::uint64_t x, std::uint64_t y) { return x & ~y; });
        check(W::xor_(va, vb), "xor_", [](std::uint64_t x, std::uint64_t y) { return x ^ y; });
        check(W::add(va, vb), "add", [](std::uint64_t x, std::uint64_t y) { return x + y; });
        check(W::sub(va, vb), "sub", [](std::uint64_t x, std::uint64_t y) { return x - y; });
        check(W::add32(va, vb), "add32", [](std::uint64_t x, std::uint64_t y) {
            return static_cast<std::uint32_t>(x + y) | std::uint64_t{static_cast<std::uint32_t>((x >> 32) + (y >> 32))}
                                                           << 32;
        });
        check(W::mul_u32(va, vb), "mul_u32",
              [](std::uint64_t x, std::uint64_t y) { return (x & 0xFFFFFFFF) * (y & 0xFFFFFFFF); });
        check(W::gt(va, vb), "gt", [](std::uint64_t x, std::uint64_t y) {
            return static_cast<std::int64_t>(x) > static_cast<std::int64_t>(y) ? ~std::uint64_t{0} : 0;
        });
        check(W::eq(va, W::and_(va, vb)), "eq",
              [](std::uint64_t x, std::uint64_t y) { return x == (x & y) ? ~std::uint64_t{0} : 0; });
        check(W::select(W::gt(va, vb), va, vb), "select", [](std::uint64_t x, std::uint64_t y) {
            return static_cast<std::int64_t>(x) > static_cast<std::int64_t>(y) ? x : y;
        });
        check(W::or_(va, vb), "or_", [](std::uint64_t x, std::uint64_t y) { return x | y; });
        check(W::shr<0>(va), "shr<0>", [](std::uint64_t x, std::uint64_t) { return x; });
        check(W::shl<0>(va), "shl<0>", [](std::uint64_t x, std::uint64_t) { return x; });
        check(W::shl<64>(va), "shl<64>", [](std::uint64_t, std::uint64_t) { return std::uint64_t{0}; });
        check(W::shr<64>(va), "shr<64>", [](std::uint64_t, std::uint64_t) { return std::uint64_t{0}; });
        check(W::or_(W::splat8('.'), W::kept(W::splat16(0x2710))), "splat8, splat16, kept",
              [](std::uint64_t, std::uint64_t) { return std::uint64_t{0x2E2E2E2E2E2E2E2E} | 0x2710271027102710; });
        check(W::shr<57>(va), "shr<57>", [](std::uint64_t x, std::uint64_t) { return x >> 57; });
        check(W::shl<40>(va), "shl<40>", [](std::uint64_t x, std::uint64_t) { return x << 40; });
        check(W::add8(va, vb), "add8", [](std::uint64_t x, std::uint64_t y) {
            std::uint64_t s = 0;
            for (int i = 0; i < 8; ++i) {
                s |= (((x >> (8 * i)) + (y >> (8 * i))) & 0xFF) << (8 * i);
            }
            return s;
        });
        check(W::max_u8(va, W::zero_bytes(vb)), "max_u8, zero_bytes", [](std::uint64_t x, std::uint64_t y) {
            std::uint64_t s = 0;
            for (int i = 0; i < 8; ++i) {
                const std::uint64_t z = (y >> (8 * i) & 0xFF) == 0 ? 0xFF : 0;
                s |= std::max(x >> (8 * i) & 0xFF, z) << (8 * i);
            }
            return s;
        });
        check(W::mulhi_u16(va, vb), "mulhi_u16", [&](std::uint64_t x, std::uint64_t y) {
            std::uint64_t s = 0;
            for (int k = 0; k < 4; ++k) {
                s |= std::uint64_t{static_cast<std::uint16_t>((std::uint32_t{lanes16(x, k)} * lanes16(y, k)) >> 16)}
                     << (16 * k);
            }
            return s;
        });
        check(W::sub16(W::mullo16(va, vb), va), "mullo16, sub16", [&](std::uint64_t x, std::uint64_t y) {
            std::uint64_t s = 0;
            for (int k = 0; k < 4; ++k) {
                s |= std::uint64_t{static_cast<std::uint16_t>(std::uint32_t{lanes16(x, k)} * lanes16(y, k) -
                                                              lanes16(x, k))}
                     << (16 * k);
            }
            return s;
        });
        check(W::shl16<8>(W::shr16<3>(va)), "shr16, shl16", [&](std::uint64_t x, std::uint64_t) {
            std::uint64_t s = 0;
            for (int k = 0; k < 4; ++k) {
                s |= std::uint64_t{static_cast<std::uint16_t>((lanes16(x, k) >> 3) << 8)} << (16 * k);
            }
            return s;
        });
        unsigned signs = 0;
        for (int k = 0; k < 4; ++k) {
            signs |= static_cast<unsigned>(a[k] >> 63) << k;
        }
        expect(W::sign_bits(va) == signs, "sign_bits", 0);
        words_of(W::make(static_cast<long long>(a[0]), static_cast<long long>(a[1]), static_cast<long long>(a[2]),
                         static_cast<long long>(a[3])),
                 r);
        expect(std::equal(r, r + 4, a), "make", 0);
        // Interleaved loads and stores.
        std::uint64_t eight[8];
        for (std::size_t k = 0; k < 4; ++k) {
            eight[2 * k] = a[k];
            eight[2 * k + 1] = b[k];
        }
        W::words even;
        W::words odd;
        W::load_pairs(eight, even, odd);
        words_of(even, r);
        expect(std::equal(r, r + 4, a), "load_pairs", 0);
        words_of(odd, r);
        expect(std::equal(r, r + 4, b), "load_pairs", 1);
        std::uint64_t got[16] = {};
        W::store_pairs(got, va, vb);
        expect(std::equal(got, got + 8, eight), "store_pairs", 0);
        std::fill(std::begin(got), std::end(got), ~std::uint64_t{0});
        W::store_triples(got, va, vb, W::xor_(va, vb));
        for (std::size_t k = 0; k < 4; ++k) {
            expect(got[4 * k] == a[k] && got[4 * k + 1] == b[k] && got[4 * k + 2] == (a[k] ^ b[k]) &&
                       got[4 * k + 3] == 0,
                   "store_triples", static_cast<int>(k));
        }
        // Doubles: exact steps, the roundings, compares and a gather.
        double da[4];
        double db[4];
        for (int k = 0; k < 4; ++k) {
            da[k] = static_cast<double>(static_cast<std::int64_t>(a[k] % 2000001) - 1000000) / 8.0;
            db[k] = static_cast<double>(b[k] % 1001 + 1) / 4.0;
        }
        const auto fa = W::as_doubles(W::load(da));
        const auto fb = W::as_doubles(W::load(db));
        double d[4];
        const auto doubles_of = [&](auto v) { W::store(d, W::as_words(v)); };
        const auto check_d = [&](auto v, const char* what, auto expected) {
            doubles_of(v);
            for (int k = 0; k < 4; ++k) {
                // Bit for bit: masks are NaNs, and a zero's sign counts.
                const double e = expected(da[k], db[k]);
                expect(std::bit_cast<std::uint64_t>(d[k]) == std::bit_cast<std::uint64_t>(e), what, k);
            }
        };
        const auto mask = [](bool m) { return std::bit_cast<double>(m ? ~std::uint64_t{0} : 0); };
        check_d(W::div_d(fa, fb), "div_d", [](double x, double y) { return x / y; });
        check_d(W::trunc_d(W::div_d(fa, fb)), "trunc_d", [](double x, double y) { return std::trunc(x / y); });
        check_d(W::nearest_d(W::div_d(fa, fb)), "nearest_d", [](double x, double y) { return std::nearbyint(x / y); });
        check_d(W::abs_d(W::sub_d(fa, fb)), "abs_d, sub_d", [](double x, double y) { return std::fabs(x - y); });
        check_d(W::add_d(W::mul_d(fa, fb), fb), "add_d, mul_d", [](double x, double y) { return x * y + y; });
        check_d(W::lt_d(fa, fb), "lt_d", [&](double x, double y) { return mask(x < y); });
        check_d(W::gt_d(fa, fb), "gt_d", [&](double x, double y) { return mask(x > y); });
        check_d(W::ge_d(fa, fb), "ge_d", [&](double x, double y) { return mask(x >= y); });
        check_d(W::eq_d(W::trunc_d(fa), fa), "eq_d", [&](double x, double) { return mask(std::trunc(x) == x); });
        check_d(W::select_d(W::lt_d(fa, fb), W::and_d(fa, W::lt_d(fb, fa)), fb), "select_d, and_d",
                [](double x, double y) { return x < y ? (y < x ? x : 0.0) : y; });
        static constexpr double table[8] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7};
        const W::words index = W::and_(va, W::splat(7));
        doubles_of(W::gather(table, index));
        for (int k = 0; k < 4; ++k) {
            expect(d[k] == table[a[k] & 7], "gather", k);
        }
        words_of(W::whole_words(W::trunc_d(W::abs_d(fa))), r);
        for (int k = 0; k < 4; ++k) {
            expect(r[k] == static_cast<std::uint64_t>(std::trunc(std::fabs(da[k]))), "whole_words", k);
        }
    }
    return fault.str();
}
