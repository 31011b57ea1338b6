#include "input/number_scan.h"

#include <bit>
#include <cstdint>

#include "common/binary64.h"
#include "input/decimal_syntax.h"
#include "input/decimal_value.h"
#include "input/special_texts.h"
#include "input/text_chars.h"

namespace rastex {

number_scan scan_number(std::string_view text, bool final)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    constexpr number_scan more{number_scan::need_more, 0, 0.0};
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // A text for an infinity or a NaN that ends at last.
    auto special_number = [&](const char* last, std::uint64_t bits) {
        if (last == end && !final) {
            return more;
        }
        return number_scan{number_scan::number, static_cast<std::size_t>(last - begin),
                           std::bit_cast<double>(negative ? bits | sign_bit : bits)};
    };

    const char* const digits_begin = p;
    const decimal_syntax s = scan_decimal_syntax(p, end, final);
    if (s.more) {
        return more;
    }
    if (s.digit_count == 0) {
        if (s.end == digits_begin) {
            // Nothing but a sign so far: perhaps nan or inf.
            const special_scan w = scan_special_word(digits_begin, end, final);
            if (w.more) {
                return more;
            }
            if (w.length != 0) {
                return special_number(digits_begin + w.length, w.bits);
            }
        }
        return {number_scan::no_digits, static_cast<std::size_t>(s.end - begin), 0.0};
    }
    if (s.end != end && *s.end == '#' && s.end - digits_begin == 2 && digits_begin[0] == '1' &&
        digits_begin[1] == '.') {
        const special_scan c = scan_special_code(s.end + 1, end, final);
        if (c.more) {
            return more;
        }
        if (c.length != 0) {
            return special_number(s.end + 1 + c.length, c.bits);
        }
    }
    const std::size_t length = static_cast<std::size_t>(s.end - begin);
    // A comma also separates values in lists, so a number written with one
    // must stand alone: 1,2,3 and 1,5.2 are no numbers.
    if (s.comma && s.end != end && !is_white_space(*s.end)) {
        return {number_scan::malformed, length, 0.0};
    }
    double value;
    if (!fast_decimal_value(s, value)) {
        // An "e" that no digit follows is no part of the decimal.
        value =
            exact_decimal_value(digits_begin, s.digits_end, s.has_exponent ? s.end : s.digits_end, s.comma, s.exponent);
    }
    return {number_scan::number, length, negative ? -value : value};
}

} // namespace rastex
