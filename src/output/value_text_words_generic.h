// The text of values four at a time in 64-bit words, written once for
// every target: included by each target's value text file inside its
// region and namespace, after its word_lanes (simd/word_lanes_*.h) and
// value_text_vector.h. Widened 4-byte values from 3 digits on take their
// rounding from the table rows of decimal_rounding.h one value at a time,
// 8-byte values up to 9 digits and kept decimals are rounded four at a
// time in doubles; the digits, the sign and the layout are word work.
// Above 9 digits only the fixed form is taken.

using W = word_lanes;
using words = W::words;

// A text of up to 16 bytes in two words, four texts at a time. Shifts by
// 64 bits or more give zero, which the byte moves below rely on to leave
// out what is not there.
struct texts {
    words low;
    words high;
};

// The first k bytes (0 <= k <= 16) of each text.
inline texts first_bytes(texts t, words k)
{
    const words bits = W::shl<3>(k);
    return {W::and_not(t.low, W::shlv(W::splat(-1), bits)),
            W::and_(W::shrv(W::splat(-1), W::sub(W::splat(128), bits)), t.high)};
}

// Each text moved k bytes on (0 <= k <= 8), the last ones dropped.
inline texts moved(texts t, words k)
{
    const words bits = W::shl<3>(k);
    const words carried = W::shrv(t.low, W::sub(W::splat(64), bits));
    return {W::shlv(t.low, bits), W::or_(W::shlv(t.high, bits), carried)};
}

// A short text (up to 8 bytes) put at byte k (0 <= k <= 15) of each text.
inline texts placed(words word, words k)
{
    const words bits = W::shl<3>(k);
    return {W::shlv(word, bits),
            W::or_(W::shrv(word, W::sub(W::splat(64), bits)), W::shlv(word, W::sub(bits, W::splat(64))))};
}

inline texts either(texts a, texts b, words take_b)
{
    return {W::select(take_b, b.low, a.low), W::select(take_b, b.high, a.high)};
}

inline texts joined(texts a, texts b)
{
    return {W::or_(a.low, b.low), W::or_(a.high, b.high)};
}

// The eight digits of t < 10^8 as byte values, the first in the lowest
// byte: two halves of four, each two pairs, each pair two digits, in
// 16-bit parts in the order they are read.
inline words eight_digits(words t)
{
    const words high = W::shr<45>(W::mul_u32(t, W::splat(0xD1B71759LL))); // t / 10^4
    const words low = W::sub(t, W::mul_u32(high, W::splat(10000)));
    const words halves = W::or_(high, W::shl<32>(low));
    // u / 100 = u * 5243 >> 19 for u < 10^4; u / 10 = u * 6554 >> 16 for u < 100
    const words hundred = W::kept(W::splat16(100));
    const words ten = W::kept(W::splat16(10));
    const words pair_high = W::shr16<3>(W::mulhi_u16(halves, W::splat16(5243)));
    const words pair_low = W::sub16(halves, W::mullo16(pair_high, hundred));
    const words pairs = W::or_(pair_high, W::shl<16>(pair_low));
    const words tens = W::mulhi_u16(pairs, W::splat16(6554));
    const words units = W::sub16(pairs, W::mullo16(tens, ten));
    return W::or_(tens, W::shl16<8>(units));
}

// The nine digits of t < 10^9 as byte values: the first eight in the
// first word, the first digit in its lowest byte, the ninth in the
// lowest byte of the second.
inline texts nine_digits(words t)
{
    const words first = W::shr<57>(W::mul_u32(t, W::splat(1441151881))); // t / 10^8
    const words rest = eight_digits(W::sub(t, W::mul_u32(first, W::splat(100000000))));
    return {W::or_(first, W::shl<8>(rest)), W::shr<56>(rest)};
}

// The largest k + 1 over the nonzero bytes k of each word: the digits up
// to the last nonzero one.
inline words significant(words digits)
{
    words n = W::and_not(W::splat(0x0807060504030201LL), W::zero_bytes(digits));
    n = W::max_u8(n, W::shr<32>(n));
    n = W::max_u8(n, W::shr<16>(n));
    n = W::max_u8(n, W::shr<8>(n));
    return W::and_(n, W::splat(0xFF));
}

