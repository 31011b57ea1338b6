// The grid description shared by readers, writer and run: the twelve header
// values, the input kinds and the 32-bit truncation used for counts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace rastex {

// Twelve header values in file order. The first six describe the grid; the
// remaining six are carried along from binary grids and never used.
struct grid_header {
    std::array<double, 12> values{};
    // Set only for cells that are not square (a text grid's dx and dy
    // differ): cellsize then holds their width dx, and this their height.
    std::optional<double> dy;
    // The values were stored as 4-byte floats, the precision that header
    // values written out must keep.
    bool four_byte_values = false;
};

inline double ncols(const grid_header& h)
{
    return h.values[0];
}
inline double nrows(const grid_header& h)
{
    return h.values[1];
}
inline double xllcorner(const grid_header& h)
{
    return h.values[2];
}
inline double yllcorner(const grid_header& h)
{
    return h.values[3];
}
inline double cellsize(const grid_header& h)
{
    return h.values[4];
}
inline double nodata_value(const grid_header& h)
{
    return h.values[5];
}

// How an input grid is read: a text grid (ascii), or a binary grid of
// 4-byte or 8-byte values (single, double_: "double" is taken).
enum class grid_type { ascii, single, double_ };

// 2^31: the first value above the 32-bit range, where counts end.
inline constexpr double int32_end = 2147483648.0;

// Truncation toward zero as the x86-64 conversion does it: NaN and values
// outside the 32-bit range give INT32_MIN instead of undefined behaviour.
constexpr std::int32_t truncate_to_int32(double v)
{
    if (v > -int32_end - 1 && v < int32_end) {
        return static_cast<std::int32_t>(v);
    }
    return INT32_MIN;
}

} // namespace rastex
