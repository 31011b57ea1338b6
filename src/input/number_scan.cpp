#include "input/number_scan.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace rastex {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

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
    long long magnitude = first < whole ? static_cast<long long>(whole - first) - 1
                                        : -static_cast<long long>(first - whole);
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// The correctly rounded magnitude of the decimal from digits_begin to
// convert_end: digits with their point or comma up to digits_end, then the
// exponent when it counts.
double library_value(const char* digits_begin, const char* digits_end, const char* convert_end, bool comma,
                     long long exponent)
{
    std::string with_point; // the library takes a point only
    const char* first = digits_begin;
    const char* last = convert_end;
    if (comma) {
        with_point.assign(digits_begin, convert_end);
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

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000ULL;
constexpr std::uint64_t quiet_nan_bits = 0x7FF8000000000000ULL;

// A text that stands for an infinity or a NaN: the characters it takes
// (0 for none) and the bits of its magnitude; `more` when the window ends
// before it is known which text, if any, this is.
struct special_scan {
    bool more;
    std::size_t length;
    std::uint64_t bits;
};

enum class agreement { whole, differs, cut };

// Compares the text at p with word; with any_case, letters of the text
// count in either case (word is in lower case then).
agreement compare_word(const char* p, const char* end, std::string_view word, bool any_case)
{
    for (char w : word) {
        if (p == end) {
            return agreement::cut;
        }
        char c = *p++;
        if (any_case && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != w) {
            return agreement::differs;
        }
    }
    return agreement::whole;
}

// nan, inf or infinity, in any letter case; the longest that fits.
special_scan scan_special_word(const char* p, const char* end, bool final)
{
    const agreement nan = compare_word(p, end, "nan", true);
    const agreement inf = compare_word(p, end, "inf", true);
    if (nan == agreement::whole) {
        return {false, 3, quiet_nan_bits};
    }
    if (inf == agreement::whole) {
        switch (compare_word(p + 3, end, "inity", true)) {
        case agreement::whole: return {false, 8, infinity_bits};
        case agreement::cut: return {!final, 3, infinity_bits};
        case agreement::differs: return {false, 3, infinity_bits};
        }
    }
    const bool cut = nan == agreement::cut || inf == agreement::cut;
    return {cut && !final, 0, 0};
}

// What follows "1.#" in the writer's texts for infinities and NaNs, then
// any run of zeros.
special_scan scan_special_code(const char* p, const char* end, bool final)
{
    static constexpr struct {
        std::string_view code;
        std::uint64_t bits;
    } codes[] = {
        {"INF", infinity_bits},
        {"IND", quiet_nan_bits},
        {"QNAN", quiet_nan_bits | 1},
        {"SNAN", infinity_bits | 1},
    };
    for (const auto& c : codes) {
        const agreement a = compare_word(p, end, c.code, false);
        if (a == agreement::cut && !final) {
            return {true, 0, 0};
        }
        if (a == agreement::whole) {
            const char* q = p + c.code.size();
            while (q != end && *q == '0') {
                ++q;
            }
            return {false, static_cast<std::size_t>(q - p), c.bits};
        }
    }
    return {false, 0, 0};
}

} // namespace

number_scan scan_number(std::string_view text, bool final)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    auto more = [&] { return number_scan{number_scan::need_more, 0, 0.0}; };
    bool negative = false;
    // A text for an infinity or a NaN that ends at last.
    auto special_number = [&](const char* last, std::uint64_t bits) {
        if (last == end && !final) {
            return more();
        }
        return number_scan{number_scan::number, static_cast<std::size_t>(last - begin),
                           std::bit_cast<double>(negative ? bits | sign_bit : bits)};
    };

    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // Up to 19 digits are gathered exactly on the way, for the fast route.
    const char* const digits_begin = p;
    std::uint64_t mantissa = 0;
    int digit_count = 0;
    int fraction_digits = 0;
    while (p != end && is_digit(*p)) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
        ++digit_count;
    }
    // The decimal separator: a point, or a comma as some locales write it.
    const bool comma = p != end && *p == ',';
    if (p != end && (*p == '.' || comma)) {
        ++p;
        while (p != end && is_digit(*p)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
            ++digit_count;
            ++fraction_digits;
        }
    }
    if (p == end && !final) {
        return more();
    }
    if (digit_count == 0) {
        if (p == digits_begin) {
            // Nothing but a sign so far: perhaps nan or inf.
            const special_scan s = scan_special_word(p, end, final);
            if (s.more) {
                return more();
            }
            if (s.length != 0) {
                return special_number(p + s.length, s.bits);
            }
        }
        return {number_scan::no_digits, static_cast<std::size_t>(p - begin), 0.0};
    }
    const char* const digits_end = p;
    bool has_exponent = false;
    long long exponent = 0;
    // Numbers mostly end at white space, which needs no further test.
    if (p != end && *p > ' ') {
        if (*p == 'e' || *p == 'E') {
            const char* q = p + 1;
            bool exponent_negative = false;
            if (q != end && (*q == '-' || *q == '+')) {
                exponent_negative = *q == '-';
                ++q;
            }
            const char* const exponent_digits = q;
            while (q != end && is_digit(*q)) {
                exponent = std::min(exponent * 10 + (*q - '0'), 1000000000LL);
                ++q;
            }
            if (q == end && !final) {
                return more();
            }
            has_exponent = q != exponent_digits;
            exponent = exponent_negative ? -exponent : exponent;
            p = q;
        } else if (*p == '#' && p - digits_begin == 2 && digits_begin[0] == '1' && digits_begin[1] == '.') {
            const special_scan s = scan_special_code(p + 1, end, final);
            if (s.more) {
                return more();
            }
            if (s.length != 0) {
                return special_number(p + 1 + s.length, s.bits);
            }
        }
    }
    const std::size_t length = static_cast<std::size_t>(p - begin);
    // A comma also separates values in lists, so a number written with one
    // must stand alone: 1,2,3 and 1,5.2 are no numbers.
    if (comma && p != end && !is_space(*p)) {
        return {number_scan::malformed, length, 0.0};
    }

    // Fast route: an exact integer of at most 53 bits times or divided by
    // an exact power of ten is one correctly rounded operation.
    static constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const long long scale = exponent - fraction_digits;
    if (digit_count <= 19 && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        double value = static_cast<double>(mantissa);
        value = scale < 0 ? value / exact_powers[-scale] : value * exact_powers[scale];
        return {number_scan::number, length, negative ? -value : value};
    }

    // Otherwise the library's correctly rounded conversion. It takes no
    // "+", so the sign is applied here.
    const double value = library_value(digits_begin, digits_end, has_exponent ? p : digits_end, comma, exponent);
    return {number_scan::number, length, negative ? -value : value};
}

} // namespace rastex
