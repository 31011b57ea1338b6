#include "output/value_text.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace rastex {

namespace {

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

#ifdef __SIZEOF_INT128__
using u128 = unsigned __int128;

constexpr int fast_max_scale = 32;

struct pow5_table {
    u128 values[fast_max_scale + 1];
};

constexpr pow5_table make_pow5_table()
{
    pow5_table t{};
    u128 v = 1;
    for (int i = 0; i <= fast_max_scale; ++i) {
        t.values[i] = v;
        v *= 5;
    }
    return t;
}

constexpr pow5_table pow5 = make_pow5_table();

// Exact 17-digit rounding for magnitudes between about 1e-16 and 1e17:
// v * 10^s is m * 5^s * 2^(e + s), an exact 128-bit product shifted, so the
// dropped bits tell the rounding exactly. Returns false outside that range.
bool to_decimal17_fast(std::uint64_t bits, decimal17& result)
{
    int biased = static_cast<int>(bits >> 52);
    if (biased == 0) {
        return false;
    }
    // floor(log10(2^(biased - 1023))); the true exponent is this or one more.
    int estimate = ((biased - 1023) * 78913) >> 18;
    if (estimate < 16 - fast_max_scale || estimate > 16) {
        return false;
    }
    int scale = 16 - estimate;
    u128 product = static_cast<u128>((bits & fraction_mask) | (1ULL << 52)) * pow5.values[scale];
    int shift = biased - 1075 + scale;

    std::uint64_t q;
    u128 rest = 0;
    int dropped = 0; // bits below q
    if (shift >= 0) {
        q = static_cast<std::uint64_t>(product << shift);
    } else {
        dropped = -shift;
        q = static_cast<std::uint64_t>(product >> dropped);
        rest = product & ((static_cast<u128>(1) << dropped) - 1);
    }

    int exponent = estimate;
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
            u128 half = static_cast<u128>(1) << (dropped - 1);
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
#endif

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

} // namespace

decimal17 to_decimal17(double magnitude)
{
#ifdef __SIZEOF_INT128__
    decimal17 result;
    if (to_decimal17_fast(std::bit_cast<std::uint64_t>(magnitude), result)) {
        return result;
    }
#endif
    return to_decimal17_by_chars(magnitude);
}

char* format_value(char* out, double v, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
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

    const decimal17 d = to_decimal17(std::bit_cast<double>(magnitude_bits));
    std::uint64_t t = d.digits;
    int n = 17;
    int x = d.exponent;
    if (p < 17) {
        // Half up on the digit string: the next digit is 5 or more exactly
        // when the dropped digits reach half a unit of the last kept one.
        const std::uint64_t unit = pow10_table[17 - p];
        t = d.digits / unit;
        if (d.digits - t * unit >= unit / 2 && ++t == pow10_table[p]) {
            t = pow10_table[p - 1];
            ++x;
        }
        n = p;
    }
    while (n > 1 && t % 10 == 0) {
        t /= 10;
        --n;
    }
    char digits[20];
    write_digits(digits, t, n);

    if (x < -4 || x >= p) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(n - 1));
            out += n - 1;
        }
        *out++ = 'e';
        *out++ = x < 0 ? '-' : '+';
        return write_digits(out, static_cast<std::uint64_t>(x < 0 ? -x : x), 3);
    }
    if (x < 0) {
        *out++ = '0';
        *out++ = '.';
        std::memset(out, '0', static_cast<std::size_t>(-x - 1));
        out += -x - 1;
        std::memcpy(out, digits, static_cast<std::size_t>(n));
        return out + n;
    }
    const int whole = x + 1;
    if (whole >= n) {
        std::memcpy(out, digits, static_cast<std::size_t>(n));
        out += n;
        std::memset(out, '0', static_cast<std::size_t>(whole - n));
        return out + (whole - n);
    }
    std::memcpy(out, digits, static_cast<std::size_t>(whole));
    out += whole;
    *out++ = '.';
    std::memcpy(out, digits + whole, static_cast<std::size_t>(n - whole));
    return out + (n - whole);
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
