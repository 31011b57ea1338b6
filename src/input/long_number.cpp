#include "input/long_number.h"

#include <string>
#include <string_view>

#include "input/text_chars.h"

namespace rastex {

namespace {

// Decimal midpoints between doubles have at most 767 significant digits,
// so none lies between a number cut after this many digits and the number
// itself, once a last 1 stands for any nonzero digit that was cut.
constexpr std::size_t kept_digits = 800;

// Any exponent beyond this gives zero or an infinity already.
constexpr long long exponent_bound = 100000;

// The character at the reader's position, reading on as needed; -1 at the
// end of the input.
int peek(text_reader& in)
{
    if (in.pos == in.end && !fill_text_reader(in)) {
        return -1;
    }
    return static_cast<unsigned char>(in.data.data()[in.pos]);
}

bool is_digit(int c)
{
    return c != -1 && is_decimal_digit(static_cast<char>(c));
}

// The significant digits of a number, as many as rounding needs.
struct kept_decimal {
    std::string digits;        // from the first nonzero digit, at most kept_digits
    bool cut_nonzero = false;  // a nonzero digit after them was cut
    long long point_shift = 0; // the number is 0.digits times 10 to this
    bool any_digit = false;

    void add(int c, bool fraction)
    {
        any_digit = true;
        if (digits.empty() && c == '0') {
            // Leading zeros of the whole part count for nothing; those of
            // a fraction move the point.
            point_shift -= fraction ? 1 : 0;
            return;
        }
        if (!fraction) {
            ++point_shift;
        }
        if (digits.size() < kept_digits) {
            digits.push_back(static_cast<char>(c));
        } else if (c != '0') {
            cut_nonzero = true;
        }
    }
};

// Reads a run of digits into the decimal.
void read_digits(text_reader& in, kept_decimal& d, bool fraction)
{
    for (int c = peek(in); is_digit(c); c = peek(in)) {
        d.add(c, fraction);
        ++in.pos;
    }
}

} // namespace

number_scan read_long_number(text_reader& in)
{
    const std::string_view start(in.data.data() + in.pos, in.end - in.pos);
    const std::size_t sign_length = start[0] == '-' || start[0] == '+' ? 1 : 0;
    const bool negative = start[0] == '-';
    if (start.substr(sign_length, 3) == "1.#") {
        // The text of an infinity or a NaN that zeros follow, more than the
        // window holds: scanned as far as the window goes, then the zeros.
        number_scan scan = scan_number(start, true);
        in.pos += scan.length;
        while (peek(in) == '0') {
            ++in.pos;
        }
        scan.length = 0;
        return scan;
    }
    in.pos += sign_length;

    kept_decimal d;
    read_digits(in, d, false);
    const int separator = peek(in);
    const bool comma = separator == ',';
    if (separator == '.' || comma) {
        ++in.pos;
        read_digits(in, d, true);
    }
    if (!d.any_digit) {
        return {number_scan::no_digits, 0, 0.0};
    }
    long long exponent = 0;
    if (const int e = peek(in); e == 'e' || e == 'E') {
        ++in.pos;
        bool exponent_negative = false;
        if (const int s = peek(in); s == '-' || s == '+') {
            exponent_negative = s == '-';
            ++in.pos;
        }
        for (int c = peek(in); is_digit(c); c = peek(in)) {
            exponent = exponent < exponent_bound ? exponent * 10 + (c - '0') : exponent;
            ++in.pos;
        }
        exponent = exponent_negative ? -exponent : exponent;
    }
    if (comma) {
        if (const int next = peek(in); next != -1 && !is_white_space(static_cast<char>(next))) {
            return {number_scan::malformed, 0, 0.0};
        }
    }
    if (d.digits.empty()) {
        return {number_scan::number, 0, negative ? -0.0 : 0.0};
    }
    // The same value in a few hundred characters, for the exact conversion.
    long long scale = d.point_shift + exponent;
    scale = scale < -exponent_bound ? -exponent_bound : scale > exponent_bound ? exponent_bound : scale;
    const std::string shortened =
        (negative ? "-0." : "0.") + d.digits + (d.cut_nonzero ? "1" : "") + "e" + std::to_string(scale);
    const number_scan scan = scan_number(shortened, true);
    return {number_scan::number, 0, scan.value};
}

} // namespace rastex
