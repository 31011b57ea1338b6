#include "input/text_grid_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace rastex {

namespace {

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Moves past the characters that are (or, for a word, are not) white
// space, however many; false when the input ends first.
bool skip_run(text_reader& in, bool space)
{
    for (;;) {
        const char* p = in.data.data() + in.pos;
        const char* end = in.data.data() + in.end;
        while (p != end && is_space(*p) == space) {
            ++p;
        }
        in.pos = static_cast<std::size_t>(p - in.data.data());
        if (p != end) {
            return true;
        }
        if (!fill_text_reader(in)) {
            return false;
        }
    }
}

bool skip_white_space(text_reader& in)
{
    return skip_run(in, true);
}

// Passes over one word; false when there is none.
bool skip_word(text_reader& in)
{
    if (!skip_white_space(in)) {
        return false;
    }
    skip_run(in, false); // a word may end with the input
    return true;
}

bool read_number(text_reader& in, double& value)
{
    if (!skip_white_space(in)) {
        return false;
    }
    for (;;) {
        std::string_view text(in.data.data() + in.pos, in.end - in.pos);
        number_scan scan = scan_number(text, in.at_end && !in.held_cr);
        if (scan.outcome == number_scan::need_more) {
            if (fill_text_reader(in)) {
                continue;
            }
            scan = scan_number(std::string_view(in.data.data() + in.pos, in.end - in.pos), true);
        }
        in.pos += scan.length;
        if (scan.outcome != number_scan::number) {
            return false;
        }
        value = scan.value;
        return true;
    }
}

// A magnitude the library reports as out of range: an infinity when the
// decimal is huge, zero when it is tiny. digits holds the digits and point.
double out_of_range_value(std::string_view digits, long long exponent)
{
    std::size_t point = digits.find('.');
    std::size_t whole = point == std::string_view::npos ? digits.size() : point;
    std::size_t first = digits.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return 0.0;
    }
    long long magnitude = first < whole ? static_cast<long long>(whole - first) - 1
                                        : -static_cast<long long>(first - whole);
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

number_scan scan_number(std::string_view text, bool final)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    auto more = [&] { return number_scan{number_scan::need_more, 0, 0.0}; };

    bool negative = false;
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
    if (p != end && *p == '.') {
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
        return {number_scan::no_digits, static_cast<std::size_t>(p - begin), 0.0};
    }
    const char* const digits_end = p;
    bool has_exponent = false;
    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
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
    }
    const std::size_t length = static_cast<std::size_t>(p - begin);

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
    double value = 0;
    const char* convert_end = has_exponent ? p : digits_end;
    auto result = std::from_chars(digits_begin, convert_end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = out_of_range_value(std::string_view(digits_begin, static_cast<std::size_t>(digits_end - digits_begin)),
                                   exponent);
    }
    return {number_scan::number, length, negative ? -value : value};
}

bool test_text_signature(std::FILE* in)
{
    char first[4] = {};
    return std::fread(first, 1, 4, in) == 4 && std::memcmp(first, "ncol", 4) == 0;
}

bool read_text_header(text_reader& in, grid_header& header)
{
    for (std::size_t k = 0; k < 6; ++k) {
        if (!skip_word(in) || !read_number(in, header.values[k])) {
            return false;
        }
    }
    return true;
}

std::int32_t read_text_row(text_reader& in, std::int32_t columns, std::vector<double>& input_row)
{
    const std::size_t count = static_cast<std::size_t>(columns);
    for (std::size_t j = 0; j < count; ++j) {
        if (j == input_row.size()) {
            input_row.resize(grown_row_size(j, count));
        }
        if (!read_number(in, input_row[j])) {
            return static_cast<std::int32_t>(j);
        }
    }
    input_row.resize(count);
    return columns;
}

} // namespace rastex
