#include "output/value_text.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <type_traits>

namespace rastex {

namespace {

// A nonzero finite magnitude as 17 significant digits: digits lies in
// [1e16, 1e17) and the value is digits * 10^(exponent - 16).
struct decimal17 {
    std::uint64_t digits;
    int exponent;
};

constexpr std::uint64_t pow10_table[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

constexpr std::uint64_t sign_bit = 1ULL << 63;
constexpr std::uint64_t exponent_mask = 0x7FFULL << 52;
constexpr std::uint64_t fraction_mask = (1ULL << 52) - 1;
constexpr std::uint64_t quiet_bit = 1ULL << 51;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes exactly n digits of t (leading zeros included) ending at out + n.
char* write_digits(char* out, std::uint64_t t, int n)
{
    char* p = out + n;
    while (p - out >= 2) {
        std::uint64_t pair = t % 100;
        t /= 100;
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * pair, 2);
    }
    if (p != out) {
        *--p = static_cast<char>('0' + t % 10);
    }
    return out + n;
}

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

constexpr int max_scale_64 = 27; // 5^27 < 2^63

struct pow5_64_table {
    std::uint64_t values[max_scale_64 + 1];
    std::uint64_t max_factor[max_scale_64 + 1]; // largest m with m * 5^s < 2^64
};

constexpr pow5_64_table make_pow5_64_table()
{
    pow5_64_table t{};
    std::uint64_t v = 1;
    for (int i = 0; i <= max_scale_64; ++i) {
        t.values[i] = v;
        t.max_factor[i] = ~std::uint64_t{0} / v;
        v *= 5;
    }
    return t;
}

constexpr pow5_64_table pow5_64 = make_pow5_64_table();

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
    // floor(log10(2^(biased - 1023))); the true exponent is this or one more.
    int estimate = ((biased - 1023) * 78913) >> 18;
    if (estimate < 16 - max_scale || estimate > 16) {
        return false;
    }
    int scale = 16 - estimate;
    std::uint64_t m = (bits & fraction_mask) | (1ULL << 52);
    int zeros = std::countr_zero(m);
    m >>= zeros;
    int shift = biased - 1075 + zeros + scale;
    if (scale <= max_scale_64 && m <= pow5_64.max_factor[scale]) {
        return round_to_17_digits<std::uint64_t>(m * pow5_64.values[scale], shift, estimate, result);
    }
#ifdef __SIZEOF_INT128__
    return round_to_17_digits<u128>(static_cast<u128>(m) * pow5_128.values[scale], shift, estimate, result);
#else
    return false;
#endif
}

// The strings that stand for the digits of infinities and NaNs.
const char* special_digits(std::uint64_t bits)
{
    if ((bits & fraction_mask) == 0) {
        return "1#INF";
    }
    if ((bits & quiet_bit) == 0) {
        return "1#SNAN";
    }
    if (bits == (sign_bit | exponent_mask | quiet_bit)) {
        return "1#IND";
    }
    return "1#QNAN";
}

// Infinities and NaNs: the characters of the string take the place of the
// digits, with exponent 0, so the fixed form always applies. Rounding raises
// the code of the last kept character, with no carry.
char* format_special(char* out, const char* chars, std::int32_t p)
{
    std::size_t len = std::strlen(chars);
    std::size_t kept = static_cast<std::size_t>(p) < len ? static_cast<std::size_t>(p) : len;
    char text[8];
    std::memcpy(text, chars, kept);
    if (kept < len && chars[kept] >= '5') {
        ++text[kept - 1];
    }
    while (kept > 1 && text[kept - 1] == '0') {
        --kept;
    }
    *out++ = text[0];
    if (kept > 1) {
        *out++ = '.';
        std::memcpy(out, text + 1, kept - 1);
        out += kept - 1;
    }
    return out;
}

decimal17 to_decimal17(double magnitude)
{
    decimal17 result;
    if (to_decimal17_fast(std::bit_cast<std::uint64_t>(magnitude), result)) {
        return result;
    }
    return to_decimal17_by_chars(magnitude);
}

// Writes exactly N digits of t (leading zeros included); N is known at
// compile time, so every division here becomes a multiplication.
template <int N>
void write_fixed_digits(char* out, std::uint64_t t)
{
    using word = std::conditional_t<(N <= 9), std::uint32_t, std::uint64_t>;
    word w = static_cast<word>(t);
    for (int i = N; i >= 2; i -= 2) {
        std::memcpy(out + i - 2, digit_pairs + 2 * (w % 100), 2);
        w /= 100;
    }
    if constexpr (N % 2 == 1) {
        out[0] = static_cast<char>('0' + w);
    }
}

// "e", the sign and at least three digits of the exponent.
char* put_exponent(char* out, int x)
{
    out[0] = 'e';
    out[1] = x < 0 ? '-' : '+';
    write_fixed_digits<3>(out + 2, static_cast<std::uint64_t>(x < 0 ? -x : x));
    return out + 5;
}

// Lays out n significant digits (digits[0..n), n <= 17, with room to read
// 17 more) at decimal exponent x, in the form the precision p calls for,
// without trailing zeros after the point.
char* emit_digits(char* out, const char* digits, int n, int x, std::int32_t p)
{
    while (n > 1 && digits[n - 1] == '0') {
        --n;
    }
    if (x < -4 || x >= p) {
        out[0] = digits[0];
        out[1] = '.';
        std::memcpy(out + 2, digits + 1, 16);
        return put_exponent(out + (n > 1 ? n + 1 : 1), x);
    }
    if (x < 0) {
        std::memcpy(out, "0.000", 5);
        out += 1 - x;
        std::memcpy(out, digits, 17);
        return out + n;
    }
    const int whole = x + 1;
    if (whole >= n) {
        std::memcpy(out, digits, 17);
        std::memset(out + n, '0', static_cast<std::size_t>(whole - n));
        return out + whole;
    }
    std::memcpy(out, digits, 16);
    out[whole] = '.';
    std::memcpy(out + whole + 1, digits + whole, 16);
    return out + n + 1;
}

// With U = 10^(17 - P), for each count d of fraction bits: the largest
// fraction f / 2^d, and the largest f / (10 * 2^d), that rounds down.
// See round_direct.
template <int P>
struct round_down_table {
    std::uint64_t limit[64];
    std::uint64_t limit_tenths[60];
};

// floor((U - 1) * k / (2U)) for k = 2^d and k = 10 * 2^d, that is
// k/2 - ceil((k/2) / U), in 64 bits.
template <int P>
constexpr round_down_table<P> make_round_down_table()
{
    constexpr std::uint64_t unit = pow10_table[17 - P];
    auto limit = [](std::uint64_t half) { return half - (half + unit - 1) / unit; };
    round_down_table<P> t{};
    for (int d = 1; d < 64; ++d) {
        t.limit[d] = limit(std::uint64_t{1} << (d - 1));
    }
    for (int d = 0; d < 60; ++d) {
        t.limit_tenths[d] = limit(std::uint64_t{5} << d);
    }
    return t;
}

template <int P>
constexpr round_down_table<P> round_down = make_round_down_table<P>();

// Rounds a nonzero finite magnitude to P significant digits straight from
// its binary value, giving what rounding first to 17 digits (ties to even)
// and then half up to P digits gives. With U = 10^(17 - P) and
// w = v * 10^(P - 1 - x), the 17-digit value is w * U rounded to an
// integer, so P digits round up exactly when the fraction of w exceeds
// (U - 1) / (2U). An exact tie there would need a fraction of the form
// f / 2^d (or f / (10 * 2^d)) equal to (U - 1) / (2U), which only happens
// for P = 16, where the 17-digit tie goes to the even, lower, side: so
// "exceeds" is right in every case. Returns false where the exact product
// does not fit 64 bits.
template <int P>
bool round_direct(std::uint64_t bits, std::uint64_t& digits, int& exponent)
{
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0) {
        return false;
    }
    // floor(log10(2^(biased - 1023))); the true exponent is this or one more.
    int x = ((biased - 1023) * 78913) >> 18;
    const int scale = P - 1 - x;
    if (scale < 0 || scale > max_scale_64) {
        return false;
    }
    std::uint64_t m = (bits & fraction_mask) | (1ULL << 52);
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    if (m > pow5_64.max_factor[scale]) {
        return false;
    }
    // w = product * 2^shift exactly, and w < 10^(P + 1).
    const std::uint64_t product = m * pow5_64.values[scale];
    const int shift = biased - 1075 + zeros + scale;
    if (shift < -59) {
        return false;
    }
    const int dropped = shift < 0 ? -shift : 0;
    const int raised = shift > 0 ? shift : 0;
    std::uint64_t whole = (product >> dropped) << raised;
    std::uint64_t fraction = product & ((1ULL << dropped) - 1);
    // The branch on the exponent is well predicted and lets the processor
    // run ahead; the rounding itself depends on the data, so no branch.
    std::uint64_t limit = round_down<P>.limit[dropped];
    if (whole >= pow10_table[P]) {
        // x was one too small: w is ten times too large.
        fraction |= (whole % 10) << dropped;
        whole /= 10;
        ++x;
        limit = round_down<P>.limit_tenths[dropped];
    }
    whole += fraction > limit;
    if (whole == pow10_table[P]) {
        whole = pow10_table[P - 1];
        ++x;
    }
    digits = whole;
    exponent = x;
    return true;
}

