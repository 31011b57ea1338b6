// The checks of one target's byte_lanes against the same steps byte by
// byte, written once: included by byte_lanes_test.cpp inside each target's
// region and namespace, after its byte_lanes. Lanes of bytes drawn near
// the edges the primitives must keep apart (0, 9 and 10, the digits, the
// point and minus, 0x7F to 0x81, 0xFF), with random ones between.

// A register's bytes as an array, and back.
struct register_bytes {
    // One register's worth, 16 bytes a lane. The alignment also rounds the struct's size up to a
    // multiple of 64, so with two lanes b is 32 bytes and 32 bytes of padding follow it.
    alignas(64) std::uint8_t b[16 * byte_lanes::lanes];
};

// Lane k is loaded from byte 16 * k, so the register holds the array in order. Every check reads
// its operands through load, so a broken load shows up under other names too.
inline byte_lanes::bytes from_array(const register_bytes& a)
{
    const std::uint8_t offsets[4] = {0, 16, 32, 48};
    return byte_lanes::load(reinterpret_cast<const char*>(a.b), offsets);
}

inline register_bytes to_array(byte_lanes::bytes v)
{
    register_bytes a;
    byte_lanes::store(a.b, v);
    return a;
}

// Copies the bytes out rather than casting the pointer, which would break the aliasing rules. On
// x86 the byte at 8 * w is the lowest of the word.
inline std::uint64_t word_of(const register_bytes& a, int w)
{
    std::uint64_t x;
    std::memcpy(&x, &a.b[static_cast<std::size_t>(w) * 8], 8);
    return x;
}

