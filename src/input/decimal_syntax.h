// The syntax scan of a decimal, the first step of reading a number: where
// its digits, its point (or comma) and its exponent are, with the first 19
// digits gathered on the way for the fast conversion. No value is made
// here; decimal_value.h makes it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "input/text_chars.h"

namespace rastex {

struct decimal_syntax {
    const char* digits_end; // after the digits and their point or comma
    const char* end;        // after the exponent, where the number ends
    std::uint64_t mantissa; // the digits as an integer, exact up to 19 digits
    int digit_count;        // digits before and after the point
    int fraction_digits;    // digits after the point
    long long exponent;     // the written exponent, 0 when none counts
    bool has_exponent;      // an exponent with digits was written
    bool comma;             // a comma stood for the point
    bool more;              // the text ended where the number may go on
};

// Scans digits with an optional point or comma, then, after at least one
// digit, an optional exponent: "e" or "E", a sign, digits (an "e" and sign
// that no digit follows are taken but count for nothing). `final` tells
// that no more characters follow end; otherwise reaching it sets `more`.
inline decimal_syntax scan_decimal_syntax(const char* p, const char* end, bool final)
{
    // Locals, not the record's fields, so that the loops run in registers.
    std::uint64_t mantissa = 0;
    int digit_count = 0;
    int fraction_digits = 0;
    while (p != end && is_decimal_digit(*p)) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
        ++digit_count;
    }
    const bool comma = p != end && *p == ',';
    if (p != end && (*p == '.' || comma)) {
        ++p;
        while (p != end && is_decimal_digit(*p)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
            ++digit_count;
            ++fraction_digits;
        }
    }
    decimal_syntax s{p, p, mantissa, digit_count, fraction_digits, 0, false, comma, false};
    if (p == end) {
        s.more = !final;
        return s;
    }
    if (digit_count == 0 || (*p != 'e' && *p != 'E')) {
        return s;
    }
    const char* q = p + 1;
    bool negative = false;
    if (q != end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    const char* const exponent_digits = q;
    long long exponent = 0;
    while (q != end && is_decimal_digit(*q)) {
        exponent = std::min(exponent * 10 + (*q - '0'), 1000000000LL);
        ++q;
    }
    s.more = q == end && !final;
    s.has_exponent = q != exponent_digits;
    s.exponent = negative ? -exponent : exponent;
    s.end = q;
    return s;
}

} // namespace rastex