// The eight ASCII digits of t < 10^8, the first digit in the lowest byte:
// the halves, quarters and single digits are split in parallel lanes.
std::uint64_t eight_digits(std::uint32_t t)
{
    std::uint64_t v = (t / 10000) | (std::uint64_t{t % 10000} << 32);
    std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007FULL;
    v = hundreds | ((v - hundreds * 100) << 16);
    std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000FULL;
    v = tens | ((v - tens * 10) << 8);
    return v + 0x3030303030303030ULL;
}

void store_word(char* out, std::uint64_t word)
{
    std::memcpy(out, &word, 8);
}

// emit_digits for up to eight digits held in one word, so the text is put
// together in registers and stored whole. The output has room for the
// spare bytes stored past the end of the text.
template <int P>
char* emit_word(char* out, std::uint64_t t, int x)
{
    static_assert(P >= 1 && P <= 8);
    const std::uint64_t d = eight_digits(static_cast<std::uint32_t>(t)) >> (8 * (8 - P));
    constexpr std::uint64_t used = P == 8 ? ~0ULL : (1ULL << (8 * P)) - 1;
    // The digit values are nonzero up to the last significant digit.
    const int n = 8 - (std::countl_zero((d - 0x3030303030303030ULL) & used) >> 3);
    if (x < -4 || x >= P) {
        store_word(out, (d & 0xFF) | (std::uint64_t{'.'} << 8) | ((d >> 8) << 16));
        out[8] = static_cast<char>(d >> 56);
        return put_exponent(out + (n > 1 ? n + 1 : 1), x);
    }
    if (x < 0) {
        store_word(out, 0x3030303030302E30ULL); // "0.000000"
        out += 1 - x;
        store_word(out, d);
        return out + n;
    }
    const int whole = x + 1;
    if (whole >= n) {
        store_word(out, d);
        return out + whole;
    }
    const int point = 8 * whole; // at most 56
    const std::uint64_t low = d & ((1ULL << point) - 1);
    const std::uint64_t high = point < 56 ? (d >> point) << (point + 8) : 0;
    store_word(out, low | (std::uint64_t{'.'} << point) | high);
    out[8] = static_cast<char>(d >> 56);
    return out + n + 1;
}

