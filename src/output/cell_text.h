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

// Writes each cell followed by a tab, as format_values does, by the route
// given (a route that does not run here is taken as the portable one);
// the output needs room for cells.size() * (max_value_text + 1)
// characters.
char* format_cells(char* out, std::span<const grid_cell> cells, std::int32_t precision,
                   value_route route = value_route::fastest);

} // namespace rastex
