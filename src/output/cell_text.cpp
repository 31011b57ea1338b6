#include "output/cell_text.h"

#include <algorithm>
#include <bit>

#include "output/digit_layout.h"
#include "output/kept_decimal_rounding.h"
#include "output/precision_dispatch.h"
#include "output/value_text.h"
#include "output/value_text_vector.h"

namespace rastex {

namespace {

// Cells go to format_values in batches of this many doubles.
constexpr std::size_t double_batch = 256;

// Every cell through its double, as the rows of binary grids go.
char* format_as_doubles(char* out, std::span<const grid_cell> cells, std::int32_t precision, value_route route)
{
    double values[double_batch];
    for (std::size_t first = 0; first < cells.size(); first += double_batch) {
        const std::size_t count = std::min(double_batch, cells.size() - first);
        if (route == value_route::avx512) {
            cell_values_avx512(cells.data() + first, count, values);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = cell_value(cells[first + i]);
            }
        }
        out = format_values(out, std::span<const double>(values, count), precision, route);
    }
    return out;
}

// A kept decimal from its own digits; one at or near a tie, and every
// double, through the cell's double.
template <int P>
char* format_cell(char* out, const grid_cell& cell)
{
    decimal_digits d;
    if (cell.form != cell_form::decimal || !round_kept_decimal<P>(cell.bits, cell.scale, d)) [[unlikely]] {
        out = format_value(out, cell_value(cell), P);
        *out = '\t';
        return out + 1;
    }
    *out = '-';
    out += cell.negative ? 1 : 0;
    out = lay_out_digits<P>(out, d.digits, d.exponent);
    *out = '\t';
    return out + 1;
}

// Whether the AVX2 route's lanes serve a batch: where its first cells
// and sixteen more spread over it are decimals of digits below 2^52, as
// in grids of up to 15 digits. Longer ones, which the lanes leave, go
// faster one at a time from the start.
bool short_decimals(std::span<const grid_cell> cells)
{
    return sampled_all(cells, [](const grid_cell& c) { return c.form == cell_form::decimal && c.bits >> 52 == 0; });
}

// Kept decimals four at a time by the AVX2 route, a batch at a time; the
// cells it leaves one at a time.
template <int P>
char* format_prepared_cells(char* out, std::span<const grid_cell> cells)
{
    prepared_texts prepared;
    for (std::size_t first = 0; first < cells.size(); first += prepared_texts::capacity) {
        const std::size_t count = std::min(prepared_texts::capacity, cells.size() - first);
        const grid_cell* c = cells.data() + first;
        prepare_cells_avx2(P, c, count, prepared);
        out = write_prepared(out, prepared, count, [&](char* o, std::size_t k) { return format_cell<P>(o, c[k]) - 1; });
    }
    return out;
}

// Whether the decimal route serves a batch of cells one at a time: when
// most of them are kept decimals. Doubles, as in grids of 17-digit cells
// with the no-data marker among them, go fastest by the rows of doubles.
bool mostly_decimals(std::span<const grid_cell> cells)
{
    const auto kept =
        std::count_if(cells.begin(), cells.end(), [](const grid_cell& c) { return c.form == cell_form::decimal; });
    return static_cast<std::size_t>(kept) * 2 >= cells.size();
}

// format_cells by the route asked for, or the portable one where the
// processor lacks it.
char* format_cells_by(char* out, std::span<const grid_cell> cells, std::int32_t precision, value_route route)
{
    const std::int32_t p = effective_precision(precision);
    if (route == value_route::fastest) {
        route = chosen_value_route();
    } else if (!value_route_runs(route)) {
        route = value_route::portable;
    }
    if (std::endian::native != std::endian::little || p > max_decimal_precision) {
        return format_as_doubles(out, cells, precision, route);
    }
    return with_precision(p, [&](auto constant) {
        constexpr int P = constant();
        if constexpr (P >= 1 && P <= max_decimal_precision) {
            if constexpr (P <= 9) {
                // Each group of eight takes the lanes of both routes.
                if (route == value_route::avx512) {
                    constexpr cell_writer other = [](char* o, const grid_cell& c) { return format_cell<P>(o, c); };
                    return format_cells_avx512(out, cells.data(), cells.size(), P, other);
                }
            }
            if (!mostly_decimals(cells)) {
                return format_as_doubles(out, cells, precision, route);
            }
            if constexpr (P <= 9) {
                if (route == value_route::avx2 && short_decimals(cells)) {
                    return format_prepared_cells<P>(out, cells);
                }
            }
            for (const grid_cell& cell : cells) {
                out = format_cell<P>(out, cell);
            }
        }
        return out;
    });
}

} // namespace

char* format_cells(char* out, std::span<const grid_cell> cells, std::int32_t precision, value_route route)
{
    char* const end = format_cells_by(out, cells, precision, route);
#ifndef NDEBUG
    if (route != value_route::portable) {
        assert_as_portable(out, end, cells.size(), [&](char* again) {
            return format_cells_by(again, cells, precision, value_route::portable);
        });
    }
#endif
    return end;
}

} // namespace rastex
