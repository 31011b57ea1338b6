// The text of a text grid's cells (common/grid_cell.h): the same
// characters as format_values writes for the cells' doubles, whichever
// way a cell goes. A kept decimal at up to 15 digits is rounded from its
// own digits; every other cell, and every cell at more digits, goes
// through its double.
#pragma once

#include <cstdint>
#include <span>

#include "common/grid_cell.h"
#include "output/value_text.h"

namespace rastex {

// Writes each cell followed by a tab, as format_values does, by the
// process's route (targets/routes.h); the output needs room for
// cells.size() * (max_value_text + 1) characters.
char* format_cells(char* out, std::span<const grid_cell> cells, std::int32_t precision);

// The same by each target, for its table of kernels: kept decimals eight
// at a time by AVX-512 up to 9 digits and four at a time by AVX2, the
// doubles by the target's format_values. The vector ones are built on
// x86-64 alone.
char* cell_text_portable(char* out, std::span<const grid_cell> cells, std::int32_t precision);
char* cell_text_avx2(char* out, std::span<const grid_cell> cells, std::int32_t precision);
char* cell_text_avx512(char* out, std::span<const grid_cell> cells, std::int32_t precision);

} // namespace rastex
