// Nanoseconds per value for the two per-value costs of a conversion: value
// text at several precisions, and number scanning of text grid input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "input/block_cells.h"
#include "input/number_scan.h"
#include "output/cell_text.h"
#include "output/value_text.h"
#include "targets/routes.h"

namespace {

// Elevation-like values, hundreds to thousands, drawn as T: float values
// are what a 4-byte grid gives once widened.
template <class T>
std::vector<double> elevations(std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<T> dist(100, 3000);
    std::vector<double> values(1 << 16);
    for (auto& v : values) {
        v = dist(rng);
    }
    return values;
}

void format_values(benchmark::State& state, const std::vector<double>& values)
{
    const auto precision = static_cast<std::int32_t>(state.range(0));
    char buf[rastex::max_value_text];
    for (auto _ : state) {
        for (double v : values) {
            char* end = rastex::format_value(buf, v, precision);
            benchmark::DoNotOptimize(end);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void format_widened_single(benchmark::State& state)
{
    static const auto values = elevations<float>(1);
    format_values(state, values);
}
BENCHMARK(format_widened_single)->Arg(6)->Arg(10)->Arg(17);

// Whole rows at once, as the writer formats them.
void format_row(benchmark::State& state, const std::vector<double>& values)
{
    const auto precision = static_cast<std::int32_t>(state.range(0));
    std::vector<char> text(values.size() * (rastex::max_value_text + 1));
    for (auto _ : state) {
        char* end = rastex::format_values(text.data(), values, precision);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void format_row_widened_single(benchmark::State& state)
{
    static const auto values = elevations<float>(1);
    format_row(state, values);
}
BENCHMARK(format_row_widened_single)->DenseRange(1, 10)->Arg(12)->Arg(14)->Arg(17);

void format_row_double(benchmark::State& state)
{
    static const auto values = elevations<double>(2);
    format_row(state, values);
}
BENCHMARK(format_row_double)->Arg(1)->Arg(3)->Arg(6)->Arg(9)->Arg(10)->Arg(17);

// The marker that 4-byte grids of many GIS tools put in every cell with no
// data, -FLT_MAX widened: whole rows of it around a catchment.
void format_row_float_marker(benchmark::State& state)
{
    static const std::vector<double> values(1 << 16, -3.4028234663852886e+38);
    format_row(state, values);
}
BENCHMARK(format_row_float_marker)->Arg(6)->Arg(9)->Arg(17);

// Rows of 8-byte values in the writer's batches of 256, each batch opening
// with two cells of the no-data marker -9999, which is also an exact
// 4-byte value, as at the edge of a catchment.
void format_batches_double_marker_first(benchmark::State& state)
{
    constexpr std::size_t batch = 256;
    static const auto values = [] {
        std::vector<double> v = elevations<double>(2);
        for (std::size_t i = 0; i < v.size(); i += batch) {
            v[i] = v[i + 1] = -9999;
        }
        return v;
    }();
    const auto precision = static_cast<std::int32_t>(state.range(0));
    std::vector<char> text(batch * (rastex::max_value_text + 1));
    for (auto _ : state) {
        for (std::size_t i = 0; i < values.size(); i += batch) {
            char* end =
                rastex::format_values(text.data(), std::span<const double>(values.data() + i, batch), precision);
            benchmark::DoNotOptimize(end);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(format_batches_double_marker_first)->Arg(6)->Arg(9)->Arg(17);

void format_double(benchmark::State& state)
{
    static const auto values = elevations<double>(2);
    format_values(state, values);
}
BENCHMARK(format_double)->Arg(6)->Arg(17);

void scan_numbers(benchmark::State& state)
{
    const auto values = elevations<float>(1);
    std::string text;
    char buf[rastex::max_value_text];
    for (double v : values) {
        text.append(buf, rastex::format_value(buf, v, static_cast<std::int32_t>(state.range(0))));
        text.push_back('\t');
    }
    for (auto _ : state) {
        std::string_view rest = text;
        double sum = 0;
        while (!rest.empty()) {
            rastex::number_scan s = rastex::scan_number(rest, true);
            sum += s.value;
            rest.remove_prefix(s.length + 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(scan_numbers)->Arg(6)->Arg(17);

// A text grid's row as rastex writes it: elevations of 4-byte grids at 9
// digits, or of 8-byte ones at 17, tab after tab, with room after it for
// the block reader's loads.
std::string row_text(int digits)
{
    const auto values = digits <= 9 ? elevations<float>(1) : elevations<double>(2);
    std::string text;
    char buf[rastex::max_value_text];
    for (double v : values) {
        text.append(buf, rastex::format_value(buf, v, digits));
        text.push_back('\t');
    }
    return text;
}

std::vector<rastex::grid_cell> read_cells(const std::string& text, std::size_t count)
{
    std::string padded = text + std::string(2 * rastex::block_room, ' ');
    std::vector<rastex::grid_cell> cells(count);
    const char* p = padded.data();
    rastex::chosen_route().read_blocks(p, padded.data() + padded.size(), cells.data(), 0, count);
    return cells;
}

// The cells of a row by the block reader, from text of 9 or 17 digits.
void read_block_cells(benchmark::State& state)
{
    const std::string text = row_text(static_cast<int>(state.range(0))) + std::string(2 * rastex::block_room, ' ');
    const std::size_t count = std::size_t{1} << 16;
    std::vector<rastex::grid_cell> cells(count);
    const rastex::block_reader read = rastex::chosen_route().read_blocks;
    for (auto _ : state) {
        const char* p = text.data();
        benchmark::DoNotOptimize(read(p, text.data() + text.size(), cells.data(), 0, count));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(read_block_cells)->Arg(9)->Arg(17);

// Those cells written again, at 6 and 17 digits: 9-digit cells (kept
// decimals), and 17-digit ones at 6.
void format_row_cells(benchmark::State& state)
{
    const int digits = static_cast<int>(state.range(0));
    const auto precision = static_cast<std::int32_t>(state.range(1));
    const std::vector<rastex::grid_cell> cells = read_cells(row_text(digits), std::size_t{1} << 16);
    std::vector<char> text(cells.size() * (rastex::max_value_text + 1));
    for (auto _ : state) {
        char* end = rastex::format_cells(text.data(), cells, precision);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(format_row_cells)->Args({9, 6})->Args({9, 17})->Args({17, 6})->Args({17, 17});

} // namespace

BENCHMARK_MAIN();
