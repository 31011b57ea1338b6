#include "input/decimal_value.h"

#include <charconv>
#include <limits>
#include <string>
#include <string_view>

namespace rastex {

namespace {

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
