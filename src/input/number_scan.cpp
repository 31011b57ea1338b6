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
    constexpr number_scan more{number_scan::need_more, 0, 0.0};

    decimal_scan s;
    window_digits d;
    const char* const last = scan_decimal(begin, end, s, d);
    if (last == end && !final) {
        return more;
    }
    // After the sign, if any; asked for only off the common route.
    auto digits_begin = [&] { return begin + (begin != end && (*begin == '-' || *begin == '+') ? 1 : 0); };
    const bool negative = s.negative;
    // A text for an infinity or a NaN that ends at `stop`.
    auto special_number = [&](const char* stop, std::uint64_t bits) {
        if (stop == end && !final) {
            return more;
        }
        return number_scan{number_scan::number, static_cast<std::size_t>(stop - begin),
                           std::bit_cast<double>(negative ? bits | sign_bit : bits)};
    };

    if (!d.any()) {
        if (const char* const word = digits_begin(); last == word) {
            // Nothing but a sign so far: perhaps nan or inf.
            const special_scan w = scan_special_word(word, end, final);
            if (w.more) {
                return more;
            }
            if (w.malformed) {
                return {number_scan::malformed, static_cast<std::size_t>(word + w.length - begin), 0.0};
            }
            if (w.length != 0) {
                return special_number(word + w.length, w.bits);
            }
        }
        return {number_scan::no_digits, static_cast<std::size_t>(last - begin), 0.0};
    }
    if (last != end && *last == '#' && last - digits_begin() == 2 && last[-2] == '1' && last[-1] == '.') {
        const special_scan c = scan_special_code(last + 1, end, final);
        if (c.more) {
            return more;
        }
        if (c.length != 0) {
            return special_number(last + 1 + c.length, c.bits);
        }
    }
    const std::size_t length = static_cast<std::size_t>(last - begin);
    // A comma also separates values in lists, so a number written with one
    // must stand alone: 1,2,3 and 1,5.2 are no numbers.
    if (s.comma && last != end && !is_white_space(*last)) {
        return {number_scan::malformed, length, 0.0};
    }
    double value;
    if (!fast_decimal_value(d, s.exponent, value)) {
        // An "e" that no digit follows is no part of the decimal.
        const char* const digits_end = d.exponent_at != nullptr ? d.exponent_at : last;
        value =
            exact_decimal_value(digits_begin(), digits_end, s.has_exponent ? last : digits_end, s.comma, s.exponent);
    }
    return {number_scan::number, length, negative ? -value : value};
}

} // namespace rastex
