#include "output/decimal_rounding.h"

#include <charconv>

namespace rastex {

namespace {

using detail::max_scale_64;
using detail::pow5_64;

// The exact route for any magnitude: the standard library's correctly
// rounded conversion at 17 significant digits.
decimal17 to_decimal17_by_chars(double magnitude)
{
    char text[40];
    const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16).ptr;
    // text is d.ddddddddddddddddde[+-]xx[x]
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 18; ++i) {
        digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    int exponent = 0;
    for (const char* p = text + 20; p != end; ++p) {
        exponent = exponent * 10 + (*p - '0');
    }
    return {digits, text[19] == '-' ? -exponent : exponent};
}

// v * 10^scale = m * 5^scale * 2^(e + scale) exactly, so the integer part q
// of that product and the bits dropped below it give the 17-digit rounding
// with no error. U holds the product m * 5^scale.
template <class U>
bool round_to_17_digits(U product, int shift, int exponent, decimal17& result)
{
    std::uint64_t q;
    U rest = 0;
    int dropped = 0; // bits below q
    if (shift >= 0) {
        q = static_cast<std::uint64_t>(product << shift);
    } else {
        dropped = -shift;
        if (dropped >= static_cast<int>(sizeof(U) * 8)) {
            return false;
        }
        q = static_cast<std::uint64_t>(product >> dropped);
        rest = product & ((static_cast<U>(1) << dropped) - 1);
    }
    bool up;
    if (q >= pow10_table[17]) {
        // One digit too many: the last digit joins the dropped part.
        std::uint64_t last = q % 10;
        q /= 10;
        ++exponent;
        up = last > 5 || (last == 5 && (rest != 0 || (q & 1) != 0));
    } else if (q >= pow10_table[16]) {
        if (dropped == 0) {
            up = false;
        } else {
            U half = static_cast<U>(1) << (dropped - 1);
            up = rest > half || (rest == half && (q & 1) != 0);
        }
    } else {
        return false;
    }
    if (up && ++q == pow10_table[17]) {
        q = pow10_table[16];
        ++exponent;
    }
    result = {q, exponent};
    return true;
}

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;

constexpr int max_scale_128 = 32; // 5^32 * 2^53 < 2^128

struct pow5_128_table {
    u128 values[max_scale_128 + 1];
};

constexpr pow5_128_table make_pow5_128_table()
{
    pow5_128_table t{};
    u128 v = 1;
    for (int i = 0; i <= max_scale_128; ++i) {
        t.values[i] = v;
        v *= 5;
    }
    return t;
}

constexpr pow5_128_table pow5_128 = make_pow5_128_table();
constexpr int max_scale = max_scale_128;
#else
constexpr int max_scale = max_scale_64;
#endif

// Exact 17-digit rounding for magnitudes between about 1e-16 and 1e17, in
// 64-bit arithmetic where the product fits (short mantissas, as widened
// 4-byte values have) and in 128-bit arithmetic otherwise. Returns false
// outside that range.
bool to_decimal17_fast(std::uint64_t bits, decimal17& result)
{
    int biased = static_cast<int>(bits >> 52);
    if (biased == 0) {
        return false;
    }
    // The decade of the binade's first value; the true exponent is this or one more.
    int estimate = floor_log10_pow2(biased - exponent_bias);
    if (estimate < 16 - max_scale || estimate > 16) {
        return false;
    }
    int scale = 16 - estimate;
    std::uint64_t m = (bits & fraction_mask) | (1ULL << 52);
    int zeros = std::countr_zero(m);
    m >>= zeros;
    int shift = biased - mantissa_bias + zeros + scale;
    if (scale <= max_scale_64 && m <= pow5_64.max_factor[scale]) {
        return round_to_17_digits<std::uint64_t>(m * pow5_64.values[scale], shift, estimate, result);
    }
#ifdef __SIZEOF_INT128__
    return round_to_17_digits<u128>(static_cast<u128>(m) * pow5_128.values[scale], shift, estimate, result);
#else
    return false;
#endif
}

} // namespace

decimal17 to_decimal17(double magnitude)
{
    decimal17 result;
    if (to_decimal17_fast(std::bit_cast<std::uint64_t>(magnitude), result)) {
        return result;
    }
    return to_decimal17_by_chars(magnitude);
}


std::uint64_t round_to_millionths(const decimal17& d)
{
    const int kept = d.exponent + 7; // digits up to the sixth decimal
    if (kept >= 1) {
        const std::uint64_t unit = pow10_table[17 - kept];
        const std::uint64_t millionths = d.digits / unit;
        return millionths + (d.digits - millionths * unit >= unit / 2 ? 1 : 0);
    }
    // Below a millionth: only half of one or more rounds up.
    return kept == 0 && d.digits >= 5 * pow10_table[16] ? 1 : 0;
}

} // namespace rastex
