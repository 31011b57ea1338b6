#include "output/cell_text.h"

#include <algorithm>
#include <bit>

#include "output/digit_layout.h"
#include "output/kept_decimal_rounding.h"
#include "output/precision_dispatch.h"
#include "output/value_text.h"
#include "output/value_text_vector.h"
#include "simd/targets_built.h"
#include "targets/routes.h"

namespace rastex {

namespace {

// Cells go to format_values in batches of this many doubles.
constexpr std::size_t double_batch = 256;

// Every cell through its double, as the rows of binary grids go, by a
// target's own steps.
template <class Target>
char* format_as_doubles(char* out, std::span<const grid_cell> cells, std::int32_t precision)
{
    double values[double_batch];
    for (std::size_t first = 0; first < cells.size(); first += double_batch) {
        const std::size_t count = std::min(double_batch, cells.size() - first);
        Target::cell_values(cells.data() + first, count, values);
        out = Target::values(out, std::span<const double>(values, count), precision);
    }
    return out;
}

void cell_values_one_at_a_time(const grid_cell* cells, std::size_t count, double* values)
{
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = cell_value(cells[i]);
    }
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

#ifdef RASTEX_X86_ROUTES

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

#endif

// Whether the decimal route serves a batch of cells one at a time: when
// most of them are kept decimals. Doubles, as in grids of 17-digit cells
// with the no-data marker among them, go fastest by the rows of doubles.
bool mostly_decimals(std::span<const grid_cell> cells)
{
    const auto kept =
        std::count_if(cells.begin(), cells.end(), [](const grid_cell& c) { return c.form == cell_form::decimal; });
    return static_cast<std::size_t>(kept) * 2 >= cells.size();
}

// format_cells over a target's steps: its format_values and cell
// values, and at 1 to 15 digits all_cells, which may write a whole batch
// (true), and decimals, which writes a batch of mostly kept decimals.
template <class Target>
char* format_cells_on(char* out, std::span<const grid_cell> cells, std::int32_t precision)
{
    const std::int32_t p = effective_precision(precision);
    if (std::endian::native != std::endian::little || p > max_decimal_precision) {
        return format_as_doubles<Target>(out, cells, precision);
    }
    return with_precision(p, [&](auto constant) {
        constexpr int P = constant();
        if constexpr (P >= 1 && P <= max_decimal_precision) {
            if (Target::template all_cells<P>(out, cells)) {
                return out;
            }
            if (!mostly_decimals(cells)) {
                return format_as_doubles<Target>(out, cells, precision);
            }
            return Target::template decimals<P>(out, cells);
        }
        return out;
    });
}

template <int P>
char* each_cell(char* out, std::span<const grid_cell> cells)
{
    for (const grid_cell& cell : cells) {
        out = format_cell<P>(out, cell);
    }
    return out;
}

struct portable_cells {
    static constexpr auto values = value_text_portable;
    static constexpr auto cell_values = cell_values_one_at_a_time;
    template <int P>
    static bool all_cells(char*&, std::span<const grid_cell>)
    {
        return false;
    }
    template <int P>
    static char* decimals(char* out, std::span<const grid_cell> cells)
    {
        return each_cell<P>(out, cells);
    }
};

#ifdef RASTEX_X86_ROUTES

struct avx2_cells : portable_cells {
    static constexpr auto values = value_text_avx2;
    template <int P>
    static char* decimals(char* out, std::span<const grid_cell> cells)
    {
        if constexpr (P <= 9) {
            if (short_decimals(cells)) {
                return format_prepared_cells<P>(out, cells);
            }
        }
        return each_cell<P>(out, cells);
    }
};

struct avx512_cells : portable_cells {
    static constexpr auto values = value_text_avx512;
    static constexpr auto cell_values = cell_values_avx512;
    // Up to 9 digits each group of eight takes the lanes, whatever the
    // batch holds.
    template <int P>
    static bool all_cells(char*& out, std::span<const grid_cell> cells)
    {
        if constexpr (P <= 9) {
            constexpr cell_writer other = [](char* o, const grid_cell& c) { return format_cell<P>(o, c); };
            out = format_cells_avx512(out, cells.data(), cells.size(), P, other);
            return true;
        }
        return false;
    }
};

#endif

} // namespace

char* cell_text_portable(char* out, std::span<const grid_cell> cells, std::int32_t precision)
{
    return format_cells_on<portable_cells>(out, cells, precision);
}

#ifdef RASTEX_X86_ROUTES

char* cell_text_avx2(char* out, std::span<const grid_cell> cells, std::int32_t precision)
{
    return format_cells_on<avx2_cells>(out, cells, precision);
}

char* cell_text_avx512(char* out, std::span<const grid_cell> cells, std::int32_t precision)
{
    return format_cells_on<avx512_cells>(out, cells, precision);
}

#endif

char* format_cells(char* out, std::span<const grid_cell> cells, std::int32_t precision)
{
    static const auto cells_text = chosen_route().cells;
    char* const end = cells_text(out, cells, precision);
#ifndef NDEBUG
    if (cells_text != cell_text_portable) {
        assert_as_portable(out, end, cells.size(),
                           [&](char* again) { return cell_text_portable(again, cells, precision); });
    }
#endif
    return end;
}

} // namespace rastex
