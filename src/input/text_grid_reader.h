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

// Reads the next `columns` numbers (in the syntax of input/number_scan.h)
// into input_row (resized to fit), each as the cell its text makes, and
// returns how many were read before the input ended or an item was not a
// number, `columns` on success, or that memory for the row ran out.
// Memory grows only with the numbers actually read, and a number or word
// of any length is read within the reader's window.
row_read read_text_row(text_reader& in, std::int32_t columns, std::vector<grid_cell>& input_row);

} // namespace rastex
