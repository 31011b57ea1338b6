// Writes the ARC-Info ASCII grid layout: six header lines (seven for cells
// that are not square), then one line of tab-separated values per row,
// through the text layer (so lines end CR LF).
#pragma once

#include <cstdint>
#include <span>

#include "common/grid_cell.h"
#include "common/grid_header.h"
#include "output/value_text.h"
#include "platform/text_output.h"

namespace rastex {

// Rows go out in batches of this many values, each given this room in the
// output buffer first (a tab after every value, and the line end).
inline constexpr std::size_t row_batch = 256;
inline constexpr std::size_t row_batch_room = row_batch * (max_value_text + 1) + 2;
static_assert(row_batch_room <= file_buffer_size);

// ncols, nrows, xllcorner, yllcorner, cellsize (or dx and dy) and
// nodata_value, each a keyword, a tab and its value.
void write_text_header(text_writer& out, const grid_header& header);

// Writes the values of one row at the given precision; an empty row writes
// nothing at all, not even a line end.
void write_text_row(text_writer& out, std::span<const double> output_row, std::int32_t precision);

// The same for the cells of a text grid, as their doubles would be written.
void write_text_cells(text_writer& out, std::span<const grid_cell> cells, std::int32_t precision);

} // namespace rastex