// "e", the sign and three digits of x, |x| < 100.
inline words exponent_text(words x, words negative)
{
    const words magnitude = W::sub(W::xor_(x, negative), negative);
    const words tens = W::shr<11>(W::mul_u32(magnitude, W::splat(205))); // u / 10 for u < 1000
    const words units = W::sub(magnitude, W::mul_u32(tens, W::splat(10)));
    const words sign = W::shl<8>(W::and_(negative, W::splat(2))); // '+' to '-'
    return W::add(W::add(W::splat(0x3030302B65LL), sign),         // "e+000"
                  W::add(W::shl<24>(tens), W::shl<32>(units)));
}

// The rounding, one value at a time from the table (gathering table
// entries into vectors costs more than these loads), in one word: t,
// x + 64 from bit 40, and the top bit set when the value has no row.
template <int P>
inline long long round_one(const double* values, std::size_t i)
{
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    decimal_digits d{0, 0};
    const bool found = detail::round_widened_single<P>(bits & ~sign_bit, d);
    return static_cast<long long>(found ? d.digits | static_cast<std::uint64_t>(d.exponent + 64) << 40 : sign_bit);
}

template <int P>
inline words round_four(const double* values, std::size_t i)
{
    return W::make(round_one<P>(values, i), round_one<P>(values, i + 1), round_one<P>(values, i + 2),
                   round_one<P>(values, i + 3));
}

// 1 where the value is negative.
inline words minus_four(const double* values, std::size_t i, words)
{
    return W::shr<63>(W::load(values + i));
}

// The same for cells, whose sign round_four puts at bit 48.
inline words minus_four(const grid_cell*, std::size_t, words rounded)
{
    return W::and_(W::shr<48>(rounded), W::splat(1));
}

// The same for four cells of a text grid, with the sign at bit 48: each
// kept decimal of digits D < 2^52 rounded from its own digits, four at a
// time in doubles, where every step is exact. D and the powers of ten up
// to 10^15 are exact doubles, and so are q * 10^k <= D and D - q * 10^k;
// the quotient D / 10^k, correctly rounded, lies below the next whole
// number by more than its rounding moves it (1 / 10^k > (D / 10^k + 1) *
// 2^-53, as D + 10^k < 2^53), so its whole part is q. Other cells, and
// exact ties, are left.
template <int P>
inline words round_four(const grid_cell* cells, std::size_t i)
{
    static_assert(sizeof(grid_cell) == 16 && offsetof(grid_cell, form) == 12 && offsetof(grid_cell, negative) == 13);
    words digits;
    words meta;
    W::load_pairs(cells + i, digits, meta);
    const words taken = W::and_(
        W::eq(W::and_(meta, W::splat(0xFF00000000LL)), W::splat(static_cast<long long>(cell_form::decimal) << 32)),
        W::eq(W::shr<52>(digits), W::zero()));
    // 1 for the cells left, which keeps the table lookups below in range.
    digits = W::select(taken, digits, W::splat(1));
    const words two52 = W::splat(0x4330000000000000LL);
    const auto d = W::sub_d(W::as_doubles(W::or_(digits, two52)), W::as_doubles(two52));
    // floor(log10(D)) from its bit width, as floor_log10 takes it.
    const words width = W::sub(W::shr<52>(W::as_words(d)), W::splat(1022));
    const words guess = W::shr<12>(W::mul_u32(width, W::splat(1233)));
    const auto power = W::gather(exact_powers_of_ten, guess);
    const words x0 = W::add(guess, W::as_words(W::lt_d(d, power)));
    // dropped = x0 + 1 - P digits, rounded off below, or made up above.
    const words dropped = W::sub(x0, W::splat(P - 1));
    const words drops = W::gt(dropped, W::zero());
    const words k = W::select(drops, dropped, W::sub(W::zero(), dropped));
    const auto unit = W::gather(exact_powers_of_ten, k);
    const auto drop = W::as_doubles(drops);
    const auto quotient = W::trunc_d(W::div_d(d, unit));
    auto q = W::select_d(drop, quotient, W::mul_d(d, unit));
    const auto rest = W::and_d(W::sub_d(d, W::mul_d(quotient, unit)), drop);
    const auto half = W::and_d(W::mul_d(unit, W::splat_double(0.5)), drop);
    // Below 2^52 a decimal's double, and the double's 17 digits, lie
    // within 0.55 units of its last digit (D * 2^-53 + 0.05), so that only
    // an exact tie needs the double to decide.
    const auto tie = W::and_d(W::eq_d(rest, half), drop);
    q = W::add_d(q, W::and_d(W::gt_d(rest, half), W::splat_double(1)));
    // Rounded up to 10^P: one digit fewer and one more decade.
    const auto carried = W::eq_d(q, W::splat_double(static_cast<double>(pow10_table[P])));
    q = W::select_d(carried, W::splat_double(static_cast<double>(pow10_table[P - 1])), q);
    const words t = W::whole_words(q);
    // x + 64 = scale + x0 (+ 1 where carried) + 64 in the scale's 32 bits.
    const words x = W::sub(W::add32(meta, W::add(x0, W::splat(64))), W::as_words(carried));
    const words ready = W::and_not(taken, W::as_words(tie));
    const words word =
        W::or_(W::or_(t, W::shl<40>(W::and_(x, W::splat(0xFF)))), W::shl<48>(W::and_(W::shr<40>(meta), W::splat(1))));
    return W::or_(word, W::and_not(W::splat(INT64_MIN), ready));
}