template <int P>
char* format_short(char* out, std::uint64_t magnitude_bits)
{
    std::uint64_t t;
    int x;
    if (!round_direct<P>(magnitude_bits, t, x)) {
        // Half up on the 17-digit string: the next digit is 5 or more
        // exactly when the dropped digits reach half a unit.
        constexpr std::uint64_t unit = pow10_table[17 - P];
        const decimal17 d = to_decimal17(std::bit_cast<double>(magnitude_bits));
        t = d.digits / unit;
        x = d.exponent;
        if (d.digits - t * unit >= unit / 2 && ++t == pow10_table[P]) {
            t = pow10_table[P - 1];
            ++x;
        }
    }
    if constexpr (P <= 8 && std::endian::native == std::endian::little) {
        return emit_word<P>(out, t, x);
    } else {
        char digits[40];
        write_fixed_digits<P>(digits, t);
        return emit_digits(out, digits, P, x, P);
    }
}

char* format_long(char* out, std::uint64_t magnitude_bits, std::int32_t p)
{
    const decimal17 d = to_decimal17(std::bit_cast<double>(magnitude_bits));
    char digits[40];
    write_fixed_digits<17>(digits, d.digits);
    return emit_digits(out, digits, 17, d.exponent, p);
}

} // namespace

namespace {

// One value; P is the effective precision when it is 16 or less, and 0 for
// the precisions above, which come at run time in p.
template <int P>
inline char* format_one(char* out, double v, std::int32_t p)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (bits & sign_bit) {
        *out++ = '-';
    }
    const std::uint64_t magnitude_bits = bits & ~sign_bit;
    if (magnitude_bits == 0) {
        *out++ = '0';
        return out;
    }
    if ((bits & exponent_mask) == exponent_mask) {
        return format_special(out, special_digits(bits), p);
    }
    if constexpr (P == 0) {
        return format_long(out, magnitude_bits, p);
    } else {
        return format_short<P>(out, magnitude_bits);
    }
}

