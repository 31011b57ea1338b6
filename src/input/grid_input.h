// The input grid from its name to its rows: opening it, reading the first
// bytes that tell its kind (a text grid, or a binary grid of 8-byte or
// else 4-byte values), and reading its header and rows with the reader of
// that kind. The readers get the bytes taken for detection first and then
// the rest of the stream, so nothing is rewound or opened again: pipes,
// named pipes and other streams serve as files do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "common/grid_header.h"
#include "common/row_buffer.h"
#include "platform/byte_source.h"
#include "platform/text_input.h"

namespace rastex {

enum class input_opening { ready, cannot_open, unrecognised };

// An input being read. Its text reader points into it, so it stays where
// it was opened.
struct grid_input {
    grid_type type = grid_type::single;
    byte_source source;
    text_reader text;               // for a text grid
    std::vector<float> staging_row; // for 4-byte rows

    grid_input() = default;
    grid_input(const grid_input&) = delete;
    grid_input& operator=(const grid_input&) = delete;
};

// Opens the named file and finds its kind; the name "-" stands for
// standard input. The input is read in blocks of buffer_size bytes, and
// a text reader's window starts at that size.
input_opening open_grid_input(const std::string& name, std::size_t buffer_size, grid_input& in);

// The same for a stream already open, which the input then owns (closed
// also when its kind is not recognised).
bool recognise_grid_input(std::FILE* file, std::size_t buffer_size, grid_input& in);

// The header, by the reader of the input's kind; false when it is short
// or, in a text grid, malformed.
bool read_grid_header(grid_input& in, grid_header& header);

// The next row of a binary grid, `columns` values, into row (resized to
// fit); returns how many values the input held, `columns` on success, or
// that memory for the row ran out.
row_read read_grid_row(grid_input& in, std::int32_t columns, std::vector<double>& row);

// The next row of a text grid, as read_grid_row reads a binary grid's, in
// cells that keep short decimals' own digits.
row_read read_grid_cells(grid_input& in, std::int32_t columns, std::vector<grid_cell>& row);

// True when the input is the process's standard input, which then cannot
// also answer a prompt.
bool grid_input_is_standard_input(const grid_input& in);

void close_grid_input(grid_input& in);

} // namespace rastex
