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

// The powers of ten as integers, 10^0 to 10^19.
inline constexpr std::uint64_t pow10_table[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// The powers of ten that are exact doubles, 10^0 to 10^22 (5^22 < 2^53):
// an integer of at most 53 bits times or divided by one of them is one
// correctly rounded operation.
inline constexpr double exact_powers_of_ten[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m * 10^scale correctly rounded (ties to even) for m < 2^64 and
// |scale| <= max_integer_scale, by exact integer arithmetic. Defined only
// with 128-bit integers: elsewhere every call stands in a discarded
// `if constexpr` branch, and one that does not fails to link.
double integer_decimal_value(std::uint64_t m, int scale);

} // namespace rastex
