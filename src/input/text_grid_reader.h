// Text grids as input: recognised by their first word, a header keyword,
// then read as a stream of items where line breaks are white space like
// any other. The header's keywords name its numbers, in any order; the
// cells follow, ncols numbers to a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/grid_cell.h"
#include "common/grid_header.h"
#include "common/row_buffer.h"
#include "platform/text_input.h"

namespace rastex {

// How many first bytes of a stream the signature test looks at: the
// longest keyword and the white space after it.
inline constexpr std::size_t text_signature_bytes = 13;

// True if the first bytes are "ncol", or a header keyword and white
// space, in any letter case.
bool test_text_signature(std::string_view first_bytes);

// Fills header values 1 to 6 (and dy) from the run of word and number
// pairs at the start of the input. A keyword, in any letter case, gives
// its number to its field: ncols, nrows, xllcorner or xllcenter, yllcorner
// or yllcenter, cellsize or dx and dy, and the optional nodata_value
// (-9999 when absent); a centre becomes the corner half a cell away. Any
// other word in pairs 1 to 6 stands for the field of its place in the
// order of the header lines, as hand-made headers have it. The run ends
// before the first number, or before a word after the sixth pair that is
// no keyword. Returns false when a number is missing or malformed, a field
// comes twice or is missing, or the cell size is given both ways or only
// half of dx and dy.
bool read_text_header(text_reader& in, grid_header& header);

// The cells follow the header as a stream of numbers (in the syntax of
// input/number_scan.h): a run of whole items is cut from the reader's
// window after white space (or at the end of the input), and its cells are
// read apart from the reader, on any thread; an item longer than the
// window is read alone, within the window, whatever its length.
struct text_chunk {
    const char* data = nullptr; // first and last count from here
    std::size_t first = 0;
    std::size_t last = 0;
    bool final = false; // the input ends with it
    byte_buffer bytes;  // the window's text once detached, or a buffer to detach it into
};

enum class chunk_cut { chunk, long_item, ended };

// Cuts the items the window holds whole, after its last white space, into
// chunk, where they stand in the reader's window: they stay there until the
// reader next fills it, that is until the next cut, unless detached first.
// long_item when the window, full, holds one item that goes on past it
// (read_long_cell reads it); ended when no text is left.
chunk_cut cut_text_chunk(text_reader& in, text_chunk& chunk);

// Moves the chunk's text out of the reader's way: the chunk takes the
// window's buffer, where its text stays at the same address, and gives
// its own for the unread rest. For cells not yet read when the reader
// must go on; false when memory for the buffer ran out.
bool detach_text_chunk(text_reader& in, text_chunk& chunk) noexcept;

// The item at the reader's position, which its window cannot hold; false
// when it is no number.
bool read_long_cell(text_reader& in, grid_cell& cell);

struct chunk_cells {
    std::size_t count = 0;      // numbers read
    bool stopped = false;       // at an item that is not a number
    bool out_of_memory = false; // for more cells
};

// The cells of whole items of a chunk (all of it, or a part that ends
// after white space), into cells (grown to fit, from its start, only as
// far as numbers arrive), each as the cell its text makes, up to the
// text's end or the first item that is not a number. `final` when the
// input ends with the text.
chunk_cells read_chunk_cells(std::string_view text, bool final, std::vector<grid_cell>& cells);

} // namespace rastex
