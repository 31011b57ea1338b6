// The texts that stand for infinities and NaNs in a number's place: those
// other tools write (nan, inf, infinity in any letter case, and C99's
// nan(chars), which Windows programs write as -nan(ind) and nan(snan)) and
// those rastex writes (1.#INF, 1.#IND, 1.#QNAN, 1.#SNAN, then any zeros).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/binary64.h"
#include "input/text_chars.h"

namespace rastex {

// A text found: the characters it takes (0 for none) and the bits of its
// magnitude; `more` when the text ends before it is known which text, if
// any, this is; `malformed` for "nan(" that no characters of a payload and
// ")" complete, `length` then reaching the first character that is wrong.
struct special_scan {
    bool more;
    bool malformed;
    std::size_t length;
    std::uint64_t bits;
};

// What may stand between the parentheses of nan(...): letters, digits and
// underscores.
constexpr bool is_nan_payload(char c)
{
    const char lower = lower_case(c);
    return is_decimal_digit(c) || (lower >= 'a' && lower <= 'z') || c == '_';
}

// nan, nan(chars), inf or infinity at p, in any letter case; the longest
// that fits. Every nan is the quiet NaN without payload, whatever its
// parentheses hold.
special_scan scan_special_word(const char* p, const char* end, bool final);

// What follows "1.#" in rastex's texts (INF, IND, QNAN or SNAN, in
// capitals), then any run of zeros, as header lines show them.
special_scan scan_special_code(const char* p, const char* end, bool final);

} // namespace rastex
