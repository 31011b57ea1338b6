// A cell of a text grid as the reader hands it to the writer. A plain
// decimal of up to 15 significant digits keeps its own digits, so that
// the writer can round them at most precisions without a conversion to
// binary and back; any other number comes as its double.
#pragma once

#include <bit>
#include <cstdint>

#include "common/binary64.h"

namespace rastex {

// The most significant digits a kept decimal may have: every decimal of
// 15 digits survives the way to a double and back unchanged, so distinct
// decimals are distinct doubles.
inline constexpr int max_kept_digits = 15;
inline constexpr std::uint64_t kept_digits_end = 1'000'000'000'000'000; // 10^15

// The powers of ten a kept decimal may be scaled by; each is an exact
// double, so that the double of a kept decimal is one correctly rounded
// operation.
inline constexpr int max_kept_scale = 22;

enum class cell_form : std::uint8_t {
    binary,  // bits holds the double
    decimal, // digits * 10^scale, 0 < digits < 10^15, |scale| <= 22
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

// The double of a cell: for a decimal, its digits (exact, being below
// 2^53) times or divided by an exact power of ten, one rounding.
inline double cell_value(const grid_cell& cell)
{
    if (cell.form == cell_form::binary) {
        return std::bit_cast<double>(cell.bits);
    }
    static constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double digits = static_cast<double>(cell.bits);
    const double magnitude = cell.scale < 0 ? digits / exact_powers[-cell.scale] : digits * exact_powers[cell.scale];
    return cell.negative ? -magnitude : magnitude;
}

} // namespace rastex