// The same for four 8-byte values, rounded in doubles: w = v * 10^s
// with s = P - 1 - x for the decade x, by one correctly rounded product
// (or quotient) by an exact power of ten, |s| <= 22, and a product by 0.1
// where the decade estimate was one too small. w, below 10^P <= 2^30 but
// for the last rounding, then lies within 2^-21 of v * 10^s (s one less
// with the 0.1), so its nearest whole number is the P digits wherever its
// fraction lies farther than 2^-16 from one half: there the exact rule
// (up where the fraction exceeds (U - 1) / (2U), U = 10^(17 - P) >= 10^8,
// as round_direct states it) goes the same way. Values nearer the half,
// subnormals, and values whose s lies out of range are left.
template <int P>
inline words round_four_direct(const double* values, std::size_t i)
{
    const words magnitude = W::and_(W::load(values + i), W::splat(INT64_MAX));
    const words biased = W::shr<52>(magnitude);
    // binade_decade's floor((biased - 1023) * 78913 / 2^18), with 400 * 2^18
    // added inside so that a shift of an unsigned number takes the floor.
    const words x0 = W::sub(
        W::shr<18>(W::add(W::mul_u32(biased, W::splat(78913)), W::splat(400 * 262144 - 1023 * 78913))), W::splat(400));
    const words s = W::sub(W::splat(P - 1), x0);
    const words up = W::gt(s, W::splat(-1));
    words k = W::select(up, s, W::sub(W::zero(), s));
    // Zeros, subnormals, infinities and NaNs lie out of range, with |s|
    // above 300.
    const words in_range = W::gt(W::splat(23), k);
    k = W::and_(k, in_range);
    const auto power = W::gather(exact_powers_of_ten, k);
    const auto v = W::as_doubles(magnitude);
    auto w = W::mul_d(v, power);
    if (W::sign_bits(up) != 0xF) {
        w = W::select_d(W::as_doubles(up), w, W::div_d(v, power));
    }
    const auto limit = W::splat_double(static_cast<double>(pow10_table[P]));
    const auto big = W::ge_d(w, limit);
    w = W::mul_d(w, W::select_d(big, W::splat_double(0.1), W::splat_double(1)));
    auto r = W::nearest_d(w);
    const auto off = W::abs_d(W::sub_d(w, r));
    const auto sure = W::lt_d(off, W::splat_double(0.5 - 0x1p-16));
    // Rounded up to 10^P: one digit fewer and one more decade.
    const auto carried = W::eq_d(r, limit);
    r = W::select_d(carried, W::splat_double(static_cast<double>(pow10_table[P - 1])), r);
    const words t = W::whole_words(r);
    const words x = W::sub(W::sub(x0, W::as_words(big)), W::as_words(carried));
    const words ready = W::and_(in_range, W::as_words(sure));
    const words word = W::or_(t, W::shl<40>(W::and_(W::add(x, W::splat(64)), W::splat(0xFF))));
    return W::or_(word, W::and_not(W::splat(INT64_MIN), ready));
}

