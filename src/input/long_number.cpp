#include "input/long_number.h"

#include <bit>
#include <string>
#include <string_view>

#include "common/binary64.h"
#include "input/decimal_syntax.h"
#include "input/special_texts.h"
#include "input/text_chars.h"

namespace rastex {

namespace {

// Decimal midpoints between doubles have at most 767 significant digits,
// so none lies between a number cut after this many digits and the number
// itself, once a last 1 stands for any nonzero digit that was cut.
constexpr std::size_t kept_digits = 800;

// A power of ten beyond this, for a number 0.d1d2... of kept_digits
// digits, gives zero or an infinity already.
constexpr long long scale_bound = 100000;

// The character at the reader's position, reading on as needed; -1 at the
// end of the input.
int peek(text_reader& in)
{
    if (in.pos == in.end && !fill_text_reader(in)) {
        return -1;
    }
    return static_cast<unsigned char>(in.data.data()[in.pos]);
}

// The significant digits of a number, as many as rounding needs: the
// digits' side of scan_decimal (decimal_syntax.h).
struct kept_decimal {
    std::string digits;        // from the first nonzero digit, at most kept_digits
    bool cut_nonzero = false;  // a nonzero digit after them was cut
    long long point_shift = 0; // the number is 0.digits times 10 to this
    bool any_digit = false;

    void add(unsigned d, bool fraction)
    {
        const char c = static_cast<char>('0' + d);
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
            digits.push_back(c);
        } else if (c != '0') {
            cut_nonzero = true;
        }
    }
    void whole_digit(unsigned d) { add(d, false); }
    void fraction_digit(unsigned d) { add(d, true); }
    bool any() const { return any_digit; }
    void exponent_mark(const char*) {}
};

// nan(chars) longer than the window: `taken` characters from the reader's
// position were scanned, and when they did not reach the ")" that must
// close the text, the rest of the payload and the ")" follow.
number_scan read_long_nan(text_reader& in, std::size_t taken, bool closed, bool negative)
{
    in.pos += taken;
    if (!closed) {
        int c = peek(in);
        while (c != -1 && is_nan_payload(static_cast<char>(c))) {
            ++in.pos;
            c = peek(in);
        }
        if (c != ')') {
            return {number_scan::malformed, 0, 0.0};
        }
        ++in.pos;
    }
    return {number_scan::number, 0, std::bit_cast<double>(negative ? quiet_nan_bits | sign_bit : quiet_nan_bits)};
}

} // namespace

number_scan read_long_number(text_reader& in)
{
    const std::string_view start(in.data.data() + in.pos, in.end - in.pos);
    const std::size_t sign_length = start[0] == '-' || start[0] == '+' ? 1 : 0;
    const bool negative = start[0] == '-';
    const std::string_view unsigned_start = start.substr(sign_length);
    if (unsigned_start.starts_with("1.#")) {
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
    if (const special_scan w = scan_special_word(unsigned_start.data(), start.data() + start.size(), true);
        w.bits == quiet_nan_bits && w.length > 3) {
        // A text that fills the window exactly ends in its ")" already.
        return read_long_nan(in, sign_length + w.length, !w.malformed, negative);
    }

    decimal_scan s;
    kept_decimal d;
    for (;;) {
        const char* const data = in.data.data();
        const char* const stop = scan_decimal(data + in.pos, data + in.end, s, d);
        in.pos = static_cast<std::size_t>(stop - data);
        if (s.phase == decimal_phase::done || !fill_text_reader(in)) {
            break;
        }
    }
    if (!d.any()) {
        return {number_scan::no_digits, 0, 0.0};
    }
    if (s.comma) {
        if (const int next = peek(in); next != -1 && !is_white_space(static_cast<char>(next))) {
            return {number_scan::malformed, 0, 0.0};
        }
    }
    if (d.digits.empty()) {
        return {number_scan::number, 0, negative ? -0.0 : 0.0};
    }
    // The same value in a few hundred characters, for the exact
    // conversion. Neither term of the scale overflows: the shift is at
    // most the count of digits read, the exponent saturated far above it.
    long long scale = d.point_shift + s.exponent;
    scale = scale < -scale_bound ? -scale_bound : scale > scale_bound ? scale_bound : scale;
    const std::string shortened =
        (negative ? "-0." : "0.") + d.digits + (d.cut_nonzero ? "1" : "") + "e" + std::to_string(scale);
    const number_scan scan = scan_number(shortened, true);
    return {number_scan::number, 0, scan.value};
}

} // namespace rastex
