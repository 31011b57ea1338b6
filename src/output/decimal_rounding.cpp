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

// The 17 digits from q of 17 or 18 digits and what was dropped below it,
// ties to even; an 18th digit joins the dropped part. `dropped` says
// whether that part is zero and how it compares with half a unit of q's
// last digit; it is asked only what the digit count needs.
template <class Dropped>
bool finish_17_digits(std::uint64_t q, const Dropped& dropped, int exponent, decimal17& result)
{
    bool up;
    if (q >= pow10_table[17]) {
        const std::uint64_t last = q % 10;
        q /= 10;
        ++exponent;
        up = last > 5 || (last == 5 && (!dropped.zero() || (q & 1) != 0));
    } else if (q >= pow10_table[16]) {
        const int against_half = dropped.against_half();
        up = against_half > 0 || (against_half == 0 && (q & 1) != 0);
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

// Nothing dropped.
struct no_bits {
    static bool zero() { return true; }
    static int against_half() { return -1; }
};

// The low bits of an integer, below its integer part q.
template <class U>
struct low_bits {
    U rest;
    U half;
    bool zero() const { return rest == 0; }
    int against_half() const { return rest < half ? -1 : rest == half ? 0 : 1; }
};

// v * 10^scale = m * 5^scale * 2^(e + scale) exactly, so the integer part q
// of that product and the bits dropped below it give the 17-digit rounding
// with no error. U holds the product m * 5^scale. In line: it is the
// common route of 8-byte values.
template <class U>
[[gnu::always_inline]] inline bool round_to_17_digits(U product, int shift, int exponent, decimal17& result)
{
    if (shift >= 0) {
        return finish_17_digits(static_cast<std::uint64_t>(product << shift), no_bits{}, exponent, result);
    }
    const int dropped = -shift;
    if (dropped >= static_cast<int>(sizeof(U) * 8)) {
        return false;
    }
    const low_bits<U> below{product & ((static_cast<U>(1) << dropped) - 1), static_cast<U>(1) << (dropped - 1)};
    return finish_17_digits(static_cast<std::uint64_t>(product >> dropped), below, exponent, result);
}

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;

constexpr int max_scale_128 = 32; // 5^32 * 2^53 < 2^128
constexpr int max_pow5_128 = 55;  // 5^55 < 2^128

struct pow5_128_table {
    u128 values[max_pow5_128 + 1];
};

constexpr pow5_128_table make_pow5_128_table()
{
    pow5_128_table t{};
    u128 v = 1;
    for (int i = 0; i <= max_pow5_128; ++i) {
        t.values[i] = v;
        v *= 5;
    }
    return t;
}

constexpr pow5_128_table pow5_128 = make_pow5_128_table();

// From about 1e17 up, magnitudes are integers m * 2^k; below 2^128 they fit
// 128 bits, and v / 10^n = (m * 2^(k - n)) / 5^n is one exact division. Its
// divisor is odd, so the remainder is never exactly half of it.
[[gnu::noinline]] bool round_wide_integer(std::uint64_t m, int k, int estimate, decimal17& result)
{
    const int n = estimate - 16;
    if (k < n || n > max_scale_64 || static_cast<int>(std::bit_width(m)) + k - n > 128) {
        return false;
    }
    const u128 numerator = static_cast<u128>(m) << (k - n);
    const std::uint64_t divisor = pow5_64.values[n];
    const u128 q = numerator / divisor;
    // The remainder r of an odd divisor is never half of it.
    struct remainder {
        std::uint64_t r;
        std::uint64_t divisor;
        bool zero() const { return r == 0; }
        int against_half() const { return r < divisor - r ? -1 : 1; }
    };
    const remainder rest{static_cast<std::uint64_t>(numerator - q * divisor), divisor};
    return q < pow10_table[18] && finish_17_digits(static_cast<std::uint64_t>(q), rest, estimate, result);
}

// Below about 1e-16, m * 5^scale outgrows 128 bits: it is formed as a
// 128-bit top and a 64-bit bottom word, and the integer part and the
// dropped bits are read from them. 5^scale comes from the 128-bit table up
// to 5^55; a larger scale first multiplies m by the rest where m stays
// below 2^64, as the 24-bit m of widened 4-byte values always does.
[[gnu::noinline]] bool round_tiny(std::uint64_t m, int shift, int scale, int estimate, decimal17& result)
{
    if (scale > max_pow5_128) {
        const int extra = scale - max_pow5_128;
        if (extra > max_scale_64 || m > pow5_64.max_factor[extra]) {
            return false;
        }
        m *= pow5_64.values[extra];
        scale = max_pow5_128;
    }
    const u128 power = pow5_128.values[scale];
    const u128 low = static_cast<u128>(m) * static_cast<std::uint64_t>(power);
    const u128 high = static_cast<u128>(m) * static_cast<std::uint64_t>(power >> 64);
    const u128 top = high + (low >> 64); // m * 5^scale < 2^192
    const auto bottom = static_cast<std::uint64_t>(low);
    const int dropped = -shift;
    if (dropped <= 64) {
        if ((top >> 64) != 0) {
            return false;
        }
        return round_to_17_digits<u128>(top << 64 | bottom, shift, estimate, result);
    }
    const int d = dropped - 64; // bits of top below q
    if (d >= 128 || (top >> d) >> 64 != 0) {
        return false;
    }
    // The low d bits of top, then the whole bottom word.
    struct two_words {
        low_bits<u128> top;
        std::uint64_t bottom;
        bool zero() const { return top.zero() && bottom == 0; }
        int against_half() const
        {
            const int c = top.against_half();
            return c == 0 && bottom != 0 ? 1 : c;
        }
    };
    const two_words rest{{top & ((u128{1} << d) - 1), u128{1} << (d - 1)}, bottom};
    return finish_17_digits(static_cast<std::uint64_t>(top >> d), rest, estimate, result);
}
#endif

// Exact 17-digit rounding: between about 1e-16 and 1e17 in 64-bit
// arithmetic where the product fits (short mantissas, as widened 4-byte
// values have) and in 128-bit arithmetic otherwise; above, up to 2^128,
// by one division of the integer; below, down to about 1e-39 (1e-45, the
// least 4-byte value, for short mantissas), in 192 bits. Returns false
// outside those ranges and without 128-bit integers.
bool to_decimal17_fast(std::uint64_t bits, decimal17& result)
{
    const int biased = static_cast<int>(bits >> fraction_bits);
    if (biased == 0) {
        return false;
    }
    const int estimate = binade_decade(biased); // or one more
    std::uint64_t m = (bits & fraction_mask) | hidden_bit;
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    const int k = biased - mantissa_bias + zeros; // v = m * 2^k
    const int scale = 16 - estimate;
    const int shift = k + scale;
    if (scale >= 0 && scale <= max_scale_64 && m <= pow5_64.max_factor[scale]) {
        return round_to_17_digits<std::uint64_t>(m * pow5_64.values[scale], shift, estimate, result);
    }
#ifdef __SIZEOF_INT128__
    if (scale < 0) {
        return round_wide_integer(m, k, estimate, result);
    }
    if (scale <= max_scale_128) {
        return round_to_17_digits<u128>(static_cast<u128>(m) * pow5_128.values[scale], shift, estimate, result);
    }
    return round_tiny(m, shift, scale, estimate, result);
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
