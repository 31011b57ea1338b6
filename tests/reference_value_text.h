// A slow, plain reference for value text, written from the rules alone:
// the exact decimal expansion by big-integer arithmetic, 17 significant
// digits with ties to even, then half-up rounding on that digit string.
#pragma once

#include <cstdint>
#include <string>

namespace rastex_test {

// Exact decimal digits of a finite nonzero magnitude: value = 0.digits * 10^point.
struct exact_decimal {
    std::string digits;
    int point;
};

exact_decimal exact_expansion(double magnitude);

std::string reference_format_value(double v, std::int32_t precision);
std::string reference_format_fixed6(double v);

} // namespace rastex_test