// Values or cells (Item) with texts at P digits where round_four rounds
// them.
template <int P, bool Direct = false, class Item>
void prepare_words(const Item* items, std::size_t count, prepared_texts& out)
{
    static_assert(P >= 1 && P <= 9);
    const words one = W::splat(1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        words result;
        if constexpr (Direct) {
            result = round_four_direct<P>(items, i);
        } else {
            result = round_four<P>(items, i);
        }
        const unsigned ready = 0xF & ~W::sign_bits(result);
        out.ready[i / 4] = static_cast<std::uint8_t>(ready);
        if (ready == 0) {
            continue; // no widened 4-byte value here, as in a grid of 8-byte values
        }
        const words t = W::and_(result, W::splat((1LL << 40) - 1));
        const words x = W::sub(W::and_(W::shr<40>(result), W::splat(0xFF)), W::splat(64));

        // The P digits, the first in byte 0 of the low word; for P = 9 the
        // last one in byte 0 of the high word.
        texts digits;
        words n;
        if constexpr (P == 9) {
            digits = nine_digits(t);
            const words last_nonzero = W::gt(digits.high, W::zero());
            n = W::select(last_nonzero, W::splat(9), significant(digits.low));
        } else {
            digits = {W::shr<8 * (8 - P)>(eight_digits(t)), W::zero()};
            n = significant(digits.low);
        }
        const texts ascii = {W::add8(digits.low, W::splat8('0')),
                             P == 9 ? W::add(digits.high, W::splat('0')) : digits.high};

        // Fixed form, 0 <= x < P: x + 1 digits, the point, the rest.
        const words whole = W::add(x, one);
        const words at = W::shl<3>(whole);
        const words from_point = W::shlv(W::splat(-1), at);
        texts text;
        text.low = W::or_(W::or_(W::and_not(ascii.low, from_point), W::shlv(W::splat('.'), at)),
                          W::shlv(W::shrv(ascii.low, at), W::add(at, W::splat(8))));
        // Bytes 8 on: the eighth digit, moved on by the point; for P = 9
        // the ninth too, or the point itself when it falls there.
        text.high = W::shr<56>(W::and_(ascii.low, from_point));
        if constexpr (P == 9) {
            const words ninth_before = W::shrv(W::splat(-1), W::sub(W::splat(128), at));
            text.high =
                W::or_(W::or_(text.high, W::shlv(W::splat('.'), W::sub(at, W::splat(64)))),
                       W::or_(W::and_(ascii.high, ninth_before), W::shl<8>(W::and_not(ascii.high, ninth_before))));
        }
        words length = W::select(W::gt(n, whole), W::add(n, one), whole);

        const words fixed = W::and_(W::gt(x, W::splat(-1)), W::gt(W::splat(P), x));
        if (W::sign_bits(fixed) != 0xF) {
            // Exponent form: the first digit, the point and the others up
            // to the last nonzero one, then "e", the sign and three digits.
            const words negative = W::gt(W::zero(), x);
            // The exponent's hundreds digit is written 0: widened 4-byte
            // values lie within 10^-46 to 10^39, and the 8-byte values
            // taken here within 10^-23 to 10^31.
            assert((ready & W::sign_bits(W::gt(W::sub(W::xor_(x, negative), negative), W::splat(99)))) == 0);
            const words mantissa = W::select(W::gt(n, one), W::add(n, one), one);
            const texts first = first_bytes(ascii, one);
            const texts others = {W::xor_(ascii.low, first.low), W::xor_(ascii.high, first.high)};
            const texts point_and_others = joined(placed(W::splat('.'), one), moved(others, one));
            const texts exponential = joined(first_bytes(joined(first, point_and_others), mantissa),
                                             placed(exponent_text(x, negative), mantissa));

            // Below 1, -4 <= x < 0: "0." and -x - 1 zeros, then the digits.
            const words lead = W::sub(one, x);
            const texts small =
                joined(first_bytes({W::splat(0x3030303030302E30LL), W::zero()}, lead), moved(ascii, lead));

            const words is_small = W::and_(negative, W::gt(x, W::splat(-5)));
            const words is_exponential = W::and_not(W::splat(-1), W::or_(fixed, is_small));
            text = either(either(text, exponential, is_exponential), small, is_small);
            length = W::select(is_exponential, W::add(mantissa, W::splat(5)), length);
            length = W::select(is_small, W::add(lead, n), length);
        }
        // The sign in front of the negative ones.
        const words minus = minus_four(items, i, result);
        text = joined(moved(text, minus), {W::mul_u32(minus, W::splat('-')), W::zero()});
        length = W::add(length, minus);
        // Each text's 16 bytes side by side, for one store each.
        W::store_pairs(out.text + 2 * i, text.low, text.high);
        W::store(out.length + i, length);
    }
    if (i < count) {
        out.ready[i / 4] = 0; // a last group of fewer than four goes the general way
    }
}

