#include "common/integer_decimal.h"

#include <bit>
#include <cassert>

#include "common/binary64.h"

namespace rastex {

namespace {

#ifdef __SIZEOF_INT128__

using u128 = unsigned __int128;

// 5^k, and floor(2^(127 + b) / 5^k) with b the bit width of 5^k: the
// reciprocal scaled to take 128 bits, its top bit set.
struct powers_of_five {
    std::uint64_t value[max_integer_scale + 1];
    u128 reciprocal[max_integer_scale + 1];
};

constexpr powers_of_five make_powers_of_five()
{
    powers_of_five p{};
    std::uint64_t v = 1;
    for (int k = 0; k <= max_integer_scale; ++k) {
        p.value[k] = v;
        // Long division in two 64-bit steps: 2^(63 + b) / v < 2^64, then
        // the remainder's 64 more bits.
        if (k != 0) { // 5^0 divides nothing
            const u128 high = u128{1} << (63 + std::bit_width(v));
            const u128 remainder = high % v;
            p.reciprocal[k] = (high / v) << 64 | (remainder << 64) / v;
        }
        v *= 5;
    }
    return p;
}

constexpr powers_of_five pow5 = make_powers_of_five();
static_assert(pow5.value[max_integer_scale] < (std::uint64_t{1} << 63));

// The double top * 2^e for 2^52 <= top <= 2^53 in the normal range.
double from_parts(std::uint64_t top, int e)
{
    if (top == hidden_bit << 1) {
        top = hidden_bit;
        ++e;
    }
    const int biased = e + mantissa_bias;
    return std::bit_cast<double>(static_cast<std::uint64_t>(biased) << fraction_bits | (top & fraction_mask));
}

// n * 2^e with n exact (1 <= n < 2^127) rounded to 53 bits, ties to even.
double rounded_product(u128 n, int e)
{
    const int width =
        128 - (static_cast<std::uint64_t>(n >> 64) != 0 ? std::countl_zero(static_cast<std::uint64_t>(n >> 64))
                                                        : 64 + std::countl_zero(static_cast<std::uint64_t>(n)));
    if (width <= 53) {
        return from_parts(static_cast<std::uint64_t>(n) << (53 - width), e - (53 - width));
    }
    const int dropped = width - 53;
    auto top = static_cast<std::uint64_t>(n >> dropped);
    const u128 rest = n & ((u128{1} << dropped) - 1);
    const u128 half = u128{1} << (dropped - 1);
    top += rest > half || (rest == half && (top & 1) != 0);
    return from_parts(top, e + dropped);
}

// (q + f) * 2^e rounded to 53 bits, ties to even, for a quotient q of 63
// or 64 bits and a fraction 0 <= f < 1 that is nonzero where `sticky`
// says so (more than any tie then): in 64-bit words and without a branch,
// as most decimals with a point take it.
double rounded_quotient(std::uint64_t q, bool sticky, int e)
{
    assert(q >> 62 != 0);
    const int dropped = 10 + static_cast<int>(q >> 63);
    std::uint64_t top = q >> dropped;
    const std::uint64_t rest = q & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    // Above half, or at half with a remainder or an odd top: one more than
    // half with either. No branch, as the compiler makes of an "or" of
    // comparisons: the dropped bits go either way from value to value.
    const std::uint64_t past_half = static_cast<std::uint64_t>(sticky) | (top & 1);
    top += static_cast<std::uint64_t>(rest + past_half > half);
    return from_parts(top, e + dropped);
}

#endif

} // namespace

#ifdef __SIZEOF_INT128__
double integer_decimal_value(std::uint64_t m, int scale)
{
    assert(scale >= -max_integer_scale && scale <= max_integer_scale);
    if (m == 0) {
        return 0.0;
    }
    if (scale >= 0) {
        // m * 5^scale * 2^scale, the product exact in 128 bits.
        return rounded_product(u128{m} * pow5.value[scale], scale);
    }
    // m / 5^k * 2^-k: the quotient of m * 2^s by 5^k, with s such that it
    // takes 63 or 64 bits, and whether a remainder is left. With m' = m
    // moved up to its top bit, m * 2^s = m' * 2^(b - 1), and the quotient
    // is the top 64 bits of m' times the exact reciprocal 2^(127 + b) / 5^k.
    // The table's reciprocal is short of it by less than 1, the product by
    // less than m' < 2^64 of its 192 bits: the top 64 bits are the quotient
    // or one less, which the remainder tells.
    const int k = -scale;
    const std::uint64_t divisor = pow5.value[k];
    const auto b = static_cast<int>(std::bit_width(divisor));
    const auto width = static_cast<int>(std::bit_width(m));
    const int s = 63 + b - width;
    const std::uint64_t top = m << (64 - width);
    const u128 r = pow5.reciprocal[k];
    const u128 middle =
        u128{top} * static_cast<std::uint64_t>(r >> 64) + ((u128{top} * static_cast<std::uint64_t>(r)) >> 64);
    auto quotient = static_cast<std::uint64_t>(middle >> 64);
    u128 remainder = (u128{top} << (b - 1)) - u128{quotient} * divisor;
    const bool short_by_one = remainder >= divisor;
    quotient += short_by_one;
    remainder -= short_by_one ? divisor : 0;
    return rounded_quotient(quotient, remainder != 0, -s - k);
}
#endif

} // namespace rastex