// The first mismatch of every primitive on `rounds` random registers, or
// an empty text.
inline std::string check_byte_lanes(int rounds, std::uint64_t seed)
{
    using S = byte_lanes;
    // Must stay at or below 64, since the masks are compared as one bit per byte in a 64-bit word.
    constexpr int n = 16 * S::lanes;
    constexpr std::uint8_t edges[] = {0, 1, 9, 10, '0', '9', '-', '.', 0x7F, 0x80, 0x81, 0xFE, 0xFF, 15, 16, 31, 32};
    std::mt19937_64 rng(seed);
    const auto draw = [&] {
        register_bytes a;
        for (std::uint8_t& b : a.b) {
            const std::uint64_t r = rng();
            // The remainder by 3 picks the kind and the bits from 8 up pick the value, so one draw
            // serves both. About a third of the bytes are random and the rest are edges; sizeof
            // counts the edges because each is one byte.
            b = r % 3 == 0 ? static_cast<std::uint8_t>(r >> 8) : edges[(r >> 8) % sizeof edges];
        }
        return a;
    };
    std::ostringstream fault;
    // Keeps only the first mismatch: once the stream holds text, later failures are dropped. The
    // rest of the round still runs, then the loop's condition ends the rounds.
    const auto expect = [&](bool ok, const char* what, int at) {
        if (!ok && fault.tellp() == 0) {
            fault << what << " at byte or word " << at;
        }
    };
    for (int round = 0; round < rounds && fault.tellp() == 0; ++round) {
        const register_bytes a = draw();
        const register_bytes b = draw();
        const S::bytes va = from_array(a);
        const S::bytes vb = from_array(b);
        // Byte steps and masks.
        const register_bytes sub = to_array(S::sub8(va, vb));
        const register_bytes shuffled = to_array(S::shuffle(va, vb));
        const std::uint64_t at_most = S::mask_bits(S::at_most_u8(va, vb));
        const std::uint64_t equal = S::mask_bits(S::eq8(va, vb));
        const std::uint64_t sign_clear = S::mask_bits(S::sign_clear(va));
        // m marks the bytes where a is at most b, and e those where a is '0'. The mask steps below
        // combine the two, and the loop works both out again for each byte as mi and ei.
        const S::mask m = S::at_most_u8(va, vb);
        const S::mask e = S::eq8(va, S::splat8('0'));
        const std::uint64_t mask_and = S::mask_bits(S::mask_and(m, e));
        const std::uint64_t mask_or = S::mask_bits(S::mask_or(m, e));
        const std::uint64_t and_not = S::mask_bits(S::mask_and_not(m, e));
        const register_bytes selected = to_array(S::select(m, va));
        const register_bytes blended = to_array(S::blend(m, va, vb));
        const register_bytes down1 = to_array(S::shift_lanes_down<1>(va));
        const register_bytes up8 = to_array(S::shift_lanes_up<8>(va));
        // Both masks must be empty for every input: a mask without itself has nothing left, and no
        // byte equals itself less one, even when 0 wraps to 0xFF.
        expect(S::none(S::mask_and_not(m, m)) && S::none(S::eq8(va, S::sub8(va, S::splat8(1)))), "none", 0);
        expect(S::none(m) == (at_most == 0), "none", 1);
        for (int i = 0; i < n; ++i) {
            // The first byte of the lane that holds byte i, as 37 / 16 * 16 = 32. Shuffles never
            // cross lanes, so indices count from here.
            const int lane = i / 16 * 16;
            const std::uint64_t bit = std::uint64_t{1} << i;
            // The operands are widened to int before subtracting, so the cast is needed to wrap as
            // the register does: 0 - 1 is -1 and becomes 0xFF.
            expect(sub.b[i] == static_cast<std::uint8_t>(a.b[i] - b.b[i]), "sub8", i);
            // An index with its top bit set gives zero; otherwise only its low four bits count, so
            // 16 picks byte 0 of the lane and 0x7F picks byte 15.
            expect(shuffled.b[i] == (b.b[i] & 0x80 ? 0 : a.b[lane + (b.b[i] & 15)]), "shuffle", i);
            // The order is unsigned: 0x80 is above 0x7F, where a signed comparison would put it
            // below.
            expect(((at_most & bit) != 0) == (a.b[i] <= b.b[i]), "at_most_u8", i);
            expect(((equal & bit) != 0) == (a.b[i] == b.b[i]), "eq8", i);
            expect(((sign_clear & bit) != 0) == (a.b[i] < 0x80), "sign_clear", i);
            const bool mi = a.b[i] <= b.b[i];
            const bool ei = a.b[i] == '0';
            expect(((mask_and & bit) != 0) == (mi && ei), "mask_and", i);
            expect(((mask_or & bit) != 0) == (mi || ei), "mask_or", i);
            expect(((and_not & bit) != 0) == (mi && !ei), "mask_and_not", i);
            expect(selected.b[i] == (mi ? a.b[i] : 0), "select", i);
            expect(blended.b[i] == (mi ? a.b[i] : b.b[i]), "blend", i);
            // The shifts stay inside each lane. Byte 14 takes byte 15, but byte 15 becomes zero
            // instead of taking byte 16 from the next lane.
            expect(down1.b[i] == (i % 16 < 15 ? a.b[i + 1] : 0), "shift_lanes_down", i);
            expect(up8.b[i] == (i % 16 >= 8 ? a.b[i - 8] : 0), "shift_lanes_up", i);
        }
        // Steps on 64-bit words, with words small enough for the signed
        // and 32-bit steps to take them.
        const register_bytes sums = to_array(S::sum_bytes(va));
        const register_bytes added = to_array(S::add64(va, vb));
        const register_bytes subtracted = to_array(S::sub64(va, vb));
        const register_bytes left = to_array(S::shl64<40>(va));
        const register_bytes right = to_array(S::shr64<5>(va));
        const register_bytes product = to_array(S::mul_u32(va, vb));
        // Leaves only the lowest byte of each word, so the values are 0 to 255 and signed,
        // unsigned and 32-bit comparisons all agree. The blend below still moves the full words of
        // a and b.
        const S::bytes small_a = S::and_bytes(va, S::splat64(0x00000000000000FF));
        const S::bytes small_b = S::and_bytes(vb, S::splat64(0x00000000000000FF));
        const S::word_mask word_equal = S::word_eq(small_a, small_b);
        const S::word_mask word_above = S::word_above(small_a, small_b);
        const register_bytes word_blended = to_array(S::word_blend(word_above, va, vb));
        const unsigned low_equal = S::word_bits(word_equal);
        const register_bytes low = to_array(S::low_words(va, vb));
        const register_bytes ored = to_array(S::or_bytes(va, vb));
        const register_bytes anded = to_array(S::and_bytes(va, vb));
        for (int w = 0; w < 2 * S::lanes; ++w) {
            const std::uint64_t x = word_of(a, w);
            const std::uint64_t y = word_of(b, w);
            std::uint64_t sum = 0;
            for (int i = 0; i < 8; ++i) {
                sum += a.b[8 * w + i];
            }
            expect(word_of(sums, w) == sum, "sum_bytes", w);
            expect(word_of(added, w) == x + y, "add64", w);
            expect(word_of(subtracted, w) == x - y, "sub64", w);
            expect(word_of(left, w) == x << 40, "shl64", w);
            expect(word_of(right, w) == x >> 5, "shr64", w);
            expect(word_of(product, w) == (x & 0xFFFFFFFF) * (y & 0xFFFFFFFF), "mul_u32", w);
            expect(word_of(word_blended, w) == ((x & 0xFF) > (y & 0xFF) ? x : y), "word_above, word_blend", w);
            expect(word_of(ored, w) == (x | y) && word_of(anded, w) == (x & y), "or_bytes, and_bytes", w);
            // Each lane pairs the low word of a with the low word of b, so word 3 of the result is
            // word 2 of b.
            expect(word_of(low, w) == (w % 2 == 0 ? x : word_of(b, w - 1)), "low_words", w);
            // The word mask is read as one bit a lane, taken from the lane's even word: word 2
            // answers in bit 1. The odd words are not compared here.
            if (w % 2 == 0) {
                expect(((low_equal >> (w / 2)) & 1) == ((x & 0xFF) == (y & 0xFF) ? 1U : 0U), "word_eq, word_bits", w);
            }
        }
        // The digit multiply-adds: bytes below 10 (unsigned) times signed
        // weights, 16-bit pairs into 32 bits, 32 bits packed to 16.
        const S::bytes digits = S::and_bytes(va, S::splat8(0x0F));
        const register_bytes d = to_array(digits);
        // The lowest byte of the weights is 1 and the next is 10, so the second byte of a pair
        // counts as tens: bytes 3 and 7 give 73.
        const register_bytes pairs = to_array(S::madd_bytes(digits, S::splat64(0x0A010A010A010A01)));
        // The pair sums are weighted 1 and 100 in turn, so bytes 1, 2, 3, 4 become 21 and 43, then
        // 21 + 4300 = 4321.
        const register_bytes fours = to_array(
            S::madd_halves(S::madd_bytes(digits, S::splat64(0x0A010A010A010A01)), S::splat64(0x0064000100640001)));
        // Clearing the upper half of each 32-bit word makes it fit its 16-bit result whole, so the
        // check can expect the low half unchanged.
        const register_bytes packed = to_array(S::pack_words(S::and_bytes(va, S::splat64(0x0000FFFF0000FFFF))));
        for (int h = 0; h < n / 2; ++h) {
            std::uint16_t pair;
            const auto at = static_cast<std::size_t>(h) * 2;
            std::memcpy(&pair, &pairs.b[at], 2);
            expect(pair == d.b[at] + 10 * d.b[at + 1], "madd_bytes", h);
        }
        for (int q = 0; q < n / 4; ++q) {
            std::uint32_t four;
            const auto p = static_cast<std::size_t>(q) * 4;
            std::memcpy(&four, &fours.b[p], 4);
            expect(four == d.b[p] + 10U * d.b[p + 1] + 100U * (d.b[p + 2] + 10U * d.b[p + 3]), "madd_halves", q);
            // Within each lane, the four 32-bit words become 16-bit words
            // 0 to 3, and again 4 to 7.
            const auto lane = static_cast<std::size_t>(q / 4) * 16;
            // For q = 5 the lane starts at byte 16 and k is 1: the word read at byte 20 must
            // appear at bytes 18 and 26.
            const auto k = static_cast<std::size_t>(q % 4);
            std::uint16_t first;
            std::uint16_t again;
            std::memcpy(&first, &packed.b[lane + 2 * k], 2);
            std::memcpy(&again, &packed.b[lane + 8 + 2 * k], 2);
            std::uint16_t word;
            std::memcpy(&word, &a.b[lane + 4 * k], 2);
            expect(first == word && again == word, "pack_words", q);
        }
        // Loads of rows by index, and of lanes from addresses.
        alignas(16) static constexpr std::uint8_t rows[3][16] = {
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
            {0x80, 1, 0x80, 3, 0x80, 5, 0x80, 7, 0x80, 9, 0x80, 11, 0x80, 13, 0x80, 15},
            {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        };
        std::size_t index[4];
        for (std::size_t& i : index) {
            i = rng() % 3;
        }
        const register_bytes row_lanes = to_array(S::load_rows(rows, index));
        const register_bytes broadcast = to_array(S::lane_bytes(rows[index[0]]));
        // The OR with zero changes nothing, so this checks splat64 and a zero splat8 together. The
        // lowest byte, 0xEF, must come first in memory.
        const register_bytes splat = to_array(S::or_bytes(S::splat64(0x0123456789ABCDEF), S::splat8(0)));
        for (int i = 0; i < n; ++i) {
            expect(row_lanes.b[i] == rows[index[i / 16]][i % 16], "load_rows", i);
            expect(broadcast.b[i] == rows[index[0]][i % 16], "lane_bytes", i);
            expect(splat.b[i] == static_cast<std::uint8_t>(0x0123456789ABCDEF >> (8 * (i % 8))), "splat64", i);
        }
        // Each lane gets its own start from 0 to 16, mostly unaligned. The furthest byte read is
        // 16 + 15 = 31, which two lanes already hold.
        const std::uint8_t starts[4] = {static_cast<std::uint8_t>(rng() % 17), static_cast<std::uint8_t>(rng() % 17),
                                        static_cast<std::uint8_t>(rng() % 17), static_cast<std::uint8_t>(rng() % 17)};
        register_bytes wide[2] = {a, b};
        const char* base = reinterpret_cast<const char*>(wide[0].b);
        const register_bytes loaded = to_array(S::load(base, starts));
        for (int i = 0; i < n; ++i) {
            // Lane i / 16 reads 16 bytes on from its own start: with starts[1] = 5, byte 20 of the
            // register is byte 9 from the base.
            expect(loaded.b[i] == reinterpret_cast<const std::uint8_t*>(base)[starts[i / 16] + i % 16], "load", i);
        }
    }
    return fault.str();
}
