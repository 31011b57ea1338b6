// The input grid from its name to its rows: opening it, reading the first
// bytes that tell its kind (a text grid, an ESRI float grid described by
// the header file beside it, or a binary grid of 8-byte or else 4-byte
// values), and reading its header and rows with the reader of that kind.
// The readers get the bytes taken for detection first and then the rest
// of the stream, so nothing is rewound or opened again: pipes, named pipes
// and other streams serve as files do.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/grid_cell.h"
#include "common/grid_header.h"
#include "common/row_buffer.h"
#include "input/esri_header.h"
#include "platform/byte_source.h"
#include "platform/text_input.h"

namespace rastex {

// What opening found. A named file beside which an ESRI float grid's
// header stands is read by that header when its size is the one the
// header describes (before any other test); otherwise it is a text grid,
// or rastex's own binary grid only if its own header gives the same
// counts, so that no file becomes a grid of another shape because of
// what its first cells hold.
enum class input_opening {
    ready,
    cannot_open,
    unrecognised,
    header_disagrees,   // the header beside it describes another size
    header_unsupported, // it describes cells other than one band of 4-byte floats
};

// The header file of an ESRI float grid beside a named input.
struct header_beside {
    std::string name; // empty when there is none
    esri_header header;
    std::uint64_t input_bytes = 0; // the size of the input
};

// At most this much of a header file is read: real ones hold a few lines.
inline constexpr std::size_t max_header_file_bytes = std::size_t{1} << 16;

// An input being read. Its text reader points into it, so it stays where
// it was opened.
struct grid_input {
    grid_type type = grid_type::single;
    byte_source source;
    text_reader text;     // for a text grid
    header_beside beside; // the header file found beside the input, if any
    // The grid is the one beside.header describes (an ESRI float grid):
    // its rows are a single grid's, after beside.header.skip_bytes.
    bool described = false;
    std::endian cell_order = std::endian::little; // of a binary grid's values

    grid_input() = default;
    grid_input(const grid_input&) = delete;
    grid_input& operator=(const grid_input&) = delete;
};

// Opens the named file and finds its kind; the name "-" stands for
// standard input. A regular file beside which `<stem>.hdr` holds an ESRI
// float grid's header (lines for ncols and nrows, at least) is read by
// it, as the enum above says; the header found is kept in in.beside. The
// input is read in blocks of buffer_size bytes, and a text reader's
// window starts at that size.
input_opening open_grid_input(const std::string& name, std::size_t buffer_size, grid_input& in);

// The same for a stream already open, which the input then owns (closed
// also when it is not ready), with the header file found beside it, if
// any.
input_opening recognise_grid_input(std::FILE* file, std::size_t buffer_size, grid_input& in,
                                   const header_beside* beside = nullptr);

// The header, by the reader of the input's kind; false when it is short
// or, in a text grid or a header file, malformed.
bool read_grid_header(grid_input& in, grid_header& header);

// The file whose header read_grid_header found malformed: the header file
// beside the input, or else the input (input_name).
const std::string& failed_header_name(const grid_input& in, const std::string& input_name);

// True when the input is the process's standard input, which then cannot
// also answer a prompt.
bool grid_input_is_standard_input(const grid_input& in);

void close_grid_input(grid_input& in);

} // namespace rastex