// The rounding of round_one for 10 to 17 digits in the fixed form, whose t
// outgrows 40 bits: t % 10^8 in bits 0 to 26, t / 10^8 in bits 27 to 56,
// x from bit 57, and the top bit set when the value has no row or
// another form.
template <int P>
inline long long round_one_fixed(const double* values, std::size_t i)
{
    const auto bits = std::bit_cast<std::uint64_t>(values[i]);
    decimal_digits d{0, 0};
    constexpr int last_whole = std::min(P, 16); // x + 1 digits before the point
    if (!detail::round_widened_single<P>(bits & ~sign_bit, d) ||
        static_cast<unsigned>(d.exponent) >= static_cast<unsigned>(last_whole)) {
        return static_cast<long long>(sign_bit);
    }
    const std::uint64_t high = d.digits / 100000000;
    const std::uint64_t low = d.digits - high * 100000000;
    return static_cast<long long>(low | high << 27 | static_cast<std::uint64_t>(d.exponent) << 57);
}

// Texts of up to 24 bytes in three words, four at a time.
struct long_texts {
    words word[3];
};

// Widened 4-byte values with texts at 10 to 17 digits (17 for every
// precision above 16) where they have the fixed form, 0 <= x < min(P, 16):
// up to 17 digits, the point and the sign, 19 bytes. Values of other
// forms, which few grids hold, are left.
template <int P>
void prepare_long_words(const double* values, std::size_t count, prepared_long_texts& out)
{
    static_assert(P >= 10 && P <= 17);
    // Up to 14 digits, a text fits in two words with its point and sign.
    constexpr int text_words = P <= 14 ? 2 : 3;
    const words one = W::splat(1);
    const words none = W::zero();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const words result = W::make(round_one_fixed<P>(values, i), round_one_fixed<P>(values, i + 1),
                                     round_one_fixed<P>(values, i + 2), round_one_fixed<P>(values, i + 3));
        const unsigned ready = 0xF & ~W::sign_bits(result);
        out.ready[i / 4] = static_cast<std::uint8_t>(ready);
        if (ready == 0) {
            continue;
        }
        const words x = W::shr<57>(W::and_not(result, W::splat(INT64_MIN)));
        const words high = W::and_(W::shr<27>(result), W::splat((1LL << 30) - 1));
        const words low = eight_digits(W::and_(result, W::splat((1LL << 27) - 1)));

        // The P digits as byte values, the first in byte 0 of word 0.
        long_texts digits;
        if constexpr (P == 17) {
            // t / 10^8 has nine digits.
            const texts first_nine = nine_digits(high);
            digits = {{first_nine.low, W::or_(first_nine.high, W::shl<8>(low)), W::shr<56>(low)}};
        } else {
            // t / 10^8 has P - 8 digits, after 16 - P leading zeros.
            const words middle = eight_digits(high);
            digits = {
                {W::or_(W::shr<8 * (16 - P)>(middle), W::shl<8 * (P - 8)>(low)), W::shr<8 * (16 - P)>(low), none}};
        }
        words n = significant(digits.word[0]);
        n = W::select(W::gt(digits.word[1], none), W::add(significant(digits.word[1]), W::splat(8)), n);
        if constexpr (P == 17) {
            n = W::select(W::gt(digits.word[2], none), W::splat(17), n);
        }

        // x + 1 digits, the point, the rest: the bytes from the point on
        // move one on, the last of each word into the next.
        const words whole = W::add(x, one);
        const words at = W::shl<3>(whole);
        // The bytes before the point in each word; shifts by 64 bits or
        // more give zero.
        const words before[3] = {W::xor_(W::shlv(W::splat(-1), at), W::splat(-1)),
                                 W::shrv(W::splat(-1), W::sub(W::splat(128), at)),
                                 W::shrv(W::splat(-1), W::sub(W::splat(192), at))};
        long_texts text = {{none, none, none}};
        words carried = none;
        for (int w = 0; w < text_words; ++w) {
            const words ascii = W::add8(digits.word[w], W::splat8('0'));
            const words after = W::and_not(ascii, before[w]);
            text.word[w] =
                W::or_(W::or_(W::and_(ascii, before[w]), W::shlv(W::splat('.'), W::sub(at, W::splat(64LL * w)))),
                       W::or_(W::shl<8>(after), carried));
            carried = W::shr<56>(after);
        }
        words length = W::select(W::gt(n, whole), W::add(n, one), whole);

        // The sign in front of the negative ones.
        const words minus = W::shr<63>(W::load(values + i));
        const words bits = W::shl<3>(minus);
        const words back = W::sub(W::splat(64), bits);
        if constexpr (text_words == 3) {
            text.word[2] = W::or_(W::shlv(text.word[2], bits), W::shrv(text.word[1], back));
        }
        text.word[1] = W::or_(W::shlv(text.word[1], bits), W::shrv(text.word[0], back));
        text.word[0] = W::or_(W::shlv(text.word[0], bits), W::mul_u32(minus, W::splat('-')));
        length = W::add(length, minus);

        // Each text's three words side by side, for one store each.
        W::store_triples(out.text + 4 * i, text.word[0], text.word[1], text.word[2]);
        W::store(out.length + i, length);
    }
    if (i < count) {
        out.ready[i / 4] = 0;
    }
}