// Calls action with the precision as a compile-time constant (0 above 16).
template <class Action>
char* with_precision(std::int32_t p, Action action)
{
    using std::integral_constant;
    switch (p) {
    case 1: return action(integral_constant<int, 1>{});
    case 2: return action(integral_constant<int, 2>{});
    case 3: return action(integral_constant<int, 3>{});
    case 4: return action(integral_constant<int, 4>{});
    case 5: return action(integral_constant<int, 5>{});
    case 6: return action(integral_constant<int, 6>{});
    case 7: return action(integral_constant<int, 7>{});
    case 8: return action(integral_constant<int, 8>{});
    case 9: return action(integral_constant<int, 9>{});
    case 10: return action(integral_constant<int, 10>{});
    case 11: return action(integral_constant<int, 11>{});
    case 12: return action(integral_constant<int, 12>{});
    case 13: return action(integral_constant<int, 13>{});
    case 14: return action(integral_constant<int, 14>{});
    case 15: return action(integral_constant<int, 15>{});
    case 16: return action(integral_constant<int, 16>{});
    default: return action(integral_constant<int, 0>{});
    }
}

} // namespace

char* format_value(char* out, double v, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    return with_precision(p, [&](auto constant) { return format_one<constant()>(out, v, p); });
}

char* format_values(char* out, std::span<const double> values, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    return with_precision(p, [&](auto constant) {
        for (double v : values) {
            out = format_one<constant()>(out, v, p);
            *out++ = '\t';
        }
        return out;
    });
}

char* format_fixed6(char* out, double v)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    if (bits & sign_bit) {
        *out++ = '-';
    }
    const std::uint64_t magnitude_bits = bits & ~sign_bit;
    char digits[24];
    int x = 0;
    if ((bits & exponent_mask) == exponent_mask) {
        // Seven characters reach the sixth decimal; the eighth is always a
        // padding zero, so no rounding happens.
        const char* chars = special_digits(bits);
        std::size_t len = std::strlen(chars);
        std::memset(digits, '0', 17);
        std::memcpy(digits, chars, len);
    } else if (magnitude_bits == 0) {
        std::memset(digits, '0', 17);
    } else {
        const decimal17 d = to_decimal17(std::bit_cast<double>(magnitude_bits));
        const int kept = d.exponent + 7; // digits up to the sixth decimal
        if (kept >= 17) {
            write_digits(digits, d.digits, 17);
            x = d.exponent;
        } else {
            // Count millionths, rounded half up on the digit string.
            std::uint64_t millionths = 0;
            if (kept >= 1) {
                const std::uint64_t unit = pow10_table[17 - kept];
                millionths = d.digits / unit;
                if (d.digits - millionths * unit >= unit / 2) {
                    ++millionths;
                }
            } else if (kept == 0) {
                millionths = d.digits >= 5 * pow10_table[16] ? 1 : 0;
            }
            int n = 7;
            while (n < 20 && millionths >= pow10_table[n]) {
                ++n;
            }
            write_digits(digits, millionths, n);
            x = n - 7;
            if (n < 17) {
                std::memset(digits + n, '0', static_cast<std::size_t>(17 - n));
            }
        }
    }
    // digits[i] for i >= 17 is a zero; integer part is x + 1 characters.
    const int whole = x + 1;
    const int known = whole < 17 ? whole : 17;
    std::memcpy(out, digits, static_cast<std::size_t>(known));
    out += known;
    std::memset(out, '0', static_cast<std::size_t>(whole - known));
    out += whole - known;
    *out++ = '.';
    for (int i = whole; i < whole + 6; ++i) {
        *out++ = i < 17 ? digits[i] : '0';
    }
    return out;
}

char* format_int32(char* out, std::int32_t v)
{
    std::uint32_t magnitude = static_cast<std::uint32_t>(v);
    if (v < 0) {
        *out++ = '-';
        magnitude = 0U - magnitude;
    }
    int n = 1;
    while (n < 10 && magnitude >= pow10_table[n]) {
        ++n;
    }
    return write_digits(out, magnitude, n);
}

} // namespace rastex
