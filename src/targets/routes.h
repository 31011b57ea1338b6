// The routes: one table of kernels for each instruction set this build
// has (portable words, AVX2, AVX-512, NEON), the registry of them, fastest
// first, and the one route a process takes for every stage, chosen once
// from one probe of the processor. An environment variable forces it,
// for tests, benchmarks and a user who wants the portable code. Every
// route gives the same bytes; tests, fuzz targets, scripts and the
// benchmark take the routes from the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/grid_cell.h"
#include "input/block_cells.h"

namespace rastex {

// What a target does its own way; each kernel takes exactly what the
// function of the same role in its module takes (format_values,
// format_cells, the block reader, translate_text).
struct route_kernels {
    const char* name;
    char* (*values)(char* out, std::span<const double> values, std::int32_t precision);
    char* (*cells)(char* out, std::span<const grid_cell> cells, std::int32_t precision);
    block_reader read_blocks;
    char* (*translate)(char* first, char* last, bool& ctrl_z);
    // Whether the output's lines are fetched for writing (PREFETCHW)
    // where the processor has it.
    bool prefetch_exclusive;
};

// Each target's table, defined where it is built.
extern const route_kernels portable_route;
extern const route_kernels avx2_route;
extern const route_kernels avx512_route;
extern const route_kernels neon_route;

// Forces the route of every stage by its name; a name not registered, or
// of a route this processor does not run, is passed over. The value
// text's variable of earlier versions is taken as the same, after it.
inline constexpr const char* route_variable = "RASTEX_ROUTE";
inline constexpr const char* route_variable_alias = "RASTEX_VALUE_ROUTE";

// Every route this build has, fastest first, portable last.
std::span<const route_kernels* const> registered_routes();

// The registered routes that this processor runs, fastest first.
std::vector<const route_kernels*> running_routes();

// Whether this processor (and its system, which must save the registers)
// runs the route.
bool route_runs(const route_kernels& route);

// The registered route of that name that runs here, or null.
const route_kernels* route_named(const char* name);

// Once a process: the route a variable names where it runs, else the
// fastest that runs.
const route_kernels& chosen_route();

} // namespace rastex