// prepare_words at the precision, 1 to 9, chosen at run time.
template <bool Direct, class Item>
void prepare_at(int precision, const Item* items, std::size_t count, prepared_texts& prepared)
{
    switch (precision) {
    case 1: return prepare_words<1, Direct>(items, count, prepared);
    case 2: return prepare_words<2, Direct>(items, count, prepared);
    case 3: return prepare_words<3, Direct>(items, count, prepared);
    case 4: return prepare_words<4, Direct>(items, count, prepared);
    case 5: return prepare_words<5, Direct>(items, count, prepared);
    case 6: return prepare_words<6, Direct>(items, count, prepared);
    case 7: return prepare_words<7, Direct>(items, count, prepared);
    case 8: return prepare_words<8, Direct>(items, count, prepared);
    default: return prepare_words<9, Direct>(items, count, prepared);
    }
}

inline void prepare_long_at(int precision, const double* values, std::size_t count, prepared_long_texts& prepared)
{
    switch (precision) {
    case 10: return prepare_long_words<10>(values, count, prepared);
    case 11: return prepare_long_words<11>(values, count, prepared);
    case 12: return prepare_long_words<12>(values, count, prepared);
    case 13: return prepare_long_words<13>(values, count, prepared);
    case 14: return prepare_long_words<14>(values, count, prepared);
    case 15: return prepare_long_words<15>(values, count, prepared);
    case 16: return prepare_long_words<16>(values, count, prepared);
    default: return prepare_long_words<17>(values, count, prepared);
    }
}
