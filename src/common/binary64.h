// The fields of a binary64 (8-byte) value, and where a widened 4-byte value
// puts its own: what the readers, the scanner and the value text share
// about the bits of a double.
#pragma once

#include <cstdint>

namespace rastex {

inline constexpr int fraction_bits = 52;
inline constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
inline constexpr std::uint64_t exponent_mask = std::uint64_t{0x7FF} << fraction_bits;
inline constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
// The leading 1 that the exponent field leaves out of a normal value.
inline constexpr std::uint64_t hidden_bit = std::uint64_t{1} << fraction_bits;
inline constexpr std::uint64_t quiet_bit = std::uint64_t{1} << (fraction_bits - 1);

// v = m * 2^(biased - mantissa_bias) for the integer significand m of 53
// bits (hidden bit included) and the biased exponent field.
inline constexpr int exponent_bias = 1023;
inline constexpr int mantissa_bias = exponent_bias + fraction_bits;

// A 4-byte value widened to 8 bytes keeps its 23 fraction bits at the top
// of the 52 and leaves the low 29 zero; its 24-bit significand m gives
// v = m * 2^(biased - single_mantissa_bias).
inline constexpr int single_fraction_bits = 23;
inline constexpr int widened_zero_bits = fraction_bits - single_fraction_bits;
inline constexpr std::uint64_t widened_zero_mask = (std::uint64_t{1} << widened_zero_bits) - 1;
inline constexpr int single_mantissa_bias = exponent_bias + single_fraction_bits;

inline constexpr std::uint64_t infinity_bits = exponent_mask;
inline constexpr std::uint64_t quiet_nan_bits = exponent_mask | quiet_bit;

} // namespace rastex
