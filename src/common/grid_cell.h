// A cell of a text grid as the reader hands it to the writer. A plain
// decimal of up to 19 digits keeps its own digits, so that the writer can
// round them at up to 15 digits without a conversion to binary and back;
// any other number comes as its double.
#pragma once

#include <bit>
#include <cstdint>

#include "common/binary64.h"
#include "common/integer_decimal.h"

namespace rastex {

// The digits a kept decimal may have: below 2^64, whose double 128-bit
// integers give exactly (integer_decimal.h); without them, the digits
// that are exact doubles themselves.
#ifdef __SIZEOF_INT128__
inline constexpr std::uint64_t kept_digits_end = 10'000'000'000'000'000'000ULL; // 10^19
#else
inline constexpr std::uint64_t kept_digits_end = 1'000'000'000'000'000; // 10^15
#endif

// The powers of ten a kept decimal may be scaled by: those of the exact
// doubles, which integer_decimal_value takes too.
inline constexpr int max_kept_scale = 22;
static_assert(max_kept_scale <= max_integer_scale);

// The precisions at which a kept decimal's own digits give its text.
inline constexpr int max_decimal_precision = 15;

enum class cell_form : std::uint8_t {
    binary,  // bits holds the double
    decimal, // digits * 10^scale, 0 < digits < kept_digits_end, |scale| <= max_kept_scale
};

// Sixteen bytes, which the vector routes load as two words.
struct grid_cell {
    std::uint64_t bits = 0; // the double's bits, or the decimal's digits
    std::int32_t scale = 0;
    cell_form form = cell_form::binary;
    bool negative = false; // of a decimal; a double has its own sign
};

inline grid_cell binary_cell(double v)
{
    return {std::bit_cast<std::uint64_t>(v), 0, cell_form::binary, false};
}

// The double of a cell: for a decimal of digits below 2^53, those
// (exact) times or divided by an exact power of ten, one rounding; for
// longer ones the integer conversion.
inline double cell_value(const grid_cell& cell)
{
    if (cell.form == cell_form::binary) {
        return std::bit_cast<double>(cell.bits);
    }
    double magnitude;
    if constexpr (kept_digits_end - 1 > std::uint64_t{1} << 53) {
        if (cell.bits > std::uint64_t{1} << 53) [[unlikely]] {
            magnitude = integer_decimal_value(cell.bits, cell.scale);
            return cell.negative ? -magnitude : magnitude;
        }
    }
    const auto digits = static_cast<double>(cell.bits);
    magnitude = cell.scale < 0 ? digits / exact_powers_of_ten[-cell.scale] : digits * exact_powers_of_ten[cell.scale];
    return cell.negative ? -magnitude : magnitude;
}

} // namespace rastex
