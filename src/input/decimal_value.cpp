#include "input/decimal_value.h"

#include <bit>
#include <cassert>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>

#include "common/binary64.h"

namespace rastex {

namespace {

#ifdef __SIZEOF_INT128__

struct powers_of_five {
    std::uint64_t value[max_integer_scale + 1];
};

constexpr powers_of_five make_powers_of_five()
{
    powers_of_five p{};
    std::uint64_t v = 1;
    for (int k = 0; k <= max_integer_scale; ++k) {
        p.value[k] = v;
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
    const auto biased = static_cast<std::uint64_t>(e + mantissa_bias);
    return std::bit_cast<double>(biased << fraction_bits | (top & fraction_mask));
}

// The quotient and remainder of n by d, where the quotient fits 64 bits:
// one divide instruction on x86-64, where the compilers would call their
// general 128-bit division.
std::uint64_t divide(unsigned __int128 n, std::uint64_t d, std::uint64_t& remainder)
{
    assert((n >> 64) < d);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    std::uint64_t quotient;
    asm("divq %[d]"
        : "=a"(quotient), "=d"(remainder)
        : [d] "rm"(d), "a"(static_cast<std::uint64_t>(n)), "d"(static_cast<std::uint64_t>(n >> 64))
        : "cc");
    return quotient;
#else
    remainder = static_cast<std::uint64_t>(n % d);
    return static_cast<std::uint64_t>(n / d);
#endif
}

// n * 2^e with n exact (1 <= n < 2^127) rounded to 53 bits, ties to even.
double rounded_product(unsigned __int128 n, int e)
{
    const int width =
        128 - (static_cast<std::uint64_t>(n >> 64) != 0 ? std::countl_zero(static_cast<std::uint64_t>(n >> 64))
                                                        : 64 + std::countl_zero(static_cast<std::uint64_t>(n)));
    if (width <= 53) {
        return from_parts(static_cast<std::uint64_t>(n) << (53 - width), e - (53 - width));
    }
    const int dropped = width - 53;
    auto top = static_cast<std::uint64_t>(n >> dropped);
    const unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << dropped) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (dropped - 1);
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
    const int dropped = 11 - std::countl_zero(q);
    std::uint64_t top = q >> dropped;
    const std::uint64_t rest = q & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    top += static_cast<std::uint64_t>(rest > half || (rest == half && (sticky || (top & 1) != 0)));
    return from_parts(top, e + dropped);
}

#endif

// A magnitude the library reports as out of range: an infinity when the
// decimal is huge, zero when it is tiny. digits holds the digits and point.
double out_of_range_value(std::string_view digits, long long exponent)
{
    std::size_t point = digits.find_first_of(".,");
    std::size_t whole = point == std::string_view::npos ? digits.size() : point;
    std::size_t first = digits.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return 0.0;
    }
    long long magnitude =
        first < whole ? static_cast<long long>(whole - first) - 1 : -static_cast<long long>(first - whole);
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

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
        return rounded_product(static_cast<unsigned __int128>(m) * pow5.value[scale], scale);
    }
    // m / 5^k * 2^-k: the quotient of m * 2^s by 5^k, with s such that it
    // takes 63 or 64 bits, and whether a remainder is left.
    const int k = -scale;
    const std::uint64_t divisor = pow5.value[k];
    const int s = 63 + std::bit_width(divisor) - std::bit_width(m);
    const unsigned __int128 n = static_cast<unsigned __int128>(m) << s;
    std::uint64_t remainder;
    const std::uint64_t quotient = divide(n, divisor, remainder);
    return rounded_quotient(quotient, remainder != 0, -s - k);
}
#else
double integer_decimal_value(std::uint64_t, int)
{
    return 0.0; // not called: max_integer_scale stops at the exact doubles
}
#endif

double exact_decimal_value(const char* digits_begin, const char* digits_end, const char* last, bool comma,
                           long long exponent)
{
    // The library takes neither a sign nor a comma.
    const char* first = digits_begin;
    std::string with_point;
    if (comma) {
        with_point.assign(first, last);
        with_point[with_point.find(',')] = '.';
        first = with_point.data();
        last = first + with_point.size();
    }
    double value = 0;
    if (std::from_chars(first, last, value, std::chars_format::general).ec == std::errc::result_out_of_range) {
        value = out_of_range_value(std::string_view(digits_begin, static_cast<std::size_t>(digits_end - digits_begin)),
                                   exponent);
    }
    return value;
}

} // namespace rastex
