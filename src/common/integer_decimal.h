// The value of a decimal m * 10^scale of up to 19 digits, correctly
// rounded, by exact integer arithmetic: what the reader of numbers and a
// text grid's cells both take where the digits or the power of ten are no
// exact double.
#pragma once

#include <cstdint>

namespace rastex {

// The largest power of ten, either way, that integer_decimal_value takes
// (5^27 < 2^63); none without 128-bit integers.
#ifdef __SIZEOF_INT128__
inline constexpr int max_integer_scale = 27;
#else
inline constexpr int max_integer_scale = 22;
#endif

// m * 10^scale correctly rounded (ties to even) for m < 2^64 and
// |scale| <= max_integer_scale, by exact integer arithmetic.
double integer_decimal_value(std::uint64_t m, int scale);

} // namespace rastex
